// The client's channel side against a scripted controller on loopback:
// messages cut into numbered blocks with the size and CRC in the first,
// replies taken in any order and acknowledged, and the failures a client
// must report rather than wait on: a bad CRC, a close notification, an
// oversized frame, a controller that ends the connection, an upload that
// never moves on.
#include "OnlineClient.h"
#include "OnlineFile.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

using namespace talo4client;

namespace {

const Bytes kCtl = {0x00, 0x01};
const Bytes kCli = {0x00, 0x02};

// The controller's end of one connection, as a script sees it.
class Ctl {
 public:
  explicit Ctl(int fd) : m_fd(fd) {}
  // The next channel-layer package from the client; empty at the end.
  Bytes Recv() {
    for (;;) {
      if (m_in.size() >= 4) {
        size_t n = (static_cast<size_t>(m_in[0]) << 24) | (static_cast<size_t>(m_in[1]) << 16) |
                   (static_cast<size_t>(m_in[2]) << 8) | m_in[3];
        if (m_in.size() >= 4 + n) {
          Bytes pkg(m_in.begin() + 4, m_in.begin() + 4 + static_cast<long>(n));
          m_in.erase(m_in.begin(), m_in.begin() + 4 + static_cast<long>(n));
          RouterPackage p;
          if (!DecodePackage(pkg, &p) || p.receiver != kCtl || p.sender != kCli) return {};
          return p.payload;
        }
      }
      pollfd pf = {m_fd, POLLIN, 0};
      if (poll(&pf, 1, 5000) <= 0) return {};
      uint8_t buf[4096];
      ssize_t r = recv(m_fd, buf, sizeof(buf), 0);
      if (r <= 0) return {};
      m_in.insert(m_in.end(), buf, buf + r);
    }
  }
  // The next package that is not an acknowledgement or keep-alive.
  Bytes RecvNotAck() {
    for (;;) {
      Bytes l4 = Recv();
      if (l4.empty() || (l4[0] != kL4Ack && l4[0] != kL4KeepAlive)) return l4;
    }
  }
  void SendRaw(const Bytes& b) { send(m_fd, b.data(), b.size(), MSG_NOSIGNAL); }
  void Send(const Bytes& l4) {
    RouterPackage p;
    p.protocolId = kProtocolChannel;
    p.receiver = kCli;
    p.sender = kCtl;
    p.payload = l4;
    SendRaw(Frame(EncodePackage(p)));
  }
  // Answers the open request with channel 10.
  void Open() {
    Bytes req = RecvNotAck();
    ASSERT_EQ(kL4OpenReq, req.at(0));
    Bytes body;
    Put32(&body, Get32(req, 8));
    Put16(&body, 0);
    Put16(&body, 10);
    Put32(&body, 100000);
    body.insert(body.end(), {0, 1, 0, 0});
    Send(MetaPackage(kL4OpenResp, body));
  }
  // Reads a whole request of the client; its blocks are checked on the way.
  Bytes Request(uint32_t* pLastNr) {
    Bytes msg;
    uint32_t size = 0, crc = 0;
    for (;;) {
      DataBlock b;
      Bytes l4 = RecvNotAck();
      if (!DecodeBlock(l4, &b)) return {};
      EXPECT_EQ(kFlagToServer, b.flags & kFlagToServer);
      EXPECT_EQ(10, b.channelId);
      if (msg.empty()) {
        EXPECT_TRUE(b.flags & kFlagFirst);
        size = b.msgSize;
        crc = b.msgCrc;
      }
      msg.insert(msg.end(), b.data.begin(), b.data.end());
      *pLastNr = b.blockNr;
      if (msg.size() >= size) break;
    }
    EXPECT_EQ(crc, Crc32(msg.data(), msg.size()));
    return msg;
  }
  // Blocks of a reply numbered from first, at most per bytes each.
  static std::vector<Bytes> Cut(const Bytes& msg, uint32_t first, uint32_t ack, size_t per, uint32_t crc) {
    std::vector<Bytes> out;
    for (size_t at = 0; at < msg.size(); at += per) {
      DataBlock b;
      b.channelId = 10;
      b.blockNr = first++;
      b.ack = ack;
      if (at == 0) {
        b.flags = kFlagFirst;
        b.msgSize = static_cast<uint32_t>(msg.size());
        b.msgCrc = crc;
      }
      b.data.assign(msg.begin() + static_cast<long>(at),
                    msg.begin() + static_cast<long>(std::min(msg.size(), at + per)));
      out.push_back(EncodeBlock(b));
    }
    return out;
  }

 private:
  int m_fd;
  Bytes m_in;
};

// A controller on a free loopback port that runs one script for one
// connection in a thread of its own.
class FakeController {
 public:
  explicit FakeController(std::function<void(Ctl&)> script) {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    listen(m_listen, 1);
    socklen_t len = sizeof(sa);
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len);
    m_port = ntohs(sa.sin_port);
    m_thread = std::thread([this, script] {
      int fd = accept(m_listen, nullptr, nullptr);
      if (fd < 0) return;
      Ctl c(fd);
      script(c);
      close(fd);
    });
  }
  ~FakeController() {
    shutdown(m_listen, SHUT_RDWR);
    m_thread.join();
    close(m_listen);
  }
  uint16_t Port() const { return m_port; }

 private:
  int m_listen;
  uint16_t m_port;
  std::thread m_thread;
};

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(seed + 13 * i);
  return b;
}

}  // namespace

TEST(OnlineClient, LongMessagesBothWaysInAnyBlockOrder) {
  const Bytes request = Pattern(1300, 1), reply = Pattern(1700, 2), request2 = Pattern(40, 3);
  FakeController ctl([&](Ctl& c) {
    c.Open();
    uint32_t last = 0;
    EXPECT_EQ(request, c.Request(&last));
    EXPECT_EQ(3u, last);  // 480 + 488 + 332 bytes
    std::vector<Bytes> blocks = Ctl::Cut(reply, 1, last, 400, Crc32(reply.data(), reply.size()));
    ASSERT_EQ(5u, blocks.size());
    for (size_t i : {1, 0, 3, 4, 2}) c.Send(blocks[i]);
    // The client acknowledges the whole reply, then numbers on.
    uint32_t acked = 0;
    while (acked < 5) {
      Bytes l4 = c.Recv();
      ASSERT_FALSE(l4.empty());
      if (l4[0] == kL4Ack) acked = Get32(l4, 4);
    }
    EXPECT_EQ(request2, c.Request(&last));
    EXPECT_EQ(4u, last);
    for (const Bytes& b : Ctl::Cut({0x42}, 6, last, 400, Crc32(Bytes{0x42}.data(), 1))) c.Send(b);
    c.Recv();
  });
  OnlineClient client;
  client.SetTimeout(3000);
  ASSERT_TRUE(client.Connect("127.0.0.1", ctl.Port())) << client.Error();
  OpenResponse open;
  ASSERT_TRUE(client.OpenChannel(100000, &open)) << client.Error();
  EXPECT_EQ(0, open.result);
  EXPECT_EQ(10, client.ChannelId());
  Bytes got;
  ASSERT_TRUE(client.Exchange(request, &got)) << client.Error();
  EXPECT_EQ(reply, got);
  ASSERT_TRUE(client.Exchange(request2, &got)) << client.Error();
  EXPECT_EQ(Bytes({0x42}), got);
}

// Each failure ends the call with a reason instead of a wait.
TEST(OnlineClient, FailuresAreReportedNotWaitedOn) {
  struct Case {
    const char* what;
    std::function<void(Ctl&)> script;
    const char* error;
  } cases[] = {
      {"bad CRC",
       [](Ctl& c) {
         c.Open();
         uint32_t last = 0;
         c.Request(&last);
         for (const Bytes& b : Ctl::Cut({1, 2, 3}, 1, last, 400, 0x12345678)) c.Send(b);
         c.Recv();
       },
       "reply fails its CRC"},
      {"close notification",
       [](Ctl& c) {
         c.Open();
         uint32_t last = 0;
         c.Request(&last);
         Bytes body;
         Put16(&body, 10);
         Put16(&body, 394);
         c.Send(MetaPackage(kL4CloseNotify, body));
         c.Recv();
       },
       "channel closed by the controller, reason 394"},
      {"oversized frame",
       [](Ctl& c) {
         c.Open();
         uint32_t last = 0;
         c.Request(&last);
         c.SendRaw({0, 0, 2, 1});
         c.Recv();
       },
       "frame of 513 bytes"},
      {"connection ended",
       [](Ctl& c) {
         c.Open();
         uint32_t last = 0;
         c.Request(&last);
       },
       "connection ended by the controller"},
  };
  for (Case& k : cases) {
    FakeController ctl(k.script);
    OnlineClient client;
    client.SetTimeout(3000);
    ASSERT_TRUE(client.Connect("127.0.0.1", ctl.Port())) << k.what;
    ASSERT_TRUE(client.OpenChannel()) << k.what << ": " << client.Error();
    Bytes got;
    EXPECT_FALSE(client.Exchange({9, 9, 9}, &got)) << k.what;
    EXPECT_NE(std::string::npos, client.Error().find(k.error)) << k.what << ": " << client.Error();
    client.Disconnect();
  }
}

TEST(OnlineClient, MessageBeyondTheCapacityIsNotSent) {
  FakeController ctl([](Ctl& c) {
    c.Open();
    EXPECT_TRUE(c.RecvNotAck().empty());  // nothing but the end
  });
  OnlineClient client;
  ASSERT_TRUE(client.Connect("127.0.0.1", ctl.Port()));
  ASSERT_TRUE(client.OpenChannel());
  Bytes got;
  EXPECT_FALSE(client.Exchange(Bytes(100001, 0), &got));
  EXPECT_NE(std::string::npos, client.Error().find("exceeds the channel's 100000"));
  client.Disconnect();
}

// A controller that answers every upload chunk with "more" and no bytes:
// the upload gives up after a few such rounds, cancels the transfer and
// says why, instead of asking for ever.
TEST(OnlineClient, UploadWithoutProgressEnds) {
  std::vector<uint16_t> services;
  {
    FakeController ctl([&](Ctl& c) {
      c.Open();
      uint32_t next = 1;
      for (;;) {
        uint32_t last = 0;
        Bytes msg = c.Request(&last);
        ServiceHeader q;
        Bytes content;
        if (msg.empty() || !DecodeService(msg, &q, &content)) return;
        services.push_back(q.serviceId);
        Bytes u16, u32, handle;
        Put16(&u16, 0);
        Put32(&u32, 0);
        Put32(&handle, 1);
        std::vector<Tag> reply;
        if (q.serviceId == kFileStartUpload)
          reply = {Container(132, {DataTag(3, handle), DataTag(8, u16)})};
        else if (q.serviceId == kFileUploadChunk)
          reply = {DataTag(6, u32), DataTag(5, {})};
        else
          reply = {DataTag(7, u16)};
        ServiceHeader h = q;
        h.serviceGroup = q.serviceGroup | 0x80;
        const Bytes r = EncodeService(h, EncodeTags(reply));
        for (const Bytes& b : Ctl::Cut(r, next, last, 400, Crc32(r.data(), r.size()))) {
          c.Send(b);
          ++next;
        }
      }
    });
    OnlineClient client;
    client.SetTimeout(3000);
    ASSERT_TRUE(client.Connect("127.0.0.1", ctl.Port())) << client.Error();
    ASSERT_TRUE(client.OpenChannel()) << client.Error();
    FileSession f(client);
    Bytes data;
    uint16_t r = 0xFFFF;
    EXPECT_FALSE(f.Upload("a.bin", &data, &r));
    EXPECT_NE(std::string::npos, f.Error().find("makes no progress")) << f.Error();
    client.Disconnect();
  }  // the controller's script has ended
  std::vector<uint16_t> want = {kFileStartUpload};
  want.insert(want.end(), 16, kFileUploadChunk);
  want.push_back(kFileCancel);
  EXPECT_EQ(want, services);
}
