// The I/O manager end to end: talo4-online's requests of the I/O service
// on the controller's own configuration, applications with an I/O tree
// downloaded by it, a second one refused while the first owns the I/O,
// and the parameter file across kills and orderly exits.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "OnlineCodec.h"
#include "OnlineController.h"

using namespace talo4client;

namespace {

namespace fs = std::filesystem;

const uint32_t kGroupIo = 11;

// A request's tags as talo4-online takes them on its command line.
std::string Request(uint16_t service, const std::vector<Tag>& tags) {
  std::string hex = Hex(EncodeTags({Container(0x81, tags)}));
  for (char& c : hex)
    if (c == ' ') c = ':';
  return " request " + std::to_string(kGroupIo) + " " + std::to_string(service) + " " + hex;
}

Bytes Module(uint16_t type, uint32_t instance, int64_t count = -1) {
  Bytes b;
  Put16(&b, type);
  Put32(&b, instance);
  if (count >= 0) Put32(&b, static_cast<uint32_t>(count));
  return b;
}

Tag Parameter(uint32_t id, uint16_t bits, uint16_t type, const Bytes& value) {
  Bytes b;
  Put32(&b, id);
  Put16(&b, bits);
  Put16(&b, type);
  b.insert(b.end(), value.begin(), value.end());
  return DataTag(3, b);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// Every request of the service answers, the empty and the short ones
// with result 2, and the channel serves the next one; a parameter count
// no request could carry changes nothing.
TEST(IoServiceE2E, EveryRequestIsAnsweredAndTheChannelGoesOn) {
  Controller ctl;
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  const std::string port = "--port " + std::to_string(ctl.Port());
  const std::string requests = Request(1, {}) + Request(2, {}) + Request(3, {}) +
                               Request(2, {DataTag(4, Module(0x1000, 0, 0))}) +
                               Request(2, {DataTag(4, Module(0x1000, 0, 0x0FFFFFFF)), Parameter(1, 8, 2, {9})}) +
                               Request(2, {DataTag(4, Module(0x1000, 0, 1)), Parameter(1, 8, 2, {9})});
  std::string out;
  ASSERT_EQ(0, RunTool(port + requests, &out)) << out << ctl.Output();
  EXPECT_EQ(6u, Count(out, "reply: protocol")) << out;
  EXPECT_EQ(5u, Count(out, "tag 0x1 data (2): 02 00")) << out;
  // The identify after them gets the driver's answer.
  EXPECT_EQ(6u, Count(out, "tag 0x1 data (2): ")) << out;
  ASSERT_EQ(0, RunTool(port + " identify", &out)) << out << ctl.Output();
  EXPECT_NE(std::string::npos, out.find("identity: check 0")) << out;
}

// A scan of the default card's controller connector, through the driver
// bound to it, answers with the runtime's whole configuration: each
// connector with its type and parameter count. (That the driver is the
// controller's component shows the controller component's own test.)
TEST(IoServiceE2E, AScanOfTheControllerListsTheConnectorsOfTheConfiguration) {
  Controller ctl;
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  std::string out;
  ASSERT_EQ(0, RunTool("--port " + std::to_string(ctl.Port()) + Request(1, {DataTag(4, Module(0x1000, 0))}), &out))
      << out << ctl.Output();
  // The card's configuration: the controller (four parameters), its bus,
  // the Sercos master (five) and its bus, in the runtime's order.
  EXPECT_EQ(4u, Count(out, "tag 0x81 container")) << out;
  size_t at = 0;
  for (const char* module : {"00 10 04 00 00 00", "82 c0 00 00 00 00", "86 80 05 00 00 00", "86 c0 00 00 00 00"}) {
    at = out.find(std::string("tag 0x2 data (8): ") + module, at);
    EXPECT_NE(std::string::npos, at) << module << "\n" << out;
  }
}

// The builder's application of an I/O tree whose task writes one of two
// parameters of its module through the I/O manager when asked.
const char kSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(iomgrwriteparameter);\n"
    "typedef struct {\n"
    "  uint16_t wModuleType;\n"
    "  uint32_t dwInstance, dwParameterId, pData, dwBitSize, dwBitOffset;\n"
    "  int32_t Result;\n"
    "} IOPAR;\n"
    "uint16_t word_par;\n"
    "uint8_t bit_par;\n"
    "uint32_t request, value, done;\n"
    "int32_t result = -1;\n"
    "static uint32_t data;\n"
    "void io_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  if (request == 0) return;\n"
    "  data = value;\n"
    "  IOPAR r = {0x8001, 0, request == 1 ? 1 : 7, (uint32_t)(uintptr_t)&data, request == 1 ? 16 : 1, 0, -1};\n"
    "  TALO4_CALL(iomgrwriteparameter, &r);\n"
    "  result = r.Result;\n"
    "  request = 0;\n"
    "  done++;\n"
    "}\n";

std::string Desc(const std::string& app) {
  return "application " + app +
         "\n"
         "source io.c\n"
         "external iomgrwriteparameter\n"
         "task IoTask kind=cyclic interval=10000 priority=4 body=io_cycle\n"
         "connector Controller 0x1000\n"
         "connector Module 0x8001 parent=Controller\n"
         "parameter Module 1 3 16 var=word_par\n"
         "parameter Module 7 0 1 var=bit_par\n"
         "symbol Io.request request UDINT\n"
         "symbol Io.value value UDINT\n"
         "symbol Io.done done UDINT\n"
         "symbol Io.result result DINT\n"
         "symbol Io.wordPar word_par UINT\n";
}

// One card and NVRAM file for every run of talo4 in a test, with the
// applications' descriptions beside it.
class IoCard {
 public:
  explicit IoCard(bool bStore) {
    m_port = FreeTcpPort();
    std::ofstream(fs::path(m_card.workDir()) / "io.c") << kSource;
    for (const char* app : {"IoOwner", "IoOther"})
      std::ofstream(fs::path(m_card.workDir()) / (std::string(app) + ".desc")) << Desc(app);
    for (const CardFile& f : UserCard()) std::ofstream(fs::path(m_card.cardDir()) / f.path) << f.content;
    EXPECT_TRUE(SetIniValue(Cfg(), "CmpMXBlkDrvTcp", "ListenPort", std::to_string(m_port)));
    EXPECT_TRUE(SetIniValue(Cfg(), "CmpIecTask", "Simple_Cycle", "1"));
    if (bStore) {
      EXPECT_TRUE(SetIniValue(Cfg(), "CmpIoMgr", "StoreChangedParameters", "1"));
    }
  }
  std::string Cfg() const { return m_card.cardDir() + "/QSYSTEM/talo4.cfg"; }
  std::string ParFile() const { return m_card.cardDir() + "/IoConfig.par"; }
  std::string Text(const std::string& path) const {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::unique_ptr<Talo4Process> Start() const { return StartOnCard(m_card, m_port, "nvram-io.bin"); }
  // talo4-online logged in as alice with these commands; its output.
  std::string Run(const std::string& commands) const {
    std::string out;
    RunTool("--port " + std::to_string(m_port) + " login alice secret1 " + commands, &out);
    return out;
  }
  // Creates, downloads and starts the application.
  void Download(const std::string& app) const {
    std::string out = Run("app-create " + app + " app-login " + app + " app-download " + m_card.workDir() + "/" +
                          app + ".desc app-start app-logout");
    EXPECT_NE(std::string::npos, out.find("app-download: result 0")) << out;
    // The application's symbols answer once its tasks run.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         Value(app + ".Io.done").empty() && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The owner's task writes a parameter (1: the word, 2: the bit); the
  // I/O manager's result as its output shows it.
  std::string Write(const std::string& app, int request, uint32_t value) const {
    const std::string before = Value(app + ".Io.done");
    Run("var-write " + app + ".Io.value " + std::to_string(value) + " var-write " + app + ".Io.request " +
        std::to_string(request));
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         Value(app + ".Io.done") == before && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Run("var-read " + app + ".Io.result");
  }
  // The line that shows the variable's value: the rest of the output names
  // a new session each time.
  std::string Value(const std::string& var) const {
    const std::string out = Run("var-read " + var);
    const size_t at = out.find(var + " = ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  }
  std::string Scan() const { return Run(Request(1, {DataTag(4, Module(0x8001, 0))})); }

 private:
  TempCard m_card;
  int m_port = -1;
};

const std::string kWritten = "IoOwner.Io.result = 0\n";

TEST(IoAppE2E, ARefusedSecondApplicationLeavesTheOwnersConfiguration) {
  IoCard card(false);
  auto p = card.Start();
  ASSERT_TRUE(p);
  card.Download("IoOwner");
  EXPECT_NE(std::string::npos, card.Write("IoOwner", 1, 0x1234).find(kWritten)) << p->output();
  EXPECT_NE(std::string::npos, card.Scan().find("tag 0x81 container")) << p->output();

  card.Download("IoOther");
  EXPECT_TRUE(WaitForOutput(*p, "Io-Config not possible in <app>IoOther</app>", 5000)) << p->output();
  std::string out = card.Write("IoOwner", 1, 0x4321);
  EXPECT_NE(std::string::npos, out.find(kWritten)) << out;
  out = card.Scan();
  EXPECT_NE(std::string::npos, out.find("tag 0x81 container")) << out;
  EXPECT_NE(std::string::npos, card.Run("var-read IoOwner.Io.wordPar").find("= 17185")) << "0x4321";

  // The refused application goes; the owner's configuration stays.
  out = card.Run("app-delete IoOther");
  EXPECT_NE(std::string::npos, out.find("result 0")) << out;
  out = card.Write("IoOwner", 1, 0x55);
  EXPECT_NE(std::string::npos, out.find(kWritten)) << out << p->output();
  EXPECT_NE(std::string::npos, card.Scan().find("tag 0x81 container"));
  p->closeConsole();
  EXPECT_EQ(0, p->waitExit(20000)) << p->output();
}

// With "StoreChangedParameters" the written values, a one-bit one too,
// survive a kill and an orderly exit: the boot project brings the
// configuration back and the parameter file its values.
TEST(IoAppE2E, StoredParametersComeBackAfterAKillAndAnExit) {
  IoCard card(true);
  auto p = card.Start();
  ASSERT_TRUE(p);
  card.Download("IoOwner");
  EXPECT_NE(std::string::npos, card.Write("IoOwner", 1, 0x1234).find(kWritten)) << p->output();
  EXPECT_NE(std::string::npos, card.Write("IoOwner", 2, 1).find(kWritten)) << p->output();
  const std::string word = "32769, 0, 1, 16, 0, 1234\n", bit = "32769, 0, 7, 1, 0, 01\n";
  std::string file = card.Text(card.ParFile());
  EXPECT_NE(std::string::npos, file.find(word)) << file;
  EXPECT_NE(std::string::npos, file.find(bit)) << file;
  p->kill(SIGKILL);
  p->waitExit(10000);
  p.reset();

  // The file as the restart finds it, marked: the restart writes it anew
  // from the values it read back.
  std::ofstream(card.ParFile(), std::ios::binary | std::ios::trunc) << ";old\n" + file.substr(file.find('\n') + 1);
  p = card.Start();
  ASSERT_TRUE(p);
  ASSERT_TRUE(WaitForOutput(*p, "Bootproject of application <app>IoOwner</app> loaded")) << p->output();
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       card.Text(card.ParFile()).rfind(";old", 0) == 0 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  file = card.Text(card.ParFile());
  EXPECT_EQ(0u, file.find(";Parameter storage\n")) << file;
  EXPECT_NE(std::string::npos, file.find(word)) << file;
  EXPECT_NE(std::string::npos, file.find(bit)) << file;
  EXPECT_NE(std::string::npos, card.Run("var-read IoOwner.Io.wordPar").find("= 4660")) << p->output();

  // An orderly exit keeps the file while the boot project is registered.
  EXPECT_EQ(p->shell("PlcExit"), "value = 0 = 0x0\n");
  EXPECT_EQ(0, p->waitExit(20000)) << p->output();
  p.reset();
  file = card.Text(card.ParFile());
  EXPECT_NE(std::string::npos, file.find(word)) << file;
  EXPECT_NE(std::string::npos, file.find(bit)) << file;
  p = card.Start();
  ASSERT_TRUE(p);
  ASSERT_TRUE(WaitForOutput(*p, "Bootproject of application <app>IoOwner</app> loaded")) << p->output();
  std::string out;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       (out = card.Run("var-read IoOwner.Io.wordPar")).find("= 4660") == std::string::npos &&
       std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(std::string::npos, out.find("= 4660")) << out << p->output();
  p->closeConsole();
  EXPECT_EQ(0, p->waitExit(20000)) << p->output();
}

}  // namespace
