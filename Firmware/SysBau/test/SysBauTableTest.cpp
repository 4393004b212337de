// The system function name table: its rows in lookup order, exact
// matching, the aliases and shared rows, the marker-area rows chosen by
// the runtime's state, and rows whose provider is not linked yet.
#include "SysBauTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "FileSysDir.h"
#include "GlobalDebug.h"
#include "Logger.h"
#include "Quorvane.h"
#include "Setpos.h"
#include "SysBau.h"
#include "SysBauTstIo.h"
#include "SysBauWv.h"
#include "Vez2.h"

namespace {

// The names in the order programs' references are looked up.
const char* const kNames[] = {
    "GetIQMAddress",
    "ProfilLoad",
    "ProfilDelete",
    "ProfilSetLambda",
    "ProfilSetC",
    "ProfilSetParam",
    "ProfilCompute",
    "ProfilSetKoeff",
    "ProfilSegLoadById",
    "ProfilSegLoadByName",
    "ProfilSegSetData",
    "PROFIL_SEG_PARinit",
    "CSpline",
    "CSpline2",
    "CSpline3",
    "SetposGroup",
    "SetEncoderinit",
    "DiagQuit",
    "DiagMsgRead",
    "DiagMsgWrite",
    "DiagUserMsgWrite",
    "DiagConfigSet",
    "DiagConfigRead",
    "DiagFlush",
    "DiagNoQuitSet",
    "DiagNoQuitReset",
    "DiagNoQuitRead",
    "MsgLogDelete",
    "MsgLogSave",
    "MsgLogReset",
    "MsgLogInsert",
    "GetCPUID",
    "SetSysClockRate",
    "SysReset",
    "Kel7GetTimer1",
    "Kel7GetTimer10",
    "Kel7GetDiagCode",
    "QuorvaneGetTimer1",
    "QuorvaneGetTimer10",
    "QuorvaneGetDiagCode",
    "GetQuorvaneBootState",
    "WaitTime",
    "TestAndSet",
    "GetNVRamStatus",
    "RetainImageSave",
    "RetainImageLoad",
    "GetRetainImageInfo",
    "CheckProgramIdent",
    "ST_RETAIN_IMAGE_INFOinit",
    "TstOutString",
    "TstOutLREAL",
    "TstOutREAL",
    "TstOutUSINT",
    "TstOutSINT",
    "TstOutUINT",
    "TstOutINT",
    "TstOutUDINT",
    "TstOutDINT",
    "TstOutNewLine",
    "TstOutDFloat",
    "TstOutNewFloat",
    "SercosMonitor",
    "SercosMonitorDestroy",
    "SercosMonitorStart",
    "SercosMonitorStop",
    "SercosMonitorClear",
    "SercosMonitorDisplay",
    "SercosMonitorGetNumberOfElements",
    "SercosMonitorGetMaxNumberOfElements",
    "SercosMonitorGetP3MDTOffsetsOk",
    "SercosMonitorGet",
    "SercosMonitorGetStart",
    "SercosMonitorShow",
    "SercosMonitorSave",
    "SercosMonitorLoad",
    "SetMasterEncoder2",
    "NvramIsOK",
    "NvramReset",
    "NvramRecover",
    "NvramDestroyEntry",
    "NvramGetFirst",
    "NvramGetNext",
    "NvramDestroyNext",
    "NvramDestroyFirst",
    "GetQuorvanePCFpgaAddr",
    "GetQuorvaneNvramAddr",
    "GetQuorvaneOrfbusQk1SercAddr",
    "QuorvaneWriteEeprom",
    "QuorvaneWriteEepromCRC",
    "QuorvaneReadEeprom",
    "QuorvaneReadEepromCRC",
    "LM75TempGet",
    "BatteryTempGet",
    "CPUTempGet",
    "CheckLastIecPouCall",
    "GetLastIecPouName",
    "EnableTestIecPouCall",
    "GetEnableTestIecPouCall",
    "ClearIecPouList",
    "DisplayModeSet",
    "DisplayModeGet",
    "DisplayMessageGet",
    "DisplayMessageWrite",
    "DisplayLineWrite",
    "DisplayCharWrite",
    "DisplayClear",
    "DisplayClearLine",
    "DisplayButtonsGet",
    "GetButtonUp",
    "GetButtonDown",
    "GetButtonEnter",
    "DisplayLineShift",
    "DisplayRefreshed",
    "AppendToWriteFile",
    "CloseFile",
    "Open_ReadFile",
    "Open_WriteFile",
    "ReadFromFile",
    "WriteToFile",
    "DeleteFile",
    "FileSeek",
    "ReadFromFileWithLen",
    "DirListCreate",
    "DirListEntryGet",
    "sDirListEntryinit",
    "CopyFile",
    "RenameFile",
    "ExistsFile",
    "ExistsDir",
    "CreateDir",
    "DeleteDir",
    "SemTake",
    "SemGive",
    "SemFlush",
    "IntLock",
    "IntUnlock",
    "SysTaskLock",
    "SysTaskUnlock",
    "GetFpuSw",
    "GetFpuCw",
    "SetFpuCw",
    "SetCpuCr0",
    "GetCpuCr0",
    "SetSEncIn",
    "SetSMEncIn",
    "WriteMacAddress",
    "DynIECDataAlloc",
    "DynIECDataFree",
    "GetObjInstanceNameByLogAdr",
    "GetRtpLoad",
    "GlobalDebugGetModuleLevel",
    "GlobalDebugGetModuleMask",
    "GlobalDebugSetGlobalDebug",
    "GlobalDebugGetGlobalDebug",
    "GetTimeOfDay",
    "VezTaskGetCurrentInterval",
    "VezTaskGetPriority",
    "VezTaskGetInterval",
    "VezTaskGetCycleCount",
    "MAreaRead",
    "MAreaWrite",
    "MAreaWriteAccessSet",
    "MAreaWriteAccessGet",
    "MemoryCmp",
    "MemoryMove",
    "MemorySet",
    "MemorySwap",
    "NetSocket",
    "NetConnectWithTimeout",
    "NetSend",
    "NetRecv",
    "NetSetSockOpt",
    "NetGetSockOpt",
    "NetClose",
    "NetShutdown",
    "RemoteDeviceCreate",
    "RemoteUserIdSet",
    "SercosFWDownloadStart",
    "SercosFWDownloadState",
    "SysSaveParameter",
    "SysTaskPrioritySet",
    "SysModuleLoad",
    "SysModuleUnload",
    "SysSymFindByName",
    "SysStartFunc",
    "SysCallFuncByName",
    "SysShutdown",
    "SysTaskDelete",
    "SysTaskResume",
    "SysTaskSuspend",
    "SysTaskSpawn",
    "SysTaskNameToId",
    "SysUserCallStack",
    "FastTaskTimeout",
    "ControlMaskSet",
    "ControlMaskGet",
    "ControlEventSet",
    "ControlInfoGet",
    "CONTROL_INFOinit",
    "ControlTaskTimeoutSet",
    "TaskStop",
    "TaskContinue",
    "TaskStopGet",
    "PrgResetAndStart",
    "SercosEnableDbg",
    "SercosDisableDbg",
    "SysCallFunctionBlockByIndex",
    "SysCallFunctionByIndex",
    "INADDRinit",
    "SOCKADDRESSinit",
    "SOCKET_LINGERinit",
    "SOCKET_TIMEVALinit",
    "SysSockRecv",
    "SysSockSend",
    "SysSockRecvFrom",
    "SysSockSendTo",
    "SysSockAccept",
    "SysSockBind",
    "SysSockClose",
    "SysSockConnect",
    "SysSockCreate",
    "SysSockGetHostByName",
    "SysSockGetHostName",
    "SysSockGetOption",
    "SysSockHtonl",
    "SysSockHtons",
    "SysSockInetAddr",
    "SysSockInetNtoa",
    "SysSockIoctl",
    "SysSockListen",
    "SysSockNtohl",
    "SysSockNtohs",
    "SysSockSetIPAddress",
    "SysSockSetOption",
    "SysSockShutdown",
    "SysCallbackRegister",
    "SysCallbackUnregister",
    "SysSockConnectWithTimeout",
    "SOCKET_LINGER_8init",
    "SOCKET_IP_MREQinit",
    "VxWorksOpen",
    "VxWorksClose",
    "VxWorksIoctl",
    "VxWorksRead",
    "VxWorksWrite",
    "wvEvtLogStart",
    "wvEvtLogStop",
    "wvEvtClassGet",
    "wvObjInstModeSet",
    "wvObjInst",
    "wvSigInst",
    "wvEvent",
    "wvUploadStart",
    "wvUploadStop",
    "wvBuffCreate",
    "wvBuffDestroy",
    "wvDoc",
    "wvOn1",
    "wvOff1",
};

// Takes only plain function pointers, so free functions and static member functions fit, while a
// non-static member function has another pointer type and does not compile here. An overloaded
// name would leave F undeduced.
template <class F>
uint32_t Addr(F* pfn) {
  // The step through uintptr_t is needed because a 64-bit pointer cannot be cast straight to a
  // narrower integer. The second cast keeps the low 32 bits, so the result is the full address
  // only for functions below 4 GiB.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pfn));
}

// The lookup with what it wrote to the console.
uint32_t Lookup(const char* pcName, std::string* pWritten) {
  // The capture has to open before the lookup and close after it, so the text holds what this one
  // call printed. googletest allows one stdout capturer at a time, so Lookup must not be called
  // while another capture is open.
  testing::internal::CaptureStdout();
  const uint32_t ulAddr = SysBauGetPtr(pcName);
  *pWritten = testing::internal::GetCapturedStdout();
  return ulAddr;
}

// The whole miss line with quotes and line end: for GetButtonUp it is Systembaustein:"GetButtonUp"
// nicht definiert! and a newline. The tests compare it for equality, so extra text or a second
// line in the output fails them.
std::string MissLine(const std::string& name) { return "Systembaustein:\"" + name + "\" nicht definiert!\n"; }

// Stands in for a provider's function. The tests use its address alone, so the empty body and the
// missing parameters do not matter.
void SeamDouble() {}
// Kept apart from SeamDouble so that the marker-area test compares against a function of its own.
void LegacyMAreaDouble() {}

// Every seam of the table starts unlinked and is unlinked again after
// the test, as in an image whose providers are missing.
class SysBauTableTest : public testing::Test {
 protected:
  // The seam pointers and m_bIsStarted are static and outlive a single test. Clearing them on both
  // sides makes each test independent of the order of execution and leaves nothing set for other
  // tests in the same process.
  void SetUp() override { Unlink(); CL_Vez2::m_bIsStarted = false; }
  void TearDown() override { Unlink(); CL_Vez2::m_bIsStarted = false; }
  static void Unlink() {
    // RowSeam gives the address of the row's pointer, or null for a row with a fixed function.
    // Fixed rows are skipped, since there is nothing to clear in them.
    for (int i = 0; i < SysBauTable::RowCount(); ++i)
      if (T_SysBauFn* pp = SysBauTable::RowSeam(i)) *pp = nullptr;
  }
  // Afterwards each row with a seam leads to the same SeamDouble, so a test can tell that such a
  // row was found but not which one it was.
  static void LinkAll() {
    for (int i = 0; i < SysBauTable::RowCount(); ++i)
      if (T_SysBauFn* pp = SysBauTable::RowSeam(i)) *pp = &SeamDouble;
  }
};

// Comparing the whole vectors checks spelling, number and position together. A row added to, moved
// in or removed from the table needs the same change at the same place in kNames.
TEST_F(SysBauTableTest, RowsAreTheNamesInLookupOrder) {
  std::vector<std::string> rows;
  // RowName must be non-null for each index from 0 to RowCount() - 1, because a std::string cannot
  // be built from a null pointer.
  for (int i = 0; i < SysBauTable::RowCount(); ++i) rows.emplace_back(SysBauTable::RowName(i));
  EXPECT_EQ(rows, std::vector<std::string>(std::begin(kNames), std::end(kNames)));
  // The set drops duplicates, so it is smaller than the vector as soon as one name occurs twice. A
  // lookup by name has one answer, so two rows with one name could not both be reached.
  EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), rows.size()) << "a name twice";
  // One step outside the range at either end gives null instead of reading past the table.
  EXPECT_EQ(SysBauTable::RowName(-1), nullptr);
  EXPECT_EQ(SysBauTable::RowName(SysBauTable::RowCount()), nullptr);
}

// m_bIsStarted is false here, so the marker-area rows also have to resolve through a seam. This
// holds only if RowSeam reports their legacy pointers, which Unlink relies on as well.
TEST_F(SysBauTableTest, WithEverySeamLinkedEveryNameIsFoundSilently) {
  LinkAll();
  for (const char* pcName : kNames) {
    std::string written;
    const uint32_t ulAddr = Lookup(pcName, &written);
    EXPECT_NE(ulAddr, 0u) << pcName;
    // The miss line belongs to failed lookups only; a hit must leave the console untouched.
    EXPECT_EQ(written, "") << pcName;
  }
  // A linked seam gives its provider's function.
  EXPECT_EQ(SysBauGetPtr("GetIQMAddress"), Addr(&SeamDouble));
  EXPECT_EQ(SysBauGetPtr("SOCKET_IP_MREQinit"), Addr(&SeamDouble));
}

// SetUp has emptied the seams, so a row without one must resolve from the table alone.
TEST_F(SysBauTableTest, FixedRowsAreImageAddresses) {
  // The rows are a program's 32-bit addresses: each lies in the image,
  // which is linked below 4 GiB.
  for (int i = 0; i < SysBauTable::RowCount(); ++i) {
    // Rows with a seam would give 0 here, as their pointers are null at this point.
    if (SysBauTable::RowSeam(i) != nullptr) continue;
    const char* pcName = SysBauTable::RowName(i);
    // The capture only keeps a possible miss line out of the test log; its text is dropped and the
    // address alone is judged.
    testing::internal::CaptureStdout();
    const uint32_t ulAddr = SysBauGetPtr(pcName);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(ulAddr, 0u) << pcName;
  }
}

// These names are in the table, but their pointers are null. The caller gets the same 0 and the
// same line as for a name that has no row, so the two cases cannot be told apart from the answer.
TEST_F(SysBauTableTest, AnUnlinkedSeamAnswersAsAnUnknownName) {
  for (const char* pcName : {"GetIQMAddress", "GetButtonUp", "SysSockRecv", "SercosEnableDbg", "WriteMacAddress"}) {
    std::string written;
    EXPECT_EQ(Lookup(pcName, &written), 0u) << pcName;
    EXPECT_EQ(written, MissLine(pcName));
  }
}

TEST_F(SysBauTableTest, OnlyTheExactNameMatches) {
  // With the seams linked, a 0 below can only come from the name comparison and not from an empty
  // pointer.
  LinkAll();
  // "wvOff" is a prefix of the row wvOff1 and "wvOff1x" extends it, so a comparison limited to the
  // length of either string would be caught. The others vary case and blanks. The empty name
  // counts as unknown and prints a line with empty quotes.
  for (const char* pcName :
       {"getIQMAddress", "wvOff1 ", "", "wvOff", "wvOff1x", " WaitTime", "WAITTIME", "Systembaustein"}) {
    std::string written;
    EXPECT_EQ(Lookup(pcName, &written), 0u) << '"' << pcName << '"';
    EXPECT_EQ(written, MissLine(pcName));
  }
  // The first and the last row of the table, where a search that starts or stops one row off would
  // miss.
  std::string written;
  EXPECT_NE(Lookup("GetIQMAddress", &written), 0u);
  EXPECT_NE(Lookup("wvOff1", &written), 0u);
}

// Null differs from the empty name: both give 0, but only the empty one writes a miss line.
TEST_F(SysBauTableTest, ANullNameGivesZeroWithoutALine) {
  std::string written;
  EXPECT_EQ(Lookup(nullptr, &written), 0u);
  EXPECT_EQ(written, "");
}

// The seams are null during this test, so each row listed must be a fixed one; a row moved behind
// a seam would give 0 and fail here. Several functions are named differently from their rows,
// which makes this list the check on the pairing.
TEST_F(SysBauTableTest, RowsGiveTheirFunctions) {
  struct Case {
    const char* pcName;
    uint32_t ulAddr;
  } const cases[] = {
      {"Kel7GetTimer1", Addr(&QuorvaneGetTimer1Iec)},
      {"QuorvaneGetTimer1", Addr(&QuorvaneGetTimer1Iec)},
      {"Kel7GetTimer10", Addr(&QuorvaneGetTimer10Iec)},
      {"QuorvaneGetTimer10", Addr(&QuorvaneGetTimer10Iec)},
      {"Kel7GetDiagCode", Addr(&QuorvaneGetDiagCodeIec)},
      {"QuorvaneGetDiagCode", Addr(&QuorvaneGetDiagCodeIec)},
      // The three share the line end; the double output is TstOutLREAL.
      {"TstOutNewLine", Addr(&SysBauTstIoNewLine)},
      {"TstOutDFloat", Addr(&SysBauTstIoNewLine)},
      {"TstOutNewFloat", Addr(&SysBauTstIoNewLine)},
      {"TstOutLREAL", Addr(&SysBauTstIoOutDFloat)},
      {"TstOutREAL", Addr(&SysBauTstIoOutFloat)},
      {"TstOutUSINT", Addr(&SysBauTstIoOutUInt8)},
      {"TstOutSINT", Addr(&SysBauTstIoOutInt8)},
      {"TstOutUINT", Addr(&SysBauTstIoOutUInt16)},
      {"TstOutINT", Addr(&SysBauTstIoOutInt16)},
      {"TstOutUDINT", Addr(&SysBauTstIoOutUInt32)},
      {"TstOutDINT", Addr(&SysBauTstIoOutInt32)},
      {"GlobalDebugGetModuleLevel", Addr(&CL_GlobalDebug::GetModuleLevel)},
      {"GlobalDebugSetGlobalDebug", Addr(&CL_GlobalDebug::SetGlobalDebug)},
      {"SetEncoderinit", Addr(&CL_Setpos::SetEncoderInit)},
      {"ExistsDir", Addr(&CL_FileSysDir::ExistIECDir)},
      {"MsgLogSave", Addr(&MsgLogSave)},
      {"WaitTime", Addr(&WaitTimeIec)},
      {"NetSetSockOpt", Addr(&NetSetsockopt)},
      {"NetGetSockOpt", Addr(&NetGetsockopt)},
      {"SysModuleLoad", Addr(&SysBau::SysModuleLoad)},
      {"SysStartFunc", Addr(&SysStartFuncIEC)},
      {"VezTaskGetPriority", Addr(&CL_Vez2::VezTaskGetPriorityIec)},
      {"wvEvtLogStop", Addr(&wvSysBauEvtLogStop)},
      {"wvOn1", Addr(&wvOn1Iec)},
      {"wvOff1", Addr(&wvOff1Iec)},
  };
  for (const Case& c : cases) EXPECT_EQ(SysBauGetPtr(c.pcName), c.ulAddr) << c.pcName;
}

// Each case passes through four states: not started and unlinked gives 0, linked gives the legacy
// function, started gives the CL_Vez2 function although the legacy one is still linked, and
// stopped gives the legacy function again. An answer remembered from an earlier lookup would fail.
TEST_F(SysBauTableTest, MarkerAreaRowsFollowTheRuntimeAtEachLookup) {
  struct Case {
    const char* pcName;
    // The address of the pointer rather than its value, so that the loop can link the legacy
    // function in the middle of a case.
    T_SysBauFn* ppfnLegacy;
    uint32_t ulAdapter;
  } const cases[] = {
      {"MAreaRead", &CL_SysBauTableNeighbours::m_pfnMAreaReadLegacy, Addr(&CL_Vez2::MAreaRead)},
      {"MAreaWrite", &CL_SysBauTableNeighbours::m_pfnMAreaWriteLegacy, Addr(&CL_Vez2::MAreaWrite)},
      {"MAreaWriteAccessSet", &CL_SysBauTableNeighbours::m_pfnMAreaWriteAccessSetLegacy,
       Addr(&CL_Vez2::MAreaWriteAccessSet)},
      {"MAreaWriteAccessGet", &CL_SysBauTableNeighbours::m_pfnMAreaWriteAccessGetLegacy,
       Addr(&CL_Vez2::IecMAreaWriteAccessGet)},
  };
  for (const Case& c : cases) {
    std::string written;
    // Neither started nor the legacy layer linked: unknown.
    EXPECT_EQ(Lookup(c.pcName, &written), 0u) << c.pcName;
    EXPECT_EQ(written, MissLine(c.pcName));
    *c.ppfnLegacy = &LegacyMAreaDouble;
    EXPECT_EQ(SysBauGetPtr(c.pcName), Addr(&LegacyMAreaDouble)) << c.pcName;
    CL_Vez2::m_bIsStarted = true;
    EXPECT_EQ(SysBauGetPtr(c.pcName), c.ulAdapter) << c.pcName;
    // Also needed for the next case, whose first lookup expects 0 and would get the started
    // address if the flag stayed true.
    CL_Vez2::m_bIsStarted = false;
    EXPECT_EQ(SysBauGetPtr(c.pcName), Addr(&LegacyMAreaDouble)) << c.pcName;
  }
}

// Follows one row to the end: the 32-bit value is widened back to a pointer and called as a
// program would do it. The call with -5 returns 0 and writes "-5" without a line end, which is a
// separate function in the table.
TEST_F(SysBauTableTest, AFoundAddressIsCallable) {
  auto pfn = reinterpret_cast<int (*)(int32_t)>(static_cast<uintptr_t>(SysBauGetPtr("TstOutDINT")));
  // Stops the test before a null pointer is called.
  ASSERT_NE(pfn, nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(pfn(-5), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "-5");
}

// Covers both outcomes through the shell function: WaitTime has a fixed row and must give the same
// address as the direct lookup, while GetButtonUp has an empty seam and must give 0 with the miss
// line passed on to the console.
TEST_F(SysBauTableTest, TheShellFunctionGivesTheLookup) {
  CL_SysBau bau;
  (void)bau;
  EXPECT_EQ(SysBauGetPtrTest("WaitTime"), SysBauGetPtr("WaitTime"));
  std::string written;
  // Captured by hand because Lookup calls SysBauGetPtr directly and would bypass the shell
  // function.
  testing::internal::CaptureStdout();
  EXPECT_EQ(SysBauGetPtrTest("GetButtonUp"), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), MissLine("GetButtonUp"));
}

}  // namespace
