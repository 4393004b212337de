#pragma once
// The board's additions to the operating system's board support: the
// NVRAM routines over the NVRAM image file on the card, the discovery of
// the board FPGAs on PCI, the counting allocators with their
// out-of-memory hook, and the FTP server's login check.

#include <cstddef>
#include <cstdint>

#include "memPartLib.h"

struct Ipftps_session;

extern "C" {

// The NVRAM image: byte n of the NVRAM is byte n of the file.
#define ORIM_NVRAM_FILE "/ata0a/QSystem/nvram.txt"
#define ORIM_NVRAM_SIZE 4096

// Reads length bytes from offset into buffer: 0 (OK) or -1 (ERROR). A
// shorter file gives what it has, followed by a zero byte when that still
// lies within length; nothing is ever written past length.
int sysNvRamGet(char* buffer, int length, int offset);
// Writes length bytes at offset, creating the file when missing; the file
// is never cut, so bytes outside the range keep their values.
int sysNvRamSet(char* buffer, int length, int offset);

// PCI ids of the two board FPGAs.
#define ORIM_PCI_VENDOR 0x10EE
#define ORIM_PCI_DEVICE_MX03 0x0302
#define ORIM_PCI_DEVICE_KIRSA 0x0304

// Results of the FPGA search (0 found, -1 not found; -1 until it ran) and
// the base address registers 0 to 2 of the last FPGA found.
extern int32_t g_iOrimPciFindDeviceMx03;
extern int32_t g_iOrimPciFindDeviceKirsa;
extern int32_t g_iOrimDevBaseAddr0;
extern int32_t g_iOrimDevBaseAddr1;
extern int32_t g_iOrimDevBaseAddr2;

// Processor address of the board's ISA register window (0xD0000 on the
// board), 0 without one.
uint32_t sysIsaWindowBase(void);

// Where bytes bytes from physical address phys lie for the processor: the
// board's fixed ranges (the BIOS flash at 0xFFFC0000, the legacy ROM area
// at 0xF0000) map; a range that leaves them, or any other address, gives
// null.
void* sysPhysToLocal(uint32_t phys, uint32_t bytes);

// The processor's time-stamp counter frequency in Hz as the board start
// measured it (0 until then).
extern int32_t g_iCpuFreqFromiaTimestampFreqUpdate;
// Measures the time-stamp counter frequency into the global above.
void iaTimestampFreqUpdate(void);

// The board's early hardware start: the FPGA search, the time-stamp
// frequency, and the allocation statistic and out-of-memory hook taken
// into use.
int sysHwInit(void);
// 0 when a function with these ids was found (its base addresses read and
// their windows entered into the memory map), else -1 and nothing changed.
int findOrimPciDevice(int vendorId, int deviceId);
// Shell: the search results and base addresses.
int ShowOrimPci(void);

// One window of the processor's memory map.
typedef struct {
  uint32_t physicalAddress;
  uint32_t length;
  uint32_t initialStateMask;
  uint32_t initialState;
} ORIM_MMU_ENTRY;
#define ORIM_MMU_MAX_ENTRIES 25
// Stands in for sysMmuMapAdd: on the host the board's windows are mapped
// already, so the entry is only kept (ERROR when the table is full).
int sysMmuMapAdd(void* address, unsigned length, unsigned initialStateMask, unsigned initialState);
// The entries added so far, in order.
int sysMmuMapEntries(const ORIM_MMU_ENTRY** ppEntries);

// Allocation requests since boot, a statistic without a lock.
extern volatile int32_t g_lMallocCount;
// The out-of-memory hook (null: none) and the five arguments it gets.
typedef void (*ORIM_MALLOC_FUNC)(int32_t, int32_t, int32_t, int32_t, int32_t);
extern ORIM_MALLOC_FUNC g_pMallocFunc;
extern int32_t g_lMallocArg1;
extern int32_t g_lMallocArg2;
extern int32_t g_lMallocArg3;
extern int32_t g_lMallocArg4;
extern int32_t g_lMallocArg5;

// Takes the count and the hook into use for the heap's malloc family;
// sysHwInit calls it first.
void sysMallocInit(void);
// Replaces the platform's memPartAlloc: counts the request and allocates
// from the partition; a failure in the system partition calls the hook.
// (malloc counts and calls the hook through the heap once sysHwInit ran.)
void* memPartAlloc(PART_ID partId, size_t nBytes);

// 1 when the board's NVRAM window (BAR2) held nothing at start: its file
// was missing or empty. 0 otherwise or without a board.
int sysNvRamWindowNew(void);

// Exit status of talo4 after sysCpuHalt.
#define ORIM_HALT_EXIT_STATUS 3
// Stands in for halting the processor with interrupts locked: the board
// stays stopped until reset. On the host the NVRAM window is written
// back to its file and talo4 ends with ORIM_HALT_EXIT_STATUS; every task
// ends with it.
[[noreturn]] void sysCpuHalt(void);

// The FTP server's authentication hook: 0 accepts the login, 1 refuses it.
int OrimAuthenticateFTPS(Ipftps_session* session, char* password);

}  // extern "C"
