#pragma once
// The chipset's SMBus host controller: found on PCI as function 3 of the
// chipset's device, its host enabled, it drives the bus through eight
// ports from its I/O base. One transfer is one transaction: the registers
// are set, the start bit set, the status polled until the busy bit drops.
// The variants differ in where their I/O base and host configuration
// registers sit and in the status bits they look at.
//
// Two objects may drive the same controller (the boot's and a shell's):
// a lock per I/O base is held for each whole transaction, delays
// included.

#include <cstdint>

#include "vxWorks.h"

// Transfer sizes.
constexpr INT32 I2C_SMBUS_QUICK = 0;
constexpr INT32 I2C_SMBUS_BYTE = 1;
constexpr INT32 I2C_SMBUS_BYTE_DATA = 2;
constexpr INT32 I2C_SMBUS_WORD_DATA = 3;
constexpr INT32 I2C_SMBUS_PROC_CALL = 4;
constexpr INT32 I2C_SMBUS_BLOCK_DATA = 5;
constexpr INT8 I2C_SMBUS_READ = 1;
constexpr INT8 I2C_SMBUS_WRITE = 0;
constexpr int I2C_SMBUS_BLOCK_MAX = 32;

// Results of a transfer.
constexpr INT32 kSMBusErrBusy = -4;
constexpr INT32 kSMBusErrTimeout = -5;
constexpr INT32 kSMBusErrFailed = -6;
constexpr INT32 kSMBusErrCollision = -7;
constexpr INT32 kSMBusErrNoResponse = -8;
constexpr INT32 kSMBusErrNotSupported = -9;

// The data of one transfer: a byte, a word, or a block (its count, then
// up to 32 bytes).
union tI2cSmbusData {
  UINT8 byte;
  UINT16 word;
  UINT8 block[I2C_SMBUS_BLOCK_MAX + 1];
};

class CL_PciSMBus {
 public:
  static constexpr int kDebugComponent = 15;
  static constexpr int kDebugModule = 2;
  // Port offsets from the I/O base.
  static constexpr UINT16 kHostStatus = 0;
  static constexpr UINT16 kHostControl = 2;
  static constexpr UINT16 kHostCommand = 3;
  static constexpr UINT16 kHostAddress = 4;
  static constexpr UINT16 kHostData0 = 5;
  static constexpr UINT16 kHostData1 = 6;
  static constexpr UINT16 kBlockData = 7;
  // The polls of one transaction: the busy bit must drop within 500.
  static constexpr int kMaxStatusReads = 501;

  virtual ~CL_PciSMBus();
  // The variant's register offsets and status mask; 0.
  virtual INT32 InitMember();
  // One candidate: found by the platform's search, function 3, host
  // enabled. True fills the ids and the I/O base and sets m_lFound.
  virtual bool Open(INT32 lVendorId, INT32 lDeviceId, INT32 lIndex);
  // One transaction; 0 or -4 to -9. An object without a controller
  // answers -4 and touches no port.
  virtual INT32 Access(UINT16 uwPort, INT8 cReadWrite, UINT16 uwCommand, INT32 lModus, tI2cSmbusData* pData);

  // Set-up: InitMember, then the search (the first controller on buses 0
  // and 1, or the candidate given). Both throw CL_GlobalException (-1,
  // "Keinen SMBus gefunden") when there is none; 0.
  INT32 Init();
  INT32 Init(INT32 lVendorId, INT32 lDeviceId, INT32 lIndex);
  bool Open();
  // The search's routine for each function the platform's walk visits.
  static INT32 CheckForSMBus(INT32 lBus, INT32 lDevice, INT32 lFunction, void* pContext);
  // Starts the transaction set up in the registers and waits for its end.
  INT32 Transaction();

  // Convenience transfers: each throws the nonzero result of Access as an
  // INT32, except WriteByte, which only logs a failure and returns 0.
  UINT8 ReadByte(UINT16 uwPort, UINT16 uwCommand);
  INT32 ReadByte(UINT16 uwPort, UINT16 uwCommand, UINT8* pucByte);
  UINT16 ReadWord(UINT16 uwPort, UINT16 uwCommand);
  INT32 WriteByte(UINT16 uwPort, UINT16 uwCommand, UINT8 ucByte);
  INT32 WriteWord(UINT16 uwPort, UINT16 uwCommand, UINT16 uwWord);
  INT32 WriteCommand(UINT16 uwPort, UINT16 uwCommand);
  INT32 WriteBit(UINT16 uwPort, UINT8 ucBit);

  void Show();
  // Sends a quick write to every address; the number that answered.
  UINT8 ShowSlaves();
  // The byte at command 0 and the word of every command; throws as the
  // reads do.
  INT32 ShowPortReads(UINT16 uwPort);

  INT32 m_lFunctionNr = 3;
  UINT16 m_uwVendorId = 0xFFFF;
  UINT16 m_uwDeviceId = 0;
  UINT16 m_uwBaseAddress = 0;
  INT32 m_lFound = 0;
  INT32 m_lBaseAddressReg = 0;
  INT32 m_lHostConfigReg = 0;
  UINT8 m_ucStatusMask = 0xFF;

 protected:
  CL_PciSMBus();
  CL_PciSMBus(const CL_PciSMBus&) = delete;
  CL_PciSMBus& operator=(const CL_PciSMBus&) = delete;

 private:
  // One transfer whose nonzero result is thrown; its data.
  tI2cSmbusData Checked(UINT16 uwPort, INT8 cReadWrite, UINT16 uwCommand, INT32 lModus, tI2cSmbusData stData);
  INT32 Run(UINT16 uwPort, INT8 cReadWrite, UINT16 uwCommand, INT32 lModus, tI2cSmbusData* pData);
  UINT8 In(UINT16 uwOffset);
  void Out(UINT16 uwOffset, UINT8 ucValue);
};

// Prints "SMBus error <code>"; the code.
INT32 SMBusShellError(INT32 lCode);
// Shell dumps: a transfer's INT32 ends a dump's body with "SMBus error
// <code>" and that code.
template <class F>
INT32 SMBusShellGuard(F&& fn) {
  try {
    return fn();
  } catch (INT32 lCode) {
    return SMBusShellError(lCode);
  }
}
// The dump of SMBus82801DeviceShow and SMBusPiix4DeviceShow on a new
// object of the variant: Init (with the ids when lVendorId is not 0), the
// controller, the slaves that answer; 0.
INT32 SMBusDeviceShow(CL_PciSMBus& rSMBus, INT32 lVendorId, INT32 lDeviceId, INT32 lIndex);
// Runs Init without arguments; false (the exception shown) without a
// controller.
bool SMBusInitShown(CL_PciSMBus& rSMBus);
