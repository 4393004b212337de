// What an attacker on loopback cannot do to other clients: silent
// sockets, a connection flooding the channels and keeping them alive, a
// connection that never opens a channel, and a password guesser. Short
// time-outs from the settings keep the tests fast; waits are generous
// for a loaded machine.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

const int kFrameTimeoutMs = 1500;

// A TCP connection that sends nothing.
int SilentSocket(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True when the controller ends the connection within ms; what it sends
// meanwhile (the router's address packages) is passed over.
bool SeesClose(int fd, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char b[256];
    if (recv(fd, b, sizeof(b), 0) <= 0) return true;
  }
  return false;
}

double SecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

// Eight silent connections and one connection holding every channel,
// each kept alive: a fresh client still gets a channel at once, the
// flooder gives up its least recently used one, and the silent ones are
// closed after the frame time-out, each logged.
TEST(OnlineHardeningE2E, FewSocketsCannotLockOthersOut) {
  Controller ctl({{"CmpMXBlkDrvTcp", "FrameTimeout", std::to_string(kFrameTimeoutMs)},
                  {"CmpMXBlkDrvTcp", "ChannelTimeout", "30000"}});
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();

  OnlineClient flooder;
  ASSERT_TRUE(flooder.Connect("127.0.0.1", ctl.Port())) << flooder.Error();
  std::vector<OnlineClient::ChannelState> channels;
  for (int i = 0; i < 10; i++) {
    OpenResponse open;
    ASSERT_TRUE(flooder.OpenChannel(0x20000, &open) && open.result == 0) << "channel " << i;
    channels.push_back(flooder.Channel());
  }
  OpenResponse refused;
  ASSERT_TRUE(flooder.OpenChannel(0x20000, &refused));
  EXPECT_NE(0, refused.result) << "an eleventh channel";

  std::atomic<bool> bStop{false};
  std::thread keepAlive([&] {
    while (!bStop) {
      for (const auto& s : channels) {
        flooder.UseChannel(s);
        flooder.KeepAlive();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });

  std::vector<int> silent;
  for (int i = 0; i < 8; i++) {
    int fd = SilentSocket(ctl.Port());
    ASSERT_GE(fd, 0);
    silent.push_back(fd);
  }

  // The tenth connection: served at once, within the time-out.
  auto t0 = std::chrono::steady_clock::now();
  OnlineClient fresh;
  fresh.SetTimeout(kFrameTimeoutMs);
  ASSERT_TRUE(fresh.Connect("127.0.0.1", ctl.Port()));
  OpenResponse open;
  ASSERT_TRUE(fresh.OpenChannel(0x20000, &open)) << fresh.Error();
  EXPECT_EQ(0, open.result);
  uint16_t info = 0;
  EXPECT_TRUE(fresh.Info(&info));
  EXPECT_LT(SecondsSince(t0), kFrameTimeoutMs / 1000.0);
  EXPECT_TRUE(ctl.WaitLogged("closed for a new client")) << ctl.Output();

  for (int fd : silent) {
    EXPECT_TRUE(SeesClose(fd, 10000));
    close(fd);
  }
  EXPECT_TRUE(ctl.WaitLogged("no frame within " + std::to_string(kFrameTimeoutMs) + " ms")) << ctl.Output();

  // Another client after them: the flooder gives way again.
  OnlineClient second;
  ASSERT_TRUE(second.Connect("127.0.0.1", ctl.Port()));
  OpenResponse open2;
  ASSERT_TRUE(second.OpenChannel(0x20000, &open2)) << second.Error();
  EXPECT_EQ(0, open2.result);

  bStop = true;
  keepAlive.join();
  // The flooder talks: its connection stays.
  EXPECT_FALSE(flooder.ConnectionEnded());
}

// A connection that sends frames but opens no channel is closed after the
// channel time-out.
TEST(OnlineHardeningE2E, ConnectionWithoutAChannelIsClosed) {
  Controller ctl({{"CmpMXBlkDrvTcp", "ChannelTimeout", "2000"}});
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  OnlineClient c;
  ASSERT_TRUE(c.Connect("127.0.0.1", ctl.Port()));
  const std::string address = c.LocalAddress();
  auto t0 = std::chrono::steady_clock::now();
  uint16_t info = 0;
  while (c.Info(&info) && SecondsSince(t0) < 20) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(c.ConnectionEnded());
  EXPECT_GE(SecondsSince(t0), 1.9);
  EXPECT_TRUE(ctl.WaitLogged("Connection " + address + " closed: no channel for 2000 ms")) << ctl.Output();
}

// A guesser is braked, on the real clock: the sixth wrong password is
// answered late, each failure is logged with the user and the peer but
// never the password, and the right password still logs in.
TEST(OnlineHardeningE2E, PasswordGuessingIsBraked) {
  Controller ctl({}, UserCard());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  OnlineClient c;
  ASSERT_TRUE(c.Connect("127.0.0.1", ctl.Port()));
  OpenResponse open;
  ASSERT_TRUE(c.OpenChannel(0x20000, &open) && open.result == 0);
  const std::string address = c.LocalAddress();
  double sixth = 0;
  for (int i = 1; i <= 6; i++) {
    auto t0 = std::chrono::steady_clock::now();
    LoginReply login;
    ASSERT_TRUE(c.Login("alice", "guess-" + std::to_string(i), &login)) << c.Error();
    EXPECT_FALSE(login.LoggedIn());
    if (i == 6) sixth = SecondsSince(t0);
  }
  EXPECT_GE(sixth, 0.24);
  LoginReply login;
  ASSERT_TRUE(c.Login("alice", "secret1", &login)) << c.Error();
  EXPECT_TRUE(login.LoggedIn());
  EXPECT_TRUE(ctl.WaitLogged("Login failed for user <user>alice</user> from <peer>" + address + "</peer>"))
      << ctl.Output();
  EXPECT_FALSE(ctl.Logged("guess-")) << ctl.Output();
}
