// The Sercos device base: binding a device to a slave the master found,
// the counts of the run-up records, the IP settings it writes to and reads
// from its slave, the diagnosis configuration and the IEC handlers, on the
// master's slave list and on slaves of the simulated bus.
#include "SercosDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AxisCtrl.h"
#include "AxisDx9.h"
#include "AxisSm.h"
#include "PS.h"
#include "Sercos3IODevice.h"
#include "Sercos3SafePLC.h"
#include "DriveOrim.h"
#include "FastDeviceReplacementManager.h"
#include "GlobalDebug.h"
#include "ObjVerwParNameContr.h"
#include "Sercos3SlaveFixture.h"
#include "SercosSlave.h"
#include "msgQLib.h"
// Last: the runtime's result macros.
#include "CmpOrimSercos3.h"

namespace {

using Sim = SimSercos3Slave;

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

// A device of its own type with a drive slave part expecting "DRIVE".
class Dev : public CL_SercosDevice {
 public:
  // The instance goes into the logical address, so ulInstance 3 gives address {0x8066, 3, 0}.
  // bDrive chooses between a TestDrive, which takes ulDriveFlags, and a plain slave part; both
  // expect "DRIVE" and carry this device as their last argument.
  explicit Dev(uint32_t ulInstance = 1, bool bDrive = false, uint32_t ulDriveFlags = 0)
      : CL_SercosDevice(S_LogicalAddress{0x8066, ulInstance, 0}, 0xE6, nullptr, 1) {
    if (bDrive) {
      auto* p = new TestDrive(GibLogAdr(), false, "DRIVE", 5, false, false, CL_SercosSlave::DEVICE_SERCOS_DRIVE,
                              this);
      p->m_ulFlags = ulDriveFlags;
      m_pSercosSlave = p;
    } else {
      m_pSercosSlave = new CL_SercosSlave(GibLogAdr(), false, "DRIVE", 5, false, false,
                                          CL_SercosSlave::DEVICE_SERCOS_DRIVE, this);
    }
    // A name container is made just when the base has none, and it has to be in place before the
    // parameters are registered. m_pOwnNames remembers that it belongs to this object; otherwise
    // it stays null and the destructor's delete does nothing.
    if (m_pObjVerwParNameContr == nullptr) m_pObjVerwParNameContr = m_pOwnNames = new CL_ObjVerwParNameContr(0xE6);
    // These become the defaults that the construction test reads back. 0xE4 is the number under
    // which the MACAddress test later reads the MAC address through LesePar.
    RegisterSercosDeviceParameters("172.20.0.5", 0xE4, false);
  }
  // The slave part and the container made by the constructor are deleted here, before the base
  // destructor runs.
  ~Dev() override {
    delete m_pSercosSlave;
    delete m_pOwnNames;
  }
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
  // Counted rather than ignored, so that ConnectTable can tell one call on a binding from no call
  // when nothing was bound.
  void TasksConnectSercosSlave() override { ++m_nConnectTasks; }
  // Answers 1 by default, so CalcIdentificationParams writes the IP settings. A test sets m_bLast
  // to 0 to hold the write back.
  int32_t IsLastSubdevice() override { return m_bLast; }

  int m_nConnectTasks = 0;
  int32_t m_bLast = 1;
  CL_ObjVerwParNameContr* m_pOwnNames = nullptr;
};

// Keeps the device pointers it is handed, without owning them, so a test can see that a device
// went to the manager instead of into a diagnosis message.
class RecordingFdr : public CL_FastDeviceReplacementManager {
 public:
  int32_t AddUnconnectedDeviceLog(CL_SercosDevice* p) override {
    m_apDevices.push_back(p);
    return 0;
  }
  std::vector<CL_SercosDevice*> m_apDevices;
};

// Notes the order of the calls in one string and answers 7, a value that differs from the -1 and 0
// the records hold beforehand, so a passed-on result can be recognised.
class RecordingAxisCtrl : public CL_AxisCtrl {
 public:
  int32_t UserSetControllerEnable() override {
    m_sCalls += "set;";
    return m_lResult;
  }
  int32_t UserResetControllerEnable() override {
    m_sCalls += "reset;";
    return m_lResult;
  }
  std::string m_sCalls;
  int32_t m_lResult = 7;
};

// Empties the diagnosis queue and returns its messages in order as "code:text", for example
// "206:Topol.Adr=2". Reading removes the messages, so a call whose result is dropped serves to
// clear the queue before the part under test. Without a diagnosis object the list is empty.
std::vector<std::string> Texts() {
  std::vector<std::string> v;
  S_DiagMessage st;
  // NO_WAIT makes the receive return at once on an empty queue; a result other than the full
  // message size ends the loop.
  while (g_pDiag != nullptr && msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st,
                                           NO_WAIT) == static_cast<ssize_t>(sizeof st)) {
    // The text field may be filled to its end without a terminator, hence strnlen with the field
    // size. Trailing blanks are padding and are cut, so that the expected texts can be written
    // without them.
    std::string s(st.acText, strnlen(st.acText, sizeof st.acText));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    v.push_back(std::to_string(st.lCode) + ":" + s);
  }
  return v;
}

// ---------------------------------------------------------------------
// Binding on the master's slave list.

class SercosDeviceConnect : public S3SlaveBus {
 protected:
  // Slaves 2 and 3 share the application type "AppB", which gives the ambiguous match, and slave 4
  // has a type that does not begin with "DRIVE", which gives the type mismatch. The closing
  // Texts() drops what the setup itself may have queued.
  void SetUp() override {
    S3SlaveBus::SetUp();
    // Topology, Sercos address, serial number, device type, application type.
    Make(1, 11, "SN-1", "DRIVE-X1", "AppA");
    Make(2, 12, "SN-2", "DRIVE-X2", "AppB");
    Make(3, 13, "SN-2", "DRIVE-X3", "AppB");
    Make(4, 14, "SN-4", "OTHER-DEVICE-TYPE", "AppC");
    Texts();
  }
  void Make(uint16_t uwTop, uint16_t uwAdr, const char* pcSerial, const char* pcType, const char* pcApp) {
    CL_Sercos3Slave* p = nullptr;
    // The slave is constructed in task context, like the devices below; the identification strings
    // are filled in before AddSlave, so the list never holds a slave without them.
    InTask([&] { p = new CL_Sercos3Slave(m_pMaster, uwTop, uwAdr, m_pMaster->GetErrorController()); });
    std::strncpy(p->m_szSerialNumberController, pcSerial, 80);
    std::strncpy(p->m_szVendorDeviceId, pcType, 40);
    std::strncpy(p->m_szApplicationType, pcApp, 40);
    ASSERT_EQ(m_pMaster->AddSlave(p), 0);
  }
  // Builds the device inside a task and hands it to the caller, who gives it back to Delete so
  // that its destructor runs in a task too.
  std::unique_ptr<Dev> NewDev(bool bDrive = false, uint32_t ulFlags = 0) {
    std::unique_ptr<Dev> p;
    InTask([&] { p = std::make_unique<Dev>(1, bDrive, ulFlags); });
    return p;
  }
  // Resetting an empty pointer does nothing, so rows without a second device can pass pOther here
  // as well.
  void Delete(std::unique_ptr<Dev>& p) {
    InTask([&] { p.reset(); });
  }
};

// Runs one device per row through PreparePhaseRunUp and ConnectSercosSlave against the same four
// slaves, then compares both sides of the binding, the counters, the messages and the matched
// marks.
TEST_F(SercosDeviceConnect, ConnectTable) {
  struct Case {
    const char* pcName;
    // 0 is virtual, 1 real, 2 disabled and 3 optional, as the counters in
    // CountsByWorkingAndIdentificationMode show.
    int32_t lWorkingMode;
    // Selects the setting that is compared: 0 controller serial number, 1 motor serial number, 2
    // topology address, 3 application type, 4 Sercos address. Mode 1 ends in "WrongIdentMode" when
    // connecting.
    int32_t lIdentMode;
    uint16_t uwTop;
    uint16_t uwAdr;
    const char* pcSerial;
    const char* pcApp;
    // Silences the messages but not the counters: the row "no connect errors" still expects one
    // slave not found.
    bool bNoConnectErrors;
    // With this set a fitting slave is marked and counted as connectable, but not bound: neither
    // the device pointer nor the working state changes.
    bool bFdrOnly;
    bool bDrive;
    // 0x20 lets the drive bind to slave 4 although its type is "OTHER-DEVICE-TYPE"; with 0 the
    // same drive is refused.
    uint32_t ulDriveFlags;
    uint16_t uwOwnedTop;  // a slave another device already owns
    // Expected.
    uint16_t uwBoundTop;  // 0: none
    // 1 for a bound slave part and 4 for one left without a slave. The replacement check expects
    // 0, because there the slave part is not given a type at all.
    int32_t lSlaveType;
    int32_t lWorkingState;
    // A wrong device type counts twice, as an error and as not found. A slave that is missing,
    // ambiguous or owned by another device counts as not found alone, and a missing optional slave
    // is not counted.
    uint32_t ulErrors, ulConnected, ulConnectable, ulNotFound;
    // The messages in the order they were queued. Long texts arrive shortened: "OTHER-DEVICE-TYPE"
    // is reported as "OTHER-DEVICE-T", its first 14 characters.
    std::vector<std::string> vTexts;
    // Topology address of the one slave that must carry m_bMatched, 0 for none. It can be set
    // without a binding, as in the replacement check with slave 2.
    uint16_t uwMatchedTop;
  };
  // Take "two matches": "AppB" fits slaves 2 and 3, so neither is bound. The device reports 221
  // for the ambiguity and then 206 for the failed search, its slave part ends as type 4,
  // ulNotFound is 1 and no slave is marked.
  const Case aCases[] = {
      {"virtual", 0, 2, 2, 0, "", "", false, false, false, 0, 0, 0, 4, 0, 0, 0, 0, 0, {}, 0},
      {"disabled", 2, 2, 2, 0, "", "", false, false, false, 0, 0, 0, 4, 0, 0, 0, 0, 0, {}, 0},
      {"topology 2", 1, 2, 2, 0, "", "", false, false, false, 0, 0, 2, 1, 1, 0, 1, 1, 0, {}, 2},
      {"Sercos address", 1, 4, 0, 11, "", "", false, false, false, 0, 0, 1, 1, 1, 0, 1, 1, 0, {}, 1},
      {"serial number", 1, 0, 0, 0, "SN-1", "", false, false, false, 0, 0, 1, 1, 1, 0, 1, 1, 0, {}, 1},
      {"motor serial number", 1, 1, 2, 0, "", "", false, false, false, 0, 0, 0, 4, 0, 0, 0, 0, 1,
       {"221:WrongIdentMode", "206:"}, 0},
      {"two matches", 1, 3, 0, 0, "", "AppB", false, false, false, 0, 0, 0, 4, 0, 0, 0, 0, 1,
       {"221:", "206:ApplicationTyp"}, 0},
      {"owned by another device", 1, 2, 2, 0, "", "", false, false, false, 0, 2, 0, 4, 0, 0, 0, 0, 1,
       {"206:Topol.Adr=2"}, 0},
      {"optional not found", 3, 2, 9, 0, "", "", false, false, false, 0, 0, 0, 4, 0, 0, 0, 0, 0, {}, 0},
      {"no connect errors", 1, 2, 9, 0, "", "", true, false, false, 0, 0, 0, 4, 0, 0, 0, 0, 1, {}, 0},
      {"Sercos address not found", 1, 4, 0, 99, "", "", false, false, false, 0, 0, 0, 4, 0, 0, 0, 0, 1,
       {"206:SercosAdr=99"}, 0},
      {"replacement check only", 1, 2, 2, 0, "", "", false, true, false, 0, 0, 0, 0, 0, 0, 0, 1, 0, {}, 2},
      {"device type differs", 1, 2, 4, 0, "", "", false, false, false, 0, 0, 0, 4, 0, 1, 0, 0, 1,
       {"217:OTHER-DEVICE-T", "206:Topol.Adr=4"}, 0},
      {"device type differs, no connect errors", 1, 2, 4, 0, "", "", true, false, false, 0, 0, 0, 4, 0, 1, 0, 0, 1,
       {}, 0},
      {"drive without type check", 1, 2, 4, 0, "", "", false, false, true, 0x20, 0, 4, 1, 1, 0, 1, 1, 0, {}, 4},
      {"drive with type check", 1, 2, 4, 0, "", "", false, false, true, 0, 0, 0, 4, 0, 1, 0, 0, 1,
       {"217:OTHER-DEVICE-T", "206:Topol.Adr=4"}, 0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    // The slaves outlive the rows. A binding left from the row before would make a slave look
    // owned by another device, and an old mark would spoil the check of m_bMatched.
    for (CL_Sercos3Slave* s = m_pMaster->ExamineSlave(0); s != nullptr; s = m_pMaster->ExNextSlave(0, s)) {
      s->m_pDevice = nullptr;
      s->m_bMatched = false;
    }
    // Fixed addresses gather in the master as well; without the reset the check of
    // GetFixSercosAddress could pass on an earlier row's entry.
    m_pMaster->ResetFixSercosAddresses();
    std::unique_ptr<Dev> pOther;
    if (c.uwOwnedTop != 0) {
      pOther = NewDev();
      // Ownership is set directly, without a connect of the other device, so the message queue and
      // the counters hold nothing but the traces of the device under test.
      m_pMaster->GetSlaveFromTAdr(c.uwOwnedTop)->m_pDevice = pOther.get();
    }
    std::unique_ptr<Dev> pDev = NewDev(c.bDrive, c.ulDriveFlags);
    Dev& d = *pDev;
    // These values replace the registered defaults, which are working mode 0, identification mode
    // 2 and topology address 1. They have to be set before PreparePhaseRunUp, which takes over the
    // working mode for the run-up.
    d.m_lWorkingMode = c.lWorkingMode;
    d.m_lIdentificationMode = c.lIdentMode;
    d.m_uwConfiguredTopologyAddress = c.uwTop;
    d.m_uwConfiguredSercosAddress = c.uwAdr;
    std::strcpy(d.m_szConfiguredSerialNumber, c.pcSerial);
    std::strcpy(d.m_szConfiguredApplicationType, c.pcApp);
    EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp prep{};
    EVTPARAM_CmpOrimSercos3_ConnectSlaves rec{};
    rec.bNoConnectErrors = c.bNoConnectErrors;
    rec.bCheckFDRDevicesOnly = c.bFdrOnly;
    // Preparing comes first because it copies the configured working mode into
    // m_lWorkingModeActive; a mode changed after that has no effect on this run-up.
    InTask([&] {
      d.PreparePhaseRunUp(&prep);
      d.ConnectSercosSlave(&rec);
    });
    CL_Sercos3Slave* pBound = c.uwBoundTop != 0 ? m_pMaster->GetSlaveFromTAdr(c.uwBoundTop) : nullptr;
    EXPECT_EQ(d.m_pSercos3Slave, pBound);
    if (pBound != nullptr) {
      // The binding has two ends, the device's slave pointer and the slave's device pointer, and
      // both must agree. The device also takes over the slave's Sercos address and application
      // type.
      EXPECT_EQ(pBound->m_pDevice, &d);
      EXPECT_EQ(d.m_uwSercosAddress, pBound->m_uwSercosAddress);
      EXPECT_STREQ(d.m_szApplicationType, pBound->m_szApplicationType);
      EXPECT_EQ(d.m_pSercosSlave->m_eDeviceType, CL_SercosSlave::DEVICE_SERCOS_DRIVE);
    }
    EXPECT_EQ(d.m_nConnectTasks, pBound != nullptr ? 1 : 0);
    EXPECT_EQ(d.m_pSercosSlave->m_lSlaveType, c.lSlaveType);
    EXPECT_EQ(d.m_lWorkingState, c.lWorkingState);
    // The device counts itself whatever the outcome, even when it is virtual or disabled.
    EXPECT_EQ(rec.ulCount, 1u);
    EXPECT_EQ(rec.ulErrors, c.ulErrors);
    EXPECT_EQ(rec.ulSlavesConnected, c.ulConnected);
    EXPECT_EQ(rec.ulSlavesConnectable, c.ulConnectable);
    EXPECT_EQ(rec.ulSlavesNotFound, c.ulNotFound);
    // This also empties the queue, so the next row starts without old messages.
    EXPECT_EQ(Texts(), c.vTexts);
    // Walks the whole slave list, so a mark on a wrong slave is noticed as well as a missing one.
    // The topology address is printed on failure.
    for (CL_Sercos3Slave* s = m_pMaster->ExamineSlave(0); s != nullptr; s = m_pMaster->ExNextSlave(0, s))
      EXPECT_EQ(s->m_bMatched, s->m_uwTopologicalAddress == c.uwMatchedTop) << s->m_uwTopologicalAddress;
    // A real or optional device identified by Sercos address reserves that address even if no
    // slave has it: address 99 is not found and must still be fixed in the master.
    if (c.lIdentMode == 4 && (c.lWorkingMode == 1 || c.lWorkingMode == 3)) {
      EXPECT_EQ(m_pMaster->GetFixSercosAddress(c.uwAdr), 1);
    }
    // The slaves stay in the list after the devices are deleted, so their pointers are cleared
    // first and never refer to a deleted device.
    for (CL_Sercos3Slave* s = m_pMaster->ExamineSlave(0); s != nullptr; s = m_pMaster->ExNextSlave(0, s))
      s->m_pDevice = nullptr;
    Delete(pDev);
    Delete(pOther);
  }
}

// "SN-X" belongs to none of the four slaves. During a replacement check the device is handed to
// the manager and stays silent, though it still counts as not found; in an ordinary connect it
// queues message 206 instead.
TEST_F(SercosDeviceConnect, ASerialNumberNotFoundInAReplacementCheckGoesToTheManager) {
  RecordingFdr fdr;
  // The global points to a local object and is set back to null right after the calls, before the
  // checks, so no later test finds a dangling manager.
  g_pFastDeviceReplacementManager = &fdr;
  std::unique_ptr<Dev> pDev = NewDev();
  pDev->m_lWorkingMode = 1;
  pDev->m_lIdentificationMode = 0;
  std::strcpy(pDev->m_szConfiguredSerialNumber, "SN-X");
  EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp prep{};
  EVTPARAM_CmpOrimSercos3_ConnectSlaves rec{};
  rec.bCheckFDRDevicesOnly = true;
  InTask([&] {
    pDev->PreparePhaseRunUp(&prep);
    pDev->ConnectSercosSlave(&rec);
  });
  g_pFastDeviceReplacementManager = nullptr;
  EXPECT_EQ(fdr.m_apDevices, std::vector<CL_SercosDevice*>{pDev.get()});
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  EXPECT_EQ(rec.ulSlavesNotFound, 1u);
  // Without a replacement check the device reports itself.
  rec = {};
  // The record was cleared, so bCheckFDRDevicesOnly is false now. Preparing is not repeated, since
  // the working mode taken over before still applies.
  InTask([&] { pDev->ConnectSercosSlave(&rec); });
  EXPECT_EQ(Texts(), std::vector<std::string>{"206:SerialNrContr"});
  Delete(pDev);
}

// Two missing preconditions: without a record there is nowhere to count, so the device queues
// message 217; without a master there is a record, and the failure is counted in ulErrors by
// connect and disconnect alike.
TEST_F(SercosDeviceConnect, ANullRecordIsReportedAndAMissingMasterCounted) {
  std::unique_ptr<Dev> pDev = NewDev();
  pDev->m_lWorkingMode = 1;
  InTask([&] { pDev->ConnectSercosSlave(nullptr); });
  EXPECT_EQ(Texts(), std::vector<std::string>{"217:STRUCT NULLPTR"});
  // The fixture still needs its master, so the pointer is put back before the checks and before
  // the device is deleted.
  CL_Sercos3* pMaster = g_pSercos3;
  g_pSercos3 = nullptr;
  EVTPARAM_CmpOrimSercos3_ConnectSlaves rec{};
  EVTPARAM_CmpOrimSercos3_DisconnectSlaves dis{};
  InTask([&] {
    pDev->ConnectSercosSlave(&rec);
    pDev->DisconnectSercosSlave(&dis);
  });
  g_pSercos3 = pMaster;
  EXPECT_EQ(rec.ulCount, 1u);
  EXPECT_EQ(rec.ulErrors, 1u);
  EXPECT_EQ(dis.ulErrors, 1u);
  EXPECT_EQ(pDev->m_pSercosSlave->m_lSlaveType, CL_SercosSlave::SLAVETYPE_VIRTUAL);
  Delete(pDev);
}

// Connects to slave 1 and disconnects again. Both ends of the binding must be null, the working
// state 0 and the slave part virtual; otherwise the slave would look occupied at the next connect.
TEST_F(SercosDeviceConnect, DisconnectReleasesTheBinding) {
  std::unique_ptr<Dev> pDev = NewDev();
  pDev->m_lWorkingMode = 1;
  pDev->m_lIdentificationMode = 2;
  pDev->m_uwConfiguredTopologyAddress = 1;
  EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp prep{};
  EVTPARAM_CmpOrimSercos3_ConnectSlaves rec{};
  EVTPARAM_CmpOrimSercos3_DisconnectSlaves dis{};
  InTask([&] {
    pDev->PreparePhaseRunUp(&prep);
    pDev->ConnectSercosSlave(&rec);
    pDev->DisconnectSercosSlave(&dis);
  });
  CL_Sercos3Slave* s = m_pMaster->GetSlaveFromTAdr(1);
  EXPECT_EQ(s->m_pDevice, nullptr);
  EXPECT_EQ(pDev->m_pSercos3Slave, nullptr);
  EXPECT_EQ(pDev->m_lWorkingState, 0);
  EXPECT_EQ(pDev->m_pSercosSlave->m_lSlaveType, CL_SercosSlave::SLAVETYPE_VIRTUAL);
  EXPECT_EQ(dis.ulSlavesDisconnected, 1u);
  // The record is cleared so that the second call's counts stand alone. Disconnecting an unbound
  // device does no harm and is counted as not connected, not as another disconnection.
  dis = {};
  InTask([&] { pDev->DisconnectSercosSlave(&dis); });
  EXPECT_EQ(dis.ulSlavesNotConnected, 1u);
  EXPECT_EQ(dis.ulSlavesDisconnected, 0u);
  Delete(pDev);
}

// The working mode decides first. Real and optional devices also count their identification mode,
// while virtual and disabled ones do not: {0, 2} raises just the virtual counter. Identification
// mode 5 is counted as real and then as an error with code -2; working mode 7 is an error with
// code -1 and counts nothing else.
TEST(SercosDevicePrepare, CountsByWorkingAndIdentificationMode) {
  struct Case {
    int32_t lWorking, lIdent;
    std::vector<uint32_t> vCounts;  // real, optional, virtual, disabled, ident 0..4, errors
    int32_t lLastError;
  } const aCases[] = {
      {1, 0, {1, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 0}, {3, 1, {0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, 0},
      {1, 2, {1, 0, 0, 0, 0, 0, 1, 0, 0, 0}, 0}, {1, 3, {1, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 0},
      {3, 4, {0, 1, 0, 0, 0, 0, 0, 0, 1, 0}, 0}, {0, 2, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 0},
      {2, 2, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 0}, {1, 5, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, -2},
      {7, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, -1},
  };
  host::runInTaskFn([&] {
    for (const Case& c : aCases) {
      Dev d;
      d.m_lWorkingMode = c.lWorking;
      d.m_lIdentificationMode = c.lIdent;
      EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp r{};
      d.PreparePhaseRunUp(&r);
      // The order must be that of vCounts. For {3, 1} this gives optional 1 and motor serial
      // number 1, with zeros elsewhere.
      const std::vector<uint32_t> v = {r.ulConfiguredReal,
                                       r.ulConfiguredOptional,
                                       r.ulConfiguredVirtual,
                                       r.ulConfiguredDisabled,
                                       r.ulIdentModeSerialNumberController,
                                       r.ulIdentModeSerialNumberMotor,
                                       r.ulIdentModeTopologyAddress,
                                       r.ulIdentModeApplicationType,
                                       r.ulIdentModeSercosAddress,
                                       r.ulErrors};
      EXPECT_EQ(v, c.vCounts) << c.lWorking << "/" << c.lIdent;
      EXPECT_EQ(r.lLastErrorCode, c.lLastError);
      EXPECT_EQ(r.ulCount, 1u);
      // Frozen for the run-up: a later change waits for the next one.
      d.m_lWorkingMode = 1;
      // Rows whose working mode is not 1 prove the freeze: after the write of 1, {3, 4} must still
      // show 3 as the active mode.
      EXPECT_EQ(d.m_lWorkingModeActive, c.lWorking);
    }
  });
}

// Uses instance 3 to show that the instance reaches the logical address, then checks the
// registered defaults, the access through parameter numbers and the refusal of a value out of
// range.
TEST(SercosDeviceConstruction, MembersAndSharedParameters) {
  host::runInTaskFn([&] {
    Dev d(3);
    EXPECT_EQ(d.GibLogAdr(), CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(S_LogicalAddress{0x8066, 3, 0}));
    EXPECT_EQ(d.m_lIecPouLogAdr, d.GibLogAdr());
    EXPECT_EQ(d.GetSercosDeviceRef(), &d);
    EXPECT_EQ(d.m_lDiagConfigFatalError, 5);
    EXPECT_STREQ(d.m_szMACAddress, "00:00:00:00:00:00");
    EXPECT_EQ(d.m_pSercos3Slave, nullptr);
    EXPECT_EQ(d.m_pAxisCtrl, nullptr);
    // The parameters' defaults.
    EXPECT_STREQ(d.m_szIPAddress, "172.20.0.5");
    EXPECT_STREQ(d.m_szSubnetmask, "255.255.252.0");
    EXPECT_STREQ(d.m_szGateway, "172.20.0.1");
    EXPECT_EQ(d.m_uwConfiguredTopologyAddress, 1);
    EXPECT_EQ(d.m_uwConfiguredSercosAddress, 100);
    EXPECT_EQ(d.m_lIdentificationMode, 2);
    EXPECT_EQ(d.m_lWorkingMode, 0);
    // The mask keeps the upper 16 bits of the logical address and clears the lower ones, which
    // then take the parameter number by OR.
    const int32_t lBase = d.GibLogAdr() & static_cast<int32_t>(0xFFFF0000u);
    int32_t l = 0;
    ASSERT_EQ(d.LesePar(lBase | CL_SercosDevice::PAR_IDENTIFICATION_MODE, &l), 0);
    EXPECT_EQ(l, 2);
    // 3 is the highest working mode accepted. The next write, 4, must fail and leave the member at
    // 3, so a refused value does not get half way in.
    l = 3;
    ASSERT_EQ(d.SchreibPar(lBase | CL_SercosDevice::PAR_WORKING_MODE, &l), 0);
    EXPECT_EQ(d.m_lWorkingMode, 3);
    l = 4;
    EXPECT_NE(d.SchreibPar(lBase | CL_SercosDevice::PAR_WORKING_MODE, &l), 0);
    EXPECT_EQ(d.m_lWorkingMode, 3);
    d.ReInitObjParMembers();
    EXPECT_EQ(d.m_uwSercosAddress, 0);
  });
}

// The device types' shared parameters with their own defaults.
template <class T>
class Typed : public T {
 public:
  // The container is assigned before RegisterBaseParameter, which enters the type's own defaults.
  // The members are reached through this-> because the base depends on the template argument and
  // its names are not looked up otherwise.
  explicit Typed(uint32_t ulType) : T(S_LogicalAddress{ulType, 1, 0}, 0xE6, nullptr, 1) {
    this->m_pObjVerwParNameContr = m_pNames = new CL_ObjVerwParNameContr(0xE6);
    this->RegisterBaseParameter();
  }
  ~Typed() override { delete m_pNames; }
  CL_ObjVerwParNameContr* m_pNames;
};

// A power supply is its own slave part.
class TypedPS : public CL_PS {
 public:
  // Takes the arguments of a slave part instead of those of a device, so the Typed template does
  // not fit. The device reference is null, since the object is both in one.
  explicit TypedPS(uint32_t ulType)
      : CL_PS(S_LogicalAddress{ulType, 1, 0}, false, "", 0, false, false, CL_SercosSlave::DEVICE_POWER_SUPPLY,
              nullptr) {
    m_pObjVerwParNameContr = m_pNames = new CL_ObjVerwParNameContr(kMaxParameter);
    RegisterBaseParameter();
  }
  ~TypedPS() override { delete m_pNames; }
  void VirtualDevice() override {}
  CL_ObjVerwParNameContr* m_pNames;
};

// Each type brings its own default address, ending in 4, 3 and 2, so that power supply, I/O device
// and safety controller do not start with the same one. The identification mode can differ too: 2
// for the supply, 0 for the I/O device.
TEST(SercosDeviceTypes, SharedParameterDefaults) {
  host::runInTaskFn([&] {
    TypedPS ps(0x8087);
    EXPECT_STREQ(ps.m_szIPAddress, "172.20.0.4");
    EXPECT_EQ(ps.m_lIdentificationMode, 2);
    Typed<CL_Sercos3IODevice> io(0x808C);
    EXPECT_STREQ(io.m_szIPAddress, "172.20.0.3");
    EXPECT_EQ(io.m_lIdentificationMode, 0);
    Typed<CL_Sercos3SafePLC> plc(0x8094);
    EXPECT_STREQ(plc.m_szIPAddress, "172.20.0.2");
    EXPECT_EQ(plc.m_lIPConfigMode, 2);
    // The safety controller's settings are never configured automatically.
    int32_t l = 0;
    // 0 is AUTOCONFIG, the mode other devices start with. It must be refused and the default 2
    // kept; the write of 1 that follows shows that the parameter as such can be written.
    EXPECT_NE(plc.SchreibPar(CL_SercosDevice::PAR_IP_CONFIG_MODE, &l), 0);
    EXPECT_EQ(plc.m_lIPConfigMode, 2);
    l = 1;
    EXPECT_EQ(plc.SchreibPar(CL_SercosDevice::PAR_IP_CONFIG_MODE, &l), 0);
    EXPECT_EQ(plc.m_lIPConfigMode, 1);
    // The MAC address under each type's own number.
    EXPECT_NE(ps.ErmittleParInstanz(CL_PS::kParMACAddress), nullptr);
    EXPECT_NE(io.ErmittleParInstanz(CL_Sercos3IODevice::kParMACAddress), nullptr);
    EXPECT_NE(plc.ErmittleParInstanz(CL_Sercos3SafePLC::kParMACAddress), nullptr);
    // Until the axes exist, their parts answer neutrally.
    CL_AxisSm sm;
    EXPECT_FALSE(sm.GetAxisReady());
    EXPECT_EQ(CL_Axis::CleanupSubdevices(), 0);
    EXPECT_EQ(CL_SercosDevice::CleanupSubdevices(), 0);
    // The replacement test sets this global for a while, so this also holds after that test has
    // run.
    EXPECT_EQ(g_pFastDeviceReplacementManager, nullptr);
  });
}

// ---------------------------------------------------------------------
// On slaves of the simulated bus.

class SercosDeviceOnBus : public S3SlaveBus {
 protected:
  void SetUp() override {
    S3SlaveBus::SetUp();
    // The order matters: Describe() changes the simulated drive, so the drive has to exist, and
    // the change has to come before the run-up reads the profiles.
    Slaves(1);
    Describe();
    // Up to the read of the timing data, which takes the slave's profiles
    // (S-0-1000): the simulated drive has the IP channel, whose settings
    // it keeps as lists of four bytes.
    InTask([&] { MasterIn(DriverRunUp::kGetTimingData); });
    // A run-up that failed leaves no slave to bind to.
    if (HasFatalFailure()) return;
    // The master calculates its own identification parameters first; the device then finds them
    // ready when it calculates its addresses.
    InTask([&] {
      m_pMaster->CalcIdentificationParams();
      m_pDev = std::make_unique<Dev>();
    });
    Bind();
    Texts();
  }
  // The device goes first, in a task, while the master and the slave it is bound to still exist.
  void TearDown() override {
    InTask([&] { m_pDev.reset(); });
    S3SlaveBus::TearDown();
  }
  // The simulated drive's description before the run-up.
  virtual void Describe() {}
  // The vendor id is overwritten with a text that begins with the expected "DRIVE", since
  // connecting compares the type. The device is then bound by topology address 1, the place of the
  // single slave.
  void Bind() {
    std::strcpy(slave(1)->m_szVendorDeviceId, "DRIVE-SIM");
    m_pDev->m_lWorkingMode = 1;
    m_pDev->m_lIdentificationMode = 2;
    m_pDev->m_uwConfiguredTopologyAddress = 1;
    EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp prep{};
    EVTPARAM_CmpOrimSercos3_ConnectSlaves rec{};
    InTask([&] {
      m_pDev->PreparePhaseRunUp(&prep);
      m_pDev->ConnectSercosSlave(&rec);
    });
    // The tests of this fixture work through this binding, so a failure here is fatal instead of
    // letting them run on an unbound device.
    ASSERT_EQ(m_pDev->m_pSercos3Slave, slave(1));
  }
  // Takes the slave away and leaves the device alive, for the checks of what its methods answer
  // without a slave.
  void Unbind() {
    EVTPARAM_CmpOrimSercos3_DisconnectSlaves rec{};
    InTask([&] { m_pDev->DisconnectSercosSlave(&rec); });
  }
  // Runs f on the device while the clock moves.
  template <class F>
  void Run(F f) {
    InTask([&] { ASSERT_TRUE(Clocked(f)); });
  }
  // The bytes as the simulated drive holds them, so the tests look at what arrived on the slave
  // and not at what the device believes it wrote. sim(0) is the drive behind slave(1).
  std::vector<uint8_t> Data(uint32_t ulIdn) { return sim(0).idnData(ulIdn); }
  // The master recalculates after the change, because the count of static addresses shifts the
  // range from which devices take their dynamic ones.
  void Static(uint16_t n) {
    m_pMaster->m_uwStaticAddressCount = n;
    InTask([&] { m_pMaster->CalcIdentificationParams(); });
  }

  std::unique_ptr<Dev> m_pDev;
};

TEST_F(SercosDeviceOnBus, AutoconfigAddresses) {
  struct Case {
    uint16_t uwStatic;
    std::vector<uint8_t> vIP;
  } const aCases[] = {{0, {172, 20, 0, 2}}, {5, {172, 20, 0, 7}}, {100, {172, 20, 0, 102}}};
  for (const Case& c : aCases) {
    Static(c.uwStatic);
    // Preset to a value that a successful call does not return, so a call that never ran does not
    // pass as success.
    int32_t r = 1;
    Run([&] { r = m_pDev->CalcIdentificationParams(); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Data(Sim::S(1020)), c.vIP) << c.uwStatic;
    EXPECT_EQ(Data(Sim::S(1021)), (std::vector<uint8_t>{255, 255, 252, 0}));
    EXPECT_EQ(Data(Sim::S(1022)), (std::vector<uint8_t>{172, 20, 0, 1}));
    EXPECT_STREQ(m_pDev->m_szGateway, "172.20.0.1");
  }
  EXPECT_EQ(Texts(), std::vector<std::string>{});
}

// When the static addresses leave no room, the device returns an error, queues message 324 and
// writes nothing. The zeros set at the start would show a write that should not have happened.
TEST_F(SercosDeviceOnBus, NoDynamicAddressLeft) {
  sim(0).setIdnData(Sim::S(1020), {0, 0, 0, 0});
  Static(1007);
  int32_t r = 0;
  Run([&] { r = m_pDev->CalcIdentificationParams(); });
  EXPECT_EQ(r, -1);
  EXPECT_EQ(Texts(), std::vector<std::string>{"324:"});
  EXPECT_EQ(Data(Sim::S(1020)), (std::vector<uint8_t>{0, 0, 0, 0}));
  // Beyond the network: 1000 static addresses and topology 10.
  Static(1000);
  CL_Sercos3Slave* pSlave = slave(1);
  // The single slave is moved to topology address 10 for one call and put back right after it,
  // since the next call must report it as "t=1".
  pSlave->m_uwTopologicalAddress = 10;
  S_NetCalculatorIPAddr net{172, 20, 0, 0}, mask{255, 255, 252, 0};
  Run([&] { r = m_pDev->SetSubdeviceIPSettings(&net, &mask); });
  pSlave->m_uwTopologicalAddress = 1;
  EXPECT_EQ(r, CL_SercosDevice::kErrBeyondNetwork);
  EXPECT_EQ(Texts(), std::vector<std::string>{"324:"});
  // The master's own call names the slave.
  Run([&] {
    char a[16], b[16], g[16];
    r = CL_SercosDevice::SetSubdeviceIPSettings(1, nullptr, slave(1), 0, 1, 0, 0, a, b, g, &net, &mask, 20);
  });
  EXPECT_EQ(r, CL_SercosDevice::kErrBeyondNetwork);
  EXPECT_EQ(Texts(), std::vector<std::string>{"324:t=1"});
  EXPECT_EQ(Data(Sim::S(1020)), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// A device that is not the last subdevice returns 0 without writing, leaving the write to the last
// one. An active finish of the configuration overrides this: m_bLast is still 0 at the second call
// and the address arrives all the same.
TEST_F(SercosDeviceOnBus, WritesOnlyForTheLastSubdeviceOrWhileFinishing) {
  sim(0).setIdnData(Sim::S(1020), {0, 0, 0, 0});
  m_pDev->m_bLast = 0;
  int32_t r = 1;
  Run([&] { r = m_pDev->CalcIdentificationParams(); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Data(Sim::S(1020)), (std::vector<uint8_t>{0, 0, 0, 0}));
  m_pDev->m_bFinishConfigurationActive = 1;
  Run([&] { r = m_pDev->CalcIdentificationParams(); });
  EXPECT_EQ(Data(Sim::S(1020)), (std::vector<uint8_t>{172, 20, 0, 2}));
}

// The three settings are written independently. The mask fails, yet address and gateway reach the
// slave and the result stays 0, so the message 326 with the setting's name is what tells of the
// failure.
TEST_F(SercosDeviceOnBus, AFailedWriteIsReportedByTheSettingsName) {
  sim(0).setIdnError(Sim::S(1021), 0x7002);
  int32_t r = 1;
  Run([&] { r = m_pDev->WriteNRTParamIDNs(); });
  EXPECT_EQ(r, 0);
  std::vector<std::string> v = Texts();
  // Searched for instead of compared with the whole list, because the failed service call may
  // queue a message of its own.
  EXPECT_NE(std::find(v.begin(), v.end(), "326:,Subnetmask"), v.end());
  EXPECT_EQ(Data(Sim::S(1020)), (std::vector<uint8_t>{172, 20, 0, 5}));
  EXPECT_EQ(Data(Sim::S(1022)), (std::vector<uint8_t>{172, 20, 0, 1}));
}

TEST_F(SercosDeviceOnBus, ManualSoftwareSettingsAreCheckedBeforeTheyAreWritten) {
  sim(0).setIdnData(Sim::S(1020), {0, 0, 0, 0});
  Static(5);
  m_pDev->m_lIPConfigMode = CL_SercosDevice::IPCONFIG_MANUALSW;
  struct Case {
    const char* pcIP;
    const char* pcGateway;
    std::vector<std::string> vTexts;
    bool bWritten;
  } const aCases[] = {
      {"172.20.0.9", "172.20.0.1", {"323:"}, false},
      {"172.20.0.4", "10.0.0.1", {"332:"}, false},
      {"172.20.0.4", "172.20.0.1", {}, true},
  };
  // The row that writes has to stay last, because the refused rows expect the zeros set at the
  // start to be still there.
  for (const Case& c : aCases) {
    std::strcpy(m_pDev->m_szIPAddress, c.pcIP);
    std::strcpy(m_pDev->m_szGateway, c.pcGateway);
    Run([&] { m_pDev->CalcIdentificationParams(); });
    EXPECT_EQ(Texts(), c.vTexts) << c.pcIP;
    const std::vector<uint8_t> vExpected =
        c.bWritten ? std::vector<uint8_t>{172, 20, 0, 4} : std::vector<uint8_t>{0, 0, 0, 0};
    EXPECT_EQ(Data(Sim::S(1020)), vExpected);
  }
  bool b1 = true, b2 = true;
  EXPECT_EQ(m_pDev->CheckIPParams(nullptr, "172.20.0.1", &b1, &b2), CL_SercosDevice::kErrNullArgument);
}

TEST_F(SercosDeviceOnBus, ManualHardwareSettingsAreReadFromTheSlave) {
  sim(0).setIdnData(Sim::S(1020), {172, 20, 0, 77});
  sim(0).setIdnData(Sim::S(1021), {255, 255, 0, 0});
  sim(0).setIdnData(Sim::S(1022), {172, 20, 0, 1});
  int32_t r = 1;
  Run([&] { r = m_pDev->ReadNRTParamIDNs(); });
  EXPECT_EQ(r, 0);
  EXPECT_STREQ(m_pDev->m_szIPAddress, "172.20.0.77");
  EXPECT_STREQ(m_pDev->m_szSubnetmask, "255.255.0.0");
  EXPECT_STREQ(m_pDev->m_szGateway, "172.20.0.1");
  // A failing gateway read is named.
  sim(0).setIdnError(Sim::S(1022), 0x1001);
  Run([&] { r = m_pDev->ReadNRTParamIDNs(); });
  EXPECT_NE(r, 0);
  std::vector<std::string> v = Texts();
  EXPECT_NE(std::find(v.begin(), v.end(), "325:Gateway"), v.end());
  // Three bytes are no address.
  sim(0).setIdnData(Sim::S(1020), {1, 2, 3});
  Run([&] { r = m_pDev->ReadNRTParamIDNs(); });
  EXPECT_EQ(r, -1);
  // A failed conversion leaves the address from the earlier read in place instead of a partial
  // one.
  EXPECT_STREQ(m_pDev->m_szIPAddress, "172.20.0.77");
}

// The configuration mode decides where a written address goes. In AUTOCONFIG it is kept as the
// boot value, in MANUALHW it is accepted and dropped, and in MANUALSW it is checked and becomes
// the current address. In all three the result is 0.
TEST_F(SercosDeviceOnBus, IPParameterWrites) {
  Dev& d = *m_pDev;
  const int32_t lPar = d.GibLogAdr() | CL_SercosDevice::PAR_IP_ADDRESS;
  char ac[16] = "172.20.0.9";
  int32_t r = 1;
  InTask([&] { r = d.SchreibPar(lPar, ac); });
  EXPECT_EQ(r, 0);
  EXPECT_STREQ(d.m_szIPAddress, "172.20.0.5");
  EXPECT_STREQ(d.m_szIPAddressBoot, "172.20.0.9");
  d.m_lIPConfigMode = CL_SercosDevice::IPCONFIG_MANUALHW;
  std::strcpy(ac, "172.20.0.10");
  InTask([&] { r = d.SchreibPar(lPar, ac); });
  EXPECT_EQ(r, 0);
  EXPECT_STREQ(d.m_szIPAddress, "172.20.0.5");
  EXPECT_STREQ(d.m_szIPAddressBoot, "172.20.0.9");
  d.m_lIPConfigMode = CL_SercosDevice::IPCONFIG_MANUALSW;
  std::strcpy(ac, "300.1.1.1");
  // 300 does not fit into one byte of an address. The write still returns 0, so the refusal shows
  // in message 152 and in the unchanged address.
  InTask([&] { r = d.SchreibPar(lPar, ac); });
  EXPECT_EQ(r, 0);
  EXPECT_STREQ(d.m_szIPAddress, "172.20.0.5");
  EXPECT_EQ(Texts(), std::vector<std::string>{"152:IPAddress"});
  std::strcpy(ac, "172.20.0.33");
  InTask([&] { r = d.SchreibPar(lPar, ac); });
  EXPECT_EQ(r, 0);
  EXPECT_STREQ(d.m_szIPAddress, "172.20.0.33");
  char acMask[16] = "255.0.255.0";
  InTask([&] { r = d.WriteSubnetmaskPar(acMask); });
  EXPECT_EQ(Texts(), std::vector<std::string>{"152:Subnetmask"});
  EXPECT_STREQ(d.m_szSubnetmask, "255.255.252.0");
  // From here on there is no slave, and the gateway write returns -1 although the text is a valid
  // address.
  Unbind();
  InTask([&] { r = d.WriteGatewayPar(ac); });
  EXPECT_EQ(r, -1);
  EXPECT_EQ(d.WriteIPAddressPar(nullptr), -1);
}

// An address written in AUTOCONFIG waits as the boot value and replaces the current one at the
// first calculation. After that m_bBootValuesWritten keeps it from overwriting later changes.
TEST_F(SercosDeviceOnBus, BootValuesAreAppliedOnceAtTheFirstCalculation) {
  Dev& d = *m_pDev;
  d.m_lIPConfigMode = CL_SercosDevice::IPCONFIG_MANUALSW;
  char ac[16] = "172.20.0.44";
  // The mode is switched for this one write, because in MANUALSW the address would become the
  // current one at once and leave no boot value to test.
  d.m_lIPConfigMode = CL_SercosDevice::IPCONFIG_AUTOCONFIG;
  InTask([&] { d.WriteIPAddressPar(ac); });
  d.m_lIPConfigMode = CL_SercosDevice::IPCONFIG_MANUALSW;
  // With 50 static addresses both .44 and .45 pass the check for manual addresses; otherwise the
  // second calculation would not write.
  Static(50);
  Run([&] { d.CalcIdentificationParams(); });
  EXPECT_STREQ(d.m_szIPAddress, "172.20.0.44");
  EXPECT_EQ(d.m_bBootValuesWritten, 1);
  // Set directly in the member. If the boot value were applied again, the address would fall back
  // to 172.20.0.44.
  std::strcpy(d.m_szIPAddress, "172.20.0.45");
  Run([&] { d.CalcIdentificationParams(); });
  EXPECT_STREQ(d.m_szIPAddress, "172.20.0.45");
  EXPECT_EQ(Data(Sim::S(1020)), (std::vector<uint8_t>{172, 20, 0, 45}));
}

TEST_F(SercosDeviceOnBus, MACAddress) {
  sim(0).setIdnData(Sim::S(1019), {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
  // Six bytes as two hex digits each with five colons make 17 characters, plus the terminator.
  char ac[18] = {};
  int32_t r = 1;
  Run([&] { r = m_pDev->ReadMACAddressPar(ac); });
  EXPECT_EQ(r, 0);
  EXPECT_STREQ(ac, "00:11:22:33:44:55");
  EXPECT_STREQ(m_pDev->m_szMACAddress, "00:11:22:33:44:55");
  sim(0).setIdnData(Sim::S(1019), {0xAA, 0xBB, 0xCC, 0xDD, 0xEE});
  Run([&] { r = m_pDev->ReadMACAddressPar(ac); });
  // Five bytes are no MAC address. The read still returns 0, and the member keeps the address of
  // the earlier good read.
  EXPECT_EQ(r, 0);
  EXPECT_STREQ(m_pDev->m_szMACAddress, "00:11:22:33:44:55");
  // Through the parameter.
  char acPar[18] = {};
  // 0xE4 is the number the test device registered for its MAC address. The slave still holds just
  // five bytes, so the text returned is the stored one.
  Run([&] { r = m_pDev->LesePar(m_pDev->GibLogAdr() | 0xE4, acPar); });
  EXPECT_EQ(r, 0);
  EXPECT_STREQ(acPar, "00:11:22:33:44:55");
  m_pDev->m_pSercosSlave->SetSlaveType(CL_SercosSlave::SLAVETYPE_VIRTUAL);
  // Called without Run because the virtual slave part is refused before any service call that
  // would need a moving clock.
  EXPECT_EQ(m_pDev->ReadMACAddressPar(ac), CL_SercosDevice::kErrSlaveNotActive);
}

// Goes from a good write to a text with three numbers, which is no address, and to a virtual slave
// part. The last check shows that the bytes of the first write survived both refusals.
TEST_F(SercosDeviceOnBus, IPIDNWritesNeedAnActiveSlavePartAndTheIPChannel) {
  int32_t r = 1;
  Run([&] { r = m_pDev->WriteNRTIPParamIDN(1020, "172.20.0.8"); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Data(Sim::S(1020)), (std::vector<uint8_t>{172, 20, 0, 8}));
  Run([&] { r = m_pDev->WriteNRTIPParamIDN(1020, "172.20.0"); });
  EXPECT_EQ(r, CL_NetCalculator::kErrNoAddress);
  m_pDev->m_pSercosSlave->SetSlaveType(CL_SercosSlave::SLAVETYPE_VIRTUAL);
  EXPECT_EQ(m_pDev->WriteNRTIPParamIDN(1020, "172.20.0.9"), CL_SercosDevice::kErrSlaveNotActive);
  EXPECT_EQ(Data(Sim::S(1020)), (std::vector<uint8_t>{172, 20, 0, 8}));
}

// A drive whose profiles (S-0-1000) leave out the IP channel: the master
// derives no IP channel for it, and its MAC and IP parameters are refused
// without a service call.
class SercosDeviceOnBusWithoutIpChannel : public SercosDeviceOnBus {
 protected:
  void Describe() override { sim(0).setIdnData(Sim::S(1000), {0x01, 0x02, 0x01, 0x03}); }
};

TEST_F(SercosDeviceOnBusWithoutIpChannel, MACAndIPParametersAreRefused) {
  // Precondition of the test: the run-up must have left the IP channel's bit clear for this slave,
  // or the refusals below would prove nothing.
  ASSERT_EQ(inst()->rPriv.aulSCPBits[0] & CL_Sercos3Slave::kScpNrt, 0u);
  sim(0).setIdnData(Sim::S(1019), {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
  sim(0).setIdnData(Sim::S(1020), {172, 20, 0, 8});
  // Forgets the writes of the run-up, so that the empty list at the end speaks for the two calls
  // of this test.
  sim(0).clearWritten();
  char ac[18] = {};
  int32_t r = 1;
  Run([&] { r = m_pDev->ReadMACAddressPar(ac); });
  EXPECT_EQ(r, CL_SercosDevice::kErrNoScpNrt);
  EXPECT_STREQ(ac, "");
  Run([&] { r = m_pDev->WriteNRTIPParamIDN(1020, "172.20.0.9"); });
  EXPECT_EQ(r, CL_SercosDevice::kErrNoScpNrt);
  EXPECT_EQ(Data(Sim::S(1020)), (std::vector<uint8_t>{172, 20, 0, 8}));
  EXPECT_TRUE(sim(0).written().empty());
}

// The sub class sits from bit 19 upwards in the configuration value, and the other bits are kept:
// 5 << 19 is 0x280000, with 0x30000 it gives 0x2B0000; 3 << 19 is 0x180000 and gives 0x1B0000. Sub
// classes 2 and 7 are refused with -4 and change nothing there.
TEST_F(SercosDeviceOnBus, DiagnosisConfiguration) {
  Sim::Idn def;
  def.attribute = Sim::kAttrLength4;
  sim(0).defineIdn(Sim::P(1003), def);
  struct Case {
    int32_t lSubClass;
    int32_t lResult;
    int64_t llAfter;
  } const aCases[] = {{2, -4, 0x30000}, {7, -4, 0x30000}, {5, 0, 0x2B0000}, {3, 0, 0x1B0000}};
  for (const Case& c : aCases) {
    // Set back for each row, so that a sub class from the row before is not mistaken for the bits
    // to be kept.
    sim(0).setIdnValue(Sim::P(1003), 0x30000);
    DiagConfigSubClassSet_struct rec{};
    rec.uwDiagNumber = 4711;
    rec.lSubClass = c.lSubClass;
    rec.Result = -1;
    Run([&] { m_pDev->DiagConfigSubClassSet(&rec); });
    EXPECT_EQ(rec.Result, c.lResult) << c.lSubClass;
    EXPECT_EQ(sim(0).idnValue(Sim::P(1003)), c.llAfter) << c.lSubClass;
    // The diagnosis number is written in the refused rows too, because it selects the entry before
    // the sub class is dealt with.
    EXPECT_EQ(sim(0).idnValue(Sim::P(1002)), 4711);
  }
  sim(0).setIdnValue(Sim::P(1003), 0x2B0000);
  // The records' pointers are 32 bits wide: values on the firmware heap.
  auto pSub = std::make_unique<int32_t>(0);
  int32_t& lSub = *pSub;
  DiagConfigSubClassRead_struct rd{};
  rd.uwDiagNumber = 17;
  ASSERT_TRUE(rd.plSubClass.set(pSub.get()));
  rd.Result = -1;
  Run([&] { m_pDev->DiagConfigSubClassRead(&rd); });
  EXPECT_EQ(rd.Result, 0);
  // Reads back the other way: 0x2B0000 shifted right by 19 gives 5, and the bits of 0x30000 fall
  // away.
  EXPECT_EQ(lSub, 5);
  // Fatal-error configuration: kept in the device, 0 reported.
  DiagConfigFatalErrorSet_struct fs{};
  fs.lValue = 3;
  fs.Result = -1;
  // Needs no moving clock, because the value stays in the device and does not travel over the
  // service channel.
  m_pDev->DiagConfigFatalErrorSet(&fs);
  EXPECT_EQ(fs.Result, 0);
  auto pFatal = std::make_unique<int32_t>(0);
  DiagConfigFatalErrorRead_struct fr{};
  ASSERT_TRUE(fr.plValue.set(pFatal.get()));
  fr.Result = -1;
  m_pDev->DiagConfigFatalErrorRead(&fr);
  EXPECT_EQ(fr.Result, 0);
  EXPECT_EQ(*pFatal, 3);
  // Channels closed, master absent, device unbound.
  DiagConfigSubClassSet_struct rec{};
  rec.lSubClass = 5;
  m_pMaster->m_bServiceChannelEnabled = false;
  m_pDev->DiagConfigSubClassSet(&rec);
  // A closed service channel answers with the same code as a missing master, so a caller cannot
  // tell the two apart.
  EXPECT_EQ(rec.Result, CL_SercosDevice::kErrNoMaster);
  m_pMaster->m_bServiceChannelEnabled = true;
  g_pSercos3 = nullptr;
  m_pDev->DiagConfigSubClassSet(&rec);
  EXPECT_EQ(rec.Result, CL_SercosDevice::kErrNoMaster);
  g_pSercos3 = m_pMaster;
  Unbind();
  // The master is back and its channel open, so the missing slave is the one reason left for the
  // refusal.
  m_pDev->DiagConfigSubClassRead(&rd);
  EXPECT_EQ(rd.Result, CL_SercosDevice::kErrNotConnected);
}

TEST_F(SercosDeviceOnBus, ServiceDataAndControllerEnable) {
  // The records' pointers are 32 bits wide: buffers on the firmware heap.
  auto pBuf = std::make_unique<uint16_t[]>(8);
  uint16_t* auw = pBuf.get();
  // The low word comes first: 0x4240 and 0x000F form 0x000F4240, which is 1000000. The length of 4
  // counts bytes, not words.
  auw[0] = 0x4240;
  auw[1] = 0x000F;
  FC_SercosWriteServiceData_struct wr{};
  wr.ulIDN = 1002;
  wr.lElement = 5;  // operation data
  ASSERT_TRUE(wr.puwData.set(auw));
  wr.uwLength = 4;
  wr.Result = -1;
  Run([&] { m_pDev->FC_SercosWriteServiceData(&wr); });
  EXPECT_EQ(wr.Result, 0);
  EXPECT_EQ(sim(0).idnValue(Sim::S(1002)), 1000000);
  // A program that gives no data writes nothing.
  FC_SercosWriteServiceData_struct wrNull = wr;
  // A copy of the good record with its pointer set to zero, so the missing data is the sole
  // difference. The slave's value must stay 1000000.
  wrNull.puwData.setRaw(0);
  Run([&] { m_pDev->FC_SercosWriteServiceData(&wrNull); });
  EXPECT_EQ(wrNull.Result, CL_Sercos3Slave::kErrNull);
  EXPECT_EQ(sim(0).idnValue(Sim::S(1002)), 1000000);
  // One zeroed buffer serves all: words 0 and 1 hold the data to write, 2 and 3 receive the read,
  // 4 and 5 the two lengths. The read words start at zero, so the values found there come from the
  // slave.
  uint16_t* auwRead = auw + 2;
  uint16_t& uwAct = auw[4];
  uint16_t& uwMax = auw[5];
  FC_SercosReadServiceData_struct rd{};
  rd.ulIDN = 1002;
  rd.lElement = 5;
  ASSERT_TRUE(rd.puwData.set(auwRead));
  rd.uwLength = 4;
  ASSERT_TRUE(rd.puwActLength.set(&uwAct));
  ASSERT_TRUE(rd.puwMaxLength.set(&uwMax));
  rd.Result = -1;
  Run([&] { m_pDev->FC_SercosReadServiceData(&rd); });
  EXPECT_EQ(rd.Result, 0);
  EXPECT_EQ(auwRead[0], 0x4240);
  EXPECT_EQ(auwRead[1], 0x000F);

  ControllerEnableSet_struct set{};
  set.Result = -1;
  m_pDev->ControllerEnableSet(&set);
  EXPECT_EQ(set.Result, -1);  // no controller-enable logic: untouched
  RecordingAxisCtrl ctrl;
  m_pDev->m_pAxisCtrl = &ctrl;
  m_pDev->ControllerEnableSet(&set);
  ControllerEnableReset_struct reset{};
  m_pDev->ControllerEnableReset(&reset);
  EXPECT_EQ(ctrl.m_sCalls, "set;reset;");
  EXPECT_EQ(set.Result, 7);
  EXPECT_EQ(reset.Result, 7);
  // The controller is a local object while the device lives until TearDown, so the pointer is
  // taken out before the test ends.
  m_pDev->m_pAxisCtrl = nullptr;

  Unbind();
  m_pDev->FC_SercosWriteServiceData(&wr);
  EXPECT_EQ(wr.Result, CL_SercosDevice::kErrNotConnected);
  // The device is unbound and the master is missing as well; kErrNoMaster shows that the master is
  // checked first. The pointer is restored before the check, since TearDown needs the master.
  g_pSercos3 = nullptr;
  m_pDev->FC_SercosReadServiceData(&rd);
  g_pSercos3 = m_pMaster;
  EXPECT_EQ(rd.Result, CL_SercosDevice::kErrNoMaster);
}

// A failed or refused service call of a bound device is reported as a
// service-channel failure of its IDN, from the device's own address.
TEST_F(SercosDeviceOnBus, FailedAndRefusedCallsAreReportedForTheBoundDevice) {
  EXPECT_EQ(slave(1)->GetDeviceLogAdr(), m_pDev->GibLogAdr());
  ASSERT_NE(m_pDev->GibLogAdr(), 0);
  auto pBuf = std::make_unique<uint16_t[]>(8);
  struct Case {
    const char* pcName;
    bool bWrite;
    uint32_t ulIDN;
    int32_t lElement;
    uint16_t uwLength;
    int32_t lResult;
    const char* pcText;
  };
  // A text holds R or W for the direction, the IDN and the error. Bit 15 of the IDN chooses the
  // letter: 17 is S0017, 0x8000 | 77 is P0077. Slave errors are given in hex, 0x1001 as 1001, and
  // negative codes in decimal, as -484.
  const Case acases[] = {
      {"IDN missing, read", false, 17, 5, 4, 0x1001, "R S0017 e 1001"},
      {"IDN missing, write", true, 0x8000u | 77u, 5, 2, 0x1001, "W P0077 e 1001"},
      {"element out of range", false, 1002, 11, 4, CL_Sercos3Slave::kErrType, "R S1002 e -464"},
      {"longer than a transfer", false, 1002, 5, 2053, -484, "R S1002 e -484"},
      {"write longer than a transfer", true, 1002, 5, 2053, -484, "W S1002 e -484"},
  };
  for (const Case& c : acases) {
    SCOPED_TRACE(c.pcName);
    int32_t lResult = 1;
    if (c.bWrite) {
      FC_SercosWriteServiceData_struct wr{};
      wr.ulIDN = c.ulIDN;
      wr.lElement = c.lElement;
      // The buffer has 16 bytes, far fewer than the 2053 of the last rows, so those calls must be
      // refused before the data is touched.
      ASSERT_TRUE(wr.puwData.set(pBuf.get()));
      wr.uwLength = c.uwLength;
      Run([&] { m_pDev->FC_SercosWriteServiceData(&wr); });
      lResult = wr.Result;
    } else {
      FC_SercosReadServiceData_struct rd{};
      rd.ulIDN = c.ulIDN;
      rd.lElement = c.lElement;
      ASSERT_TRUE(rd.puwData.set(pBuf.get()));
      rd.uwLength = c.uwLength;
      Run([&] { m_pDev->FC_SercosReadServiceData(&rd); });
      lResult = rd.Result;
    }
    EXPECT_EQ(lResult, c.lResult);
    S_DiagMessage st;
    std::vector<std::string> v;
    int nFound = 0;
    // Reads the queue itself instead of calling Texts(), because the sender's address in stSource
    // is needed too.
    while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st, NO_WAIT) ==
           static_cast<ssize_t>(sizeof st)) {
      std::string sText(st.acText, strnlen(st.acText, sizeof st.acText));
      while (!sText.empty() && sText.back() == ' ') sText.pop_back();
      v.push_back(std::to_string(st.lCode) + ":" + sText);
      // Nothing of the call says the run-up failed.
      EXPECT_NE(st.lCode, 213) << sText;
      if (sText == c.pcText) {
        ++nFound;
        EXPECT_EQ(st.lCode, 208);
        EXPECT_EQ(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(st.stSource), m_pDev->GibLogAdr());
      }
    }
    // Exactly one message must carry the expected text, while others may stand beside it. On
    // failure the whole list is printed.
    EXPECT_EQ(nFound, 1) << ::testing::PrintToString(v);
  }
  // Unbound, the slave answers for no device.
  Unbind();
  EXPECT_EQ(slave(1)->GetDeviceLogAdr(), 0);
}

// The argument picks the target: 0 prints to standard output, 1 goes to the debug log. Both give
// six lines, a rule of 43 equals signs, the four settings and the rule again, with the mode shown
// as name and number.
TEST_F(SercosDeviceOnBus, ShowIPParams) {
  testing::internal::CaptureStdout();
  m_pDev->ShowIPParams(0);
  const std::string s = testing::internal::GetCapturedStdout();
  const std::string sLine(43, '=');
  EXPECT_EQ(s, sLine + "\nIPConfigMode=AUTOCONFIG/0;\nIPAddress=\"172.20.0.5\";\nSubnetmask=\"255.255.252.0\";\n"
                       "Gateway=\"172.20.0.1\";\n" +
                   sLine + "\n");
  // Into the debug log.
  MSG_Q_ID q = msgQCreate(50, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
  MSG_Q_ID saved = CL_GlobalDebug::m_pMsgQueue;
  // A queue of the test's own replaces the global one, and module 76 is switched on at level 5, so
  // the lines can be read back here.
  CL_GlobalDebug::m_pMsgQueue = q;
  CL_GlobalDebug::SetModuleLevel(76, 1, 5);
  CL_GlobalDebug::m_bGlobalDebug = true;
  m_pDev->m_lIPConfigMode = CL_SercosDevice::IPCONFIG_MANUALSW;
  m_pDev->ShowIPParams(1);
  // The mask bit suppresses the lines.
  CL_GlobalDebug::SetModuleMask(76, 1, 0x40000000);
  m_pDev->ShowIPParams(1);
  // Mask, switch and level go back to zero and the saved queue is put back before the test's queue
  // is deleted; otherwise later debug output would go to a deleted queue.
  CL_GlobalDebug::SetModuleMask(76, 1, 0);
  CL_GlobalDebug::m_bGlobalDebug = false;
  CL_GlobalDebug::SetModuleLevel(76, 1, 0);
  CL_GlobalDebug::m_pMsgQueue = saved;
  std::vector<std::string> v;
  S_GlobalDebugMsg msg;
  while (msgQReceive(q, reinterpret_cast<char*>(&msg), sizeof msg, NO_WAIT) == static_cast<ssize_t>(sizeof msg))
    v.push_back(msg.acText);
  msgQDelete(q);
  // Six lines and not twelve: the call under the mask added none. The check is fatal because the
  // next ones index the list.
  ASSERT_EQ(v.size(), 6u);
  EXPECT_NE(v[1].find("IPConfigMode=MANUALSW/2;"), std::string::npos);
  EXPECT_NE(v[0].find(sLine), std::string::npos);
}

}  // namespace
