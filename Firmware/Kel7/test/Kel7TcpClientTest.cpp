// The client of the PC-side service against its stand-in on 127.0.0.1.
#include "Kel7TcpClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "PcServiceStandIn.h"
#include "VirtualTicker.h"
#include "ifLib.h"
#include "kernelHost.h"
#include "taskLib.h"

namespace {

constexpr uint16_t kIdent = 0x1234;

Bytes LoginReply(int32_t lVersion, uint16_t uwIdent = kIdent, int16_t wLength = 6) {
  Bytes b;
  PutU16(b, 0);
  PutU16(b, static_cast<uint16_t>(wLength));
  PutU16(b, uwIdent);
  PutU32(b, static_cast<uint32_t>(lVersion));
  return b;
}

Bytes Reply(int16_t wCode, const Bytes& body) {
  Bytes b;
  PutU16(b, static_cast<uint16_t>(wCode));
  PutU16(b, static_cast<uint16_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes Base(uint16_t uwType, uint16_t uwIdent = kIdent) {
  Bytes b;
  PutU16(b, uwType);
  PutU16(b, 2);
  PutU16(b, uwIdent);
  return b;
}

class TcpClientFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    CL_Kel7TcpClient::m_spfnGetUINT32FWVersion = [] { return 0x01220104u; };
    ASSERT_GT(m_server.port(), 0);
  }
  void TearDown() override { CL_Kel7TcpClient::m_spfnGetUINT32FWVersion = nullptr; }
  template <class F>
  void InTask(F&& f) {
    host::runInTaskFn(std::forward<F>(f), 100);
  }
  // Logs the client in to the stand-in with that server version.
  void Login(CL_Kel7TcpClient& c, int32_t lVersion) {
    m_server.reply(LoginReply(lVersion));
    ASSERT_EQ(c.SendLogin("127.0.0.1", m_server.port()), 0);
  }
  // The requests after the login.
  std::vector<Bytes> After(size_t n) {
    EXPECT_TRUE(m_server.waitRequests(n));
    std::vector<Bytes> v = m_server.requests();
    return std::vector<Bytes>(v.begin() + 1, v.end());
  }

  PcServiceStandIn m_server;
};

TEST_F(TcpClientFixture, LoginSendsTheFirmwareVersionAndKeepsTheIdentificationCode) {
  InTask([this] {
    CL_Kel7TcpClient c;
    EXPECT_EQ(c.m_sFd, -1);
    EXPECT_EQ(c.m_lPort, 50000);
    Login(c, 0x02000000);
    EXPECT_EQ(c.m_uwIdentCode, kIdent);
    EXPECT_EQ(c.m_lServerVersion, 0x02000000);
    EXPECT_EQ(c.SendReset(), 0);
    EXPECT_EQ(c.SendConnectServer(), 0);
    EXPECT_EQ(c.SendLogout(), 0);
    EXPECT_EQ(c.m_sFd, -1);
  });
  ASSERT_TRUE(m_server.waitRequests(4));
  std::vector<Bytes> v = m_server.requests();
  EXPECT_EQ(v[0], (Bytes{1, 0, 6, 0, 1, 0, 0x04, 0x01, 0x22, 0x01}));
  EXPECT_EQ(v[1], Base(3));
  EXPECT_EQ(v[2], Base(7));
  EXPECT_EQ(v[3], Base(2));
}

TEST_F(TcpClientFixture, AShortLoginReplyChangesNothingAndKeepsTheConnection) {
  InTask([this] {
    CL_Kel7TcpClient c;
    Bytes b = LoginReply(0x02000000);
    b.pop_back();
    m_server.reply(b);
    EXPECT_EQ(c.SendLogin("127.0.0.1", m_server.port()), KEL7TCP_ERR_REPLY);
    EXPECT_EQ(c.m_uwIdentCode, 0);
    EXPECT_EQ(c.m_lServerVersion, 0);
    EXPECT_NE(c.m_sFd, -1);
    m_server.reply(LoginReply(0x02000000, kIdent, 5));
    EXPECT_EQ(c.SendLogin("127.0.0.1", m_server.port()), KEL7TCP_ERR_REPLY) << "length below 6";
    m_server.close();
    EXPECT_EQ(c.SendLogin("127.0.0.1", m_server.port()), KEL7TCP_ERR_READ);
    EXPECT_EQ(c.m_sFd, -1);
  });
}

TEST_F(TcpClientFixture, LogTextsUpTo1994Characters) {
  InTask([this] {
    CL_Kel7TcpClient c;
    Login(c, 0);
    m_server.reply(Reply(7, {}));
    EXPECT_EQ(c.SendLogText(std::string(1994, 't').c_str()), 0);
    EXPECT_EQ(c.m_lReplyCode, 7);
    EXPECT_EQ(c.SendLogText(std::string(1995, 't').c_str()), KEL7TCP_ERR_SIZE);
    m_server.reply(Reply(9, {}));
    EXPECT_EQ(c.IconLightOn(), 0);
    EXPECT_EQ(c.m_lIconReplyCode, 9);
    EXPECT_EQ(c.m_lReplyCode, 7);
  });
  std::vector<Bytes> v = After(3);
  ASSERT_EQ(v.size(), 2u);
  ASSERT_EQ(v[0].size(), 2000u);
  EXPECT_EQ(Bytes(v[0].begin(), v[0].begin() + 6), (Bytes{5, 0, 0xCC, 0x07, 0x34, 0x12}));
  EXPECT_EQ(v[1], Base(4));
}

TEST_F(TcpClientFixture, RequestsAboveTheServersVersionAreNotSent) {
  InTask([this] {
    CL_Kel7TcpClient c;
    Login(c, 0x010104FF);
    EXPECT_EQ(c.SendShutDown(), KEL7TCP_ERR_VERSION);
    // The reset has no reply: its script entry keeps the next login's.
    m_server.silent();
    EXPECT_EQ(c.SendReset(), 0);
    char ac[21];
    uint8_t buf[16] = {};
    EXPECT_EQ(c.ReadIdeSN(ac, sizeof ac, KEL7TCP_IDE_PRIMARY_MASTER), KEL7TCP_ERR_VERSION);
    EXPECT_EQ(c.ReadHDSector(0, 16, buf, nullptr, KEL7TCP_IDE_PRIMARY_MASTER), KEL7TCP_ERR_VERSION);
    EXPECT_EQ(c.WriteHDSector(0, 16, buf, nullptr, KEL7TCP_IDE_PRIMARY_MASTER), KEL7TCP_ERR_VERSION);
    EXPECT_TRUE(c.TestMinServerVersion(-5));
    EXPECT_FALSE(CL_Kel7TcpClient().TestMinServerVersion(1));
    Login(c, 0x01010500);
    EXPECT_EQ(c.SendShutDown(), 0);
  });
  ASSERT_TRUE(m_server.waitRequests(4));
  std::vector<Bytes> v = m_server.requests();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[1], Base(3));
  EXPECT_EQ(v[2][0], 1);
  EXPECT_EQ(v[3], Base(10));
}

Bytes SectorReply(int16_t wReal, int16_t wRead, size_t n, uint8_t fill) {
  Bytes body;
  PutU16(body, static_cast<uint16_t>(wReal));
  PutU16(body, static_cast<uint16_t>(wRead));
  body.insert(body.end(), n, fill);
  return Reply(3, body);
}

TEST_F(TcpClientFixture, SectorsAreReadAndWrittenWithinTheirBounds) {
  InTask([this] {
    CL_Kel7TcpClient c;
    Login(c, 0x02000000);
    uint8_t buf[2048];
    memset(buf, 0xEE, sizeof buf);
    int32_t lReal = 0;
    m_server.reply(SectorReply(4096, 512, 512, 0xAB));
    EXPECT_EQ(c.ReadHDSector(7, 512, buf, &lReal, KEL7TCP_IDE_SECONDARY_MASTER), 0);
    EXPECT_EQ(lReal, 4096);
    EXPECT_EQ(buf[0], 0xAB);
    EXPECT_EQ(buf[511], 0xAB);
    EXPECT_EQ(buf[512], 0xEE);
    Bytes b = SectorReply(512, 512, 512, 0);
    b.pop_back();
    b[0] = 5;
    m_server.reply(b);
    EXPECT_EQ(c.ReadHDSector(7, 512, buf, &lReal, KEL7TCP_IDE_PRIMARY_MASTER), KEL7TCP_ERR_REPLY);
    EXPECT_EQ(c.m_lReplyCode, 5);
    m_server.reply(SectorReply(512, 511, 512, 0));
    EXPECT_EQ(c.ReadHDSector(7, 512, buf, &lReal, KEL7TCP_IDE_PRIMARY_MASTER), KEL7TCP_ERR_READ_COUNT);
    EXPECT_EQ(c.ReadHDSector(7, 1993, buf, &lReal, KEL7TCP_IDE_PRIMARY_MASTER), KEL7TCP_ERR_SIZE);
    m_server.reply(SectorReply(512, 512, 512, 0));
    EXPECT_EQ(c.ReadHDSector(7, 512, nullptr, &lReal, KEL7TCP_IDE_PRIMARY_MASTER), KEL7TCP_ERR_NO_BUFFER);

    int32_t lWritten = 0;
    Bytes w;
    PutU16(w, 1996);
    m_server.reply(Reply(0, w));
    EXPECT_EQ(c.WriteHDSector(9, 1996, buf, &lWritten, KEL7TCP_IDE_PRIMARY_MASTER), 0);
    EXPECT_EQ(lWritten, 1996);
    EXPECT_EQ(c.WriteHDSector(9, 1997, buf, &lWritten, KEL7TCP_IDE_PRIMARY_MASTER), KEL7TCP_ERR_SIZE);
    w.clear();
    PutU16(w, 100);
    m_server.reply(Reply(0, w));
    EXPECT_EQ(c.WriteHDSector(9, 512, buf, &lWritten, KEL7TCP_IDE_PRIMARY_MASTER), KEL7TCP_ERR_WRITTEN);
    EXPECT_EQ(lWritten, 100);
    EXPECT_EQ(c.WriteHDSector(9, 512, nullptr, &lWritten, KEL7TCP_IDE_PRIMARY_MASTER), KEL7TCP_ERR_NO_DATA);
  });
  std::vector<Bytes> v = After(7);
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0], (Bytes{11, 0, 10, 0, 0x34, 0x12, 2, 0, 7, 0, 0, 0, 0, 2}));
  ASSERT_EQ(v[4].size(), 2010u);
  EXPECT_EQ(Bytes(v[4].begin(), v[4].begin() + 14), (Bytes{12, 0, 0xD6, 0x07, 0x34, 0x12, 0, 0, 9, 0, 0, 0, 0xCC, 0x07}));
}

TEST_F(TcpClientFixture, AWatchdogWhoseReplyDoesNotComeClosesAfterTheAttempts) {
  VirtualTicker ticker;
  InTask([this] {
    CL_Kel7TcpClient c;
    Login(c, 0);
    m_server.hold(Reply(1, Bytes(8, 0)));
    EXPECT_EQ(c.SendWatchDog(0x1122334455667788ull, 3), 4);
    EXPECT_EQ(c.m_sFd, -1);
    EXPECT_EQ(c.SendWatchDog(1, 3), KEL7TCP_ERR_NOT_CONNECTED);
  });
  std::vector<Bytes> v = After(2);
  EXPECT_EQ(v[0], (Bytes{6, 0, 10, 0, 0x34, 0x12, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
}

TEST_F(TcpClientFixture, AWatchdogReplyAlreadyThereIsTakenAtTheFirstRead) {
  VirtualTicker ticker;
  InTask([this] {
    CL_Kel7TcpClient c;
    Login(c, 0);
    m_server.sendNow(Reply(42, Bytes(8, 0)));
    taskDelay(2);
    EXPECT_EQ(c.SendWatchDog(5, 3), 1);
    EXPECT_EQ(c.m_lReplyCode, 42);
    EXPECT_NE(c.m_sFd, -1);
  });
}

TEST_F(TcpClientFixture, AClosedConnectionFailsOnceThenEveryRequestIsRefusedUntilLogin) {
  InTask([this] {
    CL_Kel7TcpClient c;
    Login(c, 0x02000000);
    m_server.close();
    int32_t l = c.IconLightOn();
    EXPECT_TRUE(l == KEL7TCP_ERR_WRITE || l == KEL7TCP_ERR_READ) << l;
    EXPECT_EQ(c.SendReset(), KEL7TCP_ERR_NOT_CONNECTED);
    EXPECT_EQ(c.SendLogText("x"), KEL7TCP_ERR_NOT_CONNECTED);
    EXPECT_EQ(c.GetWinTime(nullptr, nullptr), KEL7TCP_ERR_NOT_CONNECTED);
    EXPECT_EQ(c.Close(), KEL7TCP_ERR_NOT_CONNECTED);
    // A name of 51 characters is not taken: the previous one connects.
    m_server.reply(LoginReply(0));
    EXPECT_EQ(c.SendLogin(std::string(51, 'h').c_str(), m_server.port()), 0);
    EXPECT_STREQ(c.m_acServerName, "127.0.0.1");
    EXPECT_EQ(c.SendLogout(), 0);
    int iBefore = m_server.connections();
    EXPECT_EQ(c.SendLogin("nohost", m_server.port()), KEL7TCP_ERR_NO_ADDRESS);
    EXPECT_EQ(c.SendLogin("", m_server.port()), KEL7TCP_ERR_NO_ADDRESS);
    EXPECT_EQ(m_server.connections(), iBefore);
  });
}

TEST_F(TcpClientFixture, ANameResolvesThroughTheHostTable) {
  InTask([this] {
    ASSERT_EQ(hostAdd("pcside", "127.0.0.1"), OK);
    CL_Kel7TcpClient c;
    m_server.reply(LoginReply(0));
    EXPECT_EQ(c.SendLogin("pcside", m_server.port()), 0);
    EXPECT_EQ(c.m_stServerAddr.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(c.m_lAddrLen, 16);
    hostDelete("pcside", "127.0.0.1");
  });
}

TEST(TcpClient, ALoopbackPortWithoutListenerCannotBeConnected) {
  int iPort;
  {
    PcServiceStandIn closed;
    iPort = closed.port();
  }
  host::runInTaskFn([iPort] {
    CL_Kel7TcpClient c;
    EXPECT_EQ(c.SendLogin("127.0.0.1", iPort), KEL7TCP_ERR_CONNECT);
    EXPECT_EQ(c.m_sFd, -1);
  });
}

TEST_F(TcpClientFixture, TimeConfigurationAndSerialNumberAreBoundedByTheReply) {
  InTask([this] {
    CL_Kel7TcpClient c;
    Login(c, 0x02000000);
    Bytes t;
    PutU64(t, 0x0102030405060708ull);
    PutU16(t, static_cast<uint16_t>(-60));
    m_server.reply(Reply(0, t));
    uint64_t udlTime = 0;
    int16_t wZone = 0;
    EXPECT_EQ(c.GetWinTime(&udlTime, &wZone), 0);
    EXPECT_EQ(udlTime, 0x0102030405060708ull);
    EXPECT_EQ(wZone, -60);
    Bytes shortTime = Reply(0, t);
    shortTime.pop_back();
    m_server.reply(shortTime);
    EXPECT_EQ(c.GetWinTime(&udlTime, &wZone), KEL7TCP_ERR_REPLY);

    Bytes cfg;
    PutU32(cfg, 0x0A00A8C0);
    PutU32(cfg, 0x00FFFFFF);
    PutU32(cfg, 0x0100A8C0);
    m_server.reply(Reply(0, cfg));
    uint32_t ulIp = 0, ulMask = 0, ulGw = 0;
    EXPECT_EQ(c.GetWinTcpIpConfig(&ulIp, &ulMask, &ulGw), 0);
    EXPECT_EQ(ulIp, 0x0A00A8C0u);
    EXPECT_EQ(ulGw, 0x0100A8C0u);

    auto sn = [](int16_t wLen) {
      Bytes b;
      PutU16(b, static_cast<uint16_t>(wLen));
      for (int i = 0; i < 20; i++) b.push_back(static_cast<uint8_t>('A' + i));
      return Reply(0, b);
    };
    char ac[21];
    memset(ac, '#', sizeof ac);
    m_server.reply(sn(8));
    EXPECT_EQ(c.ReadIdeSN(ac, sizeof ac, KEL7TCP_IDE_PRIMARY_MASTER), 0);
    EXPECT_STREQ(ac, "ABCDEFGH");
    // A length the reply cannot hold, and one the buffer cannot: nothing
    // is copied.
    memset(ac, '#', sizeof ac);
    m_server.reply(sn(21));
    EXPECT_EQ(c.ReadIdeSN(ac, sizeof ac, KEL7TCP_IDE_PRIMARY_MASTER), KEL7TCP_ERR_REPLY);
    EXPECT_EQ(ac[0], '#');
    m_server.reply(sn(8));
    EXPECT_EQ(c.ReadIdeSN(ac, 8, KEL7TCP_IDE_PRIMARY_MASTER), KEL7TCP_ERR_SIZE);
    EXPECT_EQ(ac[0], '#');
    m_server.reply(sn(8));
    EXPECT_EQ(c.ReadIdeSN(nullptr, 8, KEL7TCP_IDE_PRIMARY_MASTER), KEL7TCP_ERR_NO_SN_BUFFER);
  });
  std::vector<Bytes> v = After(8);
  EXPECT_EQ(v[0], Base(8));
  EXPECT_EQ(v[2], Base(9));
  EXPECT_EQ(v[3], (Bytes{13, 0, 4, 0, 0x34, 0x12, 0, 0}));
}

}  // namespace
