// The card toolkit's operating-system functions: memory and strings from
// the C library, mutexes, locks and events from the kernel's semaphores
// and interrupt lock, waits in clock ticks, files on the card (read
// only), and the on-board netX's PCI configuration and interrupt.
#include "NetXOs.h"

#include <fcntl.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GlobalDebug.h"
#include "NetXDrv.h"
#include "PciDevice.h"
#include "TimeDiff.h"
#include "UtilityORIM.h"
#include "card.h"
#include "intLib.h"
#include "iosLib.h"
#include "semLib.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"

// Connects the card toolkit to the kernel: the functions are collected in one table that
// NetXOsTable hands out, and the toolkit calls them through it. Mutexes and events are kernel
// semaphores passed around as untyped pointers, and each finite wait goes through NetXMsToTicks,
// so the clock rate sets its resolution. The PCI functions save to and restore from the device
// record, while the interrupt functions attach one service routine with that record as its
// argument. Alongside this, a one-shot flag makes OS_Memcpy time one copy, and the shell functions
// arm it and print the stored result.
int g_iMeasureOs_Memcpy = 0;
double dDiffTimeNsOS_MemcpyWrite = 0.0;
double dDiffTimeNsOS_MemcpyRead = 0.0;

namespace {

// The addresses of the last measured copy.
const void* s_pvMeasureWriteDest = nullptr;
// These pointers are kept for printing only and are never dereferenced; the read destination is a
// scratch buffer that is already freed when it is printed.
const void* s_pvMeasureWriteSrc = nullptr;
const void* s_pvMeasureReadDest = nullptr;
const void* s_pvMeasureReadSrc = nullptr;

// Offsets in the standard PCI configuration header. A 32-bit access at 0x04 covers the command
// register in the low half and the status register in the high half.
constexpr int kPciCommand = 0x04;
constexpr int kPciBar0 = 0x10;
constexpr int kPciBar1 = 0x14;
constexpr int kPciBar2 = 0x18;
constexpr int kPciIntLine = 0x3C;

// The on-board netX's PCI function, null without it.
CL_PciDevice* OnboardPci() { return g_pNetXDrv != nullptr ? g_pNetXDrv->m_pPciDevice : nullptr; }

// Runs in interrupt context: must not block.
void NetXIsr(_Vx_usr_arg_t arg) {
  auto* ptDev = reinterpret_cast<PDEVICEINSTANCE>(arg);
  // The deferred part runs at once, still in interrupt context, so whatever cifXTKitDSRHandler
  // calls must not block either.
  if (cifXTKitISRHandler(ptDev, 1) == CIFX_TKIT_IRQ_DSR_REQUESTED) cifXTKitDSRHandler(ptDev);
}

// Connecting and disconnecting both take the routine from here, so that intDisconnect is given the
// same pointer that intConnect was.
VOIDFUNCPTR IsrRoutine() { return reinterpret_cast<VOIDFUNCPTR>(&NetXIsr); }

// A file handle is the descriptor plus one, so that descriptor 0 is
// never taken for "no file".
void* FileHandle(int fd) { return reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1); }
// Inverse of FileHandle: handle 4 gives descriptor 3. Null would give -1, so callers test for null
// first.
int FileFd(void* pvFile) { return static_cast<int>(reinterpret_cast<intptr_t>(pvFile) - 1); }

}  // namespace

int NetXMsToTicks(uint32_t ulMs) {
  const int lRate = sysClkRateGet();
  // Without a usable clock rate each wait becomes 0 ticks, which semTake treats as "do not wait".
  if (lRate <= 0) return 0;
  // Multiplying in 64 bits before dividing keeps the product from overflowing and the fraction
  // from being lost early. At 60 ticks per second, 100 ms gives 6000 / 1000 = 6 ticks, but 10 ms
  // gives 600 / 1000 = 0, which is no wait at all.
  const uint64_t ullTicks = static_cast<uint64_t>(ulMs) * static_cast<uint64_t>(lRate) / 1000u;
  // The limit keeps the result from turning negative, since -1 means WAIT_FOREVER to the kernel.
  // At 1000 ticks per second, 0xFFFFFFFF ms would be 4294967295 ticks and is cut to 2147483647.
  return ullTicks > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(ullTicks);
}

uint32_t NetXMilliSecFromTsc(uint64_t ullTsc, double dNsPerClock) {
  const double dMs = static_cast<double>(ullTsc) * dNsPerClock / 1000000.0;
  // Written as a negated comparison so that a NaN is caught as well as a negative value. The upper
  // bound is 2^64, because converting a double outside the range of the integer type is undefined.
  if (!(dMs >= 0.0) || dMs >= 18446744073709551616.0) return 0;
  // Going through 64 bits first makes the counter wrap instead of overflowing in the conversion.
  // For example, 3000000000 counts at 0.5 ns give 1500, and 4294967301 ms gives 5.
  return static_cast<uint32_t>(static_cast<uint64_t>(dMs));
}

extern "C" {

int32_t OS_Init(void) { return 0; }
void OS_Deinit(void) {}

void* OS_Memalloc(uint32_t ulSize) { return std::malloc(ulSize); }
void OS_Memfree(void* pvMem) { std::free(pvMem); }
void* OS_Memrealloc(void* pvMem, uint32_t ulNewSize) { return std::realloc(pvMem, ulNewSize); }
void OS_Memset(void* pvMem, uint8_t bFill, uint32_t ulSize) { std::memset(pvMem, bFill, ulSize); }

void OS_Memcpy(void* pvDest, const void* pvSrc, uint32_t ulSize) {
  // The flag is global, so the next copy is the one measured, whichever caller makes it.
  if (g_iMeasureOs_Memcpy != 0) {
    CL_TimeDiff tWrite;
    tWrite.m_udlClockBegin = CL_TimeDiff::GetTsc64();
    std::memcpy(pvDest, pvSrc, ulSize);
    tWrite.m_udlClockEnd = CL_TimeDiff::GetTsc64();
    dDiffTimeNsOS_MemcpyWrite = tWrite.GetClockDiffInNs64();
    s_pvMeasureWriteDest = pvDest;
    s_pvMeasureWriteSrc = pvSrc;
    // At least one byte is requested, because malloc(0) may return null and would then look like
    // exhausted memory.
    void* pvScratch = std::malloc(ulSize != 0 ? ulSize : 1);
    // Without a scratch buffer the read time and read addresses keep the values of an earlier
    // measurement.
    if (pvScratch != nullptr) {
      CL_TimeDiff tRead;
      tRead.m_udlClockBegin = CL_TimeDiff::GetTsc64();
      // The read time comes from copying the destination back, so source and destination swap
      // roles compared with the write.
      std::memcpy(pvScratch, pvDest, ulSize);
      tRead.m_udlClockEnd = CL_TimeDiff::GetTsc64();
      dDiffTimeNsOS_MemcpyRead = tRead.GetClockDiffInNs64();
      s_pvMeasureReadDest = pvScratch;
      s_pvMeasureReadSrc = pvDest;
      std::free(pvScratch);
    }
    // Disarmed after one copy. The ordinary copy below still runs, so a measured call writes the
    // destination twice.
    g_iMeasureOs_Memcpy = 0;
  }
  std::memcpy(pvDest, pvSrc, ulSize);
}

int OS_Memcmp(const void* pvBuf1, const void* pvBuf2, uint32_t ulSize) {
  const auto* pb1 = static_cast<const unsigned char*>(pvBuf1);
  const auto* pb2 = static_cast<const unsigned char*>(pvBuf2);
  for (uint32_t i = 0; i < ulSize; i++) {
    // Bytes compare as unsigned, so 0x80 ranks above 0x7F. The result is exactly -1, 0 or 1, and a
    // size of 0 counts as equal.
    if (pb1[i] != pb2[i]) return pb1[i] < pb2[i] ? -1 : 1;
  }
  return 0;
}

void OS_Memmove(void* pvDest, const void* pvSrc, uint32_t ulSize) { std::memmove(pvDest, pvSrc, ulSize); }
uint32_t OS_Strlen(const char* szText) { return static_cast<uint32_t>(std::strlen(szText)); }
char* OS_Strncpy(char* szDest, const char* szSource, uint32_t ulLength) {
  // As with strncpy itself, a source of ulLength or more characters leaves the destination
  // unterminated, and a shorter one is padded with zeros.
  return std::strncpy(szDest, szSource, ulLength);
}
int OS_Strcmp(const char* pszBuf1, const char* pszBuf2) { return std::strcmp(pszBuf1, pszBuf2); }
int OS_Strnicmp(const char* pszBuf1, const char* pszBuf2, uint32_t ulLen) {
  // The comparison takes an int length, and a larger unsigned value could arrive there as a
  // negative one.
  return CL_UtilityORIM::StrNICmp(pszBuf1, pszBuf2, ulLen > INT_MAX ? INT_MAX : static_cast<int>(ulLen));
}

// Priority inheritance needs the priority-ordered queue, so these flags belong together.
// SEM_DELETE_SAFE protects the owning task from deletion while it holds the mutex. Only the task
// that took the mutex may give it back.
void* OS_CreateMutex(void) { return semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE); }
// Returns 1 when the mutex was taken and 0 on a timeout or null, the reverse of OS_WaitEvent,
// where 0 means success.
int OS_WaitMutex(void* pvMutex, uint32_t ulTimeout) {
  if (pvMutex == nullptr) return 0;
  return semTake(static_cast<SEM_ID>(pvMutex), NetXMsToTicks(ulTimeout)) == OK ? 1 : 0;
}
void OS_ReleaseMutex(void* pvMutex) {
  if (pvMutex != nullptr) semGive(static_cast<SEM_ID>(pvMutex));
}
void OS_DeleteMutex(void* pvMutex) {
  if (pvMutex != nullptr) semDelete(static_cast<SEM_ID>(pvMutex));
}

void* OS_CreateLock(void) { return std::calloc(1, sizeof(int)); }
void OS_EnterLock(void* pvLock) {
  // The key goes into a local first, so the shared word is written only once interrupts are
  // locked. Entering the same lock again before leaving it would overwrite the key that
  // OS_LeaveLock needs to restore the earlier interrupt state.
  const int iKey = intLock();
  if (pvLock != nullptr) *static_cast<int*>(pvLock) = iKey;
}
void OS_LeaveLock(void* pvLock) {
  if (pvLock != nullptr) intUnlock(*static_cast<int*>(pvLock));
}
void OS_DeleteLock(void* pvLock) { std::free(pvLock); }

// A semaphore the kernel cannot create gives null: the toolkit's
// operation then fails with its own code; nothing is thrown through it.
void* OS_CreateEvent(void) { return semBCreate(SEM_Q_PRIORITY, SEM_EMPTY); }
// A binary semaphore does not count: setting an event twice before anyone waits lets one wait
// through, not two.
void OS_SetEvent(void* pvEvent) {
  if (pvEvent != nullptr) semGive(static_cast<SEM_ID>(pvEvent));
}
void OS_ResetEvent(void* pvEvent) {
  // Taking without waiting empties a set event. On an event already empty the take just fails,
  // which leaves the wanted state, so the result is not checked.
  if (pvEvent != nullptr) semTake(static_cast<SEM_ID>(pvEvent), NO_WAIT);
}
void OS_DeleteEvent(void* pvEvent) {
  if (pvEvent != nullptr) semDelete(static_cast<SEM_ID>(pvEvent));
}
uint32_t OS_WaitEvent(void* pvEvent, uint32_t ulTimeout) {
  if (pvEvent == nullptr) return 1;
  // A successful wait takes the semaphore and thereby resets the event, so one signal releases one
  // waiter.
  return semTake(static_cast<SEM_ID>(pvEvent), NetXMsToTicks(ulTimeout)) == OK ? 0 : 1;
}

// A request of 0 ms is treated as 1 ms. Below 1000 ticks per second that still rounds down to 0
// ticks, and taskDelay(0) only yields to ready tasks of the same priority.
void OS_Sleep(uint32_t ulSleepTimeMs) { taskDelay(NetXMsToTicks(ulSleepTimeMs == 0 ? 1 : ulSleepTimeMs)); }

uint32_t OS_GetMilliSecCounter(void) {
  if (g_pNetXDrv == nullptr) return 0;
  return NetXMilliSecFromTsc(CL_TimeDiff::GetTsc64(), CL_TimeDiff::GetNsPerClock());
}

// Read only: a firmware file on the card is never created or changed
// here.
void* OS_FileOpen(char* szFile, uint32_t* pulFileLen) {
  if (szFile == nullptr) return nullptr;
  const int fd = vx::open(szFile, O_RDONLY, 0);
  if (fd < 0) return nullptr;
  struct ::stat tStat = {};
  if (vx::fstat(fd, &tStat) != 0) {
    // The descriptor has not reached the caller yet, so it must be closed here or it would leak.
    vx::close(fd);
    return nullptr;
  }
  if (pulFileLen != nullptr) *pulFileLen = static_cast<uint32_t>(tStat.st_size);
  return FileHandle(fd);
}

uint32_t OS_FileRead(void* pvFile, uint32_t ulOffset, uint32_t ulSize, void* pvBuffer) {
  if (pvFile == nullptr || pvBuffer == nullptr) return 0;
  const int fd = FileFd(pvFile);
  // Each read seeks from the start of the file, so no position has to be kept between calls.
  if (vx::lseek(fd, static_cast<off_t>(ulOffset), SEEK_SET) != static_cast<off_t>(ulOffset)) return 0;
  uint32_t ulDone = 0;
  while (ulDone < ulSize) {
    const ssize_t n = vx::read(fd, static_cast<char*>(pvBuffer) + ulDone, ulSize - ulDone);
    // A read may deliver less than asked, hence the loop. End of file (0) and an error (-1) both
    // end it, and the caller sees them only as a count below ulSize.
    if (n <= 0) break;
    ulDone += static_cast<uint32_t>(n);
  }
  return ulDone;
}

void OS_FileClose(void* pvFile) {
  if (pvFile != nullptr) vx::close(FileFd(pvFile));
}

void* OS_MapUserPointer(void* pvDriverMem, uint32_t, void** ppvMappedInfo, void*) {
  if (ppvMappedInfo == nullptr) return nullptr;
  *ppvMappedInfo = pvDriverMem;
  // The address is handed back unchanged, so there is no mapping for OS_UnmapUserPointer to undo.
  return pvDriverMem;
}
int OS_UnmapUserPointer(void*, void*) { return 1; }

// Only the on-board netX is a PCI function, so its configuration is the
// one saved, whichever record asks.
void* OS_ReadPCIConfig(void* pvOSDependent) {
  auto* ptDev = static_cast<PDEVICEINSTANCE>(pvOSDependent);
  CL_PciDevice* pPci = OnboardPci();
  if (ptDev == nullptr || pPci == nullptr) return nullptr;
  CIFX_PCI_SAVE_AREA& t = ptDev->tPciSave;
  t.ulCommand = pPci->ReadPciDeviceLongWord(kPciCommand);
  t.ulBar0 = pPci->ReadPciDeviceLongWord(kPciBar0);
  t.ulBar1 = pPci->ReadPciDeviceLongWord(kPciBar1);
  t.ulBar2 = pPci->ReadPciDeviceLongWord(kPciBar2);
  t.ucIntLine = pPci->ReadPciDeviceByte(kPciIntLine);
  // The saved values live in the device record, not in a returned block, so null is the result on
  // success too. OS_WritePCIConfig ignores its second argument for the same reason.
  return nullptr;
}

// The command register goes last: the function decodes its windows
// again only once they hold their addresses.
void OS_WritePCIConfig(void* pvOSDependent, void*) {
  auto* ptDev = static_cast<PDEVICEINSTANCE>(pvOSDependent);
  CL_PciDevice* pPci = OnboardPci();
  if (ptDev == nullptr || pPci == nullptr) return;
  // Restores whatever the record holds, so OS_ReadPCIConfig must have filled the same record
  // beforehand.
  const CIFX_PCI_SAVE_AREA& t = ptDev->tPciSave;
  pPci->WritePciDeviceLongWord(kPciBar0, t.ulBar0);
  pPci->WritePciDeviceLongWord(kPciBar1, t.ulBar1);
  pPci->WritePciDeviceLongWord(kPciBar2, t.ulBar2);
  pPci->WritePciDeviceByte(kPciIntLine, t.ucIntLine);
  pPci->WritePciDeviceLongWord(kPciCommand, t.ulCommand);
}

void OS_EnableInterrupts(void* pvOSDependent) {
  auto* ptDev = static_cast<PDEVICEINSTANCE>(pvOSDependent);
  if (ptDev == nullptr || ptDev->fPCICard == 0) return;
  const int iIrq = ptDev->bIrqNumber;
  // The line is masked while its vector changes, so no interrupt arrives halfway through the
  // connection.
  sysIntDisablePIC(iIrq);
  if (intConnect(INUM_TO_IVEC(sysVectorIRQ0 + iIrq), IsrRoutine(), reinterpret_cast<_Vx_usr_arg_t>(ptDev)) == OK)
    USER_Trace(ptDev, TRACE_LEVEL_ERROR, "+++++++++++++++++++connected interrupt!++++++++++++++++++++++++");
  else
    USER_Trace(ptDev, TRACE_LEVEL_ERROR, "+++++++++++++++Failed to connect interrupt!+++++++++++++++++++");
  sysIntEnablePIC(iIrq);
}

void OS_DisableInterrupts(void* pvOSDependent) {
  auto* ptDev = static_cast<PDEVICEINSTANCE>(pvOSDependent);
  if (ptDev == nullptr || ptDev->fPCICard == 0) return;
  const int iIrq = ptDev->bIrqNumber;
  // Vector, routine and argument must be the same three that OS_EnableInterrupts passed, because
  // the handler is looked up by them.
  if (intDisconnect(INUM_TO_IVEC(sysVectorIRQ0 + iIrq), IsrRoutine(), reinterpret_cast<_Vx_usr_arg_t>(ptDev)) != OK)
    USER_Trace(ptDev, TRACE_LEVEL_ERROR, "Failed to disconnect interrupt!");
  sysIntDisablePIC(iIrq);
}

int ExecPrintMeasureOS_memcpy(void) {
  printf("write\n");
  // Addresses are printed as their low 32 bits to suit the %X format.
  printf("pvDest    : 0x%X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(s_pvMeasureWriteDest)));
  printf("pvSrc     : 0x%X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(s_pvMeasureWriteSrc)));
  printf("dDiffTimeNsOS_MemcpyWrite  : %f ns\n", dDiffTimeNsOS_MemcpyWrite);
  printf("dDiffTimeNsOS_MemcpyWrite  : %f us\n", dDiffTimeNsOS_MemcpyWrite / 1000.0);
  printf("read\n");
  printf("pvDest    : 0x%X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(s_pvMeasureReadDest)));
  printf("pvSrc     : 0x%X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(s_pvMeasureReadSrc)));
  printf("dDiffTimeNsOS_MemcpyRead  : %f ns\n", dDiffTimeNsOS_MemcpyRead);
  printf("dDiffTimeNsOS_MemcpyRead  : %f us\n", dDiffTimeNsOS_MemcpyRead / 1000.0);
  return 0;
}

// The two spans lie in this board's own windows (the netX's dual-port
// memory and the communication window), never at fixed addresses.
int ExecOs_memcpy(void) {
  CL_PciDevice tSearch(CL_NetXDrv::kDeviceId, CL_NetXDrv::kVendorId, 0, 0);
  // The driver's own PCI object is preferred; the local search by device and vendor number serves
  // when the driver has none.
  CL_PciDevice* pPci = OnboardPci() != nullptr ? OnboardPci() : &tSearch;
  // The low four bits of a memory base register are flags, not address: 0xD0000008 gives the
  // window address 0xD0000000.
  const uint32_t ulDpm = pPci->GetDeviceSearchState() ? (pPci->m_HeaderDevice.base[0] & ~0xFu) : 0;
  if (ulDpm == 0) {
    printf("ExecOs_memcpy: no on-board netX, nothing copied\n");
    return -1;
  }
  uint8_t abScratch[kMeasureBytes];
  for (uint32_t i = 0; i < kMeasureBytes; i++) abScratch[i] = static_cast<uint8_t>(i);
  // Must be armed again before each copy, because OS_Memcpy clears the flag.
  g_iMeasureOs_Memcpy = 1;
  OS_Memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(ulDpm) + kMeasureDpmOffset), abScratch, kMeasureBytes);
  ExecPrintMeasureOS_memcpy();
  const uint32_t ulComm = static_cast<uint32_t>(g_iOrimDevBaseAddr0);
  if (ulComm == 0) {
    printf("ExecOs_memcpy: no communication window, second copy left out\n");
    // The first copy has already been made and printed at this point, so a result of -1 does not
    // by itself mean that nothing was written.
    return -1;
  }
  g_iMeasureOs_Memcpy = 1;
  OS_Memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(ulComm) + kMeasureCommWindowOffset), abScratch,
            kMeasureBytes);
  ExecPrintMeasureOS_memcpy();
  return 0;
}

}  // extern "C"

const CIFX_OS_TABLE& NetXOsTable() {
  // The entries are matched to the table's members by position. Swapping two with the same
  // signature, such as OS_ReleaseMutex and OS_DeleteMutex, would still compile, so the order must
  // follow CIFX_OS_TABLE. Being static, the table stays valid for callers that keep the reference.
  static const CIFX_OS_TABLE s_tTable = {
      &OS_Init, &OS_Deinit, &OS_Memalloc, &OS_Memfree, &OS_Memrealloc, &OS_Memset, &OS_Memcpy, &OS_Memcmp,
      &OS_Memmove, &OS_Strlen, &OS_Strncpy, &OS_Strcmp, &OS_Strnicmp, &OS_CreateMutex, &OS_WaitMutex,
      &OS_ReleaseMutex, &OS_DeleteMutex, &OS_CreateLock, &OS_EnterLock, &OS_LeaveLock, &OS_DeleteLock,
      &OS_CreateEvent, &OS_SetEvent, &OS_ResetEvent, &OS_DeleteEvent, &OS_WaitEvent, &OS_Sleep,
      &OS_GetMilliSecCounter, &OS_FileOpen, &OS_FileRead, &OS_FileClose, &OS_MapUserPointer, &OS_UnmapUserPointer,
      &OS_ReadPCIConfig, &OS_WritePCIConfig, &OS_EnableInterrupts, &OS_DisableInterrupts,
      &USER_GetFirmwareFileCount, &USER_GetFirmwareFile, &USER_GetConfigurationFileCount, &USER_GetConfigurationFile,
      &USER_GetOSFile, &USER_GetBootloaderFile, &USER_GetWarmstartParameters, &USER_GetAliasName,
      &USER_GetInterruptEnable, &USER_GetDMAMode, &USER_Trace, &USER_ErrorTrace, &USER_DumpPacket, &USER_DumpData,
  };
  return s_tTable;
}
