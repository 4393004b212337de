#include "NvramController.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

#include "Diag.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "NvramAppl.h"
#include "NvramLog.h"
#include "NvramNeighbours.h"
#include "NvramSegment.h"
#include "NvramTest.h"

CL_NvramController* g_pNvramController = nullptr;

GLOBAL_SEAM_DEFINE(CL_NvramController, m_pfnRecordIecCall, "IEC call recorder", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_NvramController, m_pfnUsvObjectConfigured, "UPS object", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_NvramController, m_pfnUsvCreateTask, "UPS object", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_NvramNeighbours, m_pfnObjNames, "object registry", 7, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_NvramNeighbours, m_pfnReadRegistryPar, "object registry", 7, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_NvramNeighbours, m_pfnControllerLogAdr, "controller object", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_NvramNeighbours, m_pfnControllerName, "controller object", 8, E_SeamNeed::AtBootEnd);

namespace {

// The controller's device, which owns the board's segment.
constexpr uint32_t kTypControllerDevice = 0x82000000u;

char* AllocRamSegment(int lSize) { return new (std::nothrow) char[static_cast<size_t>(lSize)](); }

}  // namespace

GLOBAL_SEAM_DEFINE_DEFAULT(CL_NvramController, m_pfnAllocRamSegment, AllocRamSegment, "NVRAM controller", 18);

namespace {

constexpr int kDebugComponent = 26;
constexpr int kDebugModuleController = 2;
constexpr int kDebugModuleSegment = 8;
constexpr int kMsgSizeParameter = 152;
constexpr int kMsgSoftware = 307;
constexpr int32_t kLogAdrRetainSizeParameter = 0x3A00002D;
constexpr int32_t kParRetainSize = 0x3F;
constexpr int kPriorityHighest = 20;

#define NVRAM_DEBUG(...)                                                                                   \
  do {                                                                                                     \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                    \
      CL_GlobalDebug::Insert(kDebugComponent, kDebugModuleController, 5, __LINE__, __VA_ARGS__);           \
  } while (0)

char* AddressOf(int lAddr) {
  return reinterpret_cast<char*>(static_cast<uintptr_t>(static_cast<uint32_t>(lAddr)));
}

int IntOf(const char* pc) { return static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pc))); }

// The closed ranges [start, start + size] overlap or touch.
bool RangesMeet(const char* pcStart, int64_t llSize, const CL_NvramSegment* pSeg) {
  const int64_t llA = reinterpret_cast<intptr_t>(pcStart);
  const int64_t llB = reinterpret_cast<intptr_t>(pSeg->GetNvramSegStartAddress());
  return llA <= llB + pSeg->GetNvramSize() && llB <= llA + llSize;
}

int SwitchDebug(int lModule, bool bOn) {
  CL_GlobalDebug::SetGlobalDebug(bOn);
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, lModule, bOn ? 255 : 0);
  return 0;
}

}  // namespace

CL_NvramController::CL_NvramController()
    : m_pwNvramBootState(&m_uwInnerBootState), m_pwNvramBootStateCRC(&m_uwInnerBootStateCRC) {
  g_pNvramController = this;
  CL_NvramSegment::RegisterClass();
}

CL_NvramController::~CL_NvramController() {
  for (CL_NvramSegment* p : m_vecSegments) delete p;
  if (g_pNvramController == this) g_pNvramController = nullptr;
}

int CL_NvramController::RegisterSegment(int lStartAddr, unsigned int ulSize, int lPriority, int lLogAdr,
                                        CL_NvramTest* pLogTest, CL_NvramTest* pApplTest) {
  if (m_ulRegisterEnable == 0) return kErrRegistrationOff;
  char* pcStart = AddressOf(lStartAddr);
  // No memory, or no room for the log's header: nothing to register, and
  // nothing may be written there.
  if (pcStart == nullptr || ulSize < static_cast<unsigned int>(CL_NvramSegment::kMinSize) ||
      ulSize > static_cast<unsigned int>(INT_MAX))
    return kErrSize;
  for (const CL_NvramSegment* p : m_vecSegments)
    if (RangesMeet(pcStart, ulSize, p)) return kErrOverlap;
  auto* pSeg = new CL_NvramSegment(pcStart, static_cast<int>(ulSize), lPriority, lLogAdr);
  auto it = std::upper_bound(m_vecSegments.begin(), m_vecSegments.end(), pSeg,
                             [](const CL_NvramSegment* a, const CL_NvramSegment* b) {
                               if (a->GetPriority() != b->GetPriority()) return a->GetPriority() < b->GetPriority();
                               return a->GetNvramSize() < b->GetNvramSize();
                             });
  m_vecSegments.insert(it, pSeg);
  if (pLogTest != nullptr) pSeg->GetNvramLog()->SetNvramTest(pLogTest);
  if (pApplTest != nullptr) pSeg->GetNvramAppl()->SetNvramTest(pApplTest);
  SetBootStateAddr(lLogAdr);
  NVRAM_DEBUG("RegisterSegment 0x%x %u prio %d adr 0x%x\n", static_cast<unsigned>(lStartAddr), ulSize, lPriority,
              static_cast<unsigned>(lLogAdr));
  return 0;
}

void CL_NvramController::Software(const char* pcText) const {
  if (g_pDiag != nullptr) g_pDiag->InsertMsgText(kMsgSoftware, ControllerLogAdr(), GLOBAL_MSG_TYPE_0X4000, pcText);
}

int32_t CL_NvramController::ControllerLogAdr() const {
  return CL_NvramNeighbours::m_pfnControllerLogAdr != nullptr ? CL_NvramNeighbours::m_pfnControllerLogAdr() : 0;
}

int CL_NvramController::InitQuorvane() {
  if (m_vecSegments.size() != 1) {
    Software("CL_NvramContr::InitQuorvane entries!=1");
    return 0;
  }
  CL_NvramSegment* pSeg = m_vecSegments.front();
  if (!pSeg->NvramSegTestnReset()) {
    // The NVRAM cannot be trusted: this run keeps its data in RAM.
    char* pcRam = m_pfnAllocRamSegment != nullptr ? m_pfnAllocRamSegment(kRamSegmentBytes) : nullptr;
    pSeg = nullptr;
    if (pcRam != nullptr &&
        RegisterSegment(IntOf(pcRam), kRamSegmentBytes, kRamSegmentPriority, 0, nullptr, nullptr) == 0)
      pSeg = FindSegment(pcRam);
    if (pSeg == nullptr) {
      Software("CL_NvramContr::InitQuorvane no Segment found");
      return 0;
    }
    pSeg->NvramSegTestnReset();
  }
  m_pActualSegment = pSeg;
  pSeg->SetActive(true);
  if (m_pfnUsvObjectConfigured != nullptr && m_pfnUsvObjectConfigured()) {
    if (m_pfnUsvCreateTask != nullptr) m_pfnUsvCreateTask();
    if (pSeg->GetLogAdr() == kLogAdrUsv && pSeg->GetNvramStateOk()) {
      CL_NvramTest* pLogTest = pSeg->GetNvramLog() != nullptr ? pSeg->GetNvramLog()->m_pNvramTestLog : nullptr;
      CL_NvramTest* pApplTest = pSeg->GetNvramAppl() != nullptr ? pSeg->GetNvramAppl()->GetNvramTest() : nullptr;
      const bool bLog = pLogTest == nullptr || pLogTest->MemTestOk();
      const bool bAppl = pApplTest == nullptr || pApplTest->MemTestOk();
      pSeg->SetNvramStateOk(bLog && bAppl);
    }
  }
  if (CL_NvramNeighbours::ObjNames({}, nullptr, nullptr)) {
    if (pSeg->GetLogAdr() == 0) {
      snprintf(m_szActualSegmentName, sizeof m_szActualSegmentName, "Nvram Simulation");
    } else {
      const S_LogicalAddress st = CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(pSeg->GetLogAdr());
      const char* pcType = nullptr;
      const char* pcName = nullptr;
      CL_NvramNeighbours::ObjNames(st, &pcType, &pcName);
      // An application whose configuration holds no controller leaves
      // the registry no name for it: the controller's segment then takes
      // the controller's own name, as without an application, so that
      // retain images name one source either way.
      if ((pcName == nullptr || pcName[0] == '\0') && CL_NvramNeighbours::m_pfnControllerName != nullptr &&
          (static_cast<uint32_t>(pSeg->GetLogAdr()) & 0xFF000000u) == kTypControllerDevice) {
        const char* pcOwn = CL_NvramNeighbours::m_pfnControllerName();
        if (pcOwn != nullptr) pcName = pcOwn;
      }
      // The text holds 47 characters: more of a name than that is cut.
      snprintf(m_szActualSegmentName, sizeof m_szActualSegmentName, "%s.%.40s", pcType != nullptr ? pcType : "",
               pcName != nullptr ? pcName : "");
    }
  }
  pSeg->SetNvramBootState(pSeg->GetNvramStateOk());
  NVRAM_DEBUG("InitQuorvane active %s ok %d\n", m_szActualSegmentName, pSeg->GetNvramStateOk() ? 1 : 0);
  return 0;
}

void CL_NvramController::SetNvramTest(int lLogAdr, CL_NvramTest* pLogTest, CL_NvramTest* pApplTest) {
  CL_NvramSegment* pSeg = FindSegment(lLogAdr);
  if (pSeg == nullptr) return;
  if (pLogTest != nullptr) pSeg->GetNvramLog()->SetNvramTest(pLogTest);
  if (pApplTest != nullptr) pSeg->GetNvramAppl()->SetNvramTest(pApplTest);
}

int CL_NvramController::SetBootStateAddr(int lLogAdr) {
  if (lLogAdr != kLogAdrBoardNvram) return kErrNotBootStateAddr;
  CL_NvramSegment* pSeg = FindSegment(lLogAdr);
  if (pSeg == nullptr) return kErrNoBootStateSegment;
  const int lEnd = pSeg->GetNvramLog()->GetSize() + pSeg->GetNvramAppl()->GetSize() - 4;
  // The words need room of their own behind a segment that still holds
  // the log's header: otherwise they would lie under the log or the area.
  if (lEnd > pSeg->GetNvramSize() || lEnd < CL_NvramSegment::kMinSize) return kErrBootStateRoom;
  char* pcStart = pSeg->GetNvramSegStartAddress();
  m_pwNvramBootState = reinterpret_cast<uint16_t*>(pcStart + lEnd);
  m_pwNvramBootStateCRC = reinterpret_cast<uint16_t*>(pcStart + lEnd + 2);
  pSeg->SetNvramSize(lEnd);
  return 0;
}

CL_NvramSegment* CL_NvramController::FindSegmentPriority(int lPriority) const {
  if (lPriority == 0) return nullptr;
  for (auto it = m_vecSegments.rbegin(); it != m_vecSegments.rend(); ++it)
    if ((*it)->GetPriority() == lPriority) return *it;
  return nullptr;
}

CL_NvramSegment* CL_NvramController::FindSegment(int lLogAdr) const {
  if (lLogAdr == 0) return nullptr;
  for (auto it = m_vecSegments.rbegin(); it != m_vecSegments.rend(); ++it)
    if ((*it)->GetLogAdr() == lLogAdr) return *it;
  return nullptr;
}

CL_NvramSegment* CL_NvramController::FindSegment(char* pcStartAddr) const {
  if (pcStartAddr == nullptr) return nullptr;
  for (auto it = m_vecSegments.rbegin(); it != m_vecSegments.rend(); ++it)
    if ((*it)->GetNvramSegStartAddress() == pcStartAddr) return *it;
  return nullptr;
}

CL_NvramSegment* CL_NvramController::FindActiveSegment() const {
  for (auto it = m_vecSegments.rbegin(); it != m_vecSegments.rend(); ++it)
    if ((*it)->IsActive()) return *it;
  return nullptr;
}

CL_NvramSegment* CL_NvramController::last(int lPriority) const {
  if (m_vecSegments.empty()) return nullptr;
  for (auto it = m_vecSegments.rbegin(); it != m_vecSegments.rend(); ++it)
    if ((*it)->GetPriority() <= lPriority) return *it;
  return m_vecSegments.front();
}

CL_NvramSegment* CL_NvramController::At(int lIndex) const {
  return lIndex >= 0 && lIndex < GetSegmentCount() ? m_vecSegments[static_cast<size_t>(lIndex)] : nullptr;
}

int CL_NvramController::GetSegmentSize(int lIndex) const {
  CL_NvramSegment* p = At(lIndex);
  return p != nullptr ? p->GetNvramSize() : 0;
}

char* CL_NvramController::GetSegmentAddr(int lIndex) const {
  CL_NvramSegment* p = At(lIndex);
  return p != nullptr ? p->GetNvramSegStartAddress() : nullptr;
}

int CL_NvramController::GetSegmentApplSize(int lIndex) const {
  CL_NvramSegment* p = At(lIndex);
  return p != nullptr ? p->GetNvramAppl()->GetSize() : kErrIndex;
}

int CL_NvramController::GetSegmentApplSize(char* pcStartAddr) const {
  CL_NvramSegment* p = FindSegment(pcStartAddr);
  return p != nullptr ? p->GetNvramAppl()->GetSize() : 0;
}

int CL_NvramController::GetSegmentSizeLogAddr(int lLogAdr) const {
  CL_NvramSegment* p = FindSegment(lLogAdr);
  return p != nullptr ? p->GetNvramSize() : 0;
}

char* CL_NvramController::GetSegmentAddrLogAddr(int lLogAdr) const {
  CL_NvramSegment* p = FindSegment(lLogAdr);
  return p != nullptr ? p->GetNvramSegStartAddress() : nullptr;
}

int CL_NvramController::GetSegmentApplSizeLogAddr(int lLogAdr) const {
  CL_NvramSegment* p = FindSegment(lLogAdr);
  return p != nullptr ? p->GetNvramAppl()->GetSize() : 0;
}

int CL_NvramController::GetMaxSegmentApplSize(int lPriority) const {
  CL_NvramSegment* p = lPriority == kPriorityHighest ? (m_vecSegments.empty() ? nullptr : m_vecSegments.back())
                                                     : last(lPriority);
  return p != nullptr ? p->GetNvramAppl()->GetSize() : 0;
}

char* CL_NvramController::GetMaxSegmentAddr(int lPriority) const {
  CL_NvramSegment* p = lPriority == kPriorityHighest ? (m_vecSegments.empty() ? nullptr : m_vecSegments.back())
                                                     : last(lPriority);
  return p != nullptr ? p->GetNvramSegStartAddress() : nullptr;
}

bool CL_NvramController::CheckNvramSegmentActive(int lLogAdr) const {
  CL_NvramSegment* p = FindSegment(lLogAdr);
  return p != nullptr && p->IsActive();
}

bool CL_NvramController::GetActualNvramState() const {
  return m_pActualSegment != nullptr && m_pActualSegment->GetNvramStateOk();
}

bool CL_NvramController::GetActualReadNvramBootState() const {
  return m_pActualSegment != nullptr && m_pActualSegment->ReadNvramBootState();
}

int CL_NvramController::SetActualNvramSegBootState(bool b) {
  if (m_pActualSegment == nullptr) return kErrNoActiveSegment;
  m_pActualSegment->SetNvramBootState(b);
  return 0;
}

int CL_NvramController::GetActualNvramSize() const {
  return m_pActualSegment != nullptr ? m_pActualSegment->GetNvramSize() : 0;
}

char* CL_NvramController::GetActualNvramSegStartAddr() const {
  return m_pActualSegment != nullptr ? m_pActualSegment->GetNvramSegStartAddress() : nullptr;
}

int CL_NvramController::GetActualNvramSegApplSize() const {
  return m_pActualSegment != nullptr ? m_pActualSegment->GetNvramAppl()->GetSize() : 0;
}

char* CL_NvramController::GetActiveSegmentApplStartAddr() const {
  return m_pActualSegment != nullptr ? m_pActualSegment->GetNvramAppl()->GetStartAdr() : nullptr;
}

CL_NvramLog* CL_NvramController::GetActiveSegmentLog() const {
  return m_pActualSegment != nullptr ? m_pActualSegment->GetNvramLog() : nullptr;
}

int CL_NvramController::SetApplSize(int lSize, int lIndex) {
  CL_NvramSegment* p = At(lIndex);
  return p != nullptr ? p->SetNvramApplSize(lSize) : kErrIndex;
}

int CL_NvramController::SetApplSize(int lSize, char* pcStartAddr) {
  CL_NvramSegment* p = FindSegment(pcStartAddr);
  return p != nullptr ? p->SetNvramApplSize(lSize) : 0;
}

int CL_NvramController::CheckParActualNvramSize(int lSize) {
  if (m_pActualSegment == nullptr || m_pActualSegment->GetNvramSize() == lSize) return 0;
  CheckNvramRetainParameterDiagMsg(static_cast<uint8_t>(static_cast<uint32_t>(m_pActualSegment->GetLogAdr()) >> 24));
  return m_pActualSegment->GetNvramSize() < lSize ? kErrSegmentSmaller : kErrSegmentLarger;
}

void CL_NvramController::CheckNvramRetainParameterDiagMsg(uint8_t ucTypeByte) {
  int32_t lShown = 0;
  if (m_pActualSegment != nullptr) {
    if (ucTypeByte == static_cast<uint32_t>(kLogAdrBoardNvram) >> 24)
      lShown = ControllerLogAdr() != 0 ? (ControllerLogAdr() | kParRetainSize) : 0;
    else
      lShown = kLogAdrRetainSizeParameter;
  }
  char ac[16];
  snprintf(ac, sizeof ac, "L=%08x", static_cast<unsigned>(lShown));
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(kMsgSizeParameter, ControllerLogAdr(), GLOBAL_MSG_TYPE_DEFAULT, ac);
}

bool CL_NvramController::GetNVRamStatus() {
  const bool b = g_pNvramController != nullptr && g_pNvramController->GetActualNvramState();
  if (m_pfnRecordIecCall != nullptr) {
    const unsigned char uc = b ? 1 : 0;
    m_pfnRecordIecCall("GetNVRamStatus", &uc, 1);
  }
  return b;
}

int CL_NvramController::AddExternalNvramLog(int) { return 0; }

int CL_NvramController::AddExternalNvramLog(int lLogAdr, int lLogAdrLent) {
  CL_NvramSegment* pSeg = FindSegment(lLogAdr);
  CL_NvramSegment* pLender = FindSegment(lLogAdrLent);
  if (pSeg != nullptr && pLender != nullptr) {
    pSeg->SetNvramLogRef(pLender->GetNvramLog());
    pSeg->SetLogAdrNewNvramLog(lLogAdrLent);
  }
  // The UPS's segment lends its log away and keeps the whole memory for
  // its area.
  if (lLogAdr == kLogAdrUsv && pSeg != nullptr) {
    pSeg->GetNvramAppl()->SetStartAddr(pSeg->GetNvramSegStartAddress());
    pSeg->GetNvramAppl()->SetSize(pSeg->GetNvramSize());
  }
  return 0;
}

int CL_NvramController::RestoreNvramLog(int lLogAdr) {
  CL_NvramSegment* pSeg = FindSegment(lLogAdr);
  if (pSeg != nullptr && pSeg->GetSavedNvramLog() != nullptr) pSeg->SetNvramLogRef(pSeg->GetSavedNvramLog());
  return 0;
}

void CL_NvramController::ShowAllNvramSegments() const {
  printf("Show all registered Nvram-Segments!\n");
  printf("ActualSegment        = %s\n", m_szActualSegmentName);
  printf("m_pwNvramBootState    = %p (0x%04x)\n", static_cast<void*>(m_pwNvramBootState), *m_pwNvramBootState);
  printf("m_pwNvramBootStateCRC = %p (0x%04x)\n", static_cast<void*>(m_pwNvramBootStateCRC), *m_pwNvramBootStateCRC);
  for (int i = 0; i < GetSegmentCount(); i++) m_vecSegments[static_cast<size_t>(i)]->Show(i + 1);
  fflush(stdout);
}

extern "C" {

int GetNvramSize(void) { return g_pNvramController != nullptr ? g_pNvramController->GetActualNvramSize() : 0; }

int GetNvramStartAdr(void) {
  return g_pNvramController != nullptr ? IntOf(g_pNvramController->GetActualNvramSegStartAddr()) : 0;
}

int GetApplStartAddr(void) {
  return g_pNvramController != nullptr ? IntOf(g_pNvramController->GetActiveSegmentApplStartAddr()) : -1;
}

int NvramShow(void) {
  if (g_pNvramController != nullptr) g_pNvramController->ShowAllNvramSegments();
  return 0;
}

int NvramDebugLowOn(void) { return SwitchDebug(kDebugModuleController, true); }
int NvramDebugLowOff(void) { return SwitchDebug(kDebugModuleController, false); }
int NvramSegmentDebugLowOn(void) { return SwitchDebug(kDebugModuleSegment, true); }
int NvramSegmentDebugLowOff(void) { return SwitchDebug(kDebugModuleSegment, false); }

}  // extern "C"
