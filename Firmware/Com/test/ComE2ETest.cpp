// A serial port in a booted talo4: a boot project with a COMCOM connector
// below the controller and a ComIec below it; its task opens the port,
// writes "hello" and echoes what it reads. A client on COM2's
// pseudo-terminal gets "hello" and its own bytes back; I8250Show counts
// both ways; a framing error the board acts out is one more error
// interrupt and the port goes on; a write from talo4's memory or past the
// program's areas sends nothing, a read there takes nothing, and the port
// echoes on; switched to RS485 two-wire by the
// program, the line is back to receive within 4 ticks of its last byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "RingBootProject.h"
#include "Talo4Process.h"

namespace {

const char kDesc[] =
    "application ComApp\n"
    "source com.c\n"
    "init com_init\n"
    "external UpdateIoExtendedConfiguration\n"
    "external ComIecOpen\n"
    "external ComIecRead\n"
    "external ComIecWrite\n"
    "external ComIecIoctl\n"
    "external SysSymFindByName\n"
    "task ComTask kind=cyclic interval=2000 priority=5 body=com_cycle\n"
    "connector Controller 0x1000\n"
    "connector Com1 0x8017 parent=Controller\n"
    "parameter Com1 0x10000003 28 96 var=com_adr\n"
    "connector Com1Own 0xC017 parent=Com1\n"
    "connector ComIec1 0x8018 parent=Com1\n"
    "parameter ComIec1 0x10000003 28 96 var=iec_adr\n"
    "connector ComIec1Own 0xC018 parent=ComIec1\n";

const char kSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(UpdateIoExtendedConfiguration);\n"
    "TALO4_EXTERNAL(ComIecOpen);\n"
    "TALO4_EXTERNAL(ComIecRead);\n"
    "TALO4_EXTERNAL(ComIecWrite);\n"
    "TALO4_EXTERNAL(ComIecIoctl);\n"
    "TALO4_EXTERNAL(SysSymFindByName);\n"
    "extern TALO4_IO_CONNECTOR talo4_connectors[];\n"
    "typedef struct { uint32_t type, instance, par; } LOGADR;\n"
    "LOGADR com_adr = {0x8017, 0, 0};\n"
    "LOGADR iec_adr = {0x8018, 0, 0};\n"
    "typedef struct {\n"
    "  char name[81]; char name2[81]; uint16_t type; char vendor[81]; char version[81];\n"
    "  uint16_t reserved; uint32_t connector;\n"
    "} EXT;\n"
    "TALO4_STATIC_ASSERT(sizeof(EXT) == 332, \"extended configuration entry\");\n"
    "EXT ext[2];\n"
    "static void name(char* d, const char* s) { while ((*d++ = *s++) != 0) {} }\n"
    "void com_init(void) {\n"
    "  name(ext[0].name, \"Com1\");\n"
    "  name(ext[1].name, \"ComIec1\");\n"
    "  ext[0].type = 0x8017;\n"
    "  ext[1].type = 0x8018;\n"
    "  ext[0].connector = TALO4_A32(&talo4_connectors[1]);\n"
    "  ext[1].connector = TALO4_A32(&talo4_connectors[3]);\n"
    "  struct { uint32_t list; int32_t count; uint8_t result; } r = {TALO4_A32(ext), 2, 0};\n"
    "  TALO4_CALL(UpdateIoExtendedConfiguration, &r);\n"
    "}\n"
    "struct { LOGADR a; int32_t result; } rec_open;\n"
    "struct { LOGADR a; uint32_t buf; int32_t len; int32_t result; } rec_rw;\n"
    "struct { LOGADR a; int32_t req; int32_t arg; int32_t result; } rec_ioctl;\n"
    "char rx[64];\n"
    "int32_t com_state = 0;\n"
    "static int32_t send(const char* b, int32_t n) {\n"
    "  rec_rw.a = iec_adr; rec_rw.buf = TALO4_A32(b); rec_rw.len = n; rec_rw.result = 99;\n"
    "  TALO4_CALL(ComIecWrite, &rec_rw);\n"
    "  return rec_rw.result;\n"
    "}\n"
    "#pragma pack(push, 4)\n"
    "typedef struct { char name[81]; int32_t r; } NAME;\n"
    "#pragma pack(pop)\n"
    "static int32_t receive(uint32_t buf, int32_t n) {\n"
    "  rec_rw.a = iec_adr; rec_rw.buf = buf; rec_rw.len = n; rec_rw.result = 99;\n"
    "  TALO4_CALL(ComIecRead, &rec_rw);\n"
    "  return rec_rw.result;\n"
    "}\n"
    "/* Buffers outside the program: talo4's own memory, and a length past\n"
    "   the program's areas; each refused as a port not open (-2). */\n"
    "static int32_t outside(void) {\n"
    "  NAME n; name(n.name, \"s_bCheckLibUsedArray\"); n.r = 0;\n"
    "  TALO4_CALL(SysSymFindByName, &n);\n"
    "  const uint32_t talo4_var = (uint32_t)n.r;\n"
    "  int32_t refused = 0;\n"
    "  if (send((const char*)TALO4_PTR(talo4_var), 4) == -2) refused++;\n"
    "  if (send(rx, 1 << 24) == -2) refused++;\n"
    "  if (receive(talo4_var, 1) == -2) refused++;\n"
    "  if (receive(TALO4_A32(rx), 1 << 24) == -2) refused++;\n"
    "  return refused;\n"
    "}\n"
    "/* Opens the port and greets; then echoes, and '#' switches the line to\n"
    "   RS485 two-wire. */\n"
    "void com_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  if (com_state == 0) {\n"
    "    rec_open.a = iec_adr; rec_open.result = 99;\n"
    "    TALO4_CALL(ComIecOpen, &rec_open);\n"
    "    if (rec_open.result != 0) return;\n"
    "    send(\"hello\", 5);\n"
    "    com_state = 1;\n"
    "    return;\n"
    "  }\n"
    "  rec_rw.a = iec_adr; rec_rw.buf = TALO4_A32(rx); rec_rw.len = sizeof rx; rec_rw.result = 99;\n"
    "  TALO4_CALL(ComIecRead, &rec_rw);\n"
    "  int32_t n = rec_rw.result;\n"
    "  if (n <= 0) return;\n"
    "  if (rx[0] == '!') {\n"
    "    if (outside() == 4) send(\"refused\", 7); else send(\"reached\", 7);\n"
    "    return;\n"
    "  }\n"
    "  if (rx[0] == '#') {\n"
    "    rec_ioctl.a = iec_adr; rec_ioctl.req = 0x2014; rec_ioctl.arg = 3; rec_ioctl.result = 99;\n"
    "    TALO4_CALL(ComIecIoctl, &rec_ioctl);\n"
    "    send(\"two-wire\", 8);\n"
    "    return;\n"
    "  }\n"
    "  send(rx, n);\n"
    "}\n";

// The other end of a port, raw, as a terminal program attaches to it.
class Line {
 public:
  explicit Line(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY)) {
    termios t{};
    if (m_fd >= 0 && tcgetattr(m_fd, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(m_fd, TCSANOW, &t);
    }
  }
  ~Line() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool ok() const { return m_fd >= 0; }
  bool send(const std::string& s) { return ::write(m_fd, s.data(), s.size()) == static_cast<ssize_t>(s.size()); }
  // Reads until the text has come or the time is up; what came.
  std::string receive(const std::string& want, int timeoutMs = 20000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_got.find(want) == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      char buf[256];
      const ssize_t n = ::read(m_fd, buf, sizeof buf);
      if (n > 0) m_got.append(buf, static_cast<size_t>(n));
    }
    return m_got;
  }

 private:
  int m_fd;
  std::string m_got;
};

// A shell function's print, which reaches the console as well as the
// shell's answer.
std::string Printed(Talo4Process& t, const std::string& cmd, const char* last) {
  const size_t at = t.output().size();
  const std::string answer = t.shell(cmd);
  if (answer.find(last) != std::string::npos) return answer;
  t.waitForOutput(last, 5000, at);
  return t.output().substr(at);
}

unsigned Counter(const std::string& show, const char* name) {
  std::smatch m;
  if (!std::regex_search(show, m, std::regex(std::string(name) + " *: *([0-9]+)"))) return ~0u;
  return static_cast<unsigned>(std::stoul(m[1]));
}

}  // namespace

TEST(ComE2E, AProgramTalksOverTheSerialPort) {
  std::string name, err;
  const std::vector<CardFile> files = BootProjectFiles(kDesc, "com.c", kSource, &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}, {"CmpApp", name + ".Start", "1"}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  std::smatch m;
  const std::string out = t.output();
  ASSERT_TRUE(std::regex_search(out, m, std::regex("serial port /tyCo/1 on (\\S+)"))) << out;
  Line line(m[1]);
  ASSERT_TRUE(line.ok());

  EXPECT_NE(line.receive("hello").find("hello"), std::string::npos)
      << Printed(t, "SimUartShow 2", "RTS");
  ASSERT_TRUE(line.send("abc123"));
  EXPECT_NE(line.receive("helloabc123").find("helloabc123"), std::string::npos) << t.output();
  std::string show = Printed(t, "I8250Show", "Transmited bytes");
  EXPECT_GE(Counter(show, "Received bytes"), 6u) << show;
  EXPECT_GE(Counter(show, "Transmited bytes"), 11u) << show;
  const unsigned errors = Counter(show, "Error interrupts");

  // A framing error on the next byte: counted, and the port goes on.
  t.shell("g_ulSimUartLineError = 2");
  ASSERT_TRUE(line.send("x"));
  EXPECT_NE(line.receive("123x").find("123x"), std::string::npos)
      << Printed(t, "I8250Show", "Transmited bytes") << t.shell("SimUartShow 2") << t.shell("g_ulSimUartLineError");
  ASSERT_TRUE(line.send("yz"));
  EXPECT_NE(line.receive("xyz").find("xyz"), std::string::npos);
  show = Printed(t, "I8250Show", "Transmited bytes");
  EXPECT_EQ(Counter(show, "Error interrupts"), errors + 1) << show;

  // Buffers outside the program reach no byte of the line, nor take one:
  // the port echoes on.
  ASSERT_TRUE(line.send("!"));
  EXPECT_NE(line.receive("xyzrefused").find("xyzrefused"), std::string::npos) << line.receive("", 0);
  ASSERT_TRUE(line.send("q"));
  EXPECT_NE(line.receive("refusedq").find("xyzrefusedq"), std::string::npos) << line.receive("", 0);

  // Two-wire from the program: back to receive after the last byte.
  ASSERT_TRUE(line.send("#"));
  EXPECT_NE(line.receive("two-wire").find("two-wire"), std::string::npos);
  unsigned long long out_tick = 0, rts_tick = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string uart;
  while (std::chrono::steady_clock::now() < until) {
    uart = t.shell("SimUartShow 2");
    if (std::regex_search(uart, m, std::regex("last byte out at tick ([0-9]+), RTS set at tick ([0-9]+)"))) {
      out_tick = std::stoull(m[1]);
      rts_tick = std::stoull(m[2]);
      if (rts_tick >= out_tick) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GE(rts_tick, out_tick) << uart;
  EXPECT_LE(rts_tick - out_tick, 4u) << uart;
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
