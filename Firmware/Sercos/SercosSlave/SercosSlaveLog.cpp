// The slave's service-channel log, its drive shut-down mode and the trace
// reservation.
#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "GlobalDebug.h"
#include "ObjVerwObjektContr.h"
#include "QuorvaneHwType.h"
#include "Sercos.h"
#include "Sercos3SvcLogLine.h"
#include "SercosSlave.h"
#include "iosLib.h"
#include "msgQLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

constexpr int kLogRecords = 100;
constexpr unsigned kLogWaitMs = 1000;
constexpr uint16_t kIdnShutdownMode = 0x8000 | 665;   // P-0-0665
constexpr uint16_t kIdnShutdownParam = 0x8000 | 670;  // P-0-0670

#define LOG_DEBUG(level, ...)                                                                           \
  do {                                                                                                  \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                 \
      CL_GlobalDebug::InsertM(5, 2, level, static_cast<int>(0x80000000u), __LINE__, __VA_ARGS__); \
  } while (0)

int Rate() {
  const int lRate = QuorvaneSysClkRate(0);
  return lRate > 0 ? lRate : sysClkRateGet();
}

ULONG MsToTicks(unsigned uMs) { return static_cast<ULONG>(uMs) * static_cast<ULONG>(Rate()) / 1000; }
unsigned TicksToMs(ULONG ul) { return static_cast<unsigned>(ul * 1000 / static_cast<ULONG>(Rate())); }

}  // namespace

int32_t CL_SercosSlave::SercosStartLog(uint16_t uwFirstIdn, uint16_t uwLastIdn, const char* pcFileName) {
  int32_t lResult = -1;
  if (g_pSercos != nullptr && pcFileName != nullptr) {
    g_pSercos->StartDebugServiceTransfer();
    if (m_pcLogFileName != nullptr) {
      LOG_DEBUG(2, "Slave %d: A log file there is already\n", static_cast<int>(m_ulAddress));
    } else {
      // A copy: the caller's text is an IEC task's or the shell's
      // temporary, gone before the writer has finished with the log.
      const size_t uLength = std::strlen(pcFileName);
      char* pcName = new (std::nothrow) char[uLength + 1];
      MSG_Q_ID q = pcName != nullptr ? msgQCreate(kLogRecords, sizeof(S_SercosSlaveLogRecord), MSG_Q_FIFO) : nullptr;
      const int iFile = q != nullptr ? vx::open(pcFileName, O_RDWR | O_CREAT | O_APPEND, 0777) : -1;
      if (iFile < 0) {
        if (q != nullptr) msgQDelete(q);
        delete[] pcName;
        LOG_DEBUG(2, "Slave %d: Unable to open %s file\n", static_cast<int>(m_ulAddress), pcFileName);
      } else {
        std::memcpy(pcName, pcFileName, uLength + 1);
        m_uwLogIDNLow = uwFirstIdn;
        m_uwLogIDNHigh = uwLastIdn;
        m_pLogMsgQueue = q;
        m_iLogFile = iFile;
        m_pcLogFileName = pcName;
        LOG_DEBUG(7, "Slave %d: log file opened\n", static_cast<int>(m_ulAddress));
        lResult = 0;
      }
    }
  }
  RecordIecCall("SercosStartLog", lResult);
  return lResult;
}

int32_t CL_SercosSlave::SercosStopLog() {
  int32_t lResult = -1;
  if (m_pcLogFileName == nullptr) {
    LOG_DEBUG(5, "EXIT Slave %d: There is no log file\n", static_cast<int>(m_ulAddress));
  } else {
    const ULONG ulLimit = MsToTicks(kLogWaitMs);
    ULONG ulStart = tickGet();
    while (m_bLogWriteInProgress && tickGet() - ulStart < ulLimit) taskDelay(1);
    if (m_bLogWriteInProgress)
      LOG_DEBUG(2, "Slave %d: TimeOutSC\n", static_cast<int>(m_ulAddress));
    else
      LOG_DEBUG(7, "Slave %d: time = %d CrtSC = %d\n", static_cast<int>(m_ulAddress),
                static_cast<int>(TicksToMs(tickGet() - ulStart)), static_cast<int>(m_bLogWriteInProgress));
    S_SercosSlaveLogRecord r{};
    if (m_pLogMsgQueue != nullptr &&
        msgQSend(m_pLogMsgQueue, reinterpret_cast<const char*>(&r), sizeof r, NO_WAIT, MSG_PRI_NORMAL) == OK)
      LOG_DEBUG(7, "Slave %d: Send close file code into the queue\n", static_cast<int>(m_ulAddress));
    else
      LOG_DEBUG(2, "Slave %d: Cannot send close file code into the queue\n", static_cast<int>(m_ulAddress));
    ulStart = tickGet();
    while (m_pcLogFileName != nullptr && tickGet() - ulStart < ulLimit) taskDelay(1);
    const int iMs = static_cast<int>(TicksToMs(tickGet() - ulStart));
    if (m_pcLogFileName == nullptr) {
      LOG_DEBUG(5, "EXIT Slave %d: File is closed after %d\n", static_cast<int>(m_ulAddress), iMs);
      lResult = 0;
    } else {
      LOG_DEBUG(5, "EXIT Slave %d: File is not closed after %d\n", static_cast<int>(m_ulAddress), iMs);
    }
  }
  RecordIecCall("SercosStopLog", lResult);
  return lResult;
}

bool CL_SercosSlave::SercosLogWriteNext() {
  if (m_pcLogFileName == nullptr || m_pLogMsgQueue == nullptr || msgQNumMsgs(m_pLogMsgQueue) <= 0) return false;
  S_SercosSlaveLogRecord r;
  if (msgQReceive(m_pLogMsgQueue, reinterpret_cast<char*>(&r), sizeof r, NO_WAIT) != sizeof r) return false;
  bool bClose = r.uwIdn == 0;
  if (!bClose && r.uwIdn >= m_uwLogIDNLow && r.uwIdn <= m_uwLogIDNHigh) {
    char acLine[kSvcLogLineMax + 1];
    const unsigned uLength = r.uwLength <= sizeof r.aucData ? r.uwLength : sizeof r.aucData;
    const size_t n = Sercos3SvcLogLine(acLine, (r.uwIdn & 0x8000u) != 0, r.uwIdn & 0x7FFu, (r.uwFlags & 1u) != 0,
                                       r.uwElement, uLength, r.aucData);
    if (m_iLogFile < 0 || vx::write(m_iLogFile, acLine, n) != static_cast<ssize_t>(n)) {
      std::printf("Error during writting into the %s file\n", m_pcLogFileName);
      LOG_DEBUG(2, "Error during writting into the %s file\n", m_pcLogFileName);
      bClose = true;
    }
  }
  if (bClose) {
    if (m_iLogFile >= 0) vx::close(m_iLogFile);
    m_iLogFile = -1;
    msgQDelete(m_pLogMsgQueue);
    m_pLogMsgQueue = nullptr;
    m_uwLogIDNLow = 0;
    m_uwLogIDNHigh = 0;
    char* pc = m_pcLogFileName;
    m_pcLogFileName = nullptr;
    delete[] pc;
  }
  return true;
}

int32_t CL_SercosSlave::ShutdownModeSet(uint16_t uwMode, uint32_t ulParameter) {
  if (m_eDeviceType == DEVICE_SERCOS_DRIVE) return 0;
  int32_t lResult = 0;
  if (m_lSlaveType == SLAVETYPE_ACTIVE && m_lFWVersion > 2179 && m_lFWVersion <= 999999) {
    const int32_t lCycleMs = g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime : 1;
    const int32_t lTimeout = Rate() * (lCycleMs > 0 ? lCycleMs : 1);
    int32_t l = ServiceDataExternWrite(kIdnShutdownMode, TYPE_DATA, &uwMode, sizeof uwMode, lTimeout, false);
    if (l != 0) {
      lResult = l == ERR_ELEMENT_INVALID_DATA ? -2 : -4;
    } else if (ulParameter != 0) {
      uint16_t auw[2];
      std::memcpy(auw, &ulParameter, sizeof auw);
      l = ServiceDataExternWrite(kIdnShutdownParam, TYPE_DATA, auw, sizeof auw, lTimeout, false);
      if (l != 0) lResult = l == ERR_ELEMENT_INVALID_DATA ? -3 : -5;
    }
  }
  RecordIecCall("ShutdownModeSet", lResult);
  return lResult;
}

CL_Moni* CL_SercosSlave::TraceReserve(CL_Moni* pMoni) {
  CL_Moni* pResult = nullptr;
  taskLock();
  if (m_pMoni == nullptr || m_pMoni == pMoni) {
    m_pMoni = pMoni;
    pResult = pMoni;
  }
  taskUnlock();
  return pResult;
}

void CL_SercosSlave::TraceRelease() { m_pMoni = nullptr; }
