// The toolkit's operating-system layer: waits and sleeps in clock ticks
// on the virtual clock, memory helpers, the millisecond counter, files on
// the card, and the on-board netX's PCI configuration and interrupt on
// the board of hardware type 0 and on one without the netX.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "Board.h"
#include "DebugLines.h"
#include "NetXDrv.h"
#include "NetXOs.h"
#include "PciDevice.h"
#include "VirtualTicker.h"
#include "card.h"
#include "cifXToolkit.h"
#include "intLib.h"
#include "sysOrim.h"
#include "kernelHost.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

// The toolkit's interrupt entry, recording: the answer the next call
// gives, and the calls seen.
namespace {
int s_iIsrAnswer = CIFX_TKIT_IRQ_HANDLED;
int s_iIsrCalls = 0;
int s_iDsrCalls = 0;
// The interrupt entry stores the record here and the deferred entry compares its own against it,
// so both parts must be called for the same device.
PDEVICEINSTANCE s_ptIsrDevice = nullptr;
int s_iIsrFlag = 0;
}  // namespace

// Returns whatever s_iIsrAnswer holds, so a test chooses beforehand whether the connected routine
// goes on to the deferred part.
extern "C" int cifXTKitISRHandler(PDEVICEINSTANCE ptDevInstance, int fPCIIgnoreGlobalIntFlag) {
  s_iIsrCalls++;
  s_ptIsrDevice = ptDevInstance;
  s_iIsrFlag = fPCIIgnoreGlobalIntFlag;
  return s_iIsrAnswer;
}
// A call for any record but the one last seen by the interrupt entry is not counted and shows up
// as a missing count.
extern "C" void cifXTKitDSRHandler(PDEVICEINSTANCE ptDevInstance) {
  if (ptDevInstance == s_ptIsrDevice) s_iDsrCalls++;
}

namespace {

// Ticks one call takes on the virtual clock at 4000 ticks per second.
template <class F>
unsigned long TicksOf(F&& f) {
  const ULONG ulStart = tickGet();
  f();
  // The difference is unsigned and stays right even if the tick counter wraps during the call.
  return tickGet() - ulStart;
}

TEST(NetXOs, WaitsAndSleepsCountMillisecondsInTicks) {
  host::runInTaskFn([] {
    const int lRate = sysClkRateGet();
    // At 4000 ticks per second one millisecond is four ticks, so the counts below are the
    // milliseconds times four.
    sysClkRateSet(4000);
    VirtualTicker ticker;

    void* pvMutex = OS_CreateMutex();
    ASSERT_NE(pvMutex, nullptr);
    // These and s_pvMutex are static because the holder's lambda is turned into a plain function
    // pointer and so cannot capture locals.
    static SEM_ID s_taken, s_release;
    s_taken = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    s_release = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    static void* s_pvMutex;
    s_pvMutex = pvMutex;
    // The mutex has to be held by another task for the wait below to time out. The holder gives
    // s_taken once it owns the mutex and keeps it until s_release is given.
    taskSpawn("tHolder", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[]() -> int {
                OS_WaitMutex(s_pvMutex, 0);
                semGive(s_taken);
                semTake(s_release, WAIT_FOREVER);
                OS_ReleaseMutex(s_pvMutex);
                return 0;
              }));
    // Without this the timed wait could come before the holder owns the mutex and would succeed at
    // once.
    semTake(s_taken, WAIT_FOREVER);
    int iTaken = -1;
    // 7 ms times four ticks is 28: the holder is still blocked on s_release, so the wait runs its
    // full time.
    EXPECT_EQ(TicksOf([&] { iTaken = OS_WaitMutex(pvMutex, 7); }), 28u);
    EXPECT_EQ(iTaken, 0);  // time-out
    semGive(s_release);
    // The holder may still have to run to give the mutex up, so this wait has time to spare; 1
    // means the mutex was obtained.
    EXPECT_EQ(OS_WaitMutex(pvMutex, 7), 1);
    OS_ReleaseMutex(pvMutex);
    OS_DeleteMutex(pvMutex);
    semDelete(s_taken);
    semDelete(s_release);

    void* pvEvent = OS_CreateEvent();
    ASSERT_NE(pvEvent, nullptr);
    uint32_t ulResult = 0;
    // The event wait answers the other way round from the mutex wait: 1 is the time-out and 0 the
    // success.
    EXPECT_EQ(TicksOf([&] { ulResult = OS_WaitEvent(pvEvent, 10); }), 40u);
    EXPECT_EQ(ulResult, 1u);  // time-out
    OS_SetEvent(pvEvent);
    // The event was set before anyone waited; it is remembered, so the wait ends without a tick
    // passing.
    EXPECT_EQ(TicksOf([&] { ulResult = OS_WaitEvent(pvEvent, 10); }), 0u);
    EXPECT_EQ(ulResult, 0u);
    OS_SetEvent(pvEvent);
    OS_ResetEvent(pvEvent);
    // With a time-out of 0 the call only looks at the event, and finds that the reset took back
    // the pending set.
    EXPECT_EQ(OS_WaitEvent(pvEvent, 0), 1u);
    OS_DeleteEvent(pvEvent);
    OS_DeleteEvent(nullptr);

    // A sleep of 0 ms still takes four ticks, a whole millisecond, so a loop that sleeps 0 lets
    // time pass.
    EXPECT_EQ(TicksOf([] { OS_Sleep(0); }), 4u);
    EXPECT_EQ(TicksOf([] { OS_Sleep(3); }), 12u);
    // The rate is put back so that later code does not count in quarter milliseconds.
    sysClkRateSet(lRate);
  });
}

TEST(NetXOs, MemoryHelpersAndTheMillisecondCounter) {
  const uint8_t ab80[] = {0x01, 0x80}, ab7F[] = {0x01, 0x7F};
  // 0x80 is 128 and greater than 0x7F, 127; read as a signed char it would be -128 and the sign of
  // the answer would flip.
  EXPECT_EQ(OS_Memcmp(ab80, ab7F, 2), 1);  // bytes taken unsigned
  EXPECT_EQ(OS_Memcmp(ab7F, ab80, 2), -1);
  EXPECT_EQ(OS_Memcmp(ab80, ab80, 2), 0);
  // Case is ignored and only four characters count, so the tail "PNC" makes no difference.
  EXPECT_EQ(OS_Strnicmp("NETX", "netxPNC", 4), 0);
  int i = 0;
  // Without a place to store the handle the mapping is refused with null.
  EXPECT_EQ(OS_MapUserPointer(&i, 4, nullptr, nullptr), nullptr);
  void* pvHandle = nullptr;
  // The mapping changes nothing: both the result and the handle are the address passed in.
  EXPECT_EQ(OS_MapUserPointer(&i, 4, &pvHandle, nullptr), &i);
  EXPECT_EQ(pvHandle, &i);
  EXPECT_EQ(OS_UnmapUserPointer(pvHandle, nullptr), 1);

  // The counter reads 0 as long as no driver object is set, so the next check needs this
  // precondition.
  ASSERT_EQ(g_pNetXDrv, nullptr);
  EXPECT_EQ(OS_GetMilliSecCounter(), 0u);
  EXPECT_EQ(NetXMilliSecFromTsc((4294967296ull + 5) * 1000000ull, 1.0), 5u);  // wraps after 2^32 ms
  // The second argument is nanoseconds per count: 14000000 counts at 0.5 ns are 7000000 ns, or 7
  // ms.
  EXPECT_EQ(NetXMilliSecFromTsc(7 * 2000000ull, 0.5), 7u);
}

TEST(NetXOs, FilesAreReadOnlyAndReadsEndAtTheFileEnd) {
  char tmpl[] = "/tmp/netxcardXXXXXX";
  // mkdtemp writes the final name into tmpl, which is why it is a writable array and is copied to
  // card only afterwards.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string card = tmpl;
  ::mkdir((card + "/QSYSTEM").c_str(), 0755);
  ::mkdir((card + "/QSYSTEM/FBUSFW").c_str(), 0755);
  // The temporary stream is destroyed at the end of the statement, so the ten bytes are on disk
  // before the file is opened below.
  std::ofstream(card + "/QSYSTEM/FBUSFW/cifXrcX.nxf") << "0123456789";
  host::runInTaskFn([&] {
    ASSERT_TRUE(host::cardSetRoot(card.c_str()));
    char acMissing[] = "ide0:\\QSYSTEM\\FBUSFW\\missing.nxf";
    uint32_t ulLen = 99;
    EXPECT_EQ(OS_FileOpen(acMissing, &ulLen), nullptr);
    char acName[] = "ide0:\\qsystem\\fbusfw\\CIFXRCX.NXF";
    // The path differs in case from the file created above and still has to find it.
    void* pvFile = OS_FileOpen(acName, &ulLen);
    ASSERT_NE(pvFile, nullptr);
    EXPECT_EQ(ulLen, 10u);
    char ac[16] = {};
    // Offset 6, length 8: the file has ten bytes, so only four are left to read.
    EXPECT_EQ(OS_FileRead(pvFile, 6, 8, ac), 4u);  // the bytes there are
    EXPECT_STREQ(ac, "6789");
    EXPECT_EQ(OS_FileRead(pvFile, 0, 3, ac), 3u);
    // The buffer now holds "0129", with the 9 left from the read before, so just the three bytes
    // read are compared.
    EXPECT_EQ(std::string(ac, 3), "012");
    OS_FileClose(pvFile);
  });
  struct ::stat st = {};
  ASSERT_EQ(::stat((card + "/QSYSTEM/FBUSFW/cifXrcX.nxf").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 10);
  EXPECT_NE(::access((card + "/QSYSTEM/FBUSFW/missing.nxf").c_str(), F_OK), 0);  // nothing created
  std::system(("rm -rf " + card).c_str());
}

class NetXBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side from sharing one file.
    m_nvram = ::testing::TempDir() + "netx-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    host::runInTaskFn([&] { m_pDrv = std::make_unique<CL_NetXDrv>(); });
    ASSERT_EQ(g_pNetXDrv, m_pDrv.get());
    m_tPci.fPCICard = 1;
    m_tPci.bIrqNumber = 7;
    m_tXq.fPCICard = 0;
    // The recording variables outlive a test, so each one starts them afresh.
    s_iIsrCalls = s_iDsrCalls = 0;
    s_iIsrAnswer = CIFX_TKIT_IRQ_HANDLED;
  }
  void TearDown() override {
    // The driver object goes while the board still exists, and has to clear g_pNetXDrv as it does.
    host::runInTaskFn([&] { m_pDrv.reset(); });
    EXPECT_EQ(g_pNetXDrv, nullptr);
    if (m_board) {
      // Whatever the board noted as a violation becomes a failure of the test that caused it.
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
      m_board.reset();
    }
    ::unlink(m_nvram.c_str());
  }
  static VOIDFUNCPTR Line7() { return intVecGet(INUM_TO_IVEC(kBoardIrqVectorBase + 7)); }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  std::unique_ptr<CL_NetXDrv> m_pDrv;
  DEVICEINSTANCE m_tPci = {}, m_tXq = {};
};

TEST_F(NetXBoard, PciConfigurationIsSavedAndRestoredFromTheNetxFunction) {
  host::runInTaskFn([&] {
    CL_PciDevice* p = g_pNetXDrv->m_pPciDevice;
    const uint32_t ulBar0 = p->ReadPciDeviceLongWord(0x10);
    EXPECT_NE(ulBar0, 0u);
    // The low four bits of a memory base address register are flags, so they are masked off before
    // the comparison with the window's address.
    EXPECT_EQ(ulBar0 & ~0xFu, uintptr_t{m_board->windowBase(0x15CF, 0, 0)});
    // Any record gets the netX function's configuration.
    EXPECT_EQ(OS_ReadPCIConfig(&m_tXq), nullptr);
    const CIFX_PCI_SAVE_AREA& t = m_tXq.tPciSave;
    EXPECT_EQ(t.ulCommand, p->ReadPciDeviceLongWord(0x04));
    EXPECT_EQ(t.ulBar0, ulBar0);
    EXPECT_EQ(t.ulBar1, p->ReadPciDeviceLongWord(0x14));
    EXPECT_EQ(t.ulBar2, p->ReadPciDeviceLongWord(0x18));
    EXPECT_EQ(t.ucIntLine, 7);
    // A chip reset loses the command register and the line: the save area
    // brings them back (the board keeps its windows where they are).
    p->WritePciDeviceLongWord(0x04, 0);
    // 0x3C is the interrupt line register; it is zeroed so that a 7 read later can only come from
    // the save area.
    p->WritePciDeviceByte(0x3C, 0);
    OS_WritePCIConfig(&m_tXq, nullptr);
    EXPECT_EQ(p->ReadPciDeviceLongWord(0x10), ulBar0);
    EXPECT_EQ(p->ReadPciDeviceByte(0x3C), 7);
    EXPECT_EQ(p->ReadPciDeviceLongWord(0x04), t.ulCommand);
    // A null record: nothing read or written.
    EXPECT_EQ(OS_ReadPCIConfig(nullptr), nullptr);
    OS_WritePCIConfig(nullptr, nullptr);
  });
}

TEST_F(NetXBoard, InterruptRoutineCallsTheToolkitAndItsDeferredPart) {
  DebugLines lines(CL_NetXDrv::kDebugComponent, CL_NetXDrv::kDebugModule, 7);
  host::runInTaskFn([&] {
    OS_EnableInterrupts(&m_tXq);  // polled: nothing connected
    EXPECT_EQ(Line7(), nullptr);
    OS_EnableInterrupts(&m_tPci);
    EXPECT_NE(Line7(), nullptr);
    EXPECT_NE(lines.Take().find("0x00000008 - +++++++++++++++++++connected interrupt!++++++++++++++++++++++++\r\n"),
              std::string::npos);

    // The answer is still CIFX_TKIT_IRQ_HANDLED here, so the deferred part must not run.
    host::intSimRaise(kBoardIrqVectorBase + 7);
    EXPECT_EQ(s_iIsrCalls, 1);
    EXPECT_EQ(s_ptIsrDevice, &m_tPci);
    EXPECT_EQ(s_iIsrFlag, 1);
    EXPECT_EQ(s_iDsrCalls, 0);
    s_iIsrAnswer = CIFX_TKIT_IRQ_DSR_REQUESTED;
    host::intSimRaise(kBoardIrqVectorBase + 7);
    EXPECT_EQ(s_iIsrCalls, 2);
    EXPECT_EQ(s_iDsrCalls, 1);

    // The lock holds the routine off until it is left.
    void* pvLock = OS_CreateLock();
    OS_EnterLock(pvLock);
    host::intSimRaise(kBoardIrqVectorBase + 7);
    // The count is taken while the lock is held and checked after it is left.
    const int iDuringLock = s_iIsrCalls;
    OS_LeaveLock(pvLock);
    OS_DeleteLock(pvLock);
    EXPECT_EQ(iDuringLock, 2);
    // The interrupt raised under the lock is held back, not lost: the count goes from 2 to 3 on
    // leaving.
    EXPECT_EQ(s_iIsrCalls, 3);

    OS_DisableInterrupts(&m_tPci);
    EXPECT_EQ(Line7(), nullptr);
    host::intSimRaise(kBoardIrqVectorBase + 7);
    EXPECT_EQ(s_iIsrCalls, 3);
  });
}

TEST_F(NetXBoard, TheTimedCopyWritesItsTwoSpansInTheBoardsOwnWindows) {
  const uintptr_t dpm = m_board->windowBase(0x15CF, 0, 0);
  const uintptr_t comm = m_board->windowBase(0x10EE, 0x0302, 0);
  ASSERT_NE(dpm, 0u);
  ASSERT_NE(comm, 0u);
  const int32_t lSaved = g_iOrimDevBaseAddr0;
  // The copy finds its second window through this global, so it points at the simulated window for
  // the one call and is put back straight after.
  g_iOrimDevBaseAddr0 = static_cast<int32_t>(comm);
  int iResult = 0;
  host::runInTaskFn([&] { iResult = ExecOs_memcpy(); });
  g_iOrimDevBaseAddr0 = lSaved;
  EXPECT_EQ(iResult, 0);
  EXPECT_EQ(g_iMeasureOs_Memcpy, 0);  // each measurement disarms itself
  EXPECT_GE(dDiffTimeNsOS_MemcpyWrite, 0.0);
  // Each span must hold the bytes 0, 1, 2 and so on, with a zero untouched on either side, which
  // shows that the copy neither starts early nor runs over.
  for (const uintptr_t span : {dpm + kMeasureDpmOffset, comm + kMeasureCommWindowOffset}) {
    const auto* pb = reinterpret_cast<const uint8_t*>(span);
    EXPECT_EQ(pb[-1], 0) << std::hex << span;
    for (uint32_t i = 0; i < kMeasureBytes; i++) EXPECT_EQ(pb[i], i) << std::hex << span << " + " << i;
    EXPECT_EQ(pb[kMeasureBytes], 0) << std::hex << span;
  }
}

// A board like hardware type 0 without the netX function.
constexpr PciFunctionEntry kNoNetxPci[] = {
    {0, 0, 0, 0x8086, 0x2570, 0x02, 0x060000, 0x00, 0x8086, 0x2570, 0xFF, 0, {}},
};
// The single PCI function is a host bridge, class 0x060000, so a search for the netX finds
// nothing.
const BoardVariant kNoNetxBoard = {98, "board without netX", kNoNetxPci, {}, 0};

TEST(NetXNoBoardNetx, DriverStaysUnsetAndTheCopyMeasurementCopiesNothing) {
  const std::string nvram = ::testing::TempDir() + "netx-bare-nvram-" + std::to_string(getpid());
  auto board = Board::create(kNoNetxBoard, nvram.c_str());
  ASSERT_NE(board, nullptr);
  DebugLines lines(CL_NetXDrv::kDebugComponent, CL_NetXDrv::kDebugModule, 7);
  host::runInTaskFn([&] {
    // Without a netX the constructor logs the error and leaves g_pNetXDrv null; the calls below
    // must cope with that.
    CL_NetXDrv tDrv;
    EXPECT_EQ(g_pNetXDrv, nullptr);
    EXPECT_NE(lines.Take().find("Hardwarefehler kein netX Onboard gefunden"), std::string::npos);
    EXPECT_EQ(cifXTKitGetOsTable(), &NetXOsTable());
    EXPECT_EQ(OS_GetMilliSecCounter(), 0u);
    DEVICEINSTANCE t = {};
    // A marker value: it must still be there after the read, which has no function to read from.
    t.tPciSave.ulBar0 = 0x1234;
    OS_ReadPCIConfig(&t);
    EXPECT_EQ(t.tPciSave.ulBar0, 0x1234u);
    // The measurement reports -1 but still disarms its flag, as a successful one does.
    EXPECT_EQ(ExecOs_memcpy(), -1);
    EXPECT_EQ(g_iMeasureOs_Memcpy, 0);
  });
  for (const std::string& v : board->takeViolations()) ADD_FAILURE() << v;
  // The driver object ended with the lambda above, so the board is again the last to go.
  board.reset();
  ::unlink(nvram.c_str());
}

}  // namespace
