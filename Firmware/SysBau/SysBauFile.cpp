// Operating-system files, modules, symbols, calls by name and remote
// access.
#include <fcntl.h>

#include <cstring>

#include "CmpOrimIecNeighbours.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "SysBau.h"
#include "SysBauCaller.h"
#include "card.h"
#include "iosLib.h"
#include "loadLib.h"
#include "remLib.h"
#include "symLib.h"

namespace {

constexpr int kDebugComponent = 93;  // the IEC system libraries
constexpr int kDebugModule = 2;
constexpr int kNotFound = -1;  // 0xFFFFFFFF

// The board's open flags.
constexpr int kAccessMask = 0x3;
constexpr int kAppend = 0x8;
constexpr int kCreate = 0x200;
constexpr int kTruncate = 0x400;
constexpr int kExclusive = 0x800;

// False for a flag the board does not know or access mode 3.
bool HostOpenFlags(int lFlags, int* pHostFlags) {
  if ((lFlags & ~(kAccessMask | kAppend | kCreate | kTruncate | kExclusive)) != 0) return false;
  static const int kAccess[] = {O_RDONLY, O_WRONLY, O_RDWR};
  if ((lFlags & kAccessMask) > 2) return false;
  int f = kAccess[lFlags & kAccessMask];
  if (lFlags & kAppend) f |= O_APPEND;
  if (lFlags & kCreate) f |= O_CREAT;
  if (lFlags & kTruncate) f |= O_TRUNC;
  if (lFlags & kExclusive) f |= O_EXCL;
  *pHostFlags = f;
  return true;
}

using TenArgs = int (*)(long, long, long, long, long, long, long, long, long, long);

// The layer's descriptor stand-ins, and what a program's call of one by
// name or address does instead: its opens become its own, its close and
// every other call reach only a descriptor of its own.
enum class FdCall { kNone, kOpen, kCreate, kClose, kOnFd };

FdCall DescriptorStandIn(const char* pFunction) {
  struct Row {
    const void* pFunction;
    FdCall eCall;
  };
  static const Row kRows[] = {
      {reinterpret_cast<const void*>(static_cast<int (*)(const char*, int, int)>(&vx::open)), FdCall::kOpen},
      {reinterpret_cast<const void*>(&vx::creat), FdCall::kCreate},
      {reinterpret_cast<const void*>(&vx::close), FdCall::kClose},
      {reinterpret_cast<const void*>(&vx::read), FdCall::kOnFd},
      {reinterpret_cast<const void*>(&vx::write), FdCall::kOnFd},
      {reinterpret_cast<const void*>(&vx::ioctl), FdCall::kOnFd},
      {reinterpret_cast<const void*>(&vx::lseek), FdCall::kOnFd},
      {reinterpret_cast<const void*>(&vx::ftruncate), FdCall::kOnFd},
      {reinterpret_cast<const void*>(&vx::fstat), FdCall::kOnFd},
      {reinterpret_cast<const void*>(&vx::fsync), FdCall::kOnFd},
  };
  for (const Row& r : kRows)
    if (r.pFunction == pFunction) return r.eCall;
  return FdCall::kNone;
}

// Ten 32-bit arguments, sign-extended so that a callee reading a whole
// register sees the same value as one reading 32 bits. A program's call
// of a descriptor stand-in keeps to its own descriptors, as VxWorksRead
// and the others do: a number of talo4's (a socket, the NVRAM image)
// answers the bad-descriptor error.
int CallTen(char* pFunction, int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9) {
  const FdCall eCall = DescriptorStandIn(pFunction);
  const IOS_OWNER owner = eCall != FdCall::kNone ? SysBauOwner() : 0;
  const char* pcName = reinterpret_cast<const char*>(static_cast<intptr_t>(a0));
  if (owner != 0) {
    switch (eCall) {
      case FdCall::kOpen:
        return iosOwnerOpen(owner, pcName, a1, a2);
      case FdCall::kCreate:
        return iosOwnerOpen(owner, pcName, O_CREAT | O_TRUNC | a1, 0644);
      case FdCall::kClose:
        return iosOwnerClose(owner, a0);
      case FdCall::kOnFd: {
        IosOwnerHold hold(owner, a0);
        if (!hold) return -1;
        return reinterpret_cast<TenArgs>(pFunction)(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
      }
      case FdCall::kNone:
        break;
    }
  }
  return reinterpret_cast<TenArgs>(pFunction)(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
}

}  // namespace

// A program's descriptors are its own: each call reaches only one the
// same owner opened (SysBauOwner), never talo4's files, sockets or devices.
extern "C" int VxWorksOpen(const char* pcName, int lFlags, int lMode) {
  int lHostFlags = 0;
  if (pcName == nullptr || !HostOpenFlags(lFlags, &lHostFlags)) return -1;
  return iosOwnerOpen(SysBauOwner(), pcName, lHostFlags, lMode);
}

extern "C" int VxWorksClose(int lFd) { return iosOwnerClose(SysBauOwner(), lFd); }

extern "C" int VxWorksRead(int lFd, void* pBuffer, int lCount) {
  if (lCount < 0 || (pBuffer == nullptr && lCount > 0) || !SysBauCallerOwns(pBuffer, static_cast<size_t>(lCount)))
    return -1;
  IosOwnerHold hold(SysBauOwner(), lFd);
  if (!hold) return -1;
  return static_cast<int>(vx::read(lFd, pBuffer, static_cast<size_t>(lCount)));
}

extern "C" int VxWorksWrite(int lFd, const void* pBuffer, int lCount) {
  if (lCount < 0 || (pBuffer == nullptr && lCount > 0) || !SysBauCallerOwns(pBuffer, static_cast<size_t>(lCount)))
    return -1;
  IosOwnerHold hold(SysBauOwner(), lFd);
  if (!hold) return -1;
  return static_cast<int>(vx::write(lFd, pBuffer, static_cast<size_t>(lCount)));
}

extern "C" int VxWorksIoctl(int lFd, int lFunction, int lArg) {
  IosOwnerHold hold(SysBauOwner(), lFd);
  if (!hold) return -1;
  return vx::ioctl(lFd, lFunction, lArg);
}

namespace SysBau {

int SysModuleLoad(int lSymbolMode, uint8_t byNoAbort, const char* pcFileName) {
  MODULE_ID m = ld(lSymbolMode, byNoAbort != 0, pcFileName);
  if (m == nullptr) return 0;
  const auto ulId = reinterpret_cast<uintptr_t>(m);
  // The id goes into a 32-bit field: one that does not fit is no use.
  if (ulId > 0xFFFFFFFFu) {
    unldByModuleId(m, 0);
    return 0;
  }
  return static_cast<int>(static_cast<uint32_t>(ulId));
}

int SysModuleUnload(const char* pcName, int lOptions) {
  return unld(const_cast<char*>(pcName), lOptions);
}

}  // namespace SysBau
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSysModuleLoad, &SysBau::SysModuleLoad);
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSysModuleUnload, &SysBau::SysModuleUnload);

extern "C" int SysSymFindByNameIec(const char* pcName) {
  if (pcName == nullptr) return kNotFound;
  if (pcName[0] == '_') ++pcName;
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 5, static_cast<int>(0x80000000u), __LINE__,
                            "pszName= %s\n", pcName);
  char* pValue = nullptr;
  if (symFindByName(sysSymTbl, pcName, &pValue, nullptr) != OK) return kNotFound;
  // A module's symbols lie above 4 GiB: a cut address would be another.
  const auto ulValue = reinterpret_cast<uintptr_t>(pValue);
  if (ulValue > 0xFFFFFFFFu) return kNotFound;
  return static_cast<int>(static_cast<uint32_t>(ulValue));
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSysSymFindByName, &SysSymFindByNameIec);

extern "C" int SysCallFuncByNameIec(const char* pcName, int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7,
                                    int a8, int a9, int32_t* plResult) {
  if (pcName == nullptr) return -1;
  char acName[257];
  strncpy(acName, pcName, sizeof acName - 1);
  acName[sizeof acName - 1] = '\0';
  char* pValue = nullptr;
  SYM_TYPE type = 0;
  // Only code is called: data called as a function would crash the task.
  if (symFindByName(sysSymTbl, acName, &pValue, &type) != OK || (type & SYM_TEXT) == 0 || pValue == nullptr)
    return -1;
  const int lResult = CallTen(pValue, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
  if (plResult != nullptr) *plResult = lResult;
  return 0;
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSysCallFuncByName, &SysCallFuncByNameIec);

// A program hands over any number as an address: only the start of a
// function that the symbol table names is called.
extern "C" int SysStartFuncIEC(void* pFunction, int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7,
                               int a8, int a9) {
  const auto ulAddr = reinterpret_cast<uintptr_t>(pFunction);
  if (ulAddr == 0 || ulAddr > 0xFFFFFFFFu) return -1;
  UINT ulValue = 0;
  SYM_TYPE type = 0;
  if (symByValueFind(sysSymTbl, static_cast<UINT>(ulAddr), nullptr, &ulValue, &type) != OK || ulValue != ulAddr ||
      (type & SYM_TEXT) == 0)
    return -1;
  return CallTen(static_cast<char*>(pFunction), a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSysStartFunc, &SysStartFuncIEC);

extern "C" int RemoteUserIdSetIec(const char* pcUser, const char* pcPassword) {
  return remCurIdSet(pcUser, pcPassword);
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnRemoteUserIdSet, &RemoteUserIdSetIec);

extern "C" int RemoteDeviceCreateIec(const char* pcDevice, const char* pcHost) {
  return netDevCreate(pcDevice, pcHost, PROTO_FTP);
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnRemoteDeviceCreate, &RemoteDeviceCreateIec);
