// The master's extern service channel of phase 2 as the Part's token
// (given when lent, one holder at a time), its IEC switches of the debug
// log and the log line of one service transfer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Sercos.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

struct Reserver {
  CL_Sercos* pMaster;
  int32_t lMs;
  int lResult = 1;
  volatile bool bDone = false;
  static int Run(Reserver* p) {
    p->lResult = p->pMaster->ServiceChannelExternCP2Reserve(p->lMs);
    p->bDone = true;
    return 0;
  }
  void Spawn(int lPriority) {
    ASSERT_NE(taskSpawn("tReserve", lPriority, 0, 20000,
                        reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(&Run)),
                        static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(this))),
              ERROR);
  }
};

TEST(SercosExternChannel, ReservationsFollowTheToken) {
  host::runInTaskFn([] {
    CL_Sercos m;
    EXPECT_EQ(m.ServiceChannelExternCP2Reserve(100), CL_Sercos::kErrChannel);  // not lent yet: at once
    m.ServiceChannelExternCP2Enable();
    ASSERT_EQ(m.ServiceChannelExternCP2Reserve(0), 0);
    // Held: a second reserve of 100 ms times out with -1.
    Reserver r{&m, 100};
    r.Spawn(90);
    host::vclockAdvance(static_cast<uint64_t>(sysClkRateGet() / 10 + 1));
    ASSERT_TRUE(r.bDone);
    EXPECT_EQ(r.lResult, -1);
    // A reserve waiting while the channel is closed: the holder's release
    // wakes it, and it is refused.
    Reserver w{&m, 4000};
    w.Spawn(90);
    m.ServiceChannelExternCP2Enable(false);
    EXPECT_FALSE(w.bDone);
    m.ServiceChannelExternCP2Release();  // the waiter runs above this task
    ASSERT_TRUE(w.bDone);
    EXPECT_EQ(w.lResult, CL_Sercos::kErrChannel);
    // Lent again, the token is given again: a reserve succeeds at once.
    m.ServiceChannelExternCP2Enable();
    EXPECT_EQ(m.ServiceChannelExternCP2Reserve(0), 0);
    m.ServiceChannelExternCP2Release();
    // Closing takes the token back; a release after it gives nothing.
    EXPECT_EQ(m.ServiceChannelExternCP2Disable(), 0);
    m.ServiceChannelExternCP2Release();
    EXPECT_EQ(m.ServiceChannelExternCP2Reserve(0), CL_Sercos::kErrChannel);
  });
}

TEST(SercosDebugLog, SwitchesNeedAMaster) {
  ASSERT_EQ(g_pSercos, nullptr);
  EXPECT_EQ(CL_Sercos::SercosEnableDbg(), -1);
  EXPECT_EQ(CL_Sercos::SercosDisableDbg(), -1);
  host::runInTaskFn([] {
    CL_Sercos m;
    testing::internal::CaptureStdout();
    EXPECT_EQ(CL_Sercos::SercosDisableDbg(), -1);
    EXPECT_EQ(CL_Sercos::SercosEnableDbg(), 0);
    EXPECT_EQ(CL_Sercos::SercosEnableDbg(), -1);
    EXPECT_EQ(CL_Sercos::SercosDisableDbg(), 0);
    const std::string s = testing::internal::GetCapturedStdout();
    EXPECT_NE(s.find("Sercos Debug task is already stopped!"), std::string::npos);
    EXPECT_NE(s.find("Sercos Debug task is already running!"), std::string::npos);
  });
}

TEST(SercosDebugLog, OneTransferIsOneLine) {
  uint16_t auw[CL_Sercos::kDebugMsgBytes / 2] = {};
  char ac[CL_Sercos::kDebugLineMax + 1];
  struct Case {
    uint16_t uwIDN, uwFlags, uwValue, uwLength;
    const char* pcLine;
  } aCases[] = {
      {0x8010, 1, 3, 4, "P0016,R,3,0004,12345678\r\n"},
      {47, 0, 7, 2, "S0047,W,7,0002,1234\r\n"},
      {0x8801, 1, 0, 0, "P0001,R,0,0000,\r\n"},  // the number keeps 11 bits
  };
  for (const Case& c : aCases) {
    auw[0] = c.uwIDN;
    auw[1] = c.uwFlags;
    auw[2] = c.uwValue;
    auw[3] = c.uwLength;
    auw[4] = 0x1234;
    auw[5] = 0x5678;
    ASSERT_NE(CL_Sercos::DebugServiceLine(auw, sizeof auw, ac), 0u);
    EXPECT_STREQ(ac, c.pcLine);
  }
  // A record of another size is dropped.
  EXPECT_EQ(CL_Sercos::DebugServiceLine(auw, 519, ac), 0u);
  // The longest data end within 511 characters, still with CR LF.
  auw[3] = 0xFFFF;
  const size_t n = CL_Sercos::DebugServiceLine(auw, sizeof auw, ac);
  EXPECT_LE(n, CL_Sercos::kDebugLineMax);
  EXPECT_EQ(std::string(ac + n - 2), "\r\n");
}

// The master's parameters refuse values outside their limits and keep
// theirs; defaults as constructed.
TEST(SercosMasterParameters, ValuesOutsideTheLimitsAreRefused) {
  host::runInTaskFn([] {
    CL_Sercos m;
    EXPECT_EQ(m.GetPhase(), -1);
    struct Case {
      int32_t lPar;
      int32_t lValue;
      int32_t lResult;
      int32_t* plVar;
      int32_t lAfter;
    } aCases[] = {
        {0x0201000F, 4, -103, &m.m_lBaudRate, 1},   {0x0201000F, -1, -103, &m.m_lBaudRate, 1},
        {0x02010002, 0, -103, &m.m_lIntensity, 1},  {0x02010002, 5, -103, &m.m_lIntensity, 1},
        {0x02010011, 100, -103, &m.m_lEndAddress, 25}, {0x02010011, 30, 0, &m.m_lEndAddress, 30},
        {0x02010002, 3, 0, &m.m_lIntensity, 3},
    };
    for (const Case& c : aCases) {
      int32_t l = c.lValue;
      EXPECT_EQ(m.SchreibPar(c.lPar, &l), c.lResult) << std::hex << c.lPar << " " << std::dec << c.lValue;
      EXPECT_EQ(*c.plVar, c.lAfter) << std::hex << c.lPar;
    }
    EXPECT_STREQ(m.m_szScanStatus, "idle");
    EXPECT_STREQ(m.m_szRingStatus, "OK");
    EXPECT_EQ(m.m_lCycleTime, 1);
  });
}

// A table whose second buffer cannot be had is given back whole (the
// leak checker of the sanitizer builds sees what stays).
TEST(SercosUploadDownload, AFailingBufferLeavesNothingBehind) {
  uint8_t* (*pfnSaved)(uint16_t) = CL_Sercos::m_pfnNewUploadBuffer;
  static int s_lCalls;
  s_lCalls = 0;
  CL_Sercos::m_pfnNewUploadBuffer = [](uint16_t uwSize) -> uint8_t* {
    return ++s_lCalls == 2 ? nullptr : new uint8_t[uwSize]();
  };
  EXPECT_EQ(CL_Sercos::InitUploadDownload(nullptr, 3, 16), nullptr);
  EXPECT_EQ(s_lCalls, 2);
  CL_Sercos::m_pfnNewUploadBuffer = pfnSaved;
  T_UploadDownload* p = CL_Sercos::InitUploadDownload(nullptr, 3, 16);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(p[i].pucBuffer.get(), nullptr);
    EXPECT_EQ(p[i].pucBuffer.get()[15], 0);
    EXPECT_EQ(p[i].ulWord0, 0u);
  }
  CL_Sercos::DoneUploadDownload(3, p);
}

}  // namespace
