// The device work of a replacement off the bus: error reports, reset
// telegrams byte by byte, the broadcast address, the utility's texts and
// lists, and one device's job on the virtual clock with doubles of the
// ping command and the TFTP client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DebugCapture.h"
#include "DiagTestDoubles.h"
#include "FdrTestSupport.h"
#include "FastDeviceReplacementBaseFile.h"
#include "FastDeviceReplacementException.h"
#include "FastDeviceReplacementExchange.h"
#include "FastDeviceReplacementSlave.h"
#include "FastDeviceReplacementUtility.h"
#include "Quorvane.h"
#include "Sercos3.h"
#include "card.h"
#include "ipcomNet.h"
#include "kernelHostClocked.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

#include <algorithm>
#include <memory>

namespace {

// A datagram socket on the host's loopback at a free port, closed at the end.
struct LoopbackReceiver {
  LoopbackReceiver() {
    m_iFd = ::socket(AF_INET, SOCK_DGRAM, 0);
    m_Addr.sin_family = AF_INET;
    m_Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof m_Addr;
    if (m_iFd >= 0 && (::bind(m_iFd, reinterpret_cast<sockaddr*>(&m_Addr), sizeof m_Addr) != 0 ||
                       ::getsockname(m_iFd, reinterpret_cast<sockaddr*>(&m_Addr), &len) != 0)) {
      ::close(m_iFd);
      m_iFd = -1;
    }
  }
  ~LoopbackReceiver() {
    if (m_iFd >= 0) ::close(m_iFd);
  }
  LoopbackReceiver(const LoopbackReceiver&) = delete;
  LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;
  int m_iFd = -1;
  sockaddr_in m_Addr{};
};

using E = CL_FastDeviceReplacementException;
using U = CL_FastDeviceReplacementUtility;
using Slave = CL_FastDeviceReplacementSlave;
using X = CL_FastDeviceReplacementExchange;
using Bytes = std::vector<uint8_t>;

constexpr S_LogicalAddress kDrive = {0x8084, 3, 0};

using fdrtest::Controller;
using fdrtest::Messages;
using fdrtest::TestFile;

// The doubles of the ping command and the TFTP put.
struct Net {
  int lAnswerAt = 1;  // the ping answered first (from 1), 0 none
  int lPings = 0;
  int32_t lTftpResult = 0;
  std::vector<std::string> vTftp;  // "server local remote octet progress"
  std::vector<uint32_t> vPingPeriods;
  Slave* pSlave = nullptr;
  uint16_t uwJobDuringTransfer = 0;  // asked while the transfer runs
  // Per device: a TFTP result other than lTftpResult, never answering.
  std::map<std::string, int32_t> mTftpResults;
  std::set<std::string> sSilent;
  std::map<std::string, std::string> mTftpTasks;  // server -> "task priority"
  std::map<std::string, int> mPings;              // host -> pings
  ULONG ulLastTftpTick = 0, ulFirstPingTick = 0;
} s_net;

int PingDouble(int argc, char** argv) {
  s_net.lPings++;
  if (argc == 3) {
    if (s_net.ulFirstPingTick == 0) s_net.ulFirstPingTick = tickGet();
    s_net.mPings[argv[2]]++;
    if (s_net.sSilent.count(argv[2]) != 0) return -1;
  }
  if (s_net.pSlave != nullptr) s_net.vPingPeriods.push_back(s_net.pSlave->GetTaskDelay());
  const bool bSilent = argc == 3 && std::string(argv[1]) == "-silent";
  return bSilent && s_net.lAnswerAt != 0 && s_net.lPings >= s_net.lAnswerAt ? 0 : -1;
}

int TftpDouble(const char* pcServer, const char* pcLocal, const char* pcRemote, int bOctet, int bProgress) {
  s_net.vTftp.push_back(std::string(pcServer) + " " + pcLocal + " " + pcRemote + " " + std::to_string(bOctet) +
                        " " + std::to_string(bProgress));
  if (s_net.uwJobDuringTransfer != 0 && s_net.pSlave != nullptr) s_net.pSlave->SetNewJob(s_net.uwJobDuringTransfer);
  int lPriority = -1;
  taskPriorityGet(taskIdSelf(), &lPriority);
  s_net.mTftpTasks[pcServer] = std::string(taskName(taskIdSelf())) + " " + std::to_string(lPriority);
  s_net.ulLastTftpTick = tickGet();
  const auto it = s_net.mTftpResults.find(pcServer);
  return it != s_net.mTftpResults.end() ? it->second : s_net.lTftpResult;
}

class Fdr : public diagtest::DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    InTask([&] {
      m_lRate = sysClkRateGet();
      sysClkRateSet(1000);
      m_pController = new Controller();
    });
    s_net = Net{};
    g_ulFastDeviceReplacementTestSwitch = 0;
    U::s_pfnPingCommand = PingDouble;
    U::s_pfnTftpPut = TftpDouble;
  }
  void TearDown() override {
    U::s_pfnPingCommand = ipnet_cmd_ping;
    U::s_pfnTftpPut = iptftp_client_put;
    g_ulFastDeviceReplacementTestSwitch = 0;
    InTask([&] {
      delete m_pController;
      sysClkRateSet(m_lRate);
    });
    DiagFixture::TearDown();
  }

  // body on the virtual clock, in a task of its own.
  static void Clocked(const std::function<void()>& body, unsigned uTicks = 2000000) {
    EXPECT_TRUE(host::runClocked(body, uTicks));
  }
  // Waits until the slave is idle without a job, as the exchange does.
  static void WaitIdle(const Slave& s) {
    do taskDelay(10);
    while (s.GetOnRunState() != Slave::FDR_D1_SLAVE_STATE_IDLE || s.HasPendingJob());
  }
  static int32_t StartJob(Slave* p) { return p->Start(0, const_cast<char*>("TskFDRD10"), 254, 10, 10000, nullptr); }

  int m_lRate = 60;
  Controller* m_pController = nullptr;
};

// --- errors ---------------------------------------------------------------------------

TEST_F(Fdr, AnErrorIsReportedAs331WithItsTextAndCode) {
  const struct {
    uint32_t ulCode;
    const char* pcText;
  } aCases[] = {{19, "no ping/13"}, {32, "err reset/20"}, {2, "tftp err/02"}, {26, "/1a"},
                {0, "None/00"},     {12, "no fw file/0c"}, {21, "arpResolve/15"}, {0xFFFFFFFF, "/ffffffff"}};
  for (const auto& c : aCases) {
    InTask([&] { E(static_cast<E::E_FDR_ERROR>(c.ulCode), kDrive).InsertErrorInMsgLogger(); });
    EXPECT_EQ(Messages(), std::vector<std::string>{std::string("331 {8084,3,0} 1 ") + c.pcText}) << c.ulCode;
  }
  // The address given to the report wins over the error's own.
  InTask([&] { E(E::E_FDR_ERROR_NO_PING, kDrive).InsertErrorInMsgLogger(S_LogicalAddress{0x8097, 1, 0}); });
  EXPECT_EQ(Messages(), std::vector<std::string>{"331 {8097,1,0} 1 no ping/13"});
}

TEST_F(Fdr, AnErrorWithoutAddressConcernsTheController) {
  InTask([&] { E(E::E_FDR_ERROR_NO_CONTROLLER).InsertErrorInMsgLogger(); });
  const S_LogicalAddress st = m_pController->GibStLogAdr();
  EXPECT_EQ(Messages(), std::vector<std::string>{"331 " + diagtest::adr(st) + " 1 internal/0a"});
  InTask([&] {
    g_pQuorvane = nullptr;
    const E e(E::E_FDR_ERROR_NO_CONTROLLER);
    g_pQuorvane = m_pController;
    EXPECT_EQ(diagtest::adr(e.GetLogicalAddress()), "{82000000,1,0}");
    e.InsertErrorInMsgLogger();
    // Without the diagnosis object the report is dropped.
    CL_Diag* pDiag = g_pDiag;
    g_pDiag = nullptr;
    e.InsertErrorInMsgLogger();
    g_pDiag = pDiag;
  });
  EXPECT_EQ(Messages(), std::vector<std::string>{"331 {82000000,1,0} 1 internal/0a"});
}

// --- reset telegrams ------------------------------------------------------------------

// n slaves with the MACs 02:00:00:00:hi:lo, i from 0.
std::vector<Slave*> Slaves(size_t n, CL_FastDeviceReplacementBaseFile* pFile = nullptr) {
  std::vector<Slave*> v;
  for (size_t i = 0; i < n; i++) {
    char ac[32];
    std::snprintf(ac, sizeof ac, "02:00:00:00:%02zx:%02zx", i >> 8, i & 0xFF);
    v.push_back(new Slave("172.20.0." + std::to_string(2 + i), ac, pFile, S_LogicalAddress{0x8097, uint32_t(i), 0},
                          nullptr));
  }
  return v;
}

void Free(std::vector<Slave*>& v) {
  for (Slave* p : v) delete p;
  v.clear();
}

// The telegrams for the slaves as the exchange fills them.
std::vector<Bytes> Telegrams(const std::vector<Slave*>& vSlaves) {
  X x;
  x.SetSlaves(vSlaves);
  std::vector<U::S_UDPSendBuffer> v;
  x.getBufferLen(v);
  std::vector<Bytes> out;
  out.reserve(v.size());
  for (auto& st : v) {
    out.emplace_back(static_cast<size_t>(st.iBufferLen), 0xEE);
    st.pcBuffer = reinterpret_cast<char*>(out.back().data());
  }
  x.getSendBuffers(&v);
  return out;
}

TEST_F(Fdr, DevicesAreSplitIntoTelegramsOf85MacsWithAHeader) {
  const Bytes kHeader0 = {0x50, 0x87, 0x41, 0x25, 0x61, 0, 0, 0, 0xE8, 0x03, 0, 0, 0, 0};
  InTask([&] {
    std::vector<Slave*> v = Slaves(0);
    EXPECT_EQ(Telegrams(v), std::vector<Bytes>{kHeader0});
    const struct {
      size_t n;
      std::vector<size_t> vLengths;
    } aCases[] = {{3, {32}}, {85, {524, 14}}, {86, {524, 20}}, {170, {524, 524, 14}}};
    for (const auto& c : aCases) {
      SCOPED_TRACE(c.n);
      v = Slaves(c.n);
      const std::vector<Bytes> t = Telegrams(v);
      ASSERT_EQ(t.size(), c.vLengths.size());
      size_t next = 0;
      for (size_t i = 0; i < t.size(); i++) {
        ASSERT_EQ(t[i].size(), c.vLengths[i]);
        const size_t count = (t[i].size() - 14) / 6;
        Bytes head = kHeader0;
        head[12] = static_cast<uint8_t>(count);
        EXPECT_EQ(Bytes(t[i].begin(), t[i].begin() + 14), head);
        for (size_t k = 0; k < count; k++, next++)
          EXPECT_EQ(Bytes(t[i].begin() + 14 + 6 * k, t[i].begin() + 20 + 6 * k),
                    (Bytes{0x02, 0, 0, 0, uint8_t(next >> 8), uint8_t(next)}))
              << next;
      }
      EXPECT_EQ(next, c.n);
      Free(v);
    }
  });
}

TEST_F(Fdr, AMissingMacOrBufferIsError15BeforeAnyTelegram) {
  InTask([&] {
    std::vector<Slave*> v = Slaves(3);
    delete v[1];
    v[1] = new Slave("172.20.0.3", "", nullptr, kDrive, nullptr);  // the configuration gave no MAC
    unsigned char* puc = reinterpret_cast<unsigned char*>(1);
    v[1]->GetMACAddress(puc);
    EXPECT_EQ(puc, nullptr);
    try {
      Telegrams(v);
      ADD_FAILURE() << "no error";
    } catch (const E& e) {
      EXPECT_EQ(e.GetError(), E::E_FDR_ERROR_NULL_POINTER);
      EXPECT_EQ(diagtest::adr(e.GetLogicalAddress()), "{8084,3,0}");
    }
    X x;
    x.SetSlaves(v);
    std::vector<U::S_UDPSendBuffer> vb = {{nullptr, 32}};
    EXPECT_THROW(x.getSendBuffers(&vb), E);
    EXPECT_THROW(x.getSendBuffers(nullptr), E);
    EXPECT_THROW(X::writeHeaderToBuffer(1, nullptr), E);
    EXPECT_THROW(X::convertUINT16ToINT8ArrLSB(1, nullptr), E);
    EXPECT_THROW(X::convertUINT32ToINT8ArrLSB(1, nullptr), E);
    // A buffer longer than the list has devices is not read past.
    char ac[524];
    vb = {{ac, 524}};
    EXPECT_THROW(x.getSendBuffers(&vb), E);
    Free(v);
  });
}

TEST_F(Fdr, TheBroadcastAddressComesFromTheBusNetwork) {
  InTask([&] {
    auto error = [](const std::function<void()>& f) {
      try {
        f();
      } catch (const E& e) {
        return static_cast<int>(e.GetError());
      }
      return 0;
    };
    EXPECT_EQ(error([] { X::getBroadcastAddress(); }), 15) << "no master";
    auto pMaster = std::make_unique<CL_Sercos3>(S_LogicalAddress{0x8086, 0, 0});
    const struct {
      const char* pcNetID;
      const char* pcMask;
      uint32_t ulAddress;
      int lError;
    } aCases[] = {{"172.20.0.0", "255.255.252.0", 0xFF0314AC, 0},
                  {"192.168.10.0", "255.255.255.0", 0xFF0AA8C0, 0},
                  {"172.20.0", "255.255.252.0", 0, 23},
                  {"172.20.0.0", "255.255.x", 0, 23},
                  {"172.20.1.0", "255.255.252.0", 0, 23},  // no network id of that mask
                  {"", "255.255.252.0", 0, 23}};
    for (const auto& c : aCases) {
      std::snprintf(pMaster->m_szNetID, 16, "%s", c.pcNetID);
      std::snprintf(pMaster->m_szMasterSubnetmask, 16, "%s", c.pcMask);
      uint32_t ul = 0;
      EXPECT_EQ(error([&] { ul = X::getBroadcastAddress(); }), c.lError) << c.pcNetID << " " << c.pcMask;
      EXPECT_EQ(ul, c.ulAddress) << c.pcNetID;
    }
  });
}

TEST_F(Fdr, ATelegramNotSentWholeIsError32AndTheRestStayUnsent) {
  // A receiver on the host's loopback; the middle telegram is too large
  // for one datagram.
  const LoopbackReceiver rx;
  ASSERT_GE(rx.m_iFd, 0);
  const sockaddr_in& lo = rx.m_Addr;
  const int r = rx.m_iFd;
  InTask([&] {
    std::vector<char> a(14), big(70000), c(14);
    X::writeHeaderToBuffer(0, a.data());
    X::writeHeaderToBuffer(0, c.data());
    std::vector<U::S_UDPSendBuffer> v = {{a.data(), 14}, {big.data(), 70000}, {c.data(), 14}};
    uint32_t ulAddress = lo.sin_addr.s_addr;
    try {
      U::SendUDPTelegrams(ulAddress, ntohs(lo.sin_port), v);
      ADD_FAILURE() << "sent";
    } catch (const E& e) {
      EXPECT_EQ(e.GetError(), E::E_FDR_ERROR_RESET);
    }
  });
  char buf[64];
  EXPECT_EQ(::recv(r, buf, sizeof buf, MSG_DONTWAIT), 14);
  EXPECT_EQ(::recv(r, buf, sizeof buf, MSG_DONTWAIT), -1) << "the third telegram went out";
}

TEST_F(Fdr, WithoutSocketTheTelegramsAreError24) {
  // No descriptor left for the process: the socket cannot be made.
  rlimit stOld{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &stOld), 0);
  rlimit stLow = stOld;
  stLow.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &stLow), 0);
  std::vector<int> vFillers;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) vFillers.push_back(fd);
  uint32_t ulError = 0;
  InTask([&] {
    char ac[14];
    X::writeHeaderToBuffer(0, ac);
    std::vector<U::S_UDPSendBuffer> v = {{ac, 14}};
    uint32_t ulAddress = htonl(INADDR_LOOPBACK);
    try {
      U::SendUDPTelegrams(ulAddress, 35021, v);
    } catch (const E& e) {
      ulError = e.GetError();
    }
  });
  for (const int fd : vFillers) ::close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &stOld), 0);
  EXPECT_EQ(ulError, 24u);
}

TEST_F(Fdr, WithShowUdpBufferEveryTelegramByteGoesToTheDebugLog) {
  const LoopbackReceiver rx;
  ASSERT_GE(rx.m_iFd, 0);
  const sockaddr_in& lo = rx.m_Addr;
  const int r = rx.m_iFd;
  for (const uint32_t ulSwitch : {U::show_udp_buffer, U::off}) {
    SCOPED_TRACE(ulSwitch);
    std::vector<std::string> vLines;
    InTask([&] {
      orimtest::DebugCapture capture(107, 8, 8);
      g_ulFastDeviceReplacementTestSwitch = ulSwitch;
      char ac[14];
      X::writeHeaderToBuffer(0x102, ac);
      std::vector<U::S_UDPSendBuffer> v = {{ac, 14}};
      uint32_t ulAddress = lo.sin_addr.s_addr;
      U::SendUDPTelegrams(ulAddress, ntohs(lo.sin_port), v);
      vLines = capture.Lines();
      g_ulFastDeviceReplacementTestSwitch = 0;
    });
    char buf[64];
    EXPECT_EQ(::recv(r, buf, sizeof buf, MSG_DONTWAIT), 14);
    std::vector<std::string> vBytes;
    for (const std::string& s : vLines)
      if (s.rfind("pcBuffer[", 0) == 0) vBytes.push_back(s);
    if (ulSwitch == U::off) {
      EXPECT_TRUE(vLines.empty());
      continue;
    }
    EXPECT_NE(std::find(vLines.begin(), vLines.end(), "iBufferLen: 14\n"), vLines.end());
    ASSERT_EQ(vBytes.size(), 14u);
    EXPECT_EQ(vBytes[0], "pcBuffer[0]: 0x50\n");
    EXPECT_EQ(vBytes[12], "pcBuffer[12]: 0x2\n");
    EXPECT_EQ(vBytes[13], "pcBuffer[13]: 0x1\n");
  }
}

// --- utility --------------------------------------------------------------------------

TEST_F(Fdr, VersionsAreWrittenAsReleaseOrTestVersions) {
  const struct {
    uint32_t ul;
    const char* pc;
  } aCases[] = {{1020300, "V01.02.03.00"}, {1020304, "T01.02.03.04"}, {1330400, "V01.33.04.00"},
                {0, "V00.00.00.00"},       {99999999, "T99.99.99.99"}};
  for (const auto& c : aCases) EXPECT_EQ(U::VersionToString(c.ul), c.pc) << c.ul;
}

TEST_F(Fdr, FirmwareFilesAreTheEntriesWithTheSuffixInListingOrder) {
  char tmpl[] = "/tmp/o7fdrXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string card = tmpl;
  std::system(("mkdir -p " + card + "/D1/sub.dat").c_str());
  for (const char* pc : {"x.dat", "y.DAT", "z.fw.dat", "dat", "w.dat.bak", ".dat"})
    std::ofstream(card + "/D1/" + pc) << "x";
  InTask([&] {
    ASSERT_TRUE(host::cardSetRoot(card.c_str()));
    // The order the directory lists them in.
    std::vector<std::string> vExpected;
    DIR* p = vx::opendir("ide0:/D1");
    ASSERT_NE(p, nullptr);
    while (const dirent* e = vx::readdir(p)) {
      const std::string s = e->d_name;
      if (s == "x.dat" || s == "z.fw.dat" || s == "dat" || s == ".dat" || s == "sub.dat") vExpected.push_back(s);
    }
    vx::closedir(p);
    EXPECT_EQ(vExpected.size(), 5u);
    EXPECT_EQ(U::IdentifyFirmwareFileNames("ide0:\\D1", "dat"), vExpected);
    EXPECT_TRUE(U::IdentifyFirmwareFileNames("ide0:\\D9", "dat").empty());
    EXPECT_TRUE(U::IdentifyFirmwareFileNames("ide0:\\D1", "fw").empty());
  });
  std::system(("rm -rf " + card).c_str());
}

TEST_F(Fdr, MacTextsGiveTheirBytes) {
  const struct {
    const char* pcText;
    Bytes vBytes;  // empty: none
  } aCases[] = {{"02:1A:2B:3C:4D:5E", {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
                {"02:1a:2b:3c:4d:5e", {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
                {"02:1A", {0x02, 0x1A, 0, 0, 0, 0}},
                {"00:00:00:00:00:00", {0, 0, 0, 0, 0, 0}},
                {"02:1A:2B:3C:4D:5E:6F", {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
                {"", {}},
                {"zz:zz", {}}};
  for (const auto& c : aCases) {
    InTask([&] {
      Slave s("172.20.0.2", c.pcText, nullptr, kDrive, nullptr);
      unsigned char* puc = nullptr;
      s.GetMACAddress(puc);
      EXPECT_EQ(puc != nullptr ? Bytes(puc, puc + 6) : Bytes{}, c.vBytes) << c.pcText;
      EXPECT_EQ(s.GetMACAddress(), c.pcText);
      EXPECT_EQ(s.GetIPAddress(), "172.20.0.2");
    });
  }
}

TEST_F(Fdr, ArpWithoutAddressIs22AndUnresolvedIs21) {
  InTask([&] {
    unsigned char auc[6];
    const struct {
      const char* pcIp;
      unsigned char* puc;
      uint32_t ulError;
    } aCases[] = {{nullptr, auc, 22}, {"172.20.0.2", nullptr, 22}, {"172.20.0.2", auc, 21}};
    for (const auto& c : aCases) {
      try {
        U::GetMACAddress(c.pcIp, c.puc);
        ADD_FAILURE() << "resolved";
      } catch (const E& e) {
        EXPECT_EQ(e.GetError(), c.ulError);
      }
    }
  });
}

// --- one device's job -----------------------------------------------------------------

TEST_F(Fdr, WithTftpOffTheTransferCountsAsDoneAndNothingIsSent) {
  g_ulFastDeviceReplacementTestSwitch = U::tftp_off;
  TestFile file(1330404);
  Clocked([&] {
    auto* p = new Slave("172.20.0.2", "02:1A:2B:3C:4D:5E", &file, kDrive, nullptr);
    ASSERT_GE(StartJob(p), 0);
    p->SetNewJob(Slave::FDR_SLAVE_JOB_TRANSFER);
    WaitIdle(*p);
    EXPECT_EQ(p->GetError(), 0);
    delete p;
  });
  EXPECT_TRUE(s_net.vTftp.empty());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Fdr, ATransferThenTheRestartReportTheNewVersion) {
  TestFile file(1330404);
  SEM_ID sem = semCCreate(SEM_Q_PRIORITY, 9);
  s_net.lAnswerAt = 3;
  Clocked([&] {
    auto* p = new Slave("172.20.0.2", "02:1A:2B:3C:4D:5E", &file, kDrive, sem);
    s_net.pSlave = p;
    ASSERT_GE(StartJob(p), 0);
    p->SetNewJob(Slave::FDR_SLAVE_JOB_TRANSFER);
    WaitIdle(*p);
    EXPECT_EQ(p->GetError(), 0);
    p->SetNewJob(Slave::FDR_SLAVE_JOB_WAIT_FOR_RESTART);
    WaitIdle(*p);
    EXPECT_EQ(p->GetError(), 0);
    EXPECT_EQ(p->GetPingCount(), 3);
    EXPECT_EQ(p->GetTaskDelay(), 10u) << "back to the job's period";
    p->SetNewJob(Slave::FDR_SLAVE_JOB_FINISH);
    while (CL_AsyncJob::GetState(p->GetJobId(), nullptr) == 0) taskDelay(10);
    EXPECT_EQ(CL_AsyncJob::GetState(p->GetJobId(), nullptr), 1) << "done";
    s_net.pSlave = nullptr;
    delete p;
  });
  EXPECT_EQ(s_net.vTftp, std::vector<std::string>{"172.20.0.2 ide0:\\QSYSTEM\\FirmwareDatabase/D2/KMR.dat "
                                                  "OrimTftpCommand_Update 1 0"});
  // A tenth of the clock rate (1000 ticks/s) between pings.
  EXPECT_EQ(s_net.vPingPeriods, (std::vector<uint32_t>{100, 100, 100}));
  EXPECT_EQ(Messages(), std::vector<std::string>{"330 {8084,3,0} 1 T01.33.04.04"});
  // Every transfer and ping gave the family's token back.
  int lTokens = 0;
  while (semTake(sem, NO_WAIT) == OK) lTokens++;
  EXPECT_EQ(lTokens, 9);
  semDelete(sem);
}

TEST_F(Fdr, ATftpErrorIsReportedAndTheDeviceIsNotPinged) {
  TestFile file(1330404);
  s_net.lTftpResult = 3;
  Clocked([&] {
    auto* p = new Slave("172.20.0.2", "02:1A:2B:3C:4D:5E", &file, kDrive, nullptr);
    ASSERT_GE(StartJob(p), 0);
    p->SetNewJob(Slave::FDR_SLAVE_JOB_TRANSFER);
    WaitIdle(*p);
    EXPECT_EQ(p->GetError(), 3);
    p->SetNewJob(Slave::FDR_SLAVE_JOB_WAIT_FOR_RESTART);
    WaitIdle(*p);
    EXPECT_EQ(p->GetError(), 3);
    delete p;
  });
  EXPECT_EQ(s_net.lPings, 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{"331 {8084,3,0} 1 tftp err/03"});
}

TEST_F(Fdr, ADeviceGets1200PingsToAnswer) {
  TestFile file(1330404);
  const struct {
    int lAnswerAt;
    int32_t lError;
    int lPings;
    std::vector<std::string> vMessages;
  } aCases[] = {{1200, 0, 1200, {"330 {8084,3,0} 1 T01.33.04.04"}},
                {1201, 19, 1201, {"331 {8084,3,0} 1 no ping/13"}},
                {0, 19, 1201, {"331 {8084,3,0} 1 no ping/13"}}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.lAnswerAt);
    s_net = Net{};
    s_net.lAnswerAt = c.lAnswerAt;
    Clocked([&] {
      auto* p = new Slave("172.20.0.2", "02:1A:2B:3C:4D:5E", &file, kDrive, nullptr);
      ASSERT_GE(StartJob(p), 0);
      p->SetNewJob(Slave::FDR_SLAVE_JOB_WAIT_FOR_RESTART);
      WaitIdle(*p);
      EXPECT_EQ(p->GetError(), c.lError);
      EXPECT_EQ(p->GetTaskDelay(), 10u);
      delete p;
    });
    EXPECT_EQ(s_net.lPings, c.lPings);
    EXPECT_EQ(Messages(), c.vMessages);
  }
}

TEST_F(Fdr, AJobIsTakenOnlyWhileIdleAndOnlyFrom1To4) {
  TestFile file(1330404);
  // Asked for while the transfer runs: ignored, the job goes on idle.
  for (const uint16_t uwJob : {Slave::FDR_SLAVE_JOB_FINISH, Slave::FDR_SLAVE_JOB_TRANSFER}) {
    SCOPED_TRACE(uwJob);
    s_net = Net{};
    Clocked([&] {
      auto* p = new Slave("172.20.0.2", "02:1A:2B:3C:4D:5E", &file, kDrive, nullptr);
      p->SetNewJob(5);
      EXPECT_FALSE(p->HasPendingJob());
      p->SetNewJob(0);
      EXPECT_FALSE(p->HasPendingJob());
      ASSERT_GE(StartJob(p), 0);
      s_net.pSlave = p;
      s_net.uwJobDuringTransfer = uwJob;
      p->SetNewJob(Slave::FDR_SLAVE_JOB_TRANSFER);
      WaitIdle(*p);
      taskDelay(100);
      EXPECT_EQ(p->GetOnRunState(), Slave::FDR_D1_SLAVE_STATE_IDLE);
      EXPECT_FALSE(p->HasPendingJob());
      EXPECT_EQ(CL_AsyncJob::GetState(p->GetJobId(), nullptr), 0) << "still running";
      s_net.pSlave = nullptr;
      delete p;
    });
    EXPECT_EQ(s_net.vTftp.size(), 1u);
  }
}

TEST_F(Fdr, WithoutDiagnosisTheVersionReportEndsInError18) {
  TestFile file(1330404);
  Clocked([&] {
    auto* p = new Slave("172.20.0.2", "02:1A:2B:3C:4D:5E", &file, kDrive, nullptr);
    CL_Diag* pDiag = g_pDiag;
    g_pDiag = nullptr;
    ASSERT_GE(StartJob(p), 0);
    p->SetNewJob(Slave::FDR_SLAVE_JOB_WAIT_FOR_RESTART);
    WaitIdle(*p);
    g_pDiag = pDiag;
    EXPECT_EQ(p->GetError(), 18);
    delete p;
  });
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Fdr, ADeletedSlaveLeavesTheJobControllerAndItsTask) {
  TestFile file(1330404);
  Clocked([&] {
    auto* p = new Slave("172.20.0.2", "02:1A:2B:3C:4D:5E", &file, kDrive, nullptr);
    const int32_t lJob = StartJob(p);
    ASSERT_GE(lJob, 0);
    while (p->GetTaskId() == -1) taskDelay(1);
    const int32_t lTask = p->GetTaskId();
    delete p;
    EXPECT_EQ(CL_AsyncJob::GetState(lJob, nullptr), -2);
    EXPECT_NE(taskIdVerify(lTask), OK);
    // The slot is free again: a clean-up never reaches the deleted slave.
    g_pAsyncJobContr->CleanUp();
  });
}

// --- the exchange of all devices ------------------------------------------------------

// The exchange with the doubles of ping and TFTP and no bus network: its
// reset telegrams have no address to go to (the bus test sends them).
class Exchange : public Fdr {
 protected:
  void SetUp() override {
    Fdr::SetUp();
    InTask([&] { m_pMaster = std::make_unique<CL_Sercos3>(S_LogicalAddress{0x8086, 0, 0}); });
    SetNetwork("172.20.0", "255.255.252.0");
  }
  void TearDown() override {
    InTask([&] { m_pMaster.reset(); });
    Fdr::TearDown();
  }
  void SetNetwork(const char* pcNetID, const char* pcMask) {
    std::snprintf(m_pMaster->m_szNetID, 16, "%s", pcNetID);
    std::snprintf(m_pMaster->m_szMasterSubnetmask, 16, "%s", pcMask);
  }
  std::unique_ptr<CL_Sercos3> m_pMaster;
};

// The telegrams cannot be sent here (no address for them): the run still
// waits 15 s and pings every device, in jobs started last slave first.
TEST_F(Exchange, WithoutBroadcastAddressTheDevicesAreStillAwaitedAndTheRunFails) {
  TestFile file(1330404);
  SEM_ID sem = semCCreate(SEM_Q_PRIORITY, 9);
  std::vector<Slave*> v;
  InTask([&] {
    for (uint32_t i = 0; i < 3; i++)
      v.push_back(new Slave("172.20.0." + std::to_string(2 + i), "02:00:00:00:00:0" + std::to_string(i), &file,
                            S_LogicalAddress{0x8097, i, 0}, sem));
  });
  X x;
  Clocked([&] {
    EXPECT_TRUE(x.OnPhase0(v));
    ASSERT_EQ(x.GetJobIds().size(), 3u);
    EXPECT_EQ(x.GetJobIds(), (std::vector<int32_t>{v[2]->GetJobId(), v[1]->GetJobId(), v[0]->GetJobId()}));
    EXPECT_LT(x.GetJobIds()[0], x.GetJobIds()[1]);
    EXPECT_LT(x.GetJobIds()[1], x.GetJobIds()[2]);
    for (const int32_t lJob : x.GetJobIds()) EXPECT_EQ(CL_AsyncJob::GetState(lJob, nullptr), 1) << "not done";
    Free(v);
  });
  EXPECT_FALSE(x.GetSuccess());
  EXPECT_EQ(s_net.mTftpTasks, (std::map<std::string, std::string>{{"172.20.0.2", "TskFDRD10 254"},
                                                                  {"172.20.0.3", "TskFDRD11 254"},
                                                                  {"172.20.0.4", "TskFDRD12 254"}}));
  EXPECT_EQ(s_net.mPings, (std::map<std::string, int>{{"172.20.0.2", 1}, {"172.20.0.3", 1}, {"172.20.0.4", 1}}));
  // 15 s at 1000 ticks a second between the last transfer and the first ping.
  EXPECT_GE(s_net.ulFirstPingTick - s_net.ulLastTftpTick, 15000u);
  EXPECT_LT(s_net.ulFirstPingTick - s_net.ulLastTftpTick, 15500u);
  std::vector<std::string> vGot = Messages();
  std::sort(vGot.begin(), vGot.end());
  EXPECT_EQ(vGot, (std::vector<std::string>{"330 {8097,0,0} 1 T01.33.04.04", "330 {8097,1,0} 1 T01.33.04.04",
                                            "330 {8097,2,0} 1 T01.33.04.04",
                                            "331 " + diagtest::adr(m_pController->GibStLogAdr()) + " 1 internal/17"}));
  int lTokens = 0;
  while (semTake(sem, NO_WAIT) == OK) lTokens++;
  EXPECT_EQ(lTokens, 9) << "a job kept a token";
  semDelete(sem);
}

TEST_F(Exchange, AnEmptyRunSucceedsAndARunCutShortDoesNot) {
  X empty;
  EXPECT_TRUE(empty.errorsDetected());
  Clocked([&] { EXPECT_TRUE(empty.OnPhase0({})); });
  EXPECT_TRUE(s_net.vTftp.empty());
  const std::string strController = diagtest::adr(m_pController->GibStLogAdr());
  EXPECT_EQ(Messages(), std::vector<std::string>{"331 " + strController + " 1 internal/17"});

  // A slave that cannot run is reported and the run does not count as done.
  // The job started before it still ends.
  TestFile file(1330404);
  X cut;
  Clocked([&] {
    std::vector<Slave*> v = Slaves(2, &file);
    EXPECT_TRUE(cut.OnPhase0({v[0], nullptr, v[1]}));
    ASSERT_EQ(cut.GetJobIds(), std::vector<int32_t>{v[1]->GetJobId()});
    EXPECT_EQ(CL_AsyncJob::GetState(v[1]->GetJobId(), nullptr), 1) << "not done";
    Free(v);
  });
  EXPECT_FALSE(cut.GetSuccess());
  EXPECT_TRUE(s_net.vTftp.empty());
  EXPECT_EQ(Messages(), std::vector<std::string>{"331 " + strController + " 1 null point/0f"});

  // Without the controller object nothing starts.
  X none;
  InTask([&] {
    g_pQuorvane = nullptr;
    try {
      none.OnPhase0({});
      ADD_FAILURE() << "ran";
    } catch (const E& e) {
      EXPECT_EQ(e.GetError(), E::E_FDR_ERROR_NO_CONTROLLER);
    }
    g_pQuorvane = m_pController;
  });
}

TEST_F(Exchange, AFailedTransferLeavesTheDeviceOutOfTheResetTelegram) {
  TestFile file(1330404);
  std::vector<Slave*> v;
  InTask([&] { v = Slaves(3, &file); });
  s_net.mTftpResults = {{"172.20.0.3", 9}};
  Clocked([&] {
    for (Slave* p : v) {
      ASSERT_GE(StartJob(p), 0);
      p->SetNewJob(Slave::FDR_SLAVE_JOB_TRANSFER);
    }
    for (Slave* p : v) WaitIdle(*p);
    const std::vector<Bytes> t = Telegrams(v);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], (Bytes{0x50, 0x87, 0x41, 0x25, 0x61, 0, 0, 0, 0xE8, 0x03, 0, 0, 2, 0,  //
                           0x02, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 2}));
    Free(v);
  });
  EXPECT_EQ(Messages(), std::vector<std::string>{"331 {8097,1,0} 1 tftp err/09"});
}

}  // namespace
