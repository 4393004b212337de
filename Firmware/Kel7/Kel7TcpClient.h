#pragma once
// The client of the PC-side service of PC-based controllers: a TCP link
// on which the firmware logs in, then asks the PC side for its time and
// TCP/IP configuration, sends log texts and a watchdog value, lights its
// status icon, asks it to reset or shut down the PC, and reads the serial
// number of an IDE drive and reads or writes its sectors. The protocol
// authenticates nothing: the client sends only these requests, connects
// only where its caller points it, and bounds every copy of reply bytes.
// Not thread-safe: each owner uses its own client from one task.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "GlobalSeams.h"

// Codes.
enum : int32_t {
  KEL7TCP_ERR_WRITE = -114,        // writing failed; connection closed
  KEL7TCP_ERR_READ = -115,         // reading returned nothing; connection closed
  KEL7TCP_ERR_CONNECT = -116,      // connect failed or timed out
  KEL7TCP_ERR_NO_ADDRESS = -117,   // the server name gives no address
  KEL7TCP_ERR_NOT_CONNECTED = -118,
  KEL7TCP_ERR_REPLY = -119,        // reply too short or its length too small
  KEL7TCP_ERR_SIZE = -121,         // a size argument out of range
  KEL7TCP_ERR_SOCKOPT = -122,
  KEL7TCP_ERR_NO_DATA = -124,
  KEL7TCP_ERR_NO_BUFFER = -125,
  KEL7TCP_ERR_NO_SN_BUFFER = -126,
  KEL7TCP_ERR_WRITTEN = -127,      // the PC side wrote fewer bytes
  KEL7TCP_ERR_READ_COUNT = -128,   // the PC side read fewer bytes
  KEL7TCP_ERR_VERSION = -1170,     // the server is older than the request
};

// The drives of the PC side; passed through.
enum E_Kel7TcpClientIdeDevice : uint16_t {
  KEL7TCP_IDE_PRIMARY_MASTER = 0,
  KEL7TCP_IDE_PRIMARY_SLAVE = 1,
  KEL7TCP_IDE_SECONDARY_MASTER = 2,
  KEL7TCP_IDE_SECONDARY_SLAVE = 3,
};

#pragma pack(push, 1)
struct S_Kel7TcpRequestHeader {
  uint16_t uwType;
  uint16_t uwLength;  // bytes after this field
};
struct S_Kel7TcpReplyHeader {
  int16_t wCode;
  int16_t wLength;
};
struct S_Kel7TcpLogin {
  S_Kel7TcpRequestHeader stHeader;
  uint16_t uwOne;
  uint32_t ulFWVersion;
};
struct S_Kel7TcpBase {
  S_Kel7TcpRequestHeader stHeader;
  uint16_t uwIdentCode;
};
struct S_Kel7TcpLogText {
  S_Kel7TcpRequestHeader stHeader;
  uint16_t uwIdentCode;
  char acText[1994];
};
struct S_Kel7TcpWatchDog {
  S_Kel7TcpRequestHeader stHeader;
  uint16_t uwIdentCode;
  uint64_t udlValue;
};
struct S_Kel7TcpReadSector {
  S_Kel7TcpRequestHeader stHeader;
  uint16_t uwIdentCode;
  uint16_t uwDrive;
  uint32_t ulSector;
  uint16_t uwCount;
};
struct S_Kel7TcpWriteSector {
  S_Kel7TcpRequestHeader stHeader;
  uint16_t uwIdentCode;
  uint16_t uwDrive;
  uint32_t ulSector;
  uint16_t uwCount;
  uint8_t aucData[1996];
};
struct S_Kel7TcpReadSN {
  S_Kel7TcpRequestHeader stHeader;
  uint16_t uwIdentCode;
  uint16_t uwDrive;
};
struct S_Kel7TcpLoginReply {
  S_Kel7TcpReplyHeader stHeader;
  uint16_t uwIdentCode;
  int32_t lServerVersion;
};
struct S_Kel7TcpWatchDogReply {
  S_Kel7TcpReplyHeader stHeader;
  uint8_t aucValue[8];
};
struct S_Kel7TcpTimeReply {
  S_Kel7TcpReplyHeader stHeader;
  uint64_t udlTime;
  int16_t wTimeZone;
};
struct S_Kel7TcpTcpIpReply {
  S_Kel7TcpReplyHeader stHeader;
  uint32_t ulIpAddress;
  uint32_t ulNetMask;
  uint32_t ulGateway;
};
struct S_Kel7TcpReadSectorReply {
  S_Kel7TcpReplyHeader stHeader;
  int16_t wRealSectorSize;
  int16_t wBytesRead;
  uint8_t aucData[1992];
};
struct S_Kel7TcpWriteSectorReply {
  S_Kel7TcpReplyHeader stHeader;
  int16_t wBytesWritten;
};
struct S_Kel7TcpSNReply {
  S_Kel7TcpReplyHeader stHeader;
  int16_t wLength;
  char acSerial[20];
};
#pragma pack(pop)
static_assert(sizeof(S_Kel7TcpRequestHeader) == 4 && sizeof(S_Kel7TcpReplyHeader) == 4, "headers");
static_assert(sizeof(S_Kel7TcpLogin) == 10 && sizeof(S_Kel7TcpBase) == 6, "login, base");
static_assert(sizeof(S_Kel7TcpLogText) == 2000 && offsetof(S_Kel7TcpLogText, acText) == 6, "log text");
static_assert(sizeof(S_Kel7TcpWatchDog) == 14 && offsetof(S_Kel7TcpWatchDog, udlValue) == 6, "watchdog");
static_assert(sizeof(S_Kel7TcpReadSector) == 14 && offsetof(S_Kel7TcpReadSector, ulSector) == 8 &&
                  offsetof(S_Kel7TcpReadSector, uwCount) == 12,
              "read sector");
static_assert(sizeof(S_Kel7TcpWriteSector) == 2010 && offsetof(S_Kel7TcpWriteSector, aucData) == 14, "write sector");
static_assert(sizeof(S_Kel7TcpReadSN) == 8, "serial number");
static_assert(sizeof(S_Kel7TcpLoginReply) == 10 && offsetof(S_Kel7TcpLoginReply, lServerVersion) == 6, "login reply");
static_assert(sizeof(S_Kel7TcpWatchDogReply) == 12, "watchdog reply");
static_assert(sizeof(S_Kel7TcpTimeReply) == 14 && offsetof(S_Kel7TcpTimeReply, wTimeZone) == 12, "time reply");
static_assert(sizeof(S_Kel7TcpTcpIpReply) == 16, "configuration reply");
static_assert(sizeof(S_Kel7TcpReadSectorReply) == 2000 && offsetof(S_Kel7TcpReadSectorReply, aucData) == 8,
              "read sector reply");
static_assert(sizeof(S_Kel7TcpWriteSectorReply) == 6, "write sector reply");
static_assert(sizeof(S_Kel7TcpSNReply) == 26 && offsetof(S_Kel7TcpSNReply, acSerial) == 6, "serial number reply");

class CL_Kel7TcpClient {
 public:
  static constexpr int32_t kDefaultPort = 50000;
  static constexpr int kServerNameChars = 50;
  static constexpr int kLogTextChars = 1994;
  static constexpr int kReadSectorMax = 1992;
  static constexpr int kWriteSectorMax = 1996;
  static constexpr int kSerialChars = 20;
  static constexpr int kConnectSeconds = 10;
  static constexpr int32_t kVersionShutDown = 0x01010500;
  static constexpr int32_t kVersionDrive = 0x02000000;

  CL_Kel7TcpClient();
  virtual ~CL_Kel7TcpClient();

  int32_t SendLogin(const char* pcServerName, int32_t lPort);
  int32_t Connect(const char* pcServerName, int32_t lPort);
  int32_t SendLogout();
  int32_t Close();
  int32_t SendBaseMessage(uint16_t uwType, uint16_t uwLength, int32_t lMinServerVersion);
  int32_t SendReset();
  int32_t SendShutDown();
  int32_t SendConnectServer();
  int32_t IconLightOn();
  int32_t SendLogText(const char* pcText);
  int32_t SendWatchDog(uint64_t udlValue, int32_t lAttempts);
  int32_t GetWinTime(uint64_t* pudlTime, int16_t* pwTimeZone);
  int32_t GetWinTcpIpConfig(uint32_t* pulIpAddress, uint32_t* pulNetMask, uint32_t* pulGateway);
  int32_t ReadIdeSN(char* pcBuffer, int32_t lBufferSize, E_Kel7TcpClientIdeDevice eDrive);
  int32_t ReadHDSector(uint32_t ulSector, int32_t lCount, void* pBuffer, int32_t* plRealSectorSize,
                       E_Kel7TcpClientIdeDevice eDrive);
  int32_t WriteHDSector(uint32_t ulSector, int32_t lCount, const void* pData, int32_t* plBytesWritten,
                        E_Kel7TcpClientIdeDevice eDrive);
  int32_t SendServerMsg(const void* pBuffer, int32_t lLength);
  int32_t WaitOnServerMsg(void* pBuffer, int32_t lSize);
  bool TestMinServerVersion(int32_t lMinServerVersion) const;
  int32_t ReceiveMessageBase(int32_t, int32_t, int32_t, int32_t);

  // The controller object's firmware version number and clock rate, set
  // while it exists (0, respectively the operating system's rate, without).
  static uint32_t (*m_spfnGetUINT32FWVersion)();
  static int32_t (*m_spfnGetSysClkRate)();

  uint16_t m_uwIdentCode = 0;
  sockaddr_in m_stServerAddr{};
  int32_t m_lAddrLen = 0;
  int m_sFd = -1;
  int32_t m_lServerVersion = 0;
  int32_t m_lIconReplyCode = 0;
  int32_t m_lReplyCode = 0;
  int32_t m_lPort = kDefaultPort;
  char m_acServerName[kServerNameChars + 1] = {};

 private:
  int32_t SetSocketOptions();
  // Writes the request in one write (closing on failure: -114), then
  // reads up to lReplySize bytes in one read (closing when nothing comes:
  // -115); the bytes read otherwise.
  int32_t Exchange(const void* pRequest, int32_t lRequestSize, void* pReply, int32_t lReplySize);
  // A six-byte request and its reply of lReplySize bytes whose length
  // field is at least wMinLength; 0 or the code.
  int32_t BaseRequest(uint16_t uwType, void* pReply, int32_t lReplySize, int16_t wMinLength);
  void Header(S_Kel7TcpRequestHeader* pHeader, uint16_t uwType, int32_t lTotalSize) const;
};
