// The subdevice tables of the axes: splitting serial numbers, pairing the
// two axes of a double drive in either order, an axis whose partner never
// comes, comparing given settings, and the tables' entries on the heap.
// The device base's IP computation is recorded by the test axis in place
// of the computation (its three-argument overload, which every other one
// calls).
#include "AxisSubdevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AxisVariantChecks.h"
#include "Diag.h"
#include "DiagMessage.h"
#include "GlobalDebug.h"
#include "Sercos3.h"
#include "Sercos3Slave.h"
#include "kernelHost.h"
#include "msgQLib.h"

namespace {

// An axis on a slave record of its own with the serial number; the device
// base's computation gives "172.20.<topology>.<offset>".
class PairAxis final : public CL_Axis {
 public:
  // The axis owns its slave record through m_pSlave and hands the base a plain pointer to it. A
  // null master creates no record, which gives the tests an axis without a slave.
  PairAxis(uint32_t ulInstance, CL_Sercos3* pMaster, uint16_t uwTop, const char* pcSerial)
      : CL_Axis(S_LogicalAddress{0x8066, ulInstance, 0}, 0xE6, nullptr, 1) {
    if (pMaster != nullptr) {
      m_pSlave = std::make_unique<CL_Sercos3Slave>(pMaster, uwTop, uwTop, nullptr);
      std::strncpy(m_pSlave->m_szSerialNumberController, pcSerial, CL_Axis::kSerialSize - 1);
      m_pSercos3Slave = m_pSlave.get();
    }
    m_uwTop = static_cast<uint8_t>(uwTop);
  }
  using CL_Axis::SetSubdeviceIPSettings;
  int32_t SetSubdeviceIPSettings(S_NetCalculatorIPAddr*, S_NetCalculatorIPAddr*, uint16_t uwSubdevice) override {
    m_vComputed.push_back(uwSubdevice);
    const unsigned uOffset = uwSubdevice & 0xFFu;
    std::snprintf(m_szIPAddress, sizeof m_szIPAddress, "172.20.%u.%u", m_uwTop, uOffset);
    std::snprintf(m_szSubnetmask, sizeof m_szSubnetmask, "255.255.%u.0", m_uwTop);
    std::snprintf(m_szGateway, sizeof m_szGateway, "172.20.%u.1", m_uwTop);
    return 0;
  }
  // Address, mask and gateway joined by slashes; an axis that has received no settings gives "//".
  std::string IP() const {
    return std::string(m_szIPAddress) + "/" + m_szSubnetmask + "/" + m_szGateway;
  }

  std::unique_ptr<CL_Sercos3Slave> m_pSlave;
  uint8_t m_uwTop = 0;
  std::vector<uint16_t> m_vComputed;  // the topology offsets computed with
};

// Counts the table's blocks; refuses the allocation numbered failAt.
struct Heap {
  // Blocks handed out and not yet freed. A test that ends above 0 has leaked.
  static inline int outstanding = 0;
  static inline int calls = 0;
  static inline int failAt = -1;
  static void* Malloc(size_t n) {
    // The count is taken before it is raised, so the first allocation after a reset is number 0
    // and failAt = -1 matches none. A refused call still uses up its number but does not count as
    // outstanding.
    if (calls++ == failAt) return nullptr;
    void* p = std::malloc(n);
    if (p != nullptr) ++outstanding;
    return p;
  }
  static void Free(void* p) {
    if (p != nullptr) --outstanding;
    std::free(p);
  }
};

// The parts of a diagnosis message that the tests compare: its code, the instance of the axis that
// sent it, and its text without trailing blanks.
struct Message {
  int32_t lCode;
  uint32_t ulInstance;
  std::string sText;
};

class AxisSubdevice : public ::testing::Test {
 protected:
  // The heap functions are swapped before a test can create a table, so that each block is
  // allocated and freed by the same pair and the count balances.
  void SetUp() override {
    Heap::outstanding = Heap::calls = 0;
    Heap::failAt = -1;
    g_pfnAxisSubdevMalloc = &Heap::Malloc;
    g_pfnAxisSubdevFree = &Heap::Free;
    host::runInTaskFn([&] {
      CL_Diag::Create();
      m_pMaster = new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0});
      std::strcpy(m_pMaster->m_szNetID, "172.20.0.0");
      std::strcpy(m_pMaster->m_szMasterSubnetmask, "255.255.252.0");
    });
    // Drops whatever construction has queued, so that a later call returns just what the test
    // itself caused.
    Messages();
  }
  // The order matters. The tables go first because their entries point to axes, and the cleanup
  // lets a waiting subdevice A compute on its axis. The axes go before the master their slave
  // records were built with. The count is read before the standard heap functions are put back.
  void TearDown() override {
    host::runInTaskFn([&] {
      CL_Axis::CleanupSubdevices();
      m_vAxes.clear();
      delete m_pMaster;
      delete g_pDiag;
    });
    EXPECT_EQ(Heap::outstanding, 0);
    g_pfnAxisSubdevMalloc = &std::malloc;
    g_pfnAxisSubdevFree = &std::free;
  }
  // The topology number also serves as the axis's instance, which the message test relies on. The
  // vector holds pointers, so a returned reference stays valid while further axes are added, and
  // axes live until TearDown even when a loop creates new ones for each case.
  PairAxis& Axis(uint16_t uwTop, const char* pcSerial) {
    host::runInTaskFn([&] {
      m_vAxes.push_back(std::make_unique<PairAxis>(uwTop, m_pMaster, uwTop, pcSerial));
    });
    return *m_vAxes.back();
  }
  // Empties the queue without waiting, so a second call returns only newer messages. The text
  // field may be filled without a terminator, hence the bounded length.
  static std::vector<Message> Messages() {
    std::vector<Message> v;
    S_DiagMessage st;
    while (g_pDiag != nullptr && msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st,
                                             NO_WAIT) == static_cast<ssize_t>(sizeof st)) {
      std::string s(st.acText, strnlen(st.acText, sizeof st.acText));
      while (!s.empty() && s.back() == ' ') s.pop_back();
      v.push_back({st.lCode, st.stSource.ulInstance, s});
    }
    return v;
  }
  static int Entries(HASH_TBL* pTbl) {
    int n = 0;
    // The visitor gets the address of the counter as its user argument and returns TRUE so that
    // the walk goes on to the next node.
    hashTblEach(
        pTbl, [](HASH_NODE*, _Vx_usr_arg_t a) -> BOOL { return ++*reinterpret_cast<int*>(a), TRUE; },
        reinterpret_cast<_Vx_usr_arg_t>(&n));
    return n;
  }

  CL_Sercos3* m_pMaster = nullptr;
  std::vector<std::unique_ptr<PairAxis>> m_vAxes;
  S_NetCalculatorIPAddr m_net{172, 20, 0, 0}, m_mask{255, 255, 252, 0};
};

// What the cases fix: a dash in first place does not separate, so "-A" is refused with -6020 but
// still copied whole as the serial. A trailing dash does separate, so "123-" succeeds with an
// empty id.
TEST(AxisSubdeviceSerial, SplitAtTheLastDash) {
  const std::string s80 = std::string(78, 'S') + "-A";
  // 79 letters and "-B" make 81 characters. With the B cut off, the dash comes last, and the
  // result is the same as for "123-": success and an empty id.
  const std::string s81 = std::string(79, 'S') + "-B";  // one beyond the record: its last character is cut
  struct Case {
    std::string sFull;
    int32_t lResult;
    std::string sSerial, sId;
  } const aCases[] = {
      {"123-A", 0, "123", "A"},
      {"X-A-B", 0, "X-A", "B"},
      {"-A", -6020, "-A", ""},
      {"123", -6020, "123", ""},
      {"", -6020, "", ""},
      {"123-", 0, "123", ""},
      {s80, 0, std::string(78, 'S'), "A"},
      {s81, 0, std::string(79, 'S'), ""},
  };
  for (const Case& c : aCases) {
    // Eight spare bytes follow each buffer and are filled with x, so that a write beyond
    // kSerialSize shows.
    char acId[CL_Axis::kSerialSize + 8], acSerial[CL_Axis::kSerialSize + 8];
    std::memset(acId, 'x', sizeof acId);
    std::memset(acSerial, 'x', sizeof acSerial);
    EXPECT_EQ(CL_Axis::GetSubdeviceSerialnumberInfo(c.sFull.c_str(), acId, acSerial), c.lResult) << c.sFull;
    EXPECT_EQ(acSerial, c.sSerial) << c.sFull;
    EXPECT_EQ(acId, c.sId) << c.sFull;
    // Nothing beyond the serial number's size.
    for (size_t i = CL_Axis::kSerialSize; i < sizeof acId; ++i) {
      EXPECT_EQ(acId[i], 'x');
      EXPECT_EQ(acSerial[i], 'x');
    }
  }
  char a[CL_Axis::kSerialSize], b[CL_Axis::kSerialSize];
  EXPECT_EQ(CL_Axis::GetSubdeviceSerialnumberInfo(nullptr, a, b), -6000);
  EXPECT_EQ(CL_Axis::GetSubdeviceSerialnumberInfo("1-A", nullptr, b), -6000);
  EXPECT_EQ(CL_Axis::GetSubdeviceSerialnumberInfo("1-A", a, nullptr), -6000);
}

TEST_F(AxisSubdevice, ASerialRecordOfAllEightyOneBytesIsReadAsItsFirstEighty) {
  PairAxis& a = Axis(1, "");
  // Overwrites the terminator too, so the split has to stop by length. The dash lands at index 77,
  // A at 78, and Q remains at 79 and 80. The first eighty bytes end at index 79, hence the id "AQ"
  // with a single Q.
  std::memset(a.m_pSlave->m_szSerialNumberController, 'Q', sizeof a.m_pSlave->m_szSerialNumberController);
  std::memcpy(a.m_pSlave->m_szSerialNumberController + 77, "-A", 2);
  char acId[CL_Axis::kSerialSize], acSerial[CL_Axis::kSerialSize];
  EXPECT_EQ(a.GetSubdeviceSerialnumberInfo(acId, acSerial), 0);
  EXPECT_EQ(std::string(acSerial), std::string(77, 'Q'));
  EXPECT_EQ(std::string(acId), "AQ");
  // Without a slave record.
  host::runInTaskFn([&] {
    PairAxis none(9, nullptr, 0, "");
    EXPECT_EQ(none.GetSubdeviceSerialnumberInfo(acId, acSerial), -468);
    EXPECT_EQ(none.IsLastSubdevice(), 1);
  });
}

// Subdevice B computes at once with offset 0, and its result serves both axes. Subdevice A
// computes nothing while it waits in the table, and the partner's arrival takes the entry out
// again. With A first at topology 1 and B second at topology 2, both end with 172.20.2.0. A serial
// without a suffix computes for itself but answers -6020, and an id other than A or B gets no
// settings.
TEST_F(AxisSubdevice, AutomaticConfigurationPairsEitherOrder) {
  struct Case {
    const char* pcName;
    const char* pcFirst;  // topology 1
    const char* pcSecond;  // topology 2, none: only the first
    int32_t lFirst, lSecond;
    int iEntriesBetween, iEntriesAfter;
    std::vector<uint16_t> vComputedFirst, vComputedSecond;  // before the cleanup
    std::string sIPFirst, sIPSecond;                        // after the cleanup
  } const aCases[] = {
      {"B first", "SN7-B", "SN7-A", 0, 0, 1, 0, {0}, {}, "172.20.1.0/255.255.1.0/172.20.1.1",
       "172.20.1.0/255.255.1.0/172.20.1.1"},
      {"A first", "SN7-A", "SN7-B", 0, 0, 1, 0, {}, {0}, "172.20.2.0/255.255.2.0/172.20.2.1",
       "172.20.2.0/255.255.2.0/172.20.2.1"},
      {"A alone", "SN7-A", nullptr, 0, 0, 1, 1, {}, {}, "172.20.1.1/255.255.1.0/172.20.1.1", ""},
      {"single drive", "123", nullptr, -6020, 0, 0, 0, {0}, {}, "172.20.1.0/255.255.1.0/172.20.1.1", ""},
      {"subdevice C", "SN7-C", nullptr, 0, 0, 0, 0, {}, {}, "//", ""},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    PairAxis& first = Axis(1, c.pcFirst);
    PairAxis* pSecond = c.pcSecond != nullptr ? &Axis(2, c.pcSecond) : nullptr;
    // r1 starts at a value no case expects, so a call that never ran would show. r2 starts at 0,
    // which is what the cases without a second axis list.
    int32_t r1 = 1, r2 = 0;
    host::runInTaskFn([&] { r1 = first.SetSubdeviceIPSettings(&m_net, &m_mask); });
    EXPECT_EQ(r1, c.lFirst);
    EXPECT_EQ(Entries(CL_Axis::s_pAxisIPAddrSubdevTblAutoconfig), c.iEntriesBetween);
    if (pSecond != nullptr) host::runInTaskFn([&] { r2 = pSecond->SetSubdeviceIPSettings(&m_net, &m_mask); });
    EXPECT_EQ(r2, c.lSecond);
    EXPECT_EQ(Entries(CL_Axis::s_pAxisIPAddrSubdevTblAutoconfig), c.iEntriesAfter);
    // Checked before the cleanup, because the cleanup makes a subdevice A that is still waiting
    // compute with offset 1 and so adds to this list.
    EXPECT_EQ(first.m_vComputed, c.vComputedFirst);
    if (pSecond != nullptr) {
      EXPECT_EQ(pSecond->m_vComputed, c.vComputedSecond);
    }
    host::runInTaskFn([&] { EXPECT_EQ(CL_Axis::CleanupSubdevices(), 0); });
    // The cleanup removes the table itself, not just its entries, so each case starts without one
    // even though the serial SN7 returns.
    EXPECT_EQ(CL_Axis::s_pAxisIPAddrSubdevTblAutoconfig, nullptr);
    EXPECT_EQ(first.IP(), c.sIPFirst);
    if (pSecond != nullptr) {
      EXPECT_EQ(pSecond->IP(), c.sIPSecond);
    }
    EXPECT_EQ(Heap::outstanding, 0);
  }
  // The waiting subdevice A computed its own settings with offset 1, as
  // the one finishing its configuration.
  EXPECT_EQ(m_vAxes[4]->m_vComputed, (std::vector<uint16_t>{1}));
  EXPECT_EQ(m_vAxes[4]->m_bFinishConfigurationActive, 1);
  EXPECT_TRUE(Messages().empty());
}

// Each pair is compared when its second axis arrives. Different modes are reported even if the
// settings agree. With mode 2 on both, a different gateway is enough. With mode 0 on both,
// different addresses pass without a message.
TEST_F(AxisSubdevice, GivenSettingsThatDifferAreReportedWithThePartnersName) {
  struct Case {
    const char* pcName;
    int32_t lModeA, lModeB;
    const char* pcIPA;
    const char* pcIPB;
    const char* pcGatewayA;
    const char* pcGatewayB;
    bool bReported;
  } const aCases[] = {
      {"both software, gateways differ", 2, 2, "172.20.0.9", "172.20.0.9", "172.20.0.1", "172.20.0.2", true},
      {"both software, the same", 2, 2, "172.20.0.9", "172.20.0.9", "172.20.0.1", "172.20.0.1", false},
      {"modes differ", 0, 1, "172.20.0.9", "172.20.0.9", "172.20.0.1", "172.20.0.1", true},
      {"both automatic, addresses differ", 0, 0, "172.20.0.9", "172.20.0.8", "172.20.0.1", "172.20.0.1", false},
  };
  const std::string sLongName(40, 'N');
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    PairAxis& a = Axis(1, "SN9-A");
    PairAxis& b = Axis(2, "SN9-B");
    a.SchreibName(sLongName.c_str());
    a.m_lIPConfigMode = c.lModeA;
    b.m_lIPConfigMode = c.lModeB;
    std::strcpy(a.m_szIPAddress, c.pcIPA);
    std::strcpy(b.m_szIPAddress, c.pcIPB);
    std::strcpy(a.m_szGateway, c.pcGatewayA);
    std::strcpy(b.m_szGateway, c.pcGatewayB);
    int32_t ra = 1, rb = 1;
    // The axis called first is kept in the settings table, and the second finds it there, compares
    // and removes it. That is why the message comes from b and carries a's name.
    host::runInTaskFn([&] {
      ra = a.HandleSubdeviceSettings();
      rb = b.HandleSubdeviceSettings();
    });
    EXPECT_EQ(ra, 0);
    EXPECT_EQ(rb, 0);
    EXPECT_EQ(Entries(CL_Axis::s_pAxisIPAddrSubdevTblSettings), 0);
    const std::vector<Message> v = Messages();
    // Has to be an ASSERT, since v[0] is read below.
    ASSERT_EQ(v.size(), c.bReported ? 1u : 0u);
    if (c.bReported) {
      // At the second axis, naming the first by as much as the text holds.
      EXPECT_EQ(v[0].lCode, 327);
      EXPECT_EQ(v[0].ulInstance, 2u);
      EXPECT_EQ(v[0].sText, sLongName.substr(0, 14));
    }
    // Neither IP computation nor change.
    EXPECT_TRUE(a.m_vComputed.empty());
    EXPECT_STREQ(a.m_szIPAddress, c.pcIPA);
    // The next case uses SN9 again and must not meet anything kept from this one.
    host::runInTaskFn([&] { CL_Axis::CleanupSubdevices(); });
  }
  // A single drive and an unknown subdevice: 0, nothing kept.
  PairAxis& single = Axis(3, "SN10");
  PairAxis& other = Axis(4, "SN11-C");
  host::runInTaskFn([&] {
    EXPECT_EQ(single.HandleSubdeviceSettings(), 0);
    EXPECT_EQ(other.HandleSubdeviceSettings(), 0);
  });
  EXPECT_EQ(Entries(CL_Axis::s_pAxisIPAddrSubdevTblSettings), 0);
}

TEST_F(AxisSubdevice, OnlySubdeviceAIsNotTheLast) {
  struct Case {
    const char* pcSerial;
    int32_t bLast;
  } const aCases[] = {{"SN1-A", 0}, {"SN1-B", 1}, {"SN1", 1}, {"SN1-AB", 1}};
  // The whole id is compared, not its first letter: "AB" counts as last just like a serial without
  // a suffix.
  for (const Case& c : aCases) EXPECT_EQ(Axis(1, c.pcSerial).IsLastSubdevice(), c.bLast) << c.pcSerial;
}

TEST_F(AxisSubdevice, TableOperationsRefuseWhatTheyCannotDo) {
  PairAxis& b = Axis(1, "SN3-B");
  PairAxis& a = Axis(2, "SN3-A");
  host::runInTaskFn([&] {
    ASSERT_EQ(CL_Axis::SubdeviceTblsCreate(), 0);
    HASH_TBL* pTbl = CL_Axis::s_pAxisIPAddrSubdevTblAutoconfig;
    // Insertion takes the full serial number and splits it: SN3 becomes the key and B is stored in
    // the entry. Finding, finishing and deleting take the key without its suffix.
    EXPECT_EQ(CL_Axis::SubdeviceTblInsert(pTbl, "SN3-B", &b), 0);
    // An entry of subdevice B cannot finish: it stays.
    EXPECT_EQ(CL_Axis::SubdeviceTblFinishConfig(pTbl, "SN3"), -6021);
    S_AxisIPAddrSubdev* pData = nullptr;
    EXPECT_EQ(CL_Axis::SubdeviceTblFind(pTbl, "SN3", &pData), 0);
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(pData->cSubdeviceId, 'B');
    EXPECT_EQ(pData->pAxis, &b);
    EXPECT_EQ(CL_Axis::SubdeviceTblFinishConfig(pTbl, "SN4"), -6013);
    EXPECT_EQ(CL_Axis::SubdeviceTblDeleteNode(pTbl, "SN4"), -6013);
    // A second insertion of the serial keeps the first entry.
    EXPECT_EQ(CL_Axis::SubdeviceTblInsert(pTbl, "SN3-A", &a), -6012);
    EXPECT_EQ(CL_Axis::SubdeviceTblFind(pTbl, "SN3", &pData), 0);
    EXPECT_EQ(pData->pAxis, &b);
    EXPECT_EQ(CL_Axis::SubdeviceTblInsert(pTbl, "SN5", &a), -6020);
    // Missing arguments.
    S_AxisIPAddrSubdevNode* pNode = nullptr;
    EXPECT_EQ(CL_Axis::SubdeviceTblFind(nullptr, "SN3", &pNode), -6000);
    EXPECT_EQ(CL_Axis::SubdeviceTblFind(pTbl, nullptr, &pNode), -6000);
    // The cast picks one of the two overloads of SubdeviceTblFind; a bare nullptr would fit both
    // and not compile.
    EXPECT_EQ(CL_Axis::SubdeviceTblFind(pTbl, "SN3", static_cast<S_AxisIPAddrSubdevNode**>(nullptr)), -6000);
    EXPECT_EQ(CL_Axis::SubdeviceTblInsert(nullptr, "SN3-A", &a), -6000);
    EXPECT_EQ(CL_Axis::SubdeviceTblInsert(pTbl, nullptr, &a), -6000);
    EXPECT_EQ(CL_Axis::SubdeviceTblDeleteNode(pTbl, nullptr), -6000);
    EXPECT_EQ(CL_Axis::SubdeviceTblFinishConfig(nullptr, "SN3"), -6000);
    EXPECT_EQ(CL_Axis::SubdeviceTblDeleteNode(pTbl, "SN3"), 0);
    // A key that is not in the table still answers 0 here, so a caller has to test the pointer and
    // not the result. Deleting or finishing a missing key answers -6013 instead.
    EXPECT_EQ(CL_Axis::SubdeviceTblFind(pTbl, "SN3", &pNode), 0);
    EXPECT_EQ(pNode, nullptr);
  });
}

TEST_F(AxisSubdevice, RefusedInsertionsKeepNoBlock) {
  PairAxis& a = Axis(1, "SN3-A");
  host::runInTaskFn([&] {
    CL_Axis::SubdeviceTblsCreate();
    HASH_TBL* pTbl = CL_Axis::s_pAxisIPAddrSubdevTblAutoconfig;
    ASSERT_EQ(CL_Axis::SubdeviceTblInsert(pTbl, "SN3-A", &a), 0);
    // The count with one entry in place. A refused insertion that kept its block would raise it
    // with every pass of the loop.
    const int nOne = Heap::outstanding;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(CL_Axis::SubdeviceTblInsert(pTbl, "SN3-B", &a), -6012);
    EXPECT_EQ(Heap::outstanding, nOne);
  });
}

TEST_F(AxisSubdevice, AFailedAllocationLeavesTheTableAsItWas) {
  PairAxis& a = Axis(1, "SN3-A");
  for (int iFail = 0; iFail < 3; ++iFail) {
    SCOPED_TRACE(iFail);
    // Restarting the count makes failAt relative to the call below, so the passes refuse its
    // first, second and third allocation in turn. Each must undo what the earlier ones had
    // obtained.
    Heap::calls = 0;
    Heap::failAt = iFail;
    int32_t r = 0;
    host::runInTaskFn([&] { r = a.SetSubdeviceIPSettings(&m_net, &m_mask); });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(Entries(CL_Axis::s_pAxisIPAddrSubdevTblAutoconfig), 0);
    EXPECT_EQ(Heap::outstanding, 0);
  }
  // Once memory is there again the axis waits for its partner.
  Heap::failAt = -1;
  host::runInTaskFn([&] { EXPECT_EQ(a.SetSubdeviceIPSettings(&m_net, &m_mask), 0); });
  EXPECT_EQ(Entries(CL_Axis::s_pAxisIPAddrSubdevTblAutoconfig), 1);
}

TEST_F(AxisSubdevice, ShowCountsAndTable) {
  const std::string sFrame =
      "==============================================\n===   NODES in hashtable:   ==================\n"
      "==============================================\n";
  const std::string sCounts =
      "CL_Axis::ShowSubdeviceTblNodesCount(): s_pAxisIPAddrSubdevTblAutoconfig NodesCount=1;\n"
      "CL_Axis::ShowSubdeviceTblNodesCount(): s_pAxisIPAddrSubdevTblSettings NodesCount=0;\n";
  testing::internal::CaptureStdout();
  // No table exists yet, and the display must cope with that by printing the bare frame.
  AxisSubdeviceTblShow();
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), sFrame);

  PairAxis& a = Axis(1, "SN7-A");
  host::runInTaskFn([&] { a.SetSubdeviceIPSettings(&m_net, &m_mask); });
  char acNode[128];
  std::snprintf(acNode, sizeof acNode, "Node: key=\"SN7\", subdeviceId='A', pAxis=%p;\n", static_cast<void*>(&a));
  testing::internal::CaptureStdout();
  AxisSubdeviceTblShow();
  CL_Axis::ShowSubdeviceTblNodesCount(0);
  std::fflush(stdout);
  // A frame line is 46 characters and a line feed, so 94 is the end of the second line. The node
  // is expected between there and the closing line.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            sFrame.substr(0, 94) + acNode + sFrame.substr(94) + sCounts);

  host::runInTaskFn([&] {
    axistest::DebugCapture cap;
    // The argument 1 sends the counts to the debug output instead of stdout, and this level lets
    // them through. The level is static and would outlast the test, so it is set back to 0 at the
    // end.
    CL_GlobalDebug::SetModuleLevel(CL_Axis::kDebugComponent, CL_Axis::kDebugModule, 8);
    testing::internal::CaptureStdout();
    CL_Axis::ShowSubdeviceTblNodesCount(1);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(cap.Lines(), sCounts);
    CL_GlobalDebug::SetModuleLevel(CL_Axis::kDebugComponent, CL_Axis::kDebugModule, 0);
  });
}

// The device layer's run-up reaches the tables only through the seams
// this module links: it counts them, then clears them, the waiting
// subdevice A finishing its own settings.
TEST_F(AxisSubdevice, TheDeviceLayerCountsAndClearsTheTables) {
  PairAxis& a = Axis(1, "SN7-A");
  host::runInTaskFn([&] { EXPECT_EQ(a.SetSubdeviceIPSettings(&m_net, &m_mask), 0); });
  ASSERT_EQ(Entries(CL_Axis::s_pAxisIPAddrSubdevTblAutoconfig), 1);
  testing::internal::CaptureStdout();
  // Called on the device class, yet the output expected is that of CL_Axis, which shows that the
  // call is passed on to the axis's tables.
  EXPECT_EQ(CL_SercosDevice::ShowSubdeviceTblNodesCount(0), 0);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "CL_Axis::ShowSubdeviceTblNodesCount(): s_pAxisIPAddrSubdevTblAutoconfig NodesCount=1;\n"
            "CL_Axis::ShowSubdeviceTblNodesCount(): s_pAxisIPAddrSubdevTblSettings NodesCount=0;\n");
  host::runInTaskFn([&] { EXPECT_EQ(CL_SercosDevice::CleanupSubdevices(), 0); });
  EXPECT_EQ(CL_Axis::s_pAxisIPAddrSubdevTblAutoconfig, nullptr);
  // Offset 1 is what a subdevice A without a partner computes with, so this shows that the cleanup
  // finished the axis before it dropped the entry.
  EXPECT_EQ(a.m_vComputed, (std::vector<uint16_t>{1}));
  EXPECT_EQ(Heap::outstanding, 0);
}

}  // namespace
