// The Sercos II master's run-up record: the phase-2 snapshot of its
// slaves (at most 200), the phase-3 time, and the file it is saved as.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "Sercos.h"
#include "SercosConfigInfo.h"
#include "SercosSlave.h"
#include "SercosSlaveTestSupport.h"
#include "TimeConvert.h"
#include "card.h"
#include "taskLib.h"

using namespace diagtest;
using namespace slavetest;

namespace {

using Record = CL_SercosConfigInfo::tSercosConfigInfo;

// Each test gets a new temporary directory as its card and a new master in simulation. Calls that
// change the master or its slaves run inside InTask; Get is also called outside it.
class SercosConfigInfoTest : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    // mkdtemp overwrites the X's in place, so the name has to be a writable array and not a
    // pointer to a literal.
    char ac[] = "/tmp/talo4-sci-XXXXXX";
    ASSERT_NE(mkdtemp(ac), nullptr);
    m_sCard = ac;
    ASSERT_TRUE(host::cardSetRoot(m_sCard.c_str()));
    InTask([this] {
      m_pMaster = std::make_unique<CL_Sercos>();
      // With -1 Init answers kErrSimulation. That is the expected result here, and the config info
      // has to exist afterwards all the same.
      ASSERT_EQ(m_pMaster->Init(nullptr, nullptr, -1), CL_Sercos::kErrSimulation);
      m_pMaster->SetPhase(0);
    });
    ASSERT_NE(m_pMaster->m_pConfigInfo, nullptr);
  }
  void TearDown() override {
    InTask([this] {
      // The master goes before the slaves, because AddSlave was given raw pointers to objects that
      // m_vSlaves owns.
      m_pMaster.reset();
      m_vSlaves.clear();
    });
    std::filesystem::remove_all(m_sCard);
    DiagFixture::TearDown();
  }
  // The type is derived from the address before the slave is registered. The returned pointer
  // stays valid while m_vSlaves grows, since only the unique_ptrs move and not the slaves.
  CL_SercosSlave* Add(uint32_t ulAddress, int32_t lLogAdr = kLogAdr) {
    auto p = std::make_unique<CL_SercosSlave>(lLogAdr, false, "DRIVE-X", 5, true, false,
                                              CL_SercosSlave::DEVICE_SERCOS_DRIVE, &m_dev);
    p->SetType(CL_SercosSlave::ComputeSlaveType(ulAddress));
    EXPECT_EQ(m_pMaster->AddSlave(p.get(), ulAddress), 0);
    m_vSlaves.push_back(std::move(p));
    return m_vSlaves.back().get();
  }
  CL_SercosConfigInfo& Sci() { return *m_pMaster->m_pConfigInfo; }
  std::unique_ptr<Record> Get() {
    auto p = std::make_unique<Record>();
    Sci().Get(*p);
    return p;
  }
  // A file that does not exist reads as an empty string. Binary mode keeps the line ends as they
  // were written, so the comparison is byte for byte.
  std::string Read(const std::string& sName) {
    std::ifstream f(std::filesystem::path(m_sCard) / sName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // The phase-2 time is known only after the run, so the expected text is built from the recorded
  // milliseconds with CL_TimeConvert.
  static std::string TimeText(uint64_t udlMs) {
    char ac[80] = {};
    CL_TimeConvert t;
    t.SetTime(static_cast<unsigned long long>(udlMs));
    t.GetTimeString(ac, sizeof ac);
    return ac;
  }

  std::string m_sCard;
  TestDevice m_dev;
  std::unique_ptr<CL_Sercos> m_pMaster;
  std::vector<std::unique_ptr<CL_SercosSlave>> m_vSlaves;
};

TEST_F(SercosConfigInfoTest, ThePhaseTwoSnapshotKeepsTheFirst200SlavesAndCountsTheRunUps) {
  InTask([this] {
    // Addresses from 0x84000000 up do not fit a positive int32_t, so the slave gets a negative
    // number. The record shows the same bits unsigned: slave 200 gives 0x84000000 + 0xC8.
    for (uint32_t a = 1; a <= 250; a++) Add(a, static_cast<int32_t>(0x84000000u + a));
    Sci().ChangeToPhase2Callback();
  });
  std::unique_ptr<Record> p = Get();
  EXPECT_EQ(p->NumOfEntries, 200);
  EXPECT_EQ(p->PhaseRunUpCount, 1);
  EXPECT_EQ(p->aEntry[0].uwSercosAddress, 1);
  EXPECT_EQ(p->aEntry[199].uwSercosAddress, 200);
  EXPECT_EQ(p->aEntry[199].ulLogAdr, 0x840000C8u);
  EXPECT_EQ(p->aEntry[199].pSlave, m_vSlaves[199].get());
  InTask([this] {
    // The second run-up raises the count from 1 to 2. ClearSCI then drops the entries but leaves
    // the count.
    Sci().ChangeToPhase2Callback();
    Sci().ClearSCI();
  });
  p = Get();
  EXPECT_EQ(p->NumOfEntries, 0);
  EXPECT_EQ(p->PhaseRunUpCount, 2);
  InTask([this] { EXPECT_EQ(m_pMaster->RemoveSlaves(), 0); });
}

// Entries appear in the order of adding, not by physical position: position 2 comes before
// position 1. Device type 6 carries RDISTCounterS and FIBBRCounterS, which the type 4 entry does
// not have.
TEST_F(SercosConfigInfoTest, TheSavedFileShowsTheSnapshotAndPhaseThreeOnceReached) {
  const std::string s40 = "0123456789012345678901234567890123456789";
  InTask([&] {
    CL_SercosSlave* p1 = Add(1, 0x66000001);
    p1->m_eDeviceType = 4;
    p1->m_uwPhysicalPosition = 2;
    std::snprintf(p1->m_szControllerType, sizeof p1->m_szControllerType, "%s", s40.c_str());
    std::snprintf(p1->m_szFW_Version, sizeof p1->m_szFW_Version, "FW1");
    CL_SercosSlave* p2 = Add(7, 0x66000002);
    p2->m_eDeviceType = 6;
    p2->m_uwPhysicalPosition = 1;
    // The angle brackets must reach the file escaped, or they would break the XML attribute.
    std::snprintf(p2->m_szBootloaderVersion, sizeof p2->m_szBootloaderVersion, "BL<2>");
    Sci().ChangeToPhase2Callback();
    EXPECT_EQ(m_pMaster->ConfigInfoSave("ide0:/sci2.txt"), 0);
    // The save ran at the lowest priority and gave the caller's back.
    int iPriority = 0;
    // Task id 0 means the calling task.
    taskPriorityGet(0, &iPriority);
    EXPECT_EQ(iPriority, 100);
  });
  const std::unique_ptr<Record> p = Get();
  // The head stops before the bracket that closes the SCI start tag; sEntries begins with it. That
  // leaves room for the TimePhase3 attribute in the second file.
  const std::string sHead = "<SERCOS_CONFIG_INFO_VERSION1>\n<SCI NumOfEntries=\"2\" PhaseRunUpCount=\"1\" TimePhase2=\"" +
                            TimeText(p->TimePhase2) + "\"";
  const std::string sEntries =
      ">\n"
      "<SCI_ENTRY LogAdr=\"0x66000001\" DeviceType=\"4\"  PhysicalPosition=\"2\"  Address=\"1\"  ControllerType=\"" +
      s40 +
      "\"  MotorType=\"\"  SerialNumberController=\"\"  SerialNumberMotor=\"\"  FW_Version=\"FW1\"  "
      "HW_Version=\"\"  BootloaderVersion=\"\"  RDISTCounter=\"0\"  RERRCounter=\"0\"  FIBBRCounter=\"0\"  "
      "MSTLateCounter=\"0\"  MSTEarlyCounter=\"0\"  FPGA_Version=\"\" />\n"
      "<SCI_ENTRY LogAdr=\"0x66000002\" DeviceType=\"6\"  PhysicalPosition=\"1\"  Address=\"7\"  "
      "ControllerType=\"\"  MotorType=\"\"  SerialNumberController=\"\"  SerialNumberMotor=\"\"  FW_Version=\"\"  "
      "HW_Version=\"\"  BootloaderVersion=\"BL&lt;2&gt;\"  RDISTCounter=\"0\"  RERRCounter=\"0\"  FIBBRCounter=\"0\"  "
      "MSTLateCounter=\"0\"  MSTEarlyCounter=\"0\"  RDISTCounterS=\"0\"  FIBBRCounterS=\"0\"  FPGA_Version=\"\" />\n"
      "</SCI>\n</SERCOS_CONFIG_INFO_VERSION1>\n";
  EXPECT_EQ(Read("sci2.txt"), sHead + sEntries);
  // Phase 3 stamps the master's start time of the phase into the record.
  const uint64_t udlCP3 = p->TimePhase2 + 1500;
  InTask([&] {
    // The callback takes the time from this member, so it has to be set first.
    m_pMaster->m_ullCP3StartTimeMs = udlCP3;
    Sci().ChangeToPhase3Callback();
    EXPECT_EQ(m_pMaster->ConfigInfoSave("ide0:/sci3.txt"), 0);
  });
  EXPECT_EQ(Get()->TimePhase3, udlCP3);
  // The same head must fit again: phase 3 changes neither the run-up count nor the phase-2 time.
  EXPECT_EQ(Read("sci3.txt"), sHead + " TimePhase3=\"" + TimeText(udlCP3) + "\"" + sEntries);
  InTask([this] { EXPECT_EQ(m_pMaster->RemoveSlaves(), 0); });
}

TEST_F(SercosConfigInfoTest, ANameThatCannotBeOpenedWritesNothing) {
  InTask([this] {
    Add(1);
    Sci().ChangeToPhase2Callback();
    // A missing directory, a path that climbs out of the card's root and an empty name must all
    // end in the same error code.
    for (const char* pcName : {"ide0:/NODIR/x.txt", "ide0:/../x.txt", ""})
      EXPECT_EQ(m_pMaster->ConfigInfoSave(pcName), CL_SercosConfigInfo::kErrOpen) << pcName;
    EXPECT_EQ(Sci().Save(static_cast<const char*>(nullptr)), CL_SercosConfigInfo::kErrOpen);
    EXPECT_EQ(m_pMaster->RemoveSlaves(), 0);
  });
  EXPECT_TRUE(std::filesystem::is_empty(m_sCard));
  // This is where the name with the two dots would have landed, one level above the card.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_sCard).parent_path() / "x.txt"));
}

}  // namespace
