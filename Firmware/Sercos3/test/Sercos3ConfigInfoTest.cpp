// The configuration information over a master with a filled slave list:
// the table the phase callbacks build, its XML file (golden files byte
// for byte, parsed by expat), its copies, the shell commands and the
// priority of a saving task.
#include "Sercos3ConfigInfo.h"

#include <expat.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DriveOrim.h"
#include "Kel7Identifizierbar.h"
#include "QSMDFixture.h"
#include "Sercos3.h"
#include "Sercos3IODevice.h"
#include "Sercos3Slave.h"
#include "SercosDevice.h"
#include "SercosSlave.h"
#include "card.h"
#include "taskLib.h"

namespace {

// A drive of no family: the drive object with its family's operations
// answering neutrally.
class TestDrive : public CL_DriveOrim {
 public:
  using CL_DriveOrim::CL_DriveOrim;
  int32_t SetRtDriveDataType(int32_t, int16_t) override { return 0; }
  int32_t GetRtDriveDataDint(int32_t, int32_t*) override { return 0; }
  void VirtualDevice() override {}
  void InitOrimStatuswort() override {}
};

// A device with only what the table reads of it.
class DeviceDouble final : public CL_SercosDevice {
 public:
  explicit DeviceDouble(S_LogicalAddress stLogAdr) : CL_SercosDevice(stLogAdr, 0, nullptr, 1) {}
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
};

// A file that cannot be opened also reads as an empty string, because nothing is streamed from a
// closed buffer. Callers that need to tell missing from empty must check separately. Binary mode
// keeps the bytes as written for the golden comparison.
std::string ReadFile(const std::string& sPath) {
  std::ifstream in(sPath, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// expat's verdict on a document: empty when well-formed, else its error.
struct Parsed {
  std::string sError;
  std::vector<std::string> vElements;
  // The list is flat and does not record which element an attribute came from, so the nth hit of a
  // name is the nth element carrying it, not the nth entry of the table.
  std::vector<std::pair<std::string, std::string>> vAttributes;  // of every element, in order
};

// Collects elements and attributes through a handler without captures, since expat takes a plain
// function pointer; the result travels as user data. On an error the lists hold what was seen up
// to that point.
Parsed Parse(const std::string& s) {
  Parsed r;
  XML_Parser p = XML_ParserCreate(nullptr);
  XML_SetUserData(p, &r);
  XML_SetStartElementHandler(p, [](void* pv, const XML_Char* pcName, const XML_Char** ppAttr) {
    auto* pr = static_cast<Parsed*>(pv);
    pr->vElements.emplace_back(pcName);
    // expat passes names and values alternately, ended by a null name, hence the step of two.
    // Values arrive with their entities already resolved, so A&quot;B&lt;C is stored as A"B<C.
    for (int i = 0; ppAttr[i] != nullptr; i += 2) pr->vAttributes.emplace_back(ppAttr[i], ppAttr[i + 1]);
  });
  // The final 1 says that this is the whole document, so a file cut off in the middle, or an empty
  // one, is an error and not a wait for more data.
  if (XML_Parse(p, s.data(), static_cast<int>(s.size()), 1) == XML_STATUS_ERROR) {
    r.sError = XML_ErrorString(XML_GetErrorCode(p));
    r.sError += " at line " + std::to_string(XML_GetCurrentLineNumber(p));
  }
  XML_ParserFree(p);
  return r;
}

// Returns the value of the nth occurrence, counted from 0 over the whole document. The counter
// only moves when the name matches, because && stops before it otherwise. The marker for a missing
// attribute differs from the empty string, which is a legal value.
std::string Attribute(const Parsed& r, const std::string& sName, int iNth = 0) {
  for (const auto& a : r.vAttributes)
    if (a.first == sName && iNth-- == 0) return a.second;
  return "<none>";
}

// Milliseconds of two fixed moments for the phase time stamps.
constexpr int64_t kCP2Ms = 1700000000123LL;
constexpr int64_t kCP3Ms = 1700000004567LL;

class Sercos3ConfigInfoTest : public QsmdBoard {
 protected:
  // Sets up the card directory before the master. The asserts matter here: without a card root the
  // saves would not land in m_sCard, and sci() hands out m_pConfigInfo for every case to use.
  void SetUp() override {
    QsmdBoard::SetUp();
    // The process id keeps test processes running at the same time out of each other's card
    // directory.
    m_sCard = ::testing::TempDir() + "sci-card-" + std::to_string(getpid());
    ::mkdir(m_sCard.c_str(), 0755);
    ASSERT_TRUE(host::cardSetRoot(m_sCard.c_str()));
    InTask([&] { m_pMaster = std::make_unique<CL_Sercos3>(S_LogicalAddress{0x8086, 0, 0}); });
    ASSERT_NE(m_pMaster->m_pConfigInfo, nullptr);
    // The cases call the phase callbacks directly without a real run-up, so the start times the
    // callbacks take over are planted here.
    m_pMaster->m_llCP2StartTimeMs = kCP2Ms;
    m_pMaster->m_llCP3StartTimeMs = kCP3Ms;
  }
  void TearDown() override {
    // The master goes first, while the devices its slaves point to still exist; devices and slave
    // parts, which point at each other, follow.
    InTask([&] {
      m_pMaster.reset();
      m_vDevices.clear();
      m_vParts.clear();
    });
    // Lifts a size limit that a case may have left in force, so it cannot affect the next one.
    host::cardLimitFileSize(-1);
    std::string sRm = "rm -rf '" + m_sCard + "'";
    EXPECT_EQ(std::system(sRm.c_str()), 0);
    QsmdBoard::TearDown();
  }

  // A borrowed pointer that is only valid while m_pMaster exists; ShellCommands resets the master
  // and does not use it afterwards.
  CL_Sercos3ConfigInfo* sci() { return m_pMaster->m_pConfigInfo; }

  // A slave found on the bus, with its identification.
  CL_Sercos3Slave* AddSlave(uint16_t uwTopAdr, uint16_t uwSercosAdr, uint16_t uwVendor, const char* pcId) {
    // The slave is handed to the master's list and is deleted through the master (see
    // RemoveAndDeleteSlaves), so the fixture keeps no owner for it. The returned pointer dies with
    // the list.
    CL_Sercos3Slave* p = nullptr;
    InTask([&] {
      p = new CL_Sercos3Slave(m_pMaster.get(), uwTopAdr, uwSercosAdr, nullptr);
      EXPECT_EQ(m_pMaster->AddSlave(p), 0);
    });
    p->m_uwVendorCode = uwVendor;
    std::snprintf(p->m_szVendorDeviceId, sizeof p->m_szVendorDeviceId, "%s", pcId);
    // The remaining texts are derived from the topology address so that each slave's values can be
    // told apart: address 3 gives CT-3, FW3.01 and SN000003.
    std::snprintf(p->m_szControllerType, sizeof p->m_szControllerType, "CT-%u", uwTopAdr);
    std::snprintf(p->m_szFW_Version, sizeof p->m_szFW_Version, "FW%u.01", uwTopAdr);
    std::snprintf(p->m_szHW_Version, sizeof p->m_szHW_Version, "HW-%u", uwTopAdr);
    std::snprintf(p->m_szBootloaderVersion, sizeof p->m_szBootloaderVersion, "BL-%u", uwTopAdr);
    std::snprintf(p->m_szSerialNumberController, sizeof p->m_szSerialNumberController, "SN%06u", uwTopAdr);
    std::snprintf(p->m_szApplicationType, sizeof p->m_szApplicationType, "App %u", uwTopAdr);
    std::snprintf(p->m_szFPGA_Version, sizeof p->m_szFPGA_Version, "FPGA-%u", uwTopAdr);
    return p;
  }
  // A device of the given type bound to the slave; a drive's slave part
  // is a drive, type 9 an I/O station.
  CL_SercosDevice* Bind(CL_Sercos3Slave* pSlave, int32_t lType, uint32_t ulInstance, const char* pcName) {
    // Creates device and slave part, then links them with the bus slave in both directions. All
    // links are raw pointers; the fixture's vectors own the device and the part until TearDown.
    CL_SercosDevice* pDevice = nullptr;
    InTask([&] {
      // The device type is offset by 0x8000: type 7 becomes 0x8007, the value the Show test
      // expects for entry 0.
      const S_LogicalAddress st{0x8000u + static_cast<uint32_t>(lType), ulInstance, 0};
      if (lType == 9) {
        // This has to be the real I/O device class, because IoModules casts down to it and fills
        // its module fields.
        m_vDevices.push_back(std::make_unique<CL_Sercos3IODevice>(st, 0, nullptr, 1));
      } else {
        m_vDevices.push_back(std::make_unique<DeviceDouble>(st));
      }
      pDevice = m_vDevices.back().get();
      pDevice->SchreibName(pcName);
      const auto eType = static_cast<CL_SercosSlave::E_SercosDeviceType>(lType);
      // These types need a part derived from CL_DriveOrim: GoldenBus casts the part of its type 7
      // device down to that class to set the motor texts.
      if (lType == 7 || lType == 11) {
        m_vParts.push_back(std::make_unique<TestDrive>(0, false, "", 0, false, false, eType, pDevice));
      } else {
        m_vParts.push_back(std::make_unique<CL_SercosSlave>(0, false, "", 0, false, false, eType, pDevice));
      }
    });
    // Set only now, once the part exists: the part's constructor needs the device first, so the
    // device cannot get its part when it is created.
    pDevice->m_pSercosSlave = m_vParts.back().get();
    pDevice->m_pSercos3Slave = pSlave;
    pDevice->m_lWorkingModeActive = 1;
    pDevice->m_lWorkingState = 1;
    pDevice->m_lIdentificationModeActive = 2;
    pDevice->m_uwConfiguredTopologyAddress = pSlave->m_uwTopologicalAddress;
    // The last number is the topology address plus one, so the slave at address 1 does not get the
    // gateway's address.
    std::snprintf(pDevice->m_szIPAddress, sizeof pDevice->m_szIPAddress, "172.20.0.%u",
                  pSlave->m_uwTopologicalAddress + 1);
    std::snprintf(pDevice->m_szSubnetmask, sizeof pDevice->m_szSubnetmask, "255.255.252.0");
    std::snprintf(pDevice->m_szGateway, sizeof pDevice->m_szGateway, "172.20.0.1");
    pSlave->m_pDevice = pDevice;
    return pDevice;
  }
  // The device must have been bound with type 9, as the cast is unchecked, and ulCount must fit
  // the device's module array.
  void IoModules(CL_SercosDevice* pDevice, uint32_t ulCount, uint32_t ulTestSwitch3, uint32_t ulFWVersion) {
    auto* pIo = static_cast<CL_Sercos3IODevice*>(pDevice);
    for (uint32_t i = 0; i < ulCount; i++) {
      // Module i gets type code i, and index 2 also gets the top bit: three modules give 0, 1 and
      // 0x8000000000000002. This shows that all 64 bits reach the file and that a code of 0 is not
      // taken for a missing module.
      pIo->m_aullModuleTypeCodes[i] = static_cast<uint64_t>(i) | (i == 2 ? 0x8000000000000000ull : 0);
    }
    pIo->m_ulModuleCount = ulCount;
    pIo->m_ulTestSwitch3 = ulTestSwitch3;
    pIo->m_ulFirmwareVersion = ulFWVersion;
  }
  // The bus as the golden file shows it.
  void GoldenBus() {
    // Slaves are added in the order of their topology addresses 1 to 7, so the table's entry i
    // belongs to address i + 1. The cases' entry indexes rely on this order.
    CL_Sercos3Slave* p1 = AddSlave(1, 11, 1, "DRIVE-7 <servo>");
    CL_SercosDevice* pDrive = Bind(p1, 7, 0, "Axis1");
    auto* pDrivePart = static_cast<CL_DriveOrim*>(pDrive->GetSercosSlaveRef());
    std::snprintf(pDrivePart->m_cMotorType, sizeof pDrivePart->m_cMotorType, "MOT-100");
    std::snprintf(pDrivePart->m_cSerialNumberMotor, sizeof pDrivePart->m_cSerialNumberMotor, "MS-4711");
    Bind(AddSlave(2, 12, 1, "PS-8"), 8, 0, "PowerSupply1");
    // No Bind here: this slave stays without a device, and its identification carries characters
    // that XML must escape.
    AddSlave(3, 13, 7, "A\"B<C");
    // The three stations have the same modules and differ in vendor and test switch. Vendor 5
    // lists all three, vendor 1 leaves out the first, and vendor 1 with bit 5 of the switch (0x20)
    // lists all three again.
    IoModules(Bind(AddSlave(4, 14, 5, "IO-5"), 9, 0, "IoStation1"), 3, 0, 60);
    IoModules(Bind(AddSlave(5, 15, 1, "IO-1"), 9, 1, "IoStation2"), 3, 0, 60);
    IoModules(Bind(AddSlave(6, 16, 1, "IO-1 bit 5"), 9, 2, "IoStation3"), 3, 0x20, 60);
    Bind(AddSlave(7, 17, 1, "DRIVE-4"), 4, 1, "Drive4 & 'quoted'");
  }
  std::string Path(const char* pcName) const { return m_sCard + "/" + pcName; }
  int32_t SaveInTask(const char* pcName) {
    // Starts at 1, which no case expects as a result, so a save that never ran cannot pass.
    int32_t l = 1;
    InTask([&] { l = sci()->Save(pcName); });
    return l;
  }
  void Phase2() {
    InTask([&] { sci()->ChangeToPhase2Callback(); });
  }
  std::string Show() {
    ::testing::internal::CaptureStdout();
    InTask([&] { sci()->Show(); });
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
  // The table is held on the heap, so the returned pointer stays valid when m_vCopies grows. The
  // module lists inside it are separate allocations, which the case gives back with ClearSCI.
  tSercos3ConfigInfo* Copy() {
    m_vCopies.push_back(std::make_unique<tSercos3ConfigInfo>());
    tSercos3ConfigInfo* p = m_vCopies.back().get();
    InTask([&] { EXPECT_TRUE(sci()->GetSercos3ConfigInfo(p)); });
    return p;
  }
  // Compares the saved file with the golden one byte for byte and also checks that it is
  // well-formed, so a broken golden file is noticed as well.
  void ExpectGolden(const char* pcSaved, const char* pcGolden) {
    const std::string sSaved = ReadFile(Path(pcSaved));
    // SCI_UPDATE_GOLDEN=1 rewrites the golden files: review every byte.
    if (std::getenv("SCI_UPDATE_GOLDEN") != nullptr) {
      std::ofstream(std::string(SCI_GOLDEN_DIR) + "/" + pcGolden, std::ios::binary) << sSaved;
    }
    const std::string sGolden = ReadFile(std::string(SCI_GOLDEN_DIR) + "/" + pcGolden);
    // A missing golden file reads as empty and would equal an empty save, so it has to fail before
    // the comparison.
    ASSERT_FALSE(sGolden.empty()) << pcGolden;
    EXPECT_EQ(sSaved, sGolden);
    EXPECT_EQ(Parse(sSaved).sError, "");
  }

  std::string m_sCard;
  std::unique_ptr<CL_Sercos3> m_pMaster;
  std::vector<std::unique_ptr<CL_SercosDevice>> m_vDevices;
  std::vector<std::unique_ptr<CL_SercosSlave>> m_vParts;
  std::vector<std::unique_ptr<tSercos3ConfigInfo>> m_vCopies;
};

TEST_F(Sercos3ConfigInfoTest, BeforeAnyRunUpTheFileHasAnEmptyTable) {
  m_pMaster->m_llCP2StartTimeMs = 0;
  // Goes through the master's own entry point, where the other cases call Save on the
  // configuration object.
  InTask([&] { EXPECT_EQ(m_pMaster->ConfigInfoSave("SCI_EMPTY.XML"), 0); });
  ExpectGolden("SCI_EMPTY.XML", "empty.xml");
  const Parsed r = Parse(ReadFile(Path("SCI_EMPTY.XML")));
  ASSERT_EQ(r.vElements, (std::vector<std::string>{"SERCOS_CONFIG_INFO_VERSION3", "SCI"}));
  EXPECT_EQ(Attribute(r, "xsi:noNamespaceSchemaLocation"), "SercosConfigInfoVersion3.xsd");
  EXPECT_EQ(Attribute(r, "NumOfEntries"), "0");
  EXPECT_EQ(Attribute(r, "PhaseRunUpCount"), "0");
  // The phase 2 time is written even before a run-up, while the phase 3 time is left out as long
  // as phase 3 has not been reached.
  EXPECT_NE(Attribute(r, "TimePhase2"), "<none>");
  EXPECT_EQ(Attribute(r, "TimePhase3"), "<none>");
}

// Drive, power supply, slave without device, I/O devices with and
// without their first module, another type; escaped texts.
TEST_F(Sercos3ConfigInfoTest, TheTableAfterPhaseTwoMatchesTheGoldenFile) {
  GoldenBus();
  Phase2();
  // Saved before the phase 3 callback, so that the two golden files show the same table without
  // and with the phase 3 time.
  EXPECT_EQ(SaveInTask("sci2.xml"), 0);
  ExpectGolden("sci2.xml", "phase2.xml");
  InTask([&] { sci()->ChangeToPhase3Callback(); });
  EXPECT_EQ(SaveInTask("sci3.xml"), 0);
  ExpectGolden("sci3.xml", "phase3.xml");

  const Parsed r = Parse(ReadFile(Path("sci3.xml")));
  EXPECT_EQ(Attribute(r, "VendorDeviceId", 2), "A\"B<C");
  // Index 6 is the seventh slave only because each entry before it writes a Name, including the
  // slave without a device.
  EXPECT_EQ(Attribute(r, "Name", 6), "Drive4 & 'quoted'");
  EXPECT_EQ(Attribute(r, "MotorType"), "MOT-100");
  EXPECT_EQ(Attribute(r, "SerialNumberMotor"), "MS-4711");
  EXPECT_EQ(Attribute(r, "MotorType", 1), "<none>");
  EXPECT_EQ(Attribute(r, "PowerSupply", 1), "<none>");
  std::vector<std::string> vModules;
  // Relies on the type code being the attribute written directly after SI, as the pairs are taken
  // from neighbouring places in the flat list.
  for (size_t i = 0; i < r.vAttributes.size(); i++)
    if (r.vAttributes[i].first == "SI") vModules.push_back(r.vAttributes[i].second + "=" + r.vAttributes[i + 1].second);
  // The expected values in groups of three, two and three, one per station. The number restarts at
  // 1 for each station and counts listed modules: where the first module is left out, code 1 gets
  // number 1.
  EXPECT_EQ(vModules, (std::vector<std::string>{"1=0x0000000000000000", "2=0x0000000000000001",
                                                "3=0x8000000000000002", "1=0x0000000000000001",
                                                "2=0x8000000000000002", "1=0x0000000000000000",
                                                "2=0x0000000000000001", "3=0x8000000000000002"}));
}

TEST_F(Sercos3ConfigInfoTest, ASecondRunUpCountsAndDropsPhaseThreeUntilReached) {
  GoldenBus();
  Phase2();
  InTask([&] { sci()->ChangeToPhase3Callback(); });
  // The second phase 2 raises the count to 2 and clears the phase 3 time of the first run-up,
  // which would otherwise belong to an older run.
  Phase2();
  tSercos3ConfigInfo* p = Copy();
  EXPECT_EQ(p->PhaseRunUpCount, 2);
  EXPECT_EQ(p->NumOfEntries, 7);
  EXPECT_EQ(p->TimePhase2, static_cast<uint64_t>(kCP2Ms));
  // In the table 0 stands for a phase not reached; in the file the attribute is then missing
  // altogether.
  EXPECT_EQ(p->TimePhase3, 0u);
  EXPECT_EQ(SaveInTask("again.xml"), 0);
  EXPECT_EQ(Attribute(Parse(ReadFile(Path("again.xml"))), "TimePhase3"), "<none>");
  InTask([&] { sci()->ChangeToPhase3Callback(); });
  EXPECT_EQ(Copy()->TimePhase3, static_cast<uint64_t>(kCP3Ms));
  InTask([&] {
    // The indexes follow the order of the two Copy calls above; each copy has its own module lists
    // to release.
    sci()->ClearSCI(*m_vCopies[0]);
    sci()->ClearSCI(*m_vCopies[1]);
  });
}

TEST_F(Sercos3ConfigInfoTest, TakesTheFirstTwoHundredSlavesAndCutsLongTexts) {
  // One slave more than the table takes, so the last one, with address 201, has to be dropped.
  for (int i = 1; i <= 201; i++) AddSlave(static_cast<uint16_t>(i), static_cast<uint16_t>(i), 1, "D");
  CL_Sercos3Slave* p1 = m_pMaster->ExamineSlave(0);
  const std::string s90(90, 'x');
  // Fills all but the last byte, giving the longest text the slave's field can hold; the table
  // must cut it to 40 characters.
  std::memset(p1->m_szVendorDeviceId, 'v', sizeof p1->m_szVendorDeviceId - 1);
  std::memset(p1->m_szSerialNumberController, 's', sizeof p1->m_szSerialNumberController - 1);
  CL_SercosDevice* pDevice = Bind(p1, 8, 0, "n");
  char acName[200];
  std::snprintf(acName, sizeof acName, "%s", s90.c_str());
  InTask([&] { pDevice->SchreibName(acName); });
  Phase2();
  tSercos3ConfigInfo* p = Copy();
  EXPECT_EQ(p->NumOfEntries, 200);
  EXPECT_EQ(p->aSCIEntry[199].TopologyAddress, 200);
  EXPECT_EQ(std::strlen(p->aSCIEntry[0].VendorDeviceId), 40u);
  EXPECT_EQ(std::strlen(p->aSCIEntry[0].SerialNumberController), 80u);
  // Only an upper bound, since the device may shorten the name itself when it is set. The next
  // check therefore compares with the name the device reports, not with the 90 characters written.
  EXPECT_LE(std::strlen(p->aSCIEntry[0].Name), 80u);
  EXPECT_EQ(std::string(p->aSCIEntry[0].Name), std::string(pDevice->GibName()).substr(0, 80));
  EXPECT_EQ(SaveInTask("many.xml"), 0);
  const Parsed r = Parse(ReadFile(Path("many.xml")));
  EXPECT_EQ(r.sError, "");
  // The root element, SCI and 200 entries; no module elements are added, as none of these slaves
  // is an I/O station.
  EXPECT_EQ(r.vElements.size(), 202u);
  InTask([&] { sci()->ClearSCI(*p); });
}

TEST_F(Sercos3ConfigInfoTest, ACopyOwnsItsModuleLists) {
  GoldenBus();
  Phase2();
  InTask([&] { EXPECT_FALSE(sci()->GetSercos3ConfigInfo(nullptr)); });
  tSercos3ConfigInfo* p = Copy();
  tSercos3ConfigInfo* q = Copy();
  ASSERT_NE(p->aSCIEntry[3].paudlListOfModuleTypeCodes, nullptr);
  // Different addresses show that the list is duplicated and not shared; a shared one would be
  // released twice by the two clears below.
  EXPECT_NE(p->aSCIEntry[3].paudlListOfModuleTypeCodes, q->aSCIEntry[3].paudlListOfModuleTypeCodes);
  EXPECT_EQ(p->aSCIEntry[0].paudlListOfModuleTypeCodes, nullptr);
  // Clears the master's own table while both copies live; the checks after it read the copy's list
  // and count, which must not change.
  InTask([&] { sci()->ClearSCI(); });
  EXPECT_EQ(p->aSCIEntry[3].paudlListOfModuleTypeCodes[2], 0x8000000000000002ull);
  EXPECT_EQ(p->NumOfEntries, 7);
  InTask([&] {
    sci()->ClearSCI(*p);
    sci()->ClearSCI(*q);
  });
  EXPECT_EQ(p->NumOfEntries, 0);
  EXPECT_EQ(p->lReserved, -1);
  // The pointers must be null after the clear, so that nothing can follow or release the old list
  // again.
  EXPECT_EQ(p->aSCIEntry[3].paudlListOfModuleTypeCodes, nullptr);
  EXPECT_EQ(q->aSCIEntry[3].paudlListOfModuleTypeCodes, nullptr);
}

// The run-up deletes the slaves after the phase-1 callback: a save until
// the next phase 2 keeps the table and reaches no deleted slave.
TEST_F(Sercos3ConfigInfoTest, ASaveAfterPhaseOneReachesNoDeletedSlave) {
  GoldenBus();
  Phase2();
  InTask([&] {
    // The order is that of the run-up: the callback has to come before the slaves are deleted, as
    // it is the table's last chance to let go of them.
    sci()->ChangeToPhase1Callback();
    EXPECT_EQ(m_pMaster->RemoveAndDeleteSlaves(), 0);
  });
  EXPECT_EQ(SaveInTask("p1.xml"), 0);
  const Parsed r = Parse(ReadFile(Path("p1.xml")));
  EXPECT_EQ(r.sError, "");
  EXPECT_EQ(Attribute(r, "NumOfEntries"), "7");
  // The seven entries survive, but their module lists are no longer written.
  EXPECT_EQ(Attribute(r, "SI"), "<none>");
}

TEST_F(Sercos3ConfigInfoTest, AFileThatCannotBeOpenedLeavesTheTable) {
  GoldenBus();
  Phase2();
  const std::string sOutside = m_sCard + "-outside.xml";
  // A missing directory, two paths that climb out of the card, with and without the drive prefix,
  // and an empty name; all must give the same open error.
  for (const char* pcName : {"NODIR/x.xml", "../x.xml", "ide0:/../../x.xml", ""}) {
    EXPECT_EQ(SaveInTask(pcName), -485) << pcName;
  }
  InTask([&] { EXPECT_EQ(sci()->Save(static_cast<const char*>(nullptr)), -485); });
  struct stat st;
  // The climbing path must leave no file beside the card directory either, whatever Save returned.
  EXPECT_NE(::stat((m_sCard + "/../x.xml").c_str(), &st), 0);
  tSercos3ConfigInfo* p = Copy();
  EXPECT_EQ(p->NumOfEntries, 7);
  EXPECT_EQ(p->PhaseRunUpCount, 1);
  InTask([&] { sci()->ClearSCI(*p); });
}

TEST_F(Sercos3ConfigInfoTest, NoMemoryForTheWorkingCopyWritesNothing) {
  GoldenBus();
  Phase2();
  // The allocator is a static member shared by all objects, so it has to be put back or later
  // cases would run without memory too.
  const auto pfnSaved = CL_Sercos3ConfigInfo::m_pfnTableAllocate;
  CL_Sercos3ConfigInfo::m_pfnTableAllocate = [] { return static_cast<tSercos3ConfigInfo*>(nullptr); };
  EXPECT_EQ(SaveInTask("nomem.xml"), -9999);
  CL_Sercos3ConfigInfo::m_pfnTableAllocate = pfnSaved;
  EXPECT_EQ(ReadFile(Path("nomem.xml")), "");
}

// A card that fills up while the file is written is not a saved file.
TEST_F(Sercos3ConfigInfoTest, AFullCardIsReported) {
  GoldenBus();
  Phase2();
  // Less than the file for seven entries needs, so opening works and the failure comes in the
  // middle of writing.
  host::cardLimitFileSize(512);
  EXPECT_EQ(SaveInTask("full.xml"), -485);
  host::cardLimitFileSize(-1);
  // The same name again: the cut-off file of the failed attempt must not hinder a later save.
  EXPECT_EQ(SaveInTask("full.xml"), 0);
}

// The saving task writes at the lowest priority and gets its own back on
// every way out.
TEST_F(Sercos3ConfigInfoTest, SavingRunsAtTheLowestPriorityAndRestoresIt) {
  GoldenBus();
  Phase2();
  // Static, because the observer task is a function without captures and can only reach the
  // variable this way.
  static int s_iSeen;
  const auto pfnSaved = CL_Sercos3ConfigInfo::m_pfnTableAllocate;
  struct Case {
    const char* pcName;
    bool bNoMemory;
    int32_t lResult;
    int iSeen;  // the saver's priority a task of 200 sees
  };
  // Together the cases fix the order inside Save: an open failure returns before the priority
  // drops, whereas a failed allocation comes after the drop and must still restore it.
  for (const Case& c : {Case{"prio.xml", false, 0, 255}, Case{"prio2.xml", true, -9999, 255},
                        Case{"NODIR/prio.xml", false, -485, -1}}) {
    // -1 means that no observer looked, which is the expected outcome of the open failure.
    s_iSeen = -1;
    if (c.bNoMemory) CL_Sercos3ConfigInfo::m_pfnTableAllocate = [] { return static_cast<tSercos3ConfigInfo*>(nullptr); };
    InTask([&] {
      int iBefore = 0;
      taskPriorityGet(0, &iBefore);
      // The observer's loop compares with this value of 100, so the check guards its assumption
      // too.
      EXPECT_EQ(iBefore, 100);
      // Runs as soon as the saver drops below it (not at all on the
      // open failure, where the saver keeps its priority); the saver's
      // calls into the host's file system let it in earlier, so it looks
      // again until the saver has dropped or is through.
      if (c.iSeen >= 0) {
        // In VxWorks a larger number is a lower priority: 200 has to wait while the saver runs at
        // 100 and gets the processor when the saver falls to 255.
        taskSpawn("tSciSeen", 200, 0, 65536,
                  reinterpret_cast<FUNCPTR>(+[](long lTid) {
                    for (int i = 0; i < 100000; i++) {
                      taskPriorityGet(static_cast<TASK_ID>(lTid), &s_iSeen);
                      if (s_iSeen != 100) break;
                      taskDelay(0);
                    }
                    return 0;
                  }),
                  static_cast<long>(taskIdSelf()));
      }
      EXPECT_EQ(sci()->Save(c.pcName), c.lResult);
      int iAfter = 0;
      taskPriorityGet(0, &iAfter);
      EXPECT_EQ(iAfter, 100) << c.pcName;
    });
    CL_Sercos3ConfigInfo::m_pfnTableAllocate = pfnSaved;
    EXPECT_EQ(s_iSeen, c.iSeen) << c.pcName;
  }
}

TEST_F(Sercos3ConfigInfoTest, ShowPrintsTheTableInFileOrder) {
  GoldenBus();
  Phase2();
  const std::string s = Show();
  // A search that may only match at position 0, in other words a test for how the output starts.
  EXPECT_EQ(s.rfind("=== Sercos3ConfigInfo ===\nNumOfEntries = 7\nNumOfPhysicalDevices = 0\nPhaseRunUpCount = 1\n"
                    "TimePhase2 = ",
                    0),
            0u)
      << s;
  EXPECT_EQ(s.find("TimePhase3"), std::string::npos);
  size_t at = 0;
  for (int i = 0; i < 7; i++) {
    // Each search goes on from the previous heading, so the entries must appear in ascending order
    // and not merely somewhere in the text.
    const size_t next = s.find("+++ Entry #" + std::to_string(i) + " +++\n", at);
    ASSERT_NE(next, std::string::npos) << i;
    at = next;
  }
  EXPECT_NE(s.find("+++ Entry #0 +++\nstLogicalAddress.udiType = 0x00008007\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Name = Axis1\nPowerSupply = \nWorkingMode = 1\n"), std::string::npos);
  EXPECT_NE(s.find("VendorDeviceId = A\"B<C\n"), std::string::npos);
  // The text runs up to the heading of entry 4, which shows that exactly three modules are listed
  // for entry 3.
  EXPECT_NE(s.find("MACAddress = \nListOfModuleTypeCodes:\n\tSI=1 ModuleTypeCode=0x0000000000000000\n"
                   "\tSI=2 ModuleTypeCode=0x0000000000000001\n\tSI=3 ModuleTypeCode=0x8000000000000002\n\n"
                   "+++ Entry #4 +++\n"),
            std::string::npos)
      << s;
}

TEST_F(Sercos3ConfigInfoTest, ShellCommands) {
  GoldenBus();
  Phase2();
  std::string sOut;
  int32_t l = 1;
  ::testing::internal::CaptureStdout();
  InTask([&] { l = ExecSercosConfigInfoSave(nullptr); });
  sOut = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(sOut, "error - no file name\n");
  EXPECT_NE(l, 0);
  // A writable array, since the command takes a non-const text. The drive prefix leads to the
  // card's root, so the file is read back below as plain shell.xml.
  char acName[] = "ide0:/shell.xml";
  InTask([&] { l = ExecSercosConfigInfoSave(acName); });
  EXPECT_EQ(l, 0);
  EXPECT_EQ(Parse(ReadFile(Path("shell.xml"))).sError, "");
  ::testing::internal::CaptureStdout();
  InTask([&] { l = ExecSercos3ConfigInfoShow(); });
  sOut = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(l, 0);
  EXPECT_EQ(sOut.rfind("=== Sercos3ConfigInfo ===\nNumOfEntries = 7\n", 0), 0u) << sOut;

  // With the master gone, both commands must notice it and print the same error instead of
  // reaching for its table.
  InTask([&] { m_pMaster.reset(); });
  for (int i = 0; i < 2; i++) {
    ::testing::internal::CaptureStdout();
    InTask([&] { l = i == 0 ? ExecSercosConfigInfoSave(acName) : ExecSercos3ConfigInfoShow(); });
    sOut = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(sOut, "...error\n");
    EXPECT_NE(l, 0);
  }
}

// Texts from the bus never break the file: markup is escaped, control
// characters and bytes outside UTF-8 become '?', UTF-8 stays.
TEST_F(Sercos3ConfigInfoTest, TextsFromTheBusAreWrittenAsWellFormedValues) {
  struct Case {
    const char* pcId;
    const char* pcWritten;
  };
  // Replacement goes byte by byte: the tab and the 0x01 give one mark each, the lone 0xFC gives
  // one, and the first two bytes of an unfinished three-byte character give two. A complete
  // two-byte character is kept.
  const Case cases[] = {
      {"A\"B<C", "A&quot;B&lt;C"},
      {"a&b>c'd", "a&amp;b&gt;c&apos;d"},
      {"tab\there\x01", "tab?here?"},
      {"M\xC3\xBCller", "M\xC3\xBCller"},
      {"M\xFCller", "M?ller"},
      {"cut\xE2\x82", "cut??"},
  };
  // All slaves share one address, which does not matter here, because the values are looked up by
  // their text.
  for (const Case& c : cases) AddSlave(1, 1, 2, c.pcId);
  Phase2();
  EXPECT_EQ(SaveInTask("texts.xml"), 0);
  const std::string s = ReadFile(Path("texts.xml"));
  const Parsed r = Parse(s);
  EXPECT_EQ(r.sError, "");
  for (const Case& c : cases) {
    // Searches the raw file and not the parsed attributes, as expat would already have undone the
    // escapes that are to be checked.
    EXPECT_NE(s.find(std::string("VendorDeviceId=\"") + c.pcWritten + "\""), std::string::npos) << c.pcWritten;
  }
}

}  // namespace
