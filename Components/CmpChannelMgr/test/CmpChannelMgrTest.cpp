// The channel layer on server channels over the real router: sizing and
// layout, cutting, window, retransmission, reassembly, acknowledgements,
// RTO, keep-alives, time-out, checksums and transfer state.
#include <gtest/gtest.h>

#include <cstring>

#include "ChannelTestEnv.h"

using namespace chtest;

namespace {

// Client address size 9 makes the router's package size 488 for the
// channel: 512 minus a 24-byte header.
const RTS_UI8 kAddr488 = 9;
// The first block of a message spends 20 bytes on its header: type, flags, channel id, block
// number, acknowledgement, message size and checksum. That leaves 468 bytes of data in a package
// of 488.
const RTS_UI32 kFirst488 = 488 - 20;
// Later blocks carry neither message size nor checksum, so their header is 12 bytes and 476 bytes
// of data fit.
const RTS_UI32 kNext488 = 488 - 12;

// The tests that lay out a channel themselves share this buffer, and each initialises it before
// use. The alignment matters: LayoutRefusals gets its misaligned address by adding 2 to it.
alignas(4) RTS_UI8 g_buffer[175000 + 8];

// Delivers the client's acknowledgement of every data block in pkgs.
void AckAll(RTS_UI16 id, const std::vector<Bytes>& pkgs) {
  // The block number stands at offset 4 of a data block. Each block gets its own acknowledgement
  // here, though a single one for the last number would cover them all.
  for (const Bytes& b : DataBlocks(pkgs)) Deliver(Ack(id, U32(b, 4)));
}

}  // namespace

// The size is a 124-byte header, 16 bytes per slot and the message itself, with the slot count a
// power of two. For 1000 bytes, two blocks carry 468 + 476 = 944, so a third is needed; 3 rounds
// up to 4 slots and the sum is 124 + 64 + 1000 = 1188.
TEST(ChannelMgr, BufferSizeForAMessage) {
  struct Case {
    RTS_UI32 msg;
    RTS_UI16 block;
    RTS_UI32 size;
    int slots;
  } cases[] = {
      {1000, 488, 124 + 64 + 1000, 4},   // 3 blocks, rounded to 4 slots
      {1, 488, 124 + 32 + 1, 2},         // never fewer than 2 slots
      {468, 488, 124 + 32 + 468, 2},
      {2000, 488, 124 + 128 + 2000, 8},  // 5 blocks
      {100, 20, 0, 0},                   // a block without room for data
      {100, 8, 0, 0},
      {0x7FFFFFFF, 488, 0, 0},           // more blocks than a channel can number
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that a refusal writes 0 to the slot count and does not merely leave it
    // alone.
    int slots = -1;
    EXPECT_EQ(c.size, NetworkGetChBufferSize(c.msg, c.block, &slots)) << c.msg << "/" << c.block;
    EXPECT_EQ(c.slots, slots) << c.msg << "/" << c.block;
  }
}

// The slot count is a trade-off between table and data. 512 slots take 124 + 8192 bytes and leave
// 166684 of 175000. 256 slots would leave 170780, but that many blocks carry no more than 468 +
// 255 * 476 = 121848 bytes.
TEST(ChannelMgr, LayoutOfAServerBuffer) {
  InTask([] {
    Bench b;
    CHANNELBUFFER* ch = reinterpret_cast<CHANNELBUFFER*>(g_buffer);
    // 512 slots give 166684 bytes; 1024 would give only 158492.
    EXPECT_EQ(166684u, NetworkInitChannelBuffer2(ch, b.Router(), 175000, 7, Peer(), CF_SERVER, 0xFFFFFFFF, 488));
    EXPECT_EQ(512, ch->wBlockCount);
    EXPECT_EQ(488, ch->wMaxBlockSize);
    // Received data begins right behind the header and the table of 512 slots of 16 bytes, so a
    // change to either size moves this address.
    EXPECT_EQ(g_buffer + 124 + 512 * 16, ch->pRecvData.get());
    // Block numbers start at 1 in both directions; nothing is in flight when the two counters are
    // equal.
    EXPECT_EQ(1u, ch->ulFirstUnacked);
    EXPECT_EQ(1u, ch->ulNextBlock);
    EXPECT_EQ(2, ch->wWindowSize);
    EXPECT_EQ(2000u, ch->ulRto);
    EXPECT_EQ(b.Router(), ChannelRouterHandle(ch));
    PEERADDRESS peer = Peer();
    EXPECT_TRUE(NetworkChannelMatchesPeer(ch, &peer));
    // The capacity never exceeds what was asked for.
    EXPECT_EQ(1000u, NetworkInitChannelBuffer2(ch, b.Router(), 175000, 7, Peer(), CF_SERVER, 1000, 488));
    // Without a block size the router's package size toward the peer
    // counts: 512 minus a 12-byte header for two one-word addresses.
    EXPECT_EQ(1000u, NetworkInitChannelBuffer(ch, b.Router(), 175000, 7, Peer(), CF_SERVER, 1000));
    // The 500 is the 512-byte package less the 12-byte router header. It differs from the 488 used
    // elsewhere because no larger client address size was given.
    EXPECT_EQ(500, ch->wMaxBlockSize);
  });
}

// A refused layout returns a capacity of 0, which the channel server takes as the sign not to open
// the channel. Each call breaks one condition and keeps the others valid.
TEST(ChannelMgr, LayoutRefusals) {
  InTask([] {
    Bench b;
    ADDRESSCOMPONENT words[16] = {};
    // Sixteen address components are more than a channel buffer takes for its peer.
    PEERADDRESS longPeer = {ADDR_TYPE_ABSOLUTE, 0, 16, words};
    CHANNELBUFFER* ch = reinterpret_cast<CHANNELBUFFER*>(g_buffer);
    CHANNELBUFFER* odd = reinterpret_cast<CHANNELBUFFER*>(g_buffer + 2);
    EXPECT_EQ(0u, NetworkInitChannelBuffer2(odd, b.Router(), 1000, 7, Peer(), CF_SERVER, 1000, 488));
    EXPECT_TRUE(Logged("pChBuffer not aligned on a <boundary>4</boundary> boundary. Refusing to create the channel"));
    EXPECT_EQ(0u, NetworkInitChannelBuffer2(ch, b.Router(), 1000, 7, longPeer, CF_SERVER, 1000, 488));
    // One byte less than the 124-byte header.
    EXPECT_EQ(0u, NetworkInitChannelBuffer2(ch, b.Router(), 123, 7, Peer(), CF_SERVER, 1000, 488));
    // A block of 20 bytes would be filled by the first block's header, leaving no room for data.
    EXPECT_EQ(0u, NetworkInitChannelBuffer2(ch, b.Router(), 1000, 7, Peer(), CF_SERVER, 1000, 20));
    EXPECT_EQ(0u, NetworkInitChannelBuffer2(ch, b.Router(), 1000, 7, Peer(), CF_SERVER, 0, 488));
  });
}

TEST(ChannelMgr, MessageOfBlockSizeLess20TravelsInOneBlock) {
  InTask([] {
    Bench b;
    struct Case {
      RTS_UI32 size;
      // 468 bytes fill one package exactly. With 469 the last byte travels in a second package of
      // 12 + 1 = 13 bytes.
      std::vector<RTS_UI32> lengths;  // package lengths in order
    } cases[] = {{kFirst488, {488}}, {kFirst488 + 1, {488, 13}}};
    // Every case needs a request id of its own, because the channel server takes a repeated id
    // from the same peer as a lost response and answers with the channel it already has.
    RTS_UI32 req = 1;
    for (const Case& c : cases) {
      RTS_UI16 id = Open(req++, 175000, nullptr, kAddr488);
      ASSERT_NE(0xFFFF, id);
      Request(id, Pattern(10));
      // What was sent up to here is dropped, so that the blocks counted below belong to the reply.
      b.Take();
      Bytes reply = Pattern(c.size, 3);
      ASSERT_EQ(ERR_OK, Reply(id, reply));
      b.CommCycle();
      std::vector<Bytes> blocks = DataBlocks(b.Take());
      ASSERT_EQ(c.lengths.size(), blocks.size()) << c.size;
      Bytes got;
      // Header fields are read at fixed offsets: flags at 1, channel id at 2, block number at 4,
      // acknowledgement at 8, and in the first block the message size at 12 and the checksum at
      // 16.
      for (size_t i = 0; i < blocks.size(); i++) {
        EXPECT_EQ(c.lengths[i], blocks[i].size());
        bool first = i == 0;
        EXPECT_EQ(first ? PTF_FIRSTPACKAGE : 0, blocks[i][1]);
        EXPECT_EQ(id, U16(blocks[i], 2));
        EXPECT_EQ(i + 1, U32(blocks[i], 4));
        EXPECT_EQ(1u, U32(blocks[i], 8));  // the request's block is acknowledged
        if (first) {
          EXPECT_EQ(c.size, U32(blocks[i], 12));
          EXPECT_EQ(Crc32(reply), U32(blocks[i], 16));
        }
        // Only the data is collected, behind 20 header bytes in the first block and 12 in the
        // others, so the joined pieces must equal the reply.
        got.insert(got.end(), blocks[i].begin() + (first ? 20 : 12), blocks[i].end());
      }
      EXPECT_EQ(reply, got);
    }
  });
}

TEST(ChannelMgr, WindowOfTwoWithoutAcksResendsOnlyTheOldestOncePerRto) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 175000, nullptr, kAddr488);
    Request(id, Pattern(10));
    b.Take();
    // Five blocks are due but two fit into the window. The second communication cycle below must
    // not send a third.
    ASSERT_EQ(ERR_OK, Reply(id, Pattern(kFirst488 + 4 * kNext488)));
    b.CommCycle();
    b.CommCycle();
    std::vector<Bytes> blocks = DataBlocks(b.Take());
    ASSERT_EQ(2u, blocks.size());
    EXPECT_EQ(1u, U32(blocks[0], 4));
    EXPECT_EQ(2u, U32(blocks[1], 4));

    b.AdvanceMs(2000);  // not yet older than the RTO
    b.CommCycle();
    EXPECT_TRUE(DataBlocks(b.Take()).empty());
    // Each round steps 1 ms past the RTO, sees block 1 alone resent, and then waits exactly one
    // RTO to see that nothing follows. Block 2 is just as old but stays back.
    for (int round = 0; round < 2; round++) {
      b.AdvanceMs(1);
      b.CommCycle();
      blocks = DataBlocks(b.Take());
      ASSERT_EQ(1u, blocks.size()) << round;
      EXPECT_EQ(1u, U32(blocks[0], 4));
      EXPECT_EQ(PTF_FIRSTPACKAGE, blocks[0][1]);
      // The peer is alive but acknowledges nothing, so a keep-alive must not count as an
      // acknowledgement.
      Deliver(KeepAlive(id));
      // The RTO is read from the channel and not assumed, so the round holds whatever value is in
      // force after the resend.
      b.AdvanceMs(ChannelOf(id)->ulRto);
      b.CommCycle();
      EXPECT_TRUE(DataBlocks(b.Take()).empty()) << round;
    }
    // The acknowledgement opens the window for the next blocks.
    Deliver(Ack(id, 2));
    // An acknowledgement is cumulative: number 2 covers blocks 1 and 2, and sending goes on with
    // block 3.
    b.CommCycle();
    blocks = DataBlocks(b.Take());
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(3u, U32(blocks[0], 4));
  });
}

// One acknowledgement of the whole window refills it at once, without
// waiting for the communication cycle.
TEST(ChannelMgr, AnAcknowledgementOfSeveralBlocksRefillsTheWindowAtOnce) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 175000, nullptr, kAddr488);
    Request(id, Pattern(10));
    b.Take();
    // Six full blocks, enough to keep the window of two filled through all the steps below.
    ASSERT_EQ(ERR_OK, Reply(id, Pattern(kFirst488 + 5 * kNext488)));
    b.CommCycle();
    ASSERT_EQ(2u, DataBlocks(b.Take()).size()) << "a window of two";
    Deliver(Ack(id, 2));
    // No communication cycle runs between the acknowledgement and this check, so these blocks can
    // only have been sent while the acknowledgement was handled.
    std::vector<Bytes> blocks = DataBlocks(b.Take());
    ASSERT_EQ(2u, blocks.size());
    EXPECT_EQ(3u, U32(blocks[0], 4));
    EXPECT_EQ(4u, U32(blocks[1], 4));
    Deliver(Ack(id, 3));
    blocks = DataBlocks(b.Take());
    // Number 3 leaves block 4 in flight, which gives room for exactly one more.
    ASSERT_EQ(1u, blocks.size()) << "one block acknowledged, one more in flight";
    EXPECT_EQ(5u, U32(blocks[0], 4));
  });
}

// The message checksum is the standard CRC-32.
TEST(ChannelMgr, MessageChecksumIsTheStandardCrc32) {
  const RTS_UI8 digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // 0xCBF43926 is the well-known check value of CRC-32 for the nine ASCII digits, taken without a
  // terminating zero.
  EXPECT_EQ(0xCBF43926u, NetworkCrc32(digits, sizeof(digits)));
  // An empty message has checksum 0, and the null pointer is not read when the length is 0.
  EXPECT_EQ(0u, NetworkCrc32(nullptr, 0));
}

TEST(ChannelMgr, OutOfOrderBlocksAreMergedAndAcknowledgedOnce) {
  // The client's blocks as large as the channel's, and smaller: the
  // merge moves data placed at presumed positions down.
  for (RTS_UI32 clientBlock : {488u, 300u}) {
    InTask([clientBlock] {
      Bench b;
      RTS_UI16 id = Open(1, 175000, nullptr, kAddr488);
      // Four full blocks at the client's size: 468 + 3 * 476 = 1896 bytes, or 280 + 3 * 288 = 1144
      // bytes for blocks of 300. Counted in blocks of 488 the third block would start at 944,
      // while with 300 it belongs at 568.
      Bytes msg = Pattern((clientBlock - 20) + 3 * (clientBlock - 12), 9);
      std::vector<Bytes> blocks = Cut(id, msg, 1, 0, clientBlock);
      ASSERT_EQ(4u, blocks.size());
      // The request stays pending, so no reply mixes with the acknowledgement under test.
      world().srvResult = ERR_PENDING;
      b.Take();
      // Block 2 comes last. Until then blocks 3 and 4 have to be kept beyond the gap, and its
      // arrival completes the message.
      for (int i : {0, 2, 3, 1}) Deliver(blocks[i]);
      std::vector<Bytes> acks = OfType(b.Take(), L4_ACKNOWLEDGE);
      // The one acknowledgement names block 4 and so covers the whole message, including the
      // blocks that came early.
      ASSERT_EQ(1u, acks.size()) << clientBlock;
      EXPECT_EQ(4u, U32(acks[0], 4));
      ASSERT_EQ(1u, world().srvCalls.size());
      EXPECT_EQ(msg, world().srvCalls[0].request);
      EXPECT_EQ(id, world().srvCalls[0].ulChannelId);
      EXPECT_EQ(b.Router(), world().srvCalls[0].hRouter);
    });
  }
}

TEST(ChannelMgr, SingleBlockIsAcknowledgedAfter200MsAndADuplicateAtOnce) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 175000, nullptr, kAddr488);
    // The message needs two blocks and the second is never delivered, so no request is handed over
    // and no reply can carry the acknowledgement.
    std::vector<Bytes> blocks = Cut(id, Pattern(kFirst488 + 10), 1, 0);
    b.Take();
    Deliver(blocks[0]);
    // At 199 ms the acknowledgement is still held back; the next millisecond makes it due.
    b.AdvanceMs(199);
    b.CommCycle();
    EXPECT_TRUE(OfType(b.Take(), L4_ACKNOWLEDGE).empty());
    b.AdvanceMs(1);
    b.CommCycle();
    std::vector<Bytes> acks = OfType(b.Take(), L4_ACKNOWLEDGE);
    ASSERT_EQ(1u, acks.size());
    EXPECT_EQ(1u, U32(acks[0], 4));
    EXPECT_EQ(0, acks[0][1]);  // from the server side: no PTF_TOSERVER

    // A repeated block suggests that the acknowledgement was lost. The answer therefore comes on
    // delivery, without time passing or a communication cycle.
    Deliver(blocks[0]);
    acks = OfType(b.Take(), L4_ACKNOWLEDGE);
    ASSERT_EQ(1u, acks.size());
    EXPECT_EQ(1u, U32(acks[0], 4));
    EXPECT_TRUE(Logged("Received duplicate of block <block>1</block>, last ack=<lastack>0</lastack>"));
    EXPECT_TRUE(world().srvCalls.empty());
  });
}

TEST(ChannelMgr, RefusedBlocksAreLogged) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 175000, nullptr, kAddr488);
    // A block as far ahead as the slot count.
    Deliver(Block(id, 1 + 512, 0, Pattern(10), false));
    // With block 1 awaited, the 512 slots take blocks 1 to 512. Block 513 is the first that has no
    // slot of its own.
    EXPECT_TRUE(Logged("Sender exceeded window of <blocks>512<blocks> unacknowledged blocks"));
    // A request completes; further blocks arrive while the reply is due.
    Request(id, Pattern(100));
    // The request used block 1, so 2 is the number expected next. The block is refused because the
    // reply is due, not because of its number.
    Deliver(Block(id, 2, 0, Pattern(10), false));
    EXPECT_TRUE(Logged("Received block <block>2</block> while in sendmode. Dropping package."));
    EXPECT_EQ(1u, world().srvCalls.size());
  });
}

TEST(ChannelMgr, RtoFollowsSamplesOfFullBlocksWithinBounds) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 175000, nullptr, kAddr488);
    Request(id, Pattern(10));
    // All 251 blocks are full ones, so each round gives a sample that counts for the RTO.
    ASSERT_EQ(ERR_OK, Reply(id, Pattern(kFirst488 + 250 * kNext488)));
    CHANNELBUFFER* ch = ChannelOf(id);
    RTS_UI32 rto = 2000;
    // Round-trip times of full blocks: slow ones raise the RTO up to its
    // ceiling, fast ones lower it down to its floor.
    std::vector<RTS_UI32> rtts = {5000, 5000};
    // The remaining 22 samples are 0 ms. Each lowers the RTO by about a fifth, and from 4000 that
    // is more than enough to arrive at the floor of 400.
    rtts.resize(24, 0);
    for (RTS_UI32 rtt : rtts) {
      b.CommCycle();
      std::vector<Bytes> blocks = DataBlocks(b.Take());
      ASSERT_FALSE(blocks.empty());
      RTS_UI32 last = U32(blocks.back(), 4);
      // No communication cycle runs while this time passes. Even after 5000 ms, which is past the
      // RTO, nothing is resent and the sample stays valid.
      b.AdvanceMs(rtt);
      Deliver(Ack(id, last));
      // The channel's integer arithmetic is repeated step by step, because the rounding shows in
      // the result. From 2000 with 5000 ms: 2000 / 3 = 666, (2664 + 5000) / 5 = 1532, times 3 is
      // 4596, cut to 4000. A sample of 0 then gives 3 * (5332 / 5) = 3198.
      rto = 3 * ((4 * (rto / 3) + rtt) / 5);
      rto = rto < 400 ? 400 : rto > 4000 ? 4000 : rto;
      EXPECT_EQ(rto, ch->ulRto) << "rtt " << rtt;
      EXPECT_EQ(rtt, ch->ulLastRtt);
    }
    EXPECT_EQ(400u, ch->ulRto);
  });
}

TEST(ChannelMgr, SamplesOfSmallAndOfResentBlocksDoNotMoveTheRto) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 175000, nullptr, kAddr488);
    CHANNELBUFFER* ch = ChannelOf(id);
    // A full block and a small one; the small one's sample only.
    Request(id, Pattern(10));
    ASSERT_EQ(ERR_OK, Reply(id, Pattern(kFirst488 + 5)));
    b.CommCycle();
    std::vector<Bytes> blocks = DataBlocks(b.Take());
    ASSERT_EQ(2u, blocks.size());
    // The second block holds 5 bytes behind its 12-byte header. Its sample of 300 ms is recorded
    // as the last round-trip time but does not enter the RTO, which would otherwise become 1776.
    ASSERT_EQ(12u + 5, blocks[1].size());
    b.AdvanceMs(300);
    Deliver(Ack(id, 2));
    EXPECT_EQ(300u, ch->ulLastRtt);
    EXPECT_EQ(2000u, ch->ulRto);
    // A full block acknowledged after its retransmission.
    Request(id, Pattern(10), 2, 2);
    // The first reply used blocks 1 and 2, so this one travels as block 3, the number acknowledged
    // below.
    ASSERT_EQ(ERR_OK, Reply(id, Pattern(kFirst488)));
    b.Take();
    // One millisecond past the RTO, so that the next cycle sends the block a second time.
    b.AdvanceMs(2001);
    b.CommCycle();
    ASSERT_EQ(1u, DataBlocks(b.Take()).size());
    b.AdvanceMs(50);
    Deliver(Ack(id, 3));
    // After a resend nobody can tell which of the two sendings was acknowledged. The 50 ms are
    // therefore no sample, and the value of 300 from the first reply remains.
    EXPECT_EQ(300u, ch->ulLastRtt);
    EXPECT_EQ(2000u, ch->ulRto);
    // The reply is complete: the channel takes the next request.
    EXPECT_EQ(0, ch->wFlags & CF_SENDMODE);
  });
}

TEST(ChannelMgr, WindowGrowsEveryThreeWindowsAndHalvesOnARetransmission) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 175000, nullptr, kAddr488);
    Request(id, Pattern(10));
    b.Take();
    ASSERT_EQ(ERR_OK, Reply(id, Pattern(kFirst488 + 40 * kNext488)));
    CHANNELBUFFER* ch = ChannelOf(id);
    // Blocks are acknowledged one at a time; each acknowledgement refills
    // the window at once. The window after block n: 2 up to block 6, the
    // 7th grows it to 3, 9 blocks later (the 16th) to 4.
    auto Expected = [](RTS_UI32 n) { return n <= 6 ? 2 : n <= 15 ? 3 : 4; };
    RTS_UI32 last = 0;
    std::vector<Bytes> sent = DataBlocks(b.Take());
    // Sending the reply puts out one block at once, although the window would allow two. The rest
    // waits for an acknowledgement or a communication cycle.
    ASSERT_EQ(1u, sent.size());
    last = U32(sent[0], 4);
    for (RTS_UI32 k = 1; k < 19; k++) {
      Deliver(Ack(id, k));
      // An acknowledgement normally releases one block, and two when the window grows.
      // Acknowledging 5 sends block 7, which raises the window to 3, and so block 8 follows.
      for (const Bytes& blk : DataBlocks(b.Take())) {
        EXPECT_EQ(last + 1, U32(blk, 4)) << k;
        last = U32(blk, 4);
      }
      EXPECT_EQ(Expected(last), ch->wWindowSize) << "after block " << last;
      EXPECT_EQ(last - k, static_cast<RTS_UI32>(ch->wWindowSize)) << "the window is full again";
    }
    // Blocks up to 18 are acknowledged and the window is 4, so 18 + 4 = 22 is the last block sent.
    ASSERT_EQ(22u, last);
    // A loss: the oldest block is resent and the window halves.
    b.AdvanceMs(ch->ulRto + 1);
    b.CommCycle();
    std::vector<Bytes> blocks = DataBlocks(b.Take());
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(19u, U32(blocks[0], 4));
    // Half of 4. Only block 19 was resent, although 20 to 22 were also unacknowledged.
    EXPECT_EQ(2, ch->wWindowSize);
  });
}

TEST(ChannelMgr, WindowAndRtoFromTheSettingsStayFixed) {
  InTask([] {
    // Values given in the settings replace the starting values and also switch off the adaptation
    // the two tests above rely on.
    Bench b(std::map<std::string, std::string>{{"CmpChannelMgr.WindowSize", "8"},
                                               {"CmpChannelMgr.RetransmissionTimeout", "1000"}});
    RTS_UI16 id = Open(1, 175000, nullptr, kAddr488);
    CHANNELBUFFER* ch = ChannelOf(id);
    EXPECT_EQ(8, ch->wWindowSize);
    EXPECT_EQ(1000u, ch->ulRto);
    Request(id, Pattern(10));
    b.Take();
    ASSERT_EQ(ERR_OK, Reply(id, Pattern(kFirst488 + 40 * kNext488)));
    b.CommCycle();
    std::vector<Bytes> blocks = DataBlocks(b.Take());
    EXPECT_EQ(8u, blocks.size());
    // Four rounds of 100 ms bring 32 acknowledged blocks, more than three windows of eight, which
    // would let an adaptive window grow. One such sample would also take an adaptive RTO from 1000
    // to 858.
    for (int i = 0; i < 4; i++) {
      b.AdvanceMs(100);
      AckAll(id, blocks);
      b.CommCycle();
      blocks = DataBlocks(b.Take());
    }
    EXPECT_EQ(8, ch->wWindowSize);
    EXPECT_EQ(1000u, ch->ulRto);
  });
}

// Values from 5000 to 600000 ms are accepted, both ends included. Outside that range the default
// of 30000 applies and the refusal is logged; a missing key gives the default without a log entry.
TEST(ChannelMgr, ChannelTimeoutSetting) {
  struct Case {
    const char* value;  // null: key missing
    RTS_UI32 timeout;
    const char* log;
  } cases[] = {
      {nullptr, 30000, nullptr},
      {"4999", 30000, "Invalid configuration of channel timeout. Using default of <timeout>30000</timeout> ms"},
      {"5000", 5000, "Setting custom channel timeout to <timeout>5000</timeout> ms"},
      {"600001", 30000, "Invalid configuration of channel timeout"},
  };
  for (const Case& c : cases) {
    InTask([&c] {
      std::map<std::string, std::string> s;
      if (c.value != nullptr) s["CmpChannelMgr.ChannelTimeoutMs"] = c.value;
      Bench b(s);
      if (c.log != nullptr) {
        EXPECT_TRUE(Logged(c.log)) << c.log;
      }
      RTS_UI16 id = Open(1, 1000);
      // A silence of exactly the timeout is still tolerated; the channel is gone one millisecond
      // later.
      b.AdvanceMs(c.timeout);
      b.CommCycle();
      EXPECT_NE(nullptr, ChannelOf(id)) << c.timeout;
      b.AdvanceMs(1);
      b.CommCycle();
      EXPECT_EQ(nullptr, ChannelOf(id)) << c.timeout;
    });
  }
  // The upper end of the range is accepted. The log entry is enough to show it.
  InTask([] {
    Bench b(std::map<std::string, std::string>{{"CmpChannelMgr.ChannelTimeoutMs", "600000"}});
    EXPECT_TRUE(Logged("Setting custom channel timeout to <timeout>600000</timeout> ms"));
  });
}

TEST(ChannelMgr, SilentPeerTimesOut) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 1000);
    b.AdvanceMs(30001);
    b.Take();
    b.CommCycle();
    EXPECT_TRUE(Logged("Channel timeout (<curtime>0x"));
    EXPECT_TRUE(Logged("). Closing connection to <address>0005</address>"));
    // The peer is told as well: behind the 8-byte meta header the package holds the channel id at
    // offset 8 and the reason at 10.
    std::vector<Bytes> notes = OfType(b.Take(), L4_CLOSECHANNEL_NOTIFY);
    ASSERT_EQ(1u, notes.size());
    EXPECT_EQ(12u, notes[0].size());
    EXPECT_EQ(id, U16(notes[0], 8));
    EXPECT_EQ(386, U16(notes[0], 10));
    ASSERT_EQ(1u, world().closed.size());
    // The closed event names the channel by a 32-bit handle whose upper half is all ones and whose
    // lower half is the id. Its reason is the one sent to the peer.
    EXPECT_EQ(0xFFFF0000u | id, world().closed[0].first);
    EXPECT_EQ(386u, world().closed[0].second);
    EXPECT_EQ(nullptr, ChannelOf(id));
  });
}

TEST(ChannelMgr, KeepAlivesKeepAnIdleChannelOpen) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 1000);
    b.Take();
    b.AdvanceMs(999);
    b.CommCycle();
    EXPECT_TRUE(OfType(b.Take(), L4_KEEPALIVE).empty());
    // Sixty seconds pass, twice the default timeout. The peer's keep-alives are 10 seconds apart,
    // so the channel stays open because of them and not because the test is short.
    for (int i = 0; i < 60; i++) {
      b.AdvanceMs(1000);
      b.CommCycle();
      if (i % 10 == 0) Deliver(KeepAlive(id));
    }
    std::vector<Bytes> kas = OfType(b.Take(), L4_KEEPALIVE);
    // A lower bound is enough here; the exact number of keep-alives over the minute is left open.
    EXPECT_GE(kas.size(), 30u);
    ASSERT_FALSE(kas.empty());
    // A keep-alive is a bare header of 4 bytes with the channel id at offset 2.
    EXPECT_EQ(4u, kas[0].size());
    EXPECT_EQ(id, U16(kas[0], 2));
    EXPECT_NE(nullptr, ChannelOf(id));
    EXPECT_TRUE(world().closed.empty());
  });
}

TEST(ChannelMgr, MessageFailingItsChecksumIsDroppedAndClosesTheChannel) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 175000, nullptr, kAddr488);
    Bytes msg = Pattern(kFirst488 + 100);
    std::vector<Bytes> blocks = Cut(id, msg, 1, 0);
    // One flipped bit in the expected checksum, written to offset 16 of the first block. Both
    // blocks are well formed otherwise, so the error shows when the message is complete: 468 + 100
    // = 568 bytes.
    RTS_UI32 bad = Crc32(msg) ^ 1;
    memcpy(blocks[0].data() + 16, &bad, 4);
    b.Take();
    for (const Bytes& blk : blocks) Deliver(blk);
    EXPECT_TRUE(world().srvCalls.empty());
    EXPECT_TRUE(Logged("CRC error in message of <size>568</size> bytes"));
    std::vector<Bytes> notes = OfType(b.Take(), L4_CLOSECHANNEL_NOTIFY);
    ASSERT_EQ(1u, notes.size());
    // The peer's notification and the local event carry the same reason, and the request never
    // gets to the service.
    EXPECT_EQ(ERR_L4_SRV_CRC, U16(notes[0], 10));
    ASSERT_EQ(1u, world().closed.size());
    EXPECT_EQ(static_cast<RTS_UI32>(ERR_L4_SRV_CRC), world().closed[0].second);
    EXPECT_EQ(nullptr, ChannelOf(id));
  });
}

TEST(ChannelMgr, RefusedFirstBlockHandsNothingOver) {
  struct Case {
    const char* what;
    Bytes block;
    const char* log;
  };
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 1000);
    Bytes first = Block(id, 1, 0, {}, true, 0, Crc32({}));
    // A first block without data is 20 bytes long. Cutting it to 19 leaves an incomplete header.
    first.resize(19);
    Case cases[] = {
        {"no first flag", Block(id, 1, 0, {}, false),
         "Expected flag PTF_FIRSTPACKAGE not set for block nr <block>1</block>"},
        {"short first block", first, "Invalid package size <size>19</size> for the first package"},
        {"larger than the capacity", Block(id, 1, 0, Pattern(10), true, 2000, 0),
         "Message size <size>2000</size> exceeds communication buffer"},
    };
    // All cases use block number 1. A refused block must not use up its number, or the valid block
    // 1 after the loop would be taken for a duplicate.
    for (const Case& c : cases) {
      Deliver(c.block);
      EXPECT_TRUE(Logged(c.log)) << c.what;
      EXPECT_TRUE(world().srvCalls.empty()) << c.what;
      RTS_UI16 status = 0;
      NetworkGetStatus(ChannelOf(id), &status, nullptr, nullptr, nullptr);
      // Waiting would mean that a request had been handed over. The status call accepts null for
      // the values not asked for.
      EXPECT_NE(L4_STATUS_WAITING, status) << c.what;
    }
    // An empty message with a valid first block is a message.
    Deliver(Block(id, 1, 0, {}, true, 0, Crc32({})));
    ASSERT_EQ(1u, world().srvCalls.size());
    EXPECT_TRUE(world().srvCalls[0].request.empty());
  });
}

TEST(ChannelMgr, TransferStatusAlongARequestAndItsReply) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 175000, nullptr, kAddr488);
    CHANNELBUFFER* ch = ChannelOf(id);
    Bytes msg = Pattern(kFirst488 + 100);
    std::vector<Bytes> blocks = Cut(id, msg, 1, 0);
    world().srvResult = ERR_PENDING;
    struct Want {
      RTS_UI16 status;
      RTS_I32 progress, total;
    };
    auto check = [ch](Want w, const char* when) {
      RTS_UI16 s = 0;
      // The scale starts at a value other than 0, so the check below proves that the call writes
      // it.
      RTS_UI8 scale = 9;
      RTS_I32 p = 0, t = 0;
      EXPECT_EQ(ERR_OK, NetworkGetStatus(ch, &s, &scale, &p, &t));
      EXPECT_EQ(w.status, s) << when;
      EXPECT_EQ(0, scale) << when;
      EXPECT_EQ(w.progress, p) << when;
      EXPECT_EQ(w.total, t) << when;
    };
    // A total of -1 stands for no transfer in progress. It returns once the request is complete,
    // while the channel waits for the service.
    check({L4_STATUS_READY, 0, -1}, "new");
    Deliver(blocks[0]);
    check({L4_STATUS_TRANSFER, static_cast<RTS_I32>(kFirst488), static_cast<RTS_I32>(msg.size())}, "receiving");
    Deliver(blocks[1]);
    check({L4_STATUS_WAITING, 0, -1}, "request complete");
    ASSERT_EQ(ERR_OK, Reply(id, Pattern(3000)));
    // The first block of the reply is sent at once and counts as progress: 468 of 3000 bytes,
    // before an acknowledgement has arrived.
    check({L4_STATUS_TRANSFER, static_cast<RTS_I32>(kFirst488), 3000}, "replying");
    RTS_UI16 s = 0;
    RTS_UI8 scale = 0;
    RTS_I32 p = 0, t = 0;
    // Without a channel the call fails but still sets the outputs to 0xFFFF and -1, so the values
    // preset above do not remain.
    EXPECT_EQ(ERR_PARAMETER, NetworkGetStatus(nullptr, &s, &scale, &p, &t));
    EXPECT_EQ(0xFFFF, s);
    EXPECT_EQ(-1, p);
    EXPECT_EQ(-1, t);
  });
}

TEST(ChannelMgr, BusyDriverTakesTheNewBlockBack) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 175000, nullptr, kAddr488);
    Request(id, Pattern(10));
    b.Take();
    Bytes reply = Pattern(kFirst488 + 50);
    // The first send attempt meets a full driver. The message is still accepted, and nothing has
    // left yet.
    world().sendScript = {ERR_NOBUFFER};
    ASSERT_EQ(ERR_OK, Reply(id, reply));
    EXPECT_TRUE(b.Take().empty());
    b.CommCycle();
    std::vector<Bytes> blocks = DataBlocks(b.Take());
    // No time has passed, so the block did not wait for its RTO. It went back to the unsent ones
    // and leaves again with the same number and first flag.
    ASSERT_EQ(2u, blocks.size());
    EXPECT_EQ(1u, U32(blocks[0], 4));
    EXPECT_EQ(PTF_FIRSTPACKAGE, blocks[0][1]);
    EXPECT_EQ(2u, U32(blocks[1], 4));
    Bytes got(blocks[0].begin() + 20, blocks[0].end());
    got.insert(got.end(), blocks[1].begin() + 12, blocks[1].end());
    EXPECT_EQ(reply, got);
  });
}

TEST(ChannelMgr, SendMessageRefusals) {
  InTask([] {
    Bench b;
    RTS_UI16 id = Open(1, 1000);
    CHANNELBUFFER* ch = ChannelOf(id);
    Bytes m = Pattern(10);
    PROTOCOL_DATA_UNIT pdu = {m.data(), 10};
    // A server channel speaks only after a request.
    EXPECT_EQ(ERR_L4_SRV_NOT_READY, NetworkSendMessage(ch, pdu));
    Request(id, Pattern(10));
    Bytes big = Pattern(1001);
    // One byte above the capacity of 1000 agreed when the channel was opened.
    EXPECT_EQ(ERR_L4_SRV_MSG_TOO_LARGE, NetworkSendMessage(ch, PROTOCOL_DATA_UNIT{big.data(), 1001}));
    EXPECT_EQ(ERR_PARAMETER, NetworkSendMessage(ch, PROTOCOL_DATA_UNIT{m.data(), 0}));
    // The refusals above leave the channel ready, so a valid reply still goes through. It uses up
    // the turn, and the second reply is refused.
    EXPECT_EQ(ERR_OK, NetworkSendMessage(ch, pdu));
    EXPECT_EQ(ERR_L4_SRV_NOT_READY, NetworkSendMessage(ch, pdu));
  });
}

TEST(ChannelMgr, MetaPackageWithAWrongChecksumIsIgnored) {
  InTask([] {
    Bench b;
    Bytes open = OpenReq(5, 1000);
    // Byte 4 belongs to the checksum in the meta header; the content of the request stays as it
    // was.
    open[4] ^= 1;
    b.Take();
    Deliver(open);
    EXPECT_TRUE(b.Take().empty());
    // The same request succeeds when intact. Its id of 10 is the first one slot 0 hands out, so
    // the damaged request used up neither slot nor id.
    EXPECT_EQ(10, Open(5, 1000));
  });
}

TEST(ChannelMgr, AcknowledgementLogs) {
  InTask([] {
    Bench b(std::map<std::string, std::string>{{"CmpChannelMgr.RtoPrintInterval", "2"}});
    RTS_UI16 id = Open(1, 175000, nullptr, kAddr488);
    Request(id, Pattern(10));
    ASSERT_EQ(ERR_OK, Reply(id, Pattern(kFirst488 + kNext488)));
    b.CommCycle();
    ASSERT_EQ(2u, DataBlocks(b.Take()).size());
    b.AdvanceMs(100);
    Deliver(Ack(id, 1));
    // With an interval of 2 the first acknowledgement is not logged, yet its sample counts
    // already: 3 * ((2664 + 100) / 5) = 1656.
    EXPECT_EQ(0, CountLogged("# Received ACK"));
    // The peer asks for the block after the last one sent.
    Deliver(Ack(id, 2, PTF_TOSERVER | PTF_MISSINGPACKAGE));
    // The second sample starts from 1656: 1656 / 3 = 552, (2208 + 100) / 5 = 461, times 3 is 1383.
    EXPECT_TRUE(Logged("# Received ACK for block <block>2</block>: RTT <rtt>100</rtt> ms, new RTO <rto>1383</rto> ms"));
    EXPECT_TRUE(Logged("L4Base-HandleAcknowledge: Detected a 'missing package' request for an unsent package"));
  });
}

TEST(ChannelMgr, ClientChannelSpeaksFirstAndAddressesTheServerSide) {
  InTask([] {
    Bench b;
    CHANNELBUFFER* ch = reinterpret_cast<CHANNELBUFFER*>(g_buffer);
    // Without CF_SERVER and with CF_SENDMODE the channel acts for the client. It may send before
    // it has received anything.
    ASSERT_EQ(1000u, NetworkInitChannelBuffer2(ch, b.Router(), 175000, 33, Peer(), CF_SENDMODE, 1000, 488));
    RTS_UI16 status = 0;
    NetworkGetStatus(ch, &status, nullptr, nullptr, nullptr);
    EXPECT_EQ(L4_STATUS_READY, status);
    Bytes big = Pattern(1001);
    EXPECT_EQ(ERR_L4_CLT_MSG_TOO_LARGE, NetworkSendMessage(ch, PROTOCOL_DATA_UNIT{big.data(), 1001}));
    Bytes m = Pattern(100);
    b.Take();
    EXPECT_EQ(ERR_OK, NetworkSendMessage(ch, PROTOCOL_DATA_UNIT{m.data(), 100}));
    std::vector<Bytes> blocks = DataBlocks(b.Take());
    ASSERT_EQ(1u, blocks.size());
    // The flag for the direction is set on packages toward the server and missing on those from
    // it, as the acknowledgement test above checks.
    EXPECT_EQ(PTF_TOSERVER | PTF_FIRSTPACKAGE, blocks[0][1]);
    EXPECT_EQ(33, U16(blocks[0], 2));
    EXPECT_EQ(m, Bytes(blocks[0].begin() + 20, blocks[0].end()));
    // After its request the client has to wait for the reply, so a second message is refused.
    EXPECT_EQ(ERR_L4_CLT_NOT_READY, NetworkSendMessage(ch, PROTOCOL_DATA_UNIT{m.data(), 100}));
  });
}
