/*
 * Keeps the hardware type, subtype and kernel version in globals and builds the type's display
 * name from them. ErmittleHwType derives the type from the PCI search results, so it must run
 * before the name is asked for. It leaves the subtype alone, which comes from SetHwSubType.
 */
#include "QuorvaneHwType.h"

#include <cstdio>
#include <cstring>

#include "GlobalVersion.h"
#include "Kel7Identifizierbar.h"
#include "sysOrim.h"

E_GlobalHwType g_GlobalHwType = GLOBAL_HW_TYPE_0;
E_GlobalHwSubType g_GlobalHwSubType = GLOBAL_HW_SUBTYPE_NONE;
char g_pcHwTypeName[kHwTypeNameSize] = {};
int32_t g_QuorvaneKernelVersionInt32 = 0;

uint32_t g_ulQuorvaneInt0DiffUs = 0;
uint32_t g_ulQuorvaneInt0TickTimeUsPlusProz = 0;
// Percentage a tick may exceed its nominal length: at 1000 ticks per second, 1000 us * 110 / 100
// allows 1100 us.
uint32_t g_ulQuorvaneInt0TickTimeDiffErrorProz = 10;

const int32_t* g_plQuorvaneSysClkRate = nullptr;

// Until the rate pointer is set, the caller's own fallback value comes back.
int32_t QuorvaneSysClkRate(int32_t lWithout) {
  return g_plQuorvaneSysClkRate != nullptr ? *g_plQuorvaneSysClkRate : lWithout;
}

E_GlobalHwType GetHwType() { return g_GlobalHwType; }
E_GlobalHwSubType GetHwSubType() { return g_GlobalHwSubType; }
void SetHwType(E_GlobalHwType eType) { g_GlobalHwType = eType; }
void SetHwSubType(E_GlobalHwSubType eSubType) { g_GlobalHwSubType = eSubType; }
bool TestHwType(E_GlobalHwType eType) { return g_GlobalHwType == eType; }
bool TestHwSubType(E_GlobalHwSubType eSubType) { return g_GlobalHwSubType == eSubType; }

int32_t QuorvaneVersionToInt32(const char* pcText) { return GlobalVersionToInt32(pcText); }

int32_t ErmittleHwType() {
  // A result of 0 counts as found. Mx03 wins if both devices are found, and type 0 is also the
  // default when neither is.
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
  // The text goes into one shared buffer, so the next call overwrites what an earlier caller still
  // points to. A type 0 board with an unlisted subtype reads "KZT x00C".
  snprintf(g_pcHwTypeName, sizeof g_pcHwTypeName, "%s", pc);
  return g_pcHwTypeName;
}
