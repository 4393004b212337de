// The system, task, memory and socket functions of the IEC libraries:
// each row over a seam hands the record's fields to its callee in record
// order and stores the callee's answer in the result field; the rows over
// the controller's own operations act on a test controller, clock and
// interrupt.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Board.h"
#include "CmpApp.h"
#include "Diag.h"
#include "FileSys.h"
#include "CmpOrimIecNeighbours.h"
#include "CmpOrimOrimOnlyIec.h"
#include "CmpOrimSystemInterfaceIec.h"
#include "CmpOrimSystemInterfaceObsIec.h"
#include "CmpOrimTestDoubles.h"
#include "GlobalSeams.h"
#include "IECFile.h"
#include "IoDrvOrim.h"
#include "LogGebContr.h"
#include "NvramAppl.h"
#include "NvramController.h"
#include "ObjVerwIECTaskContr.h"
#include "ObjVerwObjektContr.h"
#include "ObjVerwVez.h"
#include "ProfilContr.h"
#include "QuorvaneTestController.h"
#include "QuorvanePCNvram.h"
#include "RTC.h"
#include "Sercos.h"
#include "SumEnc.h"
#include "SumEncContr.h"
#include "SumEncIn.h"
#include "SumEncInContr.h"
#include "SumMEncInContr.h"
#include "SysBauCtrl.h"
#include "TestIecPouCall.h"
#include "TestIecPouCallContr.h"
#include "Vez2.h"
#include "card.h"
#include "intLib.h"
#include "kernelHost.h"
#include "semLib.h"
#include "sysLib.h"
#include "sysOrim.h"

namespace {

using N = CL_CmpOrimIecNeighbours;

/* ---- a recording callee of any signature ------------------------------------------- */

std::vector<int64_t> s_vArgs;
// The answer Record gives, converted to the callee's return type. Record resets neither this nor
// s_vArgs, so a test sets the answer and clears the list before the call it wants to look at.
int64_t s_llReturn = 0;

// Turns one argument into 64-bit entries that can be compared exactly with what Expected reads
// from the record. Integers widen by their own signedness, so a signed parameter with the top bit
// set gives a negative entry and an unsigned one a positive entry. A logical address gives three
// entries, which AppendExpected mirrors.
template <class T>
void Push(T v) {
  if constexpr (std::is_same_v<T, S_LogicalAddress>) {
    s_vArgs.push_back(v.ulModuleType);
    s_vArgs.push_back(v.ulInstance);
    s_vArgs.push_back(v.ulParameterId);
  } else if constexpr (std::is_same_v<T, double>) {
    // A floating-point argument is kept as its bit pattern. Converting it to an integer would drop
    // the fraction, and two different record contents could then compare equal.
    int64_t ll = 0;
    memcpy(&ll, &v, sizeof ll);
    s_vArgs.push_back(ll);
  } else if constexpr (std::is_pointer_v<T>)
    s_vArgs.push_back(static_cast<int64_t>(reinterpret_cast<uintptr_t>(v)));
  else if constexpr (std::is_same_v<T, float>) {
    uint32_t ul = 0;
    memcpy(&ul, &v, sizeof ul);
    s_vArgs.push_back(ul);
  } else
    s_vArgs.push_back(static_cast<int64_t>(v));
}

// The fold over the comma operator runs from left to right, so s_vArgs holds the arguments in
// parameter order; the order check of the seam test rests on that.
template <class R, class... A>
R Record(A... a) {
  (Push(a), ...);
  if constexpr (std::is_same_v<R, S_LogicalAddress>) {
    const auto ul = static_cast<uint32_t>(s_llReturn);
    // The same word goes into all three parts, so the test can tell from their equality that the
    // whole address was stored.
    return S_LogicalAddress{ul, ul, ul};
  } else if constexpr (std::is_pointer_v<R>)
    return reinterpret_cast<R>(static_cast<uintptr_t>(s_llReturn));
  else
    return static_cast<R>(s_llReturn);
}

// R and A are deduced from the seam's own pointer type, so each seam gets a Record of its exact
// signature and the tables need not spell the signatures out.
template <class R, class... A>
void Link(R (*&pf)(A...)) {
  pf = &Record<R, A...>;
}

/* ---- the record as the program lays it out ----------------------------------------- */

// What the callee receives for a field: its value read as the field's
// type, or (a text, an address) where it points; File is no field but the
// IEC file object the row hands in first.
enum class E_Field { I32, U32, U16, U8, F32, F64, Text, Addr, LogAdr, File };
// ulOffset counts bytes from the start of the record. Several kinds share a width and differ in
// how Expected widens or interprets the bytes, so the kind must follow the callee's parameter type
// and not just its size.
struct S_Field {
  E_Field eKind;
  uint32_t ulOffset;
};

// Selects two things at once: the return type through which Call invokes the row's function, and
// the width and type in which the seam test reads the result field back.
enum class E_Result { I32, U16, U8, F64, LogAdr };

void AppendExpected(const uint8_t* pRec, S_Field f, std::vector<int64_t>& v);

// Gives the entry Push should have recorded for this field. The values are copied out with memcpy,
// since the record is a plain byte buffer that holds no objects of these types.
int64_t Expected(const uint8_t* pRec, S_Field f) {
  int64_t ll;
  int32_t l;
  uint32_t ul;
  uint16_t us;
  switch (f.eKind) {
    case E_Field::I32:
      // Returning an int32_t as int64_t extends the sign: the bytes 89 8C 8F 92 give the negative
      // number of 0x928F8C89, as Push does for a signed 32-bit parameter.
      memcpy(&l, pRec + f.ulOffset, 4);
      return l;
    case E_Field::U32:
    case E_Field::F32:
    case E_Field::Addr:
      // These kinds widen without sign. A float is compared by its bits, and an address as the
      // 32-bit number in the record; a row that extended the sign of an address would hand over a
      // different pointer and fail.
      memcpy(&ul, pRec + f.ulOffset, 4);
      return ul;
    case E_Field::U16:
      memcpy(&us, pRec + f.ulOffset, 2);
      return us;
    case E_Field::U8:
      return pRec[f.ulOffset];
    case E_Field::F64:
      memcpy(&ll, pRec + f.ulOffset, 8);
      return ll;
    case E_Field::Text:
      // The expected pointer lies inside the record itself, so a row that handed its callee a copy
      // of the text would fail the comparison.
      return static_cast<int64_t>(reinterpret_cast<uintptr_t>(pRec + f.ulOffset));
    case E_Field::File:
      return static_cast<int64_t>(reinterpret_cast<uintptr_t>(g_pIECFile));
    case E_Field::LogAdr:
      // AppendExpected splits a logical address before it gets here, so the 0 below is not used as
      // an expected value.
      break;
  }
  return 0;
}

// A logical address is three words, each an argument of its own.
void AppendExpected(const uint8_t* pRec, S_Field f, std::vector<int64_t>& v) {
  if (f.eKind != E_Field::LogAdr) {
    v.push_back(Expected(pRec, f));
    return;
  }
  // A field at offset 12, for example, is read as the words at 12, 16 and 20.
  for (uint32_t i = 0; i < 3; i++) v.push_back(Expected(pRec, {E_Field::U32, f.ulOffset + 4 * i}));
}

// Ties one row to what it should do: pfRows gives the table the row is looked up in by pcName,
// pfLink puts the recording callee into its seam, and vFields lists the fields in the order of the
// callee's parameters, which need not be each byte of the record.
struct S_SeamCase {
  const char* pcName;
  CmpOrimIecRows (*pfRows)();
  void (*pfLink)();
  std::vector<S_Field> vFields;
  E_Result eResult;
};

constexpr auto I32 = E_Field::I32;
constexpr auto U32 = E_Field::U32;
constexpr auto U16 = E_Field::U16;
constexpr auto U8 = E_Field::U8;
constexpr auto F32 = E_Field::F32;
constexpr auto Text = E_Field::Text;
constexpr auto Addr = E_Field::Addr;
constexpr auto F64 = E_Field::F64;
constexpr auto Adr = E_Field::LogAdr;
constexpr S_Field kFile = {E_Field::File, 0};

// The lambda captures nothing, so it converts to the plain function pointer pfLink. Linking
// happens when the case runs, not when the table is built, which lets the test look at the row
// while its callee is still unlinked.
#define SEAM(Member) [] { Link(N::Member); }
CmpOrimIecRows (*const Own)() = CmpOrimOrimOnlyIecRows;
CmpOrimIecRows (*const Sys)() = CmpOrimSystemInterfaceIecRows;
CmpOrimIecRows (*const Obs)() = CmpOrimSystemInterfaceObsIecRows;

// The offsets follow the usual alignment. A text of 81 bytes at 0 ends at 80, so a byte field can
// follow at 81 while a 32-bit field moves to 84. A row with a new seam needs its entry here, as
// the seam test checks the tables against this list.
std::vector<S_SeamCase> SeamCases() {
  std::vector<S_Field> vSpawn = {{Text, 0}, {I32, 84}, {I32, 88}, {I32, 92}, {Addr, 96}};
  // Ten 32-bit arguments from 100 to 136, directly behind the address at 96.
  for (uint32_t i = 0; i < 10; i++) vSpawn.push_back({I32, 100 + 4 * i});
  std::vector<S_Field> vCall = {{Text, 0}};
  for (uint32_t i = 0; i < 10; i++) vCall.push_back({I32, 84 + 4 * i});
  // The ten arguments before it occupy 84 to 123, so this address starts at 124.
  vCall.push_back({Addr, 124});
  std::vector<S_Field> vStart = {{Addr, 0}};
  for (uint32_t i = 0; i < 10; i++) vStart.push_back({I32, 4 + 4 * i});
  return {
      {"SysTaskSpawn", Own, SEAM(m_pfnSysTaskSpawn), vSpawn, E_Result::I32},
      {"SysTaskDelete", Own, SEAM(m_pfnSysTaskDelete), {{I32, 0}}, E_Result::I32},
      {"SysTaskNameToId", Own, SEAM(m_pfnSysTaskNameToId), {{Text, 0}}, E_Result::I32},
      {"SysTaskPrioritySet", Own, SEAM(m_pfnSysTaskPrioritySet), {{Text, 0}, {U8, 81}}, E_Result::I32},
      {"SysTaskLock", Own, SEAM(m_pfnSysTaskLock), {}, E_Result::I32},
      {"SysTaskUnlock", Own, SEAM(m_pfnSysTaskUnlock), {}, E_Result::I32},
      {"GetRtpLoad", Own, SEAM(m_pfnGetRtpLoad), {}, E_Result::I32},
      {"NvramReset", Own, SEAM(m_pfnNvramReset), {}, E_Result::I32},
      {"NvramRecover", Own, SEAM(m_pfnNvramRecover), {}, E_Result::I32},
      {"NvramIsOK", Own, SEAM(m_pfnNvramIsOK), {}, E_Result::I32},
      {"NvramGetFirst", Own, SEAM(m_pfnNvramGetFirst), {}, E_Result::I32},
      {"NvramGetNext", Own, SEAM(m_pfnNvramGetNext), {}, E_Result::I32},
      {"NvramDestroyFirst", Own, SEAM(m_pfnNvramDestroyFirst), {}, E_Result::I32},
      {"NvramDestroyNext", Own, SEAM(m_pfnNvramDestroyNext), {}, E_Result::I32},
      {"NvramDestroyEntry", Own, SEAM(m_pfnNvramDestroyEntry), {{I32, 0}}, E_Result::I32},
      {"IntLock", Own, SEAM(m_pfnIntLock), {}, E_Result::I32},
      {"IntUnlock", Own, SEAM(m_pfnIntUnlock), {{I32, 0}}, E_Result::I32},
      {"SemTake", Own, SEAM(m_pfnSemTake), {{I32, 0}, {I32, 4}}, E_Result::I32},
      {"SemGive", Own, SEAM(m_pfnSemGive), {{I32, 0}}, E_Result::I32},
      {"SemFlush", Own, SEAM(m_pfnSemFlush), {{I32, 0}}, E_Result::I32},
      {"GetCpuCr0", Own, SEAM(m_pfnGetCpuCr0), {}, E_Result::I32},
      {"SetCpuCr0", Own, SEAM(m_pfnSetCpuCr0), {{I32, 0}}, E_Result::I32},
      {"GetFpuCw", Own, SEAM(m_pfnGetFpuCw), {}, E_Result::U16},
      {"SetFpuCw", Own, SEAM(m_pfnSetFpuCw), {{U16, 0}}, E_Result::U16},
      {"GetFpuSw", Own, SEAM(m_pfnGetFpuSw), {}, E_Result::U16},
      {"ByteCopy", Own, SEAM(m_pfnByteCopy), {{Addr, 0}, {I32, 4}, {Addr, 8}, {I32, 12}}, E_Result::I32},
      {"SysModuleLoad", Own, SEAM(m_pfnSysModuleLoad), {{I32, 0}, {U8, 4}, {Text, 5}}, E_Result::I32},
      {"SysModuleUnload", Own, SEAM(m_pfnSysModuleUnload), {{Text, 0}, {I32, 84}}, E_Result::I32},
      {"SetTaskPriority", Sys, SEAM(m_pfnSetTaskPriority), {{U16, 0}, {I32, 4}}, E_Result::I32},
      {"TaskStop", Sys, SEAM(m_pfnTaskStop), {{Text, 0}, {U8, 81}}, E_Result::I32},
      {"TaskStopGet", Sys, SEAM(m_pfnTaskStopGet), {{Text, 0}}, E_Result::I32},
      {"CycleCheckSet", Sys, SEAM(m_pfnCycleCheckSet), {{U8, 0}}, E_Result::I32},
      {"CycleCheckTimeSet", Sys, SEAM(m_pfnCycleCheckTimeSet), {{I32, 0}, {I32, 4}}, E_Result::I32},
      {"CycleCheckTimeGet", Sys, SEAM(m_pfnCycleCheckTimeGet), {{Addr, 0}, {Addr, 4}}, E_Result::I32},
      {"CycleCheckTimeSetByName", Sys, SEAM(m_pfnCycleCheckTimeSetByName), {{Text, 0}, {I32, 84}, {I32, 88}},
       E_Result::I32},
      {"CycleCheckTimeGetByName", Sys, SEAM(m_pfnCycleCheckTimeGetByName), {{Text, 0}, {Addr, 84}, {Addr, 88}},
       E_Result::I32},
      {"FastTaskTimeout", Sys, SEAM(m_pfnFastTaskTimeout), {}, E_Result::I32},
      {"WaitTime", Sys, SEAM(m_pfnWaitTime), {{F32, 0}}, E_Result::I32},
      {"PrgResetAndStart", Sys, SEAM(m_pfnPrgResetAndStart), {}, E_Result::I32},
      {"TestAndSet", Sys, SEAM(m_pfnTestAndSet), {{Addr, 0}}, E_Result::U8},
      {"GetCPUID", Sys, SEAM(m_pfnGetCPUID), {}, E_Result::I32},
      {"GetTSC", Sys, SEAM(m_pfnGetTSC), {}, E_Result::I32},
      {"GetNsPerCPUClockCycle", Sys, SEAM(m_pfnGetNsPerCPUClockCycle), {}, E_Result::F64},
      {"MemoryCmp", Sys, SEAM(m_pfnMemoryCmp), {{Addr, 0}, {Addr, 4}, {U32, 8}}, E_Result::I32},
      {"MemoryMove", Sys, SEAM(m_pfnMemoryMove), {{Addr, 0}, {Addr, 4}, {U32, 8}}, E_Result::I32},
      {"MemorySet", Sys, SEAM(m_pfnMemorySet), {{Addr, 0}, {U8, 4}, {U32, 8}}, E_Result::I32},
      {"MemorySwap", Sys, SEAM(m_pfnMemorySwap), {{Addr, 0}, {I32, 8}}, E_Result::U8},
      {"DynIECDataAlloc", Sys, SEAM(m_pfnDynIECDataAlloc), {{U32, 0}}, E_Result::I32},
      {"DynIECDataFree", Sys, SEAM(m_pfnDynIECDataFree), {{Addr, 0}}, E_Result::U8},
      {"SysSymFindByName", Sys, SEAM(m_pfnSysSymFindByName), {{Text, 0}}, E_Result::I32},
      {"SysCallFuncByName", Sys, SEAM(m_pfnSysCallFuncByName), vCall, E_Result::I32},
      {"SysStartFunc", Sys, SEAM(m_pfnSysStartFunc), vStart, E_Result::I32},
      {"SysShutdown", Sys, SEAM(m_pfnSysShutdown), {}, E_Result::I32},
      {"RemoteUserIdSet", Sys, SEAM(m_pfnRemoteUserIdSet), {{Text, 0}, {Text, 81}}, E_Result::I32},
      {"RemoteDeviceCreate", Sys, SEAM(m_pfnRemoteDeviceCreate), {{Text, 0}, {Text, 81}}, E_Result::I32},
      {"DisplayModeSet", Sys, SEAM(m_pfnDisplayModeSet_IEC), {{I32, 0}}, E_Result::I32},
      {"DisplayModeGet", Sys, SEAM(m_pfnDisplayModeGet), {}, E_Result::I32},
      {"DisplayClear", Sys, SEAM(m_pfnDisplayClear), {}, E_Result::I32},
      {"DisplayClearLine", Sys, SEAM(m_pfnDisplayClearLine), {{U16, 0}}, E_Result::I32},
      {"DisplayLineWrite", Sys, SEAM(m_pfnDisplayLineWrite), {{U16, 0}, {U16, 2}, {Text, 4}}, E_Result::I32},
      {"DisplayMessageWrite", Sys, SEAM(m_pfnDisplayMessageWrite), {{U16, 0}, {U16, 2}, {Text, 4}, {U8, 205}},
       E_Result::I32},
      {"DisplayRefreshed", Sys, SEAM(m_pfnDisplayRefreshed), {{Addr, 0}}, E_Result::I32},
      {"DisplayButtonsGet", Sys, SEAM(m_pfnDisplayButtonsGet), {{Addr, 0}}, E_Result::I32},
      {"LM75TempGet", Own, SEAM(m_pfnLM75TempGet), {{Addr, 0}, {Addr, 4}, {Addr, 8}}, E_Result::I32},
      {"CPUTempGet", Own, SEAM(m_pfnCPUTempGet), {{Addr, 0}, {Addr, 4}, {Addr, 8}}, E_Result::I32},
      {"BatteryTempGet", Own, SEAM(m_pfnBatteryTempGet), {{Addr, 0}, {Addr, 4}, {Addr, 8}}, E_Result::I32},
      {"GetObjLogAdrByName", Sys, SEAM(m_pfnGetObjLogAdrByName), {{Text, 0}}, E_Result::LogAdr},
      {"GetObjNameByLogAdr", Sys, SEAM(m_pfnGetObjNameByLogAdr), {{Adr, 0}, {I32, 12}, {Addr, 16}}, E_Result::I32},
      {"GetParameter", Sys, SEAM(m_pfnGetParameter), {{Adr, 0}, {Addr, 12}, {I32, 16}}, E_Result::I32},
      {"SetParameter", Sys, SEAM(m_pfnSetParameter), {{Adr, 0}, {Addr, 12}, {I32, 16}}, E_Result::I32},
      {"SysSaveParameter", Sys, SEAM(m_pfnSysSaveParameter), {}, E_Result::I32},
      {"GetPosition", Sys, SEAM(m_pfnGetPosition), {{Adr, 0}}, E_Result::F64},
      {"GetPositionAddr", Sys, SEAM(m_pfnGetPositionAddr), {{Adr, 0}}, E_Result::I32},
      {"GetVelocity", Sys, SEAM(m_pfnGetVelocity), {{Adr, 0}}, E_Result::F64},
      {"PosVelTimeEnable", Sys, SEAM(m_pfnPosVelTimeEnable), {{Adr, 0}, {U8, 12}}, E_Result::I32},
      {"PosVelTimeGet", Sys, SEAM(m_pfnPosVelTimeGet), {{Adr, 0}, {Addr, 12}, {Addr, 16}, {Addr, 20}, {Addr, 24}},
       E_Result::I32},
      {"SetMasterEncoder", Sys, SEAM(m_pfnSetMasterEncoder), {{Adr, 0}, {Adr, 12}}, E_Result::I32},
      {"CSpline2", Sys, SEAM(m_pfnCSpline2), {{Text, 0}, {Text, 81}}, E_Result::I32},
      {"CSpline3", Sys, SEAM(m_pfnCSpline3), {{I32, 0}, {I32, 4}, {F64, 8}, {F64, 16}, {Addr, 24}, {Addr, 28}},
       E_Result::I32},
      {"TPEdge", Sys, SEAM(m_pfnTPEdge), {{Adr, 0}, {Adr, 12}, {I32, 24}, {U8, 28}, {F64, 32}, {F64, 40}},
       E_Result::I32},
      {"TPOff", Sys, SEAM(m_pfnTPOff), {{Adr, 0}}, E_Result::I32},
      {"TPReset", Sys, SEAM(m_pfnTPReset), {{Adr, 0}}, E_Result::I32},
      {"SyncReadSlaveUserData", Sys, SEAM(m_pfnSyncReadSlaveUserData), {{Adr, 0}, {Addr, 12}, {U16, 16}},
       E_Result::I32},
      {"SyncReadMasterUserData", Sys, SEAM(m_pfnSyncReadMasterUserData), {{Addr, 0}, {U16, 4}}, E_Result::I32},
      {"SyncReadDataInUserData", Sys, SEAM(m_pfnSyncReadDataInUserData), {{Addr, 0}, {U16, 4}}, E_Result::I32},
      {"SyncWriteSlaveUserData", Sys, SEAM(m_pfnSyncWriteSlaveUserData), {{Addr, 0}, {U16, 4}}, E_Result::I32},
      {"SyncWriteMasterUserData", Sys, SEAM(m_pfnSyncWriteMasterUserData), {{Addr, 0}, {U16, 4}}, E_Result::I32},
      {"SyncWriteDataOutUserData", Sys, SEAM(m_pfnSyncWriteDataOutUserData), {{Addr, 0}, {U16, 4}},
       E_Result::I32},
      {"SysSockGetSockName", Obs, SEAM(m_pfnSysSockGetSockName), {{I32, 0}, {Addr, 4}, {Addr, 8}}, E_Result::U8},
      {"SysSockGetPeerName", Obs, SEAM(m_pfnSysSockGetPeerName), {{I32, 0}, {Addr, 4}, {Addr, 8}}, E_Result::U8},
      {"SysSockFdSelect", Obs, SEAM(m_pfnSysSockFdSelect), {{I32, 0}, {Addr, 4}, {Addr, 8}, {Addr, 12}, {Addr, 16}},
       E_Result::I32},
      {"Open_ReadFile", Sys, SEAM(m_pfnOpen_ReadFile), {kFile, {Text, 0}}, E_Result::I32},
      {"Open_WriteFile", Sys, SEAM(m_pfnOpen_WriteFile), {kFile, {Text, 0}}, E_Result::I32},
      {"AppendToWriteFile", Sys, SEAM(m_pfnAppendToWriteFile), {kFile, {Text, 0}}, E_Result::I32},
      {"ReadFromFile", Sys, SEAM(m_pfnReadFromFile), {kFile, {I32, 0}, {Addr, 4}, {I32, 8}}, E_Result::I32},
      {"ReadFromFileWithLen", Sys, SEAM(m_pfnReadFromFileWithLen), {kFile, {I32, 0}, {Addr, 4}, {I32, 8}},
       E_Result::I32},
      {"WriteToFile", Sys, SEAM(m_pfnWriteToFile), {kFile, {I32, 0}, {Addr, 4}, {I32, 8}}, E_Result::I32},
      {"FileSeek", Sys, SEAM(m_pfnFileSeek), {kFile, {I32, 0}, {U32, 4}, {I32, 8}}, E_Result::I32},
      {"CloseFile", Sys, SEAM(m_pfnCloseFile), {kFile, {I32, 0}}, E_Result::I32},
      {"DeleteFile", Sys, SEAM(m_pfnDeleteFile), {kFile, {Text, 0}}, E_Result::I32},
      {"ExistsFile", Sys, SEAM(m_pfnExistIECFile), {{Text, 0}}, E_Result::I32},
      {"ExistsDir", Sys, SEAM(m_pfnExistIECDir), {{Text, 0}}, E_Result::I32},
      {"CopyFile", Sys, SEAM(m_pfnCopyIECFile), {{Text, 0}, {Text, 81}}, E_Result::I32},
      {"RenameFile", Sys, SEAM(m_pfnRenameIECFile), {{Text, 0}, {Text, 81}}, E_Result::I32},
      {"CreateDir", Sys, SEAM(m_pfnCreateDir), {{Text, 0}}, E_Result::I32},
      {"DeleteDir", Sys, SEAM(m_pfnDeleteDir), {{Text, 0}}, E_Result::I32},
      {"DeleteDirFile", Sys, SEAM(m_pfnDeleteDirFileIec), {{Text, 0}}, E_Result::I32},
      {"DirListCreate", Sys, SEAM(m_pfnDirListCreate), {{Text, 0}}, E_Result::I32},
      {"DirListEntryGet", Sys, SEAM(m_pfnDirListEntryGet), {{I32, 0}, {Addr, 4}}, E_Result::I32},
      {"GetDirSize", Sys, SEAM(m_pfnGetDirSizeIec), {{Text, 0}, {Addr, 1024}}, E_Result::I32},
      {"GetFreeDiskSpace", Sys, SEAM(m_pfnGetFreeDiskSpaceIec), {{Text, 0}, {Addr, 84}}, E_Result::I32},
      {"GetTotalDiskSpace", Sys, SEAM(m_pfnGetTotalDiskSpaceIec), {{Text, 0}, {Addr, 84}}, E_Result::I32},
      {"GetLabel", Sys, SEAM(m_pfnGetLabelIec), {{Text, 0}, {Addr, 84}}, E_Result::I32},
      {"BackupAllFiles", Sys, SEAM(m_pfnBackupAllFilesIec), {{Text, 0}}, E_Result::I32},
      {"RestoreFiles", Sys, SEAM(m_pfnRestoreFilesIec), {{Text, 0}, {U8, 1024}, {U8, 1025}}, E_Result::I32},
      {"WriteMacAddress", Own, SEAM(m_pfnWriteMacAddress), {{U8, 0}, {U8, 1}, {U8, 2}, {U8, 3}, {U8, 4}, {U8, 5}},
       E_Result::I32},
      {"QuorvaneReadEeprom", Own, SEAM(m_pfnQuorvaneReadEeprom), {{U32, 0}, {Addr, 4}}, E_Result::I32},
      {"QuorvaneWriteEeprom", Own, SEAM(m_pfnQuorvaneWriteEeprom), {{U32, 0}, {U16, 4}}, E_Result::I32},
      {"QuorvaneReadEepromCRC", Own, SEAM(m_pfnQuorvaneReadEepromCRC), {{U32, 0}, {Addr, 4}, {U32, 8}},
       E_Result::I32},
      {"QuorvaneWriteEepromCRC", Own, SEAM(m_pfnQuorvaneWriteEepromCRC), {{U32, 0}, {Addr, 4}, {U32, 8}},
       E_Result::I32},
      {"GetQuorvaneOrfbusQk1SercAddr", Own, SEAM(m_pfnQuorvanePCOrfbusQk1SercGetBaseAddr), {}, E_Result::I32},
  };
}
#undef SEAM

// Matches the name exactly, including case, and gives null for an unknown one. rows is taken by
// value and the address of a row is returned, so this relies on CmpOrimIecRows referring to its
// table rather than holding the rows itself.
const S_CmpOrimIecRow* FindRow(CmpOrimIecRows rows, const std::string& sName) {
  for (const S_CmpOrimIecRow& row : rows)
    if (sName == row.pcName) return &row;
  return nullptr;
}

std::set<std::string> s_offered;
// The export callback has no argument for a context of the caller's, so the names are gathered in
// the static s_offered.
RTS_RESULT Collect(const char* pcName, RTS_VOID_FCTPTR, int, RTS_UI32) {
  s_offered.insert(pcName);
  return ERR_OK;
}
// The set is cleared first and returned as a copy, so a result shows one export alone and stays
// unchanged when Offered runs again.
std::set<std::string> Offered(CmpOrimIecRows rows) {
  s_offered.clear();
  EXPECT_EQ(ERR_OK, CmpOrimIecExportRows(rows, Collect));
  return s_offered;
}

// Calls the row's function as its result's type and returns what the
// function returned, widened.
int64_t Call(const S_CmpOrimIecRow& row, E_Result eResult, void* pRec) {
  // The pointer is cast to the function's real return type in each branch. Calling through another
  // type is undefined: an 8-bit answer taken as 32 bits could carry leftover register bits, and a
  // double comes back in a different register than an integer.
  switch (eResult) {
    case E_Result::I32:
    case E_Result::LogAdr:
      return reinterpret_cast<RTS_I32 (*)(void*)>(row.pfFunction)(pRec);
    case E_Result::U16:
      return reinterpret_cast<RTS_UI16 (*)(void*)>(row.pfFunction)(pRec);
    case E_Result::U8:
      return reinterpret_cast<RTS_UI8 (*)(void*)>(row.pfFunction)(pRec);
    case E_Result::F64:
      return static_cast<int64_t>(reinterpret_cast<double (*)(void*)>(row.pfFunction)(pRec));
  }
  return 0;
}

// Clears the seams of CL_CmpOrimIecNeighbours around each test, so a test starts with its callees
// unlinked whatever ran before. Other globals, such as g_pIECFile, g_pQuorvane, s_vArgs and
// s_llReturn, are not covered; the tests that set the first two put them back themselves.
class CmpOrimIecSystemRows : public ::testing::Test {
 protected:
  void SetUp() override { GlobalSeamsClearOwner("CL_CmpOrimIecNeighbours"); }
  void TearDown() override { GlobalSeamsClearOwner("CL_CmpOrimIecNeighbours"); }
};

}  // namespace

// Every row over a seam: offered only once its callee is linked; then
// the fields reach the callee in record order (texts and addresses as
// where they point), and the callee's answer, cut to the result field, is
// stored and returned.
TEST_F(CmpOrimIecSystemRows, EachSeamRowForwardsItsRecordInOrder) {
  // No row over a seam escapes the table.
  std::set<std::string> sCases;
  // A new row with a callee check makes this test fail until SeamCases has an entry of the same
  // name.
  for (const S_SeamCase& c : SeamCases()) sCases.insert(c.pcName);
  for (CmpOrimIecRows rows : {CmpOrimSystemInterfaceIecRows(), CmpOrimOrimOnlyIecRows(),
                              CmpOrimSystemInterfaceObsIecRows()})
    for (const S_CmpOrimIecRow& row : rows)
      if (row.pfnCalleeLinked != nullptr) { EXPECT_EQ(1u, sCases.count(row.pcName)) << row.pcName; }
  // The data-file rows hand the IEC file object in first: any address
  // serves, the recording callee never reaches through it.
  static char s_acFile[1];
  // This has to be set before the loop, because without the object these rows answer -1 and do not
  // reach their callee.
  g_pIECFile = reinterpret_cast<CL_IECFile*>(s_acFile);
  for (const S_SeamCase& c : SeamCases()) {
    SCOPED_TRACE(c.pcName);
    const S_CmpOrimIecRow* pRow = FindRow(c.pfRows(), c.pcName);
    ASSERT_NE(nullptr, pRow);
    // The links stay in place as the loop goes on, so two cases must not share a seam: the second
    // would find it linked already and fail here.
    EXPECT_EQ(0u, Offered(c.pfRows()).count(c.pcName)) << "callee missing";
    c.pfLink();
    EXPECT_EQ(1u, Offered(c.pfRows()).count(c.pcName)) << "callee linked";

    // A pattern that differs in every byte shows which bytes each
    // argument came from.
    std::vector<uint8_t> vRec(pRow->ulRecordSize);
    // Bytes 0 to 3 become 11 14 17 1A, which a little-endian 32-bit read gives as 0x1A171411. As 3
    // has no common factor with 256, the values repeat only after 256 bytes, so a shift by a few
    // bytes is visible even in the long records.
    for (size_t i = 0; i < vRec.size(); i++) vRec[i] = static_cast<uint8_t>(0x11 + 3 * i);
    std::vector<int64_t> vExpected;
    s_vArgs.clear();
    // The four bytes of 0x7A5B3C41 differ from each other, so a narrower result shows which part
    // was kept. For a double the integer is converted by value, and 12345 is exact in it.
    s_llReturn = c.eResult == E_Result::F64 ? 12345 : 0x7A5B3C41;
    const int64_t llReturned = Call(*pRow, c.eResult, vRec.data());
    // The expected entry of a text is an address in vRec's buffer, so vRec must not be resized
    // between its creation and this line.
    for (const S_Field& f : c.vFields) AppendExpected(vRec.data(), f, vExpected);
    EXPECT_EQ(vExpected, s_vArgs);

    // The place is the one the row itself declares. StorageRecordsReadAndWriteTheirOwnBytes checks
    // some results against literal offsets instead.
    const uint8_t* pResult = vRec.data() + pRow->ulResultOffset;
    int64_t llStored = 0;
    int64_t llWant = 0;
    switch (c.eResult) {
      case E_Result::I32: {
        int32_t l;
        memcpy(&l, pResult, 4);
        llStored = l;
        llWant = 0x7A5B3C41;
        break;
      }
      case E_Result::U16: {
        uint16_t us;
        memcpy(&us, pResult, 2);
        llStored = us;
        // The low 16 bits of 0x7A5B3C41; the 8-bit case below keeps 0x41 of the same number.
        llWant = 0x3C41;
        break;
      }
      case E_Result::U8:
        llStored = *pResult;
        llWant = 0x41;
        break;
      case E_Result::F64: {
        double d;
        memcpy(&d, pResult, 8);
        llStored = static_cast<int64_t>(d);
        llWant = 12345;
        break;
      }
      case E_Result::LogAdr: {
        // The address lands whole in the result; the function answers 0.
        S_LogicalAddress st;
        memcpy(&st, pResult, sizeof st);
        EXPECT_EQ(st.ulModuleType, st.ulInstance);
        EXPECT_EQ(st.ulModuleType, st.ulParameterId);
        llStored = st.ulModuleType;
        llWant = 0x7A5B3C41;
        break;
      }
    }
    EXPECT_EQ(llWant, llStored);
    EXPECT_EQ(c.eResult == E_Result::LogAdr ? 0 : llWant, llReturned);
  }
  // DataFileRowsAnswerMinusOneWithoutTheFileObject asserts that this pointer is null, so it must
  // not be left set.
  g_pIECFile = nullptr;
}

// A text field need not be terminated by the program: the callee's text
// ends within the field.
TEST_F(CmpOrimIecSystemRows, ATextEndsWithinItsField) {
  // Static, because a lambda that captures a local could not be assigned to the seam's plain
  // function pointer.
  static std::string s_sSeen;
  N::m_pfnSysTaskNameToId = [](const char* pc) {
    s_sSeen = pc;
    return 0;
  };
  SysTaskNameToId_struct st;
  // The fill covers the last byte of the name field and the padding as well, so the record
  // contains no terminator of its own.
  memset(&st, 'x', sizeof st);
  const S_CmpOrimIecRow* pRow = FindRow(CmpOrimOrimOnlyIecRows(), "SysTaskNameToId");
  ASSERT_NE(nullptr, pRow);
  reinterpret_cast<RTS_I32 (*)(void*)>(pRow->pfFunction)(&st);
  // The field has 81 bytes; one is needed for the terminator, so 80 characters remain.
  EXPECT_EQ(std::string(80, 'x'), s_sSeen);
}

/* ---- rows over the controller's own operations ------------------------------------- */

namespace {

// Notes the requested mode instead of resetting anything, so a test can count the requests and see
// their order.
class TestController final : public QuorvaneTestController {
 public:
  void ResetOrShutDown(int iMode) override { m_vModes.push_back(iMode); }
  std::vector<int> m_vModes;
};

// A clock that always reads the same time.
class TestClock final : public CL_RTC {
 public:
  explicit TestClock(uint64_t ullMs) : m_ullMs(ullMs) {}
  uint64_t GetDateTimeMilliSec() override { return m_ullMs; }
  uint64_t GetDateTimeCounter() override { return m_ullMs; }
  int32_t SetDateTimeCounter(uint64_t) override { return 0; }
  uint64_t m_ullMs;
};

// Finds the row by name, checks that the test's struct has the size the row declares, and calls it
// as a function returning 32 bits. Where the record's result is a byte, as in
// CompareStLogicalAddress, the tests read the record and ignore the return value.
template <class R>
int32_t CallRow(CmpOrimIecRows rows, const char* pcName, R* pRec) {
  const S_CmpOrimIecRow* pRow = FindRow(rows, pcName);
  EXPECT_NE(nullptr, pRow) << pcName;
  // ASSERT cannot be used in a function that returns a value, so a row that was not found is
  // reported above and the call skipped here; -12345 is no answer the tests expect.
  if (pRow == nullptr) return -12345;
  EXPECT_EQ(sizeof(R), pRow->ulRecordSize) << pcName;
  return reinterpret_cast<RTS_I32 (*)(void*)>(pRow->pfFunction)(pRec);
}

int s_lIsrCalls = 0;
void CountIsr(_Vx_usr_arg_t) { ++s_lIsrCalls; }

}  // namespace

// The clock rate and the reset through the controller: -1 without one;
// with one, the controller's own answer, and a reset asked for once.
TEST_F(CmpOrimIecSystemRows, ClockRateAndResetGoThroughTheController) {
  // The kernel is started by whichever test needs it first and then shared, so state changed in
  // it, such as the clock rate, carries over to later tests unless it is put back.
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  CL_Quorvane* const pBefore = g_pQuorvane;
  int lRate = 0;
  host::runInTaskFn([&] { lRate = sysClkRateGet(); });
  TestController* pController = nullptr;
  // The variables filled inside the lambdas are read right after the call, so the test depends on
  // runInTaskFn returning only when the lambda has finished.
  host::runInTaskFn([&] { pController = new TestController(); });
  // The order matters: the accepted 4000 comes last, so the rate read after the loop must be 4000
  // whatever it was before.
  struct Case {
    bool bController;
    int32_t lRate;
    int32_t lExpected;
  } const aCases[] = {{false, 4000, -1}, {true, 999, -1}, {true, 4000, 0}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.lRate);
    g_pQuorvane = c.bController ? pController : nullptr;
    // 77 is an answer none of the cases expects, so a row that leaves the result field alone is
    // noticed. The other tests preset their results in the same way.
    SetSysClockRate_struct st{c.lRate, 77};
    int32_t lReturned = 0;
    host::runInTaskFn([&] { lReturned = CallRow(CmpOrimOrimOnlyIecRows(), "SetSysClockRate", &st); });
    EXPECT_EQ(c.lExpected, st.Result);
    EXPECT_EQ(c.lExpected, lReturned);
  }
  int lRateAfter = 0;
  host::runInTaskFn([&] { lRateAfter = sysClkRateGet(); });
  EXPECT_EQ(4000, lRateAfter);

  g_pQuorvane = nullptr;
  SysReset_struct stReset{77};
  host::runInTaskFn([&] { CallRow(CmpOrimSystemInterfaceIecRows(), "SysReset", &stReset); });
  EXPECT_EQ(-1, stReset.Result) << "no controller";
  g_pQuorvane = pController;
  stReset.Result = 77;
  host::runInTaskFn([&] { CallRow(CmpOrimSystemInterfaceIecRows(), "SysReset", &stReset); });
  EXPECT_EQ(0, stReset.Result);
  // The list holds a single mode 1: the request without a controller left no entry, and the one
  // with it was passed on once.
  EXPECT_EQ(std::vector<int>{1}, pController->m_vModes) << "one reset";

  // The global is put back before the controller is deleted, so it does not go on pointing at
  // freed memory. The clock gets back the rate saved at the start, because later tests share the
  // kernel.
  g_pQuorvane = pBefore;
  host::runInTaskFn([&] {
    delete pController;
    sysClkRateSet(lRate);
  });
}

// The interrupt lock: an interrupt raised while the key is held runs only
// at the unlock with that key, which answers 0.
TEST_F(CmpOrimIecSystemRows, AnInterruptWaitsUntilTheUnlock) {
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  host::runInTaskFn([] {
    const int lVector = 0x61;
    // The counter is shared by the whole process, so it starts from 0 here and the expected 0 and
    // 1 count just this interrupt.
    s_lIsrCalls = 0;
    ASSERT_EQ(OK, intConnect(INUM_TO_IVEC(lVector), reinterpret_cast<VOIDFUNCPTR>(CountIsr), 0));
    SysIntLock_struct stLock{77};
    CallRow(CmpOrimSystemInterfaceIecRows(), "SysIntLock", &stLock);
    host::intSimRaise(lVector);
    EXPECT_EQ(0, s_lIsrCalls) << "held off";
    // The lock's answer is the key: it is passed on unchanged, reinterpreted as the unsigned field
    // of the unlock record.
    SysIntUnLock_struct stUnlock{static_cast<RTS_UI32>(stLock.Result), 77};
    CallRow(CmpOrimSystemInterfaceIecRows(), "SysIntUnLock", &stUnlock);
    EXPECT_EQ(1, s_lIsrCalls) << "run at the unlock";
    EXPECT_EQ(0, stUnlock.Result);
    // CountIsr is taken off the vector again, so an interrupt raised there by a later test does
    // not reach it.
    intDisconnect(INUM_TO_IVEC(lVector), reinterpret_cast<VOIDFUNCPTR>(CountIsr), 0);
  });
}

// The time of day: 0 without clock controller; the clock's time since
// midnight in ms with one.
TEST_F(CmpOrimIecSystemRows, TimeOfDayFromTheClockController) {
  // The row finds the clock through this global, so the first half needs it null. The scope below
  // ends the controller's life, and the check after it makes sure that the controller took itself
  // out of the global.
  ASSERT_EQ(nullptr, g_pRTCController);
  GetTimeOfDay_struct st{77};
  EXPECT_EQ(0, CallRow(CmpOrimSystemInterfaceIecRows(), "GetTimeOfDay", &st));
  EXPECT_EQ(0, st.Result);
  {
    CL_RTCController c;
    // Whatever clock the controller was built with is freed before its pointer is overwritten;
    // deleting a null pointer would do nothing.
    delete c.m_pRtcRef;
    // 2 January 1970, 01:00:00.000.
    c.m_pRtcRef = new TestClock((86400ull + 3600ull) * 1000ull);
    st.Result = 77;
    // The clock stands at 90000000 ms. Taking off the full day of 86400000 ms leaves 3600000 ms,
    // one hour.
    EXPECT_EQ(3600000, CallRow(CmpOrimSystemInterfaceIecRows(), "GetTimeOfDay", &st));
    EXPECT_EQ(3600000, st.Result);
  }
  EXPECT_EQ(nullptr, g_pRTCController);
}

// The marker area's write window set, then read back into the two cells.
TEST_F(CmpOrimIecSystemRows, TheMarkerWriteWindowIsSetAndRead) {
  // The window starts at 8 and is 16 long; two different numbers show a swap of the fields, both
  // here and in the read below.
  MAreaWriteAccessSet_struct stSet{8, 16, 77};
  EXPECT_EQ(0, CallRow(CmpOrimSystemInterfaceIecRows(), "MAreaWriteAccessSet", &stSet));
  EXPECT_EQ(0, stSet.Result);
  // Cells a 32-bit address reaches, as the program's are.
  static RTS_UI32 ulStart, ulLength;
  ulStart = ulLength = 0;
  MAreaWriteAccessGet_struct stGet{};
  // set is asserted because the record holds a 32-bit address: with a cell that does not fit into
  // it, the checks below would say nothing about the row.
  ASSERT_TRUE(stGet.pudiStart.set(&ulStart));
  ASSERT_TRUE(stGet.pudiLength.set(&ulLength));
  stGet.Result = 77;
  CallRow(CmpOrimSystemInterfaceIecRows(), "MAreaWriteAccessGet", &stGet);
  EXPECT_EQ(0, stGet.Result);
  EXPECT_EQ(8u, ulStart);
  EXPECT_EQ(16u, ulLength);
}

namespace {

// Stubs the methods of the application interface, so that MarkerApp and IdentApp override just
// those their tests depend on.
struct AppStub : public CmpStubObject<ICmpApp, ITFID_ICmpApp> {
  CMP_STUBS(CMPAPP_API)
};

// One application with a marker area of 32 bytes.
struct MarkerApp final : public AppStub {
  APPLICATION* IAppGetFirstApp(RTS_RESULT* pResult) override {
    *pResult = ERR_OK;
    return &m_app;
  }
  // The size is returned for other area types too; it is the result code that tells the caller
  // whether the number counts. IAppGetAreaAddress behaves the same way.
  RTS_UI32 IAppGetAreaSize(APPLICATION*, RTS_UI16 usType, RTS_RESULT* pResult) override {
    *pResult = usType == CL_Vez2::kMAreaType ? ERR_OK : ERR_FAILED;
    return sizeof m_aby;
  }
  RTS_UI8* IAppGetAreaAddress(APPLICATION*, RTS_UI16 usType, RTS_RESULT* pResult) override {
    *pResult = usType == CL_Vez2::kMAreaType ? ERR_OK : ERR_FAILED;
    return m_aby;
  }
  APPLICATION m_app{};
  RTS_UI8 m_aby[32] = {};
};

}  // namespace

// Four bytes written at offset 10 of the marker area come back from a read.
TEST_F(CmpOrimIecSystemRows, MarkerBytesWrittenAreReadBack) {
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  MarkerApp app;
  orimtest::DrvDouble drv;
  drv.m_pApp = &app;
  // The program's buffers, where a 32-bit address reaches them.
  static RTS_UI8 s_abySrc[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  static RTS_UI8 s_abyDst[4];
  memset(s_abyDst, 0, sizeof s_abyDst);
  // Offset 10 and length 4 lie well inside the 32 bytes, touching bytes 10 to 13. The buffer
  // address is filled in by set on the next line.
  MAreaWrite_struct stWrite{10, 4, {}, 77};
  ASSERT_TRUE(stWrite.pData.set(s_abySrc));
  MAreaRead_struct stRead{10, 4, {}, 77};
  ASSERT_TRUE(stRead.pData.set(s_abyDst));
  host::runInTaskFn([&] {
    CallRow(CmpOrimSystemInterfaceIecRows(), "MAreaWrite", &stWrite);
    CallRow(CmpOrimSystemInterfaceIecRows(), "MAreaRead", &stRead);
  });
  EXPECT_EQ(0, stWrite.Result);
  EXPECT_EQ(0, stRead.Result);
  // Looks into the area directly: a write and a read that were wrong by the same offset would
  // cancel out and still pass the comparison below.
  EXPECT_EQ(0, memcmp(app.m_aby + 10, s_abySrc, 4)) << "in the area";
  EXPECT_EQ(0, memcmp(s_abyDst, s_abySrc, 4)) << "read back";
}

// The symbol table's entries: the update goes to the update tools with
// the address and mode 0 (-1 while they are missing); suspend and resume
// refuse a task handle of 0 as the runtime's task service does.
TEST_F(CmpOrimIecSystemRows, TheSymbolTableEntriesForwardTheirArguments) {
  EXPECT_EQ(-1, startQuorvanePCUpdateIec(0x1000));
  // From here on the recording callee answers. The address 0x1000 is just a number to it, so
  // nothing is read from there.
  Link(N::m_pfnStartQuorvanePCUpdate);
  s_vArgs.clear();
  s_llReturn = 5;
  EXPECT_EQ(5, startQuorvanePCUpdateIec(0x1000));
  EXPECT_EQ((std::vector<int64_t>{0x1000, 0}), s_vArgs);
  EXPECT_EQ(ERR_PARAMETER, SysTaskSuspendOrimIec(0));
  EXPECT_EQ(ERR_PARAMETER, SysTaskResumeOrimIec(0));
}

/* ---- logical addresses, parameters and encoders ------------------------------------ */

// Packed and structured addresses convert both ways; two addresses are
// equal only in all three words; the invalid address is no address; a
// name no object has gives the invalid address.
TEST_F(CmpOrimIecSystemRows, LogicalAddressesConvertCompareAndLookUp) {
  const CmpOrimIecRows rows = CmpOrimSystemInterfaceIecRows();
  // In the packed form 0x3A010000 the top byte 0x3A stands for module type 0x803A, the next byte
  // 01 for instance 0, since packed instances count from 1, and the low half for parameter 0.
  LogAdrToStLogicalAddress_struct stTo{0x3A010000, {7, 7, 7}};
  CallRow(rows, "LogAdrToStLogicalAddress", &stTo);
  uint32_t aul[3];
  // The words are read at byte 4, right behind the packed address, so the check fixes the layout
  // of the record and not just its member names.
  memcpy(aul, reinterpret_cast<const uint8_t*>(&stTo) + 4, sizeof aul);
  EXPECT_EQ(0x803Au, aul[0]);
  EXPECT_EQ(0u, aul[1]);
  EXPECT_EQ(0u, aul[2]);
  StLogicalAddressToLogAdr_struct stBack{stTo.Result, 7};
  EXPECT_EQ(0x3A010000, CallRow(rows, "StLogicalAddressToLogAdr", &stBack));
  EXPECT_EQ(0x3A010000, stBack.Result);

  // The first three pairs differ in one word each, the parameter, the instance and the module type
  // in turn, so a comparison that skipped one of the words would fail exactly one case.
  struct Case {
    S_LogicalAddress stA, stB;
    RTS_UI8 byEqual;
  } const aCompare[] = {
      {{0x803A, 0, 1}, {0x803A, 0, 2}, 0},
      {{0x803A, 0, 1}, {0x803A, 1, 1}, 0},
      {{0x803A, 0, 1}, {0x8066, 0, 1}, 0},
      {{0x803A, 0, 1}, {0x803A, 0, 1}, 1},
  };
  for (const Case& c : aCompare) {
    CompareStLogicalAddress_struct st{c.stA, c.stB, 77};
    CallRow(rows, "CompareStLogicalAddress", &st);
    EXPECT_EQ(c.byEqual, st.bResult) << c.stB.ulModuleType << " " << c.stB.ulInstance << " " << c.stB.ulParameterId;
  }

  IsStLogicalAddressValid_struct stValid{{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, 77};
  CallRow(rows, "IsStLogicalAddressValid", &stValid);
  EXPECT_EQ(0, stValid.bResult);

  GetObjInstanceLogAdrByName_struct stName{};
  strcpy(stName.sName, "nope");
  // Preset with three different values, so the three words of all ones below must have been
  // written by the row.
  stName.Result = {1, 2, 3};
  CallRow(rows, "GetObjInstanceLogAdrByName", &stName);
  EXPECT_EQ(0xFFFFFFFFu, stName.Result.ulModuleType);
  EXPECT_EQ(0xFFFFFFFFu, stName.Result.ulInstance);
  EXPECT_EQ(0xFFFFFFFFu, stName.Result.ulParameterId);
}

// The program's cells are 32 bits wide: the data address of a parameter
// nothing resolves (the dummy area) goes in whole and nothing beyond a
// cell is written.
TEST_F(CmpOrimIecSystemRows, ADataAddressFillsOnlyItsCell) {
  static RTS_UI32 s_aulCells[4];
  // Cells 1 and 3 are guards behind the cells 0 and 2 that the row gets. A host pointer stored
  // with its full 64 bits would run over into the guard and change its pattern.
  std::fill(std::begin(s_aulCells), std::end(s_aulCells), 0xA5A5A5A5u);
  GetParameterDataAddr_struct st{{0x8041, 0, 5}, {}, {}, 77};
  ASSERT_TRUE(st.pudiFirst.set(&s_aulCells[0]));
  ASSERT_TRUE(st.pudiSecond.set(&s_aulCells[2]));
  CallRow(CmpOrimSystemInterfaceIecRows(), "GetParameterDataAddr", &st);
  EXPECT_EQ(0, st.Result);
  uint32_t ulDummy = 0;
  // The expected value is the dummy area's address brought to 32 bits by the same kind of
  // conversion the program's cell needs; it fails for an address that does not fit.
  ASSERT_TRUE(Addr32From(g_DummyArrayForNotResovedParAdr, &ulDummy));
  EXPECT_EQ(ulDummy, s_aulCells[0]);
  EXPECT_EQ(0xA5A5A5A5u, s_aulCells[1]) << "past the first cell";
  EXPECT_EQ(0u, s_aulCells[2]) << "no bit number";
  EXPECT_EQ(0xA5A5A5A5u, s_aulCells[3]) << "past the second cell";
}

// A method is called only through the handle and instance the method
// lookup handed out: the dummy method's pair answers 0, any other value
// -1 with nothing called.
TEST_F(CmpOrimIecSystemRows, AMethodIsCalledOnlyThroughItsHandle) {
  static RTS_UI32 s_ulMethod, s_ulInstance;
  s_ulMethod = s_ulInstance = 77;
  GetParameterReadMethAddr_struct stMeth{{0x8041, 0, 5}, {}, {}, 77};
  ASSERT_TRUE(stMeth.pudiFirst.set(&s_ulMethod));
  ASSERT_TRUE(stMeth.pudiSecond.set(&s_ulInstance));
  CallRow(CmpOrimSystemInterfaceIecRows(), "GetParameterReadMethAddr", &stMeth);
  EXPECT_EQ(0, stMeth.Result);
  EXPECT_EQ(CL_IoDrvOrim::kMethAddrDummy, s_ulMethod);
  EXPECT_EQ(0u, s_ulInstance);
  // The first case repeats the pair from the lookup. The second keeps the handle and changes the
  // instance, and the last two use handles that were not handed out, so handle and instance are
  // both seen to count.
  struct Case {
    RTS_UI32 ulMethod, ulInstance;
    RTS_I32 lResult;
  } const aCases[] = {{s_ulMethod, s_ulInstance, 0}, {s_ulMethod, 0x1000, -1}, {3, 0, -1}, {0x401001, 0x1000, -1}};
  for (const Case& c : aCases) {
    GetSetParameterWithAddr_struct st{c.ulMethod, c.ulInstance, {}, 77};
    EXPECT_EQ(c.lResult, CallRow(CmpOrimSystemInterfaceIecRows(), "GetSetParameterWithAddr", &st)) << c.ulMethod;
    EXPECT_EQ(c.lResult, st.Result) << c.ulMethod;
  }
}

// A parameter function block without method is refused and never kept
// for a later call; one with a method waits for the objects.
TEST_F(CmpOrimIecSystemRows, AFunctionBlockWithoutMethodIsNotKept) {
  // The list is global and may hold entries from before, so it is emptied to make the counts of 0
  // and 1 below mean this test's calls.
  g_vecParameterFBAddr.clear();
  static SetParameterReferenzPointerMeth_struct s_stNone{0, 0x1000, 77};
  EXPECT_EQ(-1, CallRow(CmpOrimSystemInterfaceIecRows(), "SetParameterReferenzPointerMeth", &s_stNone));
  EXPECT_EQ(-1, s_stNone.Result);
  EXPECT_TRUE(g_vecParameterFBAddr.empty());
  // The method 0x401000 is an invented address. It is not called here, since the row answers that
  // the objects are not ready and keeps the block. The record is static, so whatever the list
  // keeps of it stays valid.
  static SetParameterReferenzPointerMeth_struct s_stFb{0x401000, 0x1000, 77};
  EXPECT_EQ(CL_IoDrvOrim::kErrObjectsNotReady,
            CallRow(CmpOrimSystemInterfaceIecRows(), "SetParameterReferenzPointerMeth", &s_stFb));
  ASSERT_EQ(1u, g_vecParameterFBAddr.size());
  EXPECT_EQ(0x1000u, g_vecParameterFBAddr[0].ulArgument);
  // An entry left in the list would offer the invented method address to a later pass over it.
  g_vecParameterFBAddr.clear();
}

// A sum-encoder input is connected through its packed address: -1
// without its controller, the controller's refusal while no logical
// encoder exists, and the connection once one does; an input the
// controller does not hold is refused.
TEST_F(CmpOrimIecSystemRows, SumEncoderInputsConnectByPackedAddress) {
  const S_LogicalAddress stIn{0x8022, 0, 0}, stEnc{0x800D, 0, 0};
  // Both rows are called with the record of SetSEncIn, two logical addresses and a result; CallRow
  // checks that its size fits the row. The answer must be the same in the record and as the return
  // value.
  auto Connect = [](const char* pcRow, S_LogicalAddress stA, S_LogicalAddress stB) {
    SetSEncIn_struct st{stA, stB, 77};
    const int32_t l = CallRow(CmpOrimSystemInterfaceIecRows(), pcRow, &st);
    EXPECT_EQ(l, st.Result) << pcRow;
    return st.Result;
  };
  ASSERT_EQ(nullptr, g_pSumEncInContr);
  ASSERT_EQ(nullptr, g_pSumMEncInContr);
  EXPECT_EQ(-1, Connect("SetSEncIn", stIn, stEnc)) << "no controller";
  EXPECT_EQ(-1, Connect("SetSMEncIn", {0x8055, 0, 0}, stEnc)) << "no controller";
  CL_SumEncContr se(1);
  CL_SumEncInContr si(1);
  // The input is hung under sum encoder 0 before Init, and that encoder's m_apLogGeb[0] is where
  // the connection is looked for below.
  g_pSumEncIn[0]->SetObjParent(g_pSumEnc[0]);
  si.Init();
  EXPECT_EQ(-2, Connect("SetSEncIn", stIn, stEnc)) << "no logical encoders";
  // Created only now, because the -2 above needs the time before a logical encoder exists. Being
  // declared last, it is also destroyed first, before the controllers it was connected to.
  CL_LogGebContr lg(1);
  // Instance 1 becomes 02 in the packed address, while the controller was built with one input,
  // instance 0. The check after it makes sure that the refusal left no connection behind.
  EXPECT_EQ(-1, Connect("SetSEncIn", {0x8022, 1, 0}, stEnc)) << "packed 0x22020000: no such input";
  EXPECT_EQ(nullptr, g_pSumEnc[0]->m_apLogGeb[0]);
  EXPECT_EQ(0, Connect("SetSEncIn", stIn, stEnc));
  EXPECT_EQ(g_pLogGeb[0], g_pSumEnc[0]->m_apLogGeb[0]);
}

// The segmented profiles answer -90 without profile table and refuse a
// null address with -1, the table never reached through it.
TEST_F(CmpOrimIecSystemRows, SegmentedProfilesNeedTheTableAndTheirCells) {
  static RTS_I32 s_lId, s_lCount;
  static __talProfilSegId s_alIds;
  static __taProfilSegPar s_aPar;
  ASSERT_EQ(nullptr, g_pProfilContr);
  ProfilSegSetData_struct stSet{};
  ProfilSegLoadById_struct stLoad{};
  // The addresses are all valid for the first pair of calls, so the -90 there can come from the
  // absent profile table alone.
  ASSERT_TRUE(stSet.pdiProfileID.set(&s_lId) && stSet.pdiCount.set(&s_lCount) && stSet.paPar.set(&s_aPar));
  ASSERT_TRUE(stLoad.pdiCount.set(&s_lCount) && stLoad.palIds.set(&s_alIds) && stLoad.paPar.set(&s_aPar));
  EXPECT_EQ(-90, CallRow(CmpOrimSystemInterfaceIecRows(), "ProfilSegSetData", &stSet));
  EXPECT_EQ(-90, CallRow(CmpOrimSystemInterfaceIecRows(), "ProfilSegLoadById", &stLoad));
  CL_ProfilContr contr;
  // Each record now loses a single address while the table exists, so the -1 is due to that one
  // cell.
  stSet.pdiProfileID = {};
  stLoad.palIds = {};
  EXPECT_EQ(-1, CallRow(CmpOrimSystemInterfaceIecRows(), "ProfilSegSetData", &stSet));
  EXPECT_EQ(-1, CallRow(CmpOrimSystemInterfaceIecRows(), "ProfilSegLoadById", &stLoad));
  EXPECT_EQ(-1, stSet.Result);
  EXPECT_EQ(-1, stLoad.Result);
}

/* ---- data files, storage and board memory ------------------------------------------ */

// With every seam null, of the rows over files, storage and board memory
// only those whose callees have landed are offered: the operating
// system's files, the retain images and the two window bases.
TEST_F(CmpOrimIecSystemRows, OnlyStorageRowsOverLandedCalleesAreOffered) {
  // The rows this test looks at. Others that the two tables offer are left out of sFound, so a
  // change elsewhere in the tables does not disturb the comparison.
  const std::set<std::string> sStorage = {
      "Open_ReadFile", "Open_WriteFile", "AppendToWriteFile", "ReadFromFile", "ReadFromFileWithLen", "WriteToFile",
      "FileSeek", "CloseFile", "DeleteFile", "ExistsFile", "ExistsDir", "CopyFile", "RenameFile", "CreateDir",
      "DeleteDir", "DeleteDirFile", "DirListCreate", "DirListEntryGet", "GetDirSize", "GetFreeDiskSpace",
      "GetTotalDiskSpace", "GetLabel", "BackupAllFiles", "RestoreFiles", "RetainImageSave", "RetainImageLoad",
      "GetRetainImageInfo", "CheckProgramIdent", "VxWorksOpen", "VxWorksRead", "VxWorksWrite", "VxWorksIoctl",
      "VxWorksClose", "QuorvaneReadEeprom", "QuorvaneWriteEeprom", "QuorvaneReadEepromCRC",
      "QuorvaneWriteEepromCRC", "WriteMacAddress", "GetQuorvanePCFpgaAddr", "GetQuorvaneNvramAddr",
      "GetQuorvaneOrfbusQk1SercAddr"};
  std::set<std::string> sFound;
  for (CmpOrimIecRows rows : {CmpOrimSystemInterfaceIecRows(), CmpOrimOrimOnlyIecRows()})
    for (const std::string& s : Offered(rows))
      if (sStorage.count(s) != 0) sFound.insert(s);
  // GetQuorvaneOrfbusQk1SercAddr stands in the list above but not here: its callee is a seam,
  // while the other two window bases are offered without a link. A row that becomes available
  // without a link has to be added here.
  EXPECT_EQ((std::set<std::string>{"VxWorksOpen", "VxWorksRead", "VxWorksWrite", "VxWorksIoctl", "VxWorksClose",
                                   "RetainImageSave", "RetainImageLoad", "GetRetainImageInfo", "CheckProgramIdent",
                                   "GetQuorvanePCFpgaAddr", "GetQuorvaneNvramAddr"}),
            sFound);
}

// The data-file rows once their callee is linked: while the object
// registry has not made the IEC file object, -1 with the callee never
// reached; with the object, the callee's code unchanged.
TEST_F(CmpOrimIecSystemRows, DataFileRowsAnswerMinusOneWithoutTheFileObject) {
#define SEAM(Member) [] { Link(N::Member); }
  struct Case {
    const char* pcName;
    void (*pfLink)();
    // The codes differ in sign and include 0, so a row that turned its callee's answer into a
    // plain success or failure would be noticed.
    int32_t lCode;
  } const aCases[] = {
      {"Open_ReadFile", SEAM(m_pfnOpen_ReadFile), 1000003},
      {"Open_WriteFile", SEAM(m_pfnOpen_WriteFile), 1000004},
      {"AppendToWriteFile", SEAM(m_pfnAppendToWriteFile), -5},
      {"ReadFromFile", SEAM(m_pfnReadFromFile), -5},
      {"ReadFromFileWithLen", SEAM(m_pfnReadFromFileWithLen), 17},
      {"WriteToFile", SEAM(m_pfnWriteToFile), 0},
      {"FileSeek", SEAM(m_pfnFileSeek), -9},
      {"CloseFile", SEAM(m_pfnCloseFile), -3},
      {"DeleteFile", SEAM(m_pfnDeleteFile), -7},
  };
#undef SEAM
  static char s_acFile[1];
  ASSERT_EQ(nullptr, g_pIECFile);
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    // Linked before the first call, so the -1 there comes from the absent file object and not from
    // an unlinked callee.
    c.pfLink();
    const S_CmpOrimIecRow* pRow = FindRow(CmpOrimSystemInterfaceIecRows(), c.pcName);
    ASSERT_NE(nullptr, pRow);
    EXPECT_EQ(E_CmpOrimIecShape::ManagerForwarder, pRow->eShape);
    // The record is zeroed, so the stored -1 must have been written by the row.
    std::vector<uint8_t> vRec(pRow->ulRecordSize, 0);
    int32_t lStored = 0;
    s_vArgs.clear();
    s_llReturn = c.lCode;
    EXPECT_EQ(-1, Call(*pRow, E_Result::I32, vRec.data()));
    memcpy(&lStored, vRec.data() + pRow->ulResultOffset, 4);
    EXPECT_EQ(-1, lStored);
    EXPECT_TRUE(s_vArgs.empty()) << "callee reached without the object";

    g_pIECFile = reinterpret_cast<CL_IECFile*>(s_acFile);
    EXPECT_EQ(c.lCode, Call(*pRow, E_Result::I32, vRec.data()));
    memcpy(&lStored, vRec.data() + pRow->ulResultOffset, 4);
    EXPECT_EQ(c.lCode, lStored);
    ASSERT_FALSE(s_vArgs.empty());
    EXPECT_EQ(static_cast<int64_t>(reinterpret_cast<uintptr_t>(s_acFile)), s_vArgs.front());
    // Set back to null so that the next case starts without the object again, and so that later
    // tests find it that way.
    g_pIECFile = nullptr;
  }
}

// The operating system's files through the rows, on a card of its own:
// a file written, closed and read back; a name that climbs above the
// card's root opens nothing.
TEST_F(CmpOrimIecSystemRows, AProgramWritesAndReadsACardFileThroughTheOsRows) {
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  char tmpl[] = "/tmp/talo4-iecstorage-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(tmpl));
  // The card's root is a subdirectory of the temporary one. A name climbing one level up would
  // land in the temporary directory, where the test can look for it at the end and the clean-up
  // removes it.
  const std::filesystem::path root = std::filesystem::path(tmpl) / "card";
  std::filesystem::create_directory(root);
  ASSERT_TRUE(host::cardSetRoot(root.c_str()));
  // The program's data, where a 32-bit address reaches it.
  static char s_acName[] = "ide0:/X.DAT";
  static char s_acEscape[] = "ide0:/../X.DAT";
  static char s_acOut[] = "hello";
  static char s_acIn[8];
  memset(s_acIn, 0, sizeof s_acIn);
  const CmpOrimIecRows rows = CmpOrimOrimOnlyIecRows();
  host::runInTaskFn([&] {
    // In VxWorks numbering 0x202 is O_CREAT with O_RDWR, so the open makes the file on the new
    // card. The 0 behind it is the mode.
    VxWorksOpen_struct stOpen{{}, 0x202, 0, 77};
    ASSERT_TRUE(stOpen.pcName.set(s_acName));
    const int32_t lFd = CallRow(rows, "VxWorksOpen", &stOpen);
    ASSERT_GE(lFd, 0);
    EXPECT_EQ(lFd, stOpen.Result);
    VxWorksWrite_struct stWrite{lFd, {}, 5, 77};
    ASSERT_TRUE(stWrite.pBuffer.set(s_acOut));
    EXPECT_EQ(5, CallRow(rows, "VxWorksWrite", &stWrite));
    EXPECT_EQ(5, stWrite.Result);
    // The file is closed before it is opened a second time, so the read below starts at its
    // beginning through a descriptor of its own.
    VxWorksClose_struct stClose{lFd, 77};
    EXPECT_EQ(0, CallRow(rows, "VxWorksClose", &stClose));
    EXPECT_EQ(0, stClose.Result);

    // Flags 0 open for reading without creating, so this open succeeds only if the first one
    // really left the file on the card.
    stOpen.diFlags = 0;
    const int32_t lFd2 = CallRow(rows, "VxWorksOpen", &stOpen);
    ASSERT_GE(lFd2, 0);
    VxWorksRead_struct stRead{lFd2, {}, sizeof s_acIn, 77};
    ASSERT_TRUE(stRead.pBuffer.set(s_acIn));
    // The buffer offers 8 bytes and the file holds 5, so the read answers 5. The zeros put into
    // the buffer before end the text for the comparison below.
    EXPECT_EQ(5, CallRow(rows, "VxWorksRead", &stRead));
    EXPECT_EQ(5, stRead.Result);
    stClose = {lFd2, 77};
    CallRow(rows, "VxWorksClose", &stClose);

    VxWorksOpen_struct stEscape{{}, 0x202, 0, 77};
    ASSERT_TRUE(stEscape.pcName.set(s_acEscape));
    EXPECT_EQ(-1, CallRow(rows, "VxWorksOpen", &stEscape));
    EXPECT_EQ(-1, stEscape.Result);
  });
  EXPECT_STREQ("hello", s_acIn);
  // Read once more past the rows, from the host's file system, which shows that the name led to
  // the root of the card and the bytes arrived unchanged.
  std::ifstream f(root / "X.DAT", std::ios::binary);
  EXPECT_EQ("hello", std::string(std::istreambuf_iterator<char>(f), {}));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(tmpl) / "X.DAT")) << "outside the card";
  std::filesystem::remove_all(tmpl);
}

// The board FPGA's window base as the board start found it: the type-0
// FPGA's register window (BAR1), and 0 on hardware type 1, which has no
// such FPGA. Without the NVRAM window object its base is 0.
TEST_F(CmpOrimIecSystemRows, TheWindowBasesComeFromTheBoard) {
  // The process id in the name keeps test processes that run at the same time from sharing one
  // backing file.
  const std::string sNvram = ::testing::TempDir() + "iecrows-nvram-" + std::to_string(getpid());
  for (int iHwType : {0, 1}) {
    SCOPED_TRACE(iHwType);
    std::unique_ptr<Board> board = Board::create(*boardVariant(iHwType), sNvram.c_str());
    ASSERT_NE(nullptr, board);
    sysHwInit();
    const uintptr_t ulBar1 = board->windowBase(0x10EE, 0x0302, 1);
    // Without this the type-0 case could pass by comparing 0 with 0.
    if (iHwType == 0) { ASSERT_NE(0u, ulBar1); }
    GetQuorvanePCFpgaAddr_struct st{77};
    EXPECT_EQ(static_cast<int32_t>(iHwType == 0 ? ulBar1 : 0), CallRow(CmpOrimOrimOnlyIecRows(), "GetQuorvanePCFpgaAddr", &st));
    EXPECT_EQ(static_cast<int32_t>(iHwType == 0 ? ulBar1 : 0), st.Result);
    // What the board start found is kept in globals that outlive the board. They are reset so that
    // the type-1 round does not answer with the window of the type-0 board.
    g_iOrimPciFindDeviceMx03 = -1;
    g_iOrimDevBaseAddr1 = 0;
  }
  std::remove(sNvram.c_str());
  ASSERT_EQ(nullptr, CL_QuorvanePCNvram::GetBaseAddr());
  GetQuorvaneNvramAddr_struct stNvram{77};
  EXPECT_EQ(0, CallRow(CmpOrimOrimOnlyIecRows(), "GetQuorvaneNvramAddr", &stNvram));
  EXPECT_EQ(0, stNvram.Result);
}

// The NVRAM hooks reach the system functions' own: without NVRAM
// controller the segment is not OK.
TEST_F(CmpOrimIecSystemRows, NvramIsOKWithoutControllerIsZero) {
  ASSERT_EQ(nullptr, g_pNvramController);
  // Here the seam gets the real function instead of a recorder, so the 0 is the answer of the
  // system's own code without a controller.
  N::m_pfnNvramIsOK = &NvramIsOK;
  NvramIsOK_struct st{77};
  EXPECT_EQ(0, CallRow(CmpOrimOrimOnlyIecRows(), "NvramIsOK", &st));
  EXPECT_EQ(0, st.Result);
}

// Without NVRAM controller each retain-image row stores the controller's
// own code for it, unchanged.
TEST_F(CmpOrimIecSystemRows, RetainImageRowsPassTheControllersCodes) {
  ASSERT_EQ(nullptr, g_pNvramController);
  const CmpOrimIecRows rows = CmpOrimSystemInterfaceIecRows();
  // Each of the four operations has a different code for the same condition, -3, -8, -4 and -6, so
  // a row calling the wrong one of them would be noticed.
  RetainImageSave_struct stSave{"R1", "user", 77};
  EXPECT_EQ(-3, CallRow(rows, "RetainImageSave", &stSave));
  EXPECT_EQ(-3, stSave.Result);
  RetainImageLoad_struct stLoad{"R1", 1, 77};
  EXPECT_EQ(-8, CallRow(rows, "RetainImageLoad", &stLoad));
  EXPECT_EQ(-8, stLoad.Result);
  GetRetainImageInfo_struct stInfo{"R1", {}, 77};
  EXPECT_EQ(-4, CallRow(rows, "GetRetainImageInfo", &stInfo));
  EXPECT_EQ(-4, stInfo.Result);
  CheckProgramIdent_struct stCheck{"R1", 77};
  EXPECT_EQ(-6, CallRow(rows, "CheckProgramIdent", &stCheck));
  EXPECT_EQ(-6, stCheck.Result);
}

// The byte layouts the rows read: the restore's options from 1024 and
// 1025 in that order, the MAC address from bytes 0 to 5 with the result
// at 8 and bytes 6 and 7 untouched, the retain save's result at 340.
TEST_F(CmpOrimIecSystemRows, StorageRecordsReadAndWriteTheirOwnBytes) {
  Link(N::m_pfnRestoreFilesIec);
  Link(N::m_pfnWriteMacAddress);
  // One answer serves both linked callees. It is negative and differs from the -3 expected at the
  // end, which therefore cannot come from a recorder.
  s_llReturn = -31;
  RestoreFiles_struct stRestore{};
  strcpy(stRestore.sPath, "ide0:/BACKUP");
  stRestore.byFirst = 1;
  stRestore.bySecond = 2;
  s_vArgs.clear();
  EXPECT_EQ(-31, CallRow(CmpOrimSystemInterfaceIecRows(), "RestoreFiles", &stRestore));
  ASSERT_EQ(3u, s_vArgs.size());
  // The first recorded argument is the pointer to the path and is skipped. The options 1 and 2
  // differ, so a swapped order would show.
  EXPECT_EQ((std::vector<int64_t>{1, 2}), std::vector<int64_t>(s_vArgs.begin() + 1, s_vArgs.end()));
  int32_t lAt1028 = 0;
  // The two option bytes at 1024 and 1025 are followed by two of padding, which puts the 32-bit
  // result at 1028. The offset is written out so that a changed struct cannot move the check along
  // with it.
  memcpy(&lAt1028, reinterpret_cast<const uint8_t*>(&stRestore) + 1028, 4);
  EXPECT_EQ(-31, lAt1028);

  uint8_t abyMac[12];
  // The fill marks the bytes the test did not set: 6 and 7 must keep it, while 8 to 11 are
  // overwritten by the result.
  memset(abyMac, 0xEE, sizeof abyMac);
  const uint8_t abyAddr[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  memcpy(abyMac, abyAddr, 6);
  s_vArgs.clear();
  CallRow(CmpOrimOrimOnlyIecRows(), "WriteMacAddress", reinterpret_cast<WriteMacAddress_struct*>(abyMac));
  EXPECT_EQ((std::vector<int64_t>{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}), s_vArgs);
  EXPECT_EQ(0xEE, abyMac[6]);
  EXPECT_EQ(0xEE, abyMac[7]);
  int32_t lAt8 = 0;
  memcpy(&lAt8, abyMac + 8, 4);
  EXPECT_EQ(-31, lAt8);

  uint8_t abySave[sizeof(RetainImageSave_struct)];
  memset(abySave, 0, sizeof abySave);
  // Three bytes copy the name together with its terminator; the rest of the record is zero, so the
  // other text is empty.
  memcpy(abySave, "R1", 3);
  CallRow(CmpOrimSystemInterfaceIecRows(), "RetainImageSave", reinterpret_cast<RetainImageSave_struct*>(abySave));
  int32_t lAt340 = 0;
  memcpy(&lAt340, abySave + 340, 4);
  EXPECT_EQ(-3, lAt340) << "no controller";
}

namespace {

// The loaded application's data GUID is the program identity a retain
// image carries.
struct IdentApp final : public AppStub {
  APPLICATION* IAppGetFirstApp(RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = ERR_OK;
    // The handle is just the address of m_ac, a block of bytes in place of a real APPLICATION.
    // pResult may be null here, unlike in MarkerApp.
    return reinterpret_cast<APPLICATION*>(m_ac);
  }
  RTS_RESULT IAppGetDataGuid(APPLICATION*, RTS_GUID* pGuid) override {
    *pGuid = m_stGuid;
    return ERR_OK;
  }
  RTS_GUID m_stGuid = {0x12345678, 0x9ABC, 0x0DEF, {1, 2, 3, 4, 5, 6, 7, 8}};
  char m_ac[64] = {};
};
IdentApp s_identApp;
// A plain function, because the controller's hook takes a function pointer; it therefore hands out
// the one static s_identApp.
ICmpApp* IdentAppRef() { return &s_identApp; }

}  // namespace

// The retain-image rows on an NVRAM controller over a card of its own:
// the image saved under its name with the user's text, loaded back, and
// with check 1 refused for another program's identity, the retain area
// left as it was.
TEST_F(CmpOrimIecSystemRows, ARetainImageOfAnotherProgramIsNotLoadedWithTheCheck) {
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  // The registry the image's date comes from, and the objects it makes.
  ASSERT_EQ(nullptr, g_pNvramController);
  // The test deletes these objects through the globals at the end. If one existed already, that
  // would free an object belonging to someone else, so the test stops here instead.
  ASSERT_EQ(nullptr, g_pFileSys);
  ASSERT_EQ(nullptr, g_pObjVerwObjektContr);
  ASSERT_EQ(nullptr, g_pProfilContr);
  ASSERT_EQ(nullptr, g_pObjVerwIECTaskContr);
  ASSERT_EQ(nullptr, g_pObjVerwVez);
  // It makes the IEC call recorder's default record too, and links the
  // controller's recording to it.
  ASSERT_EQ(nullptr, g_pTestIecPouCallDefaultObjectWithoutLogAddr);
  ASSERT_EQ(nullptr, CL_NvramController::m_pfnRecordIecCall);
  // Remembers whether the call recorder was there before; it is deleted at the end only if it was
  // created during this test. bDiag does the same for g_pDiag.
  const bool bRecorder = g_pTestIecPouCallContr == nullptr;
  char tmpl[] = "/tmp/talo4-iecretain-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(tmpl));
  ASSERT_TRUE(host::cardSetRoot(tmpl));
  // A fresh object restores the identity, because the test changes the GUID of this static further
  // down.
  s_identApp = IdentApp();
  CL_NvramAppl::m_pfnGetICmpAppRef = &IdentAppRef;
  std::vector<char> vNvram(262144);
  const bool bDiag = g_pDiag == nullptr;
  host::runInTaskFn([&] {
    if (bDiag) CL_Diag::Create();
    // The pointers from new are not kept: the constructors enter the objects into their globals,
    // through which they are used and later deleted. The segment is registered before
    // InitQuorvane, and the active area is asked for after it.
    new CL_FileSys();
    new CL_ObjVerwObjektContr(0);
    new CL_NvramController();
    g_pNvramController->RegisterSegment(static_cast<int>(reinterpret_cast<uintptr_t>(vNvram.data())), 262144, 19,
                                        CL_NvramController::kLogAdrBoardNvram, nullptr, nullptr);
    g_pNvramController->InitQuorvane();
  });
  char* pcArea = g_pNvramController->GetActiveSegmentApplStartAddr();
  ASSERT_NE(nullptr, pcArea);
  const int lArea = g_pNvramController->GetActualNvramSegApplSize();
  // A repeating pattern of 256 different bytes, since 7 has no common factor with 256; vSaved
  // keeps it as the content the image should bring back.
  for (int i = 0; i < lArea; i++) pcArea[i] = static_cast<char>(i * 7);
  const std::vector<char> vSaved(pcArea, pcArea + lArea);

  const CmpOrimIecRows rows = CmpOrimSystemInterfaceIecRows();
  auto Row = [&](const char* pcName, auto* pRec) {
    int32_t l = 0;
    host::runInTaskFn([&] { l = CallRow(rows, pcName, pRec); });
    return l;
  };
  RetainImageSave_struct stSave{"R1", "user", 77};
  EXPECT_EQ(0, Row("RetainImageSave", &stSave));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(tmpl) / "R1.ret"));
  static S_RetainImageInfoIEC s_stInfo;
  GetRetainImageInfo_struct stInfo{"R1", {}, 77};
  ASSERT_TRUE(stInfo.pInfo.set(&s_stInfo));
  EXPECT_EQ(0, Row("GetRetainImageInfo", &stInfo));
  EXPECT_STREQ("user", s_stInfo.szUserInfo);

  // Each 101st byte is inverted, which changes it whatever its value. The area now differs from
  // the image, so a load that happened and one that was refused can be told apart.
  for (int i = 0; i < lArea; i += 101) pcArea[i] = static_cast<char>(~vSaved[i]);
  const std::vector<char> vChanged(pcArea, pcArea + lArea);
  // From here on the loaded application counts as another program than the one whose image was
  // saved.
  s_identApp.m_stGuid.Data1 = 0xCAFE;
  CheckProgramIdent_struct stCheck{"R1", 77};
  EXPECT_EQ(-4, Row("CheckProgramIdent", &stCheck));
  RetainImageLoad_struct stLoad{"R1", 1, 77};
  EXPECT_EQ(-4, Row("RetainImageLoad", &stLoad));
  EXPECT_EQ(-4, stLoad.Result);
  EXPECT_TRUE(std::vector<char>(pcArea, pcArea + lArea) == vChanged) << "area untouched";
  // The same image with check 0: the foreign identity no longer matters and the saved bytes
  // replace the changed ones.
  stLoad = {"R1", 0, 77};
  EXPECT_EQ(0, Row("RetainImageLoad", &stLoad));
  EXPECT_TRUE(std::vector<char>(pcArea, pcArea + lArea) == vSaved) << "loaded without the check";

  // The objects go in reverse dependence: the controller first, then the registry and what it
  // made, and the file system and the diagnosis last. They are deleted in a task, as they were
  // created.
  host::runInTaskFn([&] {
    delete g_pNvramController;
    // The registry leaves its rows' objects; the Sercos II master it made
    // on this hardware is a global the later cases test for.
    delete g_pSercos;
    delete g_pObjVerwObjektContr;
    delete g_pProfilContr;
    delete g_pObjVerwIECTaskContr;
    delete g_pObjVerwVez;
    delete g_pTestIecPouCallDefaultObjectWithoutLogAddr;
    if (bRecorder) delete g_pTestIecPouCallContr;
    delete g_pFileSys;
    if (bDiag) delete g_pDiag;
  });
  // The fixture clears the seams of CL_CmpOrimIecNeighbours only, so these two hooks of other
  // classes have to be set back by hand; otherwise the next test would find them linked.
  CL_NvramController::m_pfnRecordIecCall = nullptr;
  CL_NvramAppl::m_pfnGetICmpAppRef = nullptr;
  std::filesystem::remove_all(tmpl);
}
