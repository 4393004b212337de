#pragma once
// What the base services do, apart from their wire form: static
// operations that take and return values and raise CL_GlobalException
// with the service's code and text on every failure.

#include <cstdint>
#include <string>
#include <vector>

#include "CmpOrim.h"
#include "GlobalMemBuf.h"
#include "vxWorks.h"

// The record the communication self-test echoes: a value of every type.
struct SelfTestStruct {
  INT8 cInt8 = 0;
  UINT8 ucUint8 = 0;
  INT16 sInt16 = 0;
  UINT16 usUint16 = 0;
  INT32 lInt32 = 0;
  UINT32 ulUint32 = 0;
  long long llInt64 = 0;
  unsigned long long ullUint64 = 0;
  float fReal = 0;
  double dLreal = 0;
  std::string strString;
  CL_GlobalMemBuf membufBytes;
  INT32 lInt32Last = 0;
};

// One parameter of an I/O connector to read or write: the bits from bit 0
// of the value.
struct ParameterArgument_Struct {
  INT32 lParameterId = 0;
  UINT16 wConnectorInstance = 0;
  INT32 lConnectorModuleType = 0;
  UINT16 wSizeInBits = 0;
};

// A connector parameter record as the I/O manager keeps it, with its value.
struct IoParameter_Struct {
  UINT32 dwParameterId = 0;
  UINT32 dwValue = 0;
  UINT16 wType = 0;
  UINT16 wLen = 0;  // bits
  UINT32 dwFlags = 0;
  UINT32 dwDriverSpecific = 0;
  CL_GlobalMemBuf membufValue;
};

// One connector of the loaded I/O configuration; the ids are the 32-bit
// handles of the records, valid until the configuration is replaced.
struct Connector_Struct {
  UINT32 ulID = 0;
  INT16 wModuleType = 0;
  INT16 wDummy = 0;
  INT32 lFlags = 0;
  INT32 lhIoDriver = 0;
  INT32 lNumberOfParameters = 0;
  UINT32 ulFatherId = 0;
};

// One device of the extended I/O configuration.
struct DeviceInfo_Struct {
  std::string strName;
  std::string strDeviceIdentificationId;
  INT32 iDeviceIdentificationType = 0;
  std::string strDeviceIdentificationVersion;
  std::string strModuleIdentificationModuleId;
  INT32 iConnectorID = 0;
};

// One named, typed value: the key, its bytes (numbers little-endian) and
// its type name ("UINT32", "INT32" or "STRING").
struct KeyValueDataType_Struct {
  std::string sKey;
  CL_GlobalMemBuf aValue;
  std::string sDatatype;
};

// One parameter of a function called by name, and one entry of its reply:
// the kind (0 no result, 1 value in, 2 buffer in, 3 value or result out,
// 4 buffer out), the length of a buffer made for it (3, 4), the input
// bytes (1, 2) or the buffer's bytes in the reply.
struct ExternCParameter_Struct {
  INT32 iTypeCode = 0;
  INT32 iLength = 0;
  CL_GlobalMemBuf aData;
};

class CL_Vez2ComOrimBaseServiceImplementation {
 public:
  // The board's ATA drives. The drive identity list: Sectors, Heads,
  // Cylinders, BytesSector (UINT32) and SerialNumber (20 characters and a
  // zero byte).
  static std::vector<KeyValueDataType_Struct> GetDriveInfo(INT32 iIdeController, INT32 iDrive);
  // ulNSecs sectors from the CHS address appended to *pBuf, at most
  // ullRoom bytes. True whenever it returns.
  static bool ReadAtaRawIo(INT32 lCtrl, INT32 lDrive, UINT32 ulCylinder, UINT32 ulHead, UINT32 ulSector,
                           UINT32 ulNSecs, CL_GlobalMemBuf* pBuf, unsigned long long ullRoom = ~0ull);
  // Exactly ulNSecs sectors of data written from the CHS address.
  static bool WriteAtaRawIo(INT32 lCtrl, INT32 lDrive, UINT32 ulCylinder, UINT32 ulHead, UINT32 ulSector,
                            UINT32 ulNSecs, CL_GlobalMemBuf buf);
  // "ServiceName" "GetAtaInformation" with "Controller" and "Drive": the
  // drive identity list; any other request an empty list.
  static std::vector<KeyValueDataType_Struct> GenericService(std::vector<KeyValueDataType_Struct> list);

  // A connector parameter through the I/O manager and its driver: the
  // value's first wSizeInBits/8 bytes, or the value written.
  static CL_GlobalMemBuf ReadParameter(INT32 lParameterId, UINT16 wConnectorInstance, INT32 lConnectorModuleType,
                                       UINT16 wSizeInBits);
  static void WriteParameter(INT32 lParameterId, UINT16 wConnectorInstance, INT32 lConnectorModuleType,
                             UINT16 wSizeInBits, CL_GlobalMemBuf& membufValue);
  // Each in order; the first failure is the list's.
  static std::vector<CL_GlobalMemBuf> ReadParameterList(const std::vector<ParameterArgument_Struct>& list);
  // An object parameter of the registry by its packed address, in its
  // communication form, whole.
  static CL_GlobalMemBuf GetQuorvaneParameter(INT32 lLogAdr);
  static std::vector<CL_GlobalMemBuf> GetQuorvaneParameters(const std::vector<UINT32>& list);
  // The parameter record of the connector with that id; the empty record
  // when there is no such connector or parameter.
  static IoParameter_Struct IIoMgrConfigGetParameter(INT32 iConnectorId, INT32 iParameterId);
  // The parameters of the connector with that id, in its order.
  static std::vector<Parameter_Struct> GetParametersFromConnector(INT32 lUnused, UINT32 ulConnectorId);
  // Every connector in record order; *plHashCode in: a checksum the caller
  // holds (equal to the configuration's: an empty list), out: the
  // configuration's.
  static std::vector<Connector_Struct> GetAllConnectors(INT32* plHashCode);
  static std::vector<DeviceInfo_Struct> ReadPlcConfigurationDevices();
  // The connector of the loaded configuration whose handle is the id;
  // null for any other id.
  static IoConfigConnector* ConnectorOfId(UINT32 ulConnectorId);
  static UINT32 IdOfConnector(const IoConfigConnector* pConnector);
  // The registry's read buffer of the first try.
  static constexpr int kParameterBufferSize = 260;
  // The registry's result of a value longer than the buffer.
  static constexpr int kBufferTooSmall = -1300;

  // The application's marker area (its area of type 0x10): lCount bytes
  // from ullOffset, or the data written there. The copy is atomic for the
  // application's tasks; a range beyond the area changes nothing.
  static CL_GlobalMemBuf ReadMerker(const char* pcApplication, unsigned long long ullOffset, UINT32 ulCount);
  static void WriteMerker(const char* pcApplication, CL_GlobalMemBuf& membufData, unsigned long long ullOffset);
  // The message log into "<name>.MEL" on the card (a bare name), cleared
  // afterwards when ucClear is not 0.
  static void CreateMessageLogger(const char* pcFileName, UINT8 ucClear);
  // The safety controller's logbook into a file of that (bare) name.
  static void CreateSafetyLogger(const char* pcFileName, UINT32 ulValue);
  static SelfTestStruct SelfTestCommunicationMiddleware(SelfTestStruct stValue);

  // The controller's type and firmware version: the text of its
  // parameters, up to the first NUL, at most their sizes.
  static std::string GetControllerType();
  static std::string GetFirmwareVersion();
  // 0 when a change of the I/O configuration needs a reset, else -1.
  static INT8 NeedsReset();
  // Shows the reset on the front display and resets the controller after
  // the delay, in a task of its own; returns at once.
  static void ResetController(UINT32 ulDelayMs);
  // Acknowledges the current diagnosis message for the calling task.
  static void DiagQuit();
  // The applications of the application manager, by name; a start or stop
  // is logged.
  static INT8 IsApplicationRunning(const char* pcName);
  static void StartApplication(const char* pcName);
  static void StopApplication(const char* pcName);
  // 1 when every application runs (is stopped), also when there is none.
  static INT8 IsEveryApplicationRunning();
  static INT8 IsEveryApplicationStopped();
  // Every application in the manager's order; the first failure ends it,
  // those before stay started (stopped).
  static void StartAllIECPrograms();
  static void StopAllIECPrograms();
  static constexpr UINT32 kControllerTypeLogAdr = 0x3A01003Du;
  static constexpr int kControllerTypeSize = 255;
  static constexpr UINT32 kFirmwareVersionLogAdr = 0x3A010014u;
  static constexpr int kFirmwareVersionSize = 22;
  // The Sercos III bus (their own module, Sercos/): an element of an IDN
  // of the slave at a topological address through its service channel,
  // and the configuration-info file and the scan report written to a
  // bare card name (optionally behind "ide0:").
  static void SercosReadServiceDataByTopologicalAddress(UINT16 usTAdr, UINT32 ulIDN, INT32 lType,
                                                        CL_GlobalMemBuf* pData, UINT16 usMaxLength,
                                                        UINT16* pusDataLength, UINT16* pusSecondLength);
  static void SercosWriteServiceDataByTopologicalAddress(UINT16 usTAdr, UINT32 ulIDN, INT32 lType,
                                                         CL_GlobalMemBuf& data, UINT16 usLength);
  static void CreateSercosConfigInfo(const char* pcFileName);
  static void CreateSercosScanInfo(const char* pcFileName);
  // The card path of a client's file name: "ide0:\\<name>" for a bare name,
  // optionally behind "ide0:"; false for any other name.
  static bool CardFileName(const char* pcFileName, std::string* psPath);
  // How long a service-channel transfer of a client may take.
  static constexpr int kServiceChannelTimeoutSeconds = 10;

  // Calls the listed function of that name (SysBauCallAllowed) with ten
  // 32-bit arguments from the descriptors after the first, which tells
  // what becomes of the result; at iPriority when it is not negative
  // (kExternCPriorityLow to kExternCPriorityHigh), guarded against
  // processor faults. The reply entries: the result buffer, then the
  // argument buffers of codes 3 and 4, sharing their bytes with what the
  // function received. Every descriptor is checked, the buffers together
  // against ullRoom (the reply's free bytes), before anything is made or
  // called; the serving task's priority is put back however it ends.
  static std::vector<ExternCParameter_Struct> ExternCFunctionCall(INT32 iPriority, std::string sFunctionName,
                                                                  std::vector<ExternCParameter_Struct> list,
                                                                  unsigned long long ullRoom = ~0ull);
  static constexpr int kExternCMaxParameters = 11;
  // The band below the time-critical tasks.
  static constexpr INT32 kExternCPriorityLow = 100;
  static constexpr INT32 kExternCPriorityHigh = 255;
  // Reply bytes of one entry's tags, and of the list's, at most.
  static constexpr unsigned long long kExternCEntryTags = 48;
  static constexpr unsigned long long kExternCListTags = 24;

  // The marker area's type.
  static constexpr uint16_t kMerkerAreaType = 0x10;
  // The code of a missing safety controller.
  static constexpr int kNoSafetyController = -6701;
};

