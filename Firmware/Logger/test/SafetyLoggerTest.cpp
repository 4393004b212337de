// The safety controller's logbook: datagram checks, the ring, the file,
// and the task on loopback as the device would talk to it.
#include "SafetyLogger.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "card.h"
#include "kernelHost.h"
#include "taskLib.h"

namespace {

constexpr uint32_t kDevice = 0xAC140002;  // the safety controller's address
constexpr uint32_t kStation = 0x050385DC;

void Put(std::vector<uint8_t>& v, size_t off, uint32_t ul) { std::memcpy(v.data() + off, &ul, sizeof ul); }

// An entry datagram: first word, type, station word, length, then the
// entry with format 3 and the given entry number.
std::vector<uint8_t> Datagram(uint32_t ulFirst, uint32_t ulType = 0x53, uint32_t ulStation = kStation,
                              uint32_t ulLength = 32, size_t ulBytes = 52, uint8_t ucFormat = 3,
                              uint16_t uwNumber = 1) {
  std::vector<uint8_t> v(std::max<size_t>(ulBytes, 52));
  Put(v, 0, ulFirst);
  Put(v, 4, ulType);
  Put(v, 12, ulStation);
  Put(v, 16, ulLength);
  const uint64_t ullTime = (uint64_t{1700000000} << 32) | 1234;
  std::memcpy(v.data() + 20, &ullTime, 8);
  v[28] = 7;  // messageIdent
  v[29] = 2;  // SI
  v[30] = 0xA5;
  v[31] = ucFormat;
  std::memcpy(v.data() + 34, &uwNumber, 2);
  const uint16_t uwError = 0x1F;
  std::memcpy(v.data() + 44, &uwError, 2);
  Put(v, 48, 0xDEADBEEF);
  v.resize(ulBytes);
  return v;
}

class SafetyLoggerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/talo4-safelog-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
    m_logger.SetSender(kDevice);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  // The lines of the file the logger writes.
  std::vector<std::string> Save(int32_t* plResult = nullptr) {
    int32_t l = 0;
    host::runInTaskFn([&] { l = m_logger.SafeLoggerToFile("ide0:\\SAFE1.XML", 0); });
    if (plResult != nullptr) *plResult = l;
    std::vector<std::string> v;
    std::ifstream f(m_dir + "/SAFE1.XML");
    for (std::string s; std::getline(f, s);) v.push_back(s);
    return v;
  }
  static size_t Count(const std::vector<std::string>& v, const std::string& s) {
    size_t n = 0;
    for (const std::string& l : v) n += l.find(s) != std::string::npos ? 1 : 0;
    return n;
  }
  std::string m_dir;
  CL_SafetyLogger m_logger{0, 0};
};

}  // namespace

// The entry is the station word and the 32 bytes behind the length.
TEST_F(SafetyLoggerFixture, EntryIsTheStationWordAndTheEntryBytes) {
  const std::vector<uint8_t> v = Datagram(1);
  ASSERT_TRUE(m_logger.TakeDatagram(v.data(), v.size(), kDevice));
  const safe_logbook st = m_logger.GetBuffer()->GetEntry();
  EXPECT_EQ(std::memcmp(&st, &gLastEntry, sizeof st), 0);
  EXPECT_EQ(st.station, kStation);
  EXPECT_EQ(st.sercosTimeStamp >> 32, 1700000000u);
  EXPECT_EQ(st.formatID, 3);
  EXPECT_EQ(st.u.format3.entryNumber, 1);
  EXPECT_EQ(st.errorCode, 0x1F);
  EXPECT_EQ(st.errorInfo2, 0xDEADBEEFu);
}

// Which datagrams are acknowledged and which are kept.
TEST_F(SafetyLoggerFixture, DatagramsAreCheckedBeforeUse) {
  struct Case {
    const char* pcName;
    std::vector<uint8_t> data;
    uint32_t ulFrom;
    bool bAck;
    bool bStored;
  } const cases[] = {
      {"entry", Datagram(9), kDevice, true, true},
      {"other station word", Datagram(9, 0x53, 0x050385DD), kDevice, false, false},
      {"other type", Datagram(9, 0x54), kDevice, false, false},
      {"below the header", Datagram(9, 0x53, kStation, 32, 19), kDevice, false, false},
      {"length 31", Datagram(9, 0x53, kStation, 31), kDevice, true, false},
      // The entry bytes are missing: acknowledged, but nothing stale kept.
      {"header only, length 32", Datagram(9, 0x53, kStation, 32, 20), kDevice, true, false},
      {"51 bytes, length 32", Datagram(9, 0x53, kStation, 32, 51), kDevice, true, false},
      {"another sender", Datagram(9), 0xAC140005, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    ASSERT_TRUE(m_logger.GetBuffer()->IsEmpty());
    EXPECT_EQ(m_logger.TakeDatagram(c.data.data(), c.data.size(), c.ulFrom), c.bAck);
    EXPECT_EQ(!m_logger.GetBuffer()->IsEmpty(), c.bStored);
    while (!m_logger.GetBuffer()->IsEmpty()) m_logger.GetBuffer()->GetEntry();
  }
  EXPECT_EQ(m_logger.GetDropped(), 1u);
}

TEST_F(SafetyLoggerFixture, FileHoldsTheEntryLineForLine) {
  const std::vector<uint8_t> v = Datagram(1);
  ASSERT_TRUE(m_logger.TakeDatagram(v.data(), v.size(), kDevice));
  const std::vector<std::string> lines = Save();
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  EXPECT_EQ(lines[1], "<SafetyLogbook>");
  EXPECT_EQ(lines[2], "\t<entry>");
  EXPECT_EQ(lines[3], "\t\t<header>");
  EXPECT_EQ(lines[4], "\t\t\t<msg>1</msg>");
  EXPECT_EQ(lines[5], "\t\t\t<station>0x50385dc </station>");
  EXPECT_EQ(lines[6], "\t\t\t<timestamp>");
  EXPECT_EQ(lines[7].rfind("\t\t\t\t<date>", 0), 0u);
  EXPECT_EQ(lines[8], "\t\t\t\t<ns>1234</ns>");
  EXPECT_EQ(lines[9], "\t\t\t</timestamp>");
  EXPECT_EQ(lines[10], "\t\t\t<messageID>7</messageID>");
  EXPECT_EQ(lines[11], "\t\t\t<SI>2</SI>");
  EXPECT_EQ(lines[12], "\t\t\t<flags>0xA5</flags>");
  EXPECT_EQ(lines[13], "\t\t</header>");
  EXPECT_EQ(lines[14], "\t\t<body format=\"3\">");
  EXPECT_EQ(lines[15], "\t\t\t<errorCode>0x1F</errorCode>");
  EXPECT_EQ(lines[16], "\t\t\t<errorInfo1>0x0</errorInfo1>");
  EXPECT_EQ(lines[17], "\t\t\t<errorInfo2>0xDEADBEEF</errorInfo2>");
  EXPECT_EQ(lines[18], "\t\t</body>");
  EXPECT_EQ(lines[19], "\t</entry>");
  EXPECT_EQ(lines[20], "</SafetyLogbook>");
  // The request emptied the ring: the next file is empty.
  EXPECT_EQ(Save(), (std::vector<std::string>{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<SafetyLogbook>",
                                              "</SafetyLogbook>"}));
}

TEST_F(SafetyLoggerFixture, BodyHoldsTheErrorsOnlyForFormatsTwoAndThree) {
  struct Case {
    uint8_t ucFormat;
    size_t ulErrors;
  } const cases[] = {{1, 0}, {2, 3}, {3, 3}, {4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.ucFormat});
    const std::vector<uint8_t> v = Datagram(1, 0x53, kStation, 32, 52, c.ucFormat);
    ASSERT_TRUE(m_logger.TakeDatagram(v.data(), v.size(), kDevice));
    const std::vector<std::string> lines = Save();
    EXPECT_EQ(Count(lines, "<body format=\"" + std::to_string(c.ucFormat) + "\">"), 1u);
    EXPECT_EQ(Count(lines, "<error"), c.ulErrors);
    EXPECT_EQ(Count(lines, "</body>"), 1u);
  }
}

// A full ring drops its oldest entries: the file holds the last 199.
TEST_F(SafetyLoggerFixture, FullRingKeepsTheNewestEntries) {
  for (uint16_t n = 1; n <= 250; n++) {
    const std::vector<uint8_t> v = Datagram(n, 0x53, kStation, 32, 52, 2, 0);
    std::vector<uint8_t> w = v;
    Put(w, 20, n);  // the nanoseconds tell the entries apart
    ASSERT_TRUE(m_logger.TakeDatagram(w.data(), w.size(), kDevice));
  }
  const std::vector<std::string> lines = Save();
  EXPECT_EQ(Count(lines, "<entry>"), 199u);
  EXPECT_EQ(Count(lines, "<msg>199</msg>"), 1u);
  EXPECT_EQ(Count(lines, "<msg>200</msg>"), 0u);
  EXPECT_EQ(lines[4], "\t\t\t<msg>1</msg>");
  EXPECT_EQ(lines[8], "\t\t\t\t<ns>52</ns>");
  EXPECT_EQ(lines[lines.size() - 13], "\t\t\t\t<ns>250</ns>");
}

TEST_F(SafetyLoggerFixture, UnopenableFileKeepsTheEntries) {
  const std::vector<uint8_t> v = Datagram(1);
  ASSERT_TRUE(m_logger.TakeDatagram(v.data(), v.size(), kDevice));
  int32_t l = -1;
  host::runInTaskFn([&] { l = m_logger.SafeLoggerToFile("ide0:\\NODIR\\SAFE1.XML", 0); });
  EXPECT_EQ(l, 0);
  EXPECT_FALSE(m_logger.GetBuffer()->IsEmpty());
  EXPECT_EQ(Count(Save(&l), "<entry>"), 1u);
  EXPECT_EQ(l, 1);
}

namespace {

// A UDP socket of the test on loopback with its port.
struct Peer {
  Peer() {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in st{};
    st.sin_family = AF_INET;
    st.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&st), sizeof st);
    socklen_t l = sizeof st;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&st), &l);
    port = ntohs(st.sin_port);
  }
  ~Peer() { ::close(fd); }
  void Send(const std::vector<uint8_t>& v, uint16_t uwTo) const {
    sockaddr_in st{};
    st.sin_family = AF_INET;
    st.sin_port = htons(uwTo);
    st.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, v.data(), v.size(), 0, reinterpret_cast<sockaddr*>(&st), sizeof st);
  }
  // The next datagram within the wait, or nothing.
  std::vector<uint8_t> Receive(int iMs) const {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, iMs) != 1) return {};
    std::vector<uint8_t> v(64);
    const ssize_t n = ::recv(fd, v.data(), v.size(), 0);
    v.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return v;
  }
  int fd;
  uint16_t port;
};

// A free UDP port on loopback.
uint16_t FreePort() {
  Peer p;
  return p.port;
}

}  // namespace

// The task acknowledges the safety controller's entries to its port and
// answers no other sender; one start serves every later configuration.
TEST_F(SafetyLoggerFixture, TaskAcknowledgesOnlyTheSafetyController) {
  // The task waits on the host's socket between ticks: on the real clock.
  if (host::kernelClockMode() != host::ClockMode::Real) { GTEST_SKIP() << "runs with TALO4_CLOCK=real"; }
  Peer device;   // receives the acknowledgements
  Peer sender;   // sends the entries
  const uint16_t uwPort = FreePort();
  CL_SafetyLogger* pLogger = new CL_SafetyLogger(uwPort, device.port);
  host::runInTaskFn([&] { pLogger->CreateLoggerTask(); });
  EXPECT_TRUE(pLogger->IsLoggerActive());
  pLogger->SetSender(INADDR_LOOPBACK);
  // Until the task has bound its socket the entry may go unheard: sent
  // again until it is answered.
  std::vector<uint8_t> ack;
  for (int i = 0; i < 50 && ack.empty(); i++) {
    sender.Send(Datagram(0x11223344), uwPort);
    ack = device.Receive(100);
  }
  EXPECT_EQ(ack, (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x54, 0, 0, 0}));
  EXPECT_FALSE(pLogger->GetBuffer()->IsEmpty());
  EXPECT_EQ(gLastEntry.station, kStation);
  while (!pLogger->GetBuffer()->IsEmpty()) pLogger->GetBuffer()->GetEntry();
  // Another device's entry: no answer, nothing kept.
  pLogger->SetSender(INADDR_LOOPBACK + 1);
  sender.Send(Datagram(0x55667788), uwPort);
  EXPECT_TRUE(device.Receive(300).empty());
  EXPECT_TRUE(pLogger->GetBuffer()->IsEmpty());
  host::runInTaskFn([&] { delete pLogger; });
}
