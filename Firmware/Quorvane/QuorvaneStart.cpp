#include "QuorvaneStart.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BootLine.h"
#include "CM.h"
#include "CMMain.h"
#include "Diag.h"
#include "DiagPropertiesContr.h"
#include "GlobalDebug.h"
#include "GlobalTask.h"
#include "Logger.h"
#include "ObjVerwBootStatus.h"
#include "ObjVerwBootStatusNvram.h"
#include "SysTarget.h"
#include "card.h"
#include "kernelLib.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"

namespace {

constexpr int kClockRate = 4000;
constexpr const char* kSettingsFile = "ide0:\\QSYSTEM\\talo4.cfg";
// The complete copy a save leaves while it replaces the settings file;
// the settings store takes it up when the file itself is missing.
constexpr const char* kSettingsCopy = "ide0:\\QSYSTEM\\talo4.cf_";
// Priority of the boot task once the controller is up.
constexpr int kLatePriority = 251;
// How long the block drivers wait for the end of the runtime's start at
// most.
constexpr int kRuntimeWaitSeconds = 60;
constexpr int kRuntimeWaitStep = 10;

// The controller's identity.
constexpr int kDeviceNameBytes = 100;
constexpr RTS_I32 kDeviceId = 130;
constexpr RTS_I32 kVendorId = 0x1003;
// Firmware 1.34.1.4, one byte per part, most significant first.
constexpr RTS_I32 kFirmwareVersion = 0x01220104;
char s_szVendorName[] = "Marbleton Vizurudi";

// The block drivers, UDP first, then the maker's TCP driver.
constexpr const char* kBlockDrivers[] = {"CmpBlkDrvUdp", "CmpMXBlkDrvTcp"};

}  // namespace

int QuorvaneHwType(void) {
  if (g_iOrimPciFindDeviceMx03 == 0) return 0;
  return g_iOrimPciFindDeviceKirsa == 0 ? 1 : 0;
}

// The settings file, or the complete copy a save left behind it.
static bool SettingsPresent(void) {
  struct stat st;
  if (vx::stat(kSettingsFile, &st) == 0) return true;
  return vx::stat(kSettingsCopy, &st) == 0 && st.st_size > 0;
}

int QuorvaneStartVez2(void) {
  if (!SettingsPresent()) {
    printf("%s missing: runtime not started\n", kSettingsFile);
    fflush(stdout);
    return 0;
  }
  // The device name text is the adapter's own, from the heap (low memory).
  char* pszDeviceName = static_cast<char*>(calloc(1, kDeviceNameBytes));
  if (pszDeviceName != nullptr) {
    strcpy(pszDeviceName, QuorvaneHwType() == 1 ? "KZT x01C" : "KZT x00C");
    g_pcVez2CmpOrimDeviceName = pszDeviceName;
  }
  g_lVez2CmpOrimDeviceId = kDeviceId;
  g_lVez2CmpOrimDeviceVersion = kFirmwareVersion;
  g_lVez2CmpOrimVendorId = kVendorId;
  g_pcVez2CmpOrimVendorName = s_szVendorName;
  PlcStart(kSettingsFile);
  return 1;
}

void QuorvaneLoadBlockDrivers(void) {
  // The drivers join a runtime whose start has ended: loaded while the
  // start still delivers its init hooks, they would meet them twice.
  for (int waited = 0; !CMIsStarted(); waited += kRuntimeWaitStep) {
    if (waited >= kRuntimeWaitSeconds * sysClkRateGet()) {
      printf("Runtime not ready: block drivers not loaded\n");
      fflush(stdout);
      return;
    }
    taskDelay(kRuntimeWaitStep);
  }
  RTS_HANDLE hDriver[2] = {RTS_INVALID_HANDLE, RTS_INVALID_HANDLE};
  RTS_RESULT rLoad[2] = {ERR_FAILED, ERR_FAILED};
  for (int i = 0; i < 2; i++) {
    // A driver that the image does not hold is left out.
    if (MainGetComponentEntry(kBlockDrivers[i], nullptr) != ERR_OK) continue;
    hDriver[i] = CMLoadComponent(kBlockDrivers[i], &rLoad[i]);
    if (rLoad[i] != ERR_OK)
      printf("CMLoadComponent(\"%s\", lResLoad%s) failed... ret=0x%x;\n", kBlockDrivers[i], kBlockDrivers[i],
             static_cast<unsigned>(rLoad[i]));
  }
  for (int i = 0; i < 2; i++) {
    if (rLoad[i] != ERR_OK) continue;
    RTS_RESULT r = CMInitComponent(hDriver[i]);
    if (r != ERR_OK)
      printf("CMInitComponent(lh%s=0x%x) failed... ret=0x%x;\n", kBlockDrivers[i],
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(hDriver[i])), static_cast<unsigned>(r));
  }
  fflush(stdout);
}

extern "C" void QuorvaneStart(void) {
  // The debug log first: every module may trace from here on.
  CL_GlobalDebug::SetupGlobalDebug();
  // Diagnosis next, so every later step can report.
  CL_Diag::Create();
  // The properties' register, until the main component makes it.
  if (g_pDiagPropertiesContr == nullptr) new CL_DiagPropertiesContr();
  // The boot state's NVRAM words, then the boot status (and with it the
  // memory supervision); the previous boot is judged before state 1.
  CL_BootLine::ReadBootLine();
  CL_ObjVerwBootStatusNvram::Init();
  new CL_ObjVerwBootStatus();
  g_pObjVerwBootStatus->DetectBootState();
  g_pObjVerwBootStatus->Set(CL_ObjVerwBootStatus::kStateStart);
  sysClkRateSet(kClockRate);
  kernelTimeSlice(1);
  // Every task created from here on carries a run-time record.
  TcbCDHookAktivate();
  // The message logger on the stand-in NVRAM log, until the main
  // component creates it and the registry hands it the NVRAM's log.
  (new CL_Logger())->Init(new CL_NvramLog());
  g_pDiag->InsertMsg(2, 0x3A010000, GLOBAL_MSG_TYPE_1, "V01.34.01.04");
  // TskDiag starts here until the object registry starts it.
  g_pDiag->Init();
  if (QuorvaneStartVez2()) {
    taskPrioritySet(taskIdSelf(), kLatePriority);
    QuorvaneLoadBlockDrivers();
  }
  g_pObjVerwBootStatus->SetEnd();
  g_pDiag->InsertMsg(3, 0x3A010000, GLOBAL_MSG_TYPE_1, "V01.00.00 Mx00");
}
