// The safety logic controllers that their device component makes, the
// component instance's diagnosis state they set, and the logbook the base
// services save.
#include <cstring>

#include "Sercos3SafePLC.h"
#include "Vez2ComNeighbours.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CmpOrimDevice.h"
#include "CmpOrimSercosDevices.h"
#include "GlobalSeams.h"
#include "Sercos3IODeviceDevices.h"

namespace {

// A failed allocation throws; the component logs it and makes no object.
CL_Kel7ObjMitPar* NewSercos3SafePLC(S_LogicalAddress stLogAdr) {
  return new CL_Sercos3SafePLC(stLogAdr, true, nullptr, 0, false, false, CL_Sercos3SafePLC::kDeviceType, nullptr);
}

int32_t SetResetDeviceDiagState(uint32_t ulInstance, uint32_t ulState, bool bSet) {
  return Sercos3SetResetDeviceDiagState(CLASSID_CCmpOrimSercos3SafePLC, ulInstance, ulState, bSet);
}

// The file goes onto the card; the base service lets only a bare name
// through.
bool SafetyLoggerSave(const char* pcFileName, uint32_t ulValue, int* plResult) {
  if (g_pWtq == nullptr) return false;
  char acPath[300] = "ide0:\\";
  const size_t ulRoot = std::strlen(acPath);
  const size_t ulLen = pcFileName != nullptr ? strnlen(pcFileName, sizeof acPath) : sizeof acPath;
  int lResult = -1;
  if (ulRoot + ulLen < sizeof acPath) {
    std::memcpy(acPath + ulRoot, pcFileName, ulLen + 1);
    lResult = g_pWtq->SaveLogger(acPath, ulValue) == 1 ? 0 : -1;
  }
  if (plResult != nullptr) *plResult = lResult;
  return true;
}

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimSercosDeviceNeighbours, m_pfnNewSercos3SafePLC, &NewSercos3SafePLC);
GLOBAL_SEAM_LINK(CL_Sercos3SafePLCNeighbours, m_pfnSetResetDeviceDiagState, &SetResetDeviceDiagState);
GLOBAL_SEAM_LINK(CL_Vez2ComNeighbours, m_pfnSafetyLoggerSave, &SafetyLoggerSave);
