// The name service's coding, the parsing of received datagrams, the
// name rules and the server's name under concurrent writes.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Kel7ObjMitPar.h"
#include "Netbios.h"
#include "NetbiosServer.h"
#include "kernelHost.h"
#include "taskLib.h"

namespace {

std::vector<uint8_t> Encoded(const char* pcName, uint8_t bSuffix) {
  char ac[CL_Netbios::kEncoded] = {};
  CL_Netbios::EncodeName(pcName, ac, bSuffix);
  std::vector<uint8_t> v(ac, ac + 33);
  v.push_back(0);  // the name's terminating zero byte
  return v;
}

// A broadcast name query for the name as the client encodes it.
std::vector<uint8_t> Query(const std::vector<uint8_t>& name, uint16_t usId = 0x14FC, uint16_t usFlags = 0x0110) {
  std::vector<uint8_t> v = {static_cast<uint8_t>(usId >> 8), static_cast<uint8_t>(usId),
                            static_cast<uint8_t>(usFlags >> 8), static_cast<uint8_t>(usFlags), 0, 1, 0, 0, 0, 0, 0,
                            0};
  v.insert(v.end(), name.begin(), name.end());
  v.insert(v.end(), {0x00, 0x20, 0x00, 0x01});
  return v;
}

// A name encoded as a client does it, keeping the case.
std::vector<uint8_t> RawEncoded(const std::string& name, uint8_t bSuffix) {
  std::string s = name;
  s.resize(15, ' ');
  s.push_back(static_cast<char>(bSuffix));
  std::vector<uint8_t> v = {0x20};
  for (unsigned char c : s) {
    v.push_back(static_cast<uint8_t>('A' + (c >> 4)));
    v.push_back(static_cast<uint8_t>('A' + (c & 15)));
  }
  v.push_back(0);
  return v;
}

int Answer(const std::vector<uint8_t>& d, const char* pcMyName, uint8_t* pbOut) {
  const CL_NetBiosRequest r(d.data(), d.size(), pcMyName);
  return r.GetResponse(pbOut);
}

TEST(NetbiosCoding, EncodesAndDecodesTheFirstLevelForm) {
  char ac[CL_Netbios::kEncoded] = {};
  EXPECT_EQ(33, CL_Netbios::EncodeName("CTRL1", ac, 0x20));
  std::string expect = " EDFEFCEMDB";
  for (int i = 0; i < 10; i++) expect += "CA";
  expect += "CA";  // the suffix 0x20
  EXPECT_EQ(expect, std::string(ac));

  char acName[CL_Netbios::kNameBuffer];
  uint8_t bSuffix = 0;
  EXPECT_EQ(5, CL_Netbios::DecodeName(reinterpret_cast<const uint8_t*>(ac), acName, &bSuffix));
  EXPECT_STREQ("CTRL1", acName);
  EXPECT_EQ(0x20, bSuffix);

  EXPECT_EQ(33, CL_Netbios::EncodeName("*", ac, 0x20));
  expect = " CK";
  for (int i = 0; i < 15; i++) expect += "AA";
  EXPECT_EQ(expect, std::string(ac));

  // Lower case is sent upper-cased.
  CL_Netbios::EncodeName("ctrl1", ac, 0x00);
  EXPECT_EQ(std::string(" EDFEFCEMDB"), std::string(ac).substr(0, 11));
}

TEST(NetbiosCoding, DecodingKeepsANameOfBlanksAndCutsTrailingOnes) {
  const struct {
    std::string in;
    const char* out;
  } cases[] = {{"               ", "               "}, {"AB  ", "AB"}, {"A B", "A B"},
               {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"}};
  for (const auto& c : cases) {
    std::vector<uint8_t> enc = RawEncoded(c.in, 0x03);
    char acName[CL_Netbios::kNameBuffer];
    uint8_t bSuffix = 0;
    const int n = CL_Netbios::DecodeName(enc.data(), acName, &bSuffix);
    EXPECT_STREQ(c.out, acName) << "<" << c.in << ">";
    EXPECT_EQ(static_cast<int>(std::strlen(c.out)), n);
    EXPECT_EQ(3, bSuffix);
  }
}

TEST(NetbiosNames, CheckFollowsTheNameRules) {
  const struct {
    const char* pc;
    int ok;
  } cases[] = {{"CTRL1", 1},  {"ctrl-1", 1}, {"", 1},         {"!#$%^&()-'{}.~", 1}, {"a@b", 1},
               {"a b", 0},    {"@x", 0},     {"ABCDEFGHIJKLMNOP", 0}, {"ABCDEFGHIJKLMNO", 1},
               {"A*", 0},     {"A/B", 0},    {"A\tB", 0},    {"\xC4", 0},           {nullptr, 0}};
  for (const auto& c : cases) EXPECT_EQ(c.ok, CL_Netbios::CheckName(c.pc)) << (c.pc ? c.pc : "null");
}

TEST(NetbiosRequest, AnswersOnlyABroadcastQueryForTheStoredName) {
  uint8_t ab[CL_NetBiosRequest::kResponse + 8];
  const std::vector<uint8_t> ctrl1 = Encoded("CTRL1", 0x20);
  const struct {
    const char* what;
    std::vector<uint8_t> d;
    const char* my;
    bool answered;
  } cases[] = {
      {"suffix 0x20", Query(ctrl1), "CTRL1", true},
      {"suffix 0x00", Query(Encoded("CTRL1", 0x00)), "CTRL1", true},
      {"lower case", Query(RawEncoded("ctrl1", 0x20)), "CTRL1", false},
      {"other name", Query(Encoded("OTHER", 0x20)), "CTRL1", false},
      {"not broadcast", Query(ctrl1, 0x14FC, 0x0100), "CTRL1", false},
      {"a name that is longer", Query(Encoded("CTRL12", 0x20)), "CTRL1", false},
      {"empty name for the empty one", Query(RawEncoded("", 0x20)), "", false},  // 15 blanks stay blanks
      {"zeros for the empty one", Query(std::vector<uint8_t>(34, 'A')), "", true},
      {"a name for the empty one", Query(ctrl1), "", false},
  };
  for (const auto& c : cases) {
    std::memset(ab, 0xEE, sizeof ab);
    EXPECT_EQ(c.answered ? 62 : 0, Answer(c.d, c.my, ab)) << c.what;
    if (!c.answered) {
      EXPECT_EQ(0xEE, ab[0]) << c.what;
    }
  }
}

TEST(NetbiosRequest, TheAnswerHasTheRequestsIdNameTypeAndTheInterfaceAddress) {
  const std::vector<uint8_t> d = Query(Encoded("CTRL1", 0x20), 0x0012);
  uint8_t ab[CL_NetBiosRequest::kResponse + 1];
  ab[62] = 0x5A;
  ASSERT_EQ(62, Answer(d, "CTRL1", ab));
  const uint8_t head[12] = {0x00, 0x12, 0x85, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(ab, head, 12));
  EXPECT_EQ(0, std::memcmp(ab + 12, d.data() + 12, 38));  // name, type and class as sent
  const uint8_t tail[8] = {0, 0, 0, 0x3C, 0, 6, 0, 0};
  EXPECT_EQ(0, std::memcmp(ab + 50, tail, 8));
  uint8_t abAddr[4];
  ASSERT_TRUE(CL_NetBiosRequest::GetMyIpAddress(abAddr));
  EXPECT_EQ(0, std::memcmp(ab + 58, abAddr, 4));
  EXPECT_NE(0u, abAddr[0] | abAddr[1] | abAddr[2] | abAddr[3]);
  EXPECT_EQ(0x5A, ab[62]);  // nothing past the 62 bytes
}

TEST(NetbiosRequest, ShortAndMalformedDatagramsAreNoAnswerAndNotReadPast) {
  const std::vector<uint8_t> full = Query(Encoded("CTRL1", 0x20));
  ASSERT_EQ(50u, full.size());
  uint8_t ab[CL_NetBiosRequest::kResponse];
  // Every length short of the whole question: copied into a buffer of
  // just that length, so a read past it is the sanitizer's finding.
  for (size_t n = 0; n < full.size(); n++) {
    std::vector<uint8_t> d(full.begin(), full.begin() + static_cast<long>(n));
    EXPECT_EQ(0, Answer(d, "CTRL1", ab)) << n;
  }
  EXPECT_EQ(62, Answer(full, "CTRL1", ab));
  // More than is ever received: only the first 200 bytes count.
  std::vector<uint8_t> big = full;
  big.resize(4000, 0xFF);
  EXPECT_EQ(62, Answer(big, "CTRL1", ab));
  const CL_NetBiosRequest none(nullptr, 50, "CTRL1");
  EXPECT_EQ(0, none.GetResponse(ab));
  // Each of the ten header bytes changed alone.
  for (size_t i = 2; i < 12; i++) {
    std::vector<uint8_t> d = full;
    d[i] ^= 0x01;
    EXPECT_EQ(0, Answer(d, "CTRL1", ab)) << i;
  }
}

class NetbiosServerTest : public ::testing::Test {
 protected:
  CL_NetbiosServer m_server;
};

TEST_F(NetbiosServerTest, NamesAreCheckedUpperCasedAndWrittenBack) {
  EXPECT_EQ(&m_server, g_pNetbiosServer);
  char ac[CL_Netbios::kNameBuffer];
  m_server.GetName(ac);
  EXPECT_STREQ("", ac);
  EXPECT_EQ(0, m_server.SetName("ctrl-1"));
  m_server.GetName(ac);
  EXPECT_STREQ("CTRL-1", ac);
  char acPar[CL_Netbios::kNameBuffer] = {};
  EXPECT_EQ(0, m_server.LesePar(2, acPar));
  EXPECT_STREQ("CTRL-1", acPar);
  for (const char* pc : {"a b", "@x", "ABCDEFGHIJKLMNOP"}) {
    EXPECT_EQ(-103, m_server.SetName(pc)) << pc;
    EXPECT_EQ(-103, NetbiosSetName(pc)) << pc;
    m_server.GetName(ac);
    EXPECT_STREQ("CTRL-1", ac) << pc;
    EXPECT_EQ(0, m_server.LesePar(2, acPar));
    EXPECT_STREQ("CTRL-1", acPar) << pc;
  }
  // Written as the parameter: through NameSet, a text that fills the
  // buffer without terminator refused.
  char acWrite[CL_Netbios::kNameBuffer];
  std::memset(acWrite, 'A', sizeof acWrite);
  EXPECT_EQ(-103, m_server.SchreibPar(2, acWrite));
  std::snprintf(acWrite, sizeof acWrite, "press2");
  EXPECT_EQ(0, m_server.SchreibPar(2, acWrite));
  m_server.GetName(ac);
  EXPECT_STREQ("PRESS2", ac);
  EXPECT_EQ(0, NetbiosSetName(""));
  m_server.GetName(ac);
  EXPECT_STREQ("", ac);
  testing::internal::CaptureStdout();
  NetbiosSetName("ctrl1");
  EXPECT_EQ(0, NetbiosShow());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("CL_NetbiosServer::Show\n==================================\nName=CTRL1\n"))
      << out;
}

// A writer task replaces the name with one of two others over and over
// while queries are answered: every answer is for one whole name, a
// query for half of each is never answered. The layer switches tasks at
// its calls only, so the writer comes in between the reader's steps.
TEST_F(NetbiosServerTest, AQueryNeverSeesHalfOfTwoNames) {
  static CL_NetbiosServer* s_p;
  static volatile bool s_bStop;
  static volatile unsigned s_ulWrites;
  s_p = &m_server;
  s_bStop = false;
  s_ulWrites = 0;
  const std::string a(15, 'A'), b(15, 'B'), mixed = std::string(7, 'A') + std::string(8, 'B');
  const std::vector<uint8_t> qa = Query(Encoded(a.c_str(), 0x20)), qb = Query(Encoded(b.c_str(), 0x20)),
                             qm = Query(Encoded(mixed.c_str(), 0x20));
  host::runInTaskFn([&] {
    // Beside the reader at its priority: each gives the processor to the
    // other after a step.
    const TASK_ID tid = taskSpawn(const_cast<char*>("NbWriter"), 100, 0, 0x4000, reinterpret_cast<FUNCPTR>(+[] {
                                    while (!s_bStop) {
                                      s_p->SetName((s_ulWrites & 1) != 0 ? "bbbbbbbbbbbbbbb" : "aaaaaaaaaaaaaaa");
                                      s_ulWrites = s_ulWrites + 1;
                                      taskDelay(0);
                                    }
                                    return 0;
                                  }),
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_NE(TASK_ID_ERROR, tid);
    unsigned ulA = 0, ulB = 0, ulMixed = 0, ulTorn = 0;
    uint8_t ab[CL_NetBiosRequest::kResponse];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s_ulWrites < 2000 && std::chrono::steady_clock::now() < until) {
      char acName[CL_Netbios::kNameBuffer];
      s_p->GetName(acName);
      if (acName[0] != '\0' && a != acName && b != acName) ulTorn++;
      ulA += Answer(qa, acName, ab) == 62;
      ulB += Answer(qb, acName, ab) == 62;
      ulMixed += Answer(qm, acName, ab) == 62;
      taskDelay(0);  // the server's receive: where the writer comes in
    }
    s_bStop = true;
    for (int i = 0; i < 1000 && taskIdVerify(tid) == OK; i++) taskDelay(0);
    EXPECT_EQ(0u, ulTorn);
    EXPECT_EQ(0u, ulMixed);
    EXPECT_GT(s_ulWrites, 10u);
    EXPECT_GT(ulA + ulB, 0u);
  });
}

TEST(NetbiosServerNone, ShellWordsWithoutServerDoNothing) {
  ASSERT_EQ(nullptr, g_pNetbiosServer);
  EXPECT_EQ(-1, NetbiosShow());
  EXPECT_EQ(-1, NetbiosSetName("CTRL1"));
}

}  // namespace
