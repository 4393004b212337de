#pragma once
// The system functions that IEC programs and the legacy runtime layer
// call with their C signatures: tasks, locks and waits, processor and
// floating-point registers, operating-system files and modules, symbols
// and calls by name, remote access and sockets. Each is a short fixed
// behaviour over an operating-system call and keeps no state. Arguments
// and results are 32-bit; every name is callable from the kernel shell.
//
// Counts, flags, options and names come from programs: each is checked
// before use and refused with -1, so nothing is written outside the
// caller's buffer.

#include <cstdint>

struct sockaddr;
struct timeval;
struct S_LogicalAddress;

// The operating-system calls that tests double; they start at the
// layer's own.
struct CL_SysBauNeighbours {
  static int (*m_pfnTaskDelay)(int lTicks);
  static int (*m_pfnConnectWithTimeout)(int lSocket, const sockaddr* pAddr, int lAddrLen, const timeval* pTime);
};

extern "C" {

/* ---- tasks, locks, interrupts and waiting ---- */
int SysTaskSpawn(const char* pcName, int lPriority, int lOptions, int lStackSize, void* pEntry, int a0, int a1,
                 int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9);
int SysTaskSuspendIec(int lTaskId);
int SysTaskResumeIec(int lTaskId);
int SysTaskDelete(int lTaskId);
// An empty name is the calling task.
int SysTaskNameToId(const char* pcName);
// -99 when the task is not found or refuses the priority, else 0.
int SysTaskPrioritySet(const char* pcName, uint8_t byPriority);
int SysTaskLock(void);
int SysTaskUnlock(void);
int IntLock(void);
int IntUnlock(int lKey);
// With pre-emption locked: 1 and the byte set to 1 when it was not 1,
// else 0.
int TestAndSetIec(uint8_t* pbyFlag);
// Blocks the calling task for the time in system clock ticks; 0. An
// application's wait ends early when the application stops.
int WaitTimeIec(float fMilliseconds);
// The oldest diagnosis report, waiting as the diagnosis manager's read
// does: lTimeout ticks when positive, not at all for -1, without end for
// 0 and other negative numbers. An application's wait ends when the
// application stops: -3, as when nothing came.
int SysBauDiagMsgRead(int lTimeout, int32_t* plCode, int32_t* plClass, S_LogicalAddress* pstSource);
// -1 (nothing copied) for a negative size or count, or a count above the
// size; else copies and gives 0.
int ByteCopyIec(void* pDest, int lDestSize, const void* pSrc, int lCount);
int GetTSCIec(void);
int SemTake(int lSemaphore, int lTimeout);
int SemGive(int lSemaphore);
int SemFlush(int lSemaphore);
// Not supported: -80.
int FastTaskTimeoutIec(void);

/* ---- processor and floating-point registers ---- */
// The calling task's x87 status and control words, zero-extended.
int GetFpuSw(void);
int GetFpuCw(void);
// Loads the low 16 bits and gives what the unit then holds.
int SetFpuCw(int lControlWord);
int GetCpuCr0(void);
int SetCpuCr0(int lValue);
// CPUID leaf 1, EAX: stepping, model, family and their extensions.
int GetCPUIDIec(void);
double GetNsPerCPUClockCycleIec(void);
// Shell: " CPUID 0x<signature>" on the console.
void CpuId(void);

/* ---- operating-system files, symbols and remote access ---- */
// flags are the board's: access 0, 1 or 2, append 0x8, create 0x200,
// truncate 0x400, exclusive 0x800; any other bit gives -1.
int VxWorksOpen(const char* pcName, int lFlags, int lMode);
int VxWorksClose(int lFd);
int VxWorksRead(int lFd, void* pBuffer, int lCount);
int VxWorksWrite(int lFd, const void* pBuffer, int lCount);
int VxWorksIoctl(int lFd, int lFunction, int lArg);
// One leading underscore is skipped; 0xFFFFFFFF when not found, or when
// the symbol lies above 4 GiB.
int SysSymFindByNameIec(const char* pcName);
// The name unchanged, cut at 256 characters; -1 when it is no function
// of the symbol table, else called with the ten arguments, its result
// stored through plResult (when not null), 0.
int SysCallFuncByNameIec(const char* pcName, int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8,
                         int a9, int32_t* plResult);
// Calls only a function that the symbol table holds at exactly that
// address; any other address gives -1 and nothing is called.
int SysStartFuncIEC(void* pFunction, int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9);
int RemoteUserIdSetIec(const char* pcUser, const char* pcPassword);
int RemoteDeviceCreateIec(const char* pcDevice, const char* pcHost);

/* ---- sockets: levels, options and flags in the board stack's numbers ---- */
int NetSocket(int lDomain, int lType, int lProtocol);
int NetConnectWithTimeout(int lSocket, uint8_t byFamily, uint16_t usPort, uint32_t ulAddress, int lTimeout);
int NetSend(int lSocket, const void* pBuffer, int lLength, int lFlags);
int NetRecv(int lSocket, void* pBuffer, int lLength, int lFlags);
int NetSetsockopt(int lSocket, int lLevel, int lOption, const void* pValue, int lLength);
int NetGetsockopt(int lSocket, int lLevel, int lOption, void* pValue, int32_t* plLength);
int NetShutdown(int lSocket, int lHow);
int NetClose(int lSocket);

}  // extern "C"

// The module functions keep C++ names: the runtime's module component
// owns the plain names SysModuleLoad and SysModuleUnload in the symbol
// table. The shell reaches these as SysBau::SysModuleLoad.
namespace SysBau {
// The module id (it lives low), 0 on failure.
int SysModuleLoad(int lSymbolMode, uint8_t byNoAbort, const char* pcFileName);
int SysModuleUnload(const char* pcName, int lOptions);
}  // namespace SysBau
