#pragma once
// What the drives' own digital I/O objects share: the service channel to
// the drive, its time-out, the messages and the wiring-error report.

#include <cstdint>

class CL_DriveIntegrated;
class CL_SercosSlave;

// The drive parameters of the I/O (IDN 0x8000 + number of P-0-xxxx).
namespace sercos_io_drive {

constexpr uint16_t kIdnModuleError = 0x81F9;    // P-0-0505
constexpr uint16_t kIdnWiringError = 0x81FA;    // P-0-0506
constexpr uint16_t kIdnModuleConfig = 0x82BD;   // P-0-0701
constexpr uint16_t kIdnPortConfig = 0x82BE;     // P-0-0702
constexpr uint16_t kIdnModuleVersion = 0x82BF;  // P-0-0703
constexpr uint16_t kIdnInputFilter = 0x82C0;    // P-0-0704
constexpr uint16_t kIdnOpenOverload = 0x82C1;   // P-0-0705

// Port codes of P-0-0702, two bits per channel.
constexpr uint16_t kPortUnused = 0, kPortInput = 1, kPortOutput = 2, kPortTouchProbe = 3;

// Error-mask bits of the configuration errors.
constexpr uint16_t kErrTooManyTouchProbes = 0x01;
constexpr uint16_t kErrVersion = 0x02;
constexpr uint16_t kErrDriveDisabled = 0x04;
constexpr uint16_t kErrNoDrive = 0x08;

// Slave types of a usable drive.
constexpr int32_t kRealDevice = 1;
constexpr int32_t kVirtualDevice = 4;

// The system clock rate times the Sercos cycle time in ms (1 without
// object registry).
int32_t ServiceTimeout();
// One 16-bit transfer; the value read stays as it was on a failure.
int32_t Read(CL_SercosSlave* pSlave, uint16_t uwIdn, uint16_t* puwValue);
int32_t Write(CL_SercosSlave* pSlave, uint16_t uwIdn, uint16_t uwValue);
// A message at the packed address, with an extended text or none.
void Message(int32_t lCode, int32_t lLogAdr, const char* pcExt);
// The configuration errors of the mask.
void ConfigErrors(uint16_t uwMask, int32_t lLogAdr);
// 272 "Openload" for bits 0..n-1 of uwFresh, then 272 "Overload" for
// bits 8..8+n-1, at the k-th output channel object lChildMinLogAdr + (k << 16).
void WiringErrors(uint16_t uwFresh, int32_t lChildMinLogAdr, int32_t lChannels);
// Both touch probes of the drive, where present: user mode 0, no channel.
void ReleaseTouchProbes(CL_DriveIntegrated* pDrive);
// Sets the touch probe's user mode and channel; false without it.
bool AssignTouchProbe(CL_DriveIntegrated* pDrive, uint8_t ucSlot, int32_t lUserMode, int32_t lChannel);

// The transfers' implementation, which tests replace.
struct CL_SercosIODriveChannel {
  static int32_t (*m_pfnRead)(CL_SercosSlave* pSlave, uint16_t uwIdn, uint16_t* puwValue, int32_t lTimeout);
  static int32_t (*m_pfnWrite)(CL_SercosSlave* pSlave, uint16_t uwIdn, uint16_t uwValue, int32_t lTimeout);
};

}  // namespace sercos_io_drive

// Debug log: Sercos drive I/O (module 83): the 8-channel module 3, its
// controller 4, the drive I/O object 5 (the touch probes have 1 and 2).
namespace sercos_io_drive {
constexpr int kDebugModule = 3;
constexpr int kDebugModuleContr = 4;
constexpr int kDebugDriveIO = 5;
}  // namespace sercos_io_drive
#define SERCOS_IO_DEBUG(sub, level, ...)                                  \
  do {                                                                    \
    if (CL_GlobalDebug::m_bGlobalDebug)                                   \
      CL_GlobalDebug::Insert(83, (sub), (level), __LINE__, __VA_ARGS__);  \
  } while (0)
