// The IP channel on the master core: its set-up, the control registers,
// the port table and the topology events, reception with failing
// descriptors, and the flow control of the transmit buffer.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Kel7Parameter.h"
#include "NrtChannelFixture.h"
#include "QSMD.h"
#include "QSMD_HAL.h"
#include "Sercos3IntRoutines.h"
#include "intLib.h"
#include "jobQueueLib.h"
#include "ifLib.h"
#include "regAccess.h"

namespace {

// Both host addresses have the locally administered bit 0x02 set and the group bit clear, so they
// count as unicast.
constexpr uint8_t kHostA[6] = {0x02, 0xAA, 0, 0, 0, 0x01};
constexpr uint8_t kUnknown[6] = {0x02, 0xBB, 0, 0, 0, 0x07};
constexpr uint32_t kMasterIp = 0xAC140001;  // 172.20.0.1
constexpr uint32_t kHostAIp = 0xAC140002;

using Frames = std::vector<std::vector<uint8_t>>;

// Cuts at the shorter of n and the frame's length, so a frame that is too short makes the
// comparison fail instead of being read past its end.
std::vector<uint8_t> Head(const std::vector<uint8_t>& f, size_t n) { return {f.begin(), f.begin() + std::min(n, f.size())}; }

// The body makes no set-up call: what it checks is the state the fixture leaves behind, in the
// core, in the driver's globals and in the network stack.
TEST_F(NrtChannel, SetUpDerivesTheMacPlacesTheBuffersAndAttachesSerc0) {
  QSMD_HAL_STRUCT* h = &m_pMaster->m_QSMD_Instance.rQSMD_HAL;
  uint8_t mac[6] = {};
  InTask([&] { QSMD_HAL_GetMacAddress(h, mac); });
  EXPECT_EQ(std::memcmp(mac, kChannelMac, 6), 0);
  EXPECT_EQ(std::memcmp(g_ucSercos3NrtMACAddress, kChannelMac, 6), 0);
  // The receive buffer gives each port 0x800: port 1 from 0x3000, port 2 from 0x3800 to 0x3FFF.
  // The transmit buffer covers 0x1800 to 0x1FFF in the same way. The wrap test below depends on
  // this size.
  EXPECT_EQ(h->usIPTxRamP1Start, 0x1800);
  EXPECT_EQ(h->usIPTxRamP2End, 0x1FFF);
  EXPECT_EQ(h->usIPRxRamP1Start, 0x3000);
  EXPECT_EQ(h->usIPRxRamP2Start, 0x3800);
  EXPECT_EQ(h->usIPRxRamP2End, 0x3FFF);
  EXPECT_STREQ(g_szSercos3NrtErrnoDesc_Sercos3NrtSERCONInitialize, "SERCOS3NRT_ERR_OK");
  const host::IpIf i = Serc0();
  EXPECT_EQ(i.addr, kMasterIp);
  EXPECT_EQ(i.mask, 0xFFFFFC00u);
  EXPECT_EQ(std::memcmp(i.mac, kChannelMac, 6), 0);
  EXPECT_TRUE(i.up);
  char ac[INET_ADDR_LEN];
  InTask([&] { EXPECT_EQ(ifAddrGet("serc0", ac), OK); });
  EXPECT_STREQ(ac, "172.20.0.1");
}

// The two expected values differ in bit 0x20 alone. It is clear for the three line topologies and
// set for no link, ring and defect ring.
TEST_F(NrtChannel, ControlRegistersFollowTheTopology) {
  const struct {
    uint16_t usTopology;
    uint16_t usValue;
  } aCases[] = {{QSMD_NO_LINK, 0x523},        {QSMD_TOPOLOGY_LINE_P1, 0x503}, {QSMD_TOPOLOGY_LINE_P2, 0x503},
                {QSMD_TOPOLOGY_DOUBLE_LINE, 0x503}, {QSMD_TOPOLOGY_RING, 0x523},  {QSMD_TOPOLOGY_DEFECT_RING, 0x523}};
  for (const auto& c : aCases) {
    // The topology is written straight into the instance, so no event handler runs and the
    // register value comes from the explicit call below.
    m_pMaster->m_QSMD_Instance.usQSMD_Topology = c.usTopology;
    uint16_t p1 = 0, p2 = 0;
    InTask([&] {
      EXPECT_EQ(Sercos3NrtSERCONPutIPControlRegisters(), 0);
      EXPECT_EQ(Sercos3NrtGetControlRegisters(&p1, &p2), 0);
    });
    EXPECT_EQ(p1, c.usValue) << c.usTopology;
    EXPECT_EQ(p2, c.usValue) << c.usTopology;
  }
  EXPECT_EQ(Sercos3NrtGetControlRegisters(nullptr, nullptr), SERCOS3NRT_ERR_PARAMETER);
}

// Each block breaks one precondition, expects the code of the step that needs it, and repairs it
// before the next block. A precondition left broken would hide the later codes.
TEST_F(NrtChannel, SetUpFailuresStopAtTheirStep) {
  InTask([&] {
    QSMD_INSTANCE* pInst = g_pQSMD_InstanceForNrtDriver;
    g_pQSMD_InstanceForNrtDriver = nullptr;
    EXPECT_EQ(Sercos3NrtSERCONInitialize(), SERCOS3NRT_ERR_QSMDINSTANCE_NOT_FOUND);
    EXPECT_EQ(Sercos3NrtSERCONPutIPControlRegisters(), SERCOS3NRT_ERR_QSMDINSTANCE_NOT_FOUND);
    g_pQSMD_InstanceForNrtDriver = pInst;
    // Telegram RAM in use past the buffer's first segment.
    const uint32_t ulInUse = pInst->rQSMD_HAL.ulTxRamInUse;
    // One more than 0x1800, where the transmit buffer starts, so the telegrams would reach into
    // the range the channel needs.
    pInst->rQSMD_HAL.ulTxRamInUse = 0x1801;
    EXPECT_EQ(Sercos3NrtSERCONInitialize(), SERCOS3NRT_ERR_TXDESCRIPTORCONFIG_FAILED);
    pInst->rQSMD_HAL.ulTxRamInUse = ulInUse;
    // No Ethernet port to take the address from.
    char acSaved[8];
    // Saving eight bytes is enough, because "xyz0" with its terminator overwrites only the first
    // five.
    std::memcpy(acSaved, g_pcEthernetContrName, sizeof acSaved);
    std::snprintf(g_pcEthernetContrName, sizeof g_pcEthernetContrName, "xyz0");
    EXPECT_EQ(Sercos3NrtSERCONInitialize(), SERCOS3NRT_ERR_MACADDRESS_NOT_WRITABLE);
    std::memcpy(g_pcEthernetContrName, acSaved, sizeof acSaved);
    // A full run after the three failures shows that none of them leaves anything that blocks a
    // later set-up, and it leaves the channel configured again.
    EXPECT_EQ(Sercos3NrtSERCONInitialize(), 0);
  });
}

TEST_F(NrtChannel, InterfaceConfigurationFollowsTheMasterSettings) {
  InTask([&] {
    // A disabled channel is a valid setting: the call reports success and takes the interface
    // down.
    m_pMaster->m_bNRTChannelEnable = 0;
    EXPECT_EQ(Sercos3NrtConfigIf(), 0);
    EXPECT_FALSE(Serc0().up);
    m_pMaster->m_bNRTChannelEnable = 1;
    EXPECT_EQ(Sercos3NrtConfigIf(), 0);
    EXPECT_TRUE(Serc0().up);
    // A refused command applies nothing.
    std::snprintf(m_pMaster->m_szMasterIPAddress, 16, "172.20.0");
    EXPECT_EQ(Sercos3NrtConfigIf(), SERCOS3NRT_CONFIGIF_REFUSED);
    EXPECT_EQ(Serc0().addr, kMasterIp);
    CL_Sercos3* pSaved = g_pSercos3;
    g_pSercos3 = nullptr;
    EXPECT_EQ(Sercos3NrtConfigIf(), SERCOS3NRT_CONFIGIF_NO_MASTER);
    g_pSercos3 = pSaved;
  });
}

TEST_F(NrtChannel, FramesToAnAddressLeaveOnThePortItWasLastSeenOn) {
  // takeSent hands over a port's frames and empties its list, so draining both ports here keeps
  // bring-up traffic out of the counts below.
  m_core->takeSent(1), m_core->takeSent(2);
  // Never seen: both ports.
  const std::vector<uint8_t> f = Eth(kUnknown, kChannelMac, 0x88B5, std::vector<uint8_t>(50, 0x5A));
  InTask([&] { EXPECT_EQ(host::ipIfSend("serc0", f), OK); });
  Frames s1 = m_core->takeSent(1), s2 = m_core->takeSent(2);
  ASSERT_EQ(s1.size(), 1u);
  ASSERT_EQ(s2.size(), 1u);
  EXPECT_EQ(Head(s1[0], f.size()), f);

  // A asks on port 2 for the master's address: the answer goes back on
  // port 2 only.
  m_core->inject(2, WithFcs(ArpRequest(kHostA, kHostAIp, kMasterIp)));
  // The request's source address has to be learned before the stack's answer is looked up in the
  // port table. Otherwise the answer would count as unknown and leave on both ports.
  Interrupt();
  s1 = m_core->takeSent(1), s2 = m_core->takeSent(2);
  EXPECT_TRUE(s1.empty());
  ASSERT_EQ(s2.size(), 1u);
  EXPECT_EQ(Head(s2[0], 6), std::vector<uint8_t>(kHostA, kHostA + 6));
  // The Ethernet header takes 14 bytes and the ARP operation field is at bytes 6 and 7 after it,
  // so its low byte is at 21. The sender's IP address, 14 bytes into the ARP part, starts at 28.
  EXPECT_EQ(s2[0][21], 2);  // ARP reply
  EXPECT_EQ(Head(std::vector<uint8_t>(s2[0].begin() + 28, s2[0].end()), 4), (std::vector<uint8_t>{172, 20, 0, 1}));

  // Then A pings from port 1: the reply takes port 1.
  m_core->inject(1, WithFcs(EchoRequest(kChannelMac, kHostA, kHostAIp, kMasterIp, 7)));
  Interrupt();
  s1 = m_core->takeSent(1), s2 = m_core->takeSent(2);
  EXPECT_TRUE(s2.empty());
  ASSERT_EQ(s1.size(), 1u);
  // 14 bytes of Ethernet header and 20 bytes of IP header without options put the ICMP type at 34.
  EXPECT_EQ(s1[0][34], 0);  // echo reply
  // 9 is neither a port nor the 0 that stands for both, so a lookup that leaves its output
  // untouched cannot pass.
  uint16_t usPort = 9;
  char acKey[18];
  Sercos3NrtMacToKey(kHostA, acKey);
  InTask([&] { EXPECT_EQ(Sercos3NrtPortTblFind(g_pSercos3NrtPortTbl, acKey, &usPort), 0); });
  EXPECT_EQ(usPort, 1);
  // The ARP request and the ping, one answer each.
  EXPECT_EQ(host::ipIfAnswered("serc0"), 2u);
}

TEST_F(NrtChannel, TheMasterInterruptRoutineHandsTheIpBitsToTheDriver) {
  // 46 bytes of payload make a frame of 60 bytes, the Ethernet minimum without its check sequence.
  // No padding is needed, and the received frame can be compared whole.
  const std::vector<uint8_t> f = Eth(kChannelMac, kHostA, 0x88B5, std::vector<uint8_t>(46, 0x42));
  m_core->inject(1, WithFcs(f));
  // Calls the master's interrupt routine directly, so this covers the hand-over to the driver and
  // not the connection of the vector.
  InTask([&] { Sercos3IntCycle(m_pMaster->m_pSercos3Interrupt, &m_pMaster->m_QSMD_Instance); });
  const Frames taken = host::ipIfTaken("serc0");
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0], f);
  EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtEndRxHandle, 0);
}

// The channel's line is shared with the master's cycle interrupt, which
// comes every cycle: the network task gets a job only when the channel
// holds a frame for it.
TEST_F(NrtChannel, TheSharedLineQueuesAJobOnlyWhenTheChannelHoldsAFrame) {
  // The vector is the platform's base for IRQ 0 plus the interrupt number held by the device.
  const int iVector = sysVectorIRQ0 + g_pSercos3NrtDev->irq;
  InTask([&] {
    // The count of posted jobs is compared before and after, so an interrupt that posts a job with
    // nothing to read is noticed even if that job would do no harm.
    const unsigned ulPosted = host::netJobQueuePosted();
    for (int i = 0; i < 3; ++i) host::intSimRaise(iVector);
    EXPECT_EQ(host::netJobQueuePosted(), ulPosted);
  });
  const std::vector<uint8_t> f = Eth(kChannelMac, kHostA, 0x88B5, std::vector<uint8_t>(46, 0x42));
  m_core->inject(1, WithFcs(f));
  InTask([&] { host::intSimRaise(iVector); });
  const Frames taken = host::ipIfTaken("serc0");
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0], f);
}

TEST_F(NrtChannel, TopologyEventsEmptyTheTableRewriteTheRegistersAndSetTheRingBit) {
  char acKey[18];
  Sercos3NrtMacToKey(kHostA, acKey);
  // Matches the two arDevControl entries that are checked for bit 0x800 below.
  m_pMaster->m_lRecognizedDevices = 2;
  QSMD_SIII_EVENT closed{QSMD_SIII_RING_CLOSED}, broken{QSMD_SIII_RING_BREAK};
  InTask([&] {
    // Each event gets a filled table first. Without an entry, the count of 0 afterwards would
    // prove nothing.
    EXPECT_EQ(Sercos3NrtPortTblInsert(g_pSercos3NrtPortTbl, acKey, 2), 0);
    m_pMaster->m_QSMD_Instance.usQSMD_Topology = QSMD_TOPOLOGY_RING;
    EXPECT_EQ(Sercos3NrtTalveraS3EventFromISR(nullptr, &closed), 0);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtTalveraS3EventFromISR, 0);
    // The event empties the table but keeps it: the pointer stays valid, and the next insert uses
    // it without creating a table.
    EXPECT_NE(g_pSercos3NrtPortTbl, nullptr);
    EXPECT_EQ(Sercos3NrtPortTblCount(), 0);
    uint16_t p1, p2;
    Sercos3NrtGetControlRegisters(&p1, &p2);
    EXPECT_EQ(p1, 0x523);
    EXPECT_EQ(m_pMaster->m_QSMD_Instance.arDevControl[0] & 0x800, 0x800);
    EXPECT_EQ(m_pMaster->m_QSMD_Instance.arDevControl[1] & 0x800, 0x800);

    EXPECT_EQ(Sercos3NrtPortTblInsert(g_pSercos3NrtPortTbl, acKey, 2), 0);
    // The handler does not take the topology from the event, so it is set by hand to fit the ring
    // break. The registers then change from 0x523 to 0x503.
    m_pMaster->m_QSMD_Instance.usQSMD_Topology = QSMD_TOPOLOGY_LINE_P1;
    EXPECT_EQ(Sercos3NrtTalveraS3EventFromISR(nullptr, &broken), 0);
    EXPECT_EQ(Sercos3NrtPortTblCount(), 0);
    Sercos3NrtGetControlRegisters(&p1, &p2);
    EXPECT_EQ(p2, 0x503);
    EXPECT_EQ(m_pMaster->m_QSMD_Instance.arDevControl[1] & 0x800, 0);

    Sercos3NrtTalveraS3EventFromISR(nullptr, nullptr);
    // The handler's outcome is read from its record, which keeps the latest result. A null event
    // replaces the 0 of the calls before it.
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtTalveraS3EventFromISR, SERCOS3NRT_ERR_PARAMETER);
    CL_Sercos3* pMaster = g_pSercos3;
    g_pSercos3 = nullptr;
    Sercos3NrtTalveraS3EventFromISR(nullptr, &closed);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtTalveraS3EventFromISR, SERCOS3NRT_ERR_SERCOS3INSTANCE_NOT_FOUND);
    g_pSercos3 = pMaster;

    // Phase 0 reached: emptied only from the ready state.
    QSMD_SIII_EVENT phase0{QSMD_SIII_PHASE_0_REACHED};
    EXPECT_EQ(Sercos3NrtPortTblInsert(g_pSercos3NrtPortTbl, acKey, 1), 0);
    // State 5 has to keep the entry and state 6 has to drop it. The count of 1 in between also
    // proves that the insert took effect.
    g_pSercos3App->m_eState = 5;
    Sercos3NrtTalveraS3Event(nullptr, &phase0);
    EXPECT_EQ(Sercos3NrtPortTblCount(), 1);
    g_pSercos3App->m_eState = 6;
    Sercos3NrtTalveraS3Event(nullptr, &phase0);
    EXPECT_EQ(Sercos3NrtPortTblCount(), 0);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtTalveraS3Event, 0);
    CL_Sercos3App* pApp = g_pSercos3App;
    g_pSercos3App = nullptr;
    Sercos3NrtTalveraS3Event(nullptr, &phase0);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtTalveraS3Event, SERCOS3NRT_ERR_SERCOS3APPINSTANCE_NOT_FOUND);
    g_pSercos3App = pApp;

    // A port other than 1 or 2 is refused without touching the record.
    uint8_t frame[60] = {};
    // Compared with the value from before, since earlier sends may have left any result in the
    // record.
    const int32_t lBefore = g_lSercos3NrtErrno_Sercos3NrtSERCONPutPacketSimple;
    EXPECT_EQ(Sercos3NrtSERCONPutPacketSimple(frame, sizeof frame, 3), SERCOS3NRT_ERR_PARAMETER);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtSERCONPutPacketSimple, lBefore);
  });
}

// An odd descriptor is placed ahead of a good frame on the same port. The good one can be reached
// only if the odd one is released, whatever its result.
TEST_F(NrtChannel, AFailingDescriptorIsReleasedAndTheNextFrameStillRead) {
  const std::vector<uint8_t> good = WithFcs(Eth(kChannelMac, kHostA, 0x88B5, std::vector<uint8_t>(46, 0x11)));
  const struct {
    // The length the descriptor claims. The data placed with it is 13 bytes in each case.
    uint32_t ulLength;
    int32_t lResult;
    size_t handed;  // bytes handed on from the odd descriptor
  } aCases[] = {{0, SERCOS3NRT_ERR_READ_INVALID_PACKETSIZE, 0},
                {2, SERCOS3NRT_ERR_READ_INVALID_PACKETSIZE, 0},
                {1523, SERCOS3NRT_ERR_READ_INVALID_PACKETSIZE, 0},
                {13, 0, 9}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.ulLength);
    // Both the taken frames and the port table carry over from one case to the next, so they are
    // emptied before the counts are made.
    host::ipIfTaken("serc0");
    InTask([] { Sercos3NrtPortTblCleanup(0); });
    std::vector<uint8_t> odd(13, 0x77);
    ASSERT_TRUE(m_core->injectIpDescriptor(1, odd, c.ulLength));
    m_core->inject(1, good);
    // The result reports the odd descriptor's failure even though the good frame behind it was
    // read.
    InTask([&] { EXPECT_EQ(Sercos3NrtSERCONReadPackets(1, g_pSercos3NrtDrvCtrl), c.lResult); });
    const Frames taken = host::ipIfTaken("serc0");
    // Lengths 0 and 2 cannot even hold the four-byte check sequence. Length 13 leaves 9 bytes,
    // which are handed on but end before the source address does at byte 12, so nothing is learned
    // from them.
    ASSERT_EQ(taken.size(), c.handed ? 2u : 1u);
    if (c.handed) {
      EXPECT_EQ(taken[0].size(), c.handed);
    }
    EXPECT_EQ(taken.back(), std::vector<uint8_t>(good.begin(), good.end() - 4));
    // Only the good frame's source is learned.
    EXPECT_EQ(Sercos3NrtPortTblCount(), 1);
  }
}

TEST_F(NrtChannel, AFrameAcrossTheEndOfItsRangeIsReadWrapped) {
  // Three segments each: the third frame starts in the range's last but
  // one segment and wraps to its first.
  for (uint8_t n = 1; n <= 3; ++n) {
    // With 14 bytes of header and 4 of check sequence the frame is 698 bytes, three segments of
    // 256. A port's range of 0x800 has eight segments: the frames use 0 to 2, 3 to 5, then 6, 7
    // and 0.
    std::vector<uint8_t> payload(680);
    // Byte i is (i + 1) * n modulo 256, so the pattern changes from frame to frame and data left
    // over from an earlier one shows up.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * n + n);
    const std::vector<uint8_t> f = Eth(kChannelMac, kHostA, 0x88B5, payload);
    m_core->inject(2, WithFcs(f));
    Interrupt();
    const Frames taken = host::ipIfTaken("serc0");
    ASSERT_EQ(taken.size(), 1u) << int(n);
    EXPECT_EQ(taken[0], f) << int(n);
  }
}

TEST_F(NrtChannel, WithoutBuffersTheFrameIsDroppedAndTheNextOneRead) {
  std::vector<M_BLK_ID> held;
  InTask([&] {
    // Takes buffers until the pool returns null, so the receive path finds none left.
    for (M_BLK_ID m; (m = netTupleGet(End()->pNetPool, 100, M_DONTWAIT, MT_DATA, 1)) != nullptr;) held.push_back(m);
  });
  const std::vector<uint8_t> f1 = Eth(kChannelMac, kHostA, 0x88B5, std::vector<uint8_t>(46, 1));
  const std::vector<uint8_t> f2 = Eth(kChannelMac, kHostA, 0x88B5, std::vector<uint8_t>(46, 2));
  const uint32_t ulDropped = g_ulSercos3NrtRxDropped;
  m_core->inject(1, WithFcs(f1));
  InTask([&] { EXPECT_EQ(Sercos3NrtSERCONReadPackets(1, g_pSercos3NrtDrvCtrl), SERCOS3NRT_ERR_READ_MBLK_ALLOC_FAILED); });
  // The loss is counted as well as returned, so it stays visible after the result has been
  // overwritten.
  EXPECT_EQ(g_ulSercos3NrtRxDropped, ulDropped + 1);
  InTask([&] {
    // The buffers must go back before the second frame arrives, or it would be dropped for the
    // same reason.
    for (M_BLK_ID m : held) netMblkClChainFree(m);
  });
  m_core->inject(1, WithFcs(f2));
  InTask([&] { EXPECT_EQ(Sercos3NrtSERCONReadPackets(1, g_pSercos3NrtDrvCtrl), 0); });
  const Frames taken = host::ipIfTaken("serc0");
  // Only the second frame appears: the first was released when it was dropped and is not kept for
  // another try.
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0], f2);
}

TEST_F(NrtChannel, BothPortsAreReadWhenOneFails) {
  const std::vector<uint8_t> f = Eth(kChannelMac, kHostA, 0x88B5, std::vector<uint8_t>(46, 3));
  ASSERT_TRUE(m_core->injectIpDescriptor(1, std::vector<uint8_t>(20, 0), 1523));
  m_core->inject(2, WithFcs(f));
  // The argument is a bit mask of ports, 3 for both. The result then names the port that failed,
  // while the single-port reads above return the descriptor's own error.
  InTask([&] { EXPECT_EQ(Sercos3NrtSERCONReadPackets(3, g_pSercos3NrtDrvCtrl), SERCOS3NRT_ERR_PORT1_READ_FAILED); });
  EXPECT_EQ(host::ipIfTaken("serc0").size(), 1u);
  ASSERT_TRUE(m_core->injectIpDescriptor(2, std::vector<uint8_t>(20, 0), 0));
  InTask([&] { EXPECT_EQ(Sercos3NrtSERCONReadPackets(3, g_pSercos3NrtDrvCtrl), SERCOS3NRT_ERR_PORT2_READ_FAILED); });
  // 7 has a bit set beyond the two ports and is refused.
  InTask([&] { EXPECT_EQ(Sercos3NrtSERCONReadPackets(7, g_pSercos3NrtDrvCtrl), SERCOS3NRT_ERR_PARAMETER); });
}

TEST_F(NrtChannel, ThePortTableLearnsAtMost1024Addresses) {
  InTask([] {
    Sercos3NrtPortTblCleanup(0);
    char acKey[18];
    // Six addresses more than the table takes. The index is spread over the last two bytes, so
    // 1029 becomes 04:05 and no address repeats.
    for (int i = 0; i < 1030; ++i) {
      const uint8_t mac[6] = {0x02, 0, 0, 0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
      Sercos3NrtMacToKey(mac, acKey);
      // An insert into the full table still returns 0, so a caller learns that an address was not
      // stored only by looking it up.
      EXPECT_EQ(Sercos3NrtPortTblInsert(g_pSercos3NrtPortTbl, acKey, 1 + (i & 1)), 0);
    }
    EXPECT_EQ(Sercos3NrtPortTblCount(), 1024);
    uint16_t usPort = 9;
    // acKey still holds the last address of the loop, one of the six that found no room.
    EXPECT_EQ(Sercos3NrtPortTblFind(g_pSercos3NrtPortTbl, acKey, &usPort), 0);
    EXPECT_EQ(usPort, 0);  // not learned: both ports
    const uint8_t first[6] = {0x02, 0, 0, 0, 0, 0};
    Sercos3NrtMacToKey(first, acKey);
    EXPECT_EQ(Sercos3NrtPortTblInsert(g_pSercos3NrtPortTbl, acKey, 2), 0);  // a known one still moves
    EXPECT_EQ(Sercos3NrtPortTblFind(g_pSercos3NrtPortTbl, acKey, &usPort), 0);
    EXPECT_EQ(usPort, 2);
    EXPECT_EQ(Sercos3NrtPortTblDeleteNode(g_pSercos3NrtPortTbl, acKey), 0);
    EXPECT_EQ(Sercos3NrtPortTblDeleteNode(g_pSercos3NrtPortTbl, acKey), SERCOS3NRT_PORTTBL_ERR_NO_ENTRY);
    EXPECT_EQ(Sercos3NrtPortTblCleanup(0), 0);
    // 1024 entries less the one deleted. The cleanup leaves this global at the number it found, so
    // use Sercos3NrtPortTblCount for the entries that remain.
    EXPECT_EQ(g_lSercos3NrtPortTblNodesCount, 1023);
    EXPECT_EQ(Sercos3NrtPortTblFind(nullptr, acKey, &usPort), SERCOS3NRT_PORTTBL_ERR_NULL);
  });
}

TEST_F(NrtChannel, ABusyTransmitBufferParks32FramesAndRestartsTheSenderOnce) {
  Port1Busy();
  m_core->takeSent(1), m_core->takeSent(2);
  const std::vector<uint8_t> f = Eth(kUnknown, kChannelMac, 0x88B5, std::vector<uint8_t>(50, 0x5A));
  InTask([&] {
    EXPECT_EQ(host::ipIfSend("serc0", f), OK);  // goes out; port 1 is busy now
    // These frames need port 1 as well, so they wait in the queue until it is full at 32.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(host::ipIfSend("serc0", f), OK) << i;
    EXPECT_EQ(msgQNumMsgs(g_pmsgqSercos3NrtTxBuffer), 32);
    // The frame after the 32 parked ones is turned away and the stall flag is set. That flag is
    // what later makes the driver restart the sender.
    EXPECT_EQ(host::ipIfSend("serc0", f), END_ERR_BLOCK);
    EXPECT_EQ(g_pSercos3NrtDrvCtrl->Sercos3NrtTxStall, 1u);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtEndSend, SERCOS3NRT_ERR_TXBUFFER_NOT_ALLOCATED);
  });
  EXPECT_EQ(m_core->takeSent(1).size(), 0u);
  EXPECT_EQ(m_core->takeSent(2).size(), 1u);
  InTask([&] {
    host::vclockAdvance(1);  // the window opens: port 1's frame leaves
    const unsigned ulPosted = host::netJobQueuePosted();
    // Keeps the network task from running the job between the two interrupts. If it ran, the
    // second interrupt could post a job of its own and the count would no longer show that the two
    // share one.
    taskLock();
    Sercos3NrtEndInt(g_pSercos3NrtDrvCtrl);
    Sercos3NrtEndInt(g_pSercos3NrtDrvCtrl);  // before the job ran
    EXPECT_EQ(host::netJobQueuePosted(), ulPosted + 1);
    taskUnlock();
    // Once the lock is gone the job sends one parked frame, 32 to 31, clears the stall and
    // restarts the sender once.
    EXPECT_EQ(msgQNumMsgs(g_pmsgqSercos3NrtTxBuffer), 31);
    EXPECT_EQ(host::muxTxRestartCount(End()), 1);
    EXPECT_EQ(g_pSercos3NrtDrvCtrl->Sercos3NrtTxStall, 0u);
  });
  EXPECT_EQ(m_core->takeSent(1).size(), 1u);  // the first frame's copy on port 1
  EXPECT_EQ(m_core->takeSent(2).size(), 1u);  // one parked frame
  // Unloading drops what is still parked: nothing keeps pointing into the
  // pool it destroys.
  InTask([&] {
    const uint32_t ulDropped = g_ulSercos3NrtTxDropped;
    EXPECT_EQ(Sercos3NrtEndStop(End()), OK);
    // Unloading answers EALREADY, yet it has emptied the queue: the 31 frames still parked are
    // counted as dropped.
    EXPECT_EQ(Sercos3NrtEndUnload(End()), EALREADY);
    EXPECT_EQ(msgQNumMsgs(g_pmsgqSercos3NrtTxBuffer), 0);
    EXPECT_EQ(g_ulSercos3NrtTxDropped, ulDropped + 31);
  });
}

TEST_F(NrtChannel, AFrameLongerThanTheStagingBufferIsRefusedBeforeTheCopy) {
  InTask([&] {
    M_BLK_ID a = netTupleGet(End()->pNetPool, 1000, M_DONTWAIT, MT_DATA, 1);
    M_BLK_ID b = netTupleGet(End()->pNetPool, 1000, M_DONTWAIT, MT_DATA, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The chain holds 1600 bytes in two parts, so the length has to be summed over mNext. The
    // first block alone would look acceptable.
    a->mBlkHdr.mLen = 1000, b->mBlkHdr.mLen = 600;
    a->mBlkHdr.mNext = b;
    const int lFree = endPoolFreeCount(End()->pNetPool);
    EXPECT_EQ(Sercos3NrtEndSend(End(), a), ERROR);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtEndSend, SERCOS3NRT_ERR_READ_COPY_PACKET_FROM_MBLK_FAILED);
    // With ERROR the driver has already freed the whole chain, both buffers, so the sender must
    // not free it again.
    EXPECT_EQ(endPoolFreeCount(End()->pNetPool), lFree + 2);
  });
}

}  // namespace
