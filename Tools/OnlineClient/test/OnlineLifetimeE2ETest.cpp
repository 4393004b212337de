// What a dropped connection leaves behind, on the shipped card (TCP only,
// default router settings) with a user database: a client that logs in
// and goes without acknowledging anything takes its channel and its
// session with it, so the next client through the same router instance
// (same node address) gets nothing of its and cannot use its channel or
// session; and channels of clients that went free their slots at once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OnlineClient.h"
#include "OnlineController.h"

using namespace talo4client;

namespace {

std::unique_ptr<OnlineClient> Connect(const Controller& ctl) {
  auto c = std::make_unique<OnlineClient>();
  if (!c->Connect("127.0.0.1", ctl.Port())) {
    ADD_FAILURE() << c->Error();
    return nullptr;
  }
  return c;
}

std::unique_ptr<OnlineClient> Open(const Controller& ctl) {
  auto c = Connect(ctl);
  OpenResponse open;
  if (c && (!c->OpenChannel(0x20000, &open) || open.result != 0)) {
    ADD_FAILURE() << "no channel: " << c->Error() << " (result " << open.result << ")";
    return nullptr;
  }
  return c;
}

}  // namespace

// A connects, opens a channel, logs in and goes without acknowledging the
// reply; B arrives through the router instance A had. With "before"
// clients connected ahead of A and "after" behind it, A's is the first
// instance TCP gets or a further one that B gets once all others are taken.
TEST(OnlineLifetimeE2E, DroppedClientLeavesNothingToTheNext) {
  struct Case {
    int before;
    int after;
  } cases[] = {{0, 0}, {3, 3}};  // alone; the 4th of 7 connections (8 instances, one held by UDP), B the 8th
  for (const Case& k : cases) {
    SCOPED_TRACE("A after " + std::to_string(k.before) + " clients, " + std::to_string(k.after) + " behind it");
    Controller ctl({{"CmpRouter", "MaxRouters", "8"}}, UserCard());
    ASSERT_TRUE(ctl.Ready()) << ctl.Output();
    std::vector<std::unique_ptr<OnlineClient>> others;
    for (int i = 0; i < k.before; i++) others.push_back(Open(ctl));
    auto a = Open(ctl);
    for (int i = 0; i < k.after; i++) others.push_back(Open(ctl));
    ASSERT_TRUE(a);
    for (auto& o : others) ASSERT_TRUE(o);

    a->SetAcknowledgeReplies(false);
    LoginReply login;
    ASSERT_TRUE(a->Login("alice", "secret1", &login)) << a->Error();
    ASSERT_TRUE(login.LoggedIn());
    const OnlineClient::ChannelState channelA = a->Channel();
    const uint32_t sessionA = login.sessionId;
    const std::string addressA = a->LocalAddress();
    a->Disconnect();
    ASSERT_TRUE(ctl.WaitLogged("Close connection from " + addressA)) << ctl.Output();

    // B opens nothing: whatever the controller sends it within a
    // retransmission time-out and a keep-alive interval is not B's.
    auto b = Connect(ctl);
    ASSERT_TRUE(b);
    std::vector<Bytes> got;
    ASSERT_TRUE(b->Listen(3500, &got)) << b->Error();
    EXPECT_TRUE(got.empty()) << got.size() << " packages, the first " << Hex(got[0]);

    // Its own channel is a new one; A's session there is no session.
    OpenResponse open;
    ASSERT_TRUE(b->OpenChannel(0x20000, &open) && open.result == 0) << b->Error();
    EXPECT_NE(channelA.channelId, open.channelId);
    AccessError e;
    ASSERT_TRUE(ReadUsersRefused(*b, &e));
    EXPECT_EQ(2, e.result);
    b->SetSessionId(sessionA);
    ASSERT_TRUE(ReadUsersRefused(*b, &e));
    EXPECT_EQ(2, e.result);  // as for session 0

    // A's channel, taken up by B where A left it (its reply acknowledged
    // by B's first block), is gone: a request on it is never answered.
    b->UseChannel(channelA);
    b->SetTimeout(2000);
    Bytes content;
    EXPECT_FALSE(b->Call(kGroupUserMgmt, kReadUsers, {}, &content)) << Hex(content);
  }
}

// Ten clients, one after the other, open a channel and go without
// closing it: the ten channel slots are free again at once, and an
// eleventh client gets a channel.
TEST(OnlineLifetimeE2E, ChannelsOfClientsThatWentFreeTheirSlots) {
  Controller ctl;
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  for (int i = 0; i < 10; i++) {
    auto c = Open(ctl);
    ASSERT_TRUE(c) << "client " << i;
    const std::string address = c->LocalAddress();
    c->Disconnect();
    ASSERT_TRUE(ctl.WaitLogged("Close connection from " + address)) << ctl.Output();
  }
  auto eleventh = Connect(ctl);
  ASSERT_TRUE(eleventh);
  OpenResponse open;
  ASSERT_TRUE(eleventh->OpenChannel(0x20000, &open)) << eleventh->Error();
  EXPECT_EQ(0, open.result);
  EXPECT_NE(0xFFFF, open.channelId);
}
