/*
 * Builds the controller object and connects it with its neighbours. Parameters come in two steps:
 * the constructor registers the first few, InitAfterNewObject the rest, after which the type texts
 * can be written. Calls to other components go through function pointers, the seams, defined near
 * the top; the methods test them for null, so an unset one skips its step or gives a fixed answer.
 * Stopping or resetting the application runs in a begin and an end hook: the first withdraws the
 * drive enable and waits for the axes, the second clears up. Static and C entries reach the object
 * through g_pQuorvane.
 */
#include "Quorvane.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "BootLine.h"
#include "Diag.h"
#include "DiagLanguage.h"
#include "DiagPropertiesContr.h"
#include "ErrorController.h"
#include "Global.h"
#include "GlobalSeams.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringIPPar.h"
#include "Kel7StringPar.h"
#include "NvramNeighbours.h"
#include "ObjVerwObjektContr.h"
#include "ObjVerwParNameContr.h"
#include "ProfilContr.h"
#include "QuorvanePCFpga.h"
#include "RTC.h"
#include "RTCHardwareRTC.h"
#include "QuorvaneInternal.h"
#include "Sercos.h"
#include "TimeDiff.h"
#include "errnoLib.h"
#include "regAccess.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

// Set by the constructor and cleared by the destructor. The functions linked below look at it when
// they are called, so they can be linked before a controller exists.
CL_Quorvane* g_pQuorvane = nullptr;
bool CL_Quorvane::m_bSercosSyncState = false;
uint32_t CL_Quorvane::m_ulInt0StartTsc = 0;
// Major, minor, third and fourth part; GetUINT32FWVersionDecFormat builds its number from these.
S_FWVersion CL_Quorvane::s_sFWVersion = {1, 34, 1, 4};

// The Sercos II master's ring preparations end the bus-synchronised state.
GLOBAL_SEAM_LINK(CL_SercosNeighbours, m_pfnBusNotSync, [] { CL_Quorvane::SercosBusNotSync(); });
// The NVRAM reports as the controller and names its segment after it.
GLOBAL_SEAM_LINK(CL_NvramNeighbours, m_pfnControllerLogAdr,
                 [] { return g_pQuorvane != nullptr ? g_pQuorvane->GibLogAdr() : 0; });
// Null, not an empty name, tells the caller that there is no controller.
GLOBAL_SEAM_LINK(CL_NvramNeighbours, m_pfnControllerName,
                 [] { return g_pQuorvane != nullptr ? g_pQuorvane->GibName() : static_cast<const char*>(nullptr); });
// The controller object's parameters read and set the real-time clock;
// the clock's diagnosis names the controller.
GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnSetRealTimeClockGet, [](void* p) -> int32_t {
  if (g_pRTCController != nullptr) return g_pRTCController->SetRealTimeClockGet(p);
  // Without a clock controller a read succeeds with the value 0, so the parameter still shows
  // something.
  memset(p, 0, sizeof(uint32_t));
  return 0;
});
GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnSetRealTimeClockSet, [](void* p) -> int32_t {
  // Setting cannot be passed over in the same way: without a clock controller the writer gets
  // -101.
  return g_pRTCController != nullptr ? g_pRTCController->SetRealTimeClockSet(p) : -101;
});
GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnGetRealTimeClock, [](void* p) -> int32_t {
  if (g_pRTCController != nullptr) return g_pRTCController->GetRealTimeClock(p);
  memset(p, 0, sizeof(uint32_t));
  return 0;
});
GLOBAL_SEAM_LINK(CL_RTCHardwareRTC, m_pfnControllerStLogAdr, [](S_LogicalAddress* pst) {
  // False means that nothing was written to pst, so the caller must not use it.
  if (g_pQuorvane == nullptr) return false;
  *pst = g_pQuorvane->GibStLogAdr();
  return true;
});

// The board FPGA's register window, as the controller and the Sercos III
// cycle find it, and the switch-off through the board microcontroller.
GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnFpgaRegBase, &CL_QuorvanePCFpga::GetBaseAddr);
GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnShutdownM410610, QuorvanePCShutdown);
// The registry enters the controller at its address and reads its AutoRun;
// deleting all cam data empties the profile table.
GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnController, []() -> CL_Kel7ParZugriffe* { return g_pQuorvane; });
// The profile table is looked up at the time of the call. Without one there is no data to delete
// and the call does nothing.
GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnCamDeleteAll, [] {
  if (g_pProfilContr != nullptr) g_pProfilContr->ProfilDeleteAllData();
});

// Each definition names the component that has to fill the pointer and when it is needed. A seam
// marked AtBootEnd is expected by the end of the start-up, one marked WhenProviderBuilt only if
// its provider is part of the build.
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnSysResetControllerEnable, "Sercos device registry", 9,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnSysSetControllerEnable, "Sercos device registry", 9,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnSysResetControllerStop, "Sercos device registry", 9,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnUserResetControllerEnable, "Sercos device registry", 9,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnJobClearAllAxis, "Sercos device registry", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnOverloadOffAll, "Sercos device registry", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnTestStateLTReady, "Sercos device registry", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnAxisBufSetMaxEntriesTo1AllAxisBoth, "Sercos device registry", 9,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnNumberOfSercosDevice, "Sercos device registry", 9,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnFpgaRegBase, "board FPGA", 17, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnCamDeleteAll, "cam profiles", 13, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnIecCloseAllFiles, "file system", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnVezUserGetIECRetainSizeUsed, "legacy runtime layer", 28,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnEvtGenerateEvent, "legacy runtime layer", 28,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnVezUserStopProgramm, "legacy runtime layer", 28,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnSetIecTaskWatchDog, "main component", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnTolbusEncoderDisable, "Tolbus master", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnTolbusStop, "Tolbus master", 23, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnSercos2ShutDownRequest, "Sercos II application", 22,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnSercos2ShutDownDone, "Sercos II application", 22,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnEventContrDisable, "board event controller", 17,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnShutdownM410610, "board reset and watchdog", 17,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnLedShutdown, "status LEDs", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnLedSetSysClk, "status LEDs", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnLcdResetDiag, "front display", 19, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnRtpBerechneSemTimeOut, "real-time cycle", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnSercos3ClockHook, "real-time cycle", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnRtpReadReserveRef, "real-time cycle", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnRtpWriteReserveRef, "real-time cycle", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnSetResetDeviceDiagState, "controller device component", 15,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnCmpOrimBaseResetOverrunDiag, "main component", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnSetRealTimeClockGet, "real-time clock controller", 18,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnSetRealTimeClockSet, "real-time clock controller", 18,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnGetRealTimeClock, "real-time clock controller", 18,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnNetManageServerCreate, "network management server", 25,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnNetManageServerInitAfterIecProgLoaded, "network management server", 25,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnOnlineChangeCounterRef, "main component I/O driver", 8,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnRamDiskSizeRef, "RAM disk", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnIECRetainSourceRef, "NVRAM controller", 18, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnRegisterMsgFilter, "message logger", 7, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnRegisterMsgEntries, "message logger", 7, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnRegisterCycleLoad, "real-time cycle", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnBiosVersion, "BIOS", 18, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnGetCPUIDIec, "controller board", 17, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvaneNeighbours, m_pfnPicVersion, "board microcontroller", 19, E_SeamNeed::AtBootEnd);

void CL_QuorvaneNeighbours::ClearAll() { GlobalSeamsClearOwner("CL_QuorvaneNeighbours"); }

namespace {

using N = CL_QuorvaneNeighbours;

using quorvane::kDebugComponent;
using quorvane::kDebugMask;
using quorvane::kDebugModule;
using quorvane::rateOf;

// All Sercos devices: module type 0, every instance.
constexpr S_LogicalAddress kAllSercosDevices = {0, 0xFFFFFFFF, 0};

// The board's configuration word in the register window.
constexpr uint32_t kConfigRegOffset = 0x7C60;
// Set, it makes GetAxisMaxCount answer 99, clear 8.
constexpr uint16_t kConfigRegAxis99 = 0x10;

// Board FPGA registers.
constexpr uint32_t kFpgaSercosSyncEnable = 0xE2C;   // older Sercos block
// SercosBusSync writes to this register or to the older one above, depending on what
// SercosSyncIISupported reads from the version register.
constexpr uint32_t kFpgaSercos3SyncEnable = 0xEF0;  // Sercos III block
// An odd offset, so it is read as a single byte and never as part of a wider word.
constexpr uint32_t kFpgaStatusByte1 = 0xE31;
constexpr uint8_t kFpgaPowerGood = 0x10;
constexpr uint32_t kFpgaVersion = 0xFF8;


// The name table the controller made itself when no type controller gave
// one; there is one controller object at a time.
CL_ObjVerwParNameContr* s_pOwnNameContr = nullptr;

// The object base with a name table before the diagnostic properties
// register their parameters.
CL_Kel7ObjMitPar* WithNameTable(CL_Kel7ObjMitPar* p) {
  // Called inside the initialiser list as an argument for CL_DiagProperties, so it runs after the
  // object base is complete and before the diagnostic base registers its first parameter. A table
  // that is already there is kept.
  if (p->m_pObjVerwParNameContr == nullptr) {
    p->m_pObjVerwParNameContr = new (std::nothrow) CL_ObjVerwParNameContr(CL_Quorvane::kMaxParAnzahl);
    // Remembers that the table was made here; the destructor deletes it only if it is this one.
    s_pOwnNameContr = p->m_pObjVerwParNameContr;
  }
  return p;
}

}  // namespace

// ---- construction ------------------------------------------------------

CL_Quorvane::CL_Quorvane(int32_t lLogAdr, const char* pcName)
    : CL_Kel7ObjMitPar(lLogAdr, kMaxParAnzahl, nullptr),
      CL_DiagProperties(kLogAdr, WithNameTable(this), true, INT32_MIN, INT32_MAX, 0, kParLogAdr | kParDiagClass,
                        "AD", "DiagClass", INT32_MIN, INT32_MAX, 0, kParLogAdr | kParDiagCode, "AD", "DiagCode", 40,
                        kParLogAdr | kParDiagMsg, "AD", "DiagMsg", "", 15, kParLogAdr | kParDiagExtMsg, "AD",
                        "DiagExtMsg", "", kParLogAdr | kParDiagSource, "AD", "DiagSource",
                        static_cast<int>(0xFFFF0000)) {
  m_lObjTypAddr = lLogAdr;
  m_lIPAdrHost = 0;
  m_llokalIPAdr = 0;
  m_lSysClkRate = sysClkRateGet();
  m_lAvailableLoadPeriod = 100;
  m_lFDRStartMode = 1;
  m_lFDRState = 0;
  // From here on the linked functions and static entries find this object, although its
  // constructor is still running. Members they use must be set before any call that can lead back
  // to them.
  g_pQuorvane = this;
  // Others read the tick rate through this pointer, so a change made by SetSysClockRate is visible
  // to them at once.
  g_plQuorvaneSysClkRate = &m_lSysClkRate;
  // Software errors of the firmware are reported as the controller's.
  CL_Diag::SetControllerLogAdr(kLogAdr);

  m_pVXWMSemControllerEnable = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
  if (m_pVXWMSemControllerEnable == nullptr)
    throw std::system_error(errnoGet(), std::generic_category(), "semMCreate");

  // A null name becomes an empty one, so the buffer behind the Name parameter is a valid string.
  SchreibName(pcName != nullptr ? pcName : "");
  RegisterConstructionParameters();

  // Has to come before the address getters below, which return parts of the line read here.
  CL_BootLine::ReadBootLine();
  // At most 19 characters are taken, which together with the terminator also fits the 20 bytes of
  // the copy in toNet.
  snprintf(m_pcIPAdrHost, sizeof m_pcIPAdrHost, "%.19s", CL_BootLine::GetHostIPAddrStr());
  const char* pcLocal = CL_BootLine::GetBackplaneIPAddrStr();
  // The backplane address comes first; the Ethernet address serves only when the boot line has
  // none for the backplane.
  if (pcLocal[0] == '\0') pcLocal = CL_BootLine::GetEthernetIPAddrStr();
  snprintf(m_pclokalIPAdr, sizeof m_pclokalIPAdr, "%.19s", pcLocal);
  // Network order, as the boot line's addresses are kept.
  auto toNet = [](const char* pc) -> uint32_t {
    char ac[20];
    snprintf(ac, sizeof ac, "%s", pc);
    // An empty text is not handed to the converter but counts as 0, no address.
    const uint32_t ul = ac[0] != '\0' ? CL_Kel7StringIPPar::IPString2Uint32(ac) : 0;
    // The converter's 0xFFFFFFFF is taken as no address and becomes 0. Any other value has its
    // bytes reversed: 0x01020304 is kept as 0x04030201.
    return ul == 0xFFFFFFFF ? 0 : __builtin_bswap32(ul);
  };
  m_lIPAdrHost = toNet(m_pcIPAdrHost);
  m_llokalIPAdr = toNet(m_pclokalIPAdr);
}

CL_Quorvane::~CL_Quorvane() {
  // Last made, first deleted, and before the name table below, in which the parameters were
  // registered.
  for (int i = m_iOwnPar - 1; i >= 0; --i) delete m_apOwnPar[i];
  if (m_pVXWMSemControllerEnable != nullptr) semDelete(m_pVXWMSemControllerEnable);
  // Only the object that the pointer names may clear it and withdraw the controller's address from
  // the diagnosis.
  if (g_pQuorvane == this) {
    g_pQuorvane = nullptr;
    CL_Diag::SetControllerLogAdr(0);
  }
  if (g_plQuorvaneSysClkRate == &m_lSysClkRate) g_plQuorvaneSysClkRate = nullptr;
  // A table supplied by a type controller belongs to that one and stays.
  if (m_pObjVerwParNameContr != nullptr && m_pObjVerwParNameContr == s_pOwnNameContr) {
    delete m_pObjVerwParNameContr;
    // The base destructors still run after this body and must not find a pointer to the freed
    // table.
    m_pObjVerwParNameContr = nullptr;
    s_pOwnNameContr = nullptr;
  }
}

// Records the parameter for deletion and hands it back, so that a registration can be wrapped and
// its result still cast and kept. A failed allocation passes through as null. Only kMaxOwnPar
// pointers are recorded, so that constant has to grow along with the registrations.
CL_Kel7Par* CL_Quorvane::Own(CL_Kel7Par* pPar) {
  if (pPar != nullptr && m_iOwnPar < kMaxOwnPar) m_apOwnPar[m_iOwnPar++] = pPar;
  return pPar;
}

void CL_Quorvane::RegisterConstructionParameters() {
  // Not wrapped in Own: the object that registers this parameter also deletes it.
  RegisterIOReset(kParLogAdr | kParIOReset, this);
  NewParEnableLoadEff(kParLogAdr);
  // The value is stored in the member itself, so the firmware reads m_lAvailableLoadPeriod without
  // asking the parameter.
  Own(new (std::nothrow) CL_Kel7Int32Par(1, 2000, 100, kParLogAdr | kParAvailableLoadPeriod, "EF",
                                         "AvailableLoadPeriod", this, &m_lAvailableLoadPeriod, nullptr, nullptr,
                                         nullptr, nullptr));
  Own(new (std::nothrow) CL_Kel7Int32Par(0, 2, 2, kParLogAdr | kParRemoteCommunicationAccess, "ER",
                                         "RemoteCommunicationAccess", this, nullptr, nullptr, nullptr, nullptr));
  // Works directly on the object's name buffer, which is why the const is cast away: writing the
  // parameter renames the object.
  Own(new (std::nothrow) CL_Kel7StringPar(41, kParLogAdr | kParName, "ED", "Name", this,
                                          const_cast<char*>(CL_Kel7ObjMitPar::GibName()), nullptr, nullptr,
                                          nullptr, nullptr));
}

// ---- the parameters of the start-up ------------------------------------

int32_t CL_Quorvane::InitAfterNewObject() {
  QUORVANE_ENTRY();
  // Every parameter is registered under type byte 0x3A.
  int32_t& lLogAdr = CL_Kel7ObjMitPar::m_lLogAdr;
  const int32_t lSaved = lLogAdr;
  // Replaces the top byte and keeps the lower three, so 0x12345678 becomes 0x3A345678. The
  // reference changes the member itself, and the address must be put back before anyone else uses
  // it.
  lLogAdr = (lLogAdr & 0x00FFFFFF) | static_cast<int32_t>(0x3A000000);
  RegisterControllerParameters();
  lLogAdr = lSaved;
  // Only possible after the registration: before it the two type parameters are null and the texts
  // would be dropped.
  WriteControllerTypes();
  quorvane::debug8(__LINE__, "uwConfigReg = %x\n", GetConfigReg());
  return 0;
}

void CL_Quorvane::RegisterControllerParameters() {
  const int32_t a = kParLogAdr;
  Own(new (std::nothrow) CL_Kel7BoolPar(false, a | kParAutoRun, "ER", "AutoRun", this, nullptr, nullptr, nullptr,
                                        nullptr));
  // The language belongs to the diagnosis, which registers the parameter itself and receives the
  // writes through SchreibLanguage. Without a diagnosis object the controller has no such
  // parameter.
  CL_DiagLanguage* pLanguage = g_pDiag != nullptr ? g_pDiag->GetLanguageRef() : nullptr;
  if (pLanguage != nullptr)
    pLanguage->RegisterParameter(a | kParLanguage, "EF", "Language", this, Kel7Methode(&CL_Kel7Par::LesePar),
                                 Kel7Methode(&CL_DiagLanguage::SchreibLanguage), true, false, pLanguage, pLanguage);
  NewParIP(a);
  // Bound to a global variable, so code without access to the controller can test the switch.
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, 0, a | kParTestSwitch, "ED", "TestSwitch", this,
                                          &g_ulKel7TestSwitch, nullptr, nullptr, nullptr, nullptr));
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, 0, a | kParTestSwitch1, "ED", "TestSwitch1", this,
                                          &g_ulKel7TestSwitch1, nullptr, nullptr, nullptr, nullptr));
  if (N::m_pfnRegisterMsgFilter != nullptr) N::m_pfnRegisterMsgFilter(this, a | kParMsgFilter);
  NewParTimers(a);
  // No variable stands behind this one: reading and writing call the two methods, and the last two
  // arguments are the objects they are called on.
  Own(new (std::nothrow) CL_Kel7Uint32Par(
      0, 0xFFFFFFFF, 0, a | kParSetRealTimeClock, "EF", "SetRealTimeClock", this,
      Kel7Methode(&CL_Quorvane::SetRealTimeClockGet), Kel7Methode(&CL_Quorvane::SetRealTimeClockSet), this, this));
  // A null write method and a null object for it: this clock value can be read but not set.
  Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, a | kParRealTimeClock, "AF", "RealTimeClock", this,
                                          Kel7Methode(&CL_Quorvane::GetRealTimeClock), nullptr, this, nullptr));
  if (N::m_pfnRegisterMsgEntries != nullptr) N::m_pfnRegisterMsgEntries(this, a | kParMsgEntries);
  if (N::m_pfnRegisterCycleLoad != nullptr) N::m_pfnRegisterCycleLoad(this, a | kParCycleLoad);
  // The cycle's reserves when the real-time cycle object exists, else a
  // value of their own.
  auto reserve = [&](int32_t* (*pfnRef)(), int lId, const char* pcName) {
    int32_t* pl = pfnRef != nullptr ? pfnRef() : nullptr;
    // The bound form passes no start value, so registering it does not bring one for the cycle's
    // reserve. The other form starts its own value at 0.
    Own(pl != nullptr ? new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, a | lId, "AD", pcName, this, pl,
                                                           nullptr, nullptr, nullptr, nullptr)
                      : new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, a | lId, "AD", pcName, this,
                                                           nullptr, nullptr, nullptr, nullptr));
  };
  reserve(N::m_pfnRtpReadReserveRef, kParRTBReadRes, "RTBReadRes");
  reserve(N::m_pfnRtpWriteReserveRef, kParRTBWriteRes, "RTBWriteRes");
  NewParMemory(a);
  NewParVersions(a);
  Own(new (std::nothrow) CL_Kel7StringPar(31, a | kParOptRight, "AD", "OptRight", this, m_pcOptRight, nullptr,
                                          nullptr, nullptr, nullptr));
  Own(new (std::nothrow) CL_Kel7StringPar(31, a | kParOptLeft, "AD", "OptLeft", this, m_pcOptLeft, nullptr, nullptr,
                                          nullptr, nullptr));
  // The pointer is kept because WriteControllerTypes fills in the text later and GetControllerType
  // reads it back. It is null when the allocation fails, so its users test it.
  m_pQuorvaneParControllerType = static_cast<CL_Kel7StringPar*>(Own(new (std::nothrow) CL_Kel7StringPar(
      255, a | kParControllerType, "AK", "ControllerType", this, nullptr, nullptr, nullptr, nullptr)));
  m_pQuorvaneParControllerType1 = static_cast<CL_Kel7StringPar*>(Own(new (std::nothrow) CL_Kel7StringPar(
      255, a | kParControllerType1, "AK", "ControllerType1", this, nullptr, nullptr, nullptr, nullptr)));
  Own(new (std::nothrow) CL_Kel7BoolPar(true, a | kParControllerReset, "ED", "ControllerReset", this,
                                        &m_ucControllerReset, nullptr, nullptr, nullptr, nullptr));
  Own(new (std::nothrow) CL_Kel7Int32Par(0, 3, 0, a | kParRetainInit, "EF", "RetainInit", this, &m_lRetainInit,
                                         nullptr, nullptr, nullptr, nullptr));
  // Its default 1024 KiB replaces the disk's first size; a stored value
  // replaces that before the registry sets the disk up.
  if (N::m_pfnRamDiskSizeRef != nullptr && N::m_pfnRamDiskSizeRef() != nullptr)
    Own(new (std::nothrow) CL_Kel7Int32Par(128, 4096, 1024, a | kParRamDiskSize, "ER", "RamDiskSize", this,
                                           N::m_pfnRamDiskSizeRef(), nullptr, nullptr, nullptr, nullptr));
  NewParRamDiskFree(a);
  Own(new (std::nothrow) CL_Kel7Int32Par(0, 512000000, 10000000, a | kParDynIECDataSize, "EF", "DynIECDataSize",
                                         this, &m_lDynIECDataSize, nullptr, nullptr, nullptr, nullptr));
  NewParDynIECData(a);
  NewParSystemticks(a);
  if (N::m_pfnIECRetainSourceRef != nullptr && N::m_pfnIECRetainSourceRef() != nullptr)
    Own(new (std::nothrow) CL_Kel7StringPar(48, a | kParIECRetainSource, "AD", "IECRetainSource", this,
                                            N::m_pfnIECRetainSourceRef(), nullptr, nullptr, nullptr, nullptr));
  NewParIECRetainFree(a);
  // Kept for SetProjectDate, as the date arrives only with a project.
  m_pQuorvaneParProjectDate = static_cast<CL_Kel7Uint32Par*>(
      Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, 0, a | kParProjectDate, "AD", "ProjectDate", this,
                                              nullptr, nullptr, nullptr, nullptr)));
  auto text = [&](unsigned int ulSize, int32_t lId, const char* pcName) {
    return static_cast<CL_Kel7StringPar*>(Own(
        new (std::nothrow) CL_Kel7StringPar(ulSize, a | lId, "AD", pcName, this, nullptr, nullptr, nullptr, nullptr)));
  };
  // The sizes include the terminator, so the SetProjectInfo methods cut one lower: 68 here goes
  // with 67 there, 41 with 40 and 129 with 128. Change both together.
  m_pQuorvaneParProjectName = text(68, kParProjectName, "ProjectName");
  m_pQuorvaneParProjectTitle = text(41, kParProjectTitle, "ProjectTitle");
  m_pQuorvaneParProjectVersion = text(41, kParProjectVersion, "ProjectVersion");
  m_pQuorvaneParProjectAuthor = text(41, kParProjectAuthor, "ProjectAuthor");
  m_pQuorvaneParProjectDescription = text(129, kParProjectDescription, "ProjectDescription");
  m_pQuorvaneParProgrammingSystem = text(129, kParProgrammingSystem, "ProgrammingSystem");
  int32_t* plOnlineChange = N::m_pfnOnlineChangeCounterRef != nullptr ? N::m_pfnOnlineChangeCounterRef() : nullptr;
  // Bound to the driver's counter where there is one. Otherwise the parameter exists all the same
  // with a value of its own, so its address can be read in either case.
  if (plOnlineChange != nullptr)
    Own(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, a | kParOnlineChangeCounter, "AD",
                                           "OnlineChangeCounter", this, plOnlineChange, nullptr, nullptr, nullptr,
                                           nullptr));
  else
    Own(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, a | kParOnlineChangeCounter, "AD",
                                           "OnlineChangeCounter", this, nullptr, nullptr, nullptr, nullptr));
  // The network management server comes just before its parameter.
  uint32_t* pulCycleLoad = N::m_pfnNetManageServerCreate != nullptr ? N::m_pfnNetManageServerCreate() : nullptr;
  // Creating the server also yields the address of its load counter; null means no server, and the
  // parameter then keeps its own 0.
  if (pulCycleLoad != nullptr)
    Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, 0, a | kParNetManageServerCycleLoad, "AD",
                                            "NetManageServerCycleLoad", this, pulCycleLoad, nullptr, nullptr,
                                            nullptr, nullptr));
  else
    Own(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFF, 0, a | kParNetManageServerCycleLoad, "AD",
                                            "NetManageServerCycleLoad", this, nullptr, nullptr, nullptr, nullptr));
  // The registration writes its initial 0 over the constructor's 1.
  Own(new (std::nothrow) CL_Kel7Int32Par(0, 2, 0, a | kParFDRStartMode, "ED", "FDRStartMode", this,
                                         &m_lFDRStartMode, Kel7Methode(&CL_Quorvane::ReadParFDRStartMode),
                                         Kel7Methode(&CL_Quorvane::WriteParFDRStartMode), this, this));
  // Read-only from outside: its write operation serves the replacement
  // logic, not the parameter.
  Own(new (std::nothrow) CL_Kel7Int32Par(0, 4, 0, a | kParFDRState, "AD", "FDRState", this, &m_lFDRState,
                                         Kel7Methode(&CL_Quorvane::ReadParFDRState), nullptr, this, nullptr));
  // The plain kind: range 0 to 1, default 0, stored in the member without read or write methods.
  Own(new (std::nothrow) CL_Kel7Int32Par(0, 1, 0, a | kParFDRConfirmationMode, "EF", "FDRConfirmationMode", this,
                                         &m_lFDRConfirmationMode, nullptr, nullptr, nullptr, nullptr));
}

void CL_Quorvane::SetAchsAnzControllerTypeString(char* pcBuffer, size_t ulSize) {
  const int i1 = GetAxisMaxCount(1);
  const int i2 = GetAxisMaxCount(2);
  const int i4 = GetAxisMaxCount(4);
  // Appends to the text already in the buffer, which must be terminated and shorter than ulSize,
  // or the remaining size would wrap round.
  const size_t n = strlen(pcBuffer);
  // Equal counts give a single number, such as 8. Counts of 8, 16 and 32 for the three arguments
  // would give 8-16-32.
  if (i1 == i2 && i2 == i4)
    snprintf(pcBuffer + n, ulSize - n, "%d", GetAxisMaxCount(0));
  else
    snprintf(pcBuffer + n, ulSize - n, "%d-%d-%d", i1, i2, i4);
}

void CL_Quorvane::WriteControllerTypes() {
  char ac[255] = {};
  snprintf(ac, sizeof ac, "%s/AX=", GetTypeName());
  SetAchsAnzControllerTypeString(ac, sizeof ac);
  // Measured again because the axis text has been added since; each further part is written over
  // the previous terminator.
  size_t n = strlen(ac);
  snprintf(ac + n, sizeof ac - n, "/RAM=%d/NRAM=%d/DiskS=%d", GetMemSize(), GetNVMemSize(), GetDiskType());
  if (m_pQuorvaneParControllerType != nullptr) m_pQuorvaneParControllerType->SchreibPar(ac);

  // The buffer now serves the second text; the first has already been handed to its parameter.
  memset(ac, 0, sizeof ac);
  const uint32_t ulCpuId = N::m_pfnGetCPUIDIec != nullptr ? N::m_pfnGetCPUIDIec() : 0;
  // The register is padded to four digits, so 0x10 appears as FPGA=0010. Without a way to read the
  // processor id it shows as 0.
  snprintf(ac, sizeof ac, "FPGA=%04x/CPU=%x", GetConfigReg(), ulCpuId);
  const char* pcBios = N::m_pfnBiosVersion != nullptr ? N::m_pfnBiosVersion() : nullptr;
  // The BIOS part is left out altogether when there is no version text, instead of standing there
  // empty.
  if (pcBios != nullptr && pcBios[0] != '\0') {
    n = strlen(ac);
    snprintf(ac + n, sizeof ac - n, "/BIOS=%s", pcBios);
  }
  uint8_t aucPic[8] = {};
  // Only hardware of type 0 is asked for this version; otherwise the length stays 0 and the part
  // is left out.
  const int iPic = TestHwType(GLOBAL_HW_TYPE_0) && N::m_pfnPicVersion != nullptr
                       ? N::m_pfnPicVersion(aucPic, static_cast<int>(sizeof aucPic))
                       : 0;
  if (iPic > 0) {
    n = strlen(ac);
    snprintf(ac + n, sizeof ac - n, "/PIC=");
    // The second condition keeps the loop inside the array should the reported length be greater
    // than 8.
    for (int i = 0; i < iPic && i < 8; ++i) {
      n = strlen(ac);
      // A dot goes before every byte but the first: 1, 2 and 10 become 01.02.0a.
      snprintf(ac + n, sizeof ac - n, i == 0 ? "%02x" : ".%02x", aucPic[i]);
    }
  }
  if (m_pQuorvaneParControllerType1 != nullptr) m_pQuorvaneParControllerType1->SchreibPar(ac);
}

// Gives an empty string, not null, before the parameter is registered, so the result can be
// printed at any time. The two getters below do the same.
const char* CL_Quorvane::GetControllerType() const {
  return m_pQuorvaneParControllerType != nullptr ? static_cast<const char*>(m_pQuorvaneParControllerType->GibParAdr())
                                                 : "";
}

const char* CL_Quorvane::GetControllerType1() const {
  return m_pQuorvaneParControllerType1 != nullptr
             ? static_cast<const char*>(m_pQuorvaneParControllerType1->GibParAdr())
             : "";
}

const char* CL_Quorvane::GetProjectName() const {
  return m_pQuorvaneParProjectName != nullptr ? static_cast<const char*>(m_pQuorvaneParProjectName->GibParAdr())
                                              : "";
}

int32_t CL_Quorvane::InitAfterIecProgLoaded() {
  QUORVANE_ENTRY();
  if (N::m_pfnNetManageServerInitAfterIecProgLoaded != nullptr) N::m_pfnNetManageServerInitAfterIecProgLoaded();
  return 0;
}

// ---- parameter operations -------------------------------------------------

namespace {

// Copied byte by byte because the buffer comes as an untyped pointer whose alignment is not known
// here.
int32_t readValue(int32_t lValue, void* pBuffer) {
  memcpy(pBuffer, &lValue, sizeof lValue);
  return 0;
}

// -103 outside the limits, the value unchanged.
int32_t writeValue(int32_t* plValue, const void* pBuffer, int32_t lMin, int32_t lMax) {
  int32_t l;
  memcpy(&l, pBuffer, sizeof l);
  // Tested on the local copy, so a refused value never reaches the variable. With the limits 0 and
  // 2, a 3 gives -103.
  if (l < lMin || l > lMax) return -103;
  *plValue = l;
  return 0;
}

}  // namespace

int32_t CL_Quorvane::ReadParFDRStartMode(void* pBuffer) { return readValue(m_lFDRStartMode, pBuffer); }
// The limits repeat those of the registration, because the method checks for itself; a change of
// range has to be made in both places.
int32_t CL_Quorvane::WriteParFDRStartMode(void* pBuffer) { return writeValue(&m_lFDRStartMode, pBuffer, 0, 2); }
int32_t CL_Quorvane::ReadParFDRState(void* pBuffer) { return readValue(m_lFDRState, pBuffer); }
int32_t CL_Quorvane::WriteParFDRState(void* pBuffer) { return writeValue(&m_lFDRState, pBuffer, 0, 4); }

int32_t CL_Quorvane::SetRealTimeClockGet(void* pBuffer) {
  // The same answer results whether the seam is unset or the linked function finds no clock
  // controller: value 0, return 0.
  if (N::m_pfnSetRealTimeClockGet != nullptr) return N::m_pfnSetRealTimeClockGet(pBuffer);
  memset(pBuffer, 0, sizeof(uint32_t));
  return 0;
}

int32_t CL_Quorvane::SetRealTimeClockSet(void* pBuffer) {
  // Here, too, the unset seam and the missing clock controller look alike to the caller, both
  // giving -101.
  return N::m_pfnSetRealTimeClockSet != nullptr ? N::m_pfnSetRealTimeClockSet(pBuffer) : -101;
}

int32_t CL_Quorvane::GetRealTimeClock(void* pBuffer) {
  if (N::m_pfnGetRealTimeClock != nullptr) return N::m_pfnGetRealTimeClock(pBuffer);
  memset(pBuffer, 0, sizeof(uint32_t));
  return 0;
}

// ---- own virtual operations ---------------------------------------------

int CL_Quorvane::GetAxisMaxCount(int) { return (GetConfigReg() & kConfigRegAxis99) != 0 ? 99 : 8; }
// Accepts any cycle time and ignores the argument.
bool CL_Quorvane::GetSercosCycleTimeValid(int) { return true; }
int CL_Quorvane::GetNVMemSize() { return 0; }

uint16_t CL_Quorvane::GetConfigReg() {
  // Before the base address is known there is no register to read. The 0 then means 8 axes and
  // FPGA=0000 in the type text.
  if (g_lHwAdrBaseKel7 == 0) return 0;
  return RegWindow(g_lHwAdrBaseKel7).read16(kConfigRegOffset);
}

void CL_Quorvane::EnableQuorvanePCSercosInt() {}
void CL_Quorvane::DisableQuorvanePCSercosInt() {}
CL_Eeprom* CL_Quorvane::GetEepromRef() { return nullptr; }
// With null, ResetDiag leaves out the error controller and the bus synchronisation that depends on
// it.
CL_ErrorController* CL_Quorvane::GetErrorControllerBaseRef() { return nullptr; }

void CL_Quorvane::ResetIO() { QUORVANE_ENTRY(); }

void CL_Quorvane::ResetDiag() {
  QUORVANE_ENTRY();
  // The device state and the overrun diagnosis go first, then the controller's own diagnosis, then
  // the error controller and last the display.
  ResetDiagVez2();
  CL_DiagProperties::ResetDiag();
  CL_ErrorController* pError = GetErrorControllerBaseRef();
  if (pError != nullptr) {
    // State 11 is asked before Reset, so the answer describes the controller as it was when the
    // reset began. If it is set, the bus synchronisation is switched on again.
    if (pError->TestState(11)) SercosBusSync();
    pError->Reset();
  }
  if (N::m_pfnLcdResetDiag != nullptr) N::m_pfnLcdResetDiag();
}

void CL_Quorvane::ResetDiagVez2() {
  QUORVANE_ENTRY();
  // Needs the connector as well as the seam; the overrun diagnosis below is reset regardless of
  // either.
  if (m_pIoDrvConnector != nullptr && N::m_pfnSetResetDeviceDiagState != nullptr)
    N::m_pfnSetResetDeviceDiagState(m_pIoDrvConnector, 0x200, false);
  if (N::m_pfnCmpOrimBaseResetOverrunDiag != nullptr) N::m_pfnCmpOrimBaseResetOverrunDiag();
}

// ---- controller enable, stop and reset hooks ------------------------------

int32_t CL_Quorvane::AutoEnable() {
  QUORVANE_ENTRY();
  // Takes the mutex that the next call gives back. If another task holds it, this call returns -1,
  // and the give fails as well because a mutex can be given only by its owner. The drives' enable
  // is then left alone, but the controller stop is still reset.
  SysResetControllerEnable();
  SysSetControllerEnable();
  return N::m_pfnSysResetControllerStop != nullptr ? N::m_pfnSysResetControllerStop(0) : 0;
}

int32_t CL_Quorvane::SysResetControllerEnable() {
  QUORVANE_ENTRY();
  if (m_pVXWMSemControllerEnable == nullptr) return -2;
  // Does not wait: a busy mutex gives -1 at once. On success the mutex stays taken after the
  // return, and the same task has to call SysSetControllerEnable to release it.
  if (semTake(m_pVXWMSemControllerEnable, NO_WAIT) != OK) {
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 5, kDebugMask, __LINE__,
                              "Cannot take m_pVXWMSemControllerEnable\n");
    return -1;
  }
  if (N::m_pfnSysResetControllerEnable != nullptr) N::m_pfnSysResetControllerEnable(kAllSercosDevices);
  return 0;
}

int32_t CL_Quorvane::SysSetControllerEnable() {
  QUORVANE_ENTRY();
  if (m_pVXWMSemControllerEnable == nullptr) return -2;
  // Given before the drives are enabled. A task that does not hold the mutex gets the error back
  // and enables nothing.
  const STATUS s = semGive(m_pVXWMSemControllerEnable);
  if (s != OK) return s;
  if (N::m_pfnSysSetControllerEnable != nullptr) N::m_pfnSysSetControllerEnable(kAllSercosDevices);
  return 0;
}

void CL_Quorvane::WaitAxesBelowReady(const char* pcFunction) {
  const int iDevices = N::m_pfnNumberOfSercosDevice != nullptr ? N::m_pfnNumberOfSercosDevice() : 0;
  // With no drives, or no way to ask for their state, there is nothing to wait for.
  if (iDevices < 1 || N::m_pfnTestStateLTReady == nullptr) return;
  // A drive that never leaves ready must not hang the stopping task.
  const ULONG ulStart = tickGet();
  // Seconds times ticks per second: at a rate of 1000, every second of kWaitAxesSeconds counts
  // 1000 ticks.
  const ULONG ulLimit = static_cast<ULONG>(kWaitAxesSeconds) * static_cast<ULONG>(rateOf(this));
  while (!N::m_pfnTestStateLTReady(0)) {
    // The unsigned difference stays right when the tick counter wraps: with 32 bits, from
    // 0xFFFFFFF0 to 0x10 is 0x20, that is 32 ticks.
    if (tickGet() - ulStart >= ulLimit) {
      // Reports the function that was waiting and returns normally, so a stop or reset goes on
      // after the timeout.
      if (g_pDiag != nullptr)
        g_pDiag->InsertMsgText(CL_Diag::kCodeSoftwareError, kLogAdr, GLOBAL_MSG_TYPE_DEFAULT, pcFunction);
      return;
    }
    // A delay of 0 only lets other ready tasks of the same priority run; it does not sleep for a
    // tick.
    taskDelay(0);
  }
}

int32_t CL_Quorvane::StopIECPrgBegin() {
  QUORVANE_ENTRY();
  // The enable must be withdrawn before the wait, since that is what is to bring the axes out of
  // the ready state.
  if (N::m_pfnUserResetControllerEnable != nullptr) N::m_pfnUserResetControllerEnable(kAllSercosDevices);
  WaitAxesBelowReady("CL_Quorvane::StopIECPrgBegin");
  return 0;
}

int32_t CL_Quorvane::StopIECPrgEnd() {
  QUORVANE_ENTRY();
  // Pending jobs are cleared before the system enable comes back, so the axes do not meet it with
  // old jobs. The user enable stays withdrawn.
  if (N::m_pfnJobClearAllAxis != nullptr) N::m_pfnJobClearAllAxis();
  if (N::m_pfnUserResetControllerEnable != nullptr) N::m_pfnUserResetControllerEnable(kAllSercosDevices);
  // Calls the seam directly and not SysSetControllerEnable, so the mutex plays no part here.
  if (N::m_pfnSysSetControllerEnable != nullptr) N::m_pfnSysSetControllerEnable(kAllSercosDevices);
  return 0;
}

int32_t CL_Quorvane::ResetIECPrgBegin() {
  QUORVANE_ENTRY();
  if (N::m_pfnOverloadOffAll != nullptr) N::m_pfnOverloadOffAll();
  // A reset withdraws the system enable as well as the user enable, where a stop takes only the
  // latter. ResetIECPrgEnd sets the system one again.
  if (N::m_pfnSysResetControllerEnable != nullptr) N::m_pfnSysResetControllerEnable(kAllSercosDevices);
  if (N::m_pfnUserResetControllerEnable != nullptr) N::m_pfnUserResetControllerEnable(kAllSercosDevices);
  WaitAxesBelowReady("CL_Quorvane::ResetIECPrgBegin");
  return 0;
}

int32_t CL_Quorvane::ResetIECPrgEnd() { return ResetIECPrgEnd(true); }

int32_t CL_Quorvane::ResetIECPrgEnd(bool bAxes) {
  QUORVANE_ENTRY();
  // With bAxes false only the program's files are closed; cam data, axis buffers and enables keep
  // their state.
  if (!bAxes) {
    if (N::m_pfnIecCloseAllFiles != nullptr) N::m_pfnIecCloseAllFiles();
    return 0;
  }
  // Cam data, files and axis buffers are cleared first; the system enable is given last, when
  // nothing of the old program is left in them.
  if (N::m_pfnCamDeleteAll != nullptr) N::m_pfnCamDeleteAll();
  if (N::m_pfnIecCloseAllFiles != nullptr) N::m_pfnIecCloseAllFiles();
  if (N::m_pfnAxisBufSetMaxEntriesTo1AllAxisBoth != nullptr) N::m_pfnAxisBufSetMaxEntriesTo1AllAxisBoth();
  if (N::m_pfnUserResetControllerEnable != nullptr) N::m_pfnUserResetControllerEnable(kAllSercosDevices);
  if (N::m_pfnSysSetControllerEnable != nullptr) N::m_pfnSysSetControllerEnable(kAllSercosDevices);
  return 0;
}

int32_t CL_Quorvane::StopIECTask(int iUnused, int lTaskId) {
  QUORVANE_ENTRY();
  if (CL_GlobalDebug::m_bGlobalDebug) {
    // Only the log text depends on the task id: this method stops no task and clears no job, and
    // it returns 0 either way.
    if (lTaskId != 0)
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, kDebugMask, __LINE__,
                              "CL_Quorvane::StopIECTask vxwTaskId=0x%X\n", static_cast<unsigned>(lTaskId));
    else
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, kDebugMask, __LINE__,
                              "CL_Quorvane::StopIECTask (%i) -> JobClear(0, TRUE, TRUE)\n", iUnused);
  }
  return 0;
}

int32_t CL_Quorvane::ResetIECTask(int, int iFlag) {
  QUORVANE_ENTRY();
  // The axis buffers are set back only for the flag 0; any other value leaves them as they are.
  if (iFlag == 0 && N::m_pfnAxisBufSetMaxEntriesTo1AllAxisBoth != nullptr)
    N::m_pfnAxisBufSetMaxEntriesTo1AllAxisBoth();
  return 0;
}

int32_t CL_Quorvane::IECPrgOkCodeInitNoDataReloc() {
  QUORVANE_ENTRY();
  return 0;
}

// ---- project information and versions --------------------------------------

void CL_Quorvane::SetProjectInfo(CL_Kel7StringPar* pPar, char* pcText, size_t ulMax) {
  if (pcText == nullptr) return;
  // Cuts in the caller's own buffer, which therefore has to be writable. With ulMax 67 the
  // characters 0 to 66 remain and the terminator goes to index 67.
  if (strlen(pcText) > ulMax) pcText[ulMax] = '\0';
  // Before the registration there is no parameter and the text is dropped, though it may already
  // have been shortened.
  if (pPar != nullptr) pPar->SchreibPar(pcText);
}

void CL_Quorvane::SetProjectInfoName(char* pcText) { SetProjectInfo(m_pQuorvaneParProjectName, pcText, 67); }
void CL_Quorvane::SetProjectInfoTitle(char* pcText) { SetProjectInfo(m_pQuorvaneParProjectTitle, pcText, 40); }
void CL_Quorvane::SetProjectInfoVersion(char* pcText) { SetProjectInfo(m_pQuorvaneParProjectVersion, pcText, 40); }
void CL_Quorvane::SetProjectInfoAuthor(char* pcText) { SetProjectInfo(m_pQuorvaneParProjectAuthor, pcText, 40); }
void CL_Quorvane::SetProjectInfoDescription(char* pcText) {
  SetProjectInfo(m_pQuorvaneParProjectDescription, pcText, 128);
}
void CL_Quorvane::SetProjectInfoPrgSystem(char* pcText) {
  SetProjectInfo(m_pQuorvaneParProgrammingSystem, pcText, 128);
}

void CL_Quorvane::SetProjectDate(int lDate) {
  // The parameter takes an unsigned value, so a negative date would be stored as a large number.
  uint32_t ul = static_cast<uint32_t>(lDate);
  if (m_pQuorvaneParProjectDate != nullptr) m_pQuorvaneParProjectDate->SchreibPar(&ul);
}

void CL_Quorvane::SetOptRight(const char* pcText) {
  // Writes straight into the buffer the parameter was registered on, so no SchreibPar is needed.
  // The 30 characters and the terminator fill the parameter's size of 31; null empties the text.
  snprintf(m_pcOptRight, sizeof m_pcOptRight, "%.30s", pcText != nullptr ? pcText : "");
}

void CL_Quorvane::SetOptLeft(const char* pcText) {
  snprintf(m_pcOptLeft, sizeof m_pcOptLeft, "%.30s", pcText != nullptr ? pcText : "");
}

void CL_Quorvane::GetStringFWVersion(char* pcBuffer, size_t ulSize) {
  // Null or a size of 0 leaves the caller's memory untouched.
  if (pcBuffer == nullptr || ulSize == 0) return;
  strncpy(pcBuffer, kFWVersionText, ulSize);
}

uint32_t CL_Quorvane::GetUINT32FWVersion() { return kFWVersion; }

uint32_t CL_Quorvane::GetUINT32FWVersionDecFormat() {
  // Two decimal digits for each part after the first: 1, 34, 1, 4 becomes 1340104. A part of 100
  // or more would run into its neighbour.
  return s_sFWVersion.ucMajor * 1000000u + s_sFWVersion.ucMinor * 10000u + s_sFWVersion.ucThird * 100u +
         s_sFWVersion.ucFourth;
}

S_FWVersion* CL_Quorvane::GetStructFWVersionRef() { return &s_sFWVersion; }
CL_Kel7Par* CL_Quorvane::GetFWVersionRef() { return m_pKel7ParFWVersion; }

S_LogicalAddress CL_Quorvane::GetLogAddrOfIecTask() {
  // The id of the calling task serves as the instance, so this must be called from the IEC task
  // itself and not on its behalf.
  return S_LogicalAddress{CL_Diag::kIecModuleType, static_cast<uint32_t>(taskIdSelf()), 0};
}

bool CL_Quorvane::compareTaskNameSelf(const char* pcName) {
  const char* pcSelf = taskName(taskIdSelf());
  if (pcName == nullptr || pcSelf == nullptr) return false;
  // Compares only as many characters as the running task's name has. In a task named tIec both
  // tIec and tIec2 match, while tIe does not.
  return strncmp(pcName, pcSelf, strlen(pcSelf)) == 0;
}

int32_t CL_Quorvane::SetEthernetPar(int, uint32_t ulIPAddress, uint32_t ulGateway, uint32_t ulMask) {
  QUORVANE_ENTRY();
  // Sixteen bytes hold the longest dotted address, 15 characters, and its terminator.
  char acAddress[16];
  char acGateway[16];
  char acMask[16];
  CL_Kel7StringIPPar::IPUint2String(ulIPAddress, acAddress);
  CL_Kel7StringIPPar::IPUint2String(ulGateway, acGateway);
  CL_Kel7StringIPPar::IPUint2String(ulMask, acMask);
  // Mask, address, gateway, ending at the first failure, whose code is returned. What was written
  // before it stays written.
  int32_t r = EthernetParDirekt(kParIP_SubNetMask, acMask);
  if (r == 0) r = EthernetParDirekt(kParIP_Address, acAddress);
  if (r == 0) r = EthernetParDirekt(kParIP_Gateway, acGateway);
  return r;
}

// ---- Sercos synchronisation and board registers -----------------------------

bool CL_Quorvane::SercosSyncIISupported() {
  const uintptr_t ulBase = N::m_pfnFpgaRegBase != nullptr ? N::m_pfnFpgaRegBase() : 0;
  if (ulBase == 0) return false;
  const uint32_t ulVersion = RegWindow(ulBase).read32(kFpgaVersion);
  // A version of 0 counts as no answer from the FPGA, so the older block is assumed.
  if (ulVersion == 0) return false;
  const uint32_t ulVersionByte = (ulVersion >> 16) & 0xFF;
  // A set top digit marks the newer numbering. For 8 the second byte decides: 0x80270000 is
  // supported, 0x80260000 is not. Any other top digit, as in 0x90000000, is supported.
  if (ulVersion > 0x0FFFFFFF) return (ulVersion >> 28) == 8 ? ulVersionByte > 0x26 : true;
  // Without a top digit the second byte has to be at least 2: 0x00020000 is supported, 0x00010000
  // is not.
  return ulVersionByte >= 2;
}

void CL_Quorvane::SercosBusSync() {
  const uintptr_t ulBase = N::m_pfnFpgaRegBase != nullptr ? N::m_pfnFpgaRegBase() : 0;
  if (ulBase == 0) return;
  // Writes the enable only; m_bSercosSyncState does not change here.
  RegWindow(ulBase).write32(SercosSyncIISupported() ? kFpgaSercos3SyncEnable : kFpgaSercosSyncEnable, 1);
}

bool CL_Quorvane::GetSercosSyncState() { return m_bSercosSyncState; }
// The state is static and set only by this call, so it can be changed and asked without a
// controller object. The Sercos II master clears it through the seam linked at the top.
void CL_Quorvane::SercosBusSyncActivateDiag() { m_bSercosSyncState = true; }
void CL_Quorvane::SercosBusNotSync() { m_bSercosSyncState = false; }

int32_t CL_Quorvane::GetPowerOk_N610M410M610(void* pBuffer) {
  const uintptr_t ulBase = N::m_pfnFpgaRegBase != nullptr ? N::m_pfnFpgaRegBase() : 0;
  uint8_t uc = 0;
  // Reduces the bit to 1 or 0. Without the register window the answer is 0, power not good, and
  // the return value is still 0.
  if (ulBase != 0) uc = (RegWindow(ulBase).read8(kFpgaStatusByte1) & kFpgaPowerGood) != 0 ? 1 : 0;
  memcpy(pBuffer, &uc, 1);
  return 0;
}

int CL_Quorvane::GetCPUType() {
  const double dNs = CL_TimeDiff::m_dNsPerClock;
  // Written as a negation so that a value that is not a number is refused along with 0 and
  // negatives.
  if (!(dNs > 0)) return 0;
  // Nanoseconds per clock to MHz: 2.5 ns gives 400 MHz, which is type 2.
  const double dMHz = 1000.0 / dNs;
  // Whole MHz: the distance is truncated before it is compared.
  auto distance = [dMHz](double dRef) {
    return static_cast<double>(static_cast<long>(dMHz > dRef ? dMHz - dRef : dRef - dMHz));
  };
  if (distance(1140) < 57) return 3;
  if (distance(400) < 20) return 2;
  // The truncation widens this band: 279.9 MHz is 13.9 away, which counts as 13 and still passes.
  // In the other two bands the limit is a whole number, and truncating changes nothing.
  if (distance(266) < 13.3) return 1;
  return 0;
}

int CL_Quorvane::GetMemSize() {
  // Whole MiB below the top address, plus one for the part begun: a top of 0x03FF0000 gives 63 + 1
  // = 64. This counts on the top lying a little below the end of the memory.
  return static_cast<int>(reinterpret_cast<uintptr_t>(sysMemTop()) / (1024 * 1024)) + 1;
}

// ---- system clock -----------------------------------------------------------

int CL_Quorvane::SetSysClockRate(int lRate) {
  QUORVANE_ENTRY();
  if (lRate < 1000) return -1;
  // The clock is changed first and the rate stored only on success, so the member does not show a
  // rate that was refused.
  if (sysClkRateSet(lRate) != OK) return -1;
  m_lSysClkRate = lRate;
  // These two follow from the tick rate and have to be worked out again after the member holds the
  // new value.
  if (N::m_pfnRtpBerechneSemTimeOut != nullptr) N::m_pfnRtpBerechneSemTimeOut();
  if (N::m_pfnLedSetSysClk != nullptr) N::m_pfnLedSetSysClk();
  return 0;
}

int CL_Quorvane::IecSetSysClockRate(int lRate) {
  // Static, so a program can call it without the object; -1 stands for no controller as well as
  // for a refused rate.
  return g_pQuorvane != nullptr ? g_pQuorvane->SetSysClockRate(lRate) : -1;
}

// ---- IEC and shell entries -------------------------------------------------

extern "C" int QuorvaneGetDiagCodeIec(void) {
  // The code is looked up by the controller's address in the registry of diagnostic objects. No
  // registry and no entry both give 0.
  if (g_pDiagPropertiesContr == nullptr) return 0;
  CL_DiagProperties* p = g_pDiagPropertiesContr->FindDiagProperties(CL_Quorvane::kLogAdr);
  return p != nullptr ? p->GetDiagCode() : 0;
}

extern "C" int SetQuorvaneEthernet(uint32_t ulIPAddress, uint32_t ulGateway, uint32_t ulMask) {
  // Besides -1 for no controller, the caller gets the result of the first of the three writes that
  // failed, or 0.
  return g_pQuorvane != nullptr ? g_pQuorvane->SetEthernetPar(0, ulIPAddress, ulGateway, ulMask) : -1;
}

extern "C" void ShowQuorvane(void) {
  if (g_pQuorvane != nullptr) g_pQuorvane->Show();
}

extern "C" void ShowRTCObjParTab(void) {
  if (g_pQuorvane != nullptr) g_pQuorvane->ShowParTab(0, 0);
}

extern "C" void ShowVersion(void) {
  // Prints constants only, so it also works from the shell before a controller exists.
  printf("Quorvane3 version: %s %s %s\n\n", CL_Quorvane::kFWVersionText, CL_Quorvane::kFWDate, CL_Quorvane::kFWTime);
  printf("Makro _VERSION_ gesetzt\n");
}
