// Time base on the virtual clock: the counters at 4000 Hz with the
// restarting time-stamp counter, monotony across ticks and counter
// restarts, the 32-bit millisecond wrap over a 64-bit tick count, tick
// rate changes, and replacement counters limited to registered functions.
#include "SysTime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "CmpSettings.h"
#include "SysInt.h"
#include "SysSem.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "symLib.h"
#include "sysLib.h"
#include "tickLib.h"

namespace {

std::map<std::string, std::string> g_settings;
struct SettingsDouble final : public ICmpSettings {
  RTS_I32 AddRef(IBase*) override { return 1; }
  RTS_I32 Release(IBase*) override { return 1; }
  void* QueryInterface(IBase*, ITFID, RTS_RESULT* r) override {
    if (r != nullptr) *r = ERR_OK;
    return this;
  }
  RTS_RESULT ISettgSetDatabaseName(const char*) override { return ERR_OK; }
  RTS_RESULT ISettgSetOptions(int) override { return ERR_OK; }
  int ISettgIsOptionSplitDatabases(void) override { return 0; }
  RTS_RESULT ISettgGetIntValue(const char*, const char*, RTS_I32*, int, int) override { return ERR_FAILED; }
  RTS_RESULT ISettgSetIntValue(const char*, const char*, RTS_I32, int) override { return ERR_FAILED; }
  RTS_RESULT ISettgGetStringValue(const char* pszSection, const char* pszKey, char* pszValue, int* piLen,
                                  const char* pszDefault, int) override {
    auto it = g_settings.find(std::string(pszSection) + "." + pszKey);
    const char* v = it != g_settings.end() ? it->second.c_str() : pszDefault;
    snprintf(pszValue, static_cast<size_t>(*piLen), "%s", v);
    return it != g_settings.end() ? ERR_OK : ERR_FAILED;
  }
  RTS_RESULT ISettgSetStringValue(const char*, const char*, const char*, int) override { return ERR_FAILED; }
  RTS_RESULT ISettgGetWStringValue(const char*, const char*, RTS_WCHAR*, int*, const RTS_WCHAR*, int) override {
    return ERR_FAILED;
  }
  RTS_RESULT ISettgSetWStringValue(const char*, const char*, const RTS_WCHAR*, int) override { return ERR_FAILED; }
  RTS_RESULT ISettgRemoveKey(const char*, const char*) override { return ERR_FAILED; }
};
SettingsDouble g_settingsDouble;
IBase* CreateSettings(CLASSID, RTS_RESULT*) { return &g_settingsDouble; }

void Load(int iRate = 4000) {
  ASSERT_EQ(OK, sysClkRateSet(iRate));
  testcm::Reset();
  testcm::AddClass(CLASSID_CCmpSettings, CreateSettings);
  ASSERT_EQ(ERR_OK, testcm::Load({SysSem__Entry, SysInt__Entry, SysTime__Entry}));
  testcm::CallHook(CH_INIT_SYSTEM);
  testcm::CallHook(CH_INIT2);
}

RTS_UI64 Us() {
  RTS_UI64 t = 0;
  EXPECT_EQ(ERR_OK, SysTimeGetUs(&t));
  return t;
}

RTS_UI64 Ns() {
  RTS_UI64 t = 0;
  EXPECT_EQ(ERR_OK, SysTimeGetNs(&t));
  return t;
}

TEST(SysTime, RestartingCounterIsUsedAt4000Hz) {
  testcm::InTask([] {
    Load();
    EXPECT_EQ(SYSTIME_MODE_RESTART, SysTimeOSGetTimestampMode());
    // The board's counter restarts at every tick: its period is one tick.
    EXPECT_EQ(sysTimestampFreq() / 4000, sysTimestampPeriod());
  });
}

TEST(SysTime, CountersAdvanceTogetherAndNeverRunBackwards) {
  testcm::InTask([] {
    Load();
    RTS_UI64 us0 = Us(), ns0 = Ns();
    RTS_UI32 ms0 = SysTimeGetMs();
    RTS_UI64 lastUs = us0, lastNs = ns0;
    for (int i = 0; i < 3000; i++) {
      RTS_UI64 us = Us(), ns = Ns();
      ASSERT_GE(us, lastUs) << i;
      ASSERT_GE(ns, lastNs) << i;
      ASSERT_GE(ns / 1000, us) << i;
      lastUs = us;
      lastNs = ns;
      if (i % 7 == 6) host::vclockAdvance(1);  // the counter restarts
    }
    // 3000 / 7 ticks went by; then one second more.
    host::vclockAdvance(4000);
    RTS_UI64 us1 = Us();
    RTS_UI32 ms1 = SysTimeGetMs();
    RTS_UI64 ticks = 3000 / 7 + 4000;
    EXPECT_NEAR(static_cast<double>(ticks * 250), static_cast<double>(us1 - us0), 250.0);
    EXPECT_NEAR(static_cast<double>(ticks / 4), static_cast<double>(static_cast<RTS_UI32>(ms1 - ms0)), 1.0);
    // Milliseconds follow the tick count: tick / 4 at 4000 Hz.
    EXPECT_EQ(static_cast<RTS_UI32>(tick64Get() / 4), SysTimeGetMs());
  });
}

TEST(SysTime, MillisecondsWrapAt32BitsWhileMicrosecondsGoOn) {
  testcm::InTask([] {
    Load();
    // 2^32 ms less 10 ms: the tick count is past 32 bits already.
    const RTS_UI64 ticks = (0x100000000ull - 10) * 4;
    tickSet(static_cast<ULONG>(ticks));
    RTS_UI32 ms1 = SysTimeGetMs();
    RTS_UI64 us1 = Us();
    EXPECT_EQ(0xFFFFFFF6u, ms1);
    EXPECT_GE(us1, ticks * 250);
    host::vclockAdvance(80);
    RTS_UI32 ms2 = SysTimeGetMs();
    RTS_UI64 us2 = Us();
    EXPECT_EQ(10u, ms2);
    EXPECT_EQ(20u, static_cast<RTS_UI32>(ms2 - ms1));
    EXPECT_NEAR(20000.0, static_cast<double>(us2 - us1), 250.0);
    tickSet(0);
  });
}

TEST(SysTime, TickRateChangeContinuesWhereTimeWas) {
  testcm::InTask([] {
    Load();
    host::vclockAdvance(400);
    RTS_UI64 us0 = Us();
    RTS_UI32 ms0 = SysTimeGetMs();
    ASSERT_EQ(OK, sysClkRateSet(1000));
    ASSERT_EQ(ERR_OK, SysTimeUpdateTickRate());
    RTS_UI64 us1 = Us();
    EXPECT_GE(us1, us0);
    EXPECT_LT(us1 - us0, 1000u);
    host::vclockAdvance(1000);
    RTS_UI64 us2 = Us();
    EXPECT_NEAR(1e6, static_cast<double>(us2 - us1), 1000.0);
    EXPECT_NEAR(1000.0, static_cast<double>(static_cast<RTS_UI32>(SysTimeGetMs() - ms0)), 1.0);
    ASSERT_EQ(OK, sysClkRateSet(4000));
    ASSERT_EQ(ERR_OK, SysTimeUpdateTickRate());
    EXPECT_GE(Us(), us2);
  });
}

RTS_UI64* g_pSeen;
int g_iCustomCalls;
RTS_RESULT CustomUs(RTS_UI64* p) {
  g_pSeen = p;
  g_iCustomCalls++;
  return 0x77;
}

TEST(SysTime, ReplacementCountersAreOnlyRegisteredFunctions) {
  testcm::InTask([] {
    g_settings.clear();
    Load();
    EXPECT_EQ(ERR_PARAMETER, SysTimeGetUs(nullptr));
    EXPECT_EQ(ERR_PARAMETER, SysTimeGetNs(nullptr));

    // A name of any firmware function is not taken.
    g_settings["SysTime.VxWorks.CustomSysTimeGetUs"] = "SysTimeGetMs";
    g_settings["SysTime.VxWorks.CustomSysTimeGetNs"] = "taskSpawn";
    Load();
    EXPECT_EQ(ERR_PARAMETER, SysTimeGetUs(nullptr));
    EXPECT_EQ(ERR_PARAMETER, SysTimeGetNs(nullptr));

    ASSERT_EQ(ERR_OK, SysTimeRegisterCustomFunction("BoardUs", CustomUs));
    EXPECT_EQ(ERR_DUPLICATE, SysTimeRegisterCustomFunction("BoardUs", CustomUs));
    EXPECT_EQ(ERR_PARAMETER, SysTimeRegisterCustomFunction("", CustomUs));
    EXPECT_EQ(ERR_PARAMETER, SysTimeRegisterCustomFunction("x", nullptr));
    g_settings["SysTime.VxWorks.CustomSysTimeGetUs"] = "BoardUs";
    Load();
    g_iCustomCalls = 0;
    g_pSeen = reinterpret_cast<RTS_UI64*>(1);
    EXPECT_EQ(0x77u, SysTimeGetUs(nullptr));
    EXPECT_EQ(nullptr, g_pSeen);
    EXPECT_EQ(1, g_iCustomCalls);
    EXPECT_EQ(ERR_PARAMETER, SysTimeGetNs(nullptr));
    EXPECT_EQ(ERR_OK, SysTimeUnregisterCustomFunction("BoardUs"));
    EXPECT_EQ(ERR_PARAMETER, SysTimeGetUs(nullptr));
    g_settings.clear();
  });
}

TEST(SysTime, IecWrappersAndObject) {
  testcm::InTask([] {
    Load();
    auto pfMs = reinterpret_cast<void (*)(systimegetms_struct*)>(testcm::Export(CMPID_SysTime, "systimegetms"));
    auto pfUs = reinterpret_cast<void (*)(systimegetus_struct*)>(testcm::Export(CMPID_SysTime, "systimegetus"));
    ASSERT_TRUE(pfMs && pfUs);
    systimegetms_struct ms{};
    pfMs(&ms);
    EXPECT_EQ(SysTimeGetMs(), ms.SysTimeGetMs);
    static RTS_UI64 s_t;
    systimegetus_struct us{};
    us.pTime.set(&s_t);
    pfUs(&us);
    EXPECT_EQ(ERR_OK, us.SysTimeGetUs);
    EXPECT_GT(s_t, 0u);
    ISysTime* p = testcm::Get<ISysTime>(CLASSID_CSysTime, ITFID_ISysTime);
    ASSERT_NE(nullptr, p);
    RTS_UI64 t = 0;
    EXPECT_EQ(ERR_OK, p->ISysTimeGetNs(&t));
    EXPECT_GE(t, s_t * 1000);
  });
}

// A time-stamp driver the test steps by hand: 1 MHz, restarting every
// tick at 4000 Hz (250 counts).
UINT32 g_ulCount;
UINT32 FakeFreq() { return 1000000; }
UINT32 FakePeriod() { return 250; }
UINT32 FakeLock() { return g_ulCount; }
const char* const kFakeNames[] = {"sysTimestampFreq", "sysTimestampPeriod", "sysTimestampLock"};

// The counter restarted for a tick the tick count never got: the missed
// period is added to the offset for good, not hidden by holding the
// time still.
TEST(SysTime, MissedTickGrowsTheOffsetByOnePeriod) {
  testcm::InTask([] {
    void* fakes[] = {reinterpret_cast<void*>(&FakeFreq), reinterpret_cast<void*>(&FakePeriod),
                     reinterpret_cast<void*>(&FakeLock)};
    for (int i = 0; i < 3; i++)
      ASSERT_EQ(OK, symAdd(sysSymTbl, kFakeNames[i], static_cast<char*>(fakes[i]), SYM_TEXT | SYM_GLOBAL, 0));
    Load();
    EXPECT_EQ(SYSTIME_MODE_RESTART, SysTimeOSGetTimestampMode());
    const RTS_UI64 t = tick64Get() * 250;
    struct Step {
      int ticks;        // the clock advances first
      UINT32 count;     // then the counter reads this
      RTS_UI64 expect;  // microseconds past t
    } steps[] = {
        {0, 200, 200},
        {0, 10, 10 + 250},        // restarted, its tick not counted: missed
        {0, 30, 30 + 250},
        {1, 20, 250 + 20 + 250},  // the next tick: the offset stays
        {1, 0, 500 + 250},
    };
    for (const Step& st : steps) {
      host::vclockAdvance(st.ticks);
      g_ulCount = st.count;
      EXPECT_EQ(t + st.expect, Us()) << st.count;
    }
    for (const char* pszName : kFakeNames) symRemove(sysSymTbl, pszName, SYM_TEXT | SYM_GLOBAL);
    Load();
  });
}

}  // namespace
