#include "QuorvaneHwType.h"

#include <cstdio>
#include <cstring>

#include "Diag.h"
#include "GlobalVersion.h"
#include "Kel7Identifizierbar.h"
#include "Quorvane.h"
#include "TimeDiff.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "tickLib.h"
#include "tscLib.h"

E_GlobalHwType g_GlobalHwType = GLOBAL_HW_TYPE_0;
E_GlobalHwSubType g_GlobalHwSubType = GLOBAL_HW_SUBTYPE_NONE;
char g_pcHwTypeName[kHwTypeNameSize] = {};
int32_t g_QuorvaneKernelVersionInt32 = 0;

uint32_t g_ulQuorvaneInt0DiffUs = 0;
uint32_t g_ulQuorvaneInt0TickTimeUsPlusProz = 0;
uint32_t g_ulQuorvaneInt0TickTimeDiffErrorProz = 10;

namespace {

// The tick supervision's switch in the test switch word.
constexpr uint32_t kTickSupervision = 0x400;
constexpr int32_t kTickSource = static_cast<int32_t>(0x82000000);
constexpr int kCodeTickTooLong = 203;

}  // namespace

E_GlobalHwType GetHwType() { return g_GlobalHwType; }
E_GlobalHwSubType GetHwSubType() { return g_GlobalHwSubType; }
void SetHwType(E_GlobalHwType eType) { g_GlobalHwType = eType; }
void SetHwSubType(E_GlobalHwSubType eSubType) { g_GlobalHwSubType = eSubType; }
bool TestHwType(E_GlobalHwType eType) { return g_GlobalHwType == eType; }
bool TestHwSubType(E_GlobalHwSubType eSubType) { return g_GlobalHwSubType == eSubType; }

int32_t QuorvaneVersionToInt32(const char* pcText) { return GlobalVersionToInt32(pcText); }

int32_t ErmittleHwType() {
  if (g_iOrimPciFindDeviceMx03 == 0)
    g_GlobalHwType = GLOBAL_HW_TYPE_0;
  else
    g_GlobalHwType = g_iOrimPciFindDeviceKirsa == 0 ? GLOBAL_HW_TYPE_1 : GLOBAL_HW_TYPE_0;
  g_QuorvaneKernelVersionInt32 = QuorvaneVersionToInt32(g_szKernalVersion);
  return g_QuorvaneKernelVersionInt32;
}

char* GetHwTypeString() {
  const char* pc = "KZT x00C";
  if (g_GlobalHwType == GLOBAL_HW_TYPE_0) {
    switch (g_GlobalHwSubType) {
      case GLOBAL_HW_SUBTYPE_KZT300C:
        pc = "KZT 300C";
        break;
      case GLOBAL_HW_SUBTYPE_KZT400C:
        pc = "KZT 400C";
        break;
      case GLOBAL_HW_SUBTYPE_KZT600C:
        pc = "KZT 600C";
        break;
      case GLOBAL_HW_SUBTYPE_KZT800C:
        pc = "KZT 800C";
        break;
      default:
        break;
    }
  } else if (g_GlobalHwType == GLOBAL_HW_TYPE_1) {
    pc = "KZT x01C";
  }
  snprintf(g_pcHwTypeName, sizeof g_pcHwTypeName, "%s", pc);
  return g_pcHwTypeName;
}

extern "C" void QuorvaneClockHook(void) {
  if (CL_QuorvaneNeighbours::m_pfnSercos3ClockHook != nullptr) CL_QuorvaneNeighbours::m_pfnSercos3ClockHook();
  if ((g_ulKel7TestSwitch & kTickSupervision) == 0) {
    tickAnnounce();
    return;
  }
  const uint32_t ulTsc = pentiumTscGet32();
  g_ulQuorvaneInt0DiffUs =
      static_cast<uint32_t>(static_cast<double>(ulTsc - CL_Quorvane::m_ulInt0StartTsc) * CL_TimeDiff::m_dNsPerClock /
                            1000.0);
  const int iRate = g_pQuorvane != nullptr ? g_pQuorvane->GetSysClkRate() : sysClkRateGet();
  g_ulQuorvaneInt0TickTimeUsPlusProz =
      iRate > 0 ? static_cast<uint32_t>(1000000 / iRate * (100 + g_ulQuorvaneInt0TickTimeDiffErrorProz) / 100) : 0;
  if (g_ulQuorvaneInt0DiffUs > g_ulQuorvaneInt0TickTimeUsPlusProz && g_pDiag != nullptr &&
      CL_Quorvane::m_ulInt0StartTsc != 0) {
    char acText[80];
    snprintf(acText, sizeof acText, "QuorvaneClockHook diff= %d us soll = %d us", int(g_ulQuorvaneInt0DiffUs),
             int(g_ulQuorvaneInt0TickTimeUsPlusProz));
    // Only queued: the diagnosis task handles it outside the interrupt.
    g_pDiag->InsertMsgText(kCodeTickTooLong, kTickSource, GLOBAL_MSG_TYPE_DEFAULT, acText);
  }
  CL_Quorvane::m_ulInt0StartTsc = ulTsc;
  tickAnnounce();
}
