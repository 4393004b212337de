// The protocol firmware of the fieldbus connectors on the simulated board
// with the default card's module files: which channel each connector
// gets, the download, the connector's board and channel, the routing
// register, the diagnoses, the reattachment after a new application and
// the module texts.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CmpApp.h"
#include "CmpEventMgr.h"
#include "CmpIoMgr.h"
#include "CmpLogRecorder.h"
#include "CmpMemPool.h"
#include "CmpOrimBase.h"
#include "CmpOrimNetX.h"
#include "CmpSettings.h"
#include "CmpStubs.h"
#include "SysCpuHandling.h"
#include "SysMem.h"
#include "SysSem.h"
#include "TestCM.h"
#include "DiagTestDoubles.h"
#include "IoDrvOrim.h"
#include "NetXDriverFixture.h"
#include "ObjVerwBootStatus.h"

namespace {

using namespace netxtest;

// Gives every method of the interface a stub body, so that the double below overrides just the two
// the tests need.
struct IoMgrStub : public CmpStubObject<ICmpIoMgr, ITFID_ICmpIoMgr> {
  CMP_STUBS(CMPIOMGR_API)
};
// The I/O manager's own parameter lookup.
struct IoMgrDouble final : public IoMgrStub {
  // The lookup runs over the parameter array a Connector fills, so identifiers, lengths and flags
  // set there take effect as they would in an application.
  IoConfigParameter* IIoMgrConfigGetParameter(IoConfigConnector* p, RTS_UI32 id) override {
    return ::IoMgrConfigGetParameter(p, id);
  }
  void* IIoMgrConfigGetParameterValuePointer(IoConfigParameter* p, RTS_RESULT* pResult) override {
    return ::IoMgrConfigGetParameterValuePointer(p, pResult);
  }
};

struct SettingsStub : public CmpStubObject<ICmpSettings, ITFID_ICmpSettings> {
  CMP_STUBS(CMPSETTINGS_API)
};
struct SettingsDouble final : public SettingsStub {
  // Section and key are joined with a slash, and a second write to the same key replaces the
  // first. Only the number base of the last call is kept.
  RTS_RESULT ISettgSetIntValue(const char* pszSection, const char* pszKey, RTS_I32 iValue, int iBase) override {
    m_mValues[std::string(pszSection) + "/" + pszKey] = iValue;
    m_iBase = iBase;
    return ERR_OK;
  }
  std::map<std::string, int32_t> m_mValues;
  int m_iBase = 0;
};

// A netX connector as the application's I/O configuration holds it: the
// slot selection (absent for -1) and the board and channel that serve it.
struct Connector {
  // The parameters point into this object, so a Connector must not be copied or moved once built.
  // With a slot selection the list has three entries and the selection is a[0]; for -1 it has two
  // and a[0] is the board number.
  Connector(uint16_t uwType, int iNetX) {
    c.wType = uwType;
    c.dwFlags = 1;
    uint32_t n = 0;
    if (iNetX >= 0) {
      uwNetX = static_cast<uint16_t>(iNetX);
      Par(n++, CL_NetXDrv::kParNetXConnector, &uwNetX, 16);
    }
    Par(n++, CL_NetXDrv::kParBoardNumber, &lBoard, 32);
    Par(n++, CL_NetXDrv::kParChannelNumber, &lChannel, 32);
    c.dwNumOfParameters = n;
    c.pParameterList.set(a);
  }
  // Stores the address of the value, not the value, so what the loader writes through the
  // parameter shows up in lBoard and lChannel. uwBits becomes the parameter's length, which one
  // test shortens to 8.
  void Par(uint32_t i, uint32_t ulId, void* pv, uint16_t uwBits) {
    a[i] = IoConfigParameter{ulId, 0, 0, uwBits, PVF_POINTER, 0};
    Addr32From(pv, &a[i].dwValue);
  }
  IoConfigConnector c = {};
  IoConfigParameter a[3] = {};
  uint16_t uwNetX = 0;
  // A 77 afterwards means the loader left the number alone, while -2 is a number it wrote for a
  // connector it could not serve.
  int32_t lBoard = 77, lChannel = 77;  // untouched
};

// A diagnosis message in comparable form: the source address is turned into text and the rest is
// copied, so it outlives the message queue.
struct Diag {
  int32_t lCode;
  std::string sSource;
  uint32_t eType;
  std::string sText;
};

// Adds the diagnosis and the I/O driver object to the driver fixture and keeps what the last Load
// reported. A test calls Boot first, then New and Load for each connector; Fitting and changes to
// the module files come before Boot, which detects the board.
class NetXLoader : public NetXDriver {
 protected:
  void SetUp() override {
    NetXDriver::SetUp();
    InTask([] {
      CL_Diag::Create();
      new CL_IoDrvOrim();
    });
  }
  // The objects go in the reverse order of their creation. The boot status exists only if the test
  // called BootFinished; otherwise deleting the null pointer does nothing.
  void TearDown() override {
    InTask([] {
      delete g_pObjVerwBootStatus;
      delete g_pCIoDrvOrim;
      delete g_pDiag;
    });
    m_vConnectors.clear();
    NetXDriver::TearDown();
  }
  // The board of the card as it now is, the driver object started.
  void Boot(int hwType = 0) {
    ASSERT_NO_FATAL_FAILURE(Detect(hwType));
    // Both doubles must be in place before the first Load, which reads the slot selection through
    // one and writes the channel's setting through the other.
    m_pDrv->m_pIoMgr = &m_tIoMgr;
    m_pDrv->m_pSettings = &m_tSettings;
    ASSERT_EQ(Init(), 0);
    // Messages from the start-up are dropped, so the first Load reports only its own.
    InTask([] { diagtest::TakeMessages(); });
    // The routing writes up to here are the base from which a test counts those of its downloads.
    m_ulRoutingWrites = m_pFpga->optionModuleWrites().size();
  }
  // The vector holds pointers, so the returned reference and the addresses inside the connector
  // stay valid when later calls make the vector grow. The driver's slots point to these connectors
  // too.
  Connector& New(uint16_t uwType, int iNetX) {
    m_vConnectors.push_back(std::make_unique<Connector>(uwType, iNetX));
    return *m_vConnectors.back();
  }
  // Runs the loader in the task and then collects the output lines and diagnoses it caused. Both
  // are replaced on every call, so a test must look at them before the next Load.
  int32_t Load(Connector& t, bool bReassign = false) {
    int32_t lRet = 0;
    InTask([&] {
      lRet = m_pDrv->LoadFirmwareOnNetX(bReassign, &t.c);
      m_sLines = m_pLines->Take();
      m_vDiags.clear();
      for (const S_DiagMessage& m : diagtest::TakeMessages())
        m_vDiags.push_back({m.lCode, diagtest::adr(m.stSource), m.eMsgType, m.acText});
    });
    return lRet;
  }
  // The boot has finished: connectors are reattached from now on.
  void BootFinished() {
    InTask([] {
      new CL_ObjVerwBootStatus();
      g_pObjVerwBootStatus->SetEnd();
    });
  }
  // A channel that was never configured gives "unset" and so can't be mistaken for the value 0.
  std::string Setting(uint32_t ulBoard, uint32_t ulChannel) {
    const std::string s = "CmpHilscherCIFX/Device." + std::to_string(ulBoard) + ".Channel." +
                          std::to_string(ulChannel) + ".RecvPktInOwnTask";
    auto it = m_tSettings.m_mValues.find(s);
    return it == m_tSettings.m_mValues.end() ? "unset" : std::to_string(it->second);
  }
  // Number and text joined by a blank; a message without text gives the number and the blank, such
  // as "242 ".
  std::vector<std::string> DiagTexts() const {
    std::vector<std::string> v;
    for (const Diag& d : m_vDiags) v.push_back(std::to_string(d.lCode) + " " + d.sText);
    return v;
  }
  // Refers to the driver's live slot, so it shows later changes as well.
  const S_NetXSlot& Slot(int i) const { return *m_pDrv->m_arrptSlot[i]; }

  IoMgrDouble m_tIoMgr;
  SettingsDouble m_tSettings;
  std::vector<std::unique_ptr<Connector>> m_vConnectors;
  std::vector<Diag> m_vDiags;
  size_t m_ulRoutingWrites = 0;
};

// The default card's fitting (XQ-NE right, XQ-C left), one connector
// after the other as the boot project's configuration brings them.
TEST_F(NetXLoader, AtBootEachConnectorGetsItsModuleAndChannel) {
  // One board serves all rows, so each row starts from what the rows before it left behind and
  // their order matters.
  ASSERT_NO_FATAL_FAILURE(Boot());
  struct Row {
    uint16_t type;
    int netX;
    int32_t result;
    int32_t board, channel;  // the connector's afterwards
    uint32_t routing;
    std::vector<std::string> diags;
  };
  // The first two PROFIBUS connectors take channel 1 and then channel 0, and the routing grows
  // from 0x100 to 0x101. The third finds both taken, gets -10 and has -2 written to its numbers.
  // Type 34 fails on the fitted module, type 99 returns 1 without a diagnosis, and selection 4
  // lies past the last slot, 3. The rows that fail leave the routing as it was.
  const Row kRows[] = {
      {32, 0, 0, 0, 1, 0x100, {}},
      {32, 0, 0, 0, 0, 0x101, {}},
      {32, 0, -10, -2, -2, 0x101, {"307 netX schon belegt"}},
      {66, 2, 0, 1, 0, 0x101, {}},
      {34, 3, -10, 77, 77, 0x101, {"236 XQ-P"}},
      {99, 0, 1, 77, 77, 0x101, {}},
      {32, 4, -11, 77, 77, 0x101,
       {"307 ungültiger Parameterwert für netXConnector", "307 Parameter netXConnector konnte nicht gelesen werden"}},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(std::to_string(r.type) + "," + std::to_string(r.netX));
    Connector& t = New(r.type, r.netX);
    EXPECT_EQ(Load(t), r.result);
    EXPECT_EQ(t.lBoard, r.board);
    EXPECT_EQ(t.lChannel, r.channel);
    // Checked after every row, so a refused connector that still changed the register would show.
    EXPECT_EQ(m_pFpga->optionModule(), r.routing);
    EXPECT_EQ(DiagTexts(), r.diags);
  }
  EXPECT_EQ(m_pOnboard->moduleOn(1), "dpm_xc2.nxo");
  EXPECT_EQ(m_pOnboard->moduleOn(0), "dpm_xc0.nxo");
  EXPECT_EQ(m_pRight->moduleOn(0), "ecs.nxo");
  // Slot 1 belongs to the first row and slot 0 to the second; the refused third row must not have
  // replaced either.
  EXPECT_EQ(Slot(1).uwFieldbusType, 32);
  EXPECT_EQ(Slot(1).pConnector, &m_vConnectors[0]->c);
  EXPECT_EQ(Slot(0).uwFieldbusType, 32);
  EXPECT_EQ(Slot(2).uwFieldbusType, 66);
  EXPECT_EQ(Slot(2).ulBoardNumber, 1u);
  EXPECT_EQ(Slot(3).uwFieldbusType, 0);
  // A download at boot does not mark a slot as used. The mark belongs to the reattachment, which
  // would otherwise find every slot taken.
  for (int i = 0; i < 4; i++) EXPECT_EQ(Slot(i).bUsed, 0);
  // PROFIBUS channels get 0 here, whereas the CAN test expects 1 for its channel.
  EXPECT_EQ(Setting(0, 1), "0");
  EXPECT_EQ(Setting(0, 0), "0");
  EXPECT_EQ(m_tSettings.m_iBase, 10);
  // The option module missing: for the controller, with its name.
  Connector& t = New(34, 3);
  Load(t);
  // Load emptied the list first, so this is the message of the second attempt alone, though the
  // row above reported the same.
  ASSERT_EQ(m_vDiags.size(), 1u);
  EXPECT_EQ(m_vDiags[0].sSource, diagtest::adr(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(0x3A010000)));
  EXPECT_EQ(m_vDiags[0].eType, 1u);
  // The Ethernet protocol's routing only where the on-board netX runs it.
  EXPECT_EQ(m_pFpga->optionModuleWrites().size(), m_ulRoutingWrites + 2);
  // After a download the channel stays open with its DMA on.
  InTask([&] {
    CIFXHANDLE h = nullptr;
    // The state is read through a handle opened just for this. The test itself never switches DMA
    // on, so ON can only come from the download.
    ASSERT_EQ(xChannelOpen(nullptr, const_cast<char*>("PCI-netX"), 1, &h), 0);
    uint32_t ulState = 0;
    EXPECT_EQ(xChannelDMAState(h, CIFX_DMA_STATE_GETSTATE, &ulState), 0);
    EXPECT_EQ(ulState, CIFX_DMA_STATE_ON);
    xChannelClose(h);
  });
}

// Each case gets a new board, unlike the test before; only the connectors within one case build on
// each other.
TEST_F(NetXLoader, OnFreshBoardsTheSlotSelectionAndFittingDecide) {
  struct Case {
    const char* what;
    const char* fitting;  // null: the default card's
    std::vector<std::pair<uint16_t, int>> connectors;
    int32_t result;  // of the last
    int32_t board, channel;
    uint32_t routing;
    const char* device;  // the chip that runs the last module, and the module
    const char* module;
    std::vector<std::string> diags;
  };
  // Selection 3 leads to different chips: an XQ-P is served by channel 1 of the on-board netX with
  // routing 0x300, while an XQ-NE has a netX of its own, which becomes board 1 and leaves the
  // routing at 0. In the last case the two PROFIBUS modules hold both channels, so the Ethernet
  // module is refused and 0x101 stays.
  const Case kCases[] = {
      {"PROFINET controller on board", nullptr, {{80, 0}}, 0, 0, 0, 0x55, "netX on-board", "nx100pnm.nxo", {}},
      {"PROFIBUS on an XQ-P left", "[Left]\nModule = XQ-P\n", {{32, 3}}, 0, 0, 1, 0x300, "netX on-board", "dpm_xc2.nxo",
       {}},
      {"EtherNet/IP scanner on the only XQ-NE, left", "[Left]\nModule = XQ-NE\n", {{100, 3}}, 0, 1, 0, 0,
       "netX XQ-NE left", "nx100eim.nxo", {}},
      {"Ethernet after two PROFIBUS", nullptr, {{32, 0}, {32, 0}, {80, 0}}, -10, -2, -2, 0x101, "netX on-board",
       "dpm_xc0.nxo", {"307 DownLoadModule ERROR", "307 Channel schon belegt"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Ends the board of the case before, or the one the test started with, and builds a new one.
    // The fitting has to follow SetUp and precede Boot to be seen by the detection.
    TearDown();
    SetUp();
    if (c.fitting != nullptr) Fitting(c.fitting);
    ASSERT_NO_FATAL_FAILURE(Boot());
    Connector* pLast = nullptr;
    int32_t lRet = 0;
    // Only the last connector's result is checked; the earlier ones just occupy channels.
    for (auto [type, netX] : c.connectors) {
      pLast = &New(type, netX);
      lRet = Load(*pLast);
    }
    EXPECT_EQ(lRet, c.result);
    EXPECT_EQ(pLast->lBoard, c.board);
    EXPECT_EQ(pLast->lChannel, c.channel);
    EXPECT_EQ(m_pFpga->optionModule(), c.routing);
    SimNetX* pChip = m_board->chip<SimNetX>(c.device);
    ASSERT_NE(pChip, nullptr);
    // A refused connector has channel -2, so channel 0 is looked at instead: it must still run the
    // module loaded there before, dpm_xc0.nxo.
    EXPECT_EQ(pChip->moduleOn(c.channel < 0 ? 0 : static_cast<uint32_t>(c.channel)), c.module);
    EXPECT_EQ(DiagTexts(), c.diags);
  }
}

// Hardware type 1 has no routing register: the module runs all the same.
TEST_F(NetXLoader, WithoutARoutingRegisterNothingIsRouted) {
  // With hardware type 0 the same fitting and connector give a routing of 0x300.
  Fitting("[Left]\nModule = XQ-P\n");
  ASSERT_NO_FATAL_FAILURE(Boot(1));
  // The precondition of this test: without it the empty write list at the end would prove nothing.
  ASSERT_EQ(g_pQuorvanePCFpga->m_pOptionModuleReg, nullptr);
  Connector& t = New(32, 3);
  EXPECT_EQ(Load(t), 0);
  EXPECT_EQ(t.lChannel, 1);
  EXPECT_EQ(m_pOnboard->moduleOn(1), "dpm_xc2.nxo");
  // No write at all is expected, not merely a register that reads zero.
  EXPECT_TRUE(m_pFpga->optionModuleWrites().empty());
}

TEST_F(NetXLoader, AMissingOrOversizedModuleFileIsADownloadError) {
  struct Case {
    const char* what;
    const char* file;
    size_t bytes;  // 0: the file removed
    uint16_t type;
    int32_t board, channel;
    std::vector<std::string> diags;
  };
  // Both PROFIBUS failures leave the connector's numbers at 77, but the EtherCAT failure writes -2
  // to them. The PROFIBUS connector asks for dpm_xc2.nxo because the first one on a fresh board
  // goes to channel 1. The oversized file has 1048577 bytes, one more than 1 MiB.
  const Case kCases[] = {
      {"PROFIBUS, file missing", "dpm_xc2.nxo", 0, 32, 77, 77,
       {"307 File konnte nicht gefunden werden", "307 DownLoadModule ERROR", "242 "}},
      {"EtherCAT, file missing", "ecs.nxo", 0, 66, -2, -2,
       {"307 File konnte nicht gefunden werden", "307 DownLoadModule ERROR", "307 Channel schon belegt"}},
      // One byte more than the on-board netX's module memory: refused
      // before it is read.
      {"PROFIBUS, file larger than the card takes", "dpm_xc2.nxo", (1u << 20) + 1, 32, 77, 77,
       {"307 DownLoadModule ERROR", "242 "}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // The file is changed before Boot, so the loader finds it missing or too large from the start.
    // The fill byte has no meaning, as the size alone decides.
    if (c.bytes == 0)
      fs::remove(Firmware(c.file));
    else
      Save(Firmware(c.file), std::vector<uint8_t>(c.bytes, 0xA5));
    ASSERT_NO_FATAL_FAILURE(Boot());
    Connector& t = New(c.type, c.type == 66 ? 2 : 0);
    const int32_t lRet = Load(t);
    EXPECT_NE(lRet, 0);
    EXPECT_EQ(t.lBoard, c.board);
    EXPECT_EQ(t.lChannel, c.channel);
    EXPECT_EQ(DiagTexts(), c.diags);
    // A failed download must leave neither a routing nor a fieldbus type behind, or the slot would
    // look occupied to the next connector.
    EXPECT_EQ(m_pFpga->optionModule(), 0u);
    for (int i = 0; i < 4; i++) EXPECT_EQ(Slot(i).uwFieldbusType, 0);
    if (c.bytes != 0) {
      // The driver's own error comes back unchanged, and no module may run on the channel.
      EXPECT_EQ(lRet, CIFX_FILE_LOAD_INSUFF_MEM);
      EXPECT_EQ(m_pOnboard->moduleOn(1), "");
    }
  }
}

// Without the parameter, or with one too small for its 16 bits, or one
// that holds its value in place instead of pointing to it.
TEST_F(NetXLoader, AConnectorWithoutAReadableSlotSelectionIsRefused) {
  ASSERT_NO_FATAL_FAILURE(Boot());
  // The cases come in pairs, type 32 for even and 66 for odd numbers: 0 and 1 lack the parameter,
  // 2 and 3 have it with 8 bits, 4 and 5 hold the value in place. Case 3, for example, is a type
  // 66 connector with a length of 8.
  for (int iCase = 0; iCase < 6; iCase++) {
    SCOPED_TRACE(iCase);
    Connector& t = New(iCase % 2 == 0 ? 32 : 66, iCase < 2 ? -1 : 0);
    // The test for 4 has to come first, since cases 4 and 5 also satisfy the one for 2.
    if (iCase >= 4) t.a[0].dwFlags = PVF_VALUE;
    else if (iCase >= 2) t.a[0].wLen = 8;
    EXPECT_EQ(Load(t), -11);
    // One message only, whereas a readable but invalid selection such as 4 gives two.
    EXPECT_EQ(DiagTexts(), std::vector<std::string>{"307 Parameter netXConnector konnte nicht gelesen werden"});
    EXPECT_EQ(t.lBoard, 77);
  }
  EXPECT_EQ(m_pOnboard->moduleOn(0), "");
  EXPECT_EQ(m_pOnboard->moduleOn(1), "");
}

TEST_F(NetXLoader, ACanConnectorGetsItsChannelThroughThePointers) {
  ASSERT_NO_FATAL_FAILURE(Boot());
  Connector& t = New(15, 0);
  // Start values the loader must replace: 9 turns into board 0 and channel 1, which shows that
  // both pointers were written.
  short sBoard = 9, sChannel = 9;
  unsigned int uiNetId = 3;
  int32_t lRet = -1;
  InTask([&] {
    // The last two arguments ask for a first configuration and for no reattachment, so the module
    // is downloaded.
    lRet = m_pDrv->LoadCANFirmwareOnNetX(&t.c, &sBoard, &sChannel, &uiNetId, true, false);
    m_sLines = m_pLines->Take();
  });
  EXPECT_EQ(lRet, 0);
  EXPECT_EQ(sBoard, 0);
  EXPECT_EQ(sChannel, 1);
  // The numbers reach the connector's own parameters as well as the caller's variables.
  EXPECT_EQ(t.lBoard, 0);
  EXPECT_EQ(t.lChannel, 1);
  // The same channel as for a first PROFIBUS connector, but with the CAN module, routing 0x200 and
  // a setting of 1.
  EXPECT_EQ(m_pOnboard->moduleOn(1), "com_xc2.nxo");
  EXPECT_EQ(m_pFpga->optionModule(), 0x200u);
  EXPECT_EQ(Setting(0, 1), "1");
  EXPECT_EQ(Slot(1).uwFieldbusType, 15);

  // Without a first configuration only a CAN channel's numbers are
  // written, and no module is loaded.
  Connector& u = New(15, 0);
  sBoard = 0;
  // Now the caller's numbers are the input. Of these channels only 1 is accepted and written to
  // the connector; for 0, 7 and -3 it keeps its 77, yet the call still returns 0.
  for (short sAsk : {0, 1, 7, -3}) {
    sChannel = sAsk;
    InTask([&] { lRet = m_pDrv->LoadCANFirmwareOnNetX(&u.c, &sBoard, &sChannel, &uiNetId, false, false); });
    EXPECT_EQ(lRet, 0);
    EXPECT_EQ(u.lChannel, sAsk == 1 ? 1 : 77) << sAsk;
    // Back to the start value, or the 1 would still be there when 7 and -3 are checked.
    if (sAsk == 1) u.lChannel = 77;
  }
  EXPECT_EQ(m_pOnboard->moduleOn(0), "");
}

TEST_F(NetXLoader, ANewApplicationReattachesToTheModulesLoadedAtBoot) {
  ASSERT_NO_FATAL_FAILURE(Boot());
  // The state at boot: a runs on channel 1 and b on channel 0 of board 0, e on board 1.
  Connector& a = New(32, 0);
  Connector& b = New(32, 0);
  Connector& e = New(66, 2);
  ASSERT_EQ(Load(a), 0);
  ASSERT_EQ(Load(b), 0);
  ASSERT_EQ(Load(e), 0);
  // Kept to show at the end that no reattachment touched the register.
  const uint32_t ulRouting = m_pFpga->optionModule();
  BootFinished();
  // Frees the slots for a new round and sets the flag that the first reattachment clears. Without
  // it the slots taken in an earlier round would count as occupied.
  m_pDrv->CleanUsedChannel();
  EXPECT_TRUE(m_pDrv->m_bFirstReassign);

  // These stand for the new application's connectors, at new addresses, so they can only be
  // matched to the slots by type and selection.
  Connector& a2 = New(32, 0);
  Connector& b2 = New(32, 1);
  Connector& e2 = New(66, 2);
  Connector& c2 = New(34, 0);
  EXPECT_EQ(Load(a2, true), 0);
  EXPECT_EQ(a2.lChannel, 1);  // the first download's slot
  EXPECT_EQ(a2.lBoard, 0);
  EXPECT_FALSE(m_pDrv->m_bFirstReassign);
  // b2 selects slot 1 but gets channel 0, because a2 already took channel 1 over. For the two
  // on-board slots the order of the calls decides, as it did at boot.
  EXPECT_EQ(Load(b2, true), 0);
  EXPECT_EQ(b2.lChannel, 0);
  EXPECT_EQ(Load(e2, true), 0);
  EXPECT_EQ(e2.lBoard, 1);
  EXPECT_EQ(e2.lChannel, 0);
  EXPECT_EQ(Slot(0).bUsed, 1);
  EXPECT_EQ(Slot(1).bUsed, 1);
  EXPECT_EQ(Slot(2).bUsed, 1);
  // The slot now points to the new connector, not to a, which belongs to the application before.
  EXPECT_EQ(Slot(1).pConnector, &a2.c);
  // All three connectors matched a loaded module, so no restart is needed up to here.
  EXPECT_FALSE(g_pCIoDrvOrim->m_bResetRelevant);
  // Another module type: only the request for a restart.
  EXPECT_EQ(Load(c2, true), 0);
  // The call returns 0 although the connector gets no channel; the untouched 77 and the restart
  // flag are the only signs.
  EXPECT_EQ(c2.lBoard, 77);
  EXPECT_EQ(c2.lChannel, 77);
  EXPECT_TRUE(g_pCIoDrvOrim->m_bResetRelevant);
  // A slot already taken asks for the restart too.
  g_pCIoDrvOrim->m_bResetRelevant = false;
  // Same type and selection as e2, whose slot has bUsed set, so there is nothing left to attach
  // to.
  Connector& e3 = New(66, 2);
  EXPECT_EQ(Load(e3, true), 0);
  EXPECT_EQ(e3.lBoard, 77);
  EXPECT_TRUE(g_pCIoDrvOrim->m_bResetRelevant);
  // Neither the reattachments nor the two refusals wrote a routing or a diagnosis.
  EXPECT_EQ(m_pFpga->optionModule(), ulRouting);
  EXPECT_TRUE(m_vDiags.empty());

  // The CAN driver's reattachment returns the numbers.
  m_pDrv->CleanUsedChannel();
  // The type is changed by hand as if CAN had been loaded at boot. The PROFIBUS module stays on
  // the channel, so the last check can tell whether anything was downloaded.
  m_pDrv->m_arrptSlot[1]->uwFieldbusType = 15;
  Connector& n = New(15, 0);
  short sBoard = 5, sChannel = 5;
  unsigned int uiNetId = 1;
  // Both flags are set, and the reattachment wins over the first configuration: 5 and 5 become
  // board 0 and channel 1.
  InTask([&] { m_pDrv->LoadCANFirmwareOnNetX(&n.c, &sBoard, &sChannel, &uiNetId, true, true); });
  EXPECT_EQ(sBoard, 0);
  EXPECT_EQ(sChannel, 1);
  EXPECT_EQ(n.lChannel, 1);
  EXPECT_EQ(m_pOnboard->moduleOn(1), "dpm_xc2.nxo");  // nothing downloaded
}

TEST_F(NetXLoader, TheModuleTextsNameTheFittedModulesAndTheirVersions) {
  ASSERT_NO_FATAL_FAILURE(Boot());
  std::string sVersion;
  InTask([&] {
    CHANNEL_INFORMATION t = {};
    // Module only puts the file on the channel. The slots stay empty and are filled by hand below,
    // which lets one loaded module be shown under several types.
    ASSERT_EQ(Module("XQ-NE_R", "ecs.nxo", 0), 0);
    ASSERT_EQ(xDriverEnumChannels(m_hDriver, 1, 0, sizeof t, &t), 0);
    // The expected version is read from the channel itself, so the test doesn't depend on the
    // version in the module file.
    sVersion = std::to_string(t.usFWMajor) + "." + std::to_string(t.usFWMinor) + "." + std::to_string(t.usFWBuild) +
               "." + std::to_string(t.usFWRevision);
  });
  // A reference into the driver, so each change of the type takes effect in the next OptText.
  S_NetXSlot& r = *m_pDrv->m_arrptSlot[2];
  r.uwFieldbusType = 66;
  r.ulBoardNumber = 1;
  EXPECT_EQ(m_pDrv->OptText(2), "XQ-NE" + sVersion);
  r.uwFieldbusType = 80;
  EXPECT_EQ(m_pDrv->OptText(2), "XQ-NE/ PNC=" + sVersion);
  EXPECT_EQ(m_pDrv->OptText(3), "XQ-C");
  // Without a module there is no text at all, not even a name.
  m_pDrv->m_arrptSlot[3]->ucModuleType = CL_NetXDrv::kModuleNone;
  EXPECT_EQ(m_pDrv->OptText(3), "");

  // The on-board channels' parts go onto the controller's own text, once.
  std::string sPbm, sCan;
  ASSERT_EQ(Module("PCI-netX", "dpm_xc0.nxo", 0), 0);
  ASSERT_EQ(Module("PCI-netX", "com_xc2.nxo", 1), 0);
  InTask([&] {
    // Channel 0 carries the PROFIBUS module and channel 1 the CAN module, in the order in which
    // their parts appear in the text.
    for (uint32_t ch : {0u, 1u}) {
      CHANNEL_INFORMATION t = {};
      ASSERT_EQ(xDriverEnumChannels(m_hDriver, 0, ch, sizeof t, &t), 0);
      (ch == 0 ? sPbm : sCan) = std::to_string(t.usFWMajor) + "." + std::to_string(t.usFWMinor) + "." +
                                std::to_string(t.usFWBuild) + "." + std::to_string(t.usFWRevision);
    }
  });
  m_pDrv->m_arrptSlot[0]->uwFieldbusType = 32;
  m_pDrv->m_arrptSlot[1]->uwFieldbusType = 15;
  const std::string sOwn = "FPGA=0102/CPU=6";
  const std::string sFull = sOwn + "/PBM=" + sPbm + "/CAN=" + sCan;
  std::string s;
  InTask([&] { s = m_pDrv->ControllerType1Text(sOwn.c_str()); });
  EXPECT_EQ(s, sFull);
  // The text produced before goes in again, as when it is read back; the parts must not be added a
  // second time.
  InTask([&] { s = m_pDrv->ControllerType1Text(s.c_str()); });
  EXPECT_EQ(s, sFull);
  // The controller wrote a new text of its own: the parts go onto that.
  InTask([&] { s = m_pDrv->ControllerType1Text("FPGA=0103"); });
  EXPECT_EQ(s, "FPGA=0103/PBM=" + sPbm + "/CAN=" + sCan);
  // Cut at 255 characters.
  const std::string sLong(250, 'x');
  // 250 characters and the five of "/PBM=" make exactly 255, so the text ends at the equals sign;
  // the version and the whole CAN part are lost.
  InTask([&] { s = m_pDrv->ControllerType1Text(sLong.c_str()); });
  EXPECT_EQ(s, (sLong + "/PBM=" + sPbm).substr(0, 255));
  // A long option text is cut at 31.
  r.uwFieldbusType = 80;
  // Only an upper limit, because the length depends on the version read from the module.
  EXPECT_LE(m_pDrv->OptText(2).size(), 31u);

  // Without the driver open: the module's name alone, ControllerType1
  // kept.
  InTask([&] { xDriverClose(m_pDrv->m_hDriver); });
  // The handle closed above must not be used again, and the null pointer marks the driver as not
  // open.
  m_pDrv->m_hDriver = nullptr;
  // The slot still has type 80, but without a version to show the "/ PNC=" part is dropped with
  // it.
  EXPECT_EQ(m_pDrv->OptText(2), "XQ-NE");
  InTask([&] { s = m_pDrv->ControllerType1Text(sOwn.c_str()); });
  EXPECT_EQ(s, sOwn);
}

// The loader component's runtime log.
struct LogLines final : public CmpLogRecorder {
  // Keeps only the lines of the loader component. The other runtime components log here too and
  // would upset the exact comparisons.
  void Record(RTS_HANDLE, CMPID id, int, RTS_RESULT, int, const char* pszText) override {
    if (id == CMPID_CmpOrimNetX) m_vLines.push_back(pszText);
  }
  // Hands over the lines and leaves the list empty, so each check sees only what was logged since
  // the last one.
  std::vector<std::string> Take() {
    std::vector<std::string> v;
    v.swap(m_vLines);
    return v;
  }
  std::vector<std::string> m_vLines;
};
// Static because the creation functions below are plain functions without access to a fixture.
// They outlive a test, which is why Start empties the log and the settings.
LogLines s_tLog;
IoMgrDouble s_tIoMgr;
SettingsDouble s_tSettings;
// Hands out the given object itself, not a new one, so the test and the component work on the same
// double. A caller that passes no result pointer is served as well.
template <class T>
IBase* Give(T* p, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return p;
}
IBase* CreateLog(CLASSID, RTS_RESULT* pResult) { return Give(&s_tLog, pResult); }
IBase* CreateIoMgr(CLASSID, RTS_RESULT* pResult) { return Give(&s_tIoMgr, pResult); }
IBase* CreateSettings(CLASSID, RTS_RESULT* pResult) { return Give(&s_tSettings, pResult); }

// The loader component on the board, with the runtime's event manager:
// the events it follows are created and posted as their owners do.
class NetXEvents : public NetXLoader {
 protected:
  // The component leaves through its exit hook while the simulated board still exists; the base
  // class takes the board down afterwards. Clearing the global pointer keeps the next test from
  // seeing this one's driver.
  void TearDown() override {
    InTask([] { testcm::CallHook(CH_EXIT, 0, 0, true); });
    g_pNetXDrv = nullptr;
    NetXLoader::TearDown();
  }
  // The component's start-up up to CH_INIT_COMM; the application
  // manager's, the I/O manager's and the main component's events exist
  // before it opens them.
  void Start() {
    ASSERT_NO_FATAL_FAILURE(Detect(0));
    m_pDrv.reset();  // the component makes its own
    // Removes what an earlier test left in the static doubles.
    s_tLog.Take();
    s_tSettings.m_mValues.clear();
    InTask([&] {
      testcm::Reset();
      testcm::AddClass(CLASSID_CCmpLog, CreateLog);
      testcm::AddClass(CLASSID_CCmpIoMgr, CreateIoMgr);
      testcm::AddClass(CLASSID_CCmpSettings, CreateSettings);
      // The loader component comes last, after the memory, semaphore and event components it runs
      // on.
      ASSERT_EQ(testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, SysCpuHandling__Entry,
                              CmpEventMgr__Entry, CmpOrimNetX__Entry}),
                ERR_OK);
      testcm::CallHook(CH_INIT_SYSTEM);
      testcm::CallHook(CH_INIT);
      // These events need the event manager, so they can't be created before the hooks above, and
      // they must exist before the hooks below. They are kept by identifier for the tests to post.
      for (RTS_UI32 ul : {EVT_PrepareReset, EVT_ResetDone, EVT_PrepareDownload, EVT_DownloadDone})
        m_mApp[ul] = EventCreate(ul, CMPID_CmpApp, nullptr);
      m_hIoMgr = EventCreate(EVT_PrepareUpdateConfiguration, CMPID_CmpIoMgr, nullptr);
      m_hPhase5 = EventCreate(CL_CmpOrimBase::kEvtAfterSetParFirst, CL_CmpOrimBase::kProviderOrim, nullptr);
      testcm::CallHook(CH_INIT2);
      testcm::CallHook(CH_INIT3);
      testcm::CallHook(CH_INIT_COMM);
    });
    // Drops the start-up output, so a test sees only its own.
    m_pLines->Take();
  }
  // The component's callback has run by the time this returns, so a test can check the log and the
  // connectors right away.
  void Post(RTS_HANDLE h, void* pParam) {
    InTask([&] {
      EventPost2(h, 1, 1, pParam);
      m_sLines = m_pLines->Take();
    });
  }

  std::map<RTS_UI32, RTS_HANDLE> m_mApp;
  RTS_HANDLE m_hIoMgr = RTS_INVALID_HANDLE;
  RTS_HANDLE m_hPhase5 = RTS_INVALID_HANDLE;
};

TEST_F(NetXEvents, TheCardDriversEventIsFollowedFromItsCreationAndLoadsTheModules) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NE(g_pNetXDrv, nullptr);
  EXPECT_EQ(g_pNetXDrv->m_pIoMgr, &s_tIoMgr);
  // The card driver's event does not exist yet; the component has to notice its creation later.
  EXPECT_EQ(s_hEventBeforeCheckFirmware, RTS_INVALID_HANDLE);
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  // Nothing but the creation happens here, and that alone makes the component attach itself and
  // keep the handle.
  InTask([&] { h = EventCreate(EVT_BeforeCheckFirmware, CMPID_IoDrvCifX, nullptr); });
  EXPECT_EQ(s_tLog.Take(), std::vector<std::string>{"Event EVTPARAM_BeforeCheckFirmware von IoDrvCifX angemeldet"});
  EXPECT_EQ(s_hEventBeforeCheckFirmware, h);

  // The application is loaded anew: the event goes and comes back.
  InTask([&] { EventDelete(h); });
  EXPECT_EQ(s_tLog.Take(), std::vector<std::string>{"Event EVTPARAM_BeforeCheckFirmware von IoDrvCifX abgemeldet"});
  // The handle must be given up with the event, or the component would hold on to one that no
  // longer exists.
  EXPECT_EQ(s_hEventBeforeCheckFirmware, RTS_INVALID_HANDLE);
  InTask([&] { h = EventCreate(EVT_BeforeCheckFirmware, CMPID_IoDrvCifX, nullptr); });
  EXPECT_EQ(s_tLog.Take(), std::vector<std::string>{"Event EVTPARAM_BeforeCheckFirmware von IoDrvCifX angemeldet"});
  int32_t lCallbacks = 0;
  InTask([&] { lCallbacks = EventRegisteredCallbacks(h, nullptr); });
  // After deletion and a second creation there is exactly one callback; two would load each module
  // twice.
  EXPECT_EQ(lCallbacks, 1);

  // A connector whose fieldbus is not enabled is left alone.
  auto* pParam = new EVTPARAM_BeforeCheckFirmware{};
  Connector& off = New(32, 0);
  // Clears the flag the constructor sets. Such a connector causes neither a log line nor a
  // download.
  off.c.dwFlags = 0;
  pParam->pConnector.set(&off.c);
  Post(h, pParam);
  EXPECT_TRUE(s_tLog.Take().empty());
  EXPECT_EQ(off.lChannel, 77);

  Connector& pb = New(32, 0);
  Connector& ecs = New(66, 2);
  // One record serves every post, with only its connector exchanged.
  for (Connector* p : {&pb, &ecs}) {
    pParam->pConnector.set(&p->c);
    Post(h, pParam);
    EXPECT_EQ(s_tLog.Take(), (std::vector<std::string>{"Load netX-Firmware Start", "Load netX-Firmware End"}));
  }
  EXPECT_EQ(pb.lChannel, 1);
  EXPECT_EQ(ecs.lBoard, 1);
  EXPECT_EQ(m_pOnboard->moduleOn(1), "dpm_xc2.nxo");
  EXPECT_EQ(m_pRight->moduleOn(0), "ecs.nxo");
  EXPECT_EQ(s_tSettings.m_mValues["CmpHilscherCIFX/Device.0.Channel.1.RecvPktInOwnTask"], 0);

  // A download of the application: inside its bracket the connectors are
  // reattached, nothing is loaded.
  BootFinished();
  // Starts the bracket: the slots are freed and the first-reassign flag is set, as
  // CleanUsedChannel does in the test above.
  Post(m_mApp[EVT_PrepareDownload], nullptr);
  EXPECT_TRUE(s_bDownloadActive);
  EXPECT_TRUE(g_pNetXDrv->m_bFirstReassign);
  Connector& pb2 = New(32, 0);
  pParam->pConnector.set(&pb2.c);
  Post(h, pParam);
  // Slot 1 still has the module from the first part of the test, so pb2 is attached to channel 1
  // and the slot is marked as used.
  EXPECT_EQ(pb2.lChannel, 1);
  EXPECT_EQ(g_pNetXDrv->m_arrptSlot[1]->bUsed, 1);
  Post(m_mApp[EVT_DownloadDone], nullptr);
  EXPECT_FALSE(s_bDownloadActive);
  // A reset is bracketed the same way.
  Post(m_mApp[EVT_PrepareReset], nullptr);
  EXPECT_TRUE(s_bDownloadActive);
  // The mark set inside the download bracket is gone again, so the reset starts its own round with
  // free slots.
  EXPECT_EQ(g_pNetXDrv->m_arrptSlot[1]->bUsed, 0);
  Post(m_mApp[EVT_ResetDone], nullptr);
  EXPECT_FALSE(s_bDownloadActive);
  delete pParam;
}

TEST_F(NetXEvents, TheCanDriversEventGetsTheNumbersBackInItsRecord) {
  ASSERT_NO_FATAL_FAILURE(Start());
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  InTask([&] { h = EventCreate(EVT_START_NETX_CONFIG, CLASSID_CCmpNetXCanDlDrv, nullptr); });
  EXPECT_EQ(s_tLog.Take(), std::vector<std::string>{"Event EVT_START_NETX_CONFIG von NetXCanDlDrv angemeldet"});
  // The two numbers lie behind the event's parameters, whose pointers lead to them. That way the
  // callback writes its answer into the sender's own record.
  struct Record {
    EVTPARAM_StartNetXConfig t;
    RTS_I16 sBoard, sChannel;
  };
  auto* pRec = new Record{};
  Connector& can = New(15, 0);
  pRec->t.pConnector.set(&can.c);
  pRec->t.pBoardNumber.set(&pRec->sBoard);
  pRec->t.pChannelNumber.set(&pRec->sChannel);
  pRec->t.ulNetId = 2;
  // Asks for the first configuration, which is what makes the loader download the module.
  pRec->t.bInitialConfig = 1;
  // Values the answer must replace; board 0 could not be told from an untouched zero.
  pRec->sBoard = pRec->sChannel = 9;
  Post(h, &pRec->t);
  EXPECT_EQ(s_tLog.Take(), (std::vector<std::string>{"Load netX-Firmware Start", "Load netX-Firmware End"}));
  EXPECT_EQ(pRec->sBoard, 0);
  EXPECT_EQ(pRec->sChannel, 1);
  EXPECT_EQ(m_pOnboard->moduleOn(1), "com_xc2.nxo");
  EXPECT_EQ(s_tSettings.m_mValues["CmpHilscherCIFX/Device.0.Channel.1.RecvPktInOwnTask"], 1);
  InTask([&] { EventDelete(h); });
  EXPECT_EQ(s_tLog.Take(), std::vector<std::string>{"Event EVT_START_NETX_CONFIG von NetXCanDlDrv abgemeldet"});
  delete pRec;
}

TEST_F(NetXEvents, OtherProvidersAreLoggedOrIgnored) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Post(m_hIoMgr, nullptr);
  EXPECT_EQ(s_tLog.Take(), std::vector<std::string>{"Event: PrepareUpdateConfiguration"});
  // The accompanying check wants an empty log: without a controller object the event passes
  // silently.
  Post(m_hPhase5, nullptr);  // no controller object: nothing to write
  EXPECT_TRUE(s_tLog.Take().empty());
  EventParam t = {};
  t.ulProvider = 7;
  t.ulEvent = 0x10001;
  // Called directly, since no event of this provider was created. An unknown provider gives one
  // line and no complaint about the event number.
  InTask([&] { s_pCCmpOrimNetX->IEventCallback(&t); });
  EXPECT_EQ(s_tLog.Take(), std::vector<std::string>{"CmpIdProvider nicht unterstützt"});
  t.ulProvider = CL_CmpOrimBase::kProviderOrim;
  // The provider is known this time, so the refusal is about the event.
  for (RTS_UI32 ul : {CL_CmpOrimBase::kEvtSetFatherObject, CL_CmpOrimBase::kEvtSetPar}) {
    t.ulEvent = ul;
    InTask([&] { s_pCCmpOrimNetX->IEventCallback(&t); });
    EXPECT_EQ(s_tLog.Take(), std::vector<std::string>{"EventId nicht unterstützt"});
  }
}

TEST_F(NetXEvents, WithoutAnOnboardNetxTheEventsDoNothing) {
  Fitting("[Onboard]\nPresent = 0\n");
  ASSERT_NO_FATAL_FAILURE(Start());
  // The component has started but made no driver object, so each callback below has to do without
  // it.
  ASSERT_EQ(g_pNetXDrv, nullptr);
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  InTask([&] { h = EventCreate(EVT_BeforeCheckFirmware, CMPID_IoDrvCifX, nullptr); });
  // Whatever the creation logged is dropped; the check further down is about the posts alone.
  s_tLog.Take();
  auto* pParam = new EVTPARAM_BeforeCheckFirmware{};
  Connector& pb = New(32, 0);
  pParam->pConnector.set(&pb.c);
  Post(h, pParam);
  Post(m_mApp[EVT_PrepareDownload], nullptr);
  Post(m_hPhase5, nullptr);
  EXPECT_TRUE(s_tLog.Take().empty());
  // The connector is enabled and complete, so its untouched 77 is due to the absent netX.
  EXPECT_EQ(pb.lChannel, 77);
  delete pParam;
}

}  // namespace
