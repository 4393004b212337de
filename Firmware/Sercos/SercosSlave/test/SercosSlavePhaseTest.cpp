// The slave's share of the Sercos III run-up, on a Sercos III slave of the
// simulated bus: the firmware check and identification of phase 2, the
// address check of phase 3, the handlers of the master's phase events
// with their counts, the default connections and the IDN lists.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "QSMD.h"
#include "Quorvane.h"
#include "Sercos3BringUp.h"
#include "Sercos3SlaveFixture.h"
#include "SercosDevice.h"
#include "SercosSlave.h"
#include "SercosSlaveTestSupport.h"
// Last: the runtime's result macros.
#include "CmpOrimSercos3.h"

namespace {

using S = SimSercos3Slave;

constexpr int kDiagFirmware = 214;  // the slave table's bit 11
constexpr int kDiagAddress = 205;   // bit 10

// The device and the slave point at each other: the slave gets the device at construction, and
// NewSlave then enters the slave in the device. A test that needs other options calls NewSlave
// again and keeps the bus, the controller and the device.
class SlavePhases : public S3SlaveBus {
 protected:
  void SetUp() override {
    S3SlaveBus::SetUp();
    Slaves(1);
    // Objects of the runtime are made and destroyed inside a task. InTask has finished when it
    // returns, so the next statement may use what it made.
    InTask([&] { MasterIn(); });
    InTask([&] { m_pController = std::make_unique<Sercos3TestController>(); });
    // Controller() overwrites this structure in place, so its first content is kept here for
    // TearDown.
    m_stSavedVersion = *m_pController->GetStructFWVersionRef();
    m_pDevice = std::make_unique<slavetest::TestDevice>(0x84000001);
    // Phase 2 takes firmware and identification from this bus slave. A test that clears the
    // pointer leaves an active slave with nothing to identify.
    m_pDevice->m_pSercos3Slave = slave(1);
    NewSlave(true, false, CL_SercosSlave::DEVICE_SERCOS_DRIVE);
    // Takes away the messages of the set-up, so that a test sees just its own.
    Messages();
  }
  // The version goes back while the controller still exists, since it is reached through the
  // controller. The slave goes before the device, whose raw pointer it holds.
  void TearDown() override {
    *m_pController->GetStructFWVersionRef() = m_stSavedVersion;
    InTask([&] {
      m_pSlave.reset();
      m_pDevice.reset();
      m_pController.reset();
    });
    S3SlaveBus::TearDown();
  }
  // Replaces the slave under test and with it the state a slave gathers over its run-up, such as
  // the one refusal it may let pass. The new slave is constructed before the old one is deleted,
  // and until the assignment after the task the device still points at the old one.
  void NewSlave(bool bCheckFirmware, bool bRejectBuild, CL_SercosSlave::E_SercosDeviceType eType) {
    InTask([&] {
      m_pSlave = std::make_unique<CL_SercosSlave>(0x84000001, false, "DRIVE-X", 7, bCheckFirmware, bRejectBuild, eType,
                                                  m_pDevice.get());
      m_pSlave->SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    });
    m_pDevice->m_pSercosSlave = m_pSlave.get();
  }
  // Sets the controller to 1.ucMinor.3.ucBuild. The start mode is written on each call, so a call
  // without the third argument also switches a device replacement off again.
  void Controller(uint8_t ucMinor, uint8_t ucBuild, int32_t lFdrStartMode = 0) {
    S_FWVersion& v = *m_pController->GetStructFWVersionRef();
    v.ucMajor = 1;
    v.ucMinor = ucMinor;
    v.ucThird = 3;
    v.ucFourth = ucBuild;
    m_pController->m_lFDRStartMode = lFdrStartMode;
  }
  void SlaveFirmware(int32_t lVersion, const char* pcText) {
    CL_Sercos3Slave* p = slave(1);
    p->m_lFWVersion = lVersion;
    std::snprintf(p->m_szFW_Version, sizeof p->m_szFW_Version, "%s", pcText);
  }
  // A step in a task of its own while this task moves the clock.
  template <class F>
  int32_t Run(F f) {
    // Starts at 1 so that a phase step that did not run cannot pass for the 0 of success.
    int32_t l = 1;
    InTask([&] { EXPECT_TRUE(Clocked([&] { l = f(); })); });
    return l;
  }

  std::unique_ptr<Sercos3TestController> m_pController;
  // IdentificationWithoutBusSlave relies on the version found at set-up, as it never calls
  // Controller().
  S_FWVersion m_stSavedVersion{};
  std::unique_ptr<slavetest::TestDevice> m_pDevice;
  std::unique_ptr<CL_SercosSlave> m_pSlave;
};

}  // namespace

TEST_F(SlavePhases, FirmwareCheckOfPhase2) {
  struct Case {
    uint8_t ucControllerMinor, ucControllerBuild;
    int32_t lSlave;
    const char* pcText;
    CL_SercosSlave::E_SercosDeviceType eType;
    bool bRejectBuild;
    int32_t lResult;
  };
  const auto kDrive = CL_SercosSlave::DEVICE_SERCOS_DRIVE;
  const auto kDetect = CL_SercosSlave::DEVICE_PHYSICAL_DETECTION;
  const Case kCases[] = {
      {4, 80, 1050200, "01.05.02.00", kDrive, false, -480},   // newer middle part, build 0
      {4, 80, 1050201, "01.05.02.01", kDrive, false, 0},      // a slave build number
      {4, 81, 1050200, "01.05.02.00", kDrive, false, 0},      // a controller build above 80
      {4, 80, 1040500, "01.04.05.00", kDrive, false, 0},      // same middle part
      {4, 80, 2030000, "02.03.00.00", kDrive, false, -480},   // another high part
      {4, 80, 1050200, "01.05.02.00", kDetect, false, 0},     // detection type: no version check
      {4, 80, 1040000, "01.04.00.00BLD", kDetect, true, -480},  // ... but a build text is refused
      {4, 80, 1040000, "01.04.00.00BLD", kDrive, false, 0},   // not refused without the option
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcText + std::string(" type ") + std::to_string(c.eType));
    // A fresh slave for each row, so that the version and identification checked below come from
    // this row's phase 2.
    NewSlave(true, c.bRejectBuild, c.eType);
    Controller(c.ucControllerMinor, c.ucControllerBuild);
    SlaveFirmware(c.lSlave, c.pcText);
    EXPECT_EQ(Run([&] { return m_pSlave->SercosDriverTasksPhase2(); }), c.lResult);
    // The version is taken over even when it is refused.
    EXPECT_EQ(m_pSlave->m_lFWVersion, c.lSlave);
    EXPECT_STREQ(m_pSlave->m_szFW_Version, c.pcText);
    const auto v = Messages();
    EXPECT_EQ(Has(v, c.pcText), c.lResult != 0);
  }
  // The identification is the Sercos III slave's.
  EXPECT_EQ(m_pSlave->m_uwPhysicalPosition, 1);
  EXPECT_STREQ(m_pSlave->m_szVendorDeviceId, slave(1)->m_szVendorDeviceId);
  // Without firmware check every version passes.
  NewSlave(false, true, CL_SercosSlave::DEVICE_SERCOS_DRIVE);
  // The first part 2 against the controller's 1 would be refused with the check on, as in the
  // table, and here the option to reject build texts is set as well.
  SlaveFirmware(2030000, "BLD");
  EXPECT_EQ(Run([&] { return m_pSlave->SercosDriverTasksPhase2(); }), 0);
}

// With a device replacement starting, the first refusal after
// construction, and after every phase 4 reached, lets the slave pass.
TEST_F(SlavePhases, ReplacementLetsOneRefusalPass) {
  // Start mode 1 is the only difference from the first row of the firmware table, where the same
  // versions are refused at once.
  Controller(4, 80, 1);
  SlaveFirmware(1050200, "01.05.02.00");
  EXPECT_EQ(Run([&] { return m_pSlave->SercosDriverTasksPhase2(); }), 0);
  // Nothing has changed since the call before; the allowance is simply used up.
  EXPECT_EQ(Run([&] { return m_pSlave->SercosDriverTasksPhase2(); }), -480);
  EVTPARAM_CmpOrimSercos3_TasksPhase4 r4{};
  EXPECT_EQ(Run([&] { return m_pSlave->TasksPhase4(&r4); }), 0);
  EXPECT_EQ(Run([&] { return m_pSlave->SercosDriverTasksPhase2(); }), 0);
  EXPECT_EQ(Run([&] { return m_pSlave->SercosDriverTasksPhase2(); }), -480);
}

TEST_F(SlavePhases, IdentificationWithoutBusSlave) {
  m_pDevice->m_pSercos3Slave = nullptr;
  EXPECT_EQ(Run([&] { return m_pSlave->SercosDriverTasksPhase2(); }), -480);
  EXPECT_TRUE(Has(Messages(), "int. 1"));
  // Disabled and virtual slaves show the controller's version.
  struct Case {
    int32_t lType;
    const char* pcVersion;
    const char* pcLoader;
    const char* pcId;
  };
  // The device still has no bus slave, so what is shown can only come from the controller's
  // version and the slave's own name.
  for (const Case& c : {Case{CL_SercosSlave::SLAVETYPE_DISABLED, "V01.34.01.disabled", "DRIVE_DISABLED",
                             "DRIVE-X disabled"},
                        Case{CL_SercosSlave::SLAVETYPE_VIRTUAL, "V01.34.01.virtual", "DRIVE_VIRTUAL",
                             "DRIVE-X virtual"}}) {
    m_pSlave->SetSlaveType(c.lType);
    EXPECT_EQ(Run([&] { return m_pSlave->SercosDriverTasksPhase2(); }), 0);
    EXPECT_STREQ(m_pSlave->m_szFW_Version, c.pcVersion);
    EXPECT_STREQ(m_pSlave->m_szBootloaderVersion, c.pcLoader);
    EXPECT_STREQ(m_pSlave->m_szControllerType, c.pcId);
    EXPECT_STREQ(m_pSlave->m_szVendorDeviceId, c.pcId);
    EXPECT_EQ(m_pSlave->m_lFWVersion, 1340104);
  }
}

TEST_F(SlavePhases, AddressCheckOfPhase3) {
  m_pSlave->SetType(CL_SercosSlave::ADDRESS_DRIVE);
  m_pSlave->m_ulAddress = 7;
  S::Idn list;
  list.attribute = S::kAttrList2;
  list.listMax = 20;
  // Two 16-bit addresses, low byte first: 3 and 4. The slave's own 7 is not among them. sim()
  // counts from 0 and slave() from 1, so sim(0) is the same slave.
  list.data = {3, 0, 4, 0};
  sim(0).defineIdn(S::S(274), list);
  EXPECT_EQ(Run([&] { return m_pSlave->SercosDriverTasksPhase3(); }), 0);
  // Now the list reads 3 and 7, and the slave's own address in it is refused.
  list.data = {3, 0, 7, 0};
  sim(0).defineIdn(S::S(274), list);
  EXPECT_EQ(Run([&] { return m_pSlave->SercosDriverTasksPhase3(); }), -481);
  EXPECT_TRUE(Has(Messages(), "Adr=7"));
}

// The handlers count the slave and each failing step; a refused share of
// phase 2 is one error and skips the device's phase-2 task.
TEST_F(SlavePhases, PhaseEventHandlersCount) {
  Controller(4, 80);
  SlaveFirmware(1050200, "01.05.02.00");
  // One record serves both calls, as the handlers add to the counts: after the refused and the
  // accepted run ulCount is 2 and ulErrors still 1.
  EVTPARAM_CmpOrimSercos3_TasksPhase2 r2{};
  EXPECT_EQ(Run([&] { return m_pSlave->TasksPhase2(&r2); }), -480);
  EXPECT_EQ(r2.ulCount, 1u);
  EXPECT_EQ(r2.ulErrors, 1u);
  EXPECT_EQ(r2.lLastErrorCode, -480);
  EXPECT_EQ(m_pDevice->m_lIdentCalls, 0);
  SlaveFirmware(1050201, "01.05.02.01");
  EXPECT_EQ(Run([&] { return m_pSlave->TasksPhase2(&r2); }), 0);
  EXPECT_EQ(r2.ulCount, 2u);
  EXPECT_EQ(r2.ulErrors, 1u);
  EXPECT_EQ(m_pDevice->m_lIdentCalls, 1);

  // Phase 0 forgets the run-up; its share always succeeds.
  EVTPARAM_CmpOrimSercos3_TasksPhase0 r0{};
  r0.lOldPhase = 4;
  EXPECT_EQ(Run([&] { return m_pSlave->TasksPhase0(&r0); }), 0);
  EXPECT_EQ(r0.ulCount, 1u);
  EXPECT_EQ(r0.ulErrors, 0u);
  // Phase 0 resets the type too, so the slave must be made active again before the firmware check
  // further down can refuse it.
  EXPECT_EQ(m_pSlave->m_lSlaveType, CL_SercosSlave::SLAVETYPE_NONE);
  EXPECT_EQ(m_pSlave->m_szFW_Version[0], '\0');
  EVTPARAM_CmpOrimSercos3_TasksPhase3 r3{};
  EXPECT_EQ(Run([&] { return m_pSlave->TasksPhase3(&r3); }), 0);
  EXPECT_EQ(r3.ulCount, 1u);
  EXPECT_EQ(m_pSlave->TasksPhase1(nullptr), CL_SercosSlave::ERR_NULL);

  // The additional tasks by phase.
  m_pSlave->SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
  SlaveFirmware(1050200, "01.05.02.00");
  InTask([&] { EXPECT_TRUE(Clocked([&] { m_pSlave->ExecuteAdditionalTasks(1, 2); })); });
  EXPECT_EQ(m_pSlave->GetTaskResult(), -480);
  // The task result is kept between calls: it still reads -480 after this one, and the call with 4
  // and 10 brings it back to 0.
  m_pSlave->ExecuteAdditionalTasks(1, 8);
  EXPECT_EQ(m_pSlave->GetTaskResult(), -480);
  m_pSlave->ExecuteAdditionalTasks(4, 10);
  EXPECT_EQ(m_pSlave->GetTaskResult(), 0);
}

TEST_F(SlavePhases, DefaultConnections) {
  for (bool bFixed : {true, false}) {
    QSMD_CONNECTION mdt, at;
    // The fill pattern exposes a field that ConfigureConnection leaves unwritten: the lengths
    // expected as 0 below would read 0xA5A5.
    std::memset(&mdt, 0xA5, sizeof mdt);
    std::memset(&at, 0xA5, sizeof at);
    bool bMasterFirst = true;
    EXPECT_EQ(m_pSlave->ConfigureConnection(bFixed, &mdt, &at, &bMasterFirst), 0);
    EXPECT_TRUE(bMasterFirst);
    for (const QSMD_CONNECTION* p : {&mdt, &at}) {
      EXPECT_EQ(p->usTelegramType, p == &mdt ? 1 : 2);
      EXPECT_EQ(p->usConnSetup, bFixed ? 0x8000 : 0x8010);
      EXPECT_EQ(p->usConnOption, bFixed ? 7 : 0);
      EXPECT_EQ(p->ulProdCycleTime, 1000000u);
      EXPECT_EQ(p->usAllowedLosses, 1);
      EXPECT_EQ(p->usConfigListActLength, 0);
      EXPECT_EQ(p->usConfigListMaxLength, 0);
      EXPECT_EQ(p->usLength, 0);
      EXPECT_EQ(p->usConnNumber, 0);
    }
  }
}

TEST_F(SlavePhases, IdnListsIntoAConnection) {
  S::Idn four;
  four.attribute = S::kAttrLength4;
  four.data = {0, 0, 0, 0};
  sim(0).defineIdn(S::P(1040), four);
  sim(0).setIdnAttribute(S::S(47), S::kAttrLength4);
  S::Idn list;
  list.attribute = S::kAttrList2;
  list.listMax = 8;
  sim(0).defineIdn(S::P(1041), list);
  struct Case {
    const char* pcList;
    uint16_t uwPreset;
    int32_t lResult;
    std::vector<uint32_t> vIdns;
    uint16_t uwAddedBytes;
    const char* pcText;
  };
  // An IDN packs its number in the low bits, the set from bit 12, P as bit 15, the last part from
  // bit 16 and the part before it from bit 24: P-0-1040.0.0 is 0x8000 + 0x410 = 0x8410. With
  // preset 0 each IDN adds the length its attribute gives, 4 + 4 = 8. A preset of 12 is added once
  // for the whole list, even for two IDNs. After a bad item the entries before it stay.
  const Case kCases[] = {
      {"S-0-0047.0.0;P-0-1040.0.0", 0, 2, {0x2F, 0x8410}, 8, "4;4;"},
      {"S-0-0047", 0, 0, {}, 0, "ERROR parsing IDN-List!"},
      {"S-0-0047.0.0;", 0, 1, {0x2F}, 4, "4;"},
      {"S-1-0100.255.0", 12, -1, {}, 0, "ERROR parsing IDN-List!"},
      {"S-2-0100.3.4", 12, 1, {100u | 2u << 12 | 4u << 16 | 3u << 24}, 12, ""},
      {"S-0-0047.0.0;S-0-0051.0.0", 12, 2, {0x2F, 0x33}, 12, ""},
      {"S-0-0047.0.0;T-0-0051.0.0", 12, -1, {0x2F}, 12, "ERROR parsing IDN-List!"},
      {"S-0-0047.0.0;S-0-0051", 12, -1, {0x2F}, 12, "ERROR parsing IDN-List!"},
      {"S-0-0", 0, 0, {}, 0, "ERROR parsing IDN-List!"},
      {"S-0-", 0, 0, {}, 0, ""},  // shorter than an item
      {"P-0-1041.0.0", 0, 0, {}, 0, "ERROR wrong attribute (0x50000);"},
      {"P-0-1042.0.0", 0, 0, {}, 0, "ERROR read attribute (0x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcList);
    QSMD_CONNECTION conn{};
    conn.usLength = conn.usMaxLength = 2;
    char acText[256] = {};
    EXPECT_EQ(Run([&] { return m_pSlave->AddIDNFromString(&conn, c.pcList, acText, c.uwPreset); }), c.lResult);
    // The list lengths count bytes, 4 for each IDN. The assertion stops here because the loop
    // below reads the entries.
    ASSERT_EQ(conn.usConfigListActLength, 4 * c.vIdns.size());
    EXPECT_EQ(conn.usConfigListMaxLength, 4 * c.vIdns.size());
    for (size_t i = 0; i < c.vIdns.size(); i++) EXPECT_EQ(conn.aulConfigList[i], c.vIdns[i]) << i;
    EXPECT_EQ(conn.usLength, 2 + c.uwAddedBytes);
    EXPECT_EQ(conn.usMaxLength, 2 + c.uwAddedBytes);
    // Compares only the beginning, so the code that follows "(0x" in a read error stays open.
    EXPECT_EQ(std::string(acText).rfind(c.pcText, 0), 0u) << acText;
  }

  // Appended behind the entries there; the list ends at 21 IDNs.
  QSMD_CONNECTION conn{};
  conn.aulConfigList[0] = 0x33;
  conn.usConfigListActLength = conn.usConfigListMaxLength = 4;
  std::string sLong;
  for (int i = 1; i <= 25; i++) sLong += "S-0-" + std::to_string(i) + ".0.0;";
  // Twenty of the 25 are added behind the one present, and the result counts the new ones only.
  // The length is then 21 * 4 = 84 bytes, with S-0-20 in the last place. Without a text buffer the
  // call works as well.
  EXPECT_EQ(m_pSlave->AddIDNFromString(&conn, sLong.c_str(), nullptr, 40), 20);
  EXPECT_EQ(conn.usConfigListActLength, 84);
  EXPECT_EQ(conn.aulConfigList[0], 0x33u);
  EXPECT_EQ(conn.aulConfigList[20], 20u);
  EXPECT_EQ(conn.usLength, 40);
}

// The additional lists go into both connections; the values then lie in
// the images at the connections' former lengths.
TEST_F(SlavePhases, AdditionalListsPlaceTheData) {
  sim(0).setIdnAttribute(S::S(47), S::kAttrLength4);
  sim(0).setIdnAttribute(S::S(51), S::kAttrLength4);
  std::snprintf(m_pSlave->m_szAdditionalMDTList, sizeof m_pSlave->m_szAdditionalMDTList, "S-0-0047.0.0");
  std::snprintf(m_pSlave->m_szAdditionalATList, sizeof m_pSlave->m_szAdditionalATList, "S-0-0051.0.0");
  QSMD_CONNECTION mdt{}, at{};
  // Different start lengths keep the two connections apart: 4 + 4 = 8 for the MDT and 2 + 4 = 6
  // for the AT, with the data at offsets 4 and 2.
  mdt.usLength = mdt.usMaxLength = 4;
  at.usLength = at.usMaxLength = 2;
  InTask([&] { EXPECT_TRUE(Clocked([&] { m_pSlave->AddAdditionalIDNList(&mdt, &at); })); });
  EXPECT_EQ(mdt.usLength, 8);
  EXPECT_EQ(at.usLength, 6);
  EXPECT_EQ(m_pSlave->m_pucAdditionalMDTData, reinterpret_cast<uint8_t*>(&m_pSlave->m_SendImage) + 4);
  EXPECT_EQ(m_pSlave->m_pucAdditionalATData, reinterpret_cast<uint8_t*>(&m_pSlave->m_ReceiveImage) + 2);
  EXPECT_STREQ(m_pSlave->m_szAdditionalMDTListResult, "4;");
  EXPECT_STREQ(m_pSlave->m_szAdditionalATListResult, "4;");
  // One connection missing: nothing is added.
  QSMD_CONNECTION other{};
  // Cleared first, as the call before has set it; otherwise the check at the end could not tell
  // whether this call wrote it.
  m_pSlave->m_pucAdditionalATData = nullptr;
  m_pSlave->AddAdditionalIDNList(nullptr, &other);
  EXPECT_EQ(other.usLength, 0);
  EXPECT_EQ(m_pSlave->m_pucAdditionalATData, nullptr);
}
