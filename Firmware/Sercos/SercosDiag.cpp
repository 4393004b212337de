/*
 * Turns the error bits a Sercos slave raises in its status words into entries of the controller's
 * diagnosis, using one task per object. Cycle only compares status bits and gives a semaphore; the
 * task in Run then does the slow part, reading class words over the service channel and inserting
 * messages. The words last reported are kept per class, so a standing error is normally reported
 * once. ResetDiag hands the acknowledgement to the same task through a pending count, and
 * ResetDiagEnd waits for that count to fall to zero. Init must have started the task before
 * anything is reported.
 */
#include "SercosDiag.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Diag.h"
#include "GlobalDebug.h"
#include "Sercos3.h"
#include "Sercos3Interrupt.h"
#include "Sercos3Slave.h"
#include "SercosDevice.h"
#include "SercosSlave.h"
#include "intLib.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"

// GetClass1 and GetClass2 return the first two of these instead of a transfer when the slave is
// not of the active type.
uint32_t g_ulClass1 = 0;
uint16_t g_uwClass2 = 0;
uint16_t g_uwClass3 = 0;

namespace {

// These first three are table codes that DoZK handles apart from ordinary ones: 133 fetches the
// drive's text, while 272 and 274 are passed on to the slave.
constexpr int kCodeExtended = 133;
constexpr int kCodeAdditional1 = 272;
constexpr int kCodeAdditional2 = 274;
constexpr int kCodeUnconfiguredBit = 307;
constexpr int kCodeSercos3Class1 = 124;
constexpr int kCodeSercos3Class2 = 126;
// Bit 15 selects the manufacturer's P parameters, so 0x8000 | 504 = 0x81F8 addresses P-0-0504.
constexpr uint32_t kIdnExtendedText = 0x8000u | 504u;
constexpr int32_t kExtendedTimeout = 10000;
// The drive firmware from which on P-0-0504 holds the extended text.
constexpr int32_t kExtendedFirmwareMin = 2179;
constexpr int32_t kExtendedFirmwareMax = 1000000;
// Test switch bit: an acknowledgement always resets the drive.
constexpr uint32_t kTestSwitchAlwaysReset = 0x8;

// The copy belongs to the caller, who frees it with delete[]. An empty table and a failed
// allocation both give null, and the constructor then sets the matching count to 0. The counts are
// computed from the copied pointers, so the class must declare the pointers before the counts.
int* CopyTable(const int* pl, int n) {
  if (pl == nullptr || n <= 0) return nullptr;
  int* p = new (std::nothrow) int[n];
  if (p != nullptr) memcpy(p, pl, sizeof(int) * static_cast<size_t>(n));
  return p;
}

}  // namespace

// Creates both semaphores empty and starts no task; that is left to Init. The code tables are
// copied, so the caller's arrays need not outlive the call.
CL_SercosDiag::CL_SercosDiag(int lLogAdr, CL_Kel7ObjMitPar* pOwner, bool bSetDiagInfo, int lClassMin, int lClassMax,
                             int lClassInit, int lClassAdr, const char* pcClassAccess, const char* pcClassName,
                             int lCodeMin, int lCodeMax, int lCodeInit, int lCodeAdr, const char* pcCodeAccess,
                             const char* pcCodeName, int lMsgLen, int lMsgAdr, const char* pcMsgAccess,
                             const char* pcMsgName, const char* pcMsgInit, int lExtLen, int lExtAdr,
                             const char* pcExtAccess, const char* pcExtName, const char* pcExtInit, int lSourceAdr,
                             const char* pcSourceAccess, const char* pcSourceName, int lFilterMask,
                             CL_SercosSlave* pSlave, const int* plClass1Codes, const int* plClass2Codes,
                             const int* plClass3Codes, int lClass1Count, int lClass2Count, int lClass3Count,
                             uint16_t uwClass1IDN, uint16_t uwClass2IDN, uint16_t uwClass3IDN, bool bSercos3Device)
    : CL_DiagProperties(lLogAdr, pOwner, bSetDiagInfo, lClassMin, lClassMax, lClassInit, lClassAdr, pcClassAccess,
                        pcClassName, lCodeMin, lCodeMax, lCodeInit, lCodeAdr, pcCodeAccess, pcCodeName, lMsgLen,
                        lMsgAdr, pcMsgAccess, pcMsgName, pcMsgInit, lExtLen, lExtAdr, pcExtAccess, pcExtName,
                        pcExtInit, lSourceAdr, pcSourceAccess, pcSourceName, lFilterMask),
      m_pSlave(pSlave),
      m_plClass1Codes(CopyTable(plClass1Codes, lClass1Count)),
      m_plClass2Codes(CopyTable(plClass2Codes, lClass2Count)),
      m_plClass3Codes(CopyTable(plClass3Codes, lClass3Count)),
      m_lClass1Count(m_plClass1Codes != nullptr ? lClass1Count : 0),
      m_lClass2Count(m_plClass2Codes != nullptr ? lClass2Count : 0),
      m_lClass3Count(m_plClass3Codes != nullptr ? lClass3Count : 0),
      m_uwClass1IDN(uwClass1IDN),
      m_uwClass2IDN(uwClass2IDN),
      m_uwClass3IDN(uwClass3IDN),
      m_pSemZK(semBCreate(SEM_Q_FIFO, SEM_EMPTY)),
      m_bSercos3Device(bSercos3Device),
      m_pSemEnded(semBCreate(SEM_Q_FIFO, SEM_EMPTY)) {}

// The task ends itself at its next wake-up; it is deleted from outside
// only while it waits on the semaphore, never inside a service transfer
// whose records it holds.
CL_SercosDiag::~CL_SercosDiag() {
  if (m_tid != 0 && m_tid != taskIdSelf()) {
    m_bStop = true;
    if (m_pSemZK != nullptr) semGive(m_pSemZK);
    // Waits up to ten seconds for the task to leave Run by itself. If it has not ended by then,
    // the loop below looks again every tick.
    if (!m_bEnded && m_pSemEnded != nullptr) semTake(m_pSemEnded, sysClkRateGet() * 10);
    while (!m_bEnded) {
      // The lock keeps the test of m_bWaiting and the deletion together, so the task cannot wake
      // in between and begin a transfer.
      int lKey = intLock();
      const bool bWaiting = m_bWaiting;
      if (bWaiting) taskDelete(m_tid);
      intUnlock(lKey);
      if (bWaiting) break;
      taskDelay(1);
    }
  }
  // The semaphores go only after the task has ended or been deleted, because Run waits on one and
  // SercosDiagFunc gives the other.
  if (m_pSemZK != nullptr) semDelete(m_pSemZK);
  if (m_pSemEnded != nullptr) semDelete(m_pSemEnded);
  delete[] m_plClass1Codes;
  delete[] m_plClass2Codes;
  delete[] m_plClass3Codes;
}

int CL_SercosDiag::Init() {
  // A repeated call returns the running task's id and spawns no second one.
  if (m_tid != 0) return static_cast<int>(m_tid);
  const uint32_t ulAdr = static_cast<uint32_t>(GetLogAdr());
  char acName[32];
  // The name carries the top two bytes of the packed address in decimal: 0x84030000 gives
  // TskSercosD_132.3.
  snprintf(acName, sizeof acName, "TskSercosD_%u.%u", static_cast<unsigned>(ulAdr >> 24),
           static_cast<unsigned>((ulAdr >> 16) & 0xFFu));
  // Both flags are cleared before the spawn, since the new task may run before taskSpawn returns.
  m_bStop = false;
  m_bEnded = false;
  TASK_ID tid = taskSpawn(acName, m_lPriority, VX_FP_TASK, kStackSize, reinterpret_cast<FUNCPTR>(SercosDiagFunc),
                          reinterpret_cast<long>(this));
  // A failed spawn is stored as 0, so Init can be called again and the other methods see that
  // there is no task.
  m_tid = tid == TASK_ID_ERROR ? 0 : tid;
  return static_cast<int>(m_tid);
}

bool CL_SercosDiag::SetPriority(int32_t lPriority) {
  if (m_tid == 0) return false;
  if (taskPrioritySet(m_tid, static_cast<int>(lPriority)) != OK) return false;
  // Stored only once the system has accepted it; without a task the call fails and the old value
  // stays.
  m_lPriority = lPriority;
  return true;
}

bool CL_SercosDiag::ServiceChannelUsable() {
  return g_pSercos3 != nullptr && g_pSercos3->m_bPhase4Reached && g_pSercos3->m_bServiceChannelEnabled;
}

uint16_t CL_SercosDiag::DeviceStatusBits() const {
  if (!m_bSercos3Device || m_pSlave == nullptr || m_pSlave->m_pSercosDevice == nullptr) return 0;
  const CL_Sercos3Slave* pS3 = m_pSlave->m_pSercosDevice->m_pSercos3Slave;
  if (pS3 == nullptr) return 0;
  // Callers OR these bits with the 0x3800 bits of the Sercos status word, so the masks must not
  // overlap.
  return static_cast<uint16_t>(pS3->GetDeviceStatusWord() & (kDeviceStatusClass1 | kDeviceStatusClass2));
}

void CL_SercosDiag::SetFlags(uint16_t uwBits) {
  // uwZKFlags is changed both from Cycle and from the task. The lock keeps one side's
  // read-modify-write from losing the other's bits.
  int lKey = intLock();
  uwZKFlags = static_cast<uint16_t>(uwZKFlags | uwBits);
  intUnlock(lKey);
}

void CL_SercosDiag::ClearFlags(uint16_t uwBits) {
  int lKey = intLock();
  uwZKFlags = static_cast<uint16_t>(uwZKFlags & ~uwBits);
  intUnlock(lKey);
}

void CL_SercosDiag::Cycle() {
  if (g_pSercos3 == nullptr || !g_pSercos3->m_bPhase4Reached || m_pSlave == nullptr) return;
  uint16_t uwBits = static_cast<uint16_t>(m_pSlave->GetSercosStatusWord() & 0x3800);
  uwBits = static_cast<uint16_t>(uwBits | DeviceStatusBits());
  const uint16_t uwOld = uwZKFlags;
  // Only a bit not yet in uwZKFlags wakes the task. With flags 0x0800, status 0x0800 does nothing,
  // while 0x1800 gives the semaphore. A bit can wake the task again only after the task has
  // cleared its flag.
  if ((uwBits & ~uwOld) == 0) return;
  SetFlags(uwBits);
  CL_GlobalDebug::InsertM(5, 9, 7, 0, __LINE__, "%s m_pSemZK->give(), ZKFlags=0x%X->0x%X \n", __func__, uwOld,
                          uwZKFlags);
  semGive(m_pSemZK);
}

// A class word over the service channel: the standard class IDN
// (S-0-0011, S-0-0012) is two bytes wide, a drive's own one four.
int32_t CL_SercosDiag::ReadClassWord(uint16_t uwIDN, uint16_t uwShortIDN, uint32_t ulInactive, int lClass) {
  // An unusable channel and a failed transfer both give 0, which the caller cannot tell from a
  // class word without set bits.
  if (!ServiceChannelUsable() || m_pSlave == nullptr) return 0;
  if (m_pSlave->m_lSlaveType != CL_SercosSlave::SLAVETYPE_ACTIVE) return static_cast<int32_t>(ulInactive);
  int32_t lError;
  uint32_t ulWord = 0;
  if (uwIDN == uwShortIDN) {
    uint16_t uw = 0;
    lError = m_pSlave->ServiceDataReadUser2(uwIDN, &uw, CL_SercosDevice::ServiceTimeout(), false);
    ulWord = uw;
  } else {
    lError = m_pSlave->ServiceDataReadUser4(uwIDN, &ulWord, CL_SercosDevice::ServiceTimeout(), false);
  }
  CL_GlobalDebug::InsertM(5, 9, 7, 0, __LINE__, "%s ServiceDataReadUser : lError=%d ulUserClass%d=0x%08X\n", __func__,
                          lError, lClass, ulWord);
  return lError == 0 ? static_cast<int32_t>(ulWord) : 0;
}

int32_t CL_SercosDiag::GetClass1() { return ReadClassWord(m_uwClass1IDN, 11, g_ulClass1, 1); }
int32_t CL_SercosDiag::GetClass2() { return ReadClassWord(m_uwClass2IDN, 12, g_uwClass2, 2); }

// Reports the bits of ulNew that are not in *pulLast, then stores the new word. With last 0x5 and
// new 0x7 only bit 1 is reported, with the code plCodes[1]. Bits that have gone leave the stored
// word too, so they are reported anew when they return. Set bits beyond the table are stored
// without a message.
void CL_SercosDiag::DoZK(uint32_t ulNew, int lBitCount, const int* plCodes, uint32_t* pulLast, int lClass) {
  if (pulLast == nullptr) return;
  const int32_t lSource = m_pSlave != nullptr ? m_pSlave->m_lLogAdr : GetLogAdr();
  uint32_t ulNewBits = ulNew & ~*pulLast;
  bool bExtended = false;
  const char* pcClass = pulLast == &m_ulLastClass1   ? "ZK1"
                        : pulLast == &m_ulLastClass2 ? "ZK2"
                        : pulLast == &m_ulLastClass3 ? "ZK3"
                                                     : "ZK?";
  for (int i = 0; i < lBitCount && i < 32 && ulNewBits != 0 && plCodes != nullptr; i++) {
    const uint32_t ulMask = 1u << i;
    if ((ulNewBits & ulMask) == 0) continue;
    ulNewBits &= ~ulMask;
    const int lCode = plCodes[i];
    if (lCode == kCodeExtended) {
      // Never kept in the last word: every read with the bit set reports
      // the drive's current text again.
      ulNew &= ~ulMask;
      bExtended = true;
    } else if (lCode == kCodeAdditional1 || lCode == kCodeAdditional2) {
      if (m_pSlave != nullptr) m_pSlave->DoAdditionalDiag(lCode);
      // Left out of the stored word like the extended code, so m_bResetNeeded has to remember that
      // the slave needs a reset.
      ulNew &= ~ulMask;
      m_bResetNeeded = true;
    } else if (lCode == 0) {
      // A table entry of 0 means that no code is configured, so the message names the class and
      // bit instead, for example "ZK1 Bit 5".
      char ac[16];
      snprintf(ac, sizeof ac, "%s Bit %d", pcClass, i);
      if (g_pDiag != nullptr) g_pDiag->InsertMsg(kCodeUnconfiguredBit, lSource, GLOBAL_MSG_TYPE_DEFAULT, ac);
    } else {
      char ac[16];
      snprintf(ac, sizeof ac, "%d", lClass);
      if (g_pDiag != nullptr) g_pDiag->InsertMsg(lCode, lSource, GLOBAL_MSG_TYPE_DEFAULT, ac);
    }
  }
  *pulLast = ulNew;
  if (bExtended) GetExtendedDiag();
}

// Edge detection for Sercos III devices, where *pulLast holds status masks instead of a class
// word. Returns true only when the bit is newly set.
bool CL_SercosDiag::CheckDiag(uint16_t uwStatusBits, uint16_t uwMask, uint32_t* pulLast, int lCode) {
  if ((uwStatusBits & uwMask) == 0) {
    ClearFlags(uwMask);
    *pulLast &= ~static_cast<uint32_t>(uwMask);
    return false;
  }
  if ((*pulLast & uwMask) != 0) return false;
  SetFlags(uwMask);
  // Two masks share each last word, one from the Sercos status and one from the device status. The
  // message is inserted only while the word is still 0, so an error shown by both gives one
  // message.
  if (*pulLast == 0 && g_pDiag != nullptr)
    g_pDiag->InsertMsg(lCode, m_pSlave != nullptr ? m_pSlave->m_lLogAdr : GetLogAdr());
  *pulLast |= uwMask;
  return true;
}

void CL_SercosDiag::GetExtendedDiag() {
  if (!ServiceChannelUsable() || m_pSlave == nullptr || m_pSlave->m_lSlaveType != CL_SercosSlave::SLAVETYPE_ACTIVE)
    return;
  // Both bounds are excluded: 2180 is the lowest version that is asked and 999999 the highest.
  if (m_pSlave->m_lFWVersion <= kExtendedFirmwareMin || m_pSlave->m_lFWVersion >= kExtendedFirmwareMax) return;
  char ac[kExtendedTextChars + 1] = {};
  uint16_t uwAct = 0;
  uint16_t uwMax = 0;
  const int32_t lError = m_pSlave->ServiceDataReadVariableUser(kIdnExtendedText, ac, kExtendedTextChars, &uwAct,
                                                               &uwMax, kExtendedTimeout, false);
  if (lError != 0) return;
  // The length is limited to kExtendedTextChars, and the buffer has one more element for the
  // terminator.
  ac[uwAct < kExtendedTextChars ? uwAct : kExtendedTextChars] = '\0';
  if (g_pDiag != nullptr) g_pDiag->InsertMsgText(kCodeExtended, m_pSlave->m_lLogAdr, GLOBAL_MSG_TYPE_0X4000, ac);
}

void CL_SercosDiag::SetDiag(S_DiagMessage* pMsg, int lMask) { CL_DiagProperties::SetDiag(pMsg, lMask); }

void CL_SercosDiag::ResetDiag() {
  ResetDiagCallback();
  if (m_pSlave != nullptr) m_pSlave->ResetDiag();
  CL_DiagProperties::ResetDiag();
  // The count is raised before the semaphore is given, so the woken task finds the request.
  int lKey = intLock();
  m_lResetPending = m_lResetPending + 1;
  intUnlock(lKey);
  semGive(m_pSemZK);
}

void CL_SercosDiag::ResetDiagEnd() {
  // About a millisecond in ticks, but at least one: a rate of 5000 gives 5, a rate of 60 would
  // give 0 and is raised to 1.
  const int lStep = sysClkRateGet() / 1000 > 0 ? sysClkRateGet() / 1000 : 1;
  // Without a task nobody takes the acknowledgements: do not wait for it.
  while (m_lResetPending > 0 && m_tid != 0 && !m_bEnded) taskDelay(lStep);
  if (m_pSlave != nullptr) m_pSlave->SetResetDeviceDiagState(false);
}

// Runs in the diagnosis task, so the slave's reset and the clearing of the last words cannot
// overlap with a DoZK or CheckDiag call made by Run. The slave is reset only if something was
// reported or the test switch demands it; the pending count falls in either case, which releases
// ResetDiagEnd.
void CL_SercosDiag::Acknowledge() {
  const bool bCode = GetDiagCode() != 0 || (g_ulKel7TestSwitch & kTestSwitchAlwaysReset) != 0;
  if (m_ulLastClass1 != 0 || m_ulLastClass2 != 0 || m_ulLastClass3 != 0 || bCode || m_bResetNeeded) {
    if (m_pSlave != nullptr) m_pSlave->ResetZK1();
    m_ulLastClass1 = m_ulLastClass2 = m_ulLastClass3 = 0;
    m_bResetNeeded = false;
  }
  int lKey = intLock();
  m_lResetPending = m_lResetPending - 1;
  intUnlock(lKey);
}

void CL_SercosDiag::Run() {
  m_lZKPollTime = WAIT_FOREVER;
  while (!m_bStop) {
    m_bWaiting = true;
    // A give and an expired poll time are treated alike: the status is read afresh afterwards, not
    // taken from uwZKFlags.
    semTake(m_pSemZK, m_lZKPollTime);
    m_bWaiting = false;
    if (m_bStop) break;
    // Done before the slave is tested, so a waiting ResetDiagEnd is released even without one. As
    // the last words are now 0, an error still present is reported again in this same pass.
    if (m_lResetPending > 0) Acknowledge();
    if (m_pSlave == nullptr) continue;
    uint16_t uwBits = static_cast<uint16_t>(m_pSlave->GetSercosStatusWord() & 0x3800);
    if (!m_bSercos3Device) {
      if ((uwBits & kStatusClass1) != 0) {
        const uint32_t ul = static_cast<uint32_t>(GetClass1());
        if (ul != m_ulLastClass1) DoZK(ul, m_lClass1Count, m_plClass1Codes, &m_ulLastClass1, 3);
        // While the class 1 bit stands, the task wakes by itself to catch further bits of the
        // class word, which cause no new edge in the status. Once the bit has gone, the branch
        // below returns to waiting without limit.
        m_lZKPollTime = Sercos3ClockRate() / 10;
      } else if ((uwZKFlags & kStatusClass1) != 0) {
        ClearFlags(kStatusClass1);
        m_lZKPollTime = WAIT_FOREVER;
        m_ulLastClass1 = 0;
      }
      if ((uwBits & kStatusClass2) != 0) {
        const uint32_t ul = static_cast<uint32_t>(GetClass2());
        if (ul != m_ulLastClass2) DoZK(ul, m_lClass2Count, m_plClass2Codes, &m_ulLastClass2, 2);
        // Clearing the flag while the status bit may still be set lets the next Cycle wake the
        // task again, so classes 2 and 3 are re-read without a poll time.
        ClearFlags(kStatusClass2);
      }
      if ((uwBits & kStatusClass3) != 0) {
        const uint32_t ul = static_cast<uint32_t>(GetClass3());
        if (ul != m_ulLastClass3) DoZK(ul, m_lClass3Count, m_plClass3Codes, &m_ulLastClass3, 1);
        ClearFlags(kStatusClass3);
      }
    } else {
      uwBits = static_cast<uint16_t>(uwBits | DeviceStatusBits());
      CheckDiag(uwBits, kStatusClass1, &m_ulLastClass1, kCodeSercos3Class1);
      CheckDiag(uwBits, kStatusClass2, &m_ulLastClass2, kCodeSercos3Class2);
      CheckDiag(uwBits, kDeviceStatusClass1, &m_ulLastClass1, kCodeSercos3Class1);
      CheckDiag(uwBits, kDeviceStatusClass2, &m_ulLastClass2, kCodeSercos3Class2);
    }
  }
}

int CL_SercosDiag::SercosDiagFunc(CL_SercosDiag* pThis) {
  pThis->Run();
  // The object may be gone once the give wakes its destructor.
  SEM_ID semEnded = pThis->m_pSemEnded;
  // Set before the give, so a destructor woken by the semaphore finds the task ended and skips its
  // deletion loop.
  pThis->m_bEnded = true;
  if (semEnded != nullptr) semGive(semEnded);
  return 0;
}
