#pragma once
// What the base services do, apart from their wire form: static
// operations that take and return values and raise CL_GlobalException
// with the service's code and text on every failure.

#include <cstdint>
#include <string>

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

class CL_Vez2ComOrimBaseServiceImplementation {
 public:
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

  // The marker area's type.
  static constexpr uint16_t kMerkerAreaType = 0x10;
  // The code of a missing safety controller.
  static constexpr int kNoSafetyController = -6701;
};
