// talo4 as a programming system meets it: started on a temporary card
// whose settings give the TCP block driver a free port, reached with the
// client over loopback. The channel, the service server's answer for an
// unregistered group, raw frames, and the driver's limits on connections
// and router instances.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OnlineClient.h"
#include "OnlineController.h"

using namespace talo4client;

namespace {

ServiceHeader Header(uint32_t group, uint16_t service, uint32_t session) {
  ServiceHeader h;
  h.serviceGroup = group;
  h.serviceId = service;
  h.sessionId = session;
  return h;
}

// The service server's answer for a group nobody registered: group with
// bit 7 set, the request's service and session, the error tag with 769.
void ExpectUnregistered(const ServiceHeader& h, const Bytes& content, uint32_t group, uint16_t service,
                        uint32_t session) {
  EXPECT_EQ(kServiceProtocol, h.protocolId);
  EXPECT_EQ(16, h.headerSize);
  EXPECT_EQ(group | 0x80, h.serviceGroup);
  EXPECT_EQ(service, h.serviceId);
  EXPECT_EQ(session, h.sessionId);
  EXPECT_EQ(8u, h.contentSize);
  std::vector<Tag> tags;
  ASSERT_TRUE(DecodeTags(content, &tags)) << Hex(content);
  ASSERT_EQ(1u, tags.size());
  EXPECT_EQ(0xFF7Fu, tags[0].id);
  EXPECT_EQ(Bytes({0x01, 0x03}), tags[0].data);  // 769
}

std::string LocalPeer(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof(sa);
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  return "127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
}

}  // namespace

TEST(OnlineE2E, ChannelRequestAndCloseOnLoopback) {
  Controller ctl;
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  OnlineClient client;
  ASSERT_TRUE(client.Connect("127.0.0.1", ctl.Port())) << client.Error();
  uint16_t info = 0;
  ASSERT_TRUE(client.Info(&info)) << client.Error();
  EXPECT_EQ(10, info);

  OpenResponse open;
  ASSERT_TRUE(client.OpenChannel(0x20000, &open)) << client.Error();
  EXPECT_EQ(0, open.result);
  EXPECT_EQ(10, open.channelId);
  EXPECT_GT(open.capacity, 1000u);
  ServiceHeader h;
  Bytes content;
  ASSERT_TRUE(client.Request(Header(0x55, 3, 7), {}, &h, &content)) << client.Error();
  ExpectUnregistered(h, content, 0x55, 3, 7);
  // A request of many blocks is answered the same way.
  ASSERT_TRUE(client.Request(Header(0x55, 4, 8), EncodeTags({DataTag(1, Bytes(3000, 0x5A))}), &h, &content))
      << client.Error();
  ExpectUnregistered(h, content, 0x55, 4, 8);

  // The close frees the channel's slot: the next channel there is 20.
  ASSERT_TRUE(client.CloseChannel());
  ASSERT_TRUE(client.OpenChannel(0x20000, &open)) << client.Error();
  EXPECT_EQ(0, open.result);
  EXPECT_EQ(20, open.channelId);
  ASSERT_TRUE(client.Request(Header(0x55, 3, 9), {}, &h, &content)) << client.Error();
  ExpectUnregistered(h, content, 0x55, 3, 9);
  EXPECT_TRUE(ctl.WaitLogged("New interface on 127.0.0.1:")) << ctl.Output();
  client.Disconnect();
  EXPECT_TRUE(ctl.WaitLogged("Close connection from 127.0.0.1:")) << ctl.Output();
}

// A client sending request after request acknowledges each reply with
// its next request's first block: the controller takes the requests as
// before, and once the acknowledgement still owed goes out no reply is
// sent again within a retransmission time-out.
TEST(OnlineE2E, RepliesAcknowledgedByTheNextRequest) {
  Controller ctl;
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  OnlineClient client;
  ASSERT_TRUE(client.Connect("127.0.0.1", ctl.Port())) << client.Error();
  OpenResponse open;
  ASSERT_TRUE(client.OpenChannel(0x20000, &open) && open.result == 0) << client.Error();
  client.SetAckWithNextRequest(true);
  ServiceHeader h;
  Bytes content;
  for (uint16_t service = 1; service <= 3; service++) {
    // The second request takes many blocks.
    Bytes tags = service == 2 ? EncodeTags({DataTag(1, Bytes(3000, 0x5A))}) : Bytes{};
    ASSERT_TRUE(client.Request(Header(0x55, service, service), tags, &h, &content)) << client.Error();
    ExpectUnregistered(h, content, 0x55, service, service);
  }
  std::vector<Bytes> got;
  ASSERT_TRUE(client.Listen(2600, &got)) << client.Error();
  // Keep-alives come and go; no reply block comes again.
  for (const Bytes& l4 : got) EXPECT_NE(kL4Data, l4[0]) << Hex(l4);
  ASSERT_TRUE(client.CloseChannel());
  ASSERT_TRUE(client.OpenChannel(0x20000, &open) && open.result == 0) << client.Error();
  ASSERT_TRUE(client.Request(Header(0x55, 4, 4), {}, &h, &content)) << client.Error();
  ExpectUnregistered(h, content, 0x55, 4, 4);
}

// Frames on a raw socket: an empty frame is consumed, a length word sent
// apart from its package waits for it.
TEST(OnlineE2E, RawFramesAreTakenWhenComplete) {
  Controller ctl;
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(ctl.Port());
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)));
  RouterPackage p;
  p.protocolId = kProtocolChannel;
  p.receiver = {0x00, 0x01};
  p.sender = {0x00, 0x02};
  p.payload = OpenRequest(77, 4096, 1);
  Bytes frame = Frame(EncodePackage(p));
  // An empty frame, then the length word of the real one alone.
  Bytes first(8, 0);
  std::copy(frame.begin(), frame.begin() + 4, first.begin() + 4);
  ASSERT_EQ(static_cast<ssize_t>(first.size()), send(fd, first.data(), first.size(), 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(static_cast<ssize_t>(frame.size() - 4), send(fd, frame.data() + 4, frame.size() - 4, 0));

  // The open response comes back in one frame (address-service packages
  // of the router may come first).
  Bytes in;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  OpenResponse r;
  bool bGot = false;
  while (!bGot && std::chrono::steady_clock::now() < until) {
    pollfd pf = {fd, POLLIN, 0};
    if (poll(&pf, 1, 100) <= 0) continue;
    uint8_t buf[2048];
    ssize_t n = recv(fd, buf, sizeof(buf), 0);
    ASSERT_GT(n, 0);
    in.insert(in.end(), buf, buf + n);
    while (in.size() >= 4) {
      size_t len = (static_cast<size_t>(in[0]) << 24) | (static_cast<size_t>(in[1]) << 16) |
                   (static_cast<size_t>(in[2]) << 8) | in[3];
      ASSERT_LE(len, 512u);
      if (in.size() < 4 + len) break;
      RouterPackage got;
      ASSERT_TRUE(DecodePackage(Bytes(in.begin() + 4, in.begin() + 4 + static_cast<long>(len)), &got));
      in.erase(in.begin(), in.begin() + 4 + static_cast<long>(len));
      if (got.protocolId == kProtocolChannel && DecodeOpenResponse(got.payload, &r)) bGot = true;
    }
  }
  ASSERT_TRUE(bGot);
  EXPECT_EQ(77u, r.requestId);
  EXPECT_EQ(0, r.result);
  EXPECT_EQ(10, r.channelId);
  EXPECT_EQ(4096u, r.capacity);
  std::string peer = LocalPeer(fd);
  EXPECT_TRUE(ctl.WaitLogged("New interface on " + peer)) << ctl.Output();
  close(fd);
  EXPECT_TRUE(ctl.WaitLogged("Close connection from " + peer)) << ctl.Output();
}

// With a router instance for every connection, ten clients at once each
// get their own answers, also after one of them has gone; an eleventh
// waits until a slot is free and is served then.
TEST(OnlineE2E, TenClientsAtOnceAndAnEleventhWaits) {
  Controller ctl({{"CmpRouter", "MaxRouters", "14"}});
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  std::vector<std::unique_ptr<OnlineClient>> clients;
  for (int i = 0; i < 10; i++) {
    clients.push_back(std::make_unique<OnlineClient>());
    ASSERT_TRUE(clients.back()->Connect("127.0.0.1", ctl.Port()));
  }
  auto serve = [&](int first, int count, int rounds) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = first; i < first + count; i++) {
      threads.emplace_back([&, i] {
        OnlineClient& c = *clients[static_cast<size_t>(i)];
        if (c.ChannelId() == 0xFFFF) {
          OpenResponse open;
          if (!c.OpenChannel(0x20000, &open) || open.result != 0) {
            fprintf(stderr, "client %d open: %s (result %u)\n", i, c.Error().c_str(), open.result);
            failures++;
            return;
          }
        }
        for (int k = 0; k < rounds; k++) {
          ServiceHeader h;
          Bytes content;
          uint32_t session = static_cast<uint32_t>(1000 * i + k);
          if (!c.Request(Header(0x55, static_cast<uint16_t>(i), session), {}, &h, &content) ||
              h.sessionId != session || h.serviceId != i || h.serviceGroup != 0xD5) {
            failures++;
            fprintf(stderr, "client %d round %d: %s\n", i, k, c.Error().c_str());
          }
        }
      });
    }
    for (auto& t : threads) t.join();
    return failures.load();
  };
  EXPECT_EQ(0, serve(0, 10, 10)) << ctl.Output();

  // An eleventh waits in the backlog, unanswered, until a client goes
  // (its channel closed too: the controller has ten channels).
  OnlineClient eleventh;
  eleventh.SetTimeout(10000);
  ASSERT_TRUE(eleventh.Connect("127.0.0.1", ctl.Port()));
  std::atomic<bool> answered{false};
  OpenResponse open;
  bool bOpened = false;
  std::thread waiter([&] {
    bOpened = eleventh.OpenChannel(0x20000, &open);
    answered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_FALSE(answered.load());
  clients[0]->CloseChannel();
  clients[0]->Disconnect();
  waiter.join();
  ASSERT_TRUE(bOpened) << eleventh.Error();
  EXPECT_EQ(0, open.result);
  ServiceHeader h;
  Bytes content;
  ASSERT_TRUE(eleventh.Request(Header(0x55, 11, 11), {}, &h, &content)) << eleventh.Error();
  ExpectUnregistered(h, content, 0x55, 11, 11);
  // The others go on with their own answers.
  EXPECT_EQ(0, serve(1, 9, 5));
}

// With fewer router instances than connection slots a client beyond them
// is refused at once, never left waiting for an answer.
TEST(OnlineE2E, ClientBeyondTheRouterInstancesIsRefusedAtOnce) {
  Controller ctl({{"CmpRouter", "MaxRouters", "8"}});
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  const int kClients = 10;
  std::vector<std::unique_ptr<OnlineClient>> clients;
  std::vector<int> outcome(kClients, -1);  // 1 served, 0 refused
  std::vector<double> seconds(kClients, 0);
  for (int i = 0; i < kClients; i++) {
    clients.push_back(std::make_unique<OnlineClient>());
    clients.back()->SetTimeout(8000);
    ASSERT_TRUE(clients.back()->Connect("127.0.0.1", ctl.Port()));
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; i++) {
    threads.emplace_back([&, i] {
      auto start = std::chrono::steady_clock::now();
      OpenResponse open;
      bool ok = clients[static_cast<size_t>(i)]->OpenChannel(0x20000, &open) && open.result == 0;
      outcome[static_cast<size_t>(i)] = ok ? 1 : (clients[static_cast<size_t>(i)]->ConnectionEnded() ? 0 : 2);
      seconds[static_cast<size_t>(i)] =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
  }
  for (auto& t : threads) t.join();
  int served = 0, refused = 0;
  for (int i = 0; i < kClients; i++) {
    EXPECT_NE(2, outcome[static_cast<size_t>(i)]) << "client " << i << " left waiting";
    if (outcome[static_cast<size_t>(i)] == 1) served++;
    if (outcome[static_cast<size_t>(i)] == 0) {
      refused++;
      EXPECT_LT(seconds[static_cast<size_t>(i)], 6.0);
    }
  }
  EXPECT_GE(served, 1);
  EXPECT_LE(served, 8);
  EXPECT_EQ(kClients, served + refused);
  EXPECT_TRUE(ctl.WaitLogged("No router instance free")) << ctl.Output();
}
