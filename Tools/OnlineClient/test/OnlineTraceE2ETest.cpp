// Traces as a programming system meets them over TCP, without an
// application: a packet is created, given a record, completed, started,
// read and stopped through service group 15; an orderly exit writes it to
// its file and lists it, and the next start creates it again from there,
// its samples readable. With the builder's counter running, a triggered
// packet stops itself and is read with what it recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppBuilder.h"
#include "OnlineApp.h"
#include "OnlineClient.h"
#include "OnlineController.h"

using namespace talo4client;
namespace fs = std::filesystem;

namespace {

const uint32_t kGroupTrace = 15;

// The tags of a trace service's reply; empty when the call failed.
std::vector<Tag> Trace(OnlineClient& c, uint16_t service, const std::vector<Tag>& request) {
  Bytes reply;
  std::vector<Tag> tags;
  EXPECT_TRUE(c.Call(kGroupTrace, service, EncodeTags(request), &reply)) << c.Error();
  EXPECT_TRUE(DecodeTags(reply, &tags)) << Hex(reply);
  return tags;
}

uint16_t ResultOf(const std::vector<Tag>& tags) {
  const Tag* t = FirstTag(tags, 0xFF7F);
  return t != nullptr && t->data.size() >= 2 ? Get16(t->data, 0) : 0xFFFF;
}

bool WaitFor(const Talo4Process& t, const std::string& text) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (t.output().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(TraceE2E, APacketIsRecordedOnlineAndComesBackAfterARestart) {
  const int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  const std::string ready = "Server successfully created on port " + std::to_string(port);
  std::vector<CardFile> card = UserCard();
  std::vector<CardSetting> settings = {{"CmpMXBlkDrvTcp", "ListenPort", std::to_string(port)}};
  std::string file, cfg;
  {
    Talo4Process rt({}, settings, card);
    ASSERT_TRUE(rt.started()) << rt.output();
    ASSERT_TRUE(WaitFor(rt, ready)) << rt.output();
    auto c = OpenAsAlice(static_cast<uint16_t>(port));
    ASSERT_TRUE(c) << rt.output();
    std::vector<Tag> tags = Trace(*c, 2, {DataTag(0x10, TextZ("online")), DataTag(0x14, Le32(50))});
    const Tag* packet = FirstTag(tags, 0x40);
    ASSERT_NE(nullptr, packet) << FormatTags(tags);
    const Bytes hPacket = packet->data;
    tags = Trace(*c, 13, {DataTag(0x40, hPacket),
                          Container(0x84, {DataTag(0x20, TextZ("speed")), DataTag(0x21, Le32(0)),
                                           DataTag(0x25, Le32(8)), DataTag(0x26, Le32(4))})});
    ASSERT_NE(nullptr, FirstTag(tags, 0x41)) << FormatTags(tags);
    const Bytes hRecord = FirstTag(tags, 0x41)->data;
    EXPECT_EQ(0, ResultOf(Trace(*c, 4, {DataTag(0x40, hPacket)})));
    EXPECT_EQ(0, ResultOf(Trace(*c, 10, {DataTag(0x40, hPacket)})));

    tags = Trace(*c, 8, {DataTag(0x40, hPacket)});
    const Tag* state = FirstTag(tags, 0x87);
    ASSERT_NE(nullptr, state) << FormatTags(tags);
    EXPECT_EQ(3u, Get32(FirstTag(state->tags, 0x50)->data, 0));

    // A second client reads the same packet, then drops without closing.
    {
      auto other = OpenAsAlice(static_cast<uint16_t>(port));
      ASSERT_TRUE(other);
      tags = Trace(*other, 5, {DataTag(0x10, TextZ("ONLINE"))});
      ASSERT_NE(nullptr, FirstTag(tags, 0x40));
      EXPECT_EQ(hPacket, FirstTag(tags, 0x40)->data);
    }
    tags = Trace(*c, 7, {DataTag(0x40, hPacket)});
    ASSERT_NE(nullptr, FirstTag(tags, 0x87)) << FormatTags(tags);
    ASSERT_NE(nullptr, FirstTag(tags, 0x41));
    EXPECT_EQ(hRecord, FirstTag(tags, 0x41)->data);
    ASSERT_NE(nullptr, FirstTag(tags, 0x42));
    EXPECT_EQ(0, ResultOf(tags));

    tags = Trace(*c, 1, {DataTag(0x7E, Le32(0))});
    ASSERT_EQ(1u, tags.size());
    EXPECT_EQ(0x81u, tags[0].id);
    EXPECT_EQ(0, ResultOf(Trace(*c, 11, {DataTag(0x40, hPacket)})));
    // An unknown handle is refused, not followed.
    EXPECT_EQ(2, ResultOf(Trace(*c, 10, {DataTag(0x40, Le32(0x12345678))})));

    // The tool's recording: with no application running no sample comes,
    // and its packet goes when it is done.
    std::string csv = rt.workDir() + "/trace.csv", out;
    EXPECT_EQ(0, RunTool("--port " + std::to_string(port) + " login alice secret1 trace App Task 300 " + csv +
                             " speed@0:4:8:4,temp@0:8:14:4",
                         &out))
        << out;
    EXPECT_NE(std::string::npos, out.find("trace: 0 samples of 2 variables")) << out;
    EXPECT_EQ("variable,timestamp,value\n", ReadFile(csv));
    EXPECT_EQ(1u, Trace(*c, 1, {DataTag(0x7E, Le32(0))}).size()) << "only the test's own packet is left";
    EXPECT_NE(0, RunTool("--port " + std::to_string(port) + " login alice secret1 trace App Task 300 " + csv +
                             " speed@0:4",
                         &out));

    EXPECT_EQ(std::string::npos, rt.output().find("Creating events failed")) << rt.output();
    EXPECT_EQ(rt.shell("PlcExit"), "value = 0 = 0x0\n");
    EXPECT_EQ(0, rt.waitExit(20000)) << rt.output();
    file = ReadFile(rt.cardDir() + "/online.trace.csv");
    cfg = ReadFile(rt.cardDir() + "/QSYSTEM/talo4.cfg");
  }
  EXPECT_NE(std::string::npos, file.find("Name; online\n")) << file;
  EXPECT_NE(std::string::npos, file.find("0.Variable; speed\n")) << file;
  EXPECT_NE(std::string::npos, cfg.find("Packet.0=online")) << cfg;

  // The next start finds the packet listed and its file on the card, here
  // with three samples of its record.
  const std::string data = "0.Data;\n";
  ASSERT_NE(std::string::npos, file.find(data)) << file;
  file.insert(file.find(data) + data.size(), "; 100; 7\n; 110; 8\n; 120; 9\n");
  card.push_back({"online.trace.csv", file});
  settings.push_back({"CmpTraceMgr", "Packet.0", "online"});
  Talo4Process rt({}, settings, card);
  ASSERT_TRUE(rt.started()) << rt.output();
  ASSERT_TRUE(WaitFor(rt, ready)) << rt.output();
  auto c = OpenAsAlice(static_cast<uint16_t>(port));
  ASSERT_TRUE(c) << rt.output();
  std::vector<Tag> tags = Trace(*c, 5, {DataTag(0x10, TextZ("online"))});
  ASSERT_NE(nullptr, FirstTag(tags, 0x40)) << FormatTags(tags) << rt.output();
  const Bytes hPacket = FirstTag(tags, 0x40)->data;
  tags = Trace(*c, 9, {DataTag(0x40, hPacket)});
  const Tag* rec = FirstTag(tags, 0x84);
  ASSERT_NE(nullptr, rec) << FormatTags(tags);
  EXPECT_EQ("speed", std::string(reinterpret_cast<const char*>(FirstTag(rec->tags, 0x20)->data.data())));
  tags = Trace(*c, 8, {DataTag(0x40, hPacket)});
  ASSERT_NE(nullptr, FirstTag(tags, 0x87));
  EXPECT_EQ(4u, Get32(FirstTag(FirstTag(tags, 0x87)->tags, 0x50)->data, 0)) << "restored packets stand stopped";
  // Stopped, the restored packet is read with its samples.
  tags = Trace(*c, 7, {DataTag(0x40, hPacket)});
  EXPECT_EQ(0, ResultOf(tags)) << FormatTags(tags);
  const Tag* entries = FirstTag(tags, 0x42);
  ASSERT_NE(nullptr, entries) << FormatTags(tags);
  Bytes want;
  for (uint32_t v : {100u, 7u, 110u, 8u, 120u, 9u}) Put32(&want, v);
  EXPECT_EQ(Hex(want), Hex(entries->data));
  EXPECT_NE(std::string::npos, rt.output().find("Packet <packet>online.trace.csv</packet> restored.")) << rt.output();
  rt.shell("exit");
  rt.waitExit(10000);
}

namespace {

// A packet's samples as the read service gives them: the entries of its
// first record; empty (and a failure) when the read failed.
Bytes Samples(OnlineClient& c, const Bytes& hPacket) {
  std::vector<Tag> tags = Trace(c, 7, {DataTag(0x40, hPacket)});
  EXPECT_EQ(0, ResultOf(tags)) << FormatTags(tags);
  const Tag* entries = FirstTag(tags, 0x42);
  return entries != nullptr ? entries->data : Bytes{};
}

// The counter's variable by area and offset, fetched by the trace
// manager itself, as the trace tags carry it.
Tag CounterVariable(uint32_t tag, const appbuild::Ref& at) {
  Bytes area;
  Put16(&area, at.area);
  return Container(tag, {DataTag(0x20, TextZ("counter")), DataTag(0x21, Le32(0x21)), DataTag(0x23, area),
                         DataTag(0x24, Le32(at.offset)), DataTag(0x25, Le32(12)), DataTag(0x26, Le32(4))});
}

}  // namespace

// A trigger ends its recording by itself: the stopped packet is read with
// the samples it took, the same on every read.
TEST(TraceE2E, ATriggeredPacketIsReadWithItsSamplesOnceStopped) {
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(appbuild::LoadDesc(appbuild::ExamplePath("counter"), &desc, &err) &&
              appbuild::Build(desc, {}, &img, &err))
      << err;
  const appbuild::Ref at = img.symbols["counter"];
  Controller ctl({{"CmpIecTask", "Simple_Cycle", "1"}}, UserCard());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto c = OpenAsAlice(ctl);
  ASSERT_TRUE(c);
  AppReply r;
  AppLogin login;
  ASSERT_TRUE(AppCreate(*c, "Counter", "", &r) && r.Ok()) << r.result;
  ASSERT_TRUE(AppLoginTo(*c, "Counter", &r, &login) && r.Ok()) << r.result;
  ASSERT_TRUE(AppDownloadContents(*c, kAppDownload, appbuild::DownloadContents(img, login.session), &r) && r.Ok())
      << r.result << "\n" << FormatTags(r.tags);

  // Rising to 30, then five samples more.
  std::vector<Tag> tags =
      Trace(*c, 2, {DataTag(0x10, TextZ("trig")), DataTag(0x11, TextZ("Counter")), DataTag(0x12, TextZ("MainTask")),
                    DataTag(0x14, Le32(100)),
                    Container(0x86, {DataTag(0x30, Le32(30)), DataTag(0x31, {1}), DataTag(0x34, Le32(5)),
                                     CounterVariable(0x83, at)})});
  const Tag* packet = FirstTag(tags, 0x40);
  ASSERT_NE(nullptr, packet) << FormatTags(tags);
  const Bytes hPacket = packet->data;
  tags = Trace(*c, 13, {DataTag(0x40, hPacket), CounterVariable(0x84, at)});
  ASSERT_NE(nullptr, FirstTag(tags, 0x41)) << FormatTags(tags);
  EXPECT_EQ(0, ResultOf(Trace(*c, 4, {DataTag(0x40, hPacket)})));
  EXPECT_EQ(0, ResultOf(Trace(*c, 10, {DataTag(0x40, hPacket)})));
  ASSERT_TRUE(AppStartStop(*c, kAppStart, login.session, &r) && r.Ok()) << r.result;

  uint32_t state = 0;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       state != 4 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    tags = Trace(*c, 8, {DataTag(0x40, hPacket)});
    const Tag* st = FirstTag(tags, 0x87);
    if (st != nullptr && FirstTag(st->tags, 0x50) != nullptr) state = Get32(FirstTag(st->tags, 0x50)->data, 0);
  }
  ASSERT_EQ(4u, state) << "the trigger stopped the recording";
  const Bytes samples = Samples(*c, hPacket);
  ASSERT_GE(samples.size(), 6u * 8) << Hex(samples);
  ASSERT_EQ(0u, samples.size() % 8);
  // Consecutive counts, the last five after the one that reached 30.
  const size_t n = samples.size() / 8;
  const uint32_t last = Get32(samples, (n - 1) * 8 + 4);
  for (size_t i = 0; i < n; i++) EXPECT_EQ(last - (n - 1 - i), Get32(samples, i * 8 + 4)) << i;
  EXPECT_EQ(30u + 5u, last);
  EXPECT_EQ(Hex(samples), Hex(Samples(*c, hPacket))) << "a second read gives the same";
}

// Packets whose names the settings could not give back are refused at
// creation; all the others are listed at an orderly exit and restored.
TEST(TraceE2E, OfTwelvePacketsTheElevenWithGoodNamesComeBack) {
  TempCard card;
  const int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  for (const CardFile& f : UserCard()) std::ofstream(fs::path(card.cardDir()) / f.path) << f.content;
  const std::string cfg = card.cardDir() + "/QSYSTEM/talo4.cfg";
  ASSERT_TRUE(SetIniValue(cfg, "CmpMXBlkDrvTcp", "ListenPort", std::to_string(port)));
  const std::vector<std::string> args = {"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"};
  const std::string ready = "Server successfully created on port " + std::to_string(port);
  {
    Talo4Process rt(args);
    ASSERT_TRUE(WaitFor(rt, ready)) << rt.output();
    auto c = OpenAsAlice(static_cast<uint16_t>(port));
    ASSERT_TRUE(c);
    for (int i = 0; i < 12; i++) {
      const std::string name = i == 5 ? "line\nbreak" : "p" + std::to_string(i);
      std::vector<Tag> tags = Trace(*c, 2, {DataTag(0x10, TextZ(name)), DataTag(0x14, Le32(10))});
      if (i == 5) {
        EXPECT_EQ(nullptr, FirstTag(tags, 0x40)) << FormatTags(tags);
        EXPECT_EQ(2, ResultOf(tags));
      } else {
        EXPECT_NE(nullptr, FirstTag(tags, 0x40)) << name << FormatTags(tags);
      }
    }
    EXPECT_EQ(rt.shell("PlcExit"), "value = 0 = 0x0\n");
    EXPECT_EQ(0, rt.waitExit(20000)) << rt.output();
  }
  Talo4Process rt(args);
  ASSERT_TRUE(WaitFor(rt, ready)) << rt.output();
  auto c = OpenAsAlice(static_cast<uint16_t>(port));
  ASSERT_TRUE(c);
  std::vector<Tag> tags;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       tags.size() < 11 && std::chrono::steady_clock::now() < until;) {
    tags = Trace(*c, 1, {DataTag(0x7E, Le32(0))});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(11u, tags.size()) << FormatTags(tags) << rt.output();
  for (int i = 0; i < 12; i++) {
    if (i == 5) continue;
    const std::string name = "p" + std::to_string(i);
    EXPECT_NE(nullptr, FirstTag(Trace(*c, 5, {DataTag(0x10, TextZ(name))}), 0x40)) << name;
  }
  EXPECT_EQ(std::string::npos, ReadFile(cfg).find("Packet.")) << "the list is taken when restored";
  rt.shell("exit");
  rt.waitExit(10000);
}
