// The telegram protocol on fei0: the frames it builds and sends, the
// addresses it resolves, and what the receive routine and the receive
// task make of the frames other controllers send: queued while the clock
// state is 0, dispatched in arrival order, unknown and malformed
// telegrams dropped.
#include "SyncCommProt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "Board.h"
#include "DebugLogLines.h"
#include "Kel7Parameter.h"
#include "SegmentMember.h"
#include "SimEthernet.h"
#include "SyncBench.h"
#include "ipcomNet.h"
#include "jobQueueLib.h"
#include "sysLib.h"

namespace {

using Mac = std::vector<uint8_t>;

Mac MacOf(const uint8_t* p) { return Mac(p, p + 6); }

uint16_t FreePort() {
  Member m;
  return m.port();
}

constexpr uint8_t kOtherMac[6] = {0x02, 0x54, 0x34, 0x00, 0x01, 0x07};

// The protocol's debug log lines (module 68, submodule 14) while it lives.
class DebugLines : public DebugLogLines {
 public:
  DebugLines() : DebugLogLines(68, 14) {}
  std::string Take() {
    std::string s;
    for (const std::string& l : Lines()) s += l;
    return s;
  }
};

using SyncProt = SyncBench;

TEST_F(SyncProt, ProtocolVersionAnswerIsTheThirtyByteFrameToTheRequester) {
  m_pSync->RequestTel(SYNC_PROT_VER_TEL_CODE, kPeerMac);
  Cycle();
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  std::vector<uint8_t> want(kPeerMac, kPeerMac + 6);
  want.insert(want.end(), m_abOwn, m_abOwn + 6);
  want.insert(want.end(), {0x81, 0x00, 0xE0, 0x00, 0x90, 0x00, 0x01, 0x01, 0x01, 0x00, 0x02, 0x00, 0x0C, 0x00, 0x02,
                           0x00, 0x01, 0x01});
  EXPECT_EQ(sent[0], want);
  EXPECT_EQ(m_pSync->m_uwRequestedTel, 0);
}

// Every telegram of any type takes the next counter value, 65535 is
// followed by 0, and a telegram that finds no buffer still uses one.
TEST_F(SyncProt, CounterGrowsOverEveryTypeWrapsAndIsUsedUpByAFailedSend) {
  Prot()->SetTelCnt(65533);
  const SyncDataPublisherConfig stConfig{3, 4, 5};
  int32_t lSent = -1;
  host::runInTaskFn([&] { lSent = Prot()->SendTelegram("224.100.1.0", &stConfig); });
  EXPECT_EQ(lSent, 0);
  m_pSync->RequestTel(SYNC_PROT_VER_TEL_CODE, kPeerMac);
  Cycle();
  m_pSync->RequestTel(SYNC_CRT_STATE_TEL_CODE, kPeerMac);
  Cycle();
  DrainPool();
  m_pSync->RequestTel(SYNC_PROT_VER_TEL_CODE, kPeerMac);
  Cycle();
  host::runInTaskFn([&] { lSent = Prot()->SendTelegram("224.100.1.0", &stConfig); });
  EXPECT_EQ(lSent, CL_SyncCommProt::kErrNoBuffer);
  RefillPool();
  m_pSync->RequestTel(SYNC_PROT_VER_TEL_CODE, kPeerMac);
  Cycle();
  std::vector<uint16_t> counters, codes;
  for (const auto& f : Sent()) {
    counters.push_back(static_cast<uint16_t>(f[20] | f[21] << 8));
    codes.push_back(static_cast<uint16_t>(f[24] | f[25] << 8));
  }
  EXPECT_EQ(counters, (std::vector<uint16_t>{65534, 65535, 0, 3}));
  EXPECT_EQ(codes, (std::vector<uint16_t>{9, 12, 13, 12}));
}

TEST_F(SyncProt, SendsNothingWhileNotAttached) {
  host::runInTaskFn([this] { Prot()->ShutDownSyncCommProt(); });
  const SyncDataMasterRequest st{12};
  int32_t l = 0;
  host::runInTaskFn([&] { l = Prot()->SendTelegram("224.100.1.0", &st); });
  EXPECT_EQ(l, -1);
  EXPECT_TRUE(Sent().empty());
}

struct AddressCase {
  const char* pcAddress;
  uint8_t abEther[6];
};

// Groups and broadcast are computed: no ARP, no cache entry.
TEST_F(SyncProt, GroupAndBroadcastAddressesAreComputed) {
  const AddressCase cases[] = {
      {"224.100.1.0", {0x01, 0x00, 0x5E, 0x64, 0x01, 0x00}},
      {"224.100.255.0", {0x01, 0x00, 0x5E, 0x64, 0xFF, 0x00}},
      {"255.255.255.255", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"abc", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const AddressCase& c : cases) {
    uint8_t ab[6] = {};
    int32_t l = -1;
    host::runInTaskFn([&] { l = Prot()->GetEtherAdd(c.pcAddress, ab); });
    EXPECT_EQ(l, 0) << c.pcAddress;
    EXPECT_EQ(MacOf(ab), MacOf(c.abEther)) << c.pcAddress;
  }
  EXPECT_EQ(Prot()->GetAddressCache()->lCount, 0);
}

// A record as the receive routine makes it of a frame (Ethernet header
// first).
RxUserTelegram Record(const std::vector<uint8_t>& f) {
  RxUserTelegram st{};
  std::memcpy(st.abDestination, f.data(), 6);
  std::memcpy(st.abSource, f.data() + 6, 6);
  st.uwType = static_cast<uint16_t>(f[12] << 8 | f[13]);
  const size_t n = std::min<size_t>(f.size() - 14, sizeof st.abData);
  std::memcpy(st.abData, f.data() + 14, n);
  st.uwCopied = static_cast<uint16_t>(n);
  return st;
}

TEST_F(SyncProt, TaggedAndUntaggedTelegramsAreBothDispatched) {
  m_pSync->SetClockState(SYNC_CLOCK_STATE_CONFIG);
  const SyncDataCrtState a{41}, b{42};
  ASSERT_TRUE(Inject(SyncFrame(m_abOwn, kPeerMac, SYNC_CRT_STATE_TEL_CODE, Bytes(a), true)));
  ASSERT_TRUE(Inject(SyncFrame(m_abOwn, kPeerMac, SYNC_CRT_STATE_TEL_CODE, Bytes(b), false)));
  ASSERT_TRUE(WaitUntil([this] { return HandedOver("SetCrtState") == 2; }));
  const auto h = handOvers().Get();
  EXPECT_EQ(h[0].ulValue, 41u);
  EXPECT_EQ(h[1].ulValue, 42u);
  EXPECT_EQ(h[0].udlSource, SyncEtherAddToNumber(kPeerMac));
}

// A tagged frame of another inner type is left to the multiplexer.
TEST_F(SyncProt, TaggedFrameOfAnotherInnerTypeIsLeft) {
  std::vector<uint8_t> f = SyncFrame(m_abOwn, kPeerMac, SYNC_CRT_STATE_TEL_CODE, {0, 0, 0, 0}, true);
  f[16] = 0x08, f[17] = 0x00;
  const int lBefore = g_CntReceive;
  Inject(f);
  EXPECT_EQ(g_CntReceive, lBefore);
}

// Eleven frames while the state is 0 wait in the queue, which keeps the
// newest ten; with state 1 one more frame lets the task take them all,
// in arrival order, without waiting for further frames.
TEST_F(SyncProt, FramesWaitWhileStateIsZeroAndGoOutInArrivalOrder) {
  for (uint32_t i = 1; i <= 11; ++i) {
    const SyncDataCrtState st{i};
    ASSERT_TRUE(Inject(SyncFrame(m_abOwn, kPeerMac, SYNC_CRT_STATE_TEL_CODE, Bytes(st))));
  }
  EXPECT_EQ(g_CntReceive, 11);
  EXPECT_EQ(Prot()->GetRxQueue()->GetNumUsedCells(), 10);
  EXPECT_FALSE(WaitUntil([this] { return HandedOver("SetCrtState") != 0; }, 200));
  m_pSync->SetClockState(SYNC_CLOCK_STATE_CONFIG);
  const SyncDataCrtState st{12};
  ASSERT_TRUE(Inject(SyncFrame(m_abOwn, kPeerMac, SYNC_CRT_STATE_TEL_CODE, Bytes(st))));
  ASSERT_TRUE(WaitUntil([this] { return HandedOver("SetCrtState") == 10; }));
  std::vector<uint32_t> states;
  for (const HandOver& h : handOvers().Get()) states.push_back(h.ulValue);
  EXPECT_EQ(states, (std::vector<uint32_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

struct DroppedCase {
  uint16_t uwCode;
  size_t ulPayload;
  bool bLogged;
};

// Codes without a telegram are logged and dropped; DATA_IN and
// SUBSCRIBER_CONFIG are dropped silently.
TEST_F(SyncProt, UnknownCodesAreLoggedAndDroppedDataInAndSubscriberConfigSilently) {
  const DroppedCase cases[] = {{6, 4, true}, {14, 4, true}, {0, 4, true}, {3, 8, false}, {10, 2, false}};
  bEnableDbg = 1;
  for (const DroppedCase& c : cases) {
    host::runInTaskFn([&] {
      DebugLines log;
      const RxUserTelegram st =
          Record(SyncFrame(m_abOwn, kPeerMac, c.uwCode, std::vector<uint8_t>(c.ulPayload, 0x11)));
      EXPECT_EQ(Prot()->InterpretTelegram(st), 0) << c.uwCode;
      const bool bLogged = log.Take().find("Telegram Code not implemented yet") != std::string::npos;
      EXPECT_EQ(bLogged, c.bLogged) << c.uwCode;
    });
  }
  EXPECT_TRUE(handOvers().Get().empty());
}

class MasterDouble : public CL_SyncMaster {};

// Another controller's clock on this master's group: foreign master seen
// once, logged once; the master clears it.
TEST_F(SyncProt, ClockMasterOnTheOwnGroupSetsForeignMasterSeenOnce) {
  MasterDouble master;
  const uint8_t abGroup[6] = {0x01, 0x00, 0x5E, 0x64, 0x01, 0x00};
  std::memcpy(master.m_psz_MasterEtherGroupAdd, abGroup, 6);
  g_pSyncMaster = &master;
  const SyncSubTelDataMaster st{};
  host::runInTaskFn([&] {
    DebugLines log;
    EXPECT_EQ(Prot()->InterpretTelegram(Record(SyncFrame(abGroup, kPeerMac, 1, Bytes(st)))), 1);
    EXPECT_EQ(Prot()->InterpretTelegram(Record(SyncFrame(abGroup, kOtherMac, 1, Bytes(st)))), 0);
    const std::string s = log.Take();
    EXPECT_EQ(s.find("MasterID already used in your network"), s.rfind("MasterID already used in your network"));
    EXPECT_NE(s.find("MasterID already used in your network"), std::string::npos);
  });
  EXPECT_EQ(Prot()->GetForeignMasterSeen(), 1u);
  host::runInTaskFn([this] { Prot()->ClearForeignMasterSeen(); });
  EXPECT_EQ(Prot()->GetForeignMasterSeen(), 0u);
  // To another group it is no conflict.
  const uint8_t abOther[6] = {0x01, 0x00, 0x5E, 0x64, 0x02, 0x00};
  host::runInTaskFn([&] { Prot()->InterpretTelegram(Record(SyncFrame(abOther, kPeerMac, 1, Bytes(st)))); });
  EXPECT_EQ(Prot()->GetForeignMasterSeen(), 0u);
}

// The slave takes its master's clock and data only: a DATA_OUT or
// CLOCK_MASTER of another controller is not handed over.
TEST_F(SyncProt, SlaveTakesClockAndDataOnlyFromItsMaster) {
  SlaveDouble slave;
  CL_SyncQueue<SyncClockDataMaster> clocks(10, 1);
  host::runInTaskFn([&] { clocks.Init(); });
  slave.m_pMasterClockQueue = &clocks;
  DataInDouble in;
  in.m_bEnable = 1;
  g_pSyncSlave = &slave;
  g_pSyncDataIn = &in;
  m_pSync->m_bIsSyncSlave = true;
  m_pSync->SetMasterStationAdd(SyncEtherAddToNumber(kPeerMac));
  m_pSync->SetClockState(SYNC_CLOCK_STATE_CONFIG);
  SyncDataOut stOut{};
  stOut.uiID = 5;
  stOut.ulLastSendPos = 1234;
  SyncSubTelDataMaster stClock{};
  stClock.ulGlobalTimer1 = 77;
  for (const uint8_t* pFrom : {kOtherMac, kPeerMac}) {
    ASSERT_TRUE(Inject(SyncFrame(m_abOwn, pFrom, SYNC_DATA_OUT_TEL_CODE, Bytes(stOut))));
    ASSERT_TRUE(Inject(SyncFrame(m_abOwn, pFrom, SYNC_CLOCK_MASTER_TEL_CODE, Bytes(stClock))));
  }
  ASSERT_TRUE(WaitUntil([&] { return Prot()->GetRxQueue()->EmptyQueue() && clocks.GetNumUsedCells() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return HandedOver("InsertData") == 1; }));
  EXPECT_FALSE(WaitUntil([&] { return HandedOver("InsertData") > 1 || clocks.GetNumUsedCells() > 1; }, 100));
  const auto h = handOvers().Get();
  EXPECT_EQ(h[0].udlSource, 5u);
  EXPECT_EQ(h[0].ulValue, 1234u);
  SyncClockDataMaster stGot{};
  host::runInTaskFn([&] { clocks.LIFOExtract(stGot); });
  EXPECT_EQ(stGot.stMaster.ulGlobalTimer1, 77u);
}

struct MalformedCase {
  const char* pcWhat;
  int lLength;    // the header's length words, -1: the payload's
  size_t ulBytes;  // payload bytes in the frame
  bool bTaken;
};

// A telegram is read only when both length words give its type's size
// and the frame carries that many bytes: a short frame would otherwise
// hand the bytes of an older telegram in the cell to the slave.
TEST_F(SyncProt, MasterConfigIsHandedOverOnlyWhenLengthsAndBytesCoverIt) {
  SlaveDouble slave;
  g_pSyncSlave = &slave;
  m_pSync->m_bIsSyncSlave = true;
  m_pSync->SetClockState(SYNC_CLOCK_STATE_CONFIG);
  SyncDataMasterConfig st{};
  st.uwMasterID = 9;
  std::strcpy(st.acMasterIPAdd, "192.168.10.2");
  const std::vector<uint8_t> full = Bytes(st);
  const MalformedCase cases[] = {
      {"whole", -1, 24, true},
      {"30-byte frame", -1, 2, false},
      {"length words short", 20, 24, false},
      {"length words long", 30, 24, false},
      {"payload cut", -1, 23, false},
      {"whole again", -1, 24, true},
  };
  size_t ulTaken = 0;
  for (const MalformedCase& c : cases) {
    std::vector<uint8_t> f = SyncFrame(m_abOwn, kPeerMac, SYNC_MASTER_CONFIG_TEL_CODE,
                                       std::vector<uint8_t>(full.begin(), full.begin() + c.ulBytes), false,
                                       c.lLength < 0 ? 24 : c.lLength);
    ASSERT_TRUE(Inject(f)) << c.pcWhat;
    ASSERT_TRUE(WaitUntil([this] { return Prot()->GetRxQueue()->EmptyQueue(); })) << c.pcWhat;
    ulTaken += c.bTaken;
    EXPECT_EQ(WaitUntil([&] { return HandedOver("SetMasterConfig") == ulTaken; }, 100), true) << c.pcWhat;
    EXPECT_FALSE(WaitUntil([&] { return HandedOver("SetMasterConfig") > ulTaken; }, 50)) << c.pcWhat;
  }
  for (const HandOver& h : handOvers().Get()) EXPECT_EQ(h.payload, full);
}

// The firmware's fei0 on a segment with a scripted controller at
// 192.168.10.2: addresses by ARP once, and the controller's REQUEST
// answered in the next cycle.
class SyncOnSegment : public SyncBench {
 protected:
  void BeforeStart() override {
    m_nvram = ::testing::TempDir() + "sync-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_eth = m_board->chip<SimEthernet>("Ethernet segment");
    ASSERT_NE(m_eth, nullptr);
    host::runInTaskFn([] { netJobQueueInit(); });
    Configure(m_ctl.port());
    const uint32_t ulOwn = 0xC0A80A01, ulMask = 0xFFFFFF00;
    ASSERT_TRUE(host::netIfSetTable("fei0", &ulOwn, &ulMask));
    host::arpCacheFlush();
    m_ctl.serve(kCtlIp, kPeerMac, m_eth->segmentPort());
    m_moved.serve(kCtlIp, kOtherMac, m_eth->segmentPort());
  }
  void TearDown() override {
    SyncBench::TearDown();
    host::arpCacheFlush();
    if (m_eth) m_eth->configure(SimEthernet::Description{});
    m_board.reset();
    std::remove(m_nvram.c_str());
    std::remove((m_nvram + ".cmos").c_str());
  }
  void Configure(uint16_t uwPeer) {
    SimEthernet::Description d;
    d.hasMac = true;
    const uint8_t abOwn[6] = {0x02, 0x54, 0x34, 0x00, 0x01, 0x01};
    std::memcpy(d.mac, abOwn, 6);
    d.segment = m_eth->segmentPort() != 0 ? m_eth->segmentPort() : FreePort();
    d.peers = {uwPeer};
    ASSERT_TRUE(m_eth->configure(d));
  }
  int32_t Resolve(const char* pc, uint8_t* ab) {
    int32_t l = 1;
    host::runInTaskFn([&] { l = Prot()->GetEtherAdd(pc, ab); });
    return l;
  }

  static constexpr uint32_t kCtlIp = 0xC0A80A02;
  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  SimEthernet* m_eth = nullptr;
  Member m_ctl, m_moved;
};

TEST_F(SyncOnSegment, UnicastIsResolvedByArpOnceThenFromTheCache) {
  // The stack knows the controller already: the protocol's one ARP try
  // of one tick does not depend on how fast the member answers.
  char acFirst[6] = {};
  STATUS sFirst = ERROR;
  host::runInTaskFn([&] { sFirst = arpResolve("192.168.10.2", acFirst, 1, sysClkRateGet()); });
  ASSERT_EQ(sFirst, OK);
  uint8_t ab[6] = {};
  ASSERT_EQ(Resolve("192.168.10.2", ab), 0);
  EXPECT_EQ(MacOf(ab), MacOf(kPeerMac));
  ASSERT_EQ(Prot()->GetAddressCache()->lCount, 1);
  // The controller moves to another card: ARP would now say so, the
  // cache keeps the first answer.
  Configure(m_moved.port());
  host::arpCacheFlush();
  char acNow[6] = {};
  STATUS s = ERROR;
  host::runInTaskFn([&] { s = arpResolve("192.168.10.2", acNow, 1, sysClkRateGet()); });
  ASSERT_EQ(s, OK);
  EXPECT_EQ(MacOf(reinterpret_cast<uint8_t*>(acNow)), MacOf(kOtherMac));
  std::memset(ab, 0, sizeof ab);
  ASSERT_EQ(Resolve("192.168.10.2", ab), 0);
  EXPECT_EQ(MacOf(ab), MacOf(kPeerMac));
  EXPECT_EQ(Prot()->GetAddressCache()->lCount, 1);
  // Nobody answers for an absent address.
  EXPECT_EQ(Resolve("192.168.10.9", ab), CL_SyncCommProt::kErrNoEtherAdd);
  EXPECT_EQ(Prot()->GetAddressCache()->lCount, 1);
}

TEST_F(SyncOnSegment, RequestFromTheSegmentIsAnsweredInTheNextCycle) {
  m_pSync->SetClockState(SYNC_CLOCK_STATE_CONFIG);
  const SyncDataMasterRequest st{SYNC_PROT_VER_TEL_CODE};
  m_ctl.sendTo(m_eth->segmentPort(), SyncFrame(m_abOwn, kPeerMac, SYNC_REQUEST_TEL_CODE, Bytes(st)));
  ASSERT_TRUE(WaitUntil([this] { return m_pSync->m_uwRequestedTel == SYNC_PROT_VER_TEL_CODE; }));
  Cycle();
  std::vector<uint8_t> f;
  for (int i = 0; i < 50 && (f.size() < 18 || f[16] != 0x90); ++i) f = m_ctl.nextOther(100);
  ASSERT_EQ(f.size(), 30u);
  EXPECT_EQ(MacOf(f.data()), MacOf(kPeerMac));
  EXPECT_EQ(f[24], SYNC_PROT_VER_TEL_CODE);
  EXPECT_EQ(f[28] | f[29] << 8, 0x0101);
}

TEST_F(SyncOnSegment, PingReachesOnlyAControllerThatAnswers) {
  int32_t lPresent = -1, lAbsent = 0;
  host::runInTaskFn([&] {
    lPresent = Prot()->PingTarget("192.168.10.2");
    lAbsent = Prot()->PingTarget("192.168.10.9");
  });
  EXPECT_EQ(lPresent, 0);
  EXPECT_EQ(lAbsent, -1);
}

// The group socket's membership lets the group's frames through the
// port's filter until it is closed; the socket itself carries nothing.
TEST_F(SyncOnSegment, GroupSocketHoldsTheMembershipUntilClosed) {
  const uint8_t abGroup[6] = {0x01, 0x00, 0x5E, 0x64, 0x01, 0x00};
  const SyncSubTelDataMaster st{};
  const std::vector<uint8_t> f = SyncFrame(abGroup, kPeerMac, SYNC_CLOCK_MASTER_TEL_CODE, Bytes(st));
  auto arrives = [&] {
    const SimEthernet::Counts c0 = m_eth->counts();
    m_ctl.sendTo(m_eth->segmentPort(), f);
    EXPECT_TRUE(WaitUntil([&] {
      const SimEthernet::Counts c = m_eth->counts();
      return c.received + c.filtered + c.dropped != c0.received + c0.filtered + c0.dropped;
    }));
    return m_eth->counts().received != c0.received;
  };
  EXPECT_FALSE(arrives());
  int32_t l = -1;
  host::runInTaskFn([&] { l = Prot()->OpenSyncSocket("192.168.10.1", "224.100.1.0", CL_SyncCommProt::kSyncSocketPort); });
  ASSERT_EQ(l, 0);
  EXPECT_GE(Prot()->GetSyncSocketDesc(), 0);
  const int lBefore = g_CntReceive;
  EXPECT_TRUE(arrives());
  EXPECT_TRUE(WaitUntil([&] { return g_CntReceive == lBefore + 1; }));
  host::runInTaskFn([&] { l = Prot()->CloseSyncSocket(); });
  EXPECT_EQ(l, 0);
  EXPECT_EQ(Prot()->GetSyncSocketDesc(), -1);
  EXPECT_FALSE(arrives());
  // A group text that is no address is refused, and nothing stays open.
  host::runInTaskFn([&] { l = Prot()->OpenSyncSocket("192.168.10.1", "no group", 30000); });
  EXPECT_EQ(l, -1);
  EXPECT_EQ(Prot()->GetSyncSocketDesc(), -1);
}

// The group is joined at the binding and shows in its multicast table.
TEST_F(SyncOnSegment, JoinedGroupIsInTheMulticastTableUntilLeft) {
  auto table = [this] {
    char ab[6 * 8] = {};
    MULTI_TABLE t{static_cast<int>(sizeof ab), ab};
    int32_t l = -1;
    host::runInTaskFn([&] { l = Prot()->GetMulticastList(&t); });
    return l == 0 ? std::string(ab, static_cast<size_t>(t.len)) : std::string("error");
  };
  int32_t l = -1;
  host::runInTaskFn([&] { l = Prot()->JoinGroup("224.100.3.0"); });
  EXPECT_EQ(l, 0);
  EXPECT_EQ(table(), std::string("\x01\x00\x5E\x64\x03\x00", 6));
  host::runInTaskFn([&] { l = Prot()->DisjoinGroup("224.100.3.0"); });
  EXPECT_EQ(l, 0);
  EXPECT_EQ(table(), "");
}

// An interface without hardware address: the protocol's start fails,
// undoes what it built, and the object keeps an unbound protocol through
// which every send fails.
TEST(SyncProtStart, FailedStartIsUndoneAndLeavesSendsFailing) {
  char acSaved[sizeof g_pcEthernetContrName];
  std::memcpy(acSaved, g_pcEthernetContrName, sizeof acSaved);
  std::snprintf(g_pcEthernetContrName, sizeof g_pcEthernetContrName, "lo0");
  host::runInTaskFn([] {
    host::muxReset();
    CL_SyncCommProt prot;
    EXPECT_EQ(prot.Init(), CL_SyncCommProt::kErrOwnMac);
    EXPECT_EQ(prot.GetRxTaskId(), -1);
    EXPECT_EQ(prot.GetRxQueue(), nullptr);
    EXPECT_EQ(prot.GetAddressCache(), nullptr);
    EXPECT_EQ(prot.GetMuxCookie(), nullptr);
  });
  host::runInTaskFn([] {
    TestSync s;
    EXPECT_EQ(s.InitAfterSetFatherObject(), 0);
    ASSERT_NE(s.GetSyncCommProt(), nullptr);
    EXPECT_EQ(s.GetSyncCommProt()->GetMuxCookie(), nullptr);
    const SyncDataMasterRequest st{12};
    EXPECT_EQ(s.GetSyncCommProt()->SendTelegram("224.100.1.0", &st), -1);
    s.RequestTel(SYNC_PROT_VER_TEL_CODE, kPeerMac);
    s.Cycle();
    EXPECT_EQ(s.m_uwRequestedTel, 0);
  });
  std::memcpy(g_pcEthernetContrName, acSaved, sizeof acSaved);
  EXPECT_TRUE(host::muxSent("fei", 0).empty());
}

}  // namespace
