/*
 * Records the run-up of the Sercos II master and writes the record as tagged text. The phase-2
 * callback replaces the whole record with a new snapshot of the slaves, and the phase-3 callback
 * adds its start time to that snapshot, so the two belong in this order. One binary semaphore
 * guards the shared record; a save copies the record under it and formats the copy after releasing
 * it. The phase-1 and phase-4 callbacks only log.
 */
#include "SercosConfigInfo.h"

#include <cstring>
#include <memory>
#include <new>

#include "GlobalDebug.h"
#include "Sercos.h"
#include "Sercos3ConfigInfo.h"
#include "SercosSlave.h"
#include "TimeConvert.h"
#include "TimeMs.h"
#include "card.h"
#include "taskLib.h"

#define SCI_LOG(level, ...)                                                                                       \
  do {                                                                                                            \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                           \
      CL_GlobalDebug::Insert(CL_SercosConfigInfo::kDebugModule, CL_SercosConfigInfo::kDebugSubmodule, level,      \
                             __LINE__, __VA_ARGS__);                                                              \
  } while (0)

namespace {

using Record = CL_SercosConfigInfo::tSercosConfigInfo;
using Entry = CL_SercosConfigInfo::tSercosConfigInfoEntry;

// At most 40 characters of a slave's text.
void CopyText(char (&acDest)[CL_SercosConfigInfo::kText], const char* pcSource) {
  // The search stops after 40 characters, so a longer text is cut: 50 characters give the first 40
  // and the terminator in acDest[40].
  const size_t n = strnlen(pcSource, CL_SercosConfigInfo::kText - 1);
  std::memcpy(acDest, pcSource, n);
  acDest[n] = '\0';
}

// An attribute; the "+" ones take one more blank behind them.
void Attr(FILE* f, const char* pcName, const char* pcValue, bool bPlus = true) {
  SercosConfigInfoAttribute(f, pcName, pcValue);
  if (bPlus) std::fputc(' ', f);
}

void Num(FILE* f, const char* pcName, long lValue) {
  char ac[24];
  std::snprintf(ac, sizeof ac, "%ld", lValue);
  Attr(f, pcName, ac);
}

void TimeAttr(FILE* f, const char* pcName, uint64_t udlMs) {
  char ac[80] = {};
  CL_TimeConvert time;
  time.SetTime(static_cast<unsigned long long>(udlMs));
  time.GetTimeString(ac, sizeof ac);
  Attr(f, pcName, ac, false);
}

void WriteEntry(FILE* f, const Entry& e) {
  char ac[16];
  std::fputs("<SCI_ENTRY", f);
  std::snprintf(ac, sizeof ac, "0x%08x", e.ulLogAdr);
  Attr(f, "LogAdr", ac, false);
  Num(f, "DeviceType", static_cast<long>(e.ulDeviceType));
  Num(f, "PhysicalPosition", e.uwPhysicalPosition);
  Num(f, "Address", e.uwSercosAddress);
  Attr(f, "ControllerType", e.ControllerType);
  Attr(f, "MotorType", e.MotorType);
  Attr(f, "SerialNumberController", e.SerialNumberController);
  Attr(f, "SerialNumberMotor", e.SerialNumberMotor);
  Attr(f, "FW_Version", e.FW_Version);
  Attr(f, "HW_Version", e.HW_Version);
  Attr(f, "BootloaderVersion", e.BootloaderVersion);
  Num(f, "RDISTCounter", e.uwRDISTCounter);
  Num(f, "RERRCounter", e.uwRERRCounter);
  Num(f, "FIBBRCounter", e.uwFIBBRCounter);
  Num(f, "MSTLateCounter", e.uwMSTLateCounter);
  Num(f, "MSTEarlyCounter", e.uwMSTEarlyCounter);
  // The counters ending in S are written for this device type only; entries of other types lack
  // the two attributes altogether.
  if (e.ulDeviceType == CL_SercosConfigInfo::kDeviceTypeTwoRings) {
    Num(f, "RDISTCounterS", e.uwRDISTCounterS);
    Num(f, "FIBBRCounterS", e.uwFIBBRCounterS);
  }
  ac[0] = '\0';
  // Version 0 means none and is written as an empty attribute, not as 00000000; 0x1A2B becomes
  // 00001A2B.
  if (e.ulFPGA_Version != 0) std::snprintf(ac, sizeof ac, "%.8X", e.ulFPGA_Version);
  Attr(f, "FPGA_Version", ac);
  std::fputs("/>\n", f);
}

void Write(FILE* f, const Record& r) {
  std::fputs("<SERCOS_CONFIG_INFO_VERSION1>\n<SCI", f);
  char ac[16];
  std::snprintf(ac, sizeof ac, "%d", r.NumOfEntries);
  Attr(f, "NumOfEntries", ac, false);
  std::snprintf(ac, sizeof ac, "%d", r.PhaseRunUpCount);
  Attr(f, "PhaseRunUpCount", ac, false);
  TimeAttr(f, "TimePhase2", r.TimePhase2);
  if (r.TimePhase3 != 0) TimeAttr(f, "TimePhase3", r.TimePhase3);
  std::fputs(">\n", f);
  // The count comes from the record, so it is limited to the array: a NumOfEntries of 250 would
  // still write 200 entries.
  const int iEntries = r.NumOfEntries < CL_SercosConfigInfo::kEntries ? r.NumOfEntries : CL_SercosConfigInfo::kEntries;
  for (int i = 0; i < iEntries; i++) WriteEntry(f, r.aEntry[i]);
  std::fputs("</SCI>\n</SERCOS_CONFIG_INFO_VERSION1>\n", f);
}

// The record's lock, held for one scope.
class Held {
 public:
  // The lock is a binary semaphore, which a task cannot take a second time while it holds it: code
  // inside a Held must not call ClearSCI, CopySCI or another method that makes one.
  explicit Held(SEM_ID p) : m_p(p) { semTake(m_p, WAIT_FOREVER); }
  ~Held() { semGive(m_p); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  SEM_ID m_p;
};

}  // namespace

CL_SercosConfigInfo::CL_SercosConfigInfo(CL_Sercos* pMaster)
    : m_pMaster(pMaster), m_SCI(), m_pLock(semBCreate(SEM_Q_PRIORITY, SEM_FULL)) {
  // Held takes the semaphore without testing it, so an object without one must not come into
  // being.
  if (m_pLock == nullptr) throw std::bad_alloc();
}

CL_SercosConfigInfo::~CL_SercosConfigInfo() { semDelete(m_pLock); }

void CL_SercosConfigInfo::ClearSCI() {
  Held lock(m_pLock);
  // The run-up count outlives the record it counts.
  const uint16_t uwRunUps = m_SCI.PhaseRunUpCount;
  std::memset(&m_SCI, 0, sizeof m_SCI);
  m_SCI.PhaseRunUpCount = uwRunUps;
}

void CL_SercosConfigInfo::CopySCI(const tSercosConfigInfo& rSource, tSercosConfigInfo& rDestination) {
  // A record copied onto itself needs no work, and memcpy does not allow overlapping ranges.
  if (&rSource == &rDestination) return;
  Held lock(m_pLock);
  std::memcpy(&rDestination, &rSource, sizeof rDestination);
}

void CL_SercosConfigInfo::ChangeToPhase1Callback() {
  SCI_LOG(8, "ENTER %s\n", "ChangeToPhase1Callback");
  SCI_LOG(8, "EXIT %s\n", "ChangeToPhase1Callback");
}

void CL_SercosConfigInfo::ChangeToPhase4Callback() {
  SCI_LOG(8, "ENTER %s\n", "ChangeToPhase4Callback");
  SCI_LOG(8, "EXIT %s\n", "ChangeToPhase4Callback");
}

void CL_SercosConfigInfo::ChangeToPhase2Callback() {
  SCI_LOG(8, "ENTER %s\n", "ChangeToPhase2Callback");
  // The snapshot is built apart and goes in whole under the lock: a save
  // meanwhile sees the old record or the new one, never half of it.
  std::unique_ptr<tSercosConfigInfo> pNew(new (std::nothrow) tSercosConfigInfo());
  // The text fields alone take 57400 bytes (200 entries of 7 texts of 41), so the record is built
  // on the heap and the allocation can fail. The old record and its run-up count then stay as they
  // were.
  if (pNew == nullptr) {
    SCI_LOG(1, "ERROR: %s - no memory\n", "ChangeToPhase2Callback");
    return;
  }
  tSercosConfigInfo& r = *pNew;
  // Whatever is not set from here on stays zero from the value initialisation. That includes
  // TimePhase3, so the phase-3 time of an earlier run-up does not survive into the new record.
  r.TimePhase2 = CL_TimeMs().m_udlTimeMs;
  int iEntries = 0;
  if (m_pMaster != nullptr) {
    // Slaves beyond the 200th are left out; iEntries then stops at 200 and becomes NumOfEntries.
    for (CL_SercosSlave* p = m_pMaster->ExamineSlave(0xFFFFFFFFu); p != nullptr && iEntries < kEntries;
         p = m_pMaster->ExNextSlave(0xFFFFFFFFu, p)) {
      Entry& e = r.aEntry[iEntries++];
      e.pSlave = p;
      e.ulLogAdr = static_cast<uint32_t>(p->m_lLogAdr);
      e.uwPhysicalPosition = p->m_uwPhysicalPosition;
      e.uwSercosAddress = static_cast<uint16_t>(p->m_ulAddress);
      e.ulDeviceType = static_cast<uint32_t>(p->m_eDeviceType);
      CopyText(e.ControllerType, p->m_szControllerType);
      CopyText(e.FW_Version, p->m_szFW_Version);
      CopyText(e.BootloaderVersion, p->m_szBootloaderVersion);
    }
  }
  r.NumOfEntries = static_cast<uint16_t>(iEntries);
  {
    Held lock(m_pLock);
    // The old count is read inside the lock, in the same hold that replaces the record, so no
    // other change slips in between. It has 16 bits: 65535 is followed by 0.
    r.PhaseRunUpCount = static_cast<uint16_t>(m_SCI.PhaseRunUpCount + 1);
    std::memcpy(&m_SCI, &r, sizeof m_SCI);
  }
  SCI_LOG(8, "EXIT %s NumOfEntries=%d\n", "ChangeToPhase2Callback", iEntries);
}

void CL_SercosConfigInfo::ChangeToPhase3Callback() {
  SCI_LOG(8, "ENTER %s\n", "ChangeToPhase3Callback");
  Held lock(m_pLock);
  m_SCI.TimePhase3 = m_pMaster != nullptr ? m_pMaster->m_ullCP3StartTimeMs : 0;
}

int32_t CL_SercosConfigInfo::Save(FILE* pFile) {
  if (pFile == nullptr) return kErrOpen;
  std::unique_ptr<tSercosConfigInfo> pCopy(new (std::nothrow) tSercosConfigInfo());
  if (pCopy == nullptr) return kErrNoMemory;
  // From here on the private copy is used, so the lock is free while the file is written and a
  // phase change need not wait for the card.
  CopySCI(m_SCI, *pCopy);
  Write(pFile, *pCopy);
  // A full card must not pass for a written file.
  return std::fflush(pFile) != 0 || std::ferror(pFile) != 0 ? kErrOpen : 0;
}

int32_t CL_SercosConfigInfo::Save(const char* pcFileName) {
  if (pcFileName == nullptr) return kErrOpen;
  // Card names only: the card layer refuses a name that leaves the card.
  FILE* pFile = vx::fopen(pcFileName, "wb");
  if (pFile == nullptr) return kErrOpen;
  int iPriority = 0;
  // The restore below runs only when the priority was both read and lowered. In VxWorks a larger
  // number is less urgent, and 255 is the lowest priority.
  const bool bLowered =
      taskPriorityGet(0, &iPriority) == OK && iPriority != 0 && taskPrioritySet(0, kSavePriority) == OK;
  int32_t lResult = Save(pFile);
  // Closing can fail on its own; an error that Save has already returned is kept in preference.
  if (std::fclose(pFile) != 0 && lResult == 0) lResult = kErrOpen;
  if (bLowered) taskPrioritySet(0, iPriority);
  return lResult;
}

void CL_SercosConfigInfo::Show() { std::printf("%s ... still unter construction\n", "Show"); }
