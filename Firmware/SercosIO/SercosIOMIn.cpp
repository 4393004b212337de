#include "SercosIOMIn.h"

#include <cstdio>
#include <new>

#include "DriveIntegrated.h"
#include "Global.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "IOModule.h"
#include "Kel7Bit16Par.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "ObjVerwObjektContr.h"
#include "Sercos3.h"
#include "SercosDevice.h"
#include "TimeDiff.h"

// Debug log: Sercos drive I/O, the touch probe.
#define MIN_DEBUG(level, ...)                                       \
  do {                                                              \
    if (CL_GlobalDebug::m_bGlobalDebug)                             \
      CL_GlobalDebug::Insert(83, 1, level, __LINE__, __VA_ARGS__);  \
  } while (0)

GLOBAL_SEAM_DEFINE(CL_SercosIOMInNeighbours, m_pulCycleStartTsc, "the real-time cycle", 8,
                   E_SeamNeed::WhenProviderBuilt);

namespace {

const Kel7ParMethode kNone = nullptr;

constexpr int32_t Par(int32_t lId) { return static_cast<int32_t>(static_cast<uint32_t>(CL_IOMInBase::kClassDrive) | lId); }

int32_t InstanceOf(int32_t lLogAdr) { return static_cast<int32_t>((static_cast<uint32_t>(lLogAdr) >> 16) & 0xFF); }

// The object's type byte as the input class's for the time of its own
// registrations, as the base registers its parameters.
class InputClass {
 public:
  InputClass(CL_Kel7ObjMitPar* pObj, bool bReplace) : m_pObj(pObj), m_lOwn(pObj->m_lLogAdr) {
    if (bReplace)
      pObj->m_lLogAdr = static_cast<int32_t>((static_cast<uint32_t>(m_lOwn) & 0x00FFFFFFu) |
                                             static_cast<uint32_t>(CL_IOMInBase::kClassDrive));
  }
  ~InputClass() { m_pObj->m_lLogAdr = m_lOwn; }
  InputClass(const InputClass&) = delete;
  InputClass& operator=(const InputClass&) = delete;

 private:
  CL_Kel7ObjMitPar* m_pObj;
  int32_t m_lOwn;
};

}  // namespace

CL_SercosIOMIn::CL_SercosIOMIn(int32_t lLogAdr, CL_ObjVerwIdContr* pContr, bool bIntegrated)
    : CL_IOMInBase(lLogAdr, kParAnzahl, InstanceOf(lLogAdr) - 1, StandardDescs(kClassDrive), nullptr, pContr),
      m_bIntegrated(bIntegrated),
      m_bReplaceClass(true) {
  RegisterOwn();
}

CL_SercosIOMIn::CL_SercosIOMIn(S_LogicalAddress stLogAdr, bool bIntegrated)
    : CL_IOMInBase(stLogAdr, kParAnzahl, static_cast<int32_t>(stLogAdr.ulInstance) - 1, StandardDescs(kClassDrive),
                   nullptr),
      m_bIntegrated(bIntegrated),
      m_bReplaceClass(false) {
  RegisterOwn();
}

CL_SercosIOMIn::~CL_SercosIOMIn() {
  // The drive keeps plain references to its slots' objects.
  if (m_pDriveIntegrated != nullptr) {
    if (m_pDriveIntegrated->m_pSercosMIn0 == this) m_pDriveIntegrated->m_pSercosMIn0 = nullptr;
    if (m_pDriveIntegrated->m_pSercosMIn1 == this) m_pDriveIntegrated->m_pSercosMIn1 = nullptr;
  }
  delete m_pParCounterState;
  delete m_pParCounterValue;
  delete m_pParCounterStart;
  delete m_pParCounterEdge;
  delete m_pParActive;
  delete m_pParInIOx;
}

void CL_SercosIOMIn::RegisterOwn() {
  // The capture age is counted in microseconds.
  m_dCounterResolution = 1e-6;
  m_lCaptureState = kStateNotInMode;
  InputClass ic(this, m_bReplaceClass);
  m_pParCounterState = new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, kStateNotInMode, Par(kParCounterState),
                                                          "AD", "CounterState", this, &m_lCounterState, kNone, kNone,
                                                          nullptr, nullptr);
  m_pParCounterValue = new (std::nothrow) CL_Kel7Uint32Par(0, UINT32_MAX, 0, Par(kParCounterValue), "AD",
                                                           "CounterValue", this, &m_ulCounterValue, kNone, kNone,
                                                           nullptr, nullptr);
  m_pParCounterStart = new (std::nothrow) CL_Kel7BoolPar(false, Par(kParCounterStart), "EF", "CounterStart", this,
                                                         &m_bCounterStart, kNone,
                                                         Kel7Methode(&CL_SercosIOMIn::SetCounterStart), nullptr, this);
  m_pParCounterEdge = new (std::nothrow) CL_Kel7BoolPar(true, Par(kParCounterEdge), "EF", "CounterEdge", this,
                                                        &m_bCounterEdge, kNone,
                                                        Kel7Methode(&CL_SercosIOMIn::SetCounterEdge), nullptr, this);
  bool bOk = m_pParCounterState != nullptr && m_pParCounterValue != nullptr && m_pParCounterStart != nullptr &&
             m_pParCounterEdge != nullptr;
  if (m_bIntegrated) {
    m_pParActive = new (std::nothrow) CL_Kel7Bit16Par(m_lBitnumber, false, Par(kParActive), "AD", "Active", this,
                                                      kNone, kNone, nullptr, nullptr);
    m_pParInIOx = new (std::nothrow) CL_Kel7Int32Par(-1, 7, -1, Par(kParInIOx), "AD", "In_IOx", this, &m_lChannel,
                                                     kNone, kNone, nullptr, nullptr);
    bOk = bOk && m_pParActive != nullptr && m_pParInIOx != nullptr;
  }
  if (!bOk) _assert_suspend("CL_SercosIOMIn: no memory for a parameter\n");
}

// ---- attaching and run-up ---------------------------------------------------

int32_t CL_SercosIOMIn::InitAfterSetFatherObject() {
  m_pDriveIntegrated = nullptr;
  CL_IOModule* pModule = nullptr;
  // The axis: the first Sercos device above; its slave is its drive.
  CL_SercosDevice* pAxis = nullptr;
  for (CL_Kel7ParZugriffe* p = GetObjParent(); p != nullptr; p = p->GetObjParent()) {
    MIN_DEBUG(8, "Teste Vater-Objekt 0x%x auf Typ Axis\n", static_cast<unsigned>(p->GibLogAdr()));
    pAxis = dynamic_cast<CL_SercosDevice*>(p);
    if (pAxis != nullptr) break;
    if (pModule == nullptr) pModule = dynamic_cast<CL_IOModule*>(p);
  }
  auto* pDrive = pAxis != nullptr ? dynamic_cast<CL_DriveIntegrated*>(pAxis->GetSercosSlaveRef()) : nullptr;
  if (pDrive == nullptr) return -1;
  const int32_t lSlot = pDrive->SetSercosMIn(this);
  if (lSlot < 0) return -1;
  m_pDriveIntegrated = pDrive;
  m_pIOModule = pModule;
  m_bIM1 = lSlot == 1;
  if (pModule != nullptr) {
    m_lBitnumber = lSlot;
    if (m_pParValue != nullptr) {
      m_pParValue->SetBitnummer(lSlot);
      m_pParValue->SetParAdr(&pModule->m_uwMInGValue);
      SetzeParAdr(1, &pModule->m_uwMInGValue);
    }
    if (m_pParActive != nullptr) {
      m_pParActive->SetBitnummer(lSlot);
      m_pParActive->SetParAdr(&pModule->m_uwMInGActive);
      SetzeParAdr(kParActive, &pModule->m_uwMInGActive);
    }
  } else if (m_pParValue != nullptr) {
    uint16_t* puwStatus = pDrive->AtDataWord(0);
    m_pParValue->SetParAdr(puwStatus);
    SetzeParAdr(1, puwStatus);
  }
  return 0;
}

void CL_SercosIOMIn::SetStatesCP0() {
  m_lMode = m_lUserMode;
  m_lCaptureState = kStateNotInMode;
  m_lCounterState = kStateNotInMode;
  if (m_pDriveIntegrated == nullptr) return;
  if (m_lMode == kModeTouchProbe) m_lCaptureState = kStateWaitPhase4;
  if (m_lMode == kModePositionCapture) m_lCounterState = kStateWaitPhase4;
}

void CL_SercosIOMIn::ChangeToPhase0Callback() {
  m_eInternalState = kInternalPhase0;
  m_puwATRef = nullptr;
  m_puwMDTControlRef = nullptr;
  SetStatesCP0();
}

void CL_SercosIOMIn::ChangeToPhase1Callback() {
  m_eInternalState = kInternalPhase1;
  m_lMode = m_lUserMode;
  if (m_pDriveIntegrated == nullptr) return;
  const bool bReal = m_pDriveIntegrated->m_lSlaveType == 1;
  if (m_lMode == kModeTouchProbe) {
    m_lCounterState = kStateNotInMode;
    m_lCaptureState = bReal ? kStateWaitPhase4 : kStateVirtual;
  } else if (m_lMode == kModePositionCapture) {
    m_lCaptureState = kStateNotInMode;
    m_lCounterState = bReal ? kStateWaitPhase4 : kStateVirtual;
  }
}

void CL_SercosIOMIn::ChangeToPhase4Callback() {
  m_uwLastCount = 0;
  m_uwWrapCount = 0;
  m_ulCounterValue = 0;
  m_uwStartDelay = 0;
  if (m_pDriveIntegrated == nullptr) return;
  if (m_lMode == kModeTouchProbe && m_lCaptureState == kStateWaitPhase4) {
    SetCmdPCOff();
    m_lCaptureState = kStateReady;
    m_eInternalState = kInternalOperational;
  } else if (m_lMode == kModePositionCapture && m_lCounterState == kStateWaitPhase4) {
    SetCmdIMEdge(m_bCounterEdge != 0 ? kEdgeRising : kEdgeFalling);
    SetCmdPCStop();
    m_lCounterState = 0;
    m_eInternalState = kInternalOperational;
  }
}

// ---- settings ---------------------------------------------------------------

int32_t CL_SercosIOMIn::SetUserMode(void* pvMode) {
  if (pvMode == nullptr) return -1;
  m_lUserMode = *static_cast<const int32_t*>(pvMode);
  if (m_eInternalState == kInternalPhase0) SetStatesCP0();
  return 0;
}

int32_t CL_SercosIOMIn::SetCounterStart(void* pvStart) {
  if (pvStart == nullptr) return -1;
  m_bCounterStart = *static_cast<const uint8_t*>(pvStart) != 0 ? 1 : 0;
  return 0;
}

int32_t CL_SercosIOMIn::SetCounterEdge(void* pvEdge) {
  if (pvEdge == nullptr) return -1;
  m_bCounterEdge = *static_cast<const uint8_t*>(pvEdge) != 0 ? 1 : 0;
  if (m_lMode == kModePositionCapture) SetCmdIMEdge(m_bCounterEdge != 0 ? kEdgeRising : kEdgeFalling);
  return 0;
}

// ---- touch probe ------------------------------------------------------------

int32_t CL_SercosIOMIn::TPEdge(int32_t lIndex, int32_t lSource, int32_t lParType, bool bPositive, double dLow,
                               double dHigh) {
  if (m_eInternalState != kInternalOperational || m_lMode != kModeTouchProbe) {
    if (m_lCaptureState == kStateNotInMode) return -7;
    if (m_lCaptureState == kStateVirtual) return -6;
    return -5;
  }
  // The time stamp and countdown before the command: the cycle may see
  // the command's answer in its next run.
  m_ulArmingTsc = CL_TimeDiff::GetTsc();
  m_uwValidityCountdown = kValidityCycles;
  SetCmdIMEdge(bPositive ? kEdgeRising : kEdgeFalling);
  SetMDTData();
  return CL_IOMInBase::TPEdge(lIndex, lSource, lParType, bPositive ? 1 : 0, dLow, dHigh);
}

int32_t CL_SercosIOMIn::TPReset(int32_t lIndex) {
  if (m_eInternalState == kInternalOperational && m_lMode == kModeTouchProbe) return CL_IOMInBase::TPReset(lIndex);
  m_iecboolCaptureOK = 0;
  return 0;
}

int32_t CL_SercosIOMIn::TPOff(int32_t lIndex) {
  if (m_eInternalState == kInternalOperational && m_lMode == kModeTouchProbe) return CL_IOMInBase::TPOff(lIndex);
  return 0;
}

// ---- cycle --------------------------------------------------------------------

void CL_SercosIOMIn::Cycle() {
  if (m_eInternalState != kInternalOperational) return;
  if (m_lMode == kModeTouchProbe) {
    GetATData();
    if (m_lCaptureState == kStateArmed && ValidateCaptureResult()) CL_IOMInBase::Cycle(0);
    return;
  }
  if (m_lMode != kModePositionCapture) return;
  GetATData();
  if (m_lCounterState == 0) {
    if (m_uwStartDelay == 0) {
      if (m_bCounterStart != 0) {
        SetCmdPCStart();
        m_uwLastCount = 0;
        m_uwWrapCount = 0;
        m_ulCounterValue = 0;
        m_uwStartDelay = kStartDelayCycles;
      }
    } else if (m_bCounterStart != 0) {
      if (--m_uwStartDelay == 0) m_lCounterState = 1;
    } else {
      SetCmdPCStop();
      m_uwStartDelay = 0;
    }
  } else if (m_lCounterState == 1) {
    if (m_uwLastCount > m_uwATData) m_uwWrapCount++;
    m_uwLastCount = m_uwATData;
    m_ulCounterValue = (static_cast<uint32_t>(m_uwWrapCount) << 16) | m_uwATData;
    if (m_bCounterStart == 0) {
      SetCmdPCStop();
      m_lCounterState = 0;
    }
  }
  SetMDTData();
}

void CL_SercosIOMIn::IOMInCycle() {
  if (g_pSercos3 != nullptr && g_pSercos3->IsSerconInitialised()) Cycle();
}

int32_t CL_SercosIOMIn::GetATData() {
  if (m_puwATRef == nullptr) return 0;
  m_uwATData = *m_puwATRef;
  return 1;
}

int32_t CL_SercosIOMIn::SetMDTData() {
  uint16_t* puw = m_puwMDTControlRef;
  if (puw == nullptr) return 0;
  const uint16_t uwOwn = m_bIM1 ? 0x00CC : 0x0033;
  *puw = static_cast<uint16_t>((*puw & ~uwOwn) | (m_uwMDTData & uwOwn));
  return 1;
}

void CL_SercosIOMIn::SetCmdIMEdge(uint16_t uwEdge) {
  const int lShift = m_bIM1 ? 2 : 0;
  m_uwMDTData = static_cast<uint16_t>((m_uwMDTData & ~(0x3u << lShift)) | ((uwEdge & 0x3u) << lShift));
}

bool CL_SercosIOMIn::TestIMEdge(uint16_t uwEdge) const {
  const int lShift = m_bIM1 ? 2 : 0;
  return ((m_uwMDTData >> lShift) & 0x3u & uwEdge) != 0;
}

void CL_SercosIOMIn::SetCmdPC(uint16_t uwCmd) {
  const int lShift = m_bIM1 ? 6 : 4;
  m_uwMDTData = static_cast<uint16_t>((m_uwMDTData & ~(0x3u << lShift)) | ((uwCmd & 0x3u) << lShift));
}

uint32_t CL_SercosIOMIn::CycleTimeUs() {
  if (g_pObjVerwObjektContr == nullptr) return 1000;
  return static_cast<uint32_t>(CL_ObjVerwObjektContr::s_lSercosCycleTime) * 1000u;
}

int32_t CL_SercosIOMIn::PosDelayUs() const {
  if (m_pDriveIntegrated == nullptr) return 0;
  return static_cast<int32_t>(1000.0 * m_pDriveIntegrated->GetDrivePosDelayMS());
}

bool CL_SercosIOMIn::ValidateCaptureResult() {
  const uint16_t a = m_uwATData;
  const bool bPending = m_uwValidityCountdown > 0;
  if (bPending) m_uwValidityCountdown--;
  if ((a & 0x8000u) == 0) return false;
  if (!TestIMEdge((a & 0x2000u) != 0 ? kEdgeRising : kEdgeFalling)) return false;
  if (!bPending) return true;
  const int64_t T = CycleTimeUs();
  int64_t llAgeUs = PosDelayUs() + T - (a & 0x0FFF);
  if ((a & 0x4000u) != 0) llAgeUs += T;
  const int64_t llPerClock = static_cast<int64_t>(CL_TimeDiff::m_udlTimeNsPerClockInt);
  // An uncalibrated clock (0 ns per clock) leaves nothing to compare:
  // the report is taken as the base would take it after the countdown.
  if (llPerClock <= 0) return true;
  const int64_t llClocks = llAgeUs * 65536000LL / llPerClock;
  const uint32_t* pulStart = CL_SercosIOMInNeighbours::m_pulCycleStartTsc;
  const uint32_t ulStart = pulStart != nullptr ? *pulStart : 0;
  const auto lDiff = static_cast<int32_t>(ulStart - static_cast<uint32_t>(llClocks) - m_ulArmingTsc);
  return lDiff >= 0;
}

uint16_t CL_SercosIOMIn::GetCounter() {
  const uint32_t T = CycleTimeUs();
  auto d = static_cast<int16_t>(static_cast<uint16_t>(T - (m_uwATData & 0x0FFFu)));
  uint32_t ul = d < 0 ? 0 : static_cast<uint32_t>(d);
  if ((m_uwATData & 0x4000u) != 0) ul += T;
  ul += static_cast<uint32_t>(PosDelayUs());
  if (g_pSercos3 != nullptr) ul += g_pSercos3->GetATEndTimeNs() / 1000u;
  return static_cast<uint16_t>(ul);
}

// ---- show -------------------------------------------------------------------

void CL_SercosIOMIn::Show() {
  static const char kLine[] = "==================================\n";
  printf("CL_SercosIOMIn::Show\n%s", kLine);
  printf("Log Addr           = 0x%x\n", static_cast<unsigned>(GibLogAdr()));
  printf("Name               = %s\n", GibName() != nullptr ? GibName() : "");
  printf("m_pDriveIntegrated = 0x%x LogAdr=0x%x\n",
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pDriveIntegrated)),
         m_pDriveIntegrated != nullptr ? static_cast<unsigned>(m_pDriveIntegrated->m_lLogAdr) : 0u);
  printf("m_pIOModule        = 0x%x LogAdr=0x%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pIOModule)),
         m_pIOModule != nullptr ? static_cast<unsigned>(m_pIOModule->GibLogAdr()) : 0u);
  printf("%s\n", m_bIM1 ? "IM=IM1" : "IM=IM0");
  printf("AT: 0x%04x,  MDT: 0x%04x\n", static_cast<unsigned>(m_uwATData), static_cast<unsigned>(m_uwMDTData));
  printf("pAT: 0x%x,  pMDT: 0x%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_puwATRef)),
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_puwMDTControlRef)));
  if (m_puwATRef != nullptr && m_puwMDTControlRef != nullptr)
    printf("*pAT: 0x%04x,  *pMDT: 0x%04x\n", static_cast<unsigned>(*m_puwATRef),
           static_cast<unsigned>(*m_puwMDTControlRef));
  printf("m_eInternalState: %d\n", static_cast<int>(m_eInternalState));
  printf("GetMode(): %d\n", static_cast<int>(GetMode()));
  printf("%s", kLine);
  CL_IOMInBase::Show();
  printf("%s", kLine);
  ShowParTab(0, kParAnzahl);
  printf("%s", kLine);
  ShowProperties(GibLogAdr());
  printf("%s", kLine);
}
