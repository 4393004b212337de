#include "IoDrvOrim.h"

CL_IoDrvOrim* g_pCIoDrvOrim = nullptr;
volatile int32_t g_lCycleHookCount = 0;

CL_IoDrvOrim::CL_IoDrvOrim() { g_pCIoDrvOrim = this; }

CL_IoDrvOrim::~CL_IoDrvOrim() {
  if (g_pCIoDrvOrim == this) g_pCIoDrvOrim = nullptr;
}

ICmpOrim* CL_IoDrvOrim::GetItfRef() { return nullptr; }
ICM* CL_IoDrvOrim::GetIComponentManagerRef() { return nullptr; }
ICmpIoMgr* CL_IoDrvOrim::GetICmpIoMgrRef() { return nullptr; }
ICmpEventMgr* CL_IoDrvOrim::GetICmpEventMgrRef() { return nullptr; }
ICmpApp* CL_IoDrvOrim::GetICmpAppRef() { return nullptr; }
ICmpSettings* CL_IoDrvOrim::GetICmpSettingsRef() { return nullptr; }
ICmpIecTask* CL_IoDrvOrim::GetICmpIecTask() { return nullptr; }
ISysTask* CL_IoDrvOrim::GetISysTaskRef() { return nullptr; }
ICmpLog* CL_IoDrvOrim::GetICmpLogOrimRef() { return nullptr; }
bool CL_IoDrvOrim::CreateInstance(CLASSID, IBase**) { return false; }

IoConfigConnector* CL_IoDrvOrim::IGetConnentorList() { return nullptr; }
int CL_IoDrvOrim::IGetConnectorCount() { return 0; }
void* CL_IoDrvOrim::IGetExtendedConfigList() { return nullptr; }
int CL_IoDrvOrim::IGetExtendedConfigCount() { return 0; }
bool CL_IoDrvOrim::GetConnectorCountWithType(uint16_t, int* plCount) {
  if (plCount != nullptr) *plCount = 0;
  return false;
}
bool CL_IoDrvOrim::GetObjIndexFromConnector(IoConfigConnector*, uint32_t*) { return false; }
bool CL_IoDrvOrim::ConfigChangeNeedsReset() { return m_bResetRelevant; }

void CL_IoDrvOrim::ResetConnectorIndex() {}
bool CL_IoDrvOrim::GetObjAndParentObjWithStLogAdr(S_LogicalAddress*, S_LogicalAddress*) { return false; }
bool CL_IoDrvOrim::GetObjNameWithStLogAdr(S_LogicalAddress*, char**, int*) { return false; }
void CL_IoDrvOrim::ResetReadParameterIndex() {}
bool CL_IoDrvOrim::GetParameterWithStLogAdr(S_LogicalAddress*, void**, uint16_t*, uint16_t*) { return false; }
int CL_IoDrvOrim::GetParameterFromStLogAdr(S_LogicalAddress, void**, uint16_t*, uint16_t*) { return -1; }

int CL_IoDrvOrim::VezTaskGetCycleCountIec() { return 0; }
int CL_IoDrvOrim::VezTaskGetPriorityIec() { return 0; }
int CL_IoDrvOrim::VezTaskGetCurrentIntervalIec() { return 0; }
int CL_IoDrvOrim::VezTaskGetIntervalIec() { return 0; }
SYS_TASK_INFO* CL_IoDrvOrim::GetCurrentSysTaskInfo() { return nullptr; }
int CL_IoDrvOrim::SetExternalEvent(EVTPARAM_CmpSchedule*, int, int) { return 0; }
void CL_IoDrvOrim::ReplaceExternVezEvents() {}
