// The check of the configured slaves before a run-up: shared Sercos
// addresses and too many axes fail it with their reports on the master's
// controller; the master's slave check refuses such a list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "Kel7Identifizierbar.h"
#include "Sercos.h"
#include "SercosAddrCheck.h"
#include "SercosSlave.h"
#include "SercosSlaveTestSupport.h"

using namespace diagtest;
using namespace slavetest;

namespace {

// Read through the capture-free hook that SetUp installs, so a test can change the limit at any
// time without installing the hook again.
int s_iAxisMax = 0;

// "<code>:<text>@<packed source>" of the messages raised since the last call.
std::vector<std::string> Reports() {
  std::vector<std::string> v;
  // Large enough for the at sign, the eight hex digits of a 32-bit address and the terminator, ten
  // bytes together.
  char ac[16];
  for (const S_DiagMessage& m : TakeMessages()) {
    std::snprintf(ac, sizeof ac, "@%08x",
                  static_cast<unsigned>(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(m.stSource)));
    v.push_back(std::to_string(m.lCode) + ":" + m.acText + ac);
  }
  return v;
}

// The master holds raw pointers to slaves that m_vSlaves owns, so the slaves have to live as long
// as the master knows them.
class SercosAddrCheckTest : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    CL_SercosAddrCheck::m_pfnAxisMaxCount = [](int) { return s_iAxisMax; };
    InTask([this] { m_pMaster = std::make_unique<CL_Sercos>(); });
    // Drops what the construction of the master raised, so that the first comparison starts from
    // an empty list.
    Reports();
  }
  void TearDown() override {
    InTask([this] {
      // The master goes first because AddSlave gave it pointers into m_vSlaves.
      m_pMaster.reset();
      m_vSlaves.clear();
    });
    // The hook is static and would otherwise stay set after this fixture.
    CL_SercosAddrCheck::m_pfnAxisMaxCount = nullptr;
    DiagFixture::TearDown();
  }
  std::unique_ptr<CL_Sercos> m_pMaster;
  TestDevice m_dev;
  std::vector<std::unique_ptr<CL_SercosSlave>> m_vSlaves;
};

TEST_F(SercosAddrCheckTest, SharedAddressesAndTooManyAxesFailWithTheirReports) {
  struct Slave {
    int32_t lAddr;
    uint32_t ulLogAdr;
  };
  struct Case {
    const char* pcName;
    std::vector<Slave> vSlaves;
    int iAxisMax;
    bool bPass;
    std::vector<std::string> vReports;
  };
  // A report about the number of axes carries the master as its source, a report about a shared
  // address carries the slave.
  const std::string sMaster = "@02010000";
  // One 221 is expected for each slave of a shared address, sorted by address and then by
  // insertion: 9, 2, 9, 2 gives both slaves of 2 before both of 9. The 222 text holds the allowed
  // and the found number, 2/3. Sources beginning 0x37 or 0x77 are not counted as axes, so three
  // slaves pass a limit of 1.
  const std::vector<Case> cases = {
      {"two share 5", {{5, 0x66000001}, {5, 0x66000002}, {7, 0x66000003}}, 8, false,
       {"221:Adr=5@66000001", "221:Adr=5@66000002"}},
      {"three share 5, in insertion order", {{5, 0x66000003}, {7, 0x66000004}, {5, 0x66000001}, {5, 0x66000002}}, 8,
       false, {"221:Adr=5@66000003", "221:Adr=5@66000001", "221:Adr=5@66000002"}},
      {"two runs", {{9, 0x66000009}, {2, 0x66000001}, {9, 0x6600000A}, {2, 0x66000002}}, 8, false,
       {"221:Adr=2@66000001", "221:Adr=2@66000002", "221:Adr=9@66000009", "221:Adr=9@6600000a"}},
      {"class 3 is not checked", {{150, 0x66000001}, {150, 0x66000002}}, 8, true, {}},
      {"class 8 is not checked", {{250, 0x66000001}, {250, 0x66000002}, {4, 0x66000003}}, 0, true, {}},
      {"one slave passes without axes", {{3, 0x66000001}}, 0, true, {}},
      {"three axes, two allowed", {{1, 0x66000001}, {2, 0x66000002}, {3, 0x66000003}}, 2, false,
       {"222:HW  2/3" + sMaster}},
      {"the two kinds are no axes", {{1, 0x66000001}, {2, 0x37000001}, {3, 0x77000001}}, 1, true, {}},
  };
  InTask([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.pcName);
      s_iAxisMax = c.iAxisMax;
      CL_SercosAddrCheck check(CL_SercosAddrCheck::kInitialEntries, m_pMaster->m_pErrorController, m_pMaster.get());
      for (const Slave& s : c.vSlaves) check.Insert(s.lAddr, static_cast<int32_t>(s.ulLogAdr));
      EXPECT_EQ(check.Check(true), c.bPass);
      EXPECT_EQ(Reports(), c.vReports);
      // Without the report flag the verdict stays and nothing is said.
      m_pMaster->m_pErrorController->Reset();
      EXPECT_EQ(check.Check(false), c.bPass);
      // rfind with start 0 compares only the beginning of the text, so npos means that the message
      // does not have code 221.
      for (const std::string& s : Reports()) EXPECT_EQ(s.rfind("221", 0), std::string::npos) << s;
      m_pMaster->m_pErrorController->Reset();
    }
  });
}

TEST_F(SercosAddrCheckTest, TheMasterRefusesAListWithASharedAddress) {
  InTask([this] {
    CL_Sercos& m = *m_pMaster;
    // Without register windows kErrSimulation is the expected result of Init, not a failure.
    ASSERT_EQ(m.Init(nullptr, nullptr, -1), CL_Sercos::kErrSimulation);
    s_iAxisMax = 8;
    m.SetPhase(0);
    for (uint32_t a : {5u, 5u, 150u}) {
      m_vSlaves.push_back(NewSlave(&m_dev));
      m_vSlaves.back()->SetType(CL_SercosSlave::ComputeSlaveType(a));
      ASSERT_EQ(m.AddSlave(m_vSlaves.back().get(), a), 0);
    }
    Reports();
    EXPECT_EQ(m.CheckSlaves(), CL_Sercos::kErrSlaveCheck);
    // Three slaves were added, but the one at 150 is not counted, so two remain.
    EXPECT_EQ(m.m_wNumberOfActiveSlaves, 2);
    EXPECT_EQ(Reports().size(), 2u);
    EXPECT_EQ(m.CheckAndInitSlaves(), CL_Sercos::kErrSlaveCheck);
    // After the refusal the master has no slave at index 0; the vector can therefore be emptied
    // below before the second list is built.
    EXPECT_EQ(m.ExamineSlave(0), nullptr);
    EXPECT_EQ(Reports().size(), 2u);
    // A list that passes is counted and kept.
    m.m_pErrorController->Reset();
    m_vSlaves.clear();
    for (uint32_t a : {5u, 7u, 150u}) {
      m_vSlaves.push_back(NewSlave(&m_dev));
      m_vSlaves.back()->SetType(CL_SercosSlave::ComputeSlaveType(a));
      ASSERT_EQ(m.AddSlave(m_vSlaves.back().get(), a), 0);
    }
    EXPECT_EQ(m.CheckSlaves(), 0);
    EXPECT_EQ(m.m_wNumberOfActiveSlaves, 2);
    EXPECT_EQ(Reports(), std::vector<std::string>{});
    // Takes the slaves out of the master while the objects still exist.
    EXPECT_EQ(m.RemoveSlaves(), 0);
  });
}

}  // namespace
