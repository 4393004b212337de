// The card toolkit's communication channels on the simulated board: the
// stack of a protocol module on each channel (packets, process data with
// its partner on the bus, states, blocks, watchdog, restart, DMA, files),
// on a copy of the default card and the virtual clock; one test runs on
// the real clock too, with the on-board chip's interrupt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NetXCardFixture.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

using namespace netxtest;

// Packet buffer sizes count the header and the data together, so kHeader + 3 is one byte short for
// a packet with four data bytes.
constexpr uint32_t kHeader = sizeof(CIFX_PACKET_HEADER);

// Builds an echo request whose ids all differ, so that a swapped field shows in the confirmation.
// The data counts up from bFirst and wraps at 256: with bFirst 1, byte 255 is 0. ulLen must fit
// abData, as the loop does not check it; tests that need a longer length set the header field
// afterwards.
CIFX_PACKET Echo(uint32_t ulLen, uint8_t bFirst) {
  CIFX_PACKET t = {};
  t.tHeader.ulDest = 0x20;
  t.tHeader.ulSrc = 0x11;
  t.tHeader.ulDestId = 0x22;
  t.tHeader.ulSrcId = 0x33;
  t.tHeader.ulId = 0x44;
  t.tHeader.ulCmd = CIFX_CMD_ECHO_REQ;
  t.tHeader.ulLen = ulLen;
  for (uint32_t i = 0; i < ulLen; i++) t.abData[i] = static_cast<uint8_t>(bFirst + i);
  return t;
}

// The same counting pattern for process data: Bytes(100, 8) is 100 to 107. Different first values
// tell the images of different writes and channels apart.
std::vector<uint8_t> Bytes(uint8_t bFirst, size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(bFirst + i);
  return v;
}

// Takes a fresh snapshot of the whole block at each call. Flags that must belong to the same
// moment have to come from one call's result. A failed read is reported but does not end the
// calling test, as ASSERT cannot be used in a function that returns a value.
NETX_COMMON_STATUS_BLOCK Common(CIFXHANDLE h) {
  NETX_COMMON_STATUS_BLOCK t = {};
  EXPECT_EQ(xChannelCommonStatusBlock(h, CIFX_CMD_READ_DATA, 0, sizeof t, &t), 0);
  return t;
}

// Until the condition holds, a millisecond at a time, at most so many.
template <class F>
bool Within(uint32_t ulMs, F&& f) {
  // The condition is tested before each delay, so one that already holds costs no time. With ulMs
  // = 10 it is tested at most eleven times, the last time after the tenth delay.
  for (uint32_t i = 0; i < ulMs; i++) {
    if (f()) return true;
    taskDelay(1);
  }
  return f();
}

// Adds the channel steps to the card fixture. Channel calls run inside InTask, while Start and
// Module enter a task by themselves and are therefore called outside it.
class NetXChannels : public NetXCard {
 protected:
  // The default card with PROFIBUS on channel 0 of the on-board netX.
  void StartWithProfibus() {
    // An ASSERT ends just the function it stands in; the wrapper makes a failed start end this one
    // too, before a module is sent to a card that is not there.
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Module("PCI-netX", "dpm_xc0.nxo", 0), 0);
  }
  // Opens without a driver handle, which the toolkit accepts as well as m_hDriver. A failed open
  // is reported with board and channel, but the test goes on with the handle as it is.
  CIFXHANDLE Open(const char* board, uint32_t channel) {
    CIFXHANDLE h = nullptr;
    EXPECT_EQ(xChannelOpen(nullptr, const_cast<char*>(board), channel, &h), 0) << board << " " << channel;
    return h;
  }
  // Host ready and bus on, as an application starts its bus.
  static void Run(CIFXHANDLE h) {
    // The bus is switched on after the host is ready, as the stack exchanges data when both hold.
    // A return without failure says that the bus is on, not that the partner has answered yet;
    // tests that need this wait for NETX_COMM_COS_COMMUNICATING.
    uint32_t ulState = 0;
    ASSERT_EQ(xChannelHostState(h, CIFX_HOST_STATE_READY, &ulState, 100), 0);
    ASSERT_EQ(xChannelBusState(h, CIFX_BUS_STATE_ON, &ulState, 100), 0);
    ASSERT_EQ(ulState, CIFX_BUS_STATE_ON);
  }
};

// A channel exists for the toolkit once a module runs on it: the same open that fails after the
// start succeeds after the download. The rest checks which error each wrong argument gets, and
// what the information block says.
TEST_F(NetXChannels, AChannelOpensOnceItsModuleRunsAndNamesItsFirmware) {
  ASSERT_NO_FATAL_FAILURE(Start());
  InTask([&] {
    CIFXHANDLE h = nullptr;
    // Without a module the channel is refused with and without a driver handle, so the error comes
    // from the channel and not from the handle.
    EXPECT_EQ(xChannelOpen(nullptr, const_cast<char*>("PCI-netX"), 0, &h), CIFX_INVALID_CHANNEL);
    EXPECT_EQ(xChannelOpen(m_hDriver, const_cast<char*>("PCI-netX"), 0, &h), CIFX_INVALID_CHANNEL);
  });
  ASSERT_EQ(Module("PCI-netX", "dpm_xc0.nxo", 0), 0);
  InTask([&] {
    // The board's channels end at 2, the XQ-NE's at 1; a driver handle
    // that is none is refused, a board nobody added too.
    CIFXHANDLE h = nullptr;
    EXPECT_EQ(xChannelOpen(nullptr, const_cast<char*>("PCI-netX"), 2, &h), CIFX_INVALID_CHANNEL);
    EXPECT_EQ(xChannelOpen(nullptr, const_cast<char*>("PCI-netX"), 1, &h), CIFX_INVALID_CHANNEL);
    EXPECT_EQ(xChannelOpen(nullptr, const_cast<char*>("XQ-NE_R"), 1, &h), CIFX_INVALID_CHANNEL);
    EXPECT_EQ(xChannelOpen(nullptr, const_cast<char*>("XQ-NE_L"), 0, &h), CIFX_INVALID_BOARD);
    // The address of a local variable serves as a handle the toolkit never gave out.
    int iLocal = 0;
    EXPECT_EQ(xChannelOpen(reinterpret_cast<CIFXHANDLE>(&iLocal), const_cast<char*>("PCI-netX"), 0, &h),
              CIFX_INVALID_HANDLE);
    EXPECT_EQ(xChannelOpen(nullptr, const_cast<char*>("PCI-netX"), 0, nullptr), CIFX_INVALID_POINTER);

    ASSERT_EQ(xChannelOpen(nullptr, const_cast<char*>("PCI-netX"), 0, &h), 0);
    CHANNEL_INFORMATION t = {};
    // A buffer one byte too small is refused rather than filled in part.
    EXPECT_EQ(xChannelInfo(h, sizeof t - 1, &t), CIFX_INVALID_BUFFERSIZE);
    ASSERT_EQ(xChannelInfo(h, sizeof t, &t), 0);
    // The name is taken with its length field, so the check does not depend on a terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.abFWName), t.bFWNameLength), "PROFIBUS DP Master");
    EXPECT_EQ(t.usFWMajor, 2);
    EXPECT_EQ(t.usFWMinor, 6);
    EXPECT_EQ(t.usFWBuild, 3);
    EXPECT_EQ(t.usFWRevision, 0);
    EXPECT_EQ(t.usFWYear, 2011);
    EXPECT_EQ(t.bFWMonth, 3);
    EXPECT_EQ(t.bFWDay, 15);
    EXPECT_STREQ(t.abBoardName, "PCI-netX");
    EXPECT_EQ(t.ulOpenCnt, 1u);
    EXPECT_EQ(t.ulMailboxSize, CIFX_MAX_DATA_SIZE);
    EXPECT_EQ(xChannelClose(h), 0);
    // After the close the handle value is dead: a second close and any later call with it get
    // CIFX_INVALID_HANDLE.
    EXPECT_EQ(xChannelClose(h), CIFX_INVALID_HANDLE);
    EXPECT_EQ(xChannelInfo(h, sizeof t, &t), CIFX_INVALID_HANDLE);
  });
}

// One request and what comes back, each on an empty mailbox.
struct PacketCase {
  const char* what;
  uint32_t cmd;
  uint32_t len;
  uint32_t bufferShort;  // the first get's buffer is this much shorter than the answer (0: large enough)
  uint32_t state;  // of the confirmation
  // Whether the confirmation carries the request's data; if not, its length must be 0 even though
  // the request had data.
  bool dataBack;
};

// The short rows count back from header plus data: with 20 data bytes, bufferShort 1 offers room
// for 19 of them and bufferShort 20 for the header alone. The counters checked after the loop
// depend on the number of rows.
const PacketCase kPacketCases[] = {
    {"an echo", CIFX_CMD_ECHO_REQ, 10, 0, 0, true},
    {"an echo without data", CIFX_CMD_ECHO_REQ, 0, 0, 0, true},
    {"an echo of all 1560 bytes", CIFX_CMD_ECHO_REQ, CIFX_MAX_DATA_SIZE, 0, 0, true},
    {"a buffer one byte short", CIFX_CMD_ECHO_REQ, 20, 1, 0, true},
    {"a buffer of the header only", CIFX_CMD_ECHO_REQ, 20, 20, 0, true},
    {"an unknown command", 0x4242, 6, 0, 0xC0000004u, false},
};

// For each row a request is put, its confirmation is fetched, and the mailbox is then found empty,
// so one request gives exactly one confirmation and no row sees the packets of another.
TEST_F(NetXChannels, RequestsAreConfirmedWithTheirIdsAndAShortBufferLeavesThePacketWaiting) {
  ASSERT_NO_FATAL_FAILURE(StartWithProfibus());
  InTask([&] {
    CIFXHANDLE h = Open("PCI-netX", 0);
    for (const PacketCase& c : kPacketCases) {
      SCOPED_TRACE(c.what);
      CIFX_PACKET tReq = Echo(c.len, 1);
      tReq.tHeader.ulCmd = c.cmd;
      ASSERT_EQ(xChannelPutPacket(h, &tReq, 10), 0);
      CIFX_PACKET tGot;
      if (c.bufferShort != 0) {
        const uint32_t ulWant = kHeader + c.len;
        // r is 1 while a packet waits for the host. Waiting for it first makes sure that the short
        // get meets a packet and fails because of its buffer, not because of the time.
        ASSERT_TRUE(Within(10, [&] {
          uint32_t r = 0, s = 0;
          return xChannelGetMBXState(h, &r, &s) == 0 && r == 1;
        }));
        // The fill pattern shows an untouched buffer: four bytes of 0xEE read as the command
        // 0xEEEEEEEE.
        std::memset(&tGot, 0xEE, sizeof tGot);
        EXPECT_EQ(xChannelGetPacket(h, ulWant - c.bufferShort, &tGot, 10), CIFX_BUFFER_TOO_SHORT);
        EXPECT_EQ(tGot.tHeader.ulCmd, 0xEEEEEEEEu);  // nothing copied
        uint32_t r = 0, s = 0;
        ASSERT_EQ(xChannelGetMBXState(h, &r, &s), 0);
        EXPECT_EQ(r, 1u);  // it waits still
      }
      std::memset(&tGot, 0, sizeof tGot);
      ASSERT_EQ(xChannelGetPacket(h, sizeof tGot, &tGot, 10), 0);
      // A confirmation's command is the request's plus one, for unknown commands too: 0x4242 comes
      // back as 0x4243, with the error in ulState.
      EXPECT_EQ(tGot.tHeader.ulCmd, c.cmd + 1);
      EXPECT_EQ(tGot.tHeader.ulState, c.state);
      EXPECT_EQ(tGot.tHeader.ulSrc, tReq.tHeader.ulSrc);
      EXPECT_EQ(tGot.tHeader.ulDestId, tReq.tHeader.ulDestId);
      EXPECT_EQ(tGot.tHeader.ulSrcId, tReq.tHeader.ulSrcId);
      EXPECT_EQ(tGot.tHeader.ulId, tReq.tHeader.ulId);
      if (c.dataBack) {
        ASSERT_EQ(tGot.tHeader.ulLen, c.len);
        EXPECT_EQ(std::memcmp(tGot.abData, tReq.abData, c.len), 0);
      } else {
        EXPECT_EQ(tGot.tHeader.ulLen, 0u);
      }
      EXPECT_EQ(xChannelGetPacket(h, sizeof tGot, &tGot, 0), CIFX_DEV_GET_NO_PACKET);
    }
    CHANNEL_INFORMATION t = {};
    ASSERT_EQ(xChannelInfo(h, sizeof t, &t), 0);
    // Six rows, six puts and six gets. The two gets with a short buffer are not counted, since
    // they left their packet in the mailbox.
    EXPECT_EQ(t.ulPutPacketCnt, 6u);
    EXPECT_EQ(t.ulGetPacketCnt, 6u);
    xChannelClose(h);
  });
}

// The send mailbox holds one packet until the card takes it at its tick. A time-out of 0 asks for
// the present state, any other lets the call wait for the card.
TEST_F(NetXChannels, TheMailboxTakesOnePacketATickAndAGetWithoutTimeOutDoesNotWait) {
  ASSERT_NO_FATAL_FAILURE(StartWithProfibus());
  InTask([&] {
    CIFXHANDLE h = Open("PCI-netX", 0);
    CIFX_PACKET t = Echo(4, 7);
    // The virtual clock moves when a task waits, so an unchanged tick count proves that the get
    // returned at once.
    ULONG ulStart = tickGet();
    EXPECT_EQ(xChannelGetPacket(h, sizeof t, &t, 0), CIFX_DEV_GET_NO_PACKET);
    EXPECT_EQ(tickGet(), ulStart);
    t = Echo(4, 7);
    ASSERT_EQ(xChannelPutPacket(h, &t, 10), 0);
    EXPECT_EQ(xChannelPutPacket(h, &t, 0), CIFX_DEV_MAILBOX_FULL);  // the card's next tick has not come
    CIFX_PACKET tSent = {};
    ASSERT_EQ(xChannelGetSendPacket(h, sizeof tSent, &tSent), 0);
    EXPECT_EQ(tSent.tHeader.ulCmd, CIFX_CMD_ECHO_REQ);
    // The packet in the send mailbox has four data bytes, so this buffer is one byte short.
    // Reading it back does not remove it; the card still takes and confirms it below.
    EXPECT_EQ(xChannelGetSendPacket(h, kHeader + 3, &tSent), CIFX_BUFFER_TOO_SHORT);
    ASSERT_EQ(xChannelPutPacket(h, &t, 10), 0);  // once it is taken
    // Two puts were accepted, so two confirmations are fetched; the put refused with
    // CIFX_DEV_MAILBOX_FULL has none.
    for (int i = 0; i < 2; i++) {
      ASSERT_EQ(xChannelGetPacket(h, sizeof t, &t, 10), 0);
      EXPECT_EQ(t.tHeader.ulCmd, CIFX_CMD_ECHO_REQ + 1);
    }
    // A length past the packet's data is refused before the mailbox.
    const uint64_t ulTaken = m_pOnboard->packetsTaken();
    t = Echo(4, 7);
    // Set after Echo has returned, because Echo would write past abData if it were given this
    // length.
    t.tHeader.ulLen = CIFX_MAX_DATA_SIZE + 1;
    EXPECT_EQ(xChannelPutPacket(h, &t, 10), CIFX_INVALID_BUFFERSIZE);
    EXPECT_EQ(xChannelGetPacket(h, kHeader - 1, &t, 10), CIFX_INVALID_BUFFERSIZE);
    EXPECT_EQ(xChannelPutPacket(h, nullptr, 10), CIFX_INVALID_POINTER);
    EXPECT_EQ(m_pOnboard->packetsTaken(), ulTaken);
    xChannelClose(h);
  });
}

// The card sends packets of its own accord here. They are built as raw bytes and handed to the
// chip before any channel is open; the good one waits in the mailbox until the host fetches it.
TEST_F(NetXChannels, IndicationsArriveThroughTheReceiveMailboxAndAnOverlongOneIsRefused) {
  ASSERT_NO_FATAL_FAILURE(StartWithProfibus());
  std::vector<uint8_t> ind(kHeader + 6, 0);
  const uint32_t ulLen = 6, ulCmd = 0x2F50;
  // ulLen lies at byte 16 of the header, after four fields of four bytes each, and ulCmd at byte
  // 28.
  std::memcpy(ind.data() + 16, &ulLen, 4);
  std::memcpy(ind.data() + 28, &ulCmd, 4);
  ind[kHeader] = 0x5A;
  EXPECT_TRUE(m_pOnboard->indicate(0, ind));
  std::vector<uint8_t> wrongLen = ind;
  // The byte count must match the header exactly: one byte more than ulLen announces is refused.
  wrongLen.push_back(0);
  EXPECT_FALSE(m_pOnboard->indicate(0, wrongLen));
  // 1601 bytes are the header's 40 and 1561 of data. The count agrees with ulLen, so the refusal
  // is due to the limit of 1560 data bytes alone.
  std::vector<uint8_t> tooLong(1601, 0);
  const uint32_t ulLong = 1561;
  std::memcpy(tooLong.data() + 16, &ulLong, 4);
  EXPECT_FALSE(m_pOnboard->indicate(0, tooLong));
  EXPECT_FALSE(m_pOnboard->indicate(1, ind));  // no stack runs there
  InTask([&] {
    CIFXHANDLE h = Open("PCI-netX", 0);
    CIFX_PACKET t = {};
    ASSERT_EQ(xChannelGetPacket(h, sizeof t, &t, 10), 0);
    EXPECT_EQ(t.tHeader.ulCmd, ulCmd);
    EXPECT_EQ(t.tHeader.ulLen, 6u);
    EXPECT_EQ(t.abData[0], 0x5A);
    // An empty mailbox gives CIFX_DEV_GET_TIMEOUT after a wait, but CIFX_DEV_GET_NO_PACKET when
    // the time-out is 0. It also shows that none of the refused indications got through.
    EXPECT_EQ(xChannelGetPacket(h, sizeof t, &t, 10), CIFX_DEV_GET_TIMEOUT);
    xChannelClose(h);
  });
}

// Two restarts: one the caller waits for, and one whose time-out ends long before the stack is
// back, which leaves the channel in its not-ready state for the checks.
TEST_F(NetXChannels, ARestartEmptiesTheMailboxesAndTheChannelIsNotReadyMeanwhile) {
  ASSERT_NO_FATAL_FAILURE(StartWithProfibus());
  InTask([&] {
    CIFXHANDLE h = Open("PCI-netX", 0);
    Run(h);
    // A confirmation that waits is dropped by the restart.
    CIFX_PACKET t = Echo(4, 1);
    ASSERT_EQ(xChannelPutPacket(h, &t, 10), 0);
    // The confirmation must lie in the mailbox before the restart, otherwise there would be
    // nothing for it to drop.
    ASSERT_TRUE(Within(10, [&] {
      uint32_t r = 0, s = 0;
      return xChannelGetMBXState(h, &r, &s) == 0 && r == 1;
    }));
    ULONG ulStart = tickGet();
    ASSERT_EQ(xChannelReset(h, CIFX_CHANNELINIT, 1000), 0);
    // The time-out is an upper limit: the call returns as soon as the stack answers again, not
    // after the full 1000 ms.
    EXPECT_LT(tickGet() - ulStart, 1000u);
    // Neither 0 nor 1, so a call that reports success without writing its results is noticed.
    uint32_t r = 9, s = 9;
    ASSERT_EQ(xChannelGetMBXState(h, &r, &s), 0);
    // No packet waits for the host, and the send mailbox is free for the next one (s is 1).
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(s, 1u);
    EXPECT_EQ(xChannelGetPacket(h, sizeof t, &t, 0), CIFX_DEV_GET_NO_PACKET);
    // The restarted stack follows the host's standing requests again.
    EXPECT_TRUE(Within(10, [&] { return (Common(h).ulCommunicationCOS & NETX_COMM_COS_COMMUNICATING) != 0; }));

    // A restart the caller does not wait for: every call is refused as not
    // ready until the stack answers again.
    EXPECT_EQ(xChannelReset(h, CIFX_CHANNELINIT, 5), CIFX_DEV_RESET_TIMEOUT);
    // The time-out ended the caller's wait, not the restart, which is still going on in the card.
    EXPECT_FALSE(m_pOnboard->channelReady(0));
    t = Echo(4, 1);
    EXPECT_EQ(xChannelPutPacket(h, &t, 10), CIFX_DEV_NOT_READY);
    EXPECT_EQ(xChannelGetPacket(h, sizeof t, &t, 10), CIFX_DEV_NOT_READY);
    uint8_t ab[4] = {};
    EXPECT_EQ(xChannelIORead(h, 0, 0, 4, ab, 10), CIFX_DEV_NOT_READY);
    EXPECT_EQ(xChannelReset(h, CIFX_CHANNELINIT, 10), CIFX_DEV_NOT_READY);  // one restart at a time
    // The restart completes without a further call; after that the same handle works again and
    // need not be reopened.
    EXPECT_TRUE(Within(1000, [&] { return m_pOnboard->channelReady(0); }));
    ASSERT_EQ(xChannelPutPacket(h, &t, 10), 0);
    ASSERT_EQ(xChannelGetPacket(h, sizeof t, &t, 10), 0);
    EXPECT_EQ(xChannelReset(h, 7, 10), CIFX_INVALID_PARAMETER);
    xChannelClose(h);
  });
}

// While the stall is set the card takes nothing and answers nothing. The calls must end with their
// time-outs, and the request accepted during the stall must be confirmed once it is over.
TEST_F(NetXChannels, AStalledCardTimesOutAndLosesNothingItTook) {
  ASSERT_NO_FATAL_FAILURE(StartWithProfibus());
  InTask([&] {
    CIFXHANDLE h = Open("PCI-netX", 0);
    g_ulSimNetXStall = 1;
    CIFX_PACKET t = Echo(8, 3);
    // Accepted in spite of the stall, because the mailbox is empty and a put does not wait for the
    // card to take the packet.
    ASSERT_EQ(xChannelPutPacket(h, &t, 10), 0);
    ULONG ulStart = tickGet();
    EXPECT_EQ(xChannelGetPacket(h, sizeof t, &t, 10), CIFX_DEV_GET_TIMEOUT);
    // The get has used its whole time-out before it gave up.
    EXPECT_GE(tickGet() - ulStart, 10u);
    CIFX_PACKET t2 = Echo(8, 50);
    // The first request still fills the mailbox. The same full mailbox is CIFX_DEV_PUT_TIMEOUT
    // after a wait and CIFX_DEV_MAILBOX_FULL without one.
    EXPECT_EQ(xChannelPutPacket(h, &t2, 10), CIFX_DEV_PUT_TIMEOUT);
    EXPECT_EQ(xChannelPutPacket(h, &t2, 0), CIFX_DEV_MAILBOX_FULL);
    uint8_t ab[4] = {};
    EXPECT_EQ(xChannelIORead(h, 0, 0, 4, ab, 10), CIFX_DEV_EXCHANGE_TIMEOUT);
    g_ulSimNetXStall = 0;
    ASSERT_EQ(xChannelGetPacket(h, sizeof t, &t, 100), 0);
    EXPECT_EQ(t.tHeader.ulCmd, CIFX_CMD_ECHO_REQ + 1);
    EXPECT_EQ(t.tHeader.ulLen, 8u);
    // The first data byte tells the two requests apart: 3 is the one accepted during the stall, 50
    // the one that was refused then and is put again below.
    EXPECT_EQ(t.abData[0], 3);
    EXPECT_EQ(xChannelPutPacket(h, &t2, 10), 0);
    ASSERT_EQ(xChannelGetPacket(h, sizeof t, &t, 100), 0);
    EXPECT_EQ(t.abData[0], 50);
    xChannelClose(h);
  });
}

// Follows one output image to the bus partner and back through the states of the bus: host not
// ready, bus on, partner with its own data, bus off, partner dropped and partner back. Unless it
// is given data, the partner returns the outputs it received.
TEST_F(NetXChannels, OutputsComeBackAsInputsAfterOneBusCycleWhileTheBusIsOn) {
  ASSERT_NO_FATAL_FAILURE(StartWithProfibus());
  InTask([&] {
    CIFXHANDLE h = Open("PCI-netX", 0);
    const std::vector<uint8_t> out = Bytes(1, 32);
    std::vector<uint8_t> in(32, 0);
    // Host not ready, bus off: the partner stays silent, the inputs zero.
    ASSERT_EQ(xChannelIOWrite(h, 0, 0, 32, const_cast<uint8_t*>(out.data()), 10), 0);
    ASSERT_EQ(xChannelIORead(h, 0, 0, 32, in.data(), 10), 0);
    EXPECT_EQ(in, std::vector<uint8_t>(32, 0));
    EXPECT_EQ(Common(h).ulCommunicationState, NETX_COMM_STATE_STOP);

    Run(h);
    ASSERT_EQ(xChannelIOWrite(h, 0, 0, 32, const_cast<uint8_t*>(out.data()), 10), 0);
    // The cycle count is taken after the write, so the difference below is the number of bus
    // cycles the outputs needed to come back as inputs.
    const uint64_t ulCycles = m_pOnboard->busCycles(0);
    const ULONG ulStart = tickGet();
    ASSERT_EQ(xChannelIORead(h, 0, 0, 32, in.data(), 10), 0);
    EXPECT_LE(tickGet() - ulStart, 2u);
    EXPECT_LE(m_pOnboard->busCycles(0) - ulCycles, 2u);
    EXPECT_EQ(in, out);
    std::vector<uint8_t> sent(32, 0);
    // Reads back the output image the host wrote, not what the partner returned.
    ASSERT_EQ(xChannelIOReadSendData(h, 0, 0, 32, sent.data()), 0);
    EXPECT_EQ(sent, out);
    // One snapshot for the checks that follow, so that flags, state and error belong to the same
    // moment.
    const NETX_COMMON_STATUS_BLOCK tCommon = Common(h);
    EXPECT_EQ(tCommon.ulCommunicationCOS & (NETX_COMM_COS_BUS_ON | NETX_COMM_COS_COMMUNICATING),
              NETX_COMM_COS_BUS_ON | NETX_COMM_COS_COMMUNICATING);
    EXPECT_EQ(tCommon.ulCommunicationState, NETX_COMM_STATE_OPERATE);
    EXPECT_EQ(tCommon.ulCommunicationError, 0u);
    EXPECT_EQ(tCommon.ulProtocolStack, 32u);

    // A partner with data of its own.
    m_pOnboard->setPartnerData(0, Bytes(100, 8));
    ASSERT_EQ(xChannelIORead(h, 0, 0, 32, in.data(), 10), 0);
    // Read twice, as the first read may still deliver an image exchanged before the partner's data
    // changed.
    ASSERT_EQ(xChannelIORead(h, 0, 0, 32, in.data(), 10), 0);
    EXPECT_EQ(std::vector<uint8_t>(in.begin(), in.begin() + 8), Bytes(100, 8));
    // Without data of its own the partner returns the outputs again, which the next steps rely on.
    m_pOnboard->setPartnerData(0, {});

    // Bus off: new outputs go nowhere, the inputs keep their last bytes.
    ASSERT_EQ(xChannelIOWrite(h, 0, 0, 32, const_cast<uint8_t*>(out.data()), 10), 0);
    ASSERT_EQ(xChannelIORead(h, 0, 0, 32, in.data(), 10), 0);
    ASSERT_EQ(in, out);
    uint32_t ulState = 9;
    ASSERT_EQ(xChannelBusState(h, CIFX_BUS_STATE_OFF, &ulState, 100), 0);
    EXPECT_EQ(ulState, CIFX_BUS_STATE_OFF);
    // 33 to 64 shares no value with the 1 to 32 of out, so a byte that reached the inputs would be
    // seen.
    const std::vector<uint8_t> other = Bytes(33, 32);
    ASSERT_EQ(xChannelIOWrite(h, 0, 0, 32, const_cast<uint8_t*>(other.data()), 10), 0);
    // A write with the bus off succeeds and stays in the output image. Three exchanges give it
    // time to appear in the inputs, which must not happen.
    for (int i = 0; i < 3; i++) ASSERT_EQ(xChannelIORead(h, 0, 0, 32, in.data(), 10), 0);
    EXPECT_EQ(in, out);
    EXPECT_EQ(Common(h).ulCommunicationCOS & NETX_COMM_COS_COMMUNICATING, 0u);

    // A dropped partner is a bus error; the inputs keep their bytes.
    ASSERT_EQ(xChannelBusState(h, CIFX_BUS_STATE_ON, &ulState, 100), 0);
    // The bus stays on while the partner is gone, so the missing exchange is reported as a
    // communication error and not as a stopped bus.
    m_pOnboard->dropPartner(0, true);
    for (int i = 0; i < 3; i++) ASSERT_EQ(xChannelIORead(h, 0, 0, 32, in.data(), 10), 0);
    const NETX_COMMON_STATUS_BLOCK tDropped = Common(h);
    EXPECT_EQ(tDropped.ulCommunicationCOS & NETX_COMM_COS_COMMUNICATING, 0u);
    EXPECT_NE(tDropped.ulCommunicationError, 0u);
    EXPECT_GE(tDropped.ulErrorCount, 1u);
    m_pOnboard->dropPartner(0, false);
    ASSERT_EQ(xChannelIORead(h, 0, 0, 32, in.data(), 10), 0);
    ASSERT_EQ(xChannelIORead(h, 0, 0, 32, in.data(), 10), 0);
    // These are the outputs written while the bus was off: they remained in the image and went out
    // once the partner was back.
    EXPECT_EQ(in, other);
    EXPECT_EQ(Common(h).ulCommunicationError, 0u);
    CHANNEL_IO_INFORMATION tIo = {};
    ASSERT_EQ(xChannelIOInfo(h, CIFX_IO_INPUT_AREA, 0, sizeof tIo, &tIo), 0);
    EXPECT_GE(tIo.ulTotalSize, 32u);
    EXPECT_EQ(tIo.ulIOMode, 0u);
    xChannelClose(h);
  });
}

// Each operation with an area, offset and length out of the channel's
// areas or blocks: refused, nothing copied.
enum class Op { IORead, IOWrite, IOReadSendData, ControlRead, ControlWrite, CommonRead, CommonWrite, ExtendedRead };
// One call with a range and the result expected for it; SCOPED_TRACE names the row when a check
// fails.
struct RangeCase {
  const char* what;
  Op op;
  // Used by the process data operations; the control and status blocks have no area and ignore it.
  uint32_t area;
  bool fromEnd;  // the offset counts back from the image's end
  uint32_t offset;
  uint32_t len;
  // 0 for the ranges that just fit; with any other value the buffer must come back unchanged.
  int32_t result;
};

// The limits are met from both sides: four bytes from 3 before the end are one too many, four from
// 4 before it fit. The wrapping row has 0xFFFFFFFF + 2 = 1 in 32 bits, so a check on the plain sum
// would let it pass. Common status: 60 + 8 = 68 is past 64. The row with the last four bytes must
// stay the last output write that succeeds, because the end of the test reads its bytes back.
const RangeCase kRangeCases[] = {
    {"read area 1", Op::IORead, 1, false, 0, 4, CIFX_INVALID_IO_AREA},
    {"write area 1", Op::IOWrite, 1, false, 0, 4, CIFX_INVALID_IO_AREA},
    {"send data of area 2", Op::IOReadSendData, 2, false, 0, 4, CIFX_INVALID_IO_AREA},
    {"read past the end", Op::IORead, 0, true, 3, 4, CIFX_INVALID_ACCESS_SIZE},
    {"write past the end", Op::IOWrite, 0, true, 3, 4, CIFX_INVALID_ACCESS_SIZE},
    {"send data past the end", Op::IOReadSendData, 0, false, 0, 0x7FFFFFFF, CIFX_INVALID_ACCESS_SIZE},
    {"an offset that wraps", Op::IOWrite, 0, false, 0xFFFFFFFF, 2, CIFX_INVALID_ACCESS_SIZE},
    {"the last four bytes", Op::IOWrite, 0, true, 4, 4, 0},
    {"nothing at the end", Op::IORead, 0, true, 0, 0, 0},
    {"control block past its 8 bytes", Op::ControlWrite, 0, false, 6, 4, CIFX_INVALID_ACCESS_SIZE},
    {"control block's last word", Op::ControlRead, 0, false, 4, 4, 0},
    {"common status block written", Op::CommonWrite, 0, false, 0, 4, CIFX_INVALID_COMMAND},
    {"common status block past 64", Op::CommonRead, 0, false, 60, 8, CIFX_INVALID_ACCESS_SIZE},
    {"extended status block past 128", Op::ExtendedRead, 0, false, 0, 129, CIFX_INVALID_ACCESS_SIZE},
};

TEST_F(NetXChannels, AreasOffsetsAndLengthsAreCheckedBeforeAnyCopy) {
  ASSERT_NO_FATAL_FAILURE(StartWithProfibus());
  InTask([&] {
    CIFXHANDLE h = Open("PCI-netX", 0);
    CHANNEL_IO_INFORMATION tIo = {};
    ASSERT_EQ(xChannelIOInfo(h, CIFX_IO_OUTPUT_AREA, 0, sizeof tIo, &tIo), 0);
    // The output area's size, from which the rows that count back from the end take their offsets,
    // for reads of the input area too.
    const uint32_t ulArea = tIo.ulTotalSize;
    EXPECT_EQ(xChannelIOInfo(h, CIFX_IO_OUTPUT_AREA, 1, sizeof tIo, &tIo), CIFX_INVALID_IO_AREA);
    // 3 names neither the input nor the output area, which makes it a wrong command and not a
    // wrong area number.
    EXPECT_EQ(xChannelIOInfo(h, 3, 0, sizeof tIo, &tIo), CIFX_INVALID_COMMAND);
    EXPECT_EQ(xChannelIOInfo(h, CIFX_IO_OUTPUT_AREA, 0, sizeof tIo - 1, &tIo), CIFX_INVALID_BUFFERSIZE);
    for (const RangeCase& c : kRangeCases) {
      SCOPED_TRACE(c.what);
      const uint32_t ulOffset = c.fromEnd ? ulArea - c.offset : c.offset;
      // The buffer is filled with a pattern and compared with its copy after a refusal. For the
      // writes the same pattern is the data that would go to the card.
      std::vector<uint8_t> buf(ulArea + 16, 0xEE);
      const std::vector<uint8_t> before = buf;
      int32_t lRet = -1;
      switch (c.op) {
        case Op::IORead:
          lRet = xChannelIORead(h, c.area, ulOffset, c.len, buf.data(), 10);
          break;
        case Op::IOWrite:
          lRet = xChannelIOWrite(h, c.area, ulOffset, c.len, buf.data(), 10);
          break;
        case Op::IOReadSendData:
          lRet = xChannelIOReadSendData(h, c.area, ulOffset, c.len, buf.data());
          break;
        case Op::ControlRead:
          lRet = xChannelControlBlock(h, CIFX_CMD_READ_DATA, ulOffset, c.len, buf.data());
          break;
        case Op::ControlWrite:
          lRet = xChannelControlBlock(h, CIFX_CMD_WRITE_DATA, ulOffset, c.len, buf.data());
          break;
        case Op::CommonRead:
          lRet = xChannelCommonStatusBlock(h, CIFX_CMD_READ_DATA, ulOffset, c.len, buf.data());
          break;
        case Op::CommonWrite:
          lRet = xChannelCommonStatusBlock(h, CIFX_CMD_WRITE_DATA, ulOffset, c.len, buf.data());
          break;
        case Op::ExtendedRead:
          lRet = xChannelExtendedStatusBlock(h, CIFX_CMD_READ_DATA, ulOffset, c.len, buf.data());
          break;
      }
      EXPECT_EQ(lRet, c.result);
      if (c.result != 0) {
        // Compared for refused calls alone, since a read that succeeds rightly changes the buffer.
        EXPECT_EQ(buf, before);
      }
    }
    // The images around the area were not touched: the last write of the
    // table sits at the area's end.
    std::vector<uint8_t> tail(4, 0);
    ASSERT_EQ(xChannelIOReadSendData(h, 0, ulArea - 4, 4, tail.data()), 0);
    EXPECT_EQ(tail, std::vector<uint8_t>(4, 0xEE));
    xChannelClose(h);
  });
}

// Goes through the control block, the two status blocks, the host and bus requests and the
// configuration lock on one running channel, then repeats two requests on a stalled card.
TEST_F(NetXChannels, BlocksStatesAndTheConfigurationLock) {
  ASSERT_NO_FATAL_FAILURE(StartWithProfibus());
  InTask([&] {
    CIFXHANDLE h = Open("PCI-netX", 0);
    uint8_t ab[4] = {};
    ASSERT_EQ(xChannelControlBlock(h, CIFX_CMD_READ_DATA, 0, 4, ab), 0);
    const uint8_t abNew[4] = {0x5A, 0xA5, 0x01, 0x80};
    ASSERT_EQ(xChannelControlBlock(h, CIFX_CMD_WRITE_DATA, 0, 4, const_cast<uint8_t*>(abNew)), 0);
    ASSERT_EQ(xChannelControlBlock(h, CIFX_CMD_READ_DATA, 0, 4, ab), 0);
    EXPECT_EQ(std::memcmp(ab, abNew, 4), 0);
    Run(h);
    // Run does not wait for the first exchange, but the partner answers checked below need at
    // least one.
    ASSERT_TRUE(Within(10, [&] {
      return (Common(h).ulCommunicationCOS & NETX_COMM_COS_COMMUNICATING) != 0;
    }));
    const NETX_COMMON_STATUS_BLOCK tCommon = Common(h);
    EXPECT_EQ(tCommon.ulCommunicationCOS & (NETX_COMM_COS_READY | NETX_COMM_COS_RUN | NETX_COMM_COS_BUS_ON),
              NETX_COMM_COS_READY | NETX_COMM_COS_RUN | NETX_COMM_COS_BUS_ON);
    NETX_EXTENDED_STATUS_BLOCK tExt = {};
    ASSERT_EQ(xChannelExtendedStatusBlock(h, CIFX_CMD_READ_DATA, 0, sizeof tExt, &tExt), 0);
    EXPECT_EQ(tExt.ulProtocolStack, 32u);
    EXPECT_GT(tExt.ulPartnerAnswers, 0u);
    uint32_t ulWord = 0;
    // The four control bytes are read as a word in the host's byte order, the form in which the
    // extended status block reports them back.
    std::memcpy(&ulWord, abNew, 4);
    EXPECT_EQ(tExt.ulControlWord, ulWord);

    uint32_t ulState = 9;
    // Reading the host state needs no answer from the card, so a time-out of 0 is enough.
    ASSERT_EQ(xChannelHostState(h, CIFX_HOST_STATE_READ, &ulState, 0), 0);
    EXPECT_EQ(ulState, CIFX_HOST_STATE_READY);
    ASSERT_EQ(xChannelConfigLock(h, CIFX_CONFIGURATION_LOCK, &ulState, 100), 0);
    EXPECT_EQ(ulState, 1u);
    EXPECT_NE(Common(h).ulCommunicationCOS & NETX_COMM_COS_CONFIG_LOCKED, 0u);
    ASSERT_EQ(xChannelConfigLock(h, CIFX_CONFIGURATION_GETLOCKSTATE, &ulState, 0), 0);
    EXPECT_EQ(ulState, 1u);
    ASSERT_EQ(xChannelConfigLock(h, CIFX_CONFIGURATION_UNLOCK, &ulState, 100), 0);
    EXPECT_EQ(ulState, 0u);
    // Each of these calls refuses a command number it does not know, and does so without waiting.
    EXPECT_EQ(xChannelConfigLock(h, 5, &ulState, 0), CIFX_INVALID_COMMAND);
    EXPECT_EQ(xChannelBusState(h, 5, &ulState, 0), CIFX_INVALID_COMMAND);
    EXPECT_EQ(xChannelHostState(h, CIFX_HOST_STATE_READY, nullptr, 0), CIFX_INVALID_POINTER);
    // A stalled card does not answer a request in time.
    g_ulSimNetXStall = 1;
    EXPECT_EQ(xChannelBusState(h, CIFX_BUS_STATE_OFF, &ulState, 20), CIFX_DEV_BUS_STATE_OFF_TIMEOUT);
    EXPECT_EQ(xChannelHostState(h, CIFX_HOST_STATE_NOT_READY, &ulState, 20), CIFX_DEV_HOST_STATE_CLEAR_TIMEOUT);
    g_ulSimNetXStall = 0;
    // The two requests that timed out still stand. Once the stall is over the card follows them
    // without another call, and the run flag goes out.
    ASSERT_TRUE(Within(10, [&] { return (Common(h).ulCommunicationCOS & NETX_COMM_COS_RUN) == 0; }));
    EXPECT_EQ(Common(h).ulCommunicationState, NETX_COMM_STATE_STOP);
    xChannelClose(h);
  });
}

// The same command starts the watchdog and triggers it. The test first triggers in time, then lets
// it run out, and at last stops it to bring the bus back.
TEST_F(NetXChannels, AWatchdogTheHostStopsTriggeringEndsTheExchange) {
  ASSERT_NO_FATAL_FAILURE(StartWithProfibus());
  InTask([&] {
    CIFXHANDLE h = Open("PCI-netX", 0);
    Run(h);
    uint32_t ulTrigger = 0;
    ASSERT_EQ(xChannelWatchdog(h, CIFX_WATCHDOG_START, &ulTrigger), 0);
    EXPECT_NE(ulTrigger, 0u);
    const uint16_t usTime = Common(h).usWatchdogTime;
    ASSERT_GT(usTime, 0);
    // Triggered in time for twice the watchdog's time: no error.
    for (uint32_t t = 0; t < 2u * usTime; t += usTime / 4) {
      // Four triggers per watchdog time: for a time of 1000 ms the loop makes eight rounds of 250
      // ms, twice the time in which it would have run out.
      taskDelay(usTime / 4);
      ASSERT_EQ(xChannelWatchdog(h, CIFX_WATCHDOG_START, &ulTrigger), 0);
    }
    EXPECT_EQ(Common(h).ulCommunicationError, 0u);
    EXPECT_NE(Common(h).ulCommunicationCOS & NETX_COMM_COS_COMMUNICATING, 0u);
    // Not triggered: the stack ends the exchange with its error.
    taskDelay(usTime + 20);
    const NETX_COMMON_STATUS_BLOCK tFailed = Common(h);
    EXPECT_NE(tFailed.ulCommunicationError, 0u);
    // The stack has switched the bus off by itself; the host made no such request.
    EXPECT_EQ(tFailed.ulCommunicationCOS & (NETX_COMM_COS_BUS_ON | NETX_COMM_COS_COMMUNICATING), 0u);
    uint32_t ulState = 9;
    ASSERT_EQ(xChannelBusState(h, CIFX_BUS_STATE_GETSTATE, &ulState, 0), 0);
    EXPECT_EQ(ulState, CIFX_BUS_STATE_OFF);
    const std::vector<uint8_t> out = Bytes(9, 16);
    std::vector<uint8_t> in(16, 0);
    ASSERT_EQ(xChannelIOWrite(h, 0, 0, 16, const_cast<uint8_t*>(out.data()), 10), 0);
    for (int i = 0; i < 2; i++) ASSERT_EQ(xChannelIORead(h, 0, 0, 16, in.data(), 10), 0);
    // The host can still write and read its images, but the outputs no longer reach the partner
    // and so do not come back.
    EXPECT_NE(in, out);
    // Stopped, the watchdog's error goes and the bus comes back.
    ASSERT_EQ(xChannelWatchdog(h, CIFX_WATCHDOG_STOP, &ulTrigger), 0);
    EXPECT_EQ(ulTrigger, 0u);
    // No new bus request is needed: the host's earlier one still stands and takes effect when the
    // watchdog's error is gone.
    ASSERT_TRUE(Within(10, [&] { return (Common(h).ulCommunicationCOS & NETX_COMM_COS_COMMUNICATING) != 0; }));
    EXPECT_EQ(Common(h).ulCommunicationError, 0u);
    for (int i = 0; i < 2; i++) ASSERT_EQ(xChannelIORead(h, 0, 0, 16, in.data(), 10), 0);
    // The outputs written while the exchange was ended are the ones that now come back.
    EXPECT_EQ(in, out);
    EXPECT_EQ(xChannelWatchdog(h, 2, &ulTrigger), CIFX_INVALID_COMMAND);
    xChannelClose(h);
  });
}

// Runs the exchange through two host buffers, buffer 0 for the inputs and buffer 1 for the
// outputs, then switches back to the card's own memory. The buffers belong to the test and must
// outlive the DMA operation.
TEST_F(NetXChannels, WithDmaTheSameBytesPassTheHostsDmaBuffers) {
  ASSERT_NO_FATAL_FAILURE(StartWithProfibus());
  // The driver object's buffers: 8 KiB each, below 2 GiB, bus address the
  // same as the host's.
  std::vector<void*> raw;
  for (uint32_t i = 0; i < 2; i++) {
    void* pv = std::aligned_alloc(256, 8192);
    ASSERT_NE(pv, nullptr);
    // The bus address field has 32 bits, so a higher address would be cut off by the cast below.
    ASSERT_LT(reinterpret_cast<uintptr_t>(pv), 0x80000000u);
    std::memset(pv, 0, 8192);
    raw.push_back(pv);
    // Size, bus address and host pointer of one buffer. The buffer count is still 0, so the
    // toolkit does not use the entries until it is set.
    m_tOnboard.atDmaBuffers[i] = {8192, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pv)), pv, nullptr};
  }
  InTask([&] {
    CIFXHANDLE h = Open("PCI-netX", 0);
    uint32_t ulState = 9;
    // The entries are filled in, but the count is what decides: with 0 buffers DMA is refused.
    EXPECT_EQ(xChannelDMAState(h, CIFX_DMA_STATE_ON, &ulState), CIFX_DEV_DMA_INSUFF_BUF_COUNT);
    m_tOnboard.ulDMABufferCount = 2;
    // Two buffers are now announced, but 16 bytes are too few for the process image; the true size
    // is put back before DMA is switched on.
    m_tOnboard.atDmaBuffers[0].ulSize = 16;
    EXPECT_EQ(xChannelDMAState(h, CIFX_DMA_STATE_ON, &ulState), CIFX_DEV_DMA_BUFFER_TOO_SMALL);
    m_tOnboard.atDmaBuffers[0].ulSize = 8192;
    ASSERT_EQ(xChannelDMAState(h, CIFX_DMA_STATE_ON, &ulState), 0);
    EXPECT_EQ(ulState, CIFX_DMA_STATE_ON);
    ASSERT_EQ(xChannelDMAState(h, CIFX_DMA_STATE_GETSTATE, &ulState), 0);
    EXPECT_EQ(ulState, CIFX_DMA_STATE_ON);
    EXPECT_NE(Common(h).ulCommunicationCOS & NETX_COMM_COS_DMA, 0u);
    Run(h);
    const std::vector<uint8_t> out = Bytes(1, 32);
    std::vector<uint8_t> in(32, 0), sent(32, 0);
    ASSERT_EQ(xChannelIOWrite(h, 0, 0, 32, const_cast<uint8_t*>(out.data()), 10), 0);
    ASSERT_EQ(xChannelIORead(h, 0, 0, 32, in.data(), 10), 0);
    EXPECT_EQ(in, out);
    ASSERT_EQ(xChannelIOReadSendData(h, 0, 0, 32, sent.data()), 0);
    EXPECT_EQ(sent, out);
    // The card read the outputs from the output buffer and wrote the
    // inputs into the input buffer; its own images stay as they were.
    const std::vector<uint8_t> seen = m_pOnboard->dmaOutputsSeen(0);
    // The length is checked first, as the next line takes 32 bytes without a check of its own.
    ASSERT_GE(seen.size(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(seen.begin(), seen.begin() + 32), out);
    EXPECT_EQ(std::memcmp(raw[1], out.data(), 32), 0);
    // Both buffers hold the same bytes because the partner returned the outputs as inputs.
    EXPECT_EQ(std::memcmp(raw[0], out.data(), 32), 0);
    EXPECT_GT(m_pOnboard->dmaInputsWritten(0), 0u);
    CHANNEL_IO_INFORMATION tIo = {};
    ASSERT_EQ(xChannelIOInfo(h, CIFX_IO_INPUT_AREA, 0, sizeof tIo, &tIo), 0);
    // The mode is 1 with DMA and 0 without.
    EXPECT_EQ(tIo.ulIOMode, 1u);
    // The PLC image lies in the buffer.
    uint32_t ulId = 0, ulOff = 9, ulSize = 0;
    void* pv = nullptr;
    // The structure holds pointers to the caller's variables; the open writes the id, the address,
    // the offset and the size through them, so they must live until the close.
    PLC_MEMORY_INFORMATION m = {&ulId, &pv, CIFX_IO_INPUT_AREA, 0, &ulOff, &ulSize};
    ASSERT_EQ(xChannelPLCMemoryPtr(h, CIFX_MEM_PTR_OPEN, &m), 0);
    EXPECT_EQ(pv, raw[0]);
    EXPECT_EQ(ulOff, 0u);
    EXPECT_EQ(xChannelPLCMemoryPtr(h, CIFX_MEM_PTR_CLOSE, &m), 0);
    // Off again: the same bytes through the card's memory.
    ASSERT_EQ(xChannelDMAState(h, CIFX_DMA_STATE_OFF, &ulState), 0);
    EXPECT_EQ(ulState, CIFX_DMA_STATE_OFF);
    ASSERT_EQ(xChannelIOWrite(h, 0, 0, 32, const_cast<uint8_t*>(out.data()), 10), 0);
    for (int i = 0; i < 2; i++) ASSERT_EQ(xChannelIORead(h, 0, 0, 32, in.data(), 10), 0);
    EXPECT_EQ(in, out);
    xChannelClose(h);
  });
  // An XQ-NE has no DMA buffers.
  ASSERT_EQ(Module("XQ-NE_R", "ecs.nxo", 0), 0);
  InTask([&] {
    uint32_t ulState = 9;
    CIFXHANDLE hNe = Open("XQ-NE_R", 0);
    EXPECT_EQ(xChannelDMAState(hNe, CIFX_DMA_STATE_ON, &ulState), CIFX_DEV_DMA_INSUFF_BUF_COUNT);
    // A channel without buffers cannot switch DMA on, but its state can still be asked for.
    ASSERT_EQ(xChannelDMAState(hNe, CIFX_DMA_STATE_GETSTATE, &ulState), 0);
    EXPECT_EQ(ulState, CIFX_DMA_STATE_OFF);
    xChannelClose(hNe);
  });
  // TearDown shuts the toolkit down after this, so the device must stop naming the buffers before
  // they are freed.
  m_tOnboard.ulDMABufferCount = 0;
  for (void* pv : raw) std::free(pv);
}

// The host works directly in the image instead of copying through read and write calls. Activate
// gives an image to the card, and the ready query says when the host may touch it again, which is
// after the card's next tick.
TEST_F(NetXChannels, PlcImagesHandOverAtTheCardsTicks) {
  ASSERT_NO_FATAL_FAILURE(StartWithProfibus());
  InTask([&] {
    CIFXHANDLE h = Open("PCI-netX", 0);
    Run(h);
    uint32_t ulIdIn = 0, ulIdOut = 0, ulOffIn = 0, ulOffOut = 0, ulIn = 0, ulOut = 0;
    void* pvIn = nullptr;
    void* pvOut = nullptr;
    PLC_MEMORY_INFORMATION mIn = {&ulIdIn, &pvIn, CIFX_IO_INPUT_AREA, 0, &ulOffIn, &ulIn};
    PLC_MEMORY_INFORMATION mOut = {&ulIdOut, &pvOut, CIFX_IO_OUTPUT_AREA, 0, &ulOffOut, &ulOut};
    ASSERT_EQ(xChannelPLCMemoryPtr(h, CIFX_MEM_PTR_OPEN, &mIn), 0);
    ASSERT_EQ(xChannelPLCMemoryPtr(h, CIFX_MEM_PTR_OPEN, &mOut), 0);
    // Without DMA the pointer leads into the card's own memory, at the reported offset from its
    // base.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pvIn), m_pOnboard->dpmBase() + ulOffIn);
    EXPECT_GE(ulIn, 32u);
    uint32_t ulReady = 9;
    ASSERT_EQ(xChannelPLCIsWriteReady(h, 0, &ulReady), 0);
    EXPECT_EQ(ulReady, 1u);
    // Allowed here because the write side was reported ready just before; after the activation the
    // image belongs to the card until it is ready again.
    std::memcpy(pvOut, Bytes(40, 32).data(), 32);
    ASSERT_EQ(xChannelPLCActivateWrite(h, 0), 0);
    ASSERT_EQ(xChannelPLCIsWriteReady(h, 0, &ulReady), 0);
    EXPECT_EQ(ulReady, 0u);  // until the card's next tick
    // The image is already with the card, so a second activation before the tick is refused rather
    // than queued.
    EXPECT_EQ(xChannelPLCActivateWrite(h, 0), CIFX_DEV_EXCHANGE_FAILED);
    ASSERT_EQ(xChannelPLCActivateRead(h, 0), 0);
    ASSERT_EQ(xChannelPLCIsReadReady(h, 0, &ulReady), 0);
    EXPECT_EQ(ulReady, 0u);
    // When the read side is ready the inputs hold the outputs handed over in this round. The query
    // is part of the condition, so a failing call counts as not ready.
    ASSERT_TRUE(Within(5, [&] { return xChannelPLCIsReadReady(h, 0, &ulReady) == 0 && ulReady == 1; }));
    EXPECT_EQ(std::memcmp(pvIn, Bytes(40, 32).data(), 32), 0);
    ASSERT_EQ(xChannelPLCIsWriteReady(h, 0, &ulReady), 0);
    EXPECT_EQ(ulReady, 1u);
    EXPECT_EQ(xChannelPLCIsReadReady(h, 1, &ulReady), CIFX_INVALID_IO_AREA);
    EXPECT_EQ(xChannelPLCActivateRead(h, 1), CIFX_INVALID_IO_AREA);
    // Ids close once, only through the handle that opened them.
    CIFXHANDLE h2 = Open("PCI-netX", 0);
    EXPECT_EQ(xChannelPLCMemoryPtr(h2, CIFX_MEM_PTR_CLOSE, &mIn), CIFX_INVALID_HANDLE);
    EXPECT_EQ(xChannelPLCMemoryPtr(h, CIFX_MEM_PTR_CLOSE, &mIn), 0);
    EXPECT_EQ(xChannelPLCMemoryPtr(h, CIFX_MEM_PTR_CLOSE, &mIn), CIFX_INVALID_HANDLE);
    EXPECT_EQ(xChannelPLCMemoryPtr(h, CIFX_MEM_PTR_CLOSE, &mOut), 0);
    // A closed handle's ids are gone: the next open on its place has none.
    ASSERT_EQ(xChannelPLCMemoryPtr(h2, CIFX_MEM_PTR_OPEN, &mIn), 0);
    ASSERT_EQ(xChannelClose(h2), 0);
    CIFXHANDLE h3 = Open("PCI-netX", 0);
    // The place of a closed handle is used again and gives the same value. The old id is refused
    // below all the same, because closing the handle dropped its ids.
    EXPECT_EQ(h3, h2);
    EXPECT_EQ(xChannelPLCMemoryPtr(h3, CIFX_MEM_PTR_CLOSE, &mIn), CIFX_INVALID_HANDLE);
    xChannelClose(h3);
    xChannelClose(h);
  });
}

// Three stacks on two boards run at once, each with its own patterns, so a packet or image that
// went to the wrong channel would show. Then one channel is opened twice and the first handle
// closed.
TEST_F(NetXChannels, ChannelsOfTwoBoardsRunSideBySideAndOpensShareAChannel) {
  ASSERT_NO_FATAL_FAILURE(StartWithProfibus());
  ASSERT_EQ(Module("PCI-netX", "com_xc2.nxo", 1), 0);
  ASSERT_EQ(Module("XQ-NE_R", "ecs.nxo", 0), 0);
  InTask([&] {
    struct Side {
      const char* board;
      uint32_t channel;
      const char* firmware;
      uint32_t stack;
      CIFXHANDLE h;
    };
    // The name and the stack number expected of each module downloaded above.
    Side sides[] = {{"PCI-netX", 0, "PROFIBUS DP Master", 32, nullptr},
                    {"PCI-netX", 1, "CANopen Master", 15, nullptr},
                    {"XQ-NE_R", 0, "EtherCAT Slave", 66, nullptr}};
    for (Side& s : sides) {
      s.h = Open(s.board, s.channel);
      Run(s.h);
    }
    // Each channel its own packets and images.
    for (uint32_t i = 0; i < 3; i++) {
      // All three channels get their packet and outputs before any answer is fetched. The packets
      // start at 0, 10 and 20, the images at 100, 101 and 102.
      CIFX_PACKET t = Echo(8, static_cast<uint8_t>(10 * i));
      ASSERT_EQ(xChannelPutPacket(sides[i].h, &t, 10), 0);
      const std::vector<uint8_t> out = Bytes(static_cast<uint8_t>(100 + i), 16);
      ASSERT_EQ(xChannelIOWrite(sides[i].h, 0, 0, 16, const_cast<uint8_t*>(out.data()), 10), 0);
    }
    for (uint32_t i = 0; i < 3; i++) {
      SCOPED_TRACE(sides[i].firmware);
      CIFX_PACKET t = {};
      ASSERT_EQ(xChannelGetPacket(sides[i].h, sizeof t, &t, 20), 0);
      EXPECT_EQ(t.abData[0], 10 * i);
      std::vector<uint8_t> in(16, 0);
      ASSERT_EQ(xChannelIORead(sides[i].h, 0, 0, 16, in.data(), 20), 0);
      EXPECT_EQ(in, Bytes(static_cast<uint8_t>(100 + i), 16));
      CHANNEL_INFORMATION c = {};
      ASSERT_EQ(xChannelInfo(sides[i].h, sizeof c, &c), 0);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(c.abFWName), c.bFWNameLength), sides[i].firmware);
      EXPECT_EQ(Common(sides[i].h).ulProtocolStack, sides[i].stack);
    }
    // The driver object's open and the access component's share channel 0;
    // closing the first leaves the second working.
    CIFXHANDLE hDrv = nullptr;
    ASSERT_EQ(xChannelOpen(m_hDriver, const_cast<char*>("PCI-netX"), 0, &hDrv), 0);
    // Each open gets a handle of its own, even on the same channel; the open count is what the two
    // share.
    EXPECT_NE(hDrv, sides[0].h);
    CHANNEL_INFORMATION c = {};
    ASSERT_EQ(xChannelInfo(hDrv, sizeof c, &c), 0);
    EXPECT_EQ(c.ulOpenCnt, 2u);
    ASSERT_EQ(xChannelClose(sides[0].h), 0);
    CIFX_PACKET t = Echo(4, 77);
    ASSERT_EQ(xChannelPutPacket(hDrv, &t, 10), 0);
    ASSERT_EQ(xChannelGetPacket(hDrv, sizeof t, &t, 20), 0);
    EXPECT_EQ(t.abData[0], 77);
    ASSERT_EQ(xChannelInfo(hDrv, sizeof c, &c), 0);
    EXPECT_EQ(c.ulOpenCnt, 1u);
    // Closing one handle does not stop the bus while another is open: the exchange goes on.
    EXPECT_NE(Common(hDrv).ulCommunicationCOS & NETX_COMM_COS_COMMUNICATING, 0u);
    EXPECT_EQ(xChannelPutPacket(sides[0].h, &t, 10), CIFX_INVALID_HANDLE);
    xChannelClose(hDrv);
    xChannelClose(sides[1].h);
    xChannelClose(sides[2].h);
  });
}

// Sends a file to the channel, finds it in the listing and reads it back, then tries the names and
// modes a channel download must refuse.
TEST_F(NetXChannels, AChannelsFilesAreListedAndUploadedAsDownloaded) {
  ASSERT_NO_FATAL_FAILURE(StartWithProfibus());
  // 3000 bytes are more than the 1560 one packet can carry. Byte i is i * 7 + 3 cut to eight bits:
  // byte 36 is 255, byte 37 is 6.
  const std::vector<uint8_t> file = [] {
    std::vector<uint8_t> v(3000);
    for (size_t i = 0; i < v.size(); i++) v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
  }();
  InTask([&] {
    CIFXHANDLE h = Open("PCI-netX", 0);
    ASSERT_EQ(xChannelDownload(h, DOWNLOAD_MODE_FILE, const_cast<char*>("config.nxd"), const_cast<uint8_t*>(file.data()),
                               static_cast<uint32_t>(file.size()), nullptr, nullptr, nullptr),
              0);
    // The entry carries the search from one call to the next, so the same one is passed on; the
    // blank entry used further down is refused.
    CIFX_DIRECTORYENTRY e = {};
    ASSERT_EQ(xChannelFindFirstFile(h, &e, nullptr, nullptr), 0);
    // The running module's own file belongs to the listing and comes before the downloaded one.
    EXPECT_STREQ(e.szFilename, "dpm_xc0.nxo");
    ASSERT_EQ(xChannelFindNextFile(h, &e, nullptr, nullptr), 0);
    EXPECT_STREQ(e.szFilename, "config.nxd");
    EXPECT_EQ(e.ulFilesize, 3000u);
    EXPECT_EQ(xChannelFindNextFile(h, &e, nullptr, nullptr), CIFX_NO_MORE_ENTRIES);
    std::vector<uint8_t> up(4000, 0xEE);
    // Goes in as the room in the buffer and comes back as the number of bytes delivered.
    uint32_t ulSize = static_cast<uint32_t>(up.size());
    // The name is given in capitals: the look-up ignores case, though the listing keeps the name
    // as downloaded.
    ASSERT_EQ(xChannelUpload(h, DOWNLOAD_MODE_FILE, const_cast<char*>("CONFIG.NXD"), up.data(), &ulSize, nullptr,
                             nullptr, nullptr),
              0);
    ASSERT_EQ(ulSize, 3000u);
    EXPECT_EQ(std::vector<uint8_t>(up.begin(), up.begin() + 3000), file);
    // The first byte behind the file still has the fill pattern, so the upload wrote no more than
    // it reported.
    EXPECT_EQ(up[3000], 0xEE);
    // The module's file is not replaced by a plain file; a module is no
    // channel download; another channel's files are its own.
    EXPECT_EQ(xChannelDownload(h, DOWNLOAD_MODE_FILE, const_cast<char*>("dpm_xc0.nxo"),
                               const_cast<uint8_t*>(file.data()), 100, nullptr, nullptr, nullptr),
              CIFX_FILE_NAME_INVALID);
    EXPECT_EQ(xChannelDownload(h, DOWNLOAD_MODE_MODULE, const_cast<char*>("x.nxo"), const_cast<uint8_t*>(file.data()),
                               100, nullptr, nullptr, nullptr),
              CIFX_INVALID_PARAMETER);
    // The two refused downloads left nothing behind, and the module on the channel is still the
    // same.
    EXPECT_EQ(m_pOnboard->channelFiles(0), std::vector<std::string>{"config.nxd"});
    EXPECT_EQ(m_pOnboard->moduleOn(0), "dpm_xc0.nxo");
    CIFX_DIRECTORYENTRY eBad = {};
    EXPECT_EQ(xChannelFindNextFile(h, &eBad, nullptr, nullptr), CIFX_INVALID_PARAMETER);
    xChannelClose(h);
  });
}

// Tells two kinds of refusal apart: values that were never channel handles are invalid, while a
// true handle whose stack is gone stays valid but is not ready.
TEST_F(NetXChannels, AfterASystemResetOpenChannelsAreNotReadyAndForgedHandlesAreRefused) {
  ASSERT_NO_FATAL_FAILURE(StartWithProfibus());
  InTask([&] {
    CIFXHANDLE h = Open("PCI-netX", 0);
    int iLocal = 0;
    CIFX_PACKET t = Echo(4, 1);
    // The address of a local, null, the driver's handle and a plain number. Null is accepted as a
    // driver handle by xChannelOpen, but never as a channel here.
    for (CIFXHANDLE hBad : {reinterpret_cast<CIFXHANDLE>(&iLocal), static_cast<CIFXHANDLE>(nullptr), m_hDriver,
                            reinterpret_cast<CIFXHANDLE>(static_cast<uintptr_t>(0x43480000u | 32))}) {
      EXPECT_EQ(xChannelPutPacket(hBad, &t, 0), CIFX_INVALID_HANDLE);
      EXPECT_EQ(xChannelIORead(hBad, 0, 0, 4, t.abData, 0), CIFX_INVALID_HANDLE);
      EXPECT_EQ(xChannelClose(hBad), CIFX_INVALID_HANDLE);
    }
    // The refused calls did not write through the address they were given.
    EXPECT_EQ(iLocal, 0);
    // Asked for through one channel, but the whole system starts anew and the module is gone from
    // the card, unlike after CIFX_CHANNELINIT, where the stack comes back.
    ASSERT_EQ(xChannelReset(h, CIFX_SYSTEMSTART, 1000), 0);
    EXPECT_EQ(m_pOnboard->moduleOn(0), "");
    EXPECT_EQ(xChannelPutPacket(h, &t, 10), CIFX_DEV_NOT_READY);
    uint8_t ab[4] = {};
    EXPECT_EQ(xChannelIOWrite(h, 0, 0, 4, ab, 10), CIFX_DEV_NOT_READY);
    CIFXHANDLE h2 = nullptr;
    // A new open finds no module and fails, while the old handle can still be closed.
    EXPECT_EQ(xChannelOpen(nullptr, const_cast<char*>("PCI-netX"), 0, &h2), CIFX_INVALID_CHANNEL);
    EXPECT_EQ(xChannelClose(h), 0);
  });
}

// On the real clock too: the on-board chip's interrupt wakes the waits.
TEST_F(NetXChannels, PacketsAndProcessDataOnTheRealClockWithTheInterrupt) {
  ASSERT_NO_FATAL_FAILURE(StartWithProfibus());
  // Counted from here, so that interrupts raised during the start and the module download do not
  // help to meet the check at the end.
  const uint64_t ulIrqs = m_pOnboard->interruptsRaised();
  InTask([&] {
    CIFXHANDLE h = Open("PCI-netX", 0);
    Run(h);
    for (int i = 0; i < 20; i++) {
      CIFX_PACKET t = Echo(16, static_cast<uint8_t>(i));
      ASSERT_EQ(xChannelPutPacket(h, &t, 100), 0);
      ASSERT_EQ(xChannelGetPacket(h, sizeof t, &t, 100), 0);
      EXPECT_EQ(t.tHeader.ulCmd, CIFX_CMD_ECHO_REQ + 1);
      // The last of the 16 data bytes, i + 15, so the packet came back in full length and belongs
      // to this round.
      EXPECT_EQ(t.abData[15], i + 15);
      const std::vector<uint8_t> out = Bytes(static_cast<uint8_t>(i), 32);
      std::vector<uint8_t> in(32, 0);
      ASSERT_EQ(xChannelIOWrite(h, 0, 0, 32, const_cast<uint8_t*>(out.data()), 100), 0);
      ASSERT_EQ(xChannelIORead(h, 0, 0, 32, in.data(), 100), 0);
      EXPECT_EQ(in, out);
    }
    xChannelClose(h);
  });
  // Twenty rounds of packets and process data must raise at least 21 interrupts, more than one per
  // round.
  EXPECT_GT(m_pOnboard->interruptsRaised(), ulIrqs + 20);
}

}  // namespace
