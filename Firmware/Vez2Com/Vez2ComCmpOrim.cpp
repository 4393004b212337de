// The main component serves this group on the service server through the
// links it owns (CmpOrimBaseServices.h).
#include "CmpOrimBaseServices.h"
#include "GlobalSeams.h"
#include "Vez2ComBaseServiceTask.h"
#include "Vez2ComOrimBaseServiceDispatcher.h"
#include "Vez2ComServiceManager.h"

GLOBAL_SEAM_LINK(CL_CmpOrimBaseServices, m_pfnAddObjects, &CL_Vez2ComOrimBaseServiceDispatcher::AddObjects);
GLOBAL_SEAM_LINK(CL_CmpOrimBaseServices, m_pfnIsLater, &CL_Vez2ComBaseServiceTask::IsLater);
GLOBAL_SEAM_LINK(CL_CmpOrimBaseServices, m_pfnSubmit, &CL_Vez2ComBaseServiceTask::Submit);
GLOBAL_SEAM_LINK(CL_CmpOrimBaseServices, m_pfnSendFinished,
                 static_cast<void (*)()>(&CL_Vez2ComBaseServiceTask::SendFinished));
GLOBAL_SEAM_LINK(CL_CmpOrimBaseServices, m_pfnStop, &CL_Vez2ComBaseServiceTask::Stop);
GLOBAL_SEAM_LINK(CL_CmpOrimBaseServices, m_pfnHandle,
                 [](HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply) {
                   CL_Vez2ComServiceManager* pManager = CL_Vez2ComServiceManager::GetInstance();
                   return pManager != nullptr && pManager->HandleServiceGroup(pHeader, pduRequest, pduReply);
                 });
