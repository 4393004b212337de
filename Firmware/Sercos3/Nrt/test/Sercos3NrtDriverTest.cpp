// The IP channel's network driver on the board's bus and under the
// multiplexer, before the channel itself is configured: registration,
// load and unload, control requests, polling, multicast and stop.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "QSMDFixture.h"
#include "Sercos3.h"
#include "Sercos3Nrt.h"
#include "VirtualTicker.h"
#include "muxLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

class NrtDriver : public QsmdBoard {
 protected:
  void SetUp() override {
    QsmdBoard::SetUp();
    host::vxbReset();
    InTask([] { Sercos3NrtRegister(); });
    ASSERT_NE(g_pSercos3NrtDrvCtrl, nullptr);
  }
  void TearDown() override {
    InTask([] {
      if (g_pSercos3NrtDev != nullptr && g_pSercos3NrtDrvCtrl != nullptr) {
        g_pSercos3NrtDrvCtrl->Sercos3NrtIntPending = 0;
        Sercos3NrtInstUnlink(g_pSercos3NrtDev, nullptr);
      }
    });
    host::vxbReset();
    QsmdBoard::TearDown();
  }
  static END_OBJ* End() { return &g_pSercos3NrtDrvCtrl->Sercos3NrtEndObj; }
  static int Ioctl(unsigned cmd, void* data) { return Sercos3NrtEndIoctl(End(), static_cast<int>(cmd), static_cast<char*>(data)); }
  static int IoctlValue(unsigned cmd, long v) {
    return Sercos3NrtEndIoctl(End(), static_cast<int>(cmd), reinterpret_cast<char*>(v));
  }
};

TEST_F(NrtDriver, RegistrationLoadsAndStartsTheDeviceWithItsDefaults) {
  InTask([] {
    EXPECT_STREQ(g_szSercos3NrtErrnoDesc_Sercos3NrtRegister, "SERCOS3NRT_ERR_OK");
    EXPECT_STREQ(g_szSercos3NrtErrnoDesc_Sercos3NrtMuxConnect, "SERCOS3NRT_ERR_OK");
    EXPECT_STREQ(g_szSercos3NrtErrnoDesc_Sercos3NrtEndStart, "SERCOS3NRT_ERR_OK");
    EXPECT_EQ(g_ulSercos3NrtDriverOk, 0x7u);
    EXPECT_EQ(endFindByName("serc", 0), End());
    EXPECT_EQ(End()->mib2Tbl.ifMtu, 576);
    EXPECT_EQ(End()->mib2Tbl.ifSpeed, 100000000ul);
    EXPECT_EQ(End()->flags, 0x28802 | IFF_UP | IFF_RUNNING);
    EXPECT_STREQ(End()->devObject.name, "serc");
    EXPECT_EQ(g_pSercos3NrtDrvCtrl->Sercos3NrtCaps.cap_enabled, 0x8u);
    // The first pass of a load only names the driver.
    END_OBJ* list[16];
    const int n = muxEndListGet(list, 16);
    char ac[8] = "";
    EXPECT_EQ(Sercos3NrtEndLoad(ac, g_pSercos3NrtDev), nullptr);
    EXPECT_EQ(std::memcmp(ac, "serc", 5), 0);
    EXPECT_EQ(muxEndListGet(list, 16), n);
    EXPECT_EQ(Sercos3NrtEndLoad(nullptr, g_pSercos3NrtDev), nullptr);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtEndLoad, SERCOS3NRT_ERR_PARAMETER);
  });
}

TEST_F(NrtDriver, MtuIsBoundedByTheLargestFrame) {
  InTask([] {
    const struct {
      long lMtu;
      int lResult;
    } aCases[] = {{0, EINVAL}, {1501, EINVAL}, {-1, EINVAL}, {1500, 0}, {1, 0}};
    for (const auto& c : aCases) {
      EXPECT_EQ(IoctlValue(EIOCSIFMTU, c.lMtu), c.lResult) << c.lMtu;
      if (c.lResult == 0) {
        uint16_t uw = 0;
        EXPECT_EQ(Sercos3NrtEndGetMTU(&uw), 0);
        EXPECT_EQ(uw, c.lMtu);
        EXPECT_STREQ(g_szSercos3NrtErrnoDesc_Sercos3NrtEndGetMTU, "lRet");
      }
    }
    EXPECT_EQ(Sercos3NrtEndGetMTU(nullptr), SERCOS3NRT_ERR_PARAMETER);
  });
}

TEST_F(NrtDriver, JumboFramesAllowNineThousand) {
  InTask([] {
    Sercos3NrtInstUnlink(g_pSercos3NrtDev, nullptr);
    host::vxbReset();
    host::vxbParamSet("serc", 0, "jumboEnable", 1);
    Sercos3NrtRegister();
    ASSERT_NE(g_pSercos3NrtDrvCtrl, nullptr);
    EXPECT_EQ(g_pSercos3NrtDrvCtrl->Sercos3NrtMaxMtu, 9000);
    EXPECT_EQ(g_pSercos3NrtDrvCtrl->Sercos3NrtCaps.cap_available, 0x28u);
    EXPECT_EQ(IoctlValue(EIOCSIFMTU, 9000), 0);
    EXPECT_EQ(IoctlValue(EIOCSIFMTU, 9001), EINVAL);
  });
}

TEST_F(NrtDriver, UnloadIsRefusedWhileUpAndUnlinkFreesTheRecord) {
  InTask([] {
    EXPECT_EQ(Sercos3NrtEndUnload(End()), ERROR);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtEndUnload, SERCOS3NRT_ERR_IFUP);
    EXPECT_STREQ(g_szSercos3NrtErrnoDesc_Sercos3NrtEndUnload, "SERCOS3NRT_ERR_IFUP");
    EXPECT_EQ(errnoGet(), SERCOS3NRT_ERR_IFUP);
    EXPECT_EQ(Sercos3NrtEndStop(End()), OK);
    EXPECT_EQ(Sercos3NrtEndUnload(End()), EALREADY);
    EXPECT_EQ(Sercos3NrtInstUnlink(g_pSercos3NrtDev, nullptr), OK);
    EXPECT_EQ(g_pSercos3NrtDrvCtrl, nullptr);
    EXPECT_EQ(endFindByName("serc", 0), nullptr);
    uint16_t uw;
    EXPECT_EQ(Sercos3NrtEndGetMTU(&uw), SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED);
  });
}

TEST_F(NrtDriver, BeforeTheChannelIsConfiguredNothingIsSentOrPosted) {
  InTask([] {
    NET_POOL_ID pool = End()->pNetPool;
    const int lFree = endPoolFreeCount(pool);
    M_BLK_ID m = netTupleGet(pool, 60, M_DONTWAIT, MT_DATA, 1);
    ASSERT_NE(m, nullptr);
    m->mBlkHdr.mLen = 60;
    EXPECT_EQ(Sercos3NrtEndSend(End(), m), ERROR);
    EXPECT_STREQ(g_szSercos3NrtErrnoDesc_Sercos3NrtEndSend, "SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED");
    EXPECT_EQ(endPoolFreeCount(pool), lFree);
    EXPECT_EQ(Sercos3NrtEndSend(End(), nullptr), ERROR);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtEndSend, SERCOS3NRT_ERR_PARAMETER);

    const unsigned ulPosted = host::netJobQueuePosted();
    Sercos3NrtEndInt(g_pSercos3NrtDrvCtrl);
    EXPECT_EQ(host::netJobQueuePosted(), ulPosted);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtEndInt, SERCOS3NRT_ERR_NRTDRIVER_NOT_STARTED);
    Sercos3NrtEndInt(nullptr);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtEndInt, SERCOS3NRT_ERR_PARAMETER);

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Sercos3NrtConfig(), -4);
    ::testing::internal::GetCapturedStdout();
  });
}

TEST_F(NrtDriver, ControlRequestsAnswerAsTheirTable) {
  InTask([] {
    EXPECT_EQ(Ioctl(EIOCGFLAGS, nullptr), EINVAL);
    EXPECT_EQ(Ioctl(EIOCSIFCAP, nullptr), ENOTSUP);
    EXPECT_EQ(Ioctl(0x12345678u, nullptr), EINVAL);
    SERCOS3NRT_RCVJOBQ_INFO q{0, {nullptr}};
    EXPECT_EQ(Ioctl(EIOCGRCVJOBQ, &q), ENOSPC);
    EXPECT_EQ(q.numRcvJobQs, 1u);
    EXPECT_EQ(Ioctl(EIOCGRCVJOBQ, &q), 0);
    EXPECT_EQ(q.qIds[0], netJobQueueId);
    SERCOS3NRT_MEDIA media{};
    EXPECT_EQ(Ioctl(EIOCGIFMEDIA, &media), 0);
    EXPECT_EQ(media.endMediaActive, 0x22u);
    EXPECT_EQ(media.endMediaStatus, 3u);
    EXPECT_EQ(Ioctl(EIOCGIFMEDIA, nullptr), EINVAL);
    // The media list: a list too short gets its length; exactly one entry
    // is copied.
    struct {
      END_MEDIALIST list;
      uint32_t ulGuard;
    } l{{0, 0, {0}}, 0xA5A5A5A5u};
    EXPECT_EQ(Ioctl(EIOCGMEDIALIST, &l.list), ENOSPC);
    EXPECT_EQ(l.list.endMediaListLen, 1);
    EXPECT_EQ(Ioctl(EIOCGMEDIALIST, &l.list), 0);
    EXPECT_EQ(l.list.endMediaList[0], 0x22u);
    EXPECT_EQ(l.ulGuard, 0xA5A5A5A5u);
    END_MEDIALIST* pDrv = g_pSercos3NrtDrvCtrl->Sercos3NrtMediaList;
    pDrv->endMediaListLen = 0;
    EXPECT_EQ(Ioctl(EIOCGMEDIALIST, &l.list), ENOTSUP);
    pDrv->endMediaListLen = 1;
    // Flags: a negative value clears what it lacks.
    int flags = 0;
    EXPECT_EQ(IoctlValue(EIOCSFLAGS, IFF_PROMISC), 0);
    EXPECT_EQ(Ioctl(EIOCGFLAGS, &flags), 0);
    EXPECT_TRUE(flags & IFF_PROMISC);
    EXPECT_EQ(IoctlValue(EIOCSFLAGS, ~IFF_PROMISC), 0);
    EXPECT_EQ(Ioctl(EIOCGFLAGS, &flags), 0);
    EXPECT_FALSE(flags & IFF_PROMISC);
    EXPECT_TRUE(flags & IFF_UP);
    const uint8_t mac[6] = {0, 0x11, 0x22, 0x33, 0x44, 0};
    uint8_t back[6] = {};
    EXPECT_EQ(Ioctl(EIOCSADDR, const_cast<uint8_t*>(mac)), 0);
    EXPECT_EQ(Ioctl(EIOCGADDR, back), 0);
    EXPECT_EQ(std::memcmp(mac, back, 6), 0);
  });
}

TEST_F(NrtDriver, PollingIsRefusedAndTheFrameFreed) {
  InTask([] {
    NET_POOL_ID pool = End()->pNetPool;
    const int lFree = endPoolFreeCount(pool);
    EXPECT_EQ(Ioctl(EIOCPOLLSTART, nullptr), 0);
    M_BLK_ID m = netTupleGet(pool, 60, M_DONTWAIT, MT_DATA, 1);
    EXPECT_EQ(Sercos3NrtEndSend(End(), m), ERROR);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtEndSend, SERCOS3NRT_ERR_POLLING_NOT_DISABLED);
    EXPECT_EQ(endPoolFreeCount(pool), lFree);
    m = netTupleGet(pool, 60, M_DONTWAIT, MT_DATA, 1);
    EXPECT_EQ(Sercos3NrtEndPollSend(End(), m), ERROR);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtEndPollSend, SERCOS3NRT_ERR_NOTIMPLEMENTED);
    EXPECT_EQ(Sercos3NrtEndPollReceive(End(), m), ERROR);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtEndPollReceive, SERCOS3NRT_ERR_NOTIMPLEMENTED);
    EXPECT_EQ(Ioctl(EIOCPOLLSTOP, nullptr), 0);
    EXPECT_EQ(Sercos3NrtEndPollSend(End(), m), ERROR);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtEndPollSend, SERCOS3NRT_ERR_POLLING_NOT_ENABLED);
    netMblkClChainFree(m);  // polled operations leave the frame with the caller
    EXPECT_EQ(endPoolFreeCount(pool), lFree);
  });
}

TEST_F(NrtDriver, MulticastAddressesAreKeptOnlyWhileUp) {
  InTask([] {
    char addr[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
    EXPECT_EQ(Sercos3NrtEndStop(End()), OK);
    EXPECT_EQ(Sercos3NrtEndMCastAddrAdd(End(), addr), OK);
    EXPECT_EQ(End()->multiList.count, 0);
    EXPECT_EQ(Sercos3NrtEndStart(End()), OK);
    EXPECT_EQ(Sercos3NrtEndMCastAddrAdd(End(), addr), OK);
    EXPECT_EQ(Sercos3NrtEndMCastAddrAdd(End(), addr), OK);
    EXPECT_EQ(End()->nMulti, 1);
    char table[12];
    MULTI_TABLE t{sizeof table, table};
    EXPECT_EQ(Sercos3NrtEndMCastAddrGet(End(), &t), OK);
    EXPECT_EQ(t.len, 6);
    EXPECT_EQ(Sercos3NrtEndMCastAddrDel(End(), addr), OK);
    EXPECT_EQ(End()->nMulti, 1);  // still referenced once
    EXPECT_EQ(Sercos3NrtEndMCastAddrDel(End(), addr), OK);
    EXPECT_EQ(End()->nMulti, 0);
  });
}

TEST_F(NrtDriver, StopGivesUpWaitingForAJobAfterTenThousandTicks) {
  InTask([] {
    VirtualTicker ticker;
    g_pSercos3NrtDrvCtrl->Sercos3NrtRxPending = 1;  // a job that never ends
    ::testing::internal::CaptureStdout();
    const ULONG ulStart = tickGet();
    EXPECT_EQ(Sercos3NrtEndStop(End()), OK);
    const ULONG ulTicks = tickGet() - ulStart;
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_GE(ulTicks, 10000u);
    EXPECT_LE(ulTicks, 10100u);
    EXPECT_NE(out.find("serc0: timed out waiting for job to complete"), std::string::npos) << out;
    EXPECT_FALSE(End()->flags & IFF_UP);
    g_pSercos3NrtDrvCtrl->Sercos3NrtRxPending = 0;
  });
}

}  // namespace

namespace {

TEST_F(NrtDriver, LinkChangesOfTheMediaAreNotifiedWhileUp) {
  InTask([] {
    sercos3nrt_drv_ctrl* p = g_pSercos3NrtDrvCtrl;
    host::miiBusStatusSet(p->Sercos3NrtMiiBus, IFM_AVALID);
    EXPECT_EQ(Sercos3NrtLinkUpdate(g_pSercos3NrtDev), OK);
    EXPECT_EQ(host::muxLinkState(End()), 0);
    // The bus without PHY reports no 100BASE-TX medium: 10 Mbit/s.
    host::miiBusStatusSet(p->Sercos3NrtMiiBus, IFM_AVALID | IFM_ACTIVE);
    EXPECT_EQ(Sercos3NrtLinkUpdate(g_pSercos3NrtDev), OK);
    EXPECT_EQ(host::muxLinkState(End()), 1);
    EXPECT_EQ(End()->mib2Tbl.ifSpeed, 10000000ul);
    EXPECT_EQ(Sercos3NrtLinkUpdate(nullptr), ERROR);
  });
}

}  // namespace

namespace {

TEST_F(NrtDriver, RegisteredBeforeTheNetworkIsUpTheDeviceConnectsWhenItComesUp) {
  InTask([] {
    Sercos3NrtInstUnlink(g_pSercos3NrtDev, nullptr);
    host::vxbReset();
    host::vxbNetworkSetUp(false);
    Sercos3NrtRegister();
    ASSERT_NE(g_pSercos3NrtDrvCtrl, nullptr);
    EXPECT_EQ(endFindByName("serc", 0), nullptr);
    EXPECT_EQ(usrNetEndDevStart(), OK);
    EXPECT_EQ(endFindByName("serc", 0), End());
    EXPECT_TRUE(End()->flags & IFF_UP);
  });
}

}  // namespace
