/*
 * Holds the Sercos II master together: it registers the master's parameters, switches the cyclic
 * telegram processing on and off, and guards the slaves' service channels with semaphores. Tasks
 * and the interrupt object share flags, which are changed under intLock so that the interrupt
 * finds them consistent. Work on single slaves goes through function pointers, with the slave list
 * as the handle. Switching on for one slave follows a fixed order of stop, prepare and start;
 * reserving the external channel needs an earlier enable and ends with a release. A low-rate debug
 * task writes the drive logs until it is deleted.
 */
#include "Sercos.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <new>

#include "ErrorController.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "SercosInterrupt.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwObjektContr.h"
#include "ObjVerwParNameContr.h"
#include "ObjVerwTyp.h"
#include "intLib.h"
#include "sysLib.h"
#include "tscLib.h"
#include "vxWorks.h"

// Set in the constructor and cleared in the destructor only if it still points at the object being
// destroyed, so users have to test it for null.
CL_Sercos* g_pSercos = nullptr;
int32_t g_lWaittimeSercos = 0;
int32_t CL_Sercos::m_lActiveCycleTimeMs = 0;

// These hooks connect the master to other modules without a direct call. Each one called in this
// file is tested for null first, and a missing one turns the step into nothing, a zero or an error
// code.
GLOBAL_SEAM_DEFINE(CL_SercosNeighbours, m_pfnIOMInPhaseCallback, "Sercos I/O", 24, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SercosNeighbours, m_pfnResetControllerEnableAll, "Sercos device registry", 9,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SercosNeighbours, m_pfnBusNotSync, "controller object", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SercosNeighbours, m_pfnSercos3IntEnabled, "Sercos III interrupt", 10,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SercosListNeighbours, m_pfnNewList, "Sercos slave list", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SercosCompanionNeighbours, m_pfnCreate, "Sercos II run-up record", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SercosCompanionNeighbours, m_pfnDelete, "Sercos II run-up record", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SercosCompanionNeighbours, m_pfnExtDiagInit, "Sercos II run-up record", 9,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SercosCompanionNeighbours, m_pfnExtDiagToDiag, "Sercos II run-up record", 9,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SercosCompanionNeighbours, m_pfnConfigInfoSave, "Sercos II run-up record", 9,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SercosListNeighbours, m_pfnDeleteList, "Sercos slave list", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SercosListNeighbours, m_pfnDriveChannels, "Sercos slave list", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SercosListNeighbours, m_pfnProcessServiceTransfers, "Sercos slave list", 9,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SercosListNeighbours, m_pfnSlaveAddress, "Sercos slave", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SercosListNeighbours, m_pfnWriteDriveLogs, "Sercos slave log", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SercosListNeighbours, m_pfnCloseDriveLogs, "Sercos slave log", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SercosListNeighbours, m_pfnRunUpStep, "Sercos slave list", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SercosListNeighbours, m_pfnDriveTimings, "Sercos slave list", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SercosListNeighbours, m_pfnSetDriveTiming, "Sercos slave", 9, E_SeamNeed::AtBootEnd);

namespace {

// Fills the columns that are alike in all reporting rows, the null pointer and the 1. The closing
// row of the table is written out because it has 0 there and END_OF_ERROR_TABLE as its kind.
constexpr UserError row(uint32_t ulBit, int32_t lCode, E_BlockingError eKind, E_GlobalMsgType eType) {
  return {ulBit, lCode, nullptr, eKind, 1, eType};
}

}  // namespace

// The master's own messages: 0 and 1 the code and the failing step of
// every Sercos II class, 3 the broken ring, 10 and 14 an impossible
// timing, 12 a refused baud rate.
const UserError ERROR_SERCOS2_MASTER[32] = {
    row(0, 213, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(1, 213, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_0X4000),
    row(2, 218, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(3, 207, BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(4, 211, BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(5, 210, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(6, 208, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(7, 206, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(8, 44, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(9, 42, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_0X1000),
    row(10, 222, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(11, 221, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(12, 152, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(13, 222, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(14, 222, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_0X4000),
    row(15, 208, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(16, 208, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(17, 317, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    {0, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT},
};

namespace {
constexpr int kDebugComponent = 5;  // the Sercos slave code
constexpr int kDebugModule = 2;
constexpr int kDebugLevel = 1;
constexpr int kGateWaitSeconds = 10;
constexpr int kDebugTaskStack = 10000;
}  // namespace

OBJVERW_TYPE(CL_SercosContr, CL_SercosContr::kLogAdr, E_ObjVerwTypStart::Keiner, 0, nullptr, 0);

// The master is created with a null error controller, which makes its constructor build its own
// from ERROR_SERCOS2_MASTER. The second function recognises an existing master by its logical
// address alone; the index plays no part.
CL_SercosContr::CL_SercosContr(int32_t lAnzahl) : TC_ObjVerwNContr(kLogAdr, lAnzahl, 1) {
  SchreibName(kLogAdr, "SERC");
  Anlegen(
      "CL_SercosContr: no memory for the Sercos II master\n",
      [this](int32_t, int32_t) { return new (std::nothrow) CL_Sercos(nullptr, this); },
      [](CL_Sercos* p, int32_t) { return p->GibLogAdr() == CL_Sercos::kLogicalAddress; });
}

// The order matters: names and error controller come first, then the semaphores, then the global
// pointer, then the parameters. The cycle time is written through a parameter, so it has to follow
// RegisterParameters, and the companion hook runs last, on a master that is fully set up.
CL_Sercos::CL_Sercos(CL_ErrorController* pErrorContr, CL_ObjVerwIdContr* pContr)
    : CL_Kel7ObjMitPar(kLogicalAddress, kParSlots, pContr), m_pErrorController(pErrorContr) {
  // The one master has no type controller to hold its parameters' names.
  if (m_pObjVerwParNameContr == nullptr) {
    m_pObjVerwParNameContr = new (std::nothrow) CL_ObjVerwParNameContr(kParSlots);
    // Remembers that this object made the name controller, so the destructor deletes this one and
    // leaves one that came from elsewhere alone.
    m_pOwnNameContr = m_pObjVerwParNameContr;
  }
  SchreibName("SERC");
  if (m_pErrorController == nullptr) {
    m_pErrorController = new (std::nothrow) CL_ErrorController(ERROR_SERCOS2_MASTER, kLogicalAddress);
    // Ownership is noted only if the allocation worked. After a failure the pointer stays null,
    // and the report methods then return without a message.
    m_bOwnErrorController = m_pErrorController != nullptr;
  }
  // All three semaphores start empty, so a take blocks until somebody gives. The external channel
  // therefore stays shut until ServiceChannelExternCP2Enable gives its semaphore for the first
  // time.
  m_semExternCP2 = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  m_pSimulationSem = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  m_pRingCheckWaitSem = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  g_pSercos = this;
  TimerCheckPhase0SetMax();
  RegisterParameters();
  // Without the object controller the cycle time falls back to 1.
  int32_t lCycle = g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime : 1;
  // The write goes through the parameter so that its checks apply. If it returns an error, the
  // value is put into the field directly, so the configured cycle time is kept in either case.
  if (SchreibPar(0x02000001, &lCycle) != 0) m_lCycleTime = lCycle;
  if (CL_SercosCompanionNeighbours::m_pfnCreate != nullptr) CL_SercosCompanionNeighbours::m_pfnCreate(this);
}

// Each parameter is tied to a member by address, so a read shows the live value and the members
// must outlive the parameters. Baud rate, cycle time, intensity and the identification reset also
// name a write method; the others pass none.
void CL_Sercos::RegisterParameters() {
  const Kel7ParMethode kNone = nullptr;
  auto par = [](int lId) { return kTypLogAdr | lId; };
  // The allocations do not throw. A parameter that gets no memory is skipped here, and the ones
  // after it are still registered.
  auto keep = [this](CL_Kel7Par* p) {
    if (p != nullptr) CL_Kel7ObjMitPar::Neu(p);
  };
  keep(new (std::nothrow) CL_Kel7Int32Par(0, 3, 1, par(0x0F), "EF", "BaudRate", this, &m_lBaudRate, kNone,
                                          Kel7Methode(&CL_Sercos::WriteBaudRatePar), nullptr, this));
  keep(new (std::nothrow) CL_Kel7Int32Par(1, 4, 1, par(0x01), "ER", "CycleTime", this, &m_lCycleTime, kNone,
                                          Kel7Methode(&CL_Sercos::WriteCycleTimePar), nullptr, this));
  keep(new (std::nothrow) CL_Kel7Int32Par(1, 4, 1, par(0x02), "EF", "Intensity", this, &m_lIntensity, kNone,
                                          Kel7Methode(&CL_Sercos::WriteIntensityPar), nullptr, this));
  keep(new (std::nothrow) CL_Kel7BoolPar(false, par(0x8F), "ES", "IdentifyDeviceReset", this,
                                         &m_bIdentifyDeviceReset, kNone,
                                         Kel7Methode(&CL_Sercos::WriteIdentifyDeviceReset), nullptr, this));
  keep(new (std::nothrow) CL_Kel7StringPar(kStatusText, par(0x0C), "AD", "ScanStatus", this, m_szScanStatus, kNone,
                                           kNone, nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7BoolPar(false, par(0x0B), "EF", "Scan", this, &m_bScan, kNone, kNone, nullptr,
                                         nullptr));
  keep(new (std::nothrow) CL_Kel7Int32Par(1, 99, 1, par(0x10), "EF", "StartAddress", this, &m_lStartAddress, kNone,
                                          kNone, nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7Int32Par(1, 99, 25, par(0x11), "EF", "EndAddress", this, &m_lEndAddress, kNone,
                                          kNone, nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7StringPar(kStatusText, par(0x88), "AD", "RingStatus", this, m_szRingStatus, kNone,
                                           kNone, nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7Int16Par(-3, 99, 0, par(0x8C), "AD", "RingStatusCode", this, &m_wRingStatusCode,
                                          kNone, kNone, nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7Int32Par(0, 99, 0, par(0x8B), "EF", "MaxPhysicalSlaves", this,
                                          &m_lMaxPhysicalSlaves, kNone, kNone, nullptr, nullptr));
  // The position in this table is the index into m_aulTimeMeasurement, while the id is independent
  // of it: position 1 has id 0x1E and position 7 has id 0x08. Moving a row would show a measured
  // time under another name, so a new time needs the same place in the table and in the array.
  static const struct {
    int lId;
    const char* pcName;
  } s_aTimes[kTimeMeasurements] = {
      {0x12, "TSCStartOfRealTimeCycle"},
      {0x1E, "StartOfRealTimeCycle"},
      {0x13, "ATDataRead"},
      {0x14, "EndOfReadProcessing"},
      {0x15, "EndOfMasterEncoderProcessing"},
      {0x16, "EndOfSlaveEncoderProcessing"},
      {0x17, "EndOfAxisProcessing"},
      {0x08, "MDTReceived"},
      {0x09, "EndOfSCProcessing"},
      {0x18, "MDTDataWritten"},
      {0x19, "EndOfFieldbusProcessing"},
      {0x1A, "EndOfRealTimeCycle"},
      {0x1B, "WaitForEndOfMST"},
      {0x1C, "WaitForAT"},
      {0x1D, "WaitForMDT"},
  };
  for (int i = 0; i < kTimeMeasurements; ++i)
    keep(new (std::nothrow) CL_Kel7Uint32Par(0u, 0xFFFFFFFFu, 0u, par(s_aTimes[i].lId), "AD", s_aTimes[i].pcName,
                                             this, &m_aulTimeMeasurement[i], kNone, kNone, nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7BoolPar(false, par(0x1F), "EF", "EnableTimeMeasurement", this,
                                         &m_bEnableTimeMeasurement, kNone, kNone, nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, par(0x85), "AD", "RealTimeCycleJitter", this,
                                          &m_lRealTimeCycleJitter, kNone, kNone, nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, par(0x86), "AD", "MaxRealTimeCycleJitter", this,
                                          &m_lMaxRealTimeCycleJitter, kNone, kNone, nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, par(0x87), "AD", "MinRealTimeCycleJitter", this,
                                          &m_lMinRealTimeCycleJitter, kNone, kNone, nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7BoolPar(false, par(0x8A), "EF", "FastBootUp", this, &m_bFastBootUp, kNone, kNone,
                                         nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7StringPar(kStatusText, par(0x8E), "ED", "Name", this, const_cast<char*>(GibName()),
                                           kNone, kNone, nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7DFloatPar(0.0, 1.7e308, 0.0, par(0x8D), "AD", "SercosCycleDelay", this,
                                           &m_dSercosCycleDelay, kNone, kNone, nullptr, nullptr));
}

// Checks null and range before WriteBaudRate sees the value, so that a bad write changes nothing.
// The limits match the registered ones: 3 is passed on, 4 gives kErrParLimits.
int32_t CL_Sercos::WriteBaudRatePar(void* pValue) {
  if (pValue == nullptr) return -105;
  const int32_t l = *static_cast<const int32_t*>(pValue);
  return l < 0 || l > 3 ? kErrParLimits : WriteBaudRate(pValue);
}

// Same pattern as the baud rate, but the range starts at 1, so a 0 is refused with kErrParLimits
// and does not reach WriteIntensity.
int32_t CL_Sercos::WriteIntensityPar(void* pValue) {
  if (pValue == nullptr) return -105;
  const int32_t l = *static_cast<const int32_t*>(pValue);
  return l < 1 || l > 4 ? kErrParLimits : WriteIntensity(pValue);
}

int32_t CL_Sercos::WriteIdentifyDeviceReset(void* pValue) {
  if (pValue == nullptr) return -105;
  // The slaves' identification reset is the slave list's; the flag only
  // shows the write while it runs.
  m_bIdentifyDeviceReset = 0;
  return 0;
}

CL_Sercos::~CL_Sercos() {
  // The companion is told first, while the master's parts and semaphores still exist.
  if (CL_SercosCompanionNeighbours::m_pfnDelete != nullptr) CL_SercosCompanionNeighbours::m_pfnDelete(this);
  if (g_pSercos == this) g_pSercos = nullptr;
  ReleaseParts();
  // The stored id may belong to a task that has already ended, so it is verified before the
  // delete.
  if (m_tidDebug != TASK_ID_NULL && taskIdVerify(m_tidDebug) == OK) taskDelete(m_tidDebug);
  if (m_semExternCP2 != nullptr) semDelete(m_semExternCP2);
  if (m_pSimulationSem != nullptr) semDelete(m_pSimulationSem);
  if (m_pRingCheckWaitSem != nullptr) semDelete(m_pRingCheckWaitSem);
  if (m_bOwnErrorController) delete m_pErrorController;
  // Cleared before the delete so that code running after this body, such as the base class
  // destructor, finds null and not a freed controller. A foreign name controller stays in place,
  // and deleting a null m_pOwnNameContr does nothing.
  if (m_pObjVerwParNameContr == m_pOwnNameContr) m_pObjVerwParNameContr = nullptr;
  delete m_pOwnNameContr;
}

// Formats into a fixed buffer, so text beyond 127 characters is cut off. The finished text is
// handed on through "%s"; a percent sign in it would otherwise be read as a format again.
void CL_Sercos::Report(unsigned int ulBit, const char* pcFormat, ...) {
  if (m_pErrorController == nullptr) return;
  char ac[128];
  va_list ap;
  va_start(ap, pcFormat);
  std::vsnprintf(ac, sizeof ac, pcFormat, ap);
  va_end(ap);
  m_pErrorController->InsertMsgNonBlock(ulBit, 0, "%s", ac);
}

// Raises two messages for one failure: bit 0 carries the code as "Err n", bit 1 the caller's text
// for the failing step. Both rows of the error table have the same message number, 213, and differ
// in their type.
void CL_Sercos::ReportCode(int32_t lCode, const char* pcFormat, ...) {
  if (m_pErrorController == nullptr) return;
  char ac[128];
  va_list ap;
  va_start(ap, pcFormat);
  std::vsnprintf(ac, sizeof ac, pcFormat, ap);
  va_end(ap);
  m_pErrorController->InsertMsgNonBlock(0, 0, "Err %d", static_cast<int>(lCode));
  m_pErrorController->InsertMsgNonBlock(1, 0, "%s", ac);
}

bool CL_Sercos::ProcessingActive() const { return m_pInterrupt != nullptr && m_pInterrupt->ProcessingActive(); }

// Only files a request in the m_...Next... members; the settings in force are not touched here.
// The lock keeps the interrupt from seeing half a request, such as a new index with the old
// direction flags. Without a chip or an interrupt object the request is dropped without notice.
void CL_Sercos::StartTelegramProcessing(uint16_t uwIndex, bool bAT, bool bMDT, bool bFlag, uint16_t uwIndex2) {
  if (!HasChip() || m_pInterrupt == nullptr) return;
  const int lKey = intLock();
  m_pInterrupt->m_uwNextDPMProcessing = uwIndex;
  m_pInterrupt->m_bNextDPMProcessingAT = bAT;
  m_pInterrupt->m_bNextDPMProcessingMDT = bMDT;
  m_pInterrupt->m_bNextDPMProcessingFlag = bFlag;
  m_pInterrupt->m_uwNextDPMProcessingValue = uwIndex2;
  m_pInterrupt->m_bNextDPMProcessingStored = true;
  intUnlock(lKey);
}

void CL_Sercos::StopTelegramProcessing() {
  // A tenth of a second in ticks: 100 at a clock rate of 1000 per second.
  const int lTimeout = sysClkRateGet() / 10;
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::Insert(kDebugModule, kDebugSubmodule, 8, __LINE__, "ENTER %s Timeout=%d\n",
                           "StopTelegramProcessing", lTimeout);
  if (!HasChip() || m_pInterrupt == nullptr) return;
  // Takes away a give left over from an earlier pass, without blocking. Otherwise the old signal
  // could be mistaken for the end of the pass that is being stopped now.
  semTake(m_pInterrupt->m_pEndOfDPMProcessingSemaphore, NO_WAIT);
  const int lKey = intLock();
  m_pInterrupt->m_uwDPMProcessing = 0;
  m_pInterrupt->m_bDPMProcessingAT = false;
  m_pInterrupt->m_bDPMProcessingMDT = false;
  m_pInterrupt->ResetProcessingDiag();
  intUnlock(lKey);
  uint32_t ulValue = 0;
  // The result of the wait is not used, so the method returns after the timeout even if no end was
  // signalled. A caller cannot tell the two cases apart.
  m_pInterrupt->WaitEndOfDPMProcessing(lTimeout, &ulValue);
}

// Switches both directions back on in one step and leaves the index in force as it is.
// SercosPhase2StartTelegramProcessing relies on this after its preparation has succeeded.
void CL_Sercos::StartTelegramProcessing() {
  if (m_pInterrupt == nullptr) return;
  const int lKey = intLock();
  m_pInterrupt->m_bDPMProcessingMDT = true;
  m_pInterrupt->m_bDPMProcessingAT = true;
  intUnlock(lKey);
}

// The caller's array must have room for kMaxDrives entries. The hook's answer is held to 0 to
// kMaxDrives, so callers can use it as a loop bound; a missing list, a missing hook or a negative
// answer all give 0 and the loops do nothing.
int CL_Sercos::DriveChannels(S_SercosDriveChannel* pOut) const {
  if (m_pAddSlaveList == nullptr || CL_SercosListNeighbours::m_pfnDriveChannels == nullptr) return 0;
  const int n = CL_SercosListNeighbours::m_pfnDriveChannels(m_pAddSlaveList, pOut, kMaxDrives);
  return n < 0 ? 0 : (n > kMaxDrives ? kMaxDrives : n);
}

int CL_Sercos::RunUpStep(E_SercosRunUpStep eStep, int lArg, CL_SercosSlave* pOnly) {
  if (m_pAddSlaveList == nullptr || CL_SercosListNeighbours::m_pfnRunUpStep == nullptr) return kErrNoRing;
  return CL_SercosListNeighbours::m_pfnRunUpStep(this, eStep, lArg, pOnly);
}

// Does nothing while both directions are off, so service transfers pause between a stop of the
// telegram processing and the next start. One active direction is enough to go on.
void CL_Sercos::ProcessServiceTransfers() {
  if (!m_bDPMInitialised || m_pInterrupt == nullptr) return;
  if (!m_pInterrupt->m_bDPMProcessingMDT && !m_pInterrupt->m_bDPMProcessingAT) return;
  if (m_pAddSlaveList != nullptr && CL_SercosListNeighbours::m_pfnProcessServiceTransfers != nullptr)
    CL_SercosListNeighbours::m_pfnProcessServiceTransfers(m_pAddSlaveList);
}

// Counterpart of ServiceChannelDisable, which takes the gates given here. Drives without a gate
// are skipped.
int CL_Sercos::ServiceChannelEnable() {
  S_SercosDriveChannel aDrives[kMaxDrives];
  const int n = DriveChannels(aDrives);
  for (int i = 0; i < n; ++i)
    if (aDrives[i].pGate != nullptr) semGive(aDrives[i].pGate);
  m_bServiceChannelEnabled = true;
  return 0;
}

int CL_Sercos::ServiceChannelDisable() {
  if (!m_bServiceChannelEnabled) return 0;
  // Cleared before the waiting starts. A second call therefore returns 0 at once, even if the
  // first one ran into a timeout.
  m_bServiceChannelEnabled = false;
  S_SercosDriveChannel aDrives[kMaxDrives];
  const int n = DriveChannels(aDrives);
  // The limit applies to each gate separately: three drives that all keep their gates hold the
  // caller for up to 30 seconds.
  const int lTicks = kGateWaitSeconds * sysClkRateGet();
  int lResult = 0;
  for (int i = 0; i < n; ++i) {
    const S_SercosDriveChannel& d = aDrives[i];
    if (d.ulQueued != 0)
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, kDebugLevel, 0, __LINE__,
                              "CL_Sercos::ServiceChannelDisable: slave %u has %u transfers queued\n",
                              static_cast<unsigned>(d.ulAddress), static_cast<unsigned>(d.ulQueued));
    // A timeout is remembered but does not end the loop, so the gates of the remaining drives are
    // still taken. One missed gate is enough for kErrTimeOut as the result.
    if (d.pGate != nullptr && semTake(d.pGate, lTicks) != OK) lResult = kErrTimeOut;
  }
  return lResult;
}

// On success the caller holds the channel and has to hand it back with
// ServiceChannelExternCP2Release. kErrChannel means the channel is disabled, -1 that the semaphore
// was not obtained in time.
int CL_Sercos::ServiceChannelExternCP2Reserve(int32_t lMs) {
  if (!m_bExternCP2Enabled || m_semExternCP2 == nullptr) return kErrChannel;
  // Calculated in 64 bits because the product can exceed 32: 1000 ticks per second times 3000000
  // ms is 3000000000, though the result is only 3000000 ticks. The division rounds down, so 5 ms
  // at 100 ticks per second becomes 0 ticks, a take that does not wait.
  const int64_t llTicks = int64_t(sysClkRateGet()) * lMs / 1000;
  // A negative time waits without limit; results above INT32_MAX are cut to that value.
  const int lTicks = lMs < 0 ? WAIT_FOREVER : static_cast<int>(llTicks > INT32_MAX ? INT32_MAX : llTicks);
  if (semTake(m_semExternCP2, lTicks) != OK) return -1;
  // The channel may have been disabled while this task was waiting, so the flag is tested again.
  // The semaphore is given back before leaving, because ServiceChannelExternCP2Disable may itself
  // be waiting for it.
  if (!m_bExternCP2Enabled) {
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::Insert(kDebugModule, kDebugSubmodule, 1, __LINE__, "%s\n",
                             "ERROR: ServiceChannel disabled while waiting");
    semGive(m_semExternCP2);
    return kErrChannel;
  }
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::Insert(kDebugModule, kDebugSubmodule, 8, __LINE__, "EXIT %s with result: %d\n",
                           "ServiceChannelExternCP2Reserve", 0);
  return 0;
}

// Once a disable has completed, the give is left out, so a late release does not fill the
// semaphore of a closed channel. It stays empty until the next enable.
void CL_Sercos::ServiceChannelExternCP2Release() {
  if (!m_bExternCP2Idle && m_semExternCP2 != nullptr) semGive(m_semExternCP2);
}

// The semaphore is given before the flag is set, so a task that passes the flag test in
// ServiceChannelExternCP2Reserve does not arrive ahead of the give.
void CL_Sercos::ServiceChannelExternCP2Enable() {
  m_bExternCP2Idle = false;
  if (m_semExternCP2 != nullptr) semGive(m_semExternCP2);
  m_bExternCP2Enabled = true;
}

// Switching off here only refuses new reservations. Unlike ServiceChannelExternCP2Disable it does
// not wait for the holder and leaves the idle flag alone, so the holder's release still gives the
// semaphore.
void CL_Sercos::ServiceChannelExternCP2Enable(bool bOn) {
  if (bOn)
    ServiceChannelExternCP2Enable();
  else
    m_bExternCP2Enabled = false;
}

int CL_Sercos::ServiceChannelExternCP2Disable() {
  if (!m_bExternCP2Enabled) return 0;
  // The flag goes down first so that no new reservation gets through while this call waits for the
  // holder.
  m_bExternCP2Enabled = false;
  // The current holder may finish its transfer first.
  const int lResult = semTake(m_semExternCP2, 5 * sysClkRateGet()) == OK ? 0 : -1;
  // Set after a timeout too. From here on the semaphore is no longer given by a release, and only
  // an enable opens the channel again.
  m_bExternCP2Idle = true;
  return lResult;
}

int CL_Sercos::SercosPhase2StartTelegramProcessing(CL_SercosSlave* pSlave) {
  if (pSlave == nullptr) return -1;
  // Processing is stopped before the preparation, so that the setup is not changed under a running
  // pass. If the preparation fails, processing stays off and its error code is returned.
  SercosPhase2StopTelegramProcessing();
  const int lResult = PrepareTelegramProcessing(pSlave);
  if (lResult != 0) {
    // The address is only needed for the message; without the hook it is reported as 0.
    const uint32_t ulAddress = CL_SercosListNeighbours::m_pfnSlaveAddress != nullptr
                                   ? CL_SercosListNeighbours::m_pfnSlaveAddress(pSlave)
                                   : 0;
    if (m_pErrorController != nullptr) {
      m_pErrorController->InsertMsg(0, 0, "Err %d", lResult);
      m_pErrorController->InsertMsg(1, 0, "St %d", static_cast<int>(ulAddress));
    }
    return lResult;
  }
  StartTelegramProcessing();
  return 0;
}

void CL_Sercos::SercosPhase2StopTelegramProcessing() {
  if (!m_bDPMInitialised || m_pInterrupt == nullptr) return;
  const int lKey = intLock();
  m_pInterrupt->m_bDPMProcessingMDT = false;
  m_pInterrupt->m_bDPMProcessingAT = false;
  intUnlock(lKey);
  m_pInterrupt->ResetDiag();
  // The interrupt may be inside its pass over the dual-port memory.
  const int lTicks = sysClkRateGet() / 10;
  // Clearing the flags does not end a pass already begun, so this polls once per tick for up to a
  // tenth of a second. It then returns even if the pass is still running.
  for (int i = 0; i < lTicks && m_pInterrupt->m_bInDPMProcessing; ++i) taskDelay(1);
}

int CL_Sercos::DebugTask(CL_Sercos* pThis) {
  for (;;) {
    const int lTenth = sysClkRateGet() / 10;
    // At a clock rate below 10 the division gives 0, and a delay of 0 would not block the task;
    // the minimum of one tick keeps the loop from hogging the processor.
    taskDelay(lTenth > 0 ? lTenth : 1);
    // A stop waits for the pass: the writer never ends inside a file write.
    taskSafe();
    if (pThis->m_pAddSlaveList != nullptr && CL_SercosListNeighbours::m_pfnWriteDriveLogs != nullptr)
      CL_SercosListNeighbours::m_pfnWriteDriveLogs(pThis->m_pAddSlaveList);
    taskUnsafe();
  }
  return 0;
}

int CL_Sercos::StartDebugServiceTransfer() {
  // A leftover id of a task that has ended does not count as running, so the writer can be started
  // again after it.
  if (m_tidDebug != TASK_ID_NULL && taskIdVerify(m_tidDebug) == OK) {
    std::printf("Sercos Debug task is already running!\n");
    return -1;
  }
  const TASK_ID tid =
      taskSpawn("TskSerDbg", kDebugTaskPriority, VX_FP_TASK, kDebugTaskStack,
                reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(&CL_Sercos::DebugTask)),
                static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(this)));
  if (tid == TASK_ID_ERROR || tid == TASK_ID_NULL) {
    m_tidDebug = TASK_ID_NULL;
    std::printf("Cannot create Sercos Debug task\n");
    return -1;
  }
  m_tidDebug = tid;
  return 0;
}

int CL_Sercos::StopDebugServiceTransfer() {
  if (m_tidDebug == TASK_ID_NULL || taskIdVerify(m_tidDebug) != OK) {
    std::printf("Sercos Debug task is already stopped!\n");
    return -1;
  }
  // The delete waits while the writer is between taskSafe and taskUnsafe. Only after that are the
  // logs closed, so no write can meet a closed file.
  taskDelete(m_tidDebug);
  std::printf("Delete TskSercDbg task\n");
  m_tidDebug = TASK_ID_NULL;
  if (m_pAddSlaveList != nullptr && CL_SercosListNeighbours::m_pfnCloseDriveLogs != nullptr)
    CL_SercosListNeighbours::m_pfnCloseDriveLogs(m_pAddSlaveList);
  return 0;
}

int CL_Sercos::SercosEnableDbg() { return g_pSercos != nullptr ? g_pSercos->StartDebugServiceTransfer() : -1; }

int CL_Sercos::SercosDisableDbg() { return g_pSercos != nullptr ? g_pSercos->StopDebugServiceTransfer() : -1; }

// Turns one message of 16-bit words into a text line: word 0 is the IDN, bit 0 of word 1 selects R
// or W, word 2 is printed as a number, word 3 is the length in bytes, and the data start at word
// 4. The buffer needs kDebugLineMax + 1 characters. A null pointer or a wrong message size gives 0
// and leaves the buffer untouched.
size_t CL_Sercos::DebugServiceLine(const void* pvMsg, size_t nBytes, char* pcLine) {
  if (pvMsg == nullptr || pcLine == nullptr || nBytes != kDebugMsgBytes) return 0;
  uint16_t auw[kDebugMsgBytes / 2];
  // Copied so that the message may lie at any address; reading words through a cast pointer would
  // need it aligned.
  std::memcpy(auw, pvMsg, sizeof auw);
  const uint16_t uwIDN = auw[0];
  const unsigned uLength = auw[3];
  // Words 0x8021, 1, 0 and 4 give "P0033,R,0,0004,": the top bit selects P, and the low 11 bits,
  // 0x21, are 33 in decimal. The length 4 then adds two data words of four hex digits each.
  int n = std::snprintf(pcLine, kDebugLineMax + 1, "%c%04d,%c,%d,%04d,", (uwIDN & 0x8000) != 0 ? 'P' : 'S',
                        uwIDN & 0x7FF, (auw[1] & 1) != 0 ? 'R' : 'W', static_cast<int>(auw[2]), uLength);
  // At most the message's 256 data words.
  const unsigned uWords = std::min<unsigned>(uLength / 2, kDebugMsgBytes / 2 - 4);
  // The loop stops while there is still room for the line end, so an overlong message loses data
  // words at its end but keeps its "\r\n".
  for (unsigned i = 0; i < uWords && n + 4 <= static_cast<int>(kDebugLineMax) - 2; ++i)
    n += std::snprintf(pcLine + n, kDebugLineMax + 1 - n, "%04X", auw[4 + (i & 0xFF)]);
  n += std::snprintf(pcLine + n, kDebugLineMax + 1 - n, "\r\n");
  return static_cast<size_t>(n);
}

// Waits by polling the time-stamp counter, since 30 µs is far shorter than a usual system tick. If
// the task is interrupted the wait grows, and g_lWaittimeSercos keeps the time measured last.
int CL_Sercos::WaitAfterConClk() {
  long long llStart = 0;
  pentiumTscGet64(&llStart);
  const long long llFreq = static_cast<long long>(sysTimestampFreq());
  int32_t lUs = 0;
  do {
    long long llNow = 0;
    pentiumTscGet64(&llNow);
    // At 2000000000 counts per second, 59999 counts round down to 29 and the loop goes on; 60000
    // give 30 and end it. A frequency of 0 would make the division impossible, so 30 is assumed
    // and the loop ends after one pass.
    lUs = llFreq > 0 ? static_cast<int32_t>((llNow - llStart) * 1000000 / llFreq) : 30;
    g_lWaittimeSercos = lUs;
  } while (lUs < 30);
  return 1;
}
