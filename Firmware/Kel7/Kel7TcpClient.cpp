#include "Kel7TcpClient.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "GlobalSeams.h"
#include "ifLib.h"
#include "iosLib.h"
#include "sockLib.h"
#include "sysLib.h"
#include "taskLib.h"

GLOBAL_SEAM_DEFINE(CL_Kel7TcpClient, m_spfnGetUINT32FWVersion, "controller object", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Kel7TcpClient, m_spfnGetSysClkRate, "controller object", 8, E_SeamNeed::AtBootEnd);

namespace {

enum : uint16_t {
  kLogin = 1,
  kLogout = 2,
  kReset = 3,
  kIconOn = 4,
  kLogText = 5,
  kWatchDog = 6,
  kConnectServer = 7,
  kGetTime = 8,
  kGetTcpIp = 9,
  kShutDown = 10,
  kReadSector = 11,
  kWriteSector = 12,
  kReadSN = 13,
};

// Requests that need no particular server version.
constexpr int32_t kAnyVersion = INT32_MIN;

}  // namespace

CL_Kel7TcpClient::CL_Kel7TcpClient() = default;

CL_Kel7TcpClient::~CL_Kel7TcpClient() {
  if (m_sFd != -1) Close();
}

void CL_Kel7TcpClient::Header(S_Kel7TcpRequestHeader* pHeader, uint16_t uwType, int32_t lTotalSize) const {
  pHeader->uwType = uwType;
  pHeader->uwLength = static_cast<uint16_t>(lTotalSize - sizeof(S_Kel7TcpRequestHeader));
}

bool CL_Kel7TcpClient::TestMinServerVersion(int32_t lMinServerVersion) const {
  return m_lServerVersion >= lMinServerVersion;
}

int32_t CL_Kel7TcpClient::SetSocketOptions() {
  linger stLinger{0, 0};
  int iOn = 1;
  if (setsockopt(m_sFd, SOL_SOCKET, SO_LINGER, &stLinger, sizeof stLinger) != 0 ||
      setsockopt(m_sFd, SOL_SOCKET, SO_KEEPALIVE, &iOn, sizeof iOn) != 0 ||
      setsockopt(m_sFd, IPPROTO_TCP, TCP_NODELAY, &iOn, sizeof iOn) != 0)
    return KEL7TCP_ERR_SOCKOPT;
  return 0;
}

int32_t CL_Kel7TcpClient::Connect(const char* pcServerName, int32_t lPort) {
  m_sFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_sFd < 0) {
    m_sFd = -1;
    return KEL7TCP_ERR_NOT_CONNECTED;
  }
  iosSocketAdd(m_sFd);  // read, written and closed through the layer
  if (SetSocketOptions() != 0) return KEL7TCP_ERR_NOT_CONNECTED;
  memset(&m_stServerAddr, 0, sizeof m_stServerAddr);
  m_lAddrLen = sizeof m_stServerAddr;
  m_stServerAddr.sin_family = AF_INET;
  m_stServerAddr.sin_port = htons(static_cast<uint16_t>(lPort));
  // The dotted text, else the in-process host table; never the host's
  // resolver.
  in_addr stAddr{};
  bool bFound = pcServerName != nullptr && pcServerName[0] != '\0' && inet_pton(AF_INET, pcServerName, &stAddr) == 1;
  if (!bFound && pcServerName != nullptr && pcServerName[0] != '\0') {
    int iAddr = hostGetByName(pcServerName);
    if (iAddr != ERROR) {
      stAddr.s_addr = static_cast<in_addr_t>(iAddr);
      bFound = true;
    }
  }
  if (!bFound) {
    vx::close(m_sFd);
    m_sFd = -1;
    return KEL7TCP_ERR_NO_ADDRESS;
  }
  m_stServerAddr.sin_addr = stAddr;
  timeval stTimeout{kConnectSeconds, 0};
  if (connectWithTimeout(m_sFd, reinterpret_cast<sockaddr*>(&m_stServerAddr), m_lAddrLen, &stTimeout) != OK) {
    vx::close(m_sFd);
    m_sFd = -1;
    return KEL7TCP_ERR_CONNECT;
  }
  errnoSet(0);
  return 0;
}

int32_t CL_Kel7TcpClient::Close() {
  if (m_sFd == -1) return KEL7TCP_ERR_NOT_CONNECTED;
  vx::close(m_sFd);
  m_sFd = -1;
  return 0;
}

int32_t CL_Kel7TcpClient::Exchange(const void* pRequest, int32_t lRequestSize, void* pReply, int32_t lReplySize) {
  if (vx::write(m_sFd, pRequest, static_cast<size_t>(lRequestSize)) != lRequestSize) {
    Close();
    return KEL7TCP_ERR_WRITE;
  }
  ssize_t n = vx::read(m_sFd, pReply, static_cast<size_t>(lReplySize));
  if (n <= 0) {
    Close();
    return KEL7TCP_ERR_READ;
  }
  return static_cast<int32_t>(n);
}

int32_t CL_Kel7TcpClient::SendLogin(const char* pcServerName, int32_t lPort) {
  if (pcServerName != nullptr && strnlen(pcServerName, kServerNameChars + 1) <= kServerNameChars)
    strcpy(m_acServerName, pcServerName);
  m_lPort = lPort;
  // A new login never leaves the previous connection open.
  if (m_sFd != -1) Close();
  int32_t lResult = Connect(m_acServerName, m_lPort);
  if (lResult != 0) return lResult;
  S_Kel7TcpLogin stLogin;
  Header(&stLogin.stHeader, kLogin, sizeof stLogin);
  stLogin.uwOne = 1;
  stLogin.ulFWVersion = m_spfnGetUINT32FWVersion != nullptr ? m_spfnGetUINT32FWVersion() : 0;
  S_Kel7TcpLoginReply stReply;
  int32_t n = Exchange(&stLogin, sizeof stLogin, &stReply, sizeof stReply);
  if (n < 0) return n;
  if (n < static_cast<int32_t>(sizeof stReply) || stReply.stHeader.wLength < 6) return KEL7TCP_ERR_REPLY;
  m_uwIdentCode = stReply.uwIdentCode;
  m_lServerVersion = stReply.lServerVersion;
  return 0;
}

int32_t CL_Kel7TcpClient::SendBaseMessage(uint16_t uwType, uint16_t uwLength, int32_t lMinServerVersion) {
  if (!TestMinServerVersion(lMinServerVersion)) return KEL7TCP_ERR_VERSION;
  if (m_sFd == -1) return KEL7TCP_ERR_NOT_CONNECTED;
  S_Kel7TcpBase stMsg;
  stMsg.stHeader.uwType = uwType;
  stMsg.stHeader.uwLength = uwLength;
  stMsg.uwIdentCode = m_uwIdentCode;
  if (vx::write(m_sFd, &stMsg, sizeof stMsg) != static_cast<ssize_t>(sizeof stMsg)) {
    Close();
    return KEL7TCP_ERR_WRITE;
  }
  return 0;
}

int32_t CL_Kel7TcpClient::SendLogout() {
  int32_t lResult = SendBaseMessage(kLogout, 2, kAnyVersion);
  if (m_sFd != -1) Close();
  return lResult;
}

int32_t CL_Kel7TcpClient::SendReset() { return SendBaseMessage(kReset, 2, 0); }
int32_t CL_Kel7TcpClient::SendShutDown() { return SendBaseMessage(kShutDown, 2, kVersionShutDown); }
int32_t CL_Kel7TcpClient::SendConnectServer() { return SendBaseMessage(kConnectServer, 2, kAnyVersion); }

int32_t CL_Kel7TcpClient::BaseRequest(uint16_t uwType, void* pReply, int32_t lReplySize, int16_t wMinLength) {
  if (m_sFd == -1) return KEL7TCP_ERR_NOT_CONNECTED;
  S_Kel7TcpBase stMsg;
  Header(&stMsg.stHeader, uwType, sizeof stMsg);
  stMsg.uwIdentCode = m_uwIdentCode;
  int32_t n = Exchange(&stMsg, sizeof stMsg, pReply, lReplySize);
  if (n < 0) return n;
  if (n < lReplySize || static_cast<S_Kel7TcpReplyHeader*>(pReply)->wLength < wMinLength) return KEL7TCP_ERR_REPLY;
  return 0;
}

int32_t CL_Kel7TcpClient::IconLightOn() {
  S_Kel7TcpReplyHeader stReply;
  int32_t lResult = BaseRequest(kIconOn, &stReply, sizeof stReply, 0);
  if (lResult == 0) m_lIconReplyCode = stReply.wCode;
  return lResult;
}

int32_t CL_Kel7TcpClient::SendLogText(const char* pcText) {
  if (m_sFd == -1) return KEL7TCP_ERR_NOT_CONNECTED;
  if (pcText == nullptr) return KEL7TCP_ERR_NO_DATA;
  size_t ulLen = strnlen(pcText, kLogTextChars + 1);
  if (ulLen > static_cast<size_t>(kLogTextChars)) return KEL7TCP_ERR_SIZE;
  S_Kel7TcpLogText stMsg;
  int32_t lSize = static_cast<int32_t>(offsetof(S_Kel7TcpLogText, acText) + ulLen);
  Header(&stMsg.stHeader, kLogText, lSize);
  stMsg.uwIdentCode = m_uwIdentCode;
  memcpy(stMsg.acText, pcText, ulLen);
  S_Kel7TcpReplyHeader stReply;
  int32_t n = Exchange(&stMsg, lSize, &stReply, sizeof stReply);
  if (n < 0) return n;
  if (n < static_cast<int32_t>(sizeof stReply) || stReply.wLength < 0) return KEL7TCP_ERR_REPLY;
  m_lReplyCode = stReply.wCode;
  return 0;
}

int32_t CL_Kel7TcpClient::SendWatchDog(uint64_t udlValue, int32_t lAttempts) {
  if (m_sFd == -1) return KEL7TCP_ERR_NOT_CONNECTED;
  S_Kel7TcpWatchDog stMsg;
  Header(&stMsg.stHeader, kWatchDog, sizeof stMsg);
  stMsg.uwIdentCode = m_uwIdentCode;
  stMsg.udlValue = udlValue;
  if (vx::write(m_sFd, &stMsg, sizeof stMsg) != static_cast<ssize_t>(sizeof stMsg)) {
    Close();
    return KEL7TCP_ERR_WRITE;
  }
  int iOn = 1;
  vx::ioctl(m_sFd, FIONBIO, reinterpret_cast<intptr_t>(&iOn));
  int32_t lRate = m_spfnGetSysClkRate != nullptr ? m_spfnGetSysClkRate() : sysClkRateGet();
  int iTicks = lRate / 1000 > 0 ? lRate / 1000 : 1;
  S_Kel7TcpWatchDogReply stReply;
  int32_t lHave = 0;
  int32_t lCount = 0;
  while (lHave < static_cast<int32_t>(sizeof stReply) && lCount <= lAttempts) {
    ssize_t n = vx::read(m_sFd, reinterpret_cast<char*>(&stReply) + lHave, sizeof stReply - lHave);
    if (n > 0) lHave += static_cast<int32_t>(n);
    lCount++;
    taskDelay(iTicks);
  }
  int iOff = 0;
  vx::ioctl(m_sFd, FIONBIO, reinterpret_cast<intptr_t>(&iOff));
  if (errnoGet() == EWOULDBLOCK) errnoSet(0);
  if (lCount > lAttempts) {
    Close();
    return lCount;
  }
  if (lHave < static_cast<int32_t>(sizeof stReply) || stReply.stHeader.wLength < 8) return KEL7TCP_ERR_REPLY;
  m_lReplyCode = stReply.stHeader.wCode;
  return lCount;
}

int32_t CL_Kel7TcpClient::GetWinTime(uint64_t* pudlTime, int16_t* pwTimeZone) {
  S_Kel7TcpTimeReply stReply;
  int32_t lResult = BaseRequest(kGetTime, &stReply, sizeof stReply, 10);
  if (lResult != 0) return lResult;
  m_lReplyCode = stReply.stHeader.wCode;
  if (pudlTime != nullptr) *pudlTime = stReply.udlTime;
  if (pwTimeZone != nullptr) *pwTimeZone = stReply.wTimeZone;
  return 0;
}

int32_t CL_Kel7TcpClient::GetWinTcpIpConfig(uint32_t* pulIpAddress, uint32_t* pulNetMask, uint32_t* pulGateway) {
  S_Kel7TcpTcpIpReply stReply;
  int32_t lResult = BaseRequest(kGetTcpIp, &stReply, sizeof stReply, 12);
  if (lResult != 0) return lResult;
  m_lReplyCode = stReply.stHeader.wCode;
  if (pulIpAddress != nullptr) *pulIpAddress = stReply.ulIpAddress;
  if (pulNetMask != nullptr) *pulNetMask = stReply.ulNetMask;
  if (pulGateway != nullptr) *pulGateway = stReply.ulGateway;
  return 0;
}

int32_t CL_Kel7TcpClient::ReadIdeSN(char* pcBuffer, int32_t lBufferSize, E_Kel7TcpClientIdeDevice eDrive) {
  if (!TestMinServerVersion(kVersionDrive)) return KEL7TCP_ERR_VERSION;
  if (m_sFd == -1) return KEL7TCP_ERR_NOT_CONNECTED;
  S_Kel7TcpReadSN stMsg;
  Header(&stMsg.stHeader, kReadSN, sizeof stMsg);
  stMsg.uwIdentCode = m_uwIdentCode;
  stMsg.uwDrive = eDrive;
  S_Kel7TcpSNReply stReply;
  int32_t n = Exchange(&stMsg, sizeof stMsg, &stReply, sizeof stReply);
  if (n < 0) return n;
  m_lReplyCode = stReply.stHeader.wCode;
  if (n != static_cast<int32_t>(sizeof stReply)) return KEL7TCP_ERR_REPLY;
  if (pcBuffer == nullptr) return KEL7TCP_ERR_NO_SN_BUFFER;
  // The length is the PC side's: never beyond the reply's 20 bytes, and
  // a serial number that does not fit the buffer is refused, not cut.
  if (stReply.wLength < 0 || stReply.wLength > kSerialChars) return KEL7TCP_ERR_REPLY;
  if (stReply.wLength + 1 > lBufferSize) return KEL7TCP_ERR_SIZE;
  memcpy(pcBuffer, stReply.acSerial, static_cast<size_t>(stReply.wLength));
  pcBuffer[stReply.wLength] = '\0';
  return 0;
}

int32_t CL_Kel7TcpClient::ReadHDSector(uint32_t ulSector, int32_t lCount, void* pBuffer, int32_t* plRealSectorSize,
                                       E_Kel7TcpClientIdeDevice eDrive) {
  if (!TestMinServerVersion(kVersionDrive)) return KEL7TCP_ERR_VERSION;
  if (m_sFd == -1) return KEL7TCP_ERR_NOT_CONNECTED;
  if (lCount < 0 || lCount > kReadSectorMax) return KEL7TCP_ERR_SIZE;
  S_Kel7TcpReadSector stMsg;
  Header(&stMsg.stHeader, kReadSector, sizeof stMsg);
  stMsg.uwIdentCode = m_uwIdentCode;
  stMsg.uwDrive = eDrive;
  stMsg.ulSector = ulSector;
  stMsg.uwCount = static_cast<uint16_t>(lCount);
  S_Kel7TcpReadSectorReply stReply;
  int32_t lExpected = static_cast<int32_t>(offsetof(S_Kel7TcpReadSectorReply, aucData)) + lCount;
  int32_t n = Exchange(&stMsg, sizeof stMsg, &stReply, lExpected);
  if (n < 0) return n;
  m_lReplyCode = stReply.stHeader.wCode;
  if (n != lExpected) return KEL7TCP_ERR_REPLY;
  if (plRealSectorSize != nullptr) *plRealSectorSize = stReply.wRealSectorSize;
  if (stReply.wBytesRead != lCount) return KEL7TCP_ERR_READ_COUNT;
  if (pBuffer == nullptr) return KEL7TCP_ERR_NO_BUFFER;
  memcpy(pBuffer, stReply.aucData, static_cast<size_t>(lCount));
  return 0;
}

int32_t CL_Kel7TcpClient::WriteHDSector(uint32_t ulSector, int32_t lCount, const void* pData,
                                        int32_t* plBytesWritten, E_Kel7TcpClientIdeDevice eDrive) {
  if (!TestMinServerVersion(kVersionDrive)) return KEL7TCP_ERR_VERSION;
  if (m_sFd == -1) return KEL7TCP_ERR_NOT_CONNECTED;
  if (lCount < 0 || lCount > kWriteSectorMax) return KEL7TCP_ERR_SIZE;
  if (pData == nullptr) return KEL7TCP_ERR_NO_DATA;
  S_Kel7TcpWriteSector stMsg;
  int32_t lSize = static_cast<int32_t>(offsetof(S_Kel7TcpWriteSector, aucData)) + lCount;
  Header(&stMsg.stHeader, kWriteSector, lSize);
  stMsg.uwIdentCode = m_uwIdentCode;
  stMsg.uwDrive = eDrive;
  stMsg.ulSector = ulSector;
  stMsg.uwCount = static_cast<uint16_t>(lCount);
  memcpy(stMsg.aucData, pData, static_cast<size_t>(lCount));
  S_Kel7TcpWriteSectorReply stReply;
  int32_t n = Exchange(&stMsg, lSize, &stReply, sizeof stReply);
  if (n < 0) return n;
  m_lReplyCode = stReply.stHeader.wCode;
  if (n != static_cast<int32_t>(sizeof stReply)) return KEL7TCP_ERR_REPLY;
  if (plBytesWritten != nullptr) *plBytesWritten = stReply.wBytesWritten;
  return stReply.wBytesWritten == lCount ? 0 : KEL7TCP_ERR_WRITTEN;
}

int32_t CL_Kel7TcpClient::SendServerMsg(const void* pBuffer, int32_t lLength) {
  if (m_sFd == -1) return KEL7TCP_ERR_NOT_CONNECTED;
  if (pBuffer == nullptr || lLength < 0) return KEL7TCP_ERR_SIZE;
  ssize_t n = vx::write(m_sFd, pBuffer, static_cast<size_t>(lLength));
  if (n != lLength) {
    Close();
    return KEL7TCP_ERR_WRITE;
  }
  return static_cast<int32_t>(n);
}

int32_t CL_Kel7TcpClient::WaitOnServerMsg(void* pBuffer, int32_t lSize) {
  if (m_sFd == -1) return KEL7TCP_ERR_NOT_CONNECTED;
  if (pBuffer == nullptr || lSize <= 0) return KEL7TCP_ERR_SIZE;
  return static_cast<int32_t>(vx::read(m_sFd, pBuffer, static_cast<size_t>(lSize)));
}

int32_t CL_Kel7TcpClient::ReceiveMessageBase(int32_t, int32_t, int32_t, int32_t) { return 0; }
