/*
 * Brings up the controller's object registry: the constructor fills the type table, creates one
 * object per configured type, links parents, names and parameters, and finally starts the IEC
 * applications. Data runs from the configuration into the row counts, from the counts to the
 * objects in the rows, and from the rows into the pointer table that lookups by logical address
 * use. The start-up is cut into seven phases, each with a start and an end semaphore, so that the
 * runtime's side can work alongside. Other components join through function pointers, mostly
 * tested for null before the call. Once the registry is up, its methods resolve addresses, write
 * names and count objects, and the C functions at the end show its state from the shell.
 */
#include "ObjVerwObjektContr.h"

#include <cstring>
#include <new>

#include "CM.h"
#include "CmpApp.h"
#include "CmpIoMgr.h"
#include "CmpLog.h"
#include "Diag.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7Identifizierbar.h"
#include "Kel7Name.h"
#include "Kel7Par.h"
#include "Logger.h"
#include "NvramController.h"
#include "ObjVerwBootStatus.h"
#include "ObjVerwIECTaskContr.h"
#include "ObjVerwRuntime.h"
#include "ObjVerwTyp.h"
#include "ObjVerwVez.h"
#include "QuorvaneHwType.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

// Set in the constructor once the type table is filled and cleared by the destructor, so a
// non-null pointer means the table can be read, though the objects may still be on their way.
CL_ObjVerwObjektContr* g_pObjVerwObjektContr = nullptr;

// Whole milliseconds, derived from the nanosecond value below by SetzeCycleTime(). The two
// defaults belong together: 1000000 ns is 1 ms.
int32_t CL_ObjVerwObjektContr::s_lSercosCycleTime = 1;
int32_t CL_ObjVerwObjektContr::s_lSercosCycleTimeNs = 1000000;
int CL_ObjVerwObjektContr::s_iSuccessfullyLoadedBootApps = 0;

namespace {

constexpr const char* kQuelle = "Firmware/ObjVerw/ObjVerwObjektContr";
// This pair marks the registry's debug output. ObjVerwDebugObjNameSetzen() opens the same pair, so
// the two uses have to stay in step.
constexpr int kDebugComponent = 44;
constexpr int kDebugModule = 2;
// Diagnosis codes of the registry.
constexpr int kCodeAutoStart = 5;
constexpr int kCodeSercosRunUp = 213;
constexpr uint64_t kSercosRunUpLimitMs = 600000;
constexpr int kCodeFaultyObjType = 153;
// The runtime object's address: source of the application messages.
constexpr int32_t kVezTypLogAdr = 0x12000000;
// Follows the rule for connector module types in the table: 0x8000 plus the type byte, here 0x86.
constexpr int32_t kSercos3ModuleType = 0x8086;
// The controller's parameter AutoRun: 1 starts the applications at boot.
constexpr int32_t kParAutoRun = 0x01;
// The generic Sercos drives' axes.
constexpr uint32_t kSercDrvTypLogAdr = 0x66000000;

// A type whose class is not in the image has no record and gets no
// controller. The generic Sercos drives' axes are made by their device
// component.
CL_Kel7ParZugriffe* ErzeugeTyp(const S_OBJVERW_CONFIGABLE_OBJECT& stRow) {
  // The type's own record wins; the component's function is asked only when there is no record for
  // the type code.
  if (const S_ObjVerwTyp* pTyp = ObjVerwTypVonCode(stRow.ulTypeCode); pTyp != nullptr) return pTyp->pfnNeu(stRow);
  if (stRow.ulTypeCode == kSercDrvTypLogAdr && CL_ObjVerwObjektContr::m_pfnErzeugeSercDrvContr != nullptr)
    return CL_ObjVerwObjektContr::m_pfnErzeugeSercDrvContr();
  // Null is a regular result: the row then stays without an object and the loops over the row
  // objects pass it by.
  return nullptr;
}

// The type controllers' own start-up steps of one point of the start-up,
// in their ranks' order; of one rank in link order.
void TypenStarten(E_ObjVerwTypStart eStart) {
  // Filters the list for one point of the start-up. Null entries and records without a start
  // function drop out here, so the loops below may call pfnStart directly.
  auto teil = [eStart](const S_ObjVerwTyp* p) { return p != nullptr && p->eStart == eStart && p->pfnStart != nullptr; };
  bool bErster = true;
  int lRang = 0;
  // Each round finds the lowest rank not yet run and then runs all records of that rank, which
  // needs no sorted copy of the list. With ranks 5, 2, 5 the first round runs the 2, the second
  // both 5s in list order, and the third finds nothing and returns.
  for (;;) {
    bool bWeiter = false;
    int lNaechster = 0;
    // In the first round bErster lets any rank through, even 0 or a negative one; lRang has no
    // meaning until a rank has been run.
    for (const S_ObjVerwTyp* p : ObjVerwTypen())
      if (teil(p) && (bErster || p->lRang > lRang) && (!bWeiter || p->lRang < lNaechster)) {
        lNaechster = p->lRang;
        bWeiter = true;
      }
    if (!bWeiter) return;
    for (const S_ObjVerwTyp* p : ObjVerwTypen())
      if (teil(p) && p->lRang == lNaechster) p->pfnStart();
    // Remembering the finished rank is what ends the outer loop: the next round accepts only
    // higher ranks.
    lRang = lNaechster;
    bErster = false;
  }
}

}  // namespace

// The one function pointer here with a default, and ObjekteErzeugen() calls it without a null
// test. Putting another function in its place also switches off the rule for types that always
// exist on a hardware, since that rule applies only while ErzeugeTyp is linked.
GLOBAL_SEAM_DEFINE_DEFAULT(CL_ObjVerwObjektContr, m_pfnErzeugeTyp, ErzeugeTyp, "object registry", 7);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnErzeugeSercosObjekte, "record of the last IEC call", 9,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnErzeugeSercDrvContr, "generic Sercos drive", 11,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnErzeugeSercosSlaveShell, "drive shell", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnLoescheSercosSlaveShell, "drive shell", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnStartHeldBootprojects, "main component", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnProfilContr, "cam profiles", 13, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnKalenderStarten, "real-time clock controller", 18, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnController, "controller object", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnCorrectCycleTime, "Sercos III master", 10, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnSercosRunUpInProgress, "Sercos III master", 10,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_ObjVerwRuntime, m_pAdapter, "runtime adapter", 8, E_SeamNeed::AtBootEnd);

// Gives a usable reference in every case, so callers need no null test. Without a linked adapter
// they get a stand-by object that is built on the first such call and kept.
CL_ObjVerwRuntime& CL_ObjVerwRuntime::Get() {
  static CL_ObjVerwRuntime s_stNeverStarted;
  return m_pAdapter != nullptr ? *m_pAdapter : s_stNeverStarted;
}
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnFpgaExists, "board FPGA", 17, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnLcdInit, "front display", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnPicInitAfterNewObject, "board microcontroller", 19,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnPicInitShutdownTimerWithoutUsv, "board microcontroller", 19,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnPicIsBootloaderActive, "board microcontroller", 19,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnErzeugeIECFile, "IEC file object", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnRamDiskInit, "RAM disk", 20, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnTolbusInitAfterSetParFirst, "Tolbus master", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnSearchAndUpdateAllVQ5_PC, "bus-terminal update", 20,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_ObjVerwObjektContr, m_pfnLedSetSysClk, "status LEDs", 19, E_SeamNeed::AtBootEnd);

// When true, WithRuntime() answers false even though the runtime has started. The registry then
// neither waits for the other side nor takes configuration, names or applications from it.
bool CL_ObjVerwObjektContr::m_bNoHandshake = false;

// ---- start-up ------------------------------------------------------------------

CL_ObjVerwObjektContr::CL_ObjVerwObjektContr(int32_t lLogAdr) : CL_ObjVerwBasisContr(lLogAdr, kMaxTypes) {
  // The Boot() calls record the step reached, so a start-up that stops can be placed between two
  // of them. The codes mark places and do not rise with time: 0x0B comes after 0x67.
  Boot(0x0A);
  if (m_pfnLedSetSysClk != nullptr) m_pfnLedSetSysClk();
  // Created full, so the first take succeeds at once. The semaphores below are created empty:
  // whoever takes one blocks until the other side has given it.
  m_pSemParZugriff = semBCreate(SEM_Q_FIFO, SEM_FULL);
  m_pSemErsterZyklus = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  // One pair per phase: the registry gives the start semaphore and, with the handshake on, takes
  // the end semaphore. The phase numbers 0 to 6 used below index these arrays, so kPhases must
  // cover them.
  for (int i = 0; i < kPhases; i++) {
    m_pSemPhaseStart[i] = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    m_pSemPhaseEnde[i] = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  }
  m_pAllConfigableObjects = new (std::nothrow) S_OBJVERW_ALL_CONFIGABLE_OBJECTS();
  if (m_pAllConfigableObjects == nullptr) AssertionFailed("m_pAllConfigableObjects", kQuelle, __LINE__);
  // The rows must be complete before the registry is published through the global pointer and the
  // lookup link further down, because from then on others can search them.
  InitConfigStruct();
  Boot(0x65);
  Boot(0x66);
  g_pObjVerwObjektContr = this;
  // Every access by logical address starts here from now on.
  GLOBAL_SEAM_LINK(CL_Kel7Identifizierbar, m_pObjVerwRegistry, this);
  Boot(0x3FC);
  // Without a started runtime, or when the boot finds no main component
  // in it (or gave up waiting for the runtime's start), nobody plays the
  // other side: the registry's shares run without waiting for it.
  m_bHandshake = WithRuntime();
  // Waits without a time limit for a give that has to come from outside this constructor. The
  // global pointer and the lookup link are already set at this point, and m_bHandshake keeps its
  // answer for all later phases.
  if (m_bHandshake) semTake(m_pSemErsterZyklus, WAIT_FOREVER);
  Boot(0x67);
  m_pSlaveName = new (std::nothrow) CL_Kel7Name();
  Boot(0x0B);
  // Has its place before ObjekteErzeugen(), which decides by the rows' configured counts what to
  // create. A minimal boot or a runtime without a valid configuration skips it.
  if (FullBoot() && RuntimeReady()) KonfigDateiAuswerten(nullptr);
  Boot(0x0C);
  Boot(0x0D);
  // The cycle time is settled before ObjekteErzeugen() runs, so the objects made there can already
  // read the final value.
  if (FullBoot() && RuntimeReady()) SetzeCycleTime();
  if (m_pfnLcdInit != nullptr) m_pfnLcdInit();
  Boot(0x83);
  ObjekteErzeugen();
  Boot(0x84);
  Boot(0x0E);
  if (m_pfnPicInitAfterNewObject != nullptr && m_pfnFpgaExists != nullptr && m_pfnFpgaExists())
    m_pfnPicInitAfterNewObject();
  if (CL_ObjVerwBootStatus::m_pfnBatchManagerRun != nullptr) CL_ObjVerwBootStatus::m_pfnBatchManagerRun(kBatchAfterNewObject);
  RunRowPhase(0, &CL_Kel7ParZugriffe::m_bInitAfterNewObjectDone, &CL_Kel7ParZugriffe::InitAfterNewObject);
  // The calendar from the board's clock, then the encoders' factors
  // before the parameter file writes through them.
  if (m_pfnKalenderStarten != nullptr) m_pfnKalenderStarten();
  TypenStarten(E_ObjVerwTypStart::NachNeuObjekt);
  Boot(0x0F);
  // Copies the pointers from the rows, so it must follow ObjekteErzeugen(). The parent and name
  // steps after it resolve addresses through this table and would find no object if it were still
  // empty.
  ZeigerTabBelegen();
  Boot(0x97);
  if (m_pfnSearchAndUpdateAllVQ5_PC != nullptr) m_pfnSearchAndUpdateAllVQ5_PC();
  RunPhase(1, &CL_ObjVerwObjektContr::VaterObjSetzen);
  if (RuntimeReady()) ObjNameSetzen();
  RunRowPhase(2, &CL_Kel7ParZugriffe::m_bInitAfterSetFatherObjectDone,
              &CL_Kel7ParZugriffe::InitAfterSetFatherObject);
  // Address 0 names the registry itself, not one of its types.
  SchreibObjTypName(0, "OBJVER");
  RunPhase(3, &CL_ObjVerwObjektContr::ParDateiAuswertenShare);
  // The RAM disk's size is one of the stored parameters just applied.
  if (m_pfnRamDiskInit != nullptr) m_pfnRamDiskInit();
  Boot(0x10);
  // A first call and up to ten more while it fails.
  if (m_pfnPicInitShutdownTimerWithoutUsv != nullptr)
    for (int i = 0; i < 11 && m_pfnPicInitShutdownTimerWithoutUsv() != 0; ++i) {
    }
  if (CL_ObjVerwBootStatus::m_pfnBatchManagerRun != nullptr)
    CL_ObjVerwBootStatus::m_pfnBatchManagerRun(kBatchBeforeSetParFirst);
  RunRowPhase(4, &CL_Kel7ParZugriffe::m_bInitAfterSetParFirstDone, &CL_Kel7ParZugriffe::InitAfterSetParFirst);
  if (m_pfnTolbusInitAfterSetParFirst != nullptr) m_pfnTolbusInitAfterSetParFirst();
  RunRowPhase(5, &CL_Kel7ParZugriffe::m_bInitAfterSetParDone, &CL_Kel7ParZugriffe::InitAfterSetPar);
  // The sum-encoder inputs take their slots with their parents and stored
  // enables set, before their sum encoders; the cam switches' buffered
  // enables reach their tracks' masks before the tracks apply theirs, and
  // the groups come last.
  TypenStarten(E_ObjVerwTypStart::NachSetPar);
  Boot(0x11);
  // The logger gets its log only after the NVRAM controller has been initialised, and only if that
  // controller hands out a log for the active segment.
  if (g_pNvramController != nullptr) {
    g_pNvramController->InitQuorvane();
    CL_NvramLog* pLog = g_pNvramController->GetActiveSegmentLog();
    if (pLog != nullptr && g_pLogger != nullptr) g_pLogger->Init(pLog);
  }
  Boot(0x12);
  // With the board FPGA object the diagnosis task starts here; without
  // it the boot task starts it.
  if (g_pDiag != nullptr && m_pfnFpgaExists != nullptr && m_pfnFpgaExists()) g_pDiag->Init();
  Boot(0x13);
  // The real-time cycle's "objects ready" flag joins once that cycle
  // exists.
  if (CL_ObjVerwBootStatus::m_pfnBatchManagerRun != nullptr)
    CL_ObjVerwBootStatus::m_pfnBatchManagerRun(kBatchBeforeIecProgLoaded);
  RunRowPhase(6, &CL_Kel7ParZugriffe::m_bInitAfterIecProgLoadedDone,
              &CL_Kel7ParZugriffe::InitAfterIecProgLoaded);
  // A microcontroller in its boot loader found nothing to program: the
  // board runs without its supervision, so no program starts.
  if (m_pfnPicIsBootloaderActive == nullptr || m_pfnPicIsBootloaderActive() == 0) {
    // Every container and object an IEC call reaches by address exists
    // now, with its name and parameters: the boot applications the
    // runtime was to start earlier get their first cycle from here on.
    if (m_pfnStartHeldBootprojects != nullptr) m_pfnStartHeldBootprojects();
    StartIECTasks();
  }
  Boot(0x14);
}

// The pointer and the link are cleared only if they still name this object, so the end of one
// registry does not cut off another that has taken its place. The semaphores go last and nobody
// may be waiting on them by then.
CL_ObjVerwObjektContr::~CL_ObjVerwObjektContr() {
  if (g_pObjVerwObjektContr == this) g_pObjVerwObjektContr = nullptr;
  if (CL_Kel7Identifizierbar::m_pObjVerwRegistry == this)
    GLOBAL_SEAM_LINK(CL_Kel7Identifizierbar, m_pObjVerwRegistry, nullptr);
  if (m_pfnLoescheSercosSlaveShell != nullptr) m_pfnLoescheSercosSlaveShell();
  delete m_pSlaveName;
  semDelete(m_pSemParZugriff);
  semDelete(m_pSemErsterZyklus);
  for (int i = 0; i < kPhases; i++) {
    semDelete(m_pSemPhaseStart[i]);
    semDelete(m_pSemPhaseEnde[i]);
  }
}

// Without a boot status object the step is simply not recorded; the start-up itself does not
// depend on it.
void CL_ObjVerwObjektContr::Boot(uint16_t uwState) {
  if (g_pObjVerwBootStatus != nullptr) g_pObjVerwBootStatus->Set(uwState);
}

// A missing boot status counts as a full boot, so nothing is left out for want of the object.
bool CL_ObjVerwObjektContr::FullBoot() const {
  return g_pObjVerwBootStatus == nullptr || g_pObjVerwBootStatus->MinimalBootNotActive();
}

bool CL_ObjVerwObjektContr::WithRuntime() { return ObjVerwRuntime().IsStarted() && !m_bNoHandshake; }

// The order matters: the wait is entered only with a started runtime and the handshake allowed,
// and the configuration's state is asked only after the wait. Callers may therefore read the
// configuration as soon as this returns true.
bool CL_ObjVerwObjektContr::RuntimeReady() const {
  if (!WithRuntime()) return false;
  ObjVerwRuntime().WaitOnVezReady();
  return ObjVerwRuntime().IsConfigOK();
}

// The start is given before the registry's own share, so both sides can work on the phase at the
// same time; the end is taken after it, so the next phase begins only when both are done. Without
// the handshake the start is still given, but nobody is waited for.
void CL_ObjVerwObjektContr::RunPhase(int lPhase, void (CL_ObjVerwObjektContr::*pfnShare)()) {
  semGive(m_pSemPhaseStart[lPhase]);
  (this->*pfnShare)();
  if (m_bHandshake) semTake(m_pSemPhaseEnde[lPhase], WAIT_FOREVER);
}

// Null when there is no table or the hardware index lies outside it; callers have to test. The
// cast to unsigned lets the one comparison catch a negative index too, since -1 becomes
// 0xFFFFFFFF.
S_OBJVERW_TARGET_CONFIGABLE_OBJECTS* CL_ObjVerwObjektContr::Target() const {
  const uint32_t ulIndex = static_cast<uint32_t>(GetHwIndex());
  if (m_pAllConfigableObjects == nullptr || ulIndex >= m_pAllConfigableObjects->ulTargetCount) return nullptr;
  return &m_pAllConfigableObjects->arrTargets.get()[ulIndex];
}

// Calls f for the object of each row and skips rows without one. For a type with a controller f
// gets the controller only; a caller that needs the instances walks them itself, as
// SetChildrenObjects() does.
template <class F>
void CL_ObjVerwObjektContr::ForEachRowObject(F f) const {
  S_OBJVERW_TARGET_CONFIGABLE_OBJECTS* pTarget = Target();
  if (pTarget == nullptr) return;
  for (uint32_t i = 0; i < pTarget->ulConfigableObjectCount; i++) {
    CL_Kel7ParZugriffe* p = pTarget->arrConfigableObjects.get()[i].pKel7ParZugriffeThis.get();
    if (p != nullptr) f(p);
  }
}

// Each step once per object: a device component may have run it already.
void CL_ObjVerwObjektContr::RunRowPhase(int lPhase, bool CL_Kel7ParZugriffe::*pbDone,
                                        int32_t (CL_Kel7ParZugriffe::*pfnStep)()) {
  // Same handshake as in RunPhase(). The done flag and the step come in as member pointers, so one
  // loop serves the five row phases 0, 2, 4, 5 and 6. The flag is only read here, and a step's
  // return code does not stop the objects after it.
  semGive(m_pSemPhaseStart[lPhase]);
  ForEachRowObject([&](CL_Kel7ParZugriffe* p) {
    if (!(p->*pbDone)) (p->*pfnStep)();
  });
  if (m_bHandshake) semTake(m_pSemPhaseEnde[lPhase], WAIT_FOREVER);
}

// The condition sits inside the share and not around RunPhase(), so the semaphores of phase 3 are
// given and taken even when no parameter file is applied. Otherwise the other side would wait for
// a start that never comes.
void CL_ObjVerwObjektContr::ParDateiAuswertenShare() {
  if (FullBoot() && RuntimeReady()) ParDateiAuswerten(nullptr);
}

// ---- the table ------------------------------------------------------------------

void CL_ObjVerwObjektContr::InitConfigStruct() { CL_ObjVerwObjDescSruct desc(m_pAllConfigableObjects); }

int CL_ObjVerwObjektContr::GetHwIndex() const { return static_cast<int>(CL_ObjVerwObjDescSruct::GetHwIndex(GetHwType())); }

const char* CL_ObjVerwObjektContr::GetActualTargetName() const {
  return CL_ObjVerwObjDescSruct::GetActualTargetName(m_pAllConfigableObjects, GetHwType());
}

S_OBJVERW_CONFIGABLE_OBJECT* CL_ObjVerwObjektContr::GetConfigableObjectRefFromLogAddr(uint32_t ulLogAdr) const {
  return CL_ObjVerwObjDescSruct::GetConfigableObjectRefFromLogAddr(m_pAllConfigableObjects, GetHwType(), ulLogAdr);
}

// The type byte less one: 0x10000000 gives 15, 0x13000000 gives 18. Address 0 gives -1, so the
// lookup that gets the index must cope with a negative one.
int CL_ObjVerwObjektContr::GibIndex(int lLogAdr) const {
  return static_cast<int>((static_cast<uint32_t>(lLogAdr) >> 24) & 0xFF) - 1;
}

// An unlinked function is accepted; the assertion is raised only when the linked one returns null.
void CL_ObjVerwObjektContr::ProfilContrErzeugen() {
  if (m_pfnProfilContr != nullptr && m_pfnProfilContr(true) == nullptr)
    AssertionFailed("new CL_ProfilContr()", kQuelle, __LINE__);
}

void CL_ObjVerwObjektContr::ObjekteErzeugen() {
  // The profile table first of all: the cams and the IEC library find it
  // without testing for it. The boot made it already when it started the
  // runtime.
  ProfilContrErzeugen();
  // The pointers of these two objects are not kept here. ZeigerTabBelegen() takes them from
  // g_pObjVerwIECTaskContr and g_pObjVerwVez.
  if (new (std::nothrow) CL_ObjVerwIECTaskContr() == nullptr)
    AssertionFailed("new CL_ObjVerwIECTaskContr()", kQuelle, __LINE__);
  if (new (std::nothrow) CL_ObjVerwVez() == nullptr) AssertionFailed("new CL_ObjVerwVez()", kQuelle, __LINE__);
  // The IEC file and the drive download join as their classes are built.
  if (m_pfnErzeugeIECFile != nullptr) m_pfnErzeugeIECFile();
  if (m_pfnErzeugeSercosObjekte != nullptr) m_pfnErzeugeSercosObjekte();
  if (m_pfnErzeugeSercosSlaveShell != nullptr) m_pfnErzeugeSercosSlaveShell();
  S_OBJVERW_TARGET_CONFIGABLE_OBJECTS* pTarget = Target();
  if (pTarget == nullptr) return;
  for (uint32_t i = 0; i < pTarget->ulConfigableObjectCount; i++) {
    // Taken by reference because the loop writes the count and the object back into the table.
    S_OBJVERW_CONFIGABLE_OBJECT& stRow = pTarget->arrConfigableObjects.get()[i];
    // The generic drives' axes come from their device component, not from
    // the configuration's count: their type controller joins whenever the
    // component is linked in.
    const bool bComponentMade = stRow.ulTypeCode == kSercDrvTypLogAdr && m_pfnErzeugeSercDrvContr != nullptr;
    // A type whose record says it always exists on this hardware gets its
    // one object (when the records make the types).
    const S_ObjVerwTyp* pTyp = m_pfnErzeugeTyp == &ErzeugeTyp ? ObjVerwTypVonCode(stRow.ulTypeCode) : nullptr;
    // A negative lImmerAufHwTyp means that the type is tied to no hardware. The 1 is written into
    // the row itself, so GetActualCountByLogAddr() and the show functions later report the object
    // as if it had been configured.
    if (stRow.ulActualCount == 0 && pTyp != nullptr && pTyp->lImmerAufHwTyp >= 0 &&
        pTyp->lImmerAufHwTyp == static_cast<int>(GetHwType()))
      stRow.ulActualCount = 1;
    // An object that is already in the row stays: it may have been entered before this loop, and a
    // second one for the same type must not replace it.
    if ((stRow.ulActualCount == 0 && !bComponentMade) || stRow.pKel7ParZugriffeThis) continue;
    stRow.pKel7ParZugriffeThis.set(m_pfnErzeugeTyp(stRow));
  }
}

// The position in the table follows from the order of the calls. Fifteen empty entries fill 0 to
// 14, so the four singletons land on 15 to 18, which is what GibIndex() gives for their type
// bytes; the logger, for example, is reached by 0x11 at 16. Adding or dropping a call above them
// would shift them away from their addresses.
void CL_ObjVerwObjektContr::ZeigerTabBelegen() {
  // The four singletons sit at the type bytes 0x10 to 0x13.
  for (int i = 0; i < 15; i++) AddObjekt(nullptr, kFreierIndex);
  AddObjekt(m_pfnProfilContr != nullptr ? m_pfnProfilContr(false) : nullptr, kFreierIndex);
  AddObjekt(g_pLogger, kFreierIndex);
  AddObjekt(g_pObjVerwVez, kFreierIndex);
  AddObjekt(g_pObjVerwIECTaskContr, kFreierIndex);
  for (int i = 0; i < 36; i++) AddObjekt(nullptr, kFreierIndex);
  S_OBJVERW_TARGET_CONFIGABLE_OBJECTS* pTarget = Target();
  if (pTarget != nullptr) {
    for (uint32_t i = 0; i < pTarget->ulConfigableObjectCount; i++) {
      S_OBJVERW_CONFIGABLE_OBJECT& stRow = pTarget->arrConfigableObjects.get()[i];
      // Rows without an object are left out, and the others are entered under their type code
      // rather than by counting.
      if (stRow.pKel7ParZugriffeThis) AddObjekt(stRow.pKel7ParZugriffeThis.get(), stRow.ulTypeCode);
    }
  }
  // The controller object comes from its own function and not from a row, so it is entered
  // separately under its fixed address.
  if (CL_Kel7ParZugriffe* pController = m_pfnController != nullptr ? m_pfnController() : nullptr)
    AddObjekt(pController, static_cast<unsigned int>(kLogAdrQuorvane));
}

// The row's count has precedence. Types without a row, such as the singletons, are answered from
// the pointer table: 0 for no object, 1 for a single object, and for a controller its last index
// plus one, so a last index of 4 gives 5.
int32_t CL_ObjVerwObjektContr::GetActualCountByLogAddr(int32_t lLogAdr) {
  S_OBJVERW_CONFIGABLE_OBJECT* pRow = GetConfigableObjectRefFromLogAddr(static_cast<uint32_t>(lLogAdr));
  if (pRow != nullptr) return static_cast<int32_t>(pRow->ulActualCount);
  CL_Kel7ParZugriffe* p = ErmittleInstanzVonIndexOT(GibIndex(lLogAdr));
  if (p == nullptr) return 0;
  if (!IstContr(p)) return 1;
  return static_cast<CL_ObjVerwBasisContr*>(p)->GibLetzteObjIndex() + 1;
}

// Lowers the count, never below 0, and returns what is left. From 2 the first call gives 1 and
// keeps the pointer; the second gives 0 and clears it. The object itself is not deleted, so that
// remains with its owner. An unknown type also returns 0.
int32_t CL_ObjVerwObjektContr::RemoveObjectFromAllConfigurableObjects(int32_t lLogAdr) {
  S_OBJVERW_CONFIGABLE_OBJECT* pRow = GetConfigableObjectRefFromLogAddr(static_cast<uint32_t>(lLogAdr));
  if (pRow == nullptr) return 0;
  if (pRow->ulActualCount > 0) pRow->ulActualCount--;
  if (pRow->ulActualCount == 0) pRow->pKel7ParZugriffeThis.setRaw(0);
  return static_cast<int32_t>(pRow->ulActualCount);
}

// Enters an object that an I/O driver owns instead of creating one. The row is found by
// ulTypLogAdr and must have a count above 0, otherwise nothing happens.
void CL_ObjVerwObjektContr::CreateSingleObjectWithVez2CompMgr(S_OBJVERW_CONFIGABLE_OBJECT*, uint32_t ulTypLogAdr,
                                                              uint32_t ulClassId) {
  S_OBJVERW_CONFIGABLE_OBJECT* pRow = GetConfigableObjectRefFromLogAddr(ulTypLogAdr);
  ICM* pCM = ObjVerwRuntime().GetIComponentManagerRef();
  if (pRow == nullptr || pRow->ulActualCount == 0 || pCM == nullptr) return;
  RTS_RESULT r = 99999;
  IBase* pInstance = pCM->ICMGetInstance(ulClassId, 0, &r);
  if (pInstance == nullptr) return;
  auto* pDrv = static_cast<ICmpIoDrv*>(pInstance->QueryInterface(pInstance, ITFID_ICmpIoDrv, &r));
  if (pDrv == nullptr) return;
  IoDrvInfo* pInfo = nullptr;
  // hSpecific carries the object as a raw 32-bit address, which is why it goes into the row
  // unconverted. With 0 or a failed call the row keeps what it had.
  if (pDrv->IIoDrvGetInfo(&pInfo) == ERR_OK && pInfo != nullptr && pInfo->hSpecific != 0)
    pRow->pKel7ParZugriffeThis.setRaw(pInfo->hSpecific);
  // Gives back the interface obtained by QueryInterface(); the row keeps only the object's
  // address, not the interface.
  pDrv->Release(pDrv);
}

// ---- parents, names, cycle time ---------------------------------------------------------

CL_Kel7ParZugriffe* CL_ObjVerwObjektContr::ObjektVonLogAdr(int32_t lLogAdr) {
  // Resolves in two steps. For 0x66020000 the first lookup may yield the type's controller, which
  // is then asked for instance 2; 0x66000000 has no instance bits and yields the controller
  // itself. The result is null if either step finds nothing.
  CL_Kel7ParZugriffe* p = ErmittleInstanzVonLogAdr(lLogAdr);
  if (p != nullptr && IstContr(p) && (static_cast<uint32_t>(lLogAdr) & 0x00FF0000u) != 0)
    p = p->ErmittleInstanzVonLogAdr(lLogAdr);
  return p;
}

void CL_ObjVerwObjektContr::VaterObjSetzen() {
  if (RuntimeReady()) {
    // The runtime hands out the pairs one by one from an index of its own, so that index must be
    // set back before the first read.
    ObjVerwRuntime().ResetReadObjAndParentObjIndex();
    S_LogicalAddress stObj{}, stParent{};
    bool bMore = true;
    while (bMore) {
      stObj = stParent = S_LogicalAddress{};
      bMore = ObjVerwRuntime().GetObjAndParentObjWithLogAdr(&stObj, &stParent);
      // The last pair can arrive together with bMore false and must still be linked; only an empty
      // object address along with bMore false ends the loop early.
      if (stObj.ulModuleType == 0 && !bMore) break;
      SetParentObject(stObj, stParent);
    }
  }
  // The second pass also runs without the runtime. It goes by the parent each object already has,
  // so parents that were not set from the runtime's pairs get their children as well.
  ForEachRowObject([this](CL_Kel7ParZugriffe* p) {
    if (!IstContr(p)) {
      SetChildrenObjects(p);
      return;
    }
    auto* pContr = static_cast<CL_ObjVerwBasisContr*>(p);
    // Walks every possible slot, not just the used ones; empty slots give null, which
    // SetChildrenObjects() ignores.
    for (int i = 0; i < pContr->GibMaxAnzahl(); i++) SetChildrenObjects(pContr->ErmittleInstanzVonIndexOT(i));
  });
}

// Links both directions, parent into child and child into parent. The parent may also be a device
// object that the registry's own lookup does not find; the child may not. If either is missing
// nothing is linked, and the result is 0 all the same.
int32_t CL_ObjVerwObjektContr::SetParentObject(S_LogicalAddress stChild, S_LogicalAddress stParent) {
  const int32_t lChild = CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stChild);
  const int32_t lParent = CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stParent);
  CL_Kel7ParZugriffe* pChild = ObjektVonLogAdr(lChild);
  if (pChild == nullptr) return 0;
  CL_Kel7ParZugriffe* pParent = ObjektVonLogAdr(lParent);
  if (pParent == nullptr) pParent = GeraeteObjekt(lParent);
  if (pParent == nullptr) return 0;
  pChild->SetObjParent(pParent);
  pParent->SetObjChildren(pChild);
  return 0;
}

// Children do not announce themselves, so the whole registry is searched for objects whose parent
// is pObj: the row objects and, for controllers, each of their instances.
void CL_ObjVerwObjektContr::SetChildrenObjects(CL_Kel7ParZugriffe* pObj) {
  if (pObj == nullptr) return;
  auto addIfChild = [pObj](CL_Kel7ParZugriffe* p) {
    if (p != nullptr && p->GetObjParent() == pObj) pObj->SetObjChildren(p);
  };
  ForEachRowObject([&](CL_Kel7ParZugriffe* p) {
    addIfChild(p);
    if (!IstContr(p)) return;
    auto* pContr = static_cast<CL_ObjVerwBasisContr*>(p);
    for (int i = 0; i < pContr->GibMaxAnzahl(); i++) addIfChild(pContr->ErmittleInstanzVonIndexOT(i));
  });
}

// Each record of the main component's extended configuration names the
// object its connector carries the address of.
int32_t CL_ObjVerwObjektContr::ObjNameSetzen() {
  // -1 tells that there is no runtime, 0 everything else. A name that could not be written does
  // not change the result and shows only in the debug output.
  if (!WithRuntime()) return -1;
  ObjVerwRuntime().WaitOnVezReady();
  if (!ObjVerwRuntime().IsConfigOK()) return 0;
  const int iCount = ObjVerwRuntime().GetExtendedConfigCount();
  const bool bDebug = CL_GlobalDebug::m_bGlobalDebug;
  for (int i = 0; i < iCount; i++) {
    IoConfigConnector* pConnector = nullptr;
    // One character longer than the name field and zeroed for each record, which leaves room for
    // the terminator and keeps the previous record's name from showing through.
    char acName[CL_ObjVerwRuntime::kExtendedConfigNameSize + 1] = {};
    if (!ObjVerwRuntime().GetExtendedConfigEntry(i, &pConnector, acName) || pConnector == nullptr) continue;
    const S_LogicalAddress st = ObjVerwRuntime().GetLogicalAddrFromConnector(pConnector);
    if (bDebug)
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 1, __LINE__,
                              "*** LogicalAddress[%d,%d,%d], ulIndex=%d, pConnector=%p, strName=\"%s\" => ",
                              st.ulModuleType, st.ulInstance, st.ulParameterId, i, static_cast<void*>(pConnector),
                              acName);
    // A record without a name leaves the object the name it has.
    if (CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(st) == cstLogAdrInvalid || acName[0] == '\0') {
      if (bDebug) CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 1, __LINE__, "NOT written!;");
      continue;
    }
    const int32_t lRet = SchreibObjIdName(st, acName);
    if (bDebug) CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 1, __LINE__, "written => lRet=%d;", lRet);
  }
  return 0;
}

void CL_ObjVerwObjektContr::SetzeCycleTime() {
  if (!ObjVerwRuntime().IsStarted() || !ObjVerwRuntime().IsConfigOK()) return;
  // Starts from the present value, and the static is written only when the read returns 0, so a
  // missing parameter keeps the earlier cycle time.
  int32_t lNs = s_lSercosCycleTimeNs;
  uint16_t usSize = 0, usType = 0;
  if (ObjVerwRuntime().GetParameterFromLogAdr({kSercos3ModuleType, 0, 1}, &lNs, sizeof lNs, &usSize, &usType) == 0)
    s_lSercosCycleTimeNs = lNs;
  if (m_pfnCorrectCycleTime != nullptr) m_pfnCorrectCycleTime(s_lSercosCycleTimeNs);
  // The range is checked after the correction function has run, so it applies to whatever value
  // stands then. Only 1 to 4 ms pass; 500000 ns, for example, is replaced by 1000000.
  if (s_lSercosCycleTimeNs < 1000000 || s_lSercosCycleTimeNs > 4000000) {
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 1, __LINE__,
                              "ERROR: OUT OF BOUNDS s_lSercosCycleTimeNs=%d\n", s_lSercosCycleTimeNs);
    s_lSercosCycleTimeNs = 1000000;
  }
  // Integer division drops the fraction: 2500000 ns gives 2. Thanks to the range check above the
  // result lies between 1 and 4 and is never 0.
  s_lSercosCycleTime = s_lSercosCycleTimeNs / 1000000;
}

// ---- naming and addresses ------------------------------------------------------------------

int32_t CL_ObjVerwObjektContr::SchreibObjTypName(int lLogAdr, const char* pcName) {
  // Address 0 writes the registry's own name, and only there is the length checked: -203 means too
  // long. A null name skips the check and is passed on.
  if (lLogAdr == 0) {
    if (pcName != nullptr && strlen(pcName) > CL_ObjVerwIdContr::kTypNameMax) return -203;
    return CL_Kel7Name::SchreibName(0, pcName);
  }
  CL_Kel7ParZugriffe* p = ErmittleInstanzVonIndexOT(GibIndex(lLogAdr));
  if (p == nullptr) return -202;
  // Only the type byte is passed on, so an address with instance or parameter bits still names the
  // type: 0x12030004 becomes 0x12000000.
  return p->SchreibName(static_cast<int>(static_cast<uint32_t>(lLogAdr) & 0xFF000000u), pcName);
}

int32_t CL_ObjVerwObjektContr::SchreibObjIdName(S_LogicalAddress stLogAdr, const char* pcName) {
  const int32_t lLogAdr = CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr);
  if (lLogAdr == cstLogAdrInvalid) return -1;
  // The parameter bits are cut off, because the name belongs to the object: 0x12030004 becomes
  // 0x12030000.
  const int32_t lObj = static_cast<int32_t>(static_cast<uint32_t>(lLogAdr) & 0xFFFF0000u);
  // Device objects are asked first; the pointer table is used only for addresses that no device
  // object answers.
  if (CL_Kel7ParZugriffe* pDevice = GeraeteObjekt(lObj)) return pDevice->SchreibName(lObj, pcName);
  CL_Kel7ParZugriffe* p = ErmittleInstanzVonIndexOT(GibIndex(lObj));
  if (p == nullptr) return -202;
  return p->SchreibName(lObj, pcName);
}

// Unlike the type and object variants, this passes the whole address on, since the parameter bits
// say which parameter gets the name.
int32_t CL_ObjVerwObjektContr::SchreibParIdName(int lLogAdr, const char* pcName) {
  CL_Kel7ParZugriffe* p = ErmittleInstanzVonIndexOT(GibIndex(lLogAdr));
  if (p == nullptr) return -202;
  printf("index ok\n");
  return p->SchreibName(lLogAdr, pcName);
}

bool CL_ObjVerwObjektContr::TestLogAdr(int lLogAdr) const {
  const uint32_t ul = static_cast<uint32_t>(lLogAdr);
  return (ul & 0x00FF0000u) != 0 || (ul >> 24) <= static_cast<uint32_t>(kMaxTypes);
}

// Hands out the addresses of a type's instances one per call. With a count of 2, 0x50000007 gives
// 0x50010007 after a reset, then 0x50020007, then -210. The instance bits of lLogAdr must be 0, as
// the number is added to them. There is one counter for the registry, so a walk has to be finished
// before another begins.
int32_t CL_ObjVerwObjektContr::GibTypeParAdr(int32_t lLogAdr, bool bReset) {
  if (bReset) m_ulGibTypeParAdrCount = 1;
  S_OBJVERW_CONFIGABLE_OBJECT* pRow = GetConfigableObjectRefFromLogAddr(static_cast<uint32_t>(lLogAdr));
  if (pRow == nullptr || m_ulGibTypeParAdrCount > pRow->ulActualCount) {
    // Only an unknown type is reported. Running past the last instance is the normal end of a walk
    // and returns -210 without a message.
    if (pRow == nullptr && g_pDiag != nullptr) {
      char ac[20];
      snprintf(ac, sizeof ac, "GTP L=%08X", static_cast<unsigned>(lLogAdr));
      g_pDiag->InsertMsg(CL_Diag::kCodeSoftwareError, 0, ac);
    }
    return -210;
  }
  const int32_t lAdr = static_cast<int32_t>(static_cast<uint32_t>(lLogAdr) + (m_ulGibTypeParAdrCount << 16));
  m_ulGibTypeParAdrCount++;
  return lAdr;
}

void CL_ObjVerwObjektContr::SetVaterSohnDiagMsg(int, int32_t lParentLogAdr, int32_t lSourceLogAdr, char cChar) {
  if (g_pDiag == nullptr) return;
  const uint32_t ul = static_cast<uint32_t>(lParentLogAdr);
  char ac[24];
  // Shows the parent's type byte and instance in hex, followed by the given character: 0x66020000
  // with 'A' reads "Parent=6602A".
  snprintf(ac, sizeof ac, "Parent=%02X%02X%c", (ul >> 24) & 0xFF, (ul >> 16) & 0xFF, cChar);
  g_pDiag->InsertMsg(kCodeFaultyObjType, lSourceLogAdr, ac);
}

// ---- applications -----------------------------------------------------------------------------

// The applications wait for the first run-up of the Sercos III bus, in
// steps of a second, at most ten minutes. The limit counts on the system
// tick: the bus's own time base stands still until the bus runs, so a
// run-up that never ends would hold the boot for ever.
void CL_ObjVerwObjektContr::WaitForSercosRunUp() {
  // Without a linked Sercos III master there is no run-up to wait for.
  if (m_pfnSercosRunUpInProgress == nullptr) return;
  const int lRate = sysClkRateGet();
  // One second in ticks. The system clock's own rate is used when the board function gives no
  // positive value.
  const int lStep = QuorvaneSysClkRate(0) > 0 ? QuorvaneSysClkRate(0) : lRate;
  const ULONG ulStart = tickGet();
  while (m_pfnSercosRunUpInProgress()) {
    // The unsigned difference stays right when the tick counter wraps, and the 64-bit product
    // keeps long waits from overflowing. At 1000 ticks per second 600001 ticks give 600001 ms, the
    // first value beyond the limit.
    const uint64_t ullMs = static_cast<uint64_t>(tickGet() - ulStart) * 1000u / static_cast<uint64_t>(lRate);
    if (ullMs > kSercosRunUpLimitMs) {
      if (g_pDiag != nullptr) g_pDiag->InsertMsg(kCodeSercosRunUp, kVezTypLogAdr, "AutoRunTimeout");
      // Running out of time only ends the wait; StartIECTasks() goes on and starts the
      // applications without the bus.
      return;
    }
    taskDelay(lStep);
  }
}

int32_t CL_ObjVerwObjektContr::StartIECTasks() {
  // The controller object is needed because it holds the AutoRun parameter; without it, in a
  // minimal boot or without the runtime nothing is started.
  CL_Kel7ParZugriffe* pController = m_pfnController != nullptr ? m_pfnController() : nullptr;
  if (!WithRuntime() || !FullBoot() || pController == nullptr) return 0;
  // Starts at 0, so a read that delivers nothing leaves the applications stopped.
  int32_t lAutoRun = 0;
  pController->LesePar(kLogAdrQuorvane | kParAutoRun, &lAutoRun);
  WaitForSercosRunUp();
  ObjVerwRuntime().WaitOnVezReady();
  // Stands before the AutoRun test on purpose of order: the events are replaced even when no
  // application is to be started here.
  ObjVerwRuntime().ReplaceExternVezEvents();
  ICmpApp* pApp = ObjVerwRuntime().GetICmpAppRef();
  if (!ObjVerwRuntime().IsConfigOK() || lAutoRun != 1 || pApp == nullptr) return 0;
  RTS_RESULT r = ERR_FAILED;
  // Ends at the last application or at the first result other than ERR_OK. r starts as a failure,
  // so the loop is entered only if the first call reports success.
  for (APPLICATION* p = pApp->IAppGetFirstApp(&r); p != nullptr && r == ERR_OK; p = pApp->IAppGetNextApp(p, &r)) {
    pApp->IAppStartApplication(p);
    ICmpLog* pLog = ObjVerwRuntime().GetICmpLogOrimRef();
    if (pLog != nullptr)
      pLog->ILogAdd(nullptr, ObjVerwRuntime().GetOrimComponentId(), LOG_INFO, 0, 10,
                    "Application <%s> started", p->szName);
    if (g_pDiag != nullptr) g_pDiag->InsertMsg(kCodeAutoStart, kVezTypLogAdr, GLOBAL_MSG_TYPE_1);
  }
  return 0;
}

// ---- show ---------------------------------------------------------------------------------------

void CL_ObjVerwObjektContr::ShowActivKonfig() {
  printf("CL_ObjVerwObjektContr::ShowActivKonfig\n=========================================\n");
  printf("GetHwIndex() %d\n", GetHwIndex());
  S_OBJVERW_TARGET_CONFIGABLE_OBJECTS* pTarget = Target();
  if (pTarget == nullptr) return;
  printf("ptargetObject->ulConfigableObjectCount =%u\n", pTarget->ulConfigableObjectCount);
  for (uint32_t i = 0; i < pTarget->ulConfigableObjectCount; i++) {
    const S_OBJVERW_CONFIGABLE_OBJECT& st = pTarget->arrConfigableObjects.get()[i];
    // Only types with a configured count appear; ShowTab() prints the rest as well.
    if (st.ulActualCount > 0) printf("Typename: %s Count: %u\n", st.pcTypeName.get(), st.ulActualCount);
  }
}

void CL_ObjVerwObjektContr::ShowParentChildren() {
  printf("CL_ObjVerwObjektContr::ShowActivKonfig\n=========================================\n");
  printf("GetHwIndex() %d\n", GetHwIndex());
  ForEachRowObject([](CL_Kel7ParZugriffe* p) { p->ShowParentChildren(); });
}

// The address only sets the index in the heading; the dump covers all rows of the variant.
void CL_ObjVerwObjektContr::ShowTab(int lLogAdr) {
  printf("CL_ObjVerwObjektContr::ShowTab %d\n", GibIndex(lLogAdr));
  if (m_pAllConfigableObjects == nullptr) return;
  printf("m_pAllConfigableObjects->ulTargetCount = %u\n", m_pAllConfigableObjects->ulTargetCount);
  S_OBJVERW_TARGET_CONFIGABLE_OBJECTS* pTarget = Target();
  if (pTarget == nullptr) return;
  printf("ptargetObject->pcTargetName = %s\n", pTarget->pcTargetName.get());
  printf("ptargetObject->ulConfigableObjectCount = %u\n", pTarget->ulConfigableObjectCount);
  // The size of the whole row array, not of the pointer: 88 rows of 48 bytes give 4224.
  printf("sizeof(ptargetObject->arrConfigableObjects) = %u\n",
         static_cast<unsigned>(pTarget->ulConfigableObjectCount * sizeof(S_OBJVERW_CONFIGABLE_OBJECT)));
  for (uint32_t i = 0; i < pTarget->ulConfigableObjectCount; i++) {
    const S_OBJVERW_CONFIGABLE_OBJECT& st = pTarget->arrConfigableObjects.get()[i];
    printf("ulObjIndex = %u\npConfigableObject = %p\n", i, static_cast<const void*>(&st));
    // A row without a type name has not been filled, so its other fields are not printed.
    if (!st.pcTypeName) {
      printf("Members of pConfigableObject not set\n");
      continue;
    }
    printf("pConfigableObject->ulActualCount = %u\npConfigableObject->ulCountMin = %u\n"
           "pConfigableObject->ulCountMax = %u\npConfigableObject->ulCountMaxMax = %u\n"
           "pConfigableObject->pcTypeName = %s\npConfigableObject->ulParentCount = %u\n"
           "pConfigableObject->ulParaMaxCount = %u\npConfigableObject->ulParIdMax = %u\n"
           "pConfigableObject->ulTypeCode = 0x%x\npConfigableObject->ulConTypeCode = 0x%x\n"
           "pConfigableObject->pKel7ParZugriffeThis = %p\n",
           st.ulActualCount, st.ulCountMin, st.ulCountMax, st.ulCountMaxMax, st.pcTypeName.get(), st.ulParentCount,
           st.ulParaMaxCount, st.ulParIdMax, st.ulTypeCode, st.ulConTypeCode,
           static_cast<void*>(st.pKel7ParZugriffeThis.get()));
    if (CL_Kel7ParZugriffe* p = st.pKel7ParZugriffeThis.get()) {
      p->ShowProperties(static_cast<int>(st.ulTypeCode));
      p->ShowTab();
    }
  }
}

// ---- shell ------------------------------------------------------------------------------------

namespace {

// Shell commands can be typed before the registry exists, so each one that uses it asks here first
// and returns -1 if the answer is true.
bool NoRegistry() {
  if (g_pObjVerwObjektContr != nullptr) return false;
  printf("No g_pObjVerwObjektContr!\n");
  return true;
}

}  // namespace

extern "C" {

int ShowActivConfig(void) {
  if (NoRegistry()) return -1;
  g_pObjVerwObjektContr->ShowActivKonfig();
  return 0;
}

// Flag 0 dumps the registry's type table; any other value shows the object at the address.
int ShowTab(int lLogAdr, int lFlag) {
  if (NoRegistry()) return -1;
  if (lFlag == 0) {
    g_pObjVerwObjektContr->ShowTab(lLogAdr);
    return 0;
  }
  CL_Kel7ParZugriffe* p = g_pObjVerwObjektContr->ErmittleInstanzVonLogAdr(lLogAdr);
  // Printed before the null test, so an address without an object shows up as a null pointer
  // instead of no output.
  printf("pObj %p\n", static_cast<void*>(p));
  if (p != nullptr) p->ShowTab();
  return 0;
}

int ShowParTab(int lLogAdr, int lMode) {
  if (NoRegistry()) return -1;
  if (lMode == 0) {
    g_pObjVerwObjektContr->ShowParTab(lLogAdr, lMode);
    return 0;
  }
  CL_Kel7ParZugriffe* p = g_pObjVerwObjektContr->ErmittleInstanzVonLogAdr(lLogAdr);
  printf("pObj %p\n", static_cast<void*>(p));
  if (p != nullptr) p->ShowParTab(lLogAdr, lMode);
  return 0;
}

int ShowPar(int lLogAdr) {
  if (NoRegistry()) return -1;
  g_pObjVerwObjektContr->ShowProperties(lLogAdr);
  return 0;
}

// Address 0 shows the relations of all row objects, any other address those of one object.
int ShowParent(int lLogAdr) {
  if (NoRegistry()) return -1;
  if (lLogAdr == 0) {
    g_pObjVerwObjektContr->ShowParentChildren();
    return 0;
  }
  CL_Kel7ParZugriffe* p = g_pObjVerwObjektContr->ErmittleInstanzVonLogAdr(lLogAdr);
  printf("pObj %p\n", static_cast<void*>(p));
  if (p != nullptr) p->ShowParentChildren();
  return 0;
}

// Needs no registry, so it can be called before the start-up. ObjNameSetzen() reads the debug flag
// once at its beginning, so a call made during its loop has no effect on that run's per-record
// messages.
int ObjVerwDebugObjNameSetzen(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModule, 8);
  CL_GlobalDebug::SetModuleMask(kDebugComponent, kDebugModule, 0xFFFFFFFE);
  return 0;
}

}  // extern "C"
