/*
 * Reads a Sercos slave's diagnosis trace and error counters over the service channel and writes
 * them out as an XML element. Load fetches a trace into a temporary and stores it in m_SaveTrace;
 * Save later copies that stored trace and prints it, so Load has to run first for there to be
 * output. m_pLock guards the stored trace between the two. Objects enter themselves in a file-wide
 * table, through which the function linked to CL_SercosApp finds the one belonging to a slave. The
 * single counter readers work apart from the trace and keep their results in members.
 */
#include "SercosSlaveExtDiag.h"

#include <cstring>
#include <new>

#include "GlobalDebug.h"
#include "GlobalException.h"
#include "GlobalSeams.h"
#include "QuorvaneHwType.h"
#include "SercosApp.h"
#include "SercosSlave.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

// Debug log: the Sercos slave code, the extended diagnosis.
constexpr int kDbgComponent = 5;
constexpr int kDbgModule = 17;
constexpr int kDbgMask = static_cast<int>(0x80000000u);

// The flag is tested before the call, so the arguments are not evaluated while debugging is off
// and must not have side effects the code relies on. The do/while wrapper makes the macro one
// statement, usable in an if without braces.
#define EXTDIAG_DEBUG(level, ...)                                                                  \
  do {                                                                                             \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                            \
      CL_GlobalDebug::InsertM(kDbgComponent, kDbgModule, level, kDbgMask, __LINE__, __VA_ARGS__); \
  } while (0)

constexpr int32_t kErrFile = -486;
// Single 16-bit parameters and commands are transferred with kTypeData, the trace entry structure
// with kTypeVariable.
constexpr int32_t kTypeData = 5;
constexpr int32_t kTypeVariable = 6;

// The drive or power supply objects that own one, by their slave.
constexpr int kMaxObjects = 256;
// A null slot is free and may lie between used ones, so searches must run over the whole table.
// Access happens under taskLock, since tasks may create, delete and look up objects at the same
// time.
CL_SercosSlaveExtDiag* s_apObjects[kMaxObjects] = {};

// Gives -1 for a missing slave, so log and file output need no null check of their own.
int Slave(const CL_SercosSlave* p) { return p != nullptr ? static_cast<int>(p->m_ulAddress) : -1; }

}  // namespace

CL_SercosSlaveExtDiag::CL_SercosSlaveExtDiag(CL_SercosSlave* pSlave)
    : m_pSlave(pSlave), m_pLock(semBCreate(SEM_Q_PRIORITY, SEM_FULL)) {
  // This check has to come before the object is entered in the table: when a constructor throws,
  // the destructor does not run, and the table would keep a pointer to a dead object.
  if (m_pLock == nullptr)
    throw CL_GlobalException(-1, "semBCreate failed", __PRETTY_FUNCTION__, __LINE__, "CL_SercosSlaveExtDiag");
  taskLock();
  for (CL_SercosSlaveExtDiag*& p : s_apObjects)
    if (p == nullptr) {
      p = this;
      break;
    }
  taskUnlock();
}

// Leaves the table before the semaphore is deleted, so that OfSlave can no longer hand out an
// object whose lock is gone.
CL_SercosSlaveExtDiag::~CL_SercosSlaveExtDiag() {
  taskLock();
  for (CL_SercosSlaveExtDiag*& p : s_apObjects)
    if (p == this) p = nullptr;
  taskUnlock();
  semDelete(m_pLock);
}

// Returns null for a null slave or one without an entry. The task lock covers only the search, so
// the object must stay alive for as long as the caller uses the pointer.
CL_SercosSlaveExtDiag* CL_SercosSlaveExtDiag::OfSlave(const CL_SercosSlave* pSlave) {
  if (pSlave == nullptr) return nullptr;
  CL_SercosSlaveExtDiag* pFound = nullptr;
  taskLock();
  for (CL_SercosSlaveExtDiag* p : s_apObjects)
    if (p != nullptr && p->m_pSlave == pSlave) {
      pFound = p;
      break;
    }
  taskUnlock();
  return pFound;
}

// Both ends of the version range are included. The lower end is a parameter because the counters
// with the S suffix start at kFirstVersionS, the other transfers at kFirstVersion.
bool CL_SercosSlaveExtDiag::TransfersAllowed(int32_t lFirstVersion) const {
  if (m_pSlave == nullptr || m_pSlave->m_lType != CL_SercosSlave::SLAVETYPE_ACTIVE) return false;
  return m_pSlave->m_lFWVersion >= lFirstVersion && m_pSlave->m_lFWVersion <= kLastVersion;
}

int32_t CL_SercosSlaveExtDiag::Timeout() const {
  // One second: the controller's clock rate in ticks.
  const int32_t lRate = QuorvaneSysClkRate(0);
  // The result is in ticks: a rate of 100 ticks per second gives a timeout of 100. The system
  // clock rate steps in when the first query yields zero or less.
  return lRate > 0 ? lRate : sysClkRateGet();
}

void CL_SercosSlaveExtDiag::LogError(const char* pcFunction, int32_t lError) const {
  EXTDIAG_DEBUG(2, "%s slave=%d lError=%d\n", pcFunction, Slave(m_pSlave), static_cast<int>(lError));
}

// Without permission to transfer, the result is 0 and the value 0, which a caller cannot tell from
// a successful read of zero. A failed read also delivers 0, never a partly filled value.
int32_t CL_SercosSlaveExtDiag::ReadDiagTraceWordParameter(int32_t lIDN, uint16_t* puwValue) {
  uint16_t uwValue = 0;
  int32_t lError = 0;
  if (TransfersAllowed(kFirstVersion)) {
    lError = m_pSlave->ServiceDataExternRead(static_cast<uint16_t>(lIDN), kTypeData, &uwValue, sizeof uwValue,
                                             nullptr, nullptr, Timeout(), false);
    if (lError != 0) uwValue = 0;
    EXTDIAG_DEBUG(8, "%s slave=%d IDN=0x%04x value=%d lError=%d\n", __func__, Slave(m_pSlave),
                  static_cast<unsigned>(lIDN) & 0xFFFFu, uwValue, static_cast<int>(lError));
  }
  if (puwValue != nullptr) *puwValue = uwValue;
  return lError;
}

int32_t CL_SercosSlaveExtDiag::WriteDiagTraceCmd(uint16_t uwCommand) {
  if (!TransfersAllowed(kFirstVersion)) return 0;
  const int32_t lError = m_pSlave->ServiceDataExternWrite(IDN_TRACE_COMMAND, kTypeData, &uwCommand, sizeof uwCommand,
                                                          Timeout(), false);
  EXTDIAG_DEBUG(8, "%s slave=%d command=%d lError=%d\n", __func__, Slave(m_pSlave), uwCommand,
                static_cast<int>(lError));
  return lError;
}

// The entry is cleared first, so it holds zeros when no transfer is allowed. The data arrives in
// an array of 16-bit words and is copied bytewise, so tTraceEntry must have exactly the layout the
// slave sends.
int32_t CL_SercosSlaveExtDiag::ReadDiagTraceReadEntries(tTraceEntry& rEntry) {
  memset(&rEntry, 0, sizeof rEntry);
  if (!TransfersAllowed(kFirstVersion)) return 0;
  uint16_t auw[sizeof(tTraceEntry) / 2] = {};
  const int32_t lError = m_pSlave->ServiceDataExternRead(IDN_TRACE_ENTRY, kTypeVariable, auw, sizeof auw, nullptr,
                                                         nullptr, Timeout(), false);
  memcpy(&rEntry, auw, sizeof rEntry);
  EXTDIAG_DEBUG(8, "%s slave=%d lError=%d\n", __func__, Slave(m_pSlave), static_cast<int>(lError));
  return lError;
}

// Shared by the public counter readers. The result is 0 even when the transfer fails; the failure
// shows only in the debug log, and member and buffer then receive 0 instead of keeping the last
// count. A counter of 7 ends up as 7 in both.
int32_t CL_SercosSlaveExtDiag::ReadCounter(const char* pcFunction, const char* pcName, uint16_t uwIDN,
                                           uint16_t& ruwMember, void* pBuffer, int32_t lFirstVersion) {
  uint16_t uwValue = 0;
  if (TransfersAllowed(lFirstVersion)) ReadDiagTraceWordParameter(uwIDN, &uwValue);
  ruwMember = uwValue;
  // The counters are 16-bit parameters: the reader's buffer holds two bytes.
  if (pBuffer != nullptr) memcpy(pBuffer, &uwValue, sizeof uwValue);
  EXTDIAG_DEBUG(7, "ENTER %s and EXIT slave=%d %s=%d\n", pcFunction, Slave(m_pSlave), pcName, uwValue);
  return 0;
}

// The buffer is only a dummy that each call overwrites; the values remain in the members. The S
// counters are not read here.
void CL_SercosSlaveExtDiag::ReadCounters() {
  uint16_t uw = 0;
  ReadRDISTCounter(&uw);
  ReadFIBBRCounter(&uw);
  ReadRERRCounter(&uw);
  ReadMSTLateCounter(&uw);
  ReadMSTEarlyCounter(&uw);
}

int32_t CL_SercosSlaveExtDiag::ReadRDISTCounter(void* pBuffer) {
  return ReadCounter(__func__, "m_uwRDISTCounter", IDN_RDIST, m_uwRDISTCounter, pBuffer, kFirstVersion);
}
int32_t CL_SercosSlaveExtDiag::ReadRERRCounter(void* pBuffer) {
  return ReadCounter(__func__, "m_uwRERRCounter", IDN_RERR, m_uwRERRCounter, pBuffer, kFirstVersion);
}
int32_t CL_SercosSlaveExtDiag::ReadFIBBRCounter(void* pBuffer) {
  return ReadCounter(__func__, "m_uwFIBBRCounter", IDN_FIBBR, m_uwFIBBRCounter, pBuffer, kFirstVersion);
}
int32_t CL_SercosSlaveExtDiag::ReadMSTLateCounter(void* pBuffer) {
  return ReadCounter(__func__, "m_uwMSTLateCounter", IDN_MST_LATE, m_uwMSTLateCounter, pBuffer, kFirstVersion);
}
int32_t CL_SercosSlaveExtDiag::ReadMSTEarlyCounter(void* pBuffer) {
  return ReadCounter(__func__, "m_uwMSTEarlyCounter", IDN_MST_EARLY, m_uwMSTEarlyCounter, pBuffer, kFirstVersion);
}
int32_t CL_SercosSlaveExtDiag::ReadRDISTCounterS(void* pBuffer) {
  return ReadCounter(__func__, "m_uwRDISTCounterS", IDN_RDIST_S, m_uwRDISTCounterS, pBuffer, kFirstVersionS);
}
int32_t CL_SercosSlaveExtDiag::ReadFIBBRCounterS(void* pBuffer) {
  return ReadCounter(__func__, "m_uwFIBBRCounterS", IDN_FIBBR_S, m_uwFIBBRCounterS, pBuffer, kFirstVersionS);
}

// The order matters: the command before reading, the entry count, the entries, the counters, then
// the command after reading. The first error ends the sequence and is returned, leaving in rTrace
// what was read up to then.
int32_t CL_SercosSlaveExtDiag::LoadSteps(tTrace& rTrace) {
  int32_t lError = WriteDiagTraceCmd(kCommandBeforeRead);
  if (lError != 0) return lError;
  uint16_t uwCount = 0;
  lError = ReadDiagTraceWordParameter(IDN_TRACE_COUNT, &uwCount);
  if (lError != 0) return lError;
  // The count comes from the slave and is limited to the array size, because the loop below writes
  // that many entries.
  rTrace.uwEntries = uwCount < kMaxEntries ? uwCount : static_cast<uint16_t>(kMaxEntries);
  for (uint16_t i = 0; i < rTrace.uwEntries; ++i) {
    // No index is sent with the request, so successive reads of the same parameter have to deliver
    // successive entries.
    lError = ReadDiagTraceReadEntries(rTrace.aEntries[i]);
    if (lError != 0) return lError;
  }
  // Ties each parameter to its field in the trace; a further trace counter needs only another row.
  const struct {
    uint16_t uwIDN;
    uint16_t* puwField;
  } counters[] = {{IDN_RDIST, &rTrace.uwRDISTCounter},
                  {IDN_FIBBR, &rTrace.uwFIBBRCounter},
                  {IDN_MST_EARLY, &rTrace.uwMSTEarlyCounter},
                  {IDN_MST_LATE, &rTrace.uwMSTLateCounter},
                  {IDN_RERR, &rTrace.uwRERRCounter}};
  for (const auto& c : counters) {
    lError = ReadDiagTraceWordParameter(c.uwIDN, c.puwField);
    if (lError != 0) return lError;
  }
  return WriteDiagTraceCmd(kCommandAfterRead);
}

int32_t CL_SercosSlaveExtDiag::Load() {
  EXTDIAG_DEBUG(5, "ENTRY %s\n", __PRETTY_FUNCTION__);
  tTrace* pTrace = new (std::nothrow) tTrace{};
  if (pTrace == nullptr) return 0;
  int32_t lError = 0;
  pTrace->bValid = m_pSlave != nullptr && m_pSlave->m_lSlaveType == CL_SercosSlave::SLAVETYPE_ACTIVE;
  if (pTrace->bValid) {
    lError = LoadSteps(*pTrace);
    if (lError != 0) LogError(__PRETTY_FUNCTION__, lError);
  }
  // Stored in every case: a slave that is not active replaces an older trace with an invalid one,
  // which Save then leaves out. After an error the partial trace is stored and still counts as
  // valid.
  SaveTraceCopy(*pTrace, m_SaveTrace);
  delete pTrace;
  EXTDIAG_DEBUG(5, "EXIT  %s\n", __PRETTY_FUNCTION__);
  return lError;
}

int32_t CL_SercosSlaveExtDiag::Save(FILE* pFile, bool& rbWritten) {
  EXTDIAG_DEBUG(5, "ENTRY %s\n", __PRETTY_FUNCTION__);
  tTrace* pTrace = new (std::nothrow) tTrace{};
  if (pTrace == nullptr) return 0;
  // Works on a copy so that the lock is not held during the slow file output and a Load running
  // meanwhile cannot mix two traces in one element.
  SaveTraceCopy(m_SaveTrace, *pTrace);
  // Reports that a valid trace was there, and is set before anything is printed.
  rbWritten = pTrace->bValid;
  if (pTrace->bValid) {
    const tTrace& t = *pTrace;
    const int lLogAdr = m_pSlave != nullptr ? m_pSlave->m_lLogAdr : 0;
    bool bOk = pFile != nullptr;
    bOk = bOk && fprintf(pFile,
                         "<SSED_SLAVE LogAdr=\"0x%08x\" Address=\"%d\" Entries=\"%d\" CntRDIST=\"%d\" CntFIBBR=\"%d\""
                         " CntMST_EARLY=\"%d\" CntMST_LATE=\"%d\" CntRERR=\"%d\">\n",
                         static_cast<unsigned>(lLogAdr), Slave(m_pSlave), t.uwEntries, t.uwRDISTCounter,
                         t.uwFIBBRCounter, t.uwMSTEarlyCounter, t.uwMSTLateCounter, t.uwRERRCounter) >= 0;
    // Never more entries than the trace holds.
    const int n = t.uwEntries < kMaxEntries ? t.uwEntries : kMaxEntries;
    // bOk carries the first output failure forward, so nothing more is printed after it and the
    // error is logged once at the end.
    for (int i = 0; i < n && bOk; ++i) {
      const tTraceEntry& e = t.aEntries[i];
      bOk = fprintf(pFile,
                    "<SSED_ENTRY TimeStamp=\"%d\"  Reg04=\"0x%04x\"  Reg05=\"0x%04x\"  MDT_Head1=\"0x%04x\" "
                    " MDT_NERR=\"0x%04x\"  CntRDIST=\"0x%04x\"  CntRERR=\"0x%04x\" />\n",
                    static_cast<int>(e.TimeStamp), e.Reg04, e.Reg05, e.MDT_Head1, e.MDT_NERR, e.CntRDIST,
                    e.CntRERR) >= 0;
    }
    bOk = bOk && fputs("</SSED_SLAVE>\n", pFile) >= 0;
    if (!bOk) LogError(__PRETTY_FUNCTION__, kErrFile);
  }
  delete pTrace;
  EXTDIAG_DEBUG(5, "EXIT  %s\n", __PRETTY_FUNCTION__);
  return 0;
}

// Clearing all bytes also resets bValid, so a cleared trace is not written.
void CL_SercosSlaveExtDiag::SaveTraceClear(tTrace& rTrace) {
  semTake(m_pLock, WAIT_FOREVER);
  memset(&rTrace, 0, sizeof rTrace);
  semGive(m_pLock);
}

// Used in both directions, into and out of m_SaveTrace. The binary semaphore cannot be taken twice
// by one task, so callers must not already hold m_pLock.
void CL_SercosSlaveExtDiag::SaveTraceCopy(const tTrace& rSource, tTrace& rDestination) {
  semTake(m_pLock, WAIT_FOREVER);
  memmove(&rDestination, &rSource, sizeof rDestination);
  semGive(m_pLock);
}

namespace {

// The Sercos II application writes the file's frame; each drive's or power
// supply's element comes from here.
GLOBAL_SEAM_LINK(CL_SercosApp, m_pfnSaveSlaveExtDiag,
                 [](CL_SercosSlave* pSlave, FILE* pFile, bool* pbWritten) -> int32_t {
                   *pbWritten = false;
                   // Other device types end here with the written flag still false.
                   switch (pSlave->m_eDeviceType) {
                     case 1:
                     case 2:
                     case 5:  // drives
                     case 3:
                     case 6:  // power supplies
                       break;
                     default:
                       return 0;
                   }
                   // A drive or power supply without a diagnosis object is no error: the result is
                   // 0 and nothing is written.
                   CL_SercosSlaveExtDiag* p = CL_SercosSlaveExtDiag::OfSlave(pSlave);
                   return p != nullptr ? p->Save(pFile, *pbWritten) : 0;
                 });

}  // namespace
