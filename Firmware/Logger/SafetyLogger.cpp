/*
 * Receives logbook entries as UDP datagrams in a task of its own, acknowledges them and keeps them
 * until a file request takes them out. LoggerTask hands each datagram to TakeDatagram, whose
 * result decides on the acknowledgement; complete entries go to gLastEntry and the ring.
 * SafeLoggerToFile drains the ring from its caller's task, so the state shared between tasks is
 * exchanged under taskLock. The bind address must be set before CreateLoggerTask, and nothing is
 * accepted until SetSender has given a nonzero address.
 */
#include "SafetyLogger.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "GlobalDebug.h"
#include "TimeConvert.h"
#include "card.h"
#include "iosLib.h"
#include "ipcomNet.h"
#include "routeSock.h"
#include "sysLib.h"
#include "taskLib.h"

// All zero until the first complete entry arrives; draining the ring leaves it as it is.
safe_logbook gLastEntry = {};

namespace {

constexpr char kTaskName[] = "TskSafetyLog";
// VxWorks priorities run from 0, the most urgent, to 255, so this task yields to nearly all
// others.
constexpr int kTaskPriority = 253;
constexpr size_t kTaskStack = 10000;
constexpr int kParkSeconds = 10000;

// memcpy allows any alignment. The bytes are taken in CPU order, which suits the little-endian
// fields on a little-endian CPU.
uint32_t Word(const uint8_t* puc) {
  uint32_t ul = 0;
  std::memcpy(&ul, puc, sizeof ul);
  return ul;
}

// The flag is tested first, so the message arguments are not evaluated while debugging is off.
#define SAFELOG_LOG(level, ...)                                                                                   \
  do {                                                                                                            \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                          \
      CL_GlobalDebug::InsertM(CL_SafetyLogger::kDebugModule, CL_SafetyLogger::kDebugSubmodule, (level), 0x10,    \
                              __LINE__, __VA_ARGS__);                                                             \
  } while (0)

// The date text of a count of seconds.
void DateText(char* pc, unsigned short uwLen, uint32_t ulSec) {
  CL_TimeConvert time;
  // Leaves an empty text should the conversion write nothing.
  pc[0] = '\0';
  time.ConvertSecToTimeString(pc, uwLen, ulSec);
}

}  // namespace

// --- ring ------------------------------------------------------------------------

bool CL_SafetyLoggerBuffer::IsEmpty() const {
  taskLock();
  const bool b = m_lReadIndex == m_lWriteIndex;
  taskUnlock();
  return b;
}

// Equal indexes mean empty, so one slot stays unused. With read 0 and write 199, the entry goes
// into slot 199, write wraps to 0 and meets read, and read moves to 1: the entry in slot 0 is
// dropped and 199 remain.
void CL_SafetyLoggerBuffer::AddEntry(safe_logbook stEntry) {
  taskLock();
  m_aEntries[m_lWriteIndex] = stEntry;
  m_lWriteIndex = (m_lWriteIndex + 1) % kSlots;
  if (m_lWriteIndex == m_lReadIndex) m_lReadIndex = (m_lReadIndex + 1) % kSlots;
  taskUnlock();
}

safe_logbook CL_SafetyLoggerBuffer::GetEntry() {
  taskLock();
  const safe_logbook st = m_aEntries[m_lReadIndex];
  // On an empty ring the read index must not pass the write index, or old slots would count as
  // entries.
  if (m_lReadIndex != m_lWriteIndex) m_lReadIndex = (m_lReadIndex + 1) % kSlots;
  taskUnlock();
  return st;
}

// --- logger ----------------------------------------------------------------------

CL_SafetyLogger::CL_SafetyLogger(uint16_t uwPort, uint16_t uwAckPort)
    : m_pBuffer(new (std::nothrow) CL_SafetyLoggerBuffer), m_uwPort(uwPort), m_uwAckPort(uwAckPort) {}

// The task must end before the ring is deleted, because TakeDatagram stores into it.
CL_SafetyLogger::~CL_SafetyLogger() {
  SuspendLoggerTask();
  delete m_pBuffer;
}

void CL_SafetyLogger::CreateLoggerTask() {
  const TASK_ID tid = taskSpawn(kTaskName, kTaskPriority, VX_FP_TASK, kTaskStack,
                                reinterpret_cast<FUNCPTR>(&CL_SafetyLogger::SafetyLoggerStartFunction),
                                reinterpret_cast<_Vx_usr_arg_t>(this), 0, 0, 0, 0, 0, 0, 0, 0, 0);
  m_tid = tid == TASK_ID_ERROR ? 0 : static_cast<int32_t>(tid);
}

// The task is ended rather than only suspended: the logger it serves goes
// with the safety controller, and a parked task must not outlive it.
void CL_SafetyLogger::SuspendLoggerTask() {
  // Taking the id and zeroing it in one step lets a second call find nothing to delete. A call
  // from the logger task itself skips the delete, which would end it before the sockets are
  // closed.
  taskLock();
  const int32_t tid = m_tid;
  m_tid = 0;
  taskUnlock();
  if (tid != 0 && tid != static_cast<int32_t>(taskIdSelf()) && taskIdVerify(tid) == OK) taskDelete(tid);
  CloseSockets();
}

void CL_SafetyLogger::CloseSockets() {
  // Both the task and SuspendLoggerTask come here. Whoever swaps the members to 0 first does the
  // closing, so no descriptor is closed twice.
  taskLock();
  const int32_t lReceive = m_lReceiveSocket;
  const int32_t lSend = m_lSendSocket;
  m_lReceiveSocket = m_lSendSocket = 0;
  taskUnlock();
  if (lReceive != 0) vx::close(lReceive);
  if (lSend != 0) vx::close(lSend);
}

int CL_SafetyLogger::SafetyLoggerStartFunction(long lLogger, long, long, long, long, long, long, long, long, long) {
  reinterpret_cast<CL_SafetyLogger*>(lLogger)->LoggerTask();
  return 0;
}

// Since 0 stands for no socket, a descriptor of 0 counts as a failure too.
int32_t CL_SafetyLogger::createSocket(uint16_t uwPort, int32_t lReuse, uint32_t ulAddress) {
  const int lSocket = vx::socket(AF_INET, SOCK_DGRAM, 0);
  if (lSocket <= 0) return 0;
  iosSocketAdd(lSocket);
  const int lOn = lReuse;
  sockaddr_in st{};
  st.sin_family = AF_INET;
  st.sin_port = htons(uwPort);
  st.sin_addr.s_addr = htonl(ulAddress);
  if (vx::setsockopt(lSocket, SOL_SOCKET, SO_REUSEADDR, &lOn, sizeof lOn) != 0 ||
      vx::bind(lSocket, reinterpret_cast<sockaddr*>(&st), sizeof st) != 0) {
    vx::close(lSocket);
    return 0;
  }
  return lSocket;
}

// Keeps the task in existence instead of returning, so m_tid stays valid until SuspendLoggerTask
// deletes it; IsLoggerActive stays true meanwhile.
void CL_SafetyLogger::Park() {
  for (;;) taskDelay(kParkSeconds * sysClkRateGet());
}

bool CL_SafetyLogger::TakeDatagram(const uint8_t* pucData, size_t ulBytes, uint32_t ulFrom) {
  if (pucData == nullptr || ulBytes < kHeaderBytes) return false;
  // The mask removes the slave number: station 0x020385DC, slave 2, gives 0x0385DC and passes.
  if (Word(pucData + 4) != kTypeEntry || (Word(pucData + 12) & 0x00FFFFFFu) != kStationLow) return false;
  // Only the connected safety controller writes the logbook: a datagram
  // from any other address is neither acknowledged nor kept.
  if (ulFrom == 0 || ulFrom != m_ulSender) {
    // Counts only well-formed headers from a wrong address; datagrams refused above are not
    // counted.
    m_ulDropped++;
    SAFELOG_LOG(2, "logbook datagram from %u.%u.%u.%u dropped: no safety controller\n", ulFrom >> 24,
                (ulFrom >> 16) & 0xFF, (ulFrom >> 8) & 0xFF, ulFrom & 0xFF);
    return false;
  }
  // A short datagram would leave part of the entry undefined: only a
  // complete one is kept.
  if (Word(pucData + 16) == kEntryLength && ulBytes >= kHeaderBytes + kEntryLength) {
    safe_logbook st{};
    st.station = Word(pucData + 12);
    // The station came from the header, so the 32 bytes after byte 20 fill the packed struct from
    // offset 4 to its end at 36. This needs at least 52 bytes received.
    std::memcpy(reinterpret_cast<uint8_t*>(&st) + sizeof st.station, pucData + kHeaderBytes, kEntryLength);
    taskLock();
    gLastEntry = st;
    taskUnlock();
    if (m_pBuffer != nullptr) m_pBuffer->AddEntry(st);
  }
  // Also reached when the entry was incomplete: it is acknowledged but not stored.
  return true;
}

void CL_SafetyLogger::LoggerTask() {
  const int32_t lReceive = createSocket(m_uwPort, 1, m_ulBindAddress);
  // Port 0 lets the system choose a free port for sending.
  const int32_t lSend = createSocket(0, 1, m_ulBindAddress);
  taskLock();
  m_lReceiveSocket = lReceive;
  m_lSendSocket = lSend;
  taskUnlock();
  if (lReceive == 0 || lSend == 0) {
    SAFELOG_LOG(1, "logbook sockets cannot be opened\n");
    CloseSockets();
    Park();
  }
  bool bRun = true;
  while (bRun) {
    uint8_t aucIn[kReceiveMax];
    sockaddr_in stFrom{};
    socklen_t lFrom = sizeof stFrom;
    const ssize_t n = vx::recvfrom(lReceive, aucIn, sizeof aucIn, 0, reinterpret_cast<sockaddr*>(&stFrom), &lFrom);
    if (n < 0) break;
    if (!TakeDatagram(aucIn, static_cast<size_t>(n), ntohl(stFrom.sin_addr.s_addr))) continue;
    const uint32_t aulAck[2] = {Word(aucIn), kTypeAcknowledge};
    // The reply goes to the sender's address, but to the fixed acknowledgement port instead of the
    // port it sent from.
    stFrom.sin_port = htons(m_uwAckPort);
    if (vx::sendto(lSend, aulAck, sizeof aulAck, 0, reinterpret_cast<sockaddr*>(&stFrom), sizeof stFrom) < 0)
      bRun = false;
  }
  CloseSockets();
  Park();
}

int32_t CL_SafetyLogger::SafeLoggerToFile(const char* pcFileName, uint32_t) {
  if (pcFileName == nullptr || m_pBuffer == nullptr) return 0;
  // Opened before any entry is taken, so a failure here leaves the ring untouched.
  FILE* pFile = vx::fopen(pcFileName, "w");
  if (pFile == nullptr) return 0;
  std::fprintf(pFile, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  std::fprintf(pFile, "<SafetyLogbook>\n");
  int iMsg = 0;
  // Entries arriving during the writing are included. The check and the take lock separately,
  // which relies on a single reader at a time.
  while (!m_pBuffer->IsEmpty()) {
    const safe_logbook st = m_pBuffer->GetEntry();
    char acDate[100];
    // The high word holds seconds, the low word nanoseconds: 0x000000050000000A is 5 s and 10 ns.
    DateText(acDate, sizeof acDate, static_cast<uint32_t>(st.sercosTimeStamp >> 32));
    std::fprintf(pFile, "\t<entry>\n\t\t<header>\n");
    std::fprintf(pFile, "\t\t\t<msg>%d</msg>\n", ++iMsg);
    // Left-aligned in ten columns: 0x020385DC is written as 0x20385dc and one blank.
    std::fprintf(pFile, "\t\t\t<station>%-#10lx</station>\n", static_cast<unsigned long>(st.station));
    std::fprintf(pFile, "\t\t\t<timestamp>\n");
    std::fprintf(pFile, "\t\t\t\t<date>%s</date>\n", acDate);
    std::fprintf(pFile, "\t\t\t\t<ns>%d</ns>\n", static_cast<int>(static_cast<uint32_t>(st.sercosTimeStamp)));
    std::fprintf(pFile, "\t\t\t</timestamp>\n");
    std::fprintf(pFile, "\t\t\t<messageID>%d</messageID>\n", st.messageIdent);
    std::fprintf(pFile, "\t\t\t<SI>%d</SI>\n", st.SI);
    std::fprintf(pFile, "\t\t\t<flags>0x%X</flags>\n", st.flags);
    std::fprintf(pFile, "\t\t</header>\n");
    std::fprintf(pFile, "\t\t<body format=\"%d\">\n", st.formatID);
    // For other formats the body element stays empty.
    if (st.formatID == 2 || st.formatID == 3) {
      std::fprintf(pFile, "\t\t\t<errorCode>0x%X</errorCode>\n", st.errorCode);
      std::fprintf(pFile, "\t\t\t<errorInfo1>0x%X</errorInfo1>\n", st.errorInfo1);
      std::fprintf(pFile, "\t\t\t<errorInfo2>0x%lX</errorInfo2>\n", static_cast<unsigned long>(st.errorInfo2));
    }
    std::fprintf(pFile, "\t\t</body>\n\t</entry>\n");
  }
  std::fprintf(pFile, "</SafetyLogbook>\n");
  std::fclose(pFile);
  return 1;
}

extern "C" int s3ShowLastSafeLog() {
  // Copies under the lock and prints afterwards, so slow console output does not hold up other
  // tasks.
  taskLock();
  const safe_logbook st = gLastEntry;
  taskUnlock();
  static const char kLine[] = "-------------------------------------------\n";
  char acDate[100];
  DateText(acDate, sizeof acDate, static_cast<uint32_t>(st.sercosTimeStamp >> 32));
  std::printf("SafetyLogbook:\n==============\n");
  std::printf("sercosTimeStamp %llX\n", static_cast<unsigned long long>(st.sercosTimeStamp));
  std::printf("sercosTime      %s : %d \n", acDate, static_cast<int>(static_cast<uint32_t>(st.sercosTimeStamp)));
  std::printf("messageIdent    %d\n", st.messageIdent);
  std::printf("SI              %d\n", st.SI);
  std::printf("flags           0x%X\n", st.flags);
  std::printf("formatID        %d\n", st.formatID);
  std::printf("%s", kLine);
  // formatID selects the union view: the same first four bytes are one entry number in format 2,
  // but boot count and entry number in format 3.
  if (st.formatID == 2) {
    CL_TimeConvert time;
    char acMs[100] = {};
    time.ConvertMilliSecToTimeString(acMs, sizeof acMs, st.u.format2.timeStamp);
    std::printf("entryNumber     %ld\n", static_cast<long>(st.u.format2.entryNumber));
    std::printf("timeStamp       %llX\n", static_cast<unsigned long long>(st.u.format2.timeStamp));
    std::printf("timeStamp       %s\n", acMs);
  } else if (st.formatID == 3) {
    std::printf("entryNumber     %d\n", st.u.format3.entryNumber);
    std::printf("bootCount       %d\n", st.u.format3.bootCount);
    std::printf("operationTime   %lld\n", static_cast<long long>(st.u.format3.operationTime));
  } else {
    // Also the path before any entry was received, as formatID is then 0; the error fields are not
    // printed.
    std::printf("worng formatID\n%s", kLine);
    return 0;
  }
  std::printf("errorCode       %d\n", st.errorCode);
  std::printf("errorInfo1      %d\n", st.errorInfo1);
  std::printf("errorInfo2      %ld\n", static_cast<long>(st.errorInfo2));
  std::printf("%s", kLine);
  return 0;
}
