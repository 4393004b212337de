// Memory areas and retain areas of applications on the real application
// and retain managers, the retain SRAM in the NVRAM window of the
// simulated board. A boot-project load is stood in for by allocating with
// the boot-project flag, as its replayed download does; a restart by
// stopping and starting the components on the same card and NVRAM.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "CmpApp.h"
#include "CmpEventMgr.h"
#include "CmpMemPool.h"
#include "CmpRetain.h"
#include "CmpSettings.h"
#include "SettgTestEnv.h"
#include "SysCpuHandling.h"
#include "SysFile.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysShm.h"
#include "RetainTestEnv.h"
#include "TestCM.h"
#include "lowmem.h"

using settgtest::InTask;

namespace {

using retaintest::Guid;
retaintest::LogDouble& g_log = retaintest::Log();

constexpr RTS_UI32 kSramOffset = 0x80000;
constexpr RTS_UI32 kSramSize = 0x2000;

class CmpAppAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_nvram = ::testing::TempDir() + "apparea-nvram-" + std::to_string(getpid());
    std::remove(m_nvram.c_str());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_card = settgtest::NewCard();
  }
  void TearDown() override {
    Stop();
    m_board.reset();
    std::remove(m_nvram.c_str());
  }

  // Starts the components on the test's card; the SRAM settings stand in
  // for those the boot sequence writes.
  void Start(const std::string& retainType, const std::string& appExtra = "") {
    RTS_UI32 ulAddr = 0;
    Addr32From(m_board->nvram() + kSramOffset, &ulAddr);
    settgtest::PutFile("QSYSTEM/talo4.cfg", "[CmpApp]\r\nRetainType.Applications=" + retainType + "\r\n" + appExtra +
                                                "[CmpRetain]\r\nRetain.SRAM.Address=" + std::to_string(ulAddr) +
                                                "\r\nRetain.SRAM.Size=" + std::to_string(kSramSize) + "\r\n");
    g_log.entries.clear();
    testcm::Reset();
    settgtest::AddDoubles(true);
    testcm::AddClass(CLASSID_CCmpLog, retaintest::CreateLog);
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry, SysFile__Entry,
                                    SysCpuHandling__Entry, CmpBinTagUtil__Entry, CmpEventMgr__Entry, SysShm__Entry,
                                    CmpRetain__Entry, CmpApp__Entry}));
    retaintest::StartHooks();
    m_bStarted = true;
  }
  void Stop() {
    if (!m_bStarted) return;
    retaintest::StopHooks();
    m_bStarted = false;
  }
  void CommCycle() { retaintest::CommCycle(); }
  APPLICATION* Create(const char* pszName, const char* pszParent = nullptr) {
    APPLICATION* pApp = nullptr;
    InTask([&] { pApp = AppCreateApplication(pszName, pszParent, nullptr); });
    return pApp;
  }
  // The area allocation of a download (bBoot 0) or of a boot-project load.
  RTS_RESULT Allocate(APPLICATION* pApp, int iArea, RTS_UI32 ulSize, RTS_UI16 usType, RTS_UI32 ulGuid, int bBoot) {
    RTS_GUID newGuid = Guid(ulGuid);
    RTS_RESULT r = ERR_FAILED;
    InTask([&] { r = AppAllocateArea(pApp->szName, iArea, ulSize, usType, pApp->DataGuid, &newGuid, bBoot); });
    if (r == ERR_OK) pApp->DataGuid = newGuid;
    return r;
  }
  // An area allocated by a download and filled with the byte.
  void Filled(APPLICATION* pApp, int iArea, RTS_UI32 ulSize, RTS_UI16 usType, RTS_UI8 by) {
    ASSERT_EQ(ERR_OK, Allocate(pApp, iArea, ulSize, usType, 1, 0));
    memset(pApp->apArea[iArea].get(), by, ulSize);
  }
  template <class F>
  RTS_RESULT Call(F f) {
    RTS_RESULT r = ERR_FAILED;
    InTask([&] { r = f(); });
    return r;
  }

  std::string m_nvram;
  std::string m_card;
  std::unique_ptr<Board> m_board;
  bool m_bStarted = false;
};

/* ---- areas ---------------------------------------------------------------- */

TEST_F(CmpAppAreaTest, AreasAreCheckedKeptOrAllocatedAnewAsTheirTypeAndSizeSay) {
  Start("OnPowerfail");
  APPLICATION* pApp = Create("App");
  ASSERT_NE(pApp, nullptr);
  EXPECT_EQ(ERR_PARAMETER, Allocate(pApp, 10, 100, 0, 1, 0));
  EXPECT_EQ(ERR_PARAMETER, Allocate(pApp, 3, 0, 0, 1, 0));
  RTS_GUID g = Guid(1);
  EXPECT_EQ(ERR_FAILED, Call([&] { return AppAllocateArea("Nobody", 0, 8, 0, g, &g, 0); }));

  ASSERT_EQ(ERR_OK, Allocate(pApp, 2, 2000, 0x100, 1, 0));
  RTS_UI8* pOld = pApp->apArea[2].get();
  memset(pOld, 0x33, 2000);
  ASSERT_EQ(ERR_OK, Allocate(pApp, 2, 1000, 0x100, 2, 0));
  EXPECT_EQ(pApp->apArea[2].get(), pOld) << "kept in place";
  EXPECT_EQ(pApp->aulAreaSize[2], 2000u);
  EXPECT_EQ(pOld[1999], 0x33);
  ASSERT_EQ(ERR_OK, Allocate(pApp, 2, 3000, 0x100, 3, 0));
  EXPECT_EQ(pApp->aulAreaSize[2], 3000u);
  for (int i = 0; i < 3000; i++) ASSERT_EQ(pApp->apArea[2].get()[i], 0) << i;

  ASSERT_EQ(ERR_OK, Allocate(pApp, 4, 64, 0x1, 4, 0));
  memset(pApp->apArea[4].get(), 0x44, 64);
  ASSERT_EQ(ERR_OK, Allocate(pApp, 4, 64, 0x2, 5, 0));
  EXPECT_EQ(pApp->ausAreaType[4], 0x2);
  EXPECT_EQ(pApp->apArea[4].get()[0], 0) << "another type: freed and allocated anew";

  // A code area is a page of IEC code.
  ASSERT_EQ(ERR_OK, Allocate(pApp, 0, 100, DA_CODE, 6, 0));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pApp->apArea[0].get()) % 4096, 0u);
  EXPECT_TRUE(g_log.Has("Allocate area: app=App, area=0, size=100, type=0x0040"));
  EXPECT_EQ(ERR_OK, Call([&] { return FreeArea(pApp, 0, 0, 1); }));
  EXPECT_EQ(pApp->apArea[0].get(), nullptr);
  EXPECT_EQ(ERR_PARAMETER, Call([&] { return FreeArea(pApp, 0, 0, 1); })) << "not allocated";
  // Without release a kept area stays.
  EXPECT_EQ(ERR_OK, Call([&] { return FreeArea(pApp, 2, 0, 0); }));
  EXPECT_NE(pApp->apArea[2].get(), nullptr);
}

// A downloaded size the heap's free bytes add up to, beside its reserve,
// while no free block is that large (blocks freed between used ones): the
// area is refused, and the allocation that halts the controller is never
// asked.
TEST_F(CmpAppAreaTest, AnAreaTheFreeBytesAddUpToWithoutABlockThatLargeIsRefused) {
  Start("OnPowerfail");
  APPLICATION* pApp = Create("App");
  ASSERT_NE(pApp, nullptr);
  static int s_iFailures = 0;
  // Plain data, and retains kept in memory until the power fails.
  for (RTS_UI16 usType : {RTS_UI16{0x100}, RTS_UI16{DA_RETAIN}}) {
    SCOPED_TRACE(usType);
    s_iFailures = 0;
    std::vector<void*> vHeld, vFreed;
    for (int i = 0; i < 8; i++) {
      vFreed.push_back(malloc(8u << 20));
      vHeld.push_back(malloc(64));
    }
    for (void* p : vFreed) free(p);
    const size_t ulFree = lowmem::heapFree();
    ASSERT_GT(ulFree, SYSMEM_OUTSIDE_RESERVE + (4u << 20));
    const size_t size = ulFree - SYSMEM_OUTSIDE_RESERVE - (4u << 20);
    ASSERT_LE(size, size_t{0x7FFFFFF0});
    lowmem::heapSetObserver(nullptr, [] { s_iFailures++; });
    const RTS_RESULT r = Allocate(pApp, 3, static_cast<RTS_UI32>(size), usType, 1, 0);
    lowmem::heapSetObserver(nullptr, nullptr);
    for (void* p : vHeld) free(p);
    EXPECT_EQ(ERR_NOMEMORY, r);
    EXPECT_EQ(0, s_iFailures);
    EXPECT_EQ(pApp->apArea[3].get(), nullptr);
    // A size that fits is still given.
    EXPECT_EQ(ERR_OK, Allocate(pApp, 4, 4096, usType, 2, 0));
    EXPECT_EQ(ERR_OK, Call([&] { return FreeArea(pApp, 4, 0, 1); }));
  }
}

TEST_F(CmpAppAreaTest, ADerivedApplicationFreesOnlyItsOwnAreasAndSkipsSharedOnesInTheCheck) {
  Start("InSRAM");
  APPLICATION* pParent = Create("Parent");
  ASSERT_EQ(ERR_OK, Allocate(pParent, 1, 32, DA_RETAIN, 1, 0));
  APPLICATION* pChild = Create("Child", "Parent");
  ASSERT_NE(pChild, nullptr);
  EXPECT_EQ(pChild->apArea[1].get(), pParent->apArea[1].get());
  EXPECT_EQ(ERR_NO_OBJECT, Call([&] { return AppCheckRetains(pChild); })) << "the shared area is not checked";
  ASSERT_EQ(ERR_OK, Allocate(pChild, 2, 16, 0, 2, 0));
  EXPECT_EQ(ERR_OK, Call([&] { return AppFreeAreas(pChild, 0, 1); }));
  EXPECT_EQ(pChild->apArea[2].get(), nullptr);
  EXPECT_NE(pParent->apArea[1].get(), nullptr);
  EXPECT_EQ(ERR_OK, Call([&] { return AppCheckRetains(pParent); }));
}

/* ---- retain areas in the SRAM ---------------------------------------------- */

TEST_F(CmpAppAreaTest, InSramRetainsSurviveARestartAndAreClaimedAtTheBootProjectLoad) {
  Start("InSRAM");
  APPLICATION* pApp = Create("App");
  ASSERT_EQ(pApp->ulRetainType, static_cast<RTS_UI32>(RETAIN_TYPE_IN_SRAM));
  Filled(pApp, 3, 64, DA_RETAIN, 0x5A);
  EXPECT_EQ(ERR_NOT_SUPPORTED, Call([&] { return AppSaveRetainAreas(pApp); })) << "only OnPowerfail areas are written";
  Stop();  // exit keeps the block reserved

  Start("InSRAM");
  pApp = Create("App");
  ASSERT_EQ(ERR_OK, Allocate(pApp, 3, 64, DA_RETAIN, 1, 1));
  for (int i = 0; i < 64; i++) ASSERT_EQ(pApp->apArea[3].get()[i], 0x5A) << i;
  EXPECT_EQ(ERR_OK, Call([&] { return AppCheckRetains(pApp); }));
  Stop();

  // The retained data belong to another data GUID: 1290, the old block is
  // freed at the first communication cycle.
  Start("InSRAM");
  pApp = Create("App");
  EXPECT_EQ(1290, Allocate(pApp, 3, 64, DA_RETAIN, 2, 1));
  CommCycle();
  Stop();
}

TEST_F(CmpAppAreaTest, TheLoadedBootProjectsRetainsAreCheckedWithTheLoadTexts) {
  Start("InSRAM");
  APPLICATION* pApp = Create("App");
  EXPECT_EQ(ERR_OK, Call([&] { return AppCheckBootprojectRetains(pApp); }));
  EXPECT_TRUE(g_log.Has("No retain area in bootproject of application <app>App</app>"));
  ASSERT_EQ(ERR_OK, Allocate(pApp, 3, 64, DA_RETAIN, 1, 0));
  EXPECT_EQ(ERR_OK, Call([&] { return AppCheckBootprojectRetains(pApp); }));
  EXPECT_TRUE(g_log.Has("Retains matched to bootproject of application <app>App</app>"));
  pApp->DataGuid = Guid(2);
  EXPECT_EQ(1290, Call([&] { return AppCheckBootprojectRetains(pApp); }));
  EXPECT_TRUE(g_log.Has("Retains mismatch to bootproject of application <app>App</app>"));
  EXPECT_EQ(ERR_OK, Call([&] { return AppCheckRetains(pApp); })) << "the current data GUID was stamped";
  pApp->ulRetainType = RETAIN_TYPE_NONE;
  EXPECT_EQ(ERR_OK, Call([&] { return AppCheckBootprojectRetains(pApp); }));
  EXPECT_TRUE(g_log.Has("Retains deactivated of bootproject of application <app>App</app>, RetainType=None"));
}

TEST_F(CmpAppAreaTest, WithTheMismatchExceptionSettingTheLoadGoesOnWithTheMismatchBit) {
  Start("InSRAM");
  APPLICATION* pApp = Create("App");
  ASSERT_EQ(ERR_OK, Allocate(pApp, 3, 64, DA_RETAIN, 1, 0));
  Stop();
  Start("InSRAM", "Bootproject.RetainMismatch.Exception=1\r\n");
  pApp = Create("App");
  EXPECT_EQ(ERR_OK, Allocate(pApp, 3, 64, DA_RETAIN, 2, 1));
  EXPECT_NE(pApp->apArea[3].get(), nullptr);
  EXPECT_NE(pApp->ulOperatingState & PLC_STATE_RETAIN_MISMATCH, 0u);
  EXPECT_TRUE(g_log.Has("Retain mismatch detected: application=<app>App</app>, area=<area>3</area>, "
                        "size=<size>64</size>, type=<type>0x0020</type>"));
  EXPECT_EQ(ERR_OK, Call([&] { return AppCheckRetains(pApp); })) << "no check with the setting";
}

TEST_F(CmpAppAreaTest, ColdResetStampsTheNewDataGuidUnlessInException) {
  Start("InSRAM");
  APPLICATION* pApp = Create("App");
  ASSERT_EQ(ERR_OK, Allocate(pApp, 3, 64, DA_RETAIN, 1, 0));
  pApp->DataGuid = Guid(7);
  EXPECT_EQ(1290, Call([&] { return AppCheckRetains(pApp); }));
  pApp->ulOperatingState |= PLC_STATE_EXCEPTION;
  EXPECT_EQ(ERR_FAILED, Call([&] { return AppSetDataGuidInRetainArea(pApp, pApp->apArea[3].get(), DA_RETAIN); }));
  pApp->ulOperatingState &= ~PLC_STATE_EXCEPTION;
  EXPECT_EQ(ERR_OK, Call([&] { return AppSetDataGuidInRetainAreas(pApp); }));
  EXPECT_EQ(ERR_OK, Call([&] { return AppCheckRetains(pApp); }));
  EXPECT_EQ(ERR_PARAMETER, Call([] { return AppCheckRetains(nullptr); }));
}

/* ---- OnPowerfail: the retain file ------------------------------------------- */

TEST_F(CmpAppAreaTest, OnPowerfailAreasAreSavedAtExitAndRestoredAtTheLoad) {
  Start("OnPowerfail");
  APPLICATION* pApp = Create("App");
  Filled(pApp, 3, 10, DA_RETAIN, 0x31);
  Filled(pApp, 5, 20, DA_RETAIN | DA_KEEP, 0x52);
  Stop();
  EXPECT_EQ(settgtest::GetFile("App.ret").size(), 24u + 10 + 24 + 20);

  Start("OnPowerfail");
  pApp = Create("App");
  ASSERT_EQ(ERR_OK, Allocate(pApp, 5, 20, DA_RETAIN | DA_KEEP, 1, 1));
  ASSERT_EQ(ERR_OK, Allocate(pApp, 3, 10, DA_RETAIN, 1, 1));
  EXPECT_EQ(pApp->apArea[3].get()[9], 0x31);
  EXPECT_EQ(pApp->apArea[5].get()[19], 0x52);
  // Stored content that does not restore: 1288.
  APPLICATION* pOther = Create("Other");
  settgtest::PutFile("Other.ret", "");
  EXPECT_EQ(1288, Allocate(pOther, 1, 8, DA_RETAIN, 1, 1));
}

TEST_F(CmpAppAreaTest, AFailedRestoreIsLoggedAndAcceptedWithTheMismatchExceptionSetting) {
  Start("OnPowerfail", "Bootproject.RetainMismatch.Exception=1\r\n");
  APPLICATION* pApp = Create("App");
  EXPECT_EQ(ERR_OK, Allocate(pApp, 1, 8, DA_RETAIN, 1, 1));
  EXPECT_TRUE(g_log.Has("Retain restore from file failed: application=<app>App</app>, area=<area>1</area>, "
                        "size=<size>8</size>, type=<type>0x0020</type>"));
  EXPECT_NE(pApp->ulOperatingState & PLC_STATE_RETAIN_MISMATCH, 0u);
}

TEST_F(CmpAppAreaTest, NamedRetainFilesRoundTripThroughTheIecFunctions) {
  Start("InSRAM");
  APPLICATION* pApp = Create("App");
  Filled(pApp, 3, 12, DA_RETAIN, 0x13);
  Filled(pApp, 4, 8, DA_RETAIN | DA_KEEP, 0x14);
  static char szBackup[] = "Backup";  // IEC code holds it in a 32-bit field
  appretainfile_struct rec;
  rec.pApp.set(pApp);
  rec.pszFile.set(szBackup);
  rec.Result = -1;
  InTask([&] { ASSERT_TRUE(testcm::CallExport(CMPID_CmpApp, "appstoreretainsinfile", &rec)); });
  EXPECT_EQ(rec.Result, ERR_OK);
  EXPECT_EQ(settgtest::GetFile("Backup.ret").size(), 2 * 24u + 12 + 8);
  memset(pApp->apArea[3].get(), 0, 12);
  memset(pApp->apArea[4].get(), 0, 8);
  rec.Result = -1;
  InTask([&] { ASSERT_TRUE(testcm::CallExport(CMPID_CmpApp, "apprestoreretainsfromfile", &rec)); });
  EXPECT_EQ(rec.Result, ERR_OK);
  EXPECT_EQ(pApp->apArea[3].get()[11], 0x13);
  EXPECT_EQ(pApp->apArea[4].get()[7], 0x14);
  EXPECT_EQ(ERR_PARAMETER, Call([&] { return AppStoreRetainsInFile(pApp, nullptr); }));
  EXPECT_EQ(ERR_NO_OBJECT, Call([&] { return AppRestoreRetainsFromFile(pApp, "Missing"); }));
}

TEST_F(CmpAppAreaTest, AnotherBootProjectNameNamesTheRetainsWhileTheApplicationNamesItsFile) {
  Start("OnPowerfail", "App.Bootproject=Boot\r\n");
  APPLICATION* pApp = Create("App");
  ASSERT_STREQ(pApp->szBootproject, "Boot");
  ASSERT_EQ(ERR_OK, Allocate(pApp, 1, 8, DA_RETAIN, 1, 0));
  EXPECT_EQ(ERR_OK, Call([&] { return AppSaveRetainAreas(pApp); }));
  EXPECT_TRUE(settgtest::HasFile("Boot.ret"));
  settgtest::PutFile("App.ret", "x");
  EXPECT_EQ(ERR_OK, Call([&] { return AppDeleteRetainFile(pApp); }));
  EXPECT_FALSE(settgtest::HasFile("App.ret"));
  EXPECT_TRUE(settgtest::HasFile("Boot.ret"));
}

TEST_F(CmpAppAreaTest, RetainTypeNoneGivesPlainMemoryAndNoArealessCheck) {
  Start("None");
  APPLICATION* pApp = Create("App");
  ASSERT_EQ(pApp->ulRetainType, static_cast<RTS_UI32>(RETAIN_TYPE_NONE));
  EXPECT_EQ(ERR_OK, Call([&] { return AppCheckRetains(pApp); }));
  ASSERT_EQ(ERR_OK, Allocate(pApp, 1, 8, DA_RETAIN, 1, 1)) << "the boot-project flag is dropped";
  EXPECT_TRUE(g_log.Has("Retains are not stored for <name>App</name>"));
  Stop();
  Start("OnPowerfail");
  pApp = Create("App");
  EXPECT_EQ(ERR_NO_OBJECT, Call([&] { return AppCheckRetains(pApp); })) << "no retain area";
}

}  // namespace
