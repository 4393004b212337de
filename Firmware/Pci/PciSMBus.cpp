/*
 * Drives an SMBus host controller found in PCI configuration space through its I/O ports. Open
 * locates the controller, keeps its port base and sets m_lFound, without which Access refuses.
 * Access checks a request and holds the lock of the port block while Run loads the registers,
 * Transaction starts the cycle and polls for its end, and Run fetches what was read. Most read and
 * write wrappers go through Checked, which throws the INT32 error code; WriteByte only logs a
 * failure. Init instead throws CL_GlobalException when no controller is found.
 */
#include "PciSMBus.h"

#include <cstdio>

#include "GlobalDebug.h"
#include "GlobalException.h"
#include "Kel7ParameterNeighbours.h"
#include "PciConfigAccess.h"
#include "portIo.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

constexpr int kEntryLevel = 5;
constexpr int kTransactionLevel = 7;

// Bits of the host status register; kStart below belongs to the host control register.
constexpr UINT8 kBusy = 0x01;
constexpr UINT8 kDeviceError = 0x04;
constexpr UINT8 kCollision = 0x08;
constexpr UINT8 kFailed = 0x10;
constexpr UINT8 kStart = 0x40;

// The arguments are evaluated only while debugging is on, so nothing the transfer needs may be
// done inside them.
#define SMBUS_TRACE(level, ...)                                                                              \
  do {                                                                                                       \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                      \
      CL_GlobalDebug::Insert(CL_PciSMBus::kDebugComponent, CL_PciSMBus::kDebugModule, level, __LINE__, \
                             __VA_ARGS__);                                                                   \
  } while (0)
#define SMBUS_ENTRY() SMBUS_TRACE(kEntryLevel, "ENTRY %s\n", __PRETTY_FUNCTION__)

// The search's context: its result and the object searching.
struct S_SMBusSearch {
  // Tells the two reasons for a stopped scan apart: 0 after a controller was opened, -1 after a
  // failed configuration read.
  INT32 lResult;
  CL_PciSMBus* pSMBus;
};

// One lock per port block, made on first use: the boot's object and the
// shell's may drive the same controller.
SEM_ID PortLock(UINT16 uwBase) {
  struct S_Lock {
    UINT16 uwBase;
    SEM_ID sem;
  };
  // Slots are filled from the front and never released, so the first one without a semaphore ends
  // the used part.
  static S_Lock s_astLocks[8] = {};
  static SEM_ID s_semTable = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE | SEM_DELETE_SAFE);
  // Held for the lookup alone, so that two tasks cannot claim the same slot or create two locks
  // for one block. The caller takes the returned lock itself.
  semTake(s_semTable, WAIT_FOREVER);
  S_Lock* p = nullptr;
  for (S_Lock& l : s_astLocks) {
    if (l.sem != nullptr && l.uwBase == uwBase) {
      p = &l;
      break;
    }
    if (l.sem == nullptr) {
      l.uwBase = uwBase;
      // Priority inheritance keeps a low-priority task in a slow transfer from being held up by
      // middle ones while an urgent task waits; delete safety keeps the owner from being deleted
      // while it holds the lock.
      l.sem = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE | SEM_DELETE_SAFE);
      p = &l;
      break;
    }
  }
  // More blocks than a board has share the last lock: coarser, still sound.
  if (p == nullptr) p = &s_astLocks[7];
  SEM_ID sem = p->sem;
  semGive(s_semTable);
  return sem;
}

// The poll delay's base: the controller object's clock rate, or the
// operating system's before that exists.
int ClockRate() {
  // Copied once, so the null check and the call use the same pointer.
  const auto pfn = CL_Kel7ParameterNeighbours::m_pfnGetSysClkRate;
  const int l = pfn != nullptr ? pfn() : sysClkRateGet();
  // A rate of 0 or less from the hook is replaced by the system's.
  return l > 0 ? l : sysClkRateGet();
}

}  // namespace

CL_PciSMBus::CL_PciSMBus() { SMBUS_ENTRY(); }

CL_PciSMBus::~CL_PciSMBus() { SMBUS_ENTRY(); }

INT32 CL_PciSMBus::InitMember() {
  SMBUS_ENTRY();
  return 0;
}

// Searches the buses for any usable controller; the overload below takes the ids from the caller.
INT32 CL_PciSMBus::Init() {
  SMBUS_ENTRY();
  InitMember();
  if (!Open()) throw CL_GlobalException(-1, "Keinen SMBus gefunden", __PRETTY_FUNCTION__, __LINE__, nullptr);
  return 0;
}

INT32 CL_PciSMBus::Init(INT32 lVendorId, INT32 lDeviceId, INT32 lIndex) {
  SMBUS_ENTRY();
  InitMember();
  if (!Open(lVendorId, lDeviceId, lIndex))
    throw CL_GlobalException(-1, "Keinen SMBus gefunden", __PRETTY_FUNCTION__, __LINE__, nullptr);
  return 0;
}

// Members are set only after every check has passed, so a failed attempt leaves an earlier
// controller in use.
bool CL_PciSMBus::Open(INT32 lVendorId, INT32 lDeviceId, INT32 lIndex) {
  SMBUS_ENTRY();
  // 0xFFFF is what an empty slot reads as, not an id to search for.
  if (lVendorId == 0xFFFF) return false;
  const S_PciConfigRoutines& r = PciConfig();
  int lBus = 0, lDevice = 0, lFunction = 0;
  if (r.pfnFindDevice(lVendorId, lDeviceId, lIndex, &lBus, &lDevice, &lFunction) != 0) return false;
  // Only function 3 of a device is accepted, which is why the reads below name 3 outright.
  if (lFunction != 3) return false;
  UINT16 uwBase = 0;
  if (r.pfnInWord(lBus, lDevice, 3, m_lBaseAddressReg, &uwBase) != 0) return false;
  // Starts at 0, so a read that stores nothing counts as "host not enabled".
  UINT8 ucHostConfig = 0;
  r.pfnInByte(lBus, lDevice, 3, m_lHostConfigReg, &ucHostConfig);
  if (!(ucHostConfig & 0x01)) {
    SMBUS_TRACE(kEntryLevel, "Open: host not enabled (0x%02x)\n", ucHostConfig);
    return false;
  }
  m_uwVendorId = static_cast<UINT16>(lVendorId);
  m_uwDeviceId = static_cast<UINT16>(lDeviceId);
  // The low four bits are not part of the port address: 0x0581 becomes 0x0580.
  m_uwBaseAddress = uwBase & 0xFFF0;
  m_lFound = 1;
  return true;
}

// Called for each function of the scan. 0 lets the scan go on, -1 stops it, on success as well as
// on a failed read, so lResult is set to -1 first and to 0 only after Open succeeded.
INT32 CL_PciSMBus::CheckForSMBus(INT32 lBus, INT32 lDevice, INT32 lFunction, void* pContext) {
  auto* pSearch = static_cast<S_SMBusSearch*>(pContext);
  pSearch->lResult = -1;
  UINT16 uwVendor = 0, uwDevice = 0;
  const S_PciConfigRoutines& r = PciConfig();
  if (r.pfnInWord(lBus, lDevice, lFunction, 0x00, &uwVendor) != 0 ||
      r.pfnInWord(lBus, lDevice, lFunction, 0x02, &uwDevice) != 0)
    return -1;
  if (!pSearch->pSMBus->Open(uwVendor, uwDevice, 0)) return 0;
  pSearch->lResult = 0;
  return -1;
}

bool CL_PciSMBus::Open() {
  SMBUS_ENTRY();
  // Bus 1 is tried only when bus 0, scanned with recursion, gave no controller. Each pass starts
  // with a fresh context.
  for (UINT8 ucBus = 0; ucBus <= 1; ++ucBus) {
    S_SMBusSearch stSearch = {-1, this};
    if (PciConfig().pfnForeachFunc(ucBus, true, &CheckForSMBus, &stSearch) == -1 && stSearch.lResult == 0)
      return true;
  }
  return false;
}

UINT8 CL_PciSMBus::In(UINT16 uwOffset) { return sysInByte(m_uwBaseAddress + uwOffset); }

void CL_PciSMBus::Out(UINT16 uwOffset, UINT8 ucValue) { sysOutByte(m_uwBaseAddress + uwOffset, ucValue); }

// Returns an error code and does not throw. cReadWrite counts by its lowest bit only. For reads
// the result is placed in *pData, which is left alone when the transfer fails.
INT32 CL_PciSMBus::Access(UINT16 uwPort, INT8 cReadWrite, UINT16 uwCommand, INT32 lModus, tI2cSmbusData* pData) {
  SMBUS_ENTRY();
  // Without a controller its ports are no ports of ours.
  if (m_lFound != 1) return kSMBusErrBusy;
  if (lModus == I2C_SMBUS_PROC_CALL) {
    SMBUS_TRACE(kTransactionLevel, "Access: I2C_SMBUS_PROC_CALL not supported!\n");
    return kSMBusErrNotSupported;
  }
  const bool bRead = (cReadWrite & 1) != 0;
  // A quick command and a byte write carry everything in the address and command registers, so
  // pData may be null for them; ShowSlaves relies on that.
  const bool bNeedsData = lModus != I2C_SMBUS_QUICK && !(lModus == I2C_SMBUS_BYTE && !bRead);
  // Refused before the bus: an unknown size, a request without its data,
  // a command beyond a byte; an address beyond seven bits would reach
  // another slave once shifted into the address byte.
  if (lModus < I2C_SMBUS_QUICK || lModus > I2C_SMBUS_BLOCK_DATA || (bNeedsData && pData == nullptr) ||
      uwCommand > 0xFF)
    return kSMBusErrNotSupported;
  if (uwPort > 0x7F) return kSMBusErrNoResponse;
  // Taken after the checks, so a refused request never waits. The lock is given back by hand, so
  // Run has to report errors by its return value and must not throw.
  SEM_ID sem = PortLock(m_uwBaseAddress);
  semTake(sem, WAIT_FOREVER);
  const INT32 lResult = Run(uwPort, cReadWrite, uwCommand, lModus, pData);
  semGive(sem);
  return lResult;
}

// Expects the lock held and the arguments checked by Access. The registers must be loaded before
// Transaction sets the start bit.
INT32 CL_PciSMBus::Run(UINT16 uwPort, INT8 cReadWrite, UINT16 uwCommand, INT32 lModus, tI2cSmbusData* pData) {
  const bool bRead = (cReadWrite & 1) != 0;
  // The slave address moves up one bit to make room for the direction: 0x50 becomes 0xA1 for a
  // read and 0xA0 for a write.
  const UINT8 ucAddress = static_cast<UINT8>(uwPort << 1 | (bRead ? 1 : 0));
  const UINT8 ucCommand = static_cast<UINT8>(uwCommand);
  UINT8 ucProtocol = 0x00;
  Out(kHostAddress, ucAddress);
  switch (lModus) {
    case I2C_SMBUS_QUICK:
      break;
    case I2C_SMBUS_BYTE:
      if (!bRead) Out(kHostCommand, ucCommand);
      ucProtocol = 0x04;
      break;
    case I2C_SMBUS_BYTE_DATA:
      Out(kHostCommand, ucCommand);
      if (!bRead) Out(kHostData0, pData->byte);
      ucProtocol = 0x08;
      break;
    case I2C_SMBUS_WORD_DATA:
      Out(kHostCommand, ucCommand);
      if (!bRead) {
        // Low byte first: 0x1234 puts 0x34 in data 0 and 0x12 in data 1.
        Out(kHostData0, static_cast<UINT8>(pData->word & 0xFF));
        Out(kHostData1, static_cast<UINT8>(pData->word >> 8));
      }
      ucProtocol = 0x0C;
      break;
    default: {  // block data
      Out(kHostCommand, ucCommand);
      if (!bRead) {
        // block[0] is the count and the bytes follow from block[1]. A count of 40 is cut to 32, so
        // the loop stays inside the block.
        const int n = pData->block[0] > I2C_SMBUS_BLOCK_MAX ? I2C_SMBUS_BLOCK_MAX : pData->block[0];
        Out(kHostData0, static_cast<UINT8>(n));
        (void)In(kHostControl);  // resets the block index
        for (int i = 1; i <= n; ++i) Out(kBlockData, pData->block[i]);
      }
      ucProtocol = 0x14;
      break;
    }
  }
  // Sets the transfer type with the start bit still clear; Transaction adds kStart to this value.
  Out(kHostControl, ucProtocol);
  const INT32 lResult = Transaction();
  // Writes are finished here, and a failed read must not hand out stale data registers.
  if (lResult != 0 || !bRead) return lResult;
  switch (lModus) {
    case I2C_SMBUS_BYTE:
    case I2C_SMBUS_BYTE_DATA:
      pData->byte = In(kHostData0);
      break;
    case I2C_SMBUS_WORD_DATA: {
      // Read in a statement of its own, because C++ does not fix the order of two port reads
      // within one | expression.
      const UINT8 ucLow = In(kHostData0);
      pData->word = static_cast<UINT16>(ucLow | In(kHostData1) << 8);
      break;
    }
    case I2C_SMBUS_BLOCK_DATA: {
      // The block holds 32 bytes, whatever count the slave gave.
      const UINT8 ucCount = In(kHostData0);
      const int n = ucCount > I2C_SMBUS_BLOCK_MAX ? I2C_SMBUS_BLOCK_MAX : ucCount;
      pData->block[0] = static_cast<UINT8>(n);
      (void)In(kHostControl);
      for (int i = 1; i <= n; ++i) pData->block[i] = In(kBlockData);
      break;
    }
    default:
      break;
  }
  return 0;
}

// Starts the transfer already set up in the registers, waits for its end and clears the status for
// the next one.
INT32 CL_PciSMBus::Transaction() {
  SMBUS_ENTRY();
  // Status bits left from an earlier transfer also count as busy, so the registers are not started
  // on top of them.
  UINT8 ucStatus = In(kHostStatus) & m_ucStatusMask;
  if (ucStatus != 0) {
    SMBUS_TRACE(kTransactionLevel, "Transaction: SMBus busy (%02x)\n", ucStatus);
    return kSMBusErrBusy;
  }
  auto dump = [this](const char* pcWhen) {
    if (!CL_GlobalDebug::m_bGlobalDebug) return;
    SMBUS_TRACE(kTransactionLevel, "Transaction (%s): CNT=%02x, CMD=%02x, ADD=%02x, DAT0=%02x, DAT1=%02x\n", pcWhen,
                In(kHostControl), In(kHostCommand), In(kHostAddress), In(kHostData0), In(kHostData1));
  };
  dump("pre");
  // Read-modify-write keeps the transfer type that Run has just stored.
  Out(kHostControl, static_cast<UINT8>(In(kHostControl) | kStart));
  // Whole ticks: 1000 per second gives a delay of 1, while 60 gives 0, and taskDelay(0) merely
  // yields to ready tasks of the same priority.
  const int lDelay = ClockRate() / 1000;
  int lReads = 0;
  do {
    taskDelay(lDelay);
    ucStatus = In(kHostStatus) & m_ucStatusMask;
    ++lReads;
  } while ((ucStatus & kBusy) && lReads < kMaxStatusReads);
  INT32 lResult = 0;
  if (lReads >= kMaxStatusReads) {
    lResult = kSMBusErrTimeout;
    SMBUS_TRACE(kTransactionLevel, "Transaction: SMBus Timeout!\n");
  }
  // The checks run on without else, so the last matching bit decides: 0x0C, collision and device
  // error together, returns kSMBusErrNoResponse. An error bit likewise replaces a timeout.
  if (ucStatus & kFailed) {
    lResult = kSMBusErrFailed;
    SMBUS_TRACE(kTransactionLevel, "Transaction: Error: Failed bus transaction\n");
  }
  if (ucStatus & kCollision) {
    lResult = kSMBusErrCollision;
    SMBUS_TRACE(kTransactionLevel, "Transaction: Bus collision! SMBus may be locked until next hard\nreset. (sorry!)\n");
  }
  if (ucStatus & kDeviceError) {
    lResult = kSMBusErrNoResponse;
    SMBUS_TRACE(kTransactionLevel, "Transaction: Error: no response!\n");
  }
  UINT8 ucRaw = In(kHostStatus);
  // Writing the set bits back is what clears them. Any that stay make the next Transaction return
  // kSMBusErrBusy.
  if (ucRaw & m_ucStatusMask) Out(kHostStatus, ucRaw);
  ucRaw = In(kHostStatus);
  if (ucRaw & m_ucStatusMask)
    SMBUS_TRACE(kTransactionLevel, "Transaction: Failed reset at end of transaction (%02x)\n", ucRaw & m_ucStatusMask);
  dump("post");
  return lResult;
}

tI2cSmbusData CL_PciSMBus::Checked(UINT16 uwPort, INT8 cReadWrite, UINT16 uwCommand, INT32 lModus,
                                   tI2cSmbusData stData) {
  const INT32 l = Access(uwPort, cReadWrite, uwCommand, lModus, &stData);
  // Throws the plain INT32, so a handler for CL_GlobalException does not catch it.
  if (l != 0) throw l;
  return stData;
}

UINT8 CL_PciSMBus::ReadByte(UINT16 uwPort, UINT16 uwCommand) {
  SMBUS_ENTRY();
  return Checked(uwPort, I2C_SMBUS_READ, uwCommand, I2C_SMBUS_BYTE_DATA, {}).byte;
}

// Lets the INT32 of the other ReadByte pass through; *pucByte is then unchanged.
INT32 CL_PciSMBus::ReadByte(UINT16 uwPort, UINT16 uwCommand, UINT8* pucByte) {
  const UINT8 uc = ReadByte(uwPort, uwCommand);
  if (pucByte != nullptr) *pucByte = uc;
  return 0;
}

UINT16 CL_PciSMBus::ReadWord(UINT16 uwPort, UINT16 uwCommand) {
  SMBUS_ENTRY();
  return Checked(uwPort, I2C_SMBUS_READ, uwCommand, I2C_SMBUS_WORD_DATA, {}).word;
}

INT32 CL_PciSMBus::WriteByte(UINT16 uwPort, UINT16 uwCommand, UINT8 ucByte) {
  SMBUS_ENTRY();
  tI2cSmbusData stData = {};
  stData.byte = ucByte;
  // The reset and shut-down commands rely on this never failing.
  if (Access(uwPort, I2C_SMBUS_WRITE, uwCommand, I2C_SMBUS_BYTE_DATA, &stData) != 0)
    SMBUS_TRACE(kEntryLevel, "SMBus-Access fail\n");
  return 0;
}

INT32 CL_PciSMBus::WriteWord(UINT16 uwPort, UINT16 uwCommand, UINT16 uwWord) {
  SMBUS_ENTRY();
  tI2cSmbusData stData = {};
  stData.word = uwWord;
  Checked(uwPort, I2C_SMBUS_WRITE, uwCommand, I2C_SMBUS_WORD_DATA, stData);
  return 0;
}

// Sends the command byte alone, with no data after it.
INT32 CL_PciSMBus::WriteCommand(UINT16 uwPort, UINT16 uwCommand) {
  SMBUS_ENTRY();
  Checked(uwPort, I2C_SMBUS_WRITE, uwCommand, I2C_SMBUS_BYTE, {});
  return 0;
}

// A quick command has no data: the bit travels as the direction bit of the address byte.
INT32 CL_PciSMBus::WriteBit(UINT16 uwPort, UINT8 ucBit) {
  SMBUS_ENTRY();
  Checked(uwPort, static_cast<INT8>(ucBit & 1), 0, I2C_SMBUS_QUICK, {});
  return 0;
}

void CL_PciSMBus::Show() {
  SMBUS_ENTRY();
  if (m_lFound != 1) {
    printf("Es wurde kein SMBus gefunden.\n");
    return;
  }
  printf("* VendorId=0x%.4X\n* DeviceId=0x%.4X\n* BaseAddress=0x%.4X\n* FunctionNr=%d\n", m_uwVendorId, m_uwDeviceId,
         m_uwBaseAddress, m_lFunctionNr);
}

// Probes the 128 seven-bit addresses with quick writes and counts those that answer. It calls
// Access directly, since a missing slave is the normal case here and must not throw.
UINT8 CL_PciSMBus::ShowSlaves() {
  SMBUS_ENTRY();
  if (m_lFound != 1) return 0;
  UINT8 ucCount = 0;
  for (UINT16 uw = 0; uw <= 0x7F; ++uw) {
    const INT32 l = Access(uw, I2C_SMBUS_WRITE, 0, I2C_SMBUS_QUICK, nullptr);
    if (l == 0) {
      printf("* Aktiven Slave an Port=0x%.2X gefunden\n", uw);
      ++ucCount;
    } else {
      SMBUS_TRACE(kTransactionLevel, "* Slave mit Slave-Adresse (Port)=0x%.2X hat den Fehlercode %d\n", uw, l);
    }
  }
  return ucCount;
}

// The first read that fails ends the listing with the thrown INT32.
INT32 CL_PciSMBus::ShowPortReads(UINT16 uwPort) {
  SMBUS_ENTRY();
  printf("* Port=0x%.2X ReadByte=0x%.2X\n", uwPort, ReadByte(uwPort, 0));
  // The counter is wider than a byte, as a UINT8 could never exceed 0xFF and the loop would not
  // end.
  for (UINT16 uw = 0; uw <= 0xFF; ++uw)
    printf("* Port=0x%.2X Command=0x%.2X ReadWord=0x%.4X\n", uwPort, uw, ReadWord(uwPort, uw));
  return 0;
}

// Hands the code back so that a caller can print and return it in one statement.
INT32 SMBusShellError(INT32 lCode) {
  printf("SMBus error %d\n", lCode);
  return lCode;
}

bool SMBusInitShown(CL_PciSMBus& rSMBus) {
  try {
    rSMBus.Init();
    return true;
  } catch (CL_GlobalException& e) {
    e.Show();
    return false;
  }
}

// Vendor id 0 selects the bus scan and ignores the other two arguments. The result is 0 with or
// without a controller; only the output shows the difference.
INT32 SMBusDeviceShow(CL_PciSMBus& rSMBus, INT32 lVendorId, INT32 lDeviceId, INT32 lIndex) {
  try {
    if (lVendorId != 0)
      rSMBus.Init(lVendorId, lDeviceId, lIndex);
    else
      rSMBus.Init();
  } catch (CL_GlobalException& e) {
    e.Show();
    return 0;
  }
  printf("****************** SMBus - Kenndaten *********************\n");
  rSMBus.Show();
  printf("**** Aktive Slaves am SMBus ******************************\n");
  const UINT8 ucCount = rSMBus.ShowSlaves();
  printf("**** Es wurden %.2d aktive Slave(s) erkannt. ***************\n", ucCount);
  return 0;
}
