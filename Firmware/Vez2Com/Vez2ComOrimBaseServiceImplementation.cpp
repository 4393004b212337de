#include "Vez2ComOrimBaseServiceImplementation.h"

#include <cstring>

#include "CmpApp.h"
#include "GlobalDebug.h"
#include "Logger.h"
#include "Vez2.h"
#include "Vez2ComFrame.h"
#include "Vez2ComNeighbours.h"
#include "taskLib.h"

namespace {

// The start and size of the named application's marker area; raises the
// services' texts when there is none.
uint8_t* MerkerArea(const char* pcApplication, uint32_t* pulSize, const char* pcFunction) {
  ICmpApp* pIApp = CL_Vez2::GetICmpAppRef();
  RTS_RESULT r = ERR_FAILED;
  APPLICATION* pApp =
      pIApp != nullptr && pcApplication != nullptr ? pIApp->IAppFindApplicationByName(pcApplication, &r) : nullptr;
  if (pApp == nullptr)
    CL_Vez2ComFrame::Raise(-1, std::string("ReadMerker(") + (pcApplication != nullptr ? pcApplication : "") +
                                   ") failed pAPPLICATION=0\n",
                           pcFunction, __LINE__);
  RTS_RESULT rArea = ERR_FAILED;
  uint8_t* pArea = pIApp->IAppGetAreaAddress(pApp, CL_Vez2ComOrimBaseServiceImplementation::kMerkerAreaType, &rArea);
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_Vez2ComFrame::kDebugModule, CL_Vez2ComFrame::kSubImplementation, 5,
                            static_cast<int>(0x80000000u), __LINE__, "AdppName %s pAreaRef 0x%x", pcApplication,
                            static_cast<unsigned>(reinterpret_cast<uintptr_t>(pArea)));
  if (rArea != ERR_OK)
    CL_Vez2ComFrame::Raise(-1, "ReadMerker failed !\nlResultGetAppArea=  " + std::to_string(rArea) + "\n",
                           pcFunction, __LINE__);
  if (pArea == nullptr) CL_Vez2ComFrame::Raise(-1, "pAreaRef(of typ 0x10)=0\n", pcFunction, __LINE__);
  RTS_RESULT rSize = ERR_FAILED;
  const uint32_t ulSize =
      pIApp->IAppGetAreaSize(pApp, CL_Vez2ComOrimBaseServiceImplementation::kMerkerAreaType, &rSize);
  *pulSize = rSize == ERR_OK ? ulSize : 0;
  return pArea;
}

// Whether [offset, offset + count) lies in the area; no sum that could wrap.
bool InArea(uint32_t ulSize, unsigned long long ullOffset, unsigned long long ullCount) {
  return ullOffset <= ulSize && ullCount <= ulSize - ullOffset;
}

}  // namespace

CL_GlobalMemBuf CL_Vez2ComOrimBaseServiceImplementation::ReadMerker(const char* pcApplication,
                                                                  unsigned long long ullOffset, UINT32 ulCount) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  uint32_t ulSize = 0;
  uint8_t* pArea = MerkerArea(pcApplication, &ulSize, __PRETTY_FUNCTION__);
  if (!InArea(ulSize, ullOffset, ulCount))
    CL_Vez2ComFrame::Raise(-1,
                           "ulAreaSize(" + std::to_string(ulSize) + ") >= (lOffset(" + std::to_string(ullOffset) +
                               ") + lLength(" + std::to_string(ulCount) + "))\n",
                           __PRETTY_FUNCTION__, __LINE__);
  CL_GlobalMemBuf membuf;
  if (ulCount == 0) return membuf;
  membuf.AddZeroData(ulCount);
  // An IEC task must never see a half-written value, nor we a half-written one.
  taskCpuLock();
  memcpy(&membuf[0], pArea + ullOffset, ulCount);
  taskCpuUnlock();
  return membuf;
}

void CL_Vez2ComOrimBaseServiceImplementation::WriteMerker(const char* pcApplication, CL_GlobalMemBuf& membufData,
                                                          unsigned long long ullOffset) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  uint32_t ulSize = 0;
  uint8_t* pArea = MerkerArea(pcApplication, &ulSize, __PRETTY_FUNCTION__);
  const uint64_t udlCount = membufData.GetCount();
  if (!InArea(ulSize, ullOffset, udlCount))
    CL_Vez2ComFrame::Raise(-1,
                           "ulAreaSize(" + std::to_string(ulSize) + ") >= (lOffset(" + std::to_string(ullOffset) +
                               ") + membufData.GetCount()(" + std::to_string(udlCount) + "))\n",
                           __PRETTY_FUNCTION__, __LINE__);
  if (udlCount == 0) return;
  taskCpuLock();
  memcpy(pArea + ullOffset, &membufData[0], udlCount);
  taskCpuUnlock();
}

void CL_Vez2ComOrimBaseServiceImplementation::CreateMessageLogger(const char* pcFileName, UINT8 ucClear) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  // The logger refuses a name with a drive or folder: no file outside
  // its own is written.
  const int lResult = g_pLogger != nullptr ? g_pLogger->Save(pcFileName, ucClear != 0) : -1;
  if (lResult != 0)
    CL_Vez2ComFrame::Raise(-1, "lResultLoggerSave!=SYS_BAU_OK = " + std::to_string(lResult) + "\n",
                           __PRETTY_FUNCTION__, __LINE__);
}

void CL_Vez2ComOrimBaseServiceImplementation::CreateSafetyLogger(const char* pcFileName, UINT32 ulValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  auto pfnSave = CL_Vez2ComNeighbours::m_pfnSafetyLoggerSave;
  int lResult = 0;
  // A client's name with a drive or folder would have the logbook replace
  // any file of the card (the settings, say): only a bare name is taken.
  const bool bBareName = pcFileName != nullptr && CL_Logger::IsBareName(pcFileName);
  if (pfnSave == nullptr || (bBareName && !pfnSave(pcFileName, ulValue, &lResult)))
    CL_Vez2ComFrame::Raise(kNoSafetyController, "Unable to find RQ8CWTQx00FS\n", __PRETTY_FUNCTION__, __LINE__);
  if (!bBareName)
    CL_Vez2ComFrame::Raise(-1, "CreateSafetyLogger: only a file name without drive or folder is allowed\n",
                           __PRETTY_FUNCTION__, __LINE__);
  if (lResult != 0)
    CL_Vez2ComFrame::Raise(lResult, "SaveLogger result=" + std::to_string(lResult) + "\n", __PRETTY_FUNCTION__,
                           __LINE__);
}

SelfTestStruct CL_Vez2ComOrimBaseServiceImplementation::SelfTestCommunicationMiddleware(SelfTestStruct stValue) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  return stValue;
}
