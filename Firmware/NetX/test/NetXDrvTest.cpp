// The netX card driver object on the simulated board: what it finds in
// the option slots of each fitting, its start of the card toolkit with the
// device records and DMA buffers, a zone of the security memory, the
// shell functions and the component that creates it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CmpOrimNetX.h"
#include "DebugLines.h"
#include "NetXDriverFixture.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "QuorvanePCOrfbusQk1Serc.h"
#include "SimBoardFpga.h"
#include "TestCM.h"

namespace {

using namespace netxtest;

struct DetectCase {
  const char* what;
  int hwType;
  const char* fitting;  // SIM/NETX.INI
  uint8_t types[4];
  const char* texts[4];  // in the debug log, in this order
};

const DetectCase kDetectCases[] = {
    {"the default card: XQ-NE right, XQ-C left", 0, nullptr, {1, 1, 2, 5},
     {"netX als PCI-Device gefunden", "XQ-NE right gefunden", "Basisadresse:0x", "XQ-C left gefunden"}},
    {"XQ-P right, XQ-NE left", 0, "[Right]\nModule = XQ-P\n[Left]\nModule = XQ-NE\n", {1, 1, 4, 2},
     {"netX als PCI-Device gefunden", "XQ-P right gefunden", "XQ-NE left gefunden", "Basisadresse:0x"}},
    {"an XQ-C of revision 5 right", 0, "[Right]\nModule = XQ-C\nRevision = 5\n", {1, 1, 5, 0},
     {"XQ-C right gefunden", nullptr, nullptr, nullptr}},
    {"nothing fitted", 0, "[Onboard]\nPresent = 1\n", {1, 1, 0, 0}, {"netX als PCI-Device gefunden", nullptr, nullptr, nullptr}},
    {"hardware type 1 with an XQ-C left", 1, "[Left]\nModule = XQ-C\n", {1, 1, 0, 5},
     {"netX als PCI-Device gefunden", "XQ-C left gefunden", nullptr, nullptr}},
    {"no on-board netX", 0, "[Onboard]\nPresent = 0\n[Right]\nModule = XQ-NE\n", {0, 0, 0, 0},
     {"Hardwarefehler kein netX Onboard gefunden", nullptr, nullptr, nullptr}},
};

TEST_F(NetXDriver, TheSlotsAreTakenFromTheOptionModulesIdentification) {
  for (const DetectCase& c : kDetectCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.fitting != nullptr) Fitting(c.fitting);
    ASSERT_NO_FATAL_FAILURE(Detect(c.hwType));
    size_t at = 0;
    for (const char* t : c.texts) {
      if (t == nullptr) break;
      const size_t i = m_sLines.find(t, at);
      EXPECT_NE(i, std::string::npos) << t << "\n" << m_sLines;
      if (i != std::string::npos) at = i;
    }
    const bool bOnboard = c.types[0] != 0;
    EXPECT_EQ(g_pNetXDrv, bOnboard ? m_pDrv.get() : nullptr);
    for (int s = 0; s < CL_NetXDrv::kSlots; s++) {
      SCOPED_TRACE(s);
      const S_NetXSlot& t = *m_pDrv->m_arrptSlot[s];
      EXPECT_EQ(t.ucModuleType, c.types[s]);
      EXPECT_EQ(t.uwFieldbusType, 0);
      EXPECT_EQ(t.pConnector, nullptr);
      const uintptr_t ulBase = reinterpret_cast<uintptr_t>(t.pDpmBase);
      if (s < 2)
        EXPECT_EQ(ulBase, bOnboard ? m_board->windowBase(0x15CF, 0, 0) : 0u);
      else
        EXPECT_EQ(ulBase, c.types[s] == CL_NetXDrv::kModuleXqNe ? Window(s) : 0u);
    }
    // The routing register starts cleared, where the board has one.
    if (c.hwType == 0 && bOnboard) {
      EXPECT_EQ(m_pFpga->optionModuleWrites(), std::vector<uint32_t>{0});
      EXPECT_EQ(m_pFpga->optionModule(), 0u);
    }
    if (c.hwType == 1) { EXPECT_EQ(g_pQuorvanePCFpga->m_pOptionModuleReg, nullptr); }
  }
}

TEST_F(NetXDriver, InitAddsTheOnboardNetxAndTheXqNeAndOpensTheDriver) {
  ASSERT_NO_FATAL_FAILURE(Detect(0));
  ASSERT_EQ(Init(), 0);
  EXPECT_NE(m_pDrv->m_hDriver, nullptr);
  size_t i = m_sLines.find("cifXTKitAddDevice Result = 0");
  ASSERT_NE(i, std::string::npos) << m_sLines;
  EXPECT_NE(m_sLines.find("cifXTKitAddDevice Result = 0", i + 1), std::string::npos) << m_sLines;
  EXPECT_NE(m_sLines.find(" Alias        : Onboard"), std::string::npos) << m_sLines;
  EXPECT_NE(m_sLines.find(" Alias        : XQ-NE-Right"), std::string::npos) << m_sLines;
  EXPECT_NE(m_sLines.find("ende Init 0"), std::string::npos) << m_sLines;

  const DEVICEINSTANCE& t = *m_pDrv->m_arrptDevInstance[1];
  EXPECT_EQ(t.fPCICard, 1);
  EXPECT_EQ(t.bIrqNumber, 7);
  EXPECT_EQ(t.ulDPMSize, 0x10000u);
  EXPECT_STREQ(t.szName, "PCI-netX");
  EXPECT_STREQ(t.szAlias, "Onboard");
  EXPECT_EQ(t.pbDPM, m_pDrv->m_arrptSlot[1]->pDpmBase);
  EXPECT_EQ(t.pvOSDependent, &t);
  ASSERT_EQ(t.ulDMABufferCount, 8u);
  for (uint32_t b = 0; b < 8; b++) {
    const CIFX_DMABUFFER_T& d = t.atDmaBuffers[b];
    EXPECT_EQ(d.ulSize, 8192u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d.pvBuffer) % 256, 0u);
    EXPECT_EQ(d.ulPhysicalAddress, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d.pvBuffer)));
    EXPECT_GE(reinterpret_cast<uintptr_t>(d.pvBuffer), reinterpret_cast<uintptr_t>(d.pvUser));
    EXPECT_LT(reinterpret_cast<uintptr_t>(d.pvBuffer), reinterpret_cast<uintptr_t>(d.pvUser) + 256);
  }
  // A buffer freed leaves its descriptor cleared.
  CIFX_DMABUFFER_T tOwn = {};
  ASSERT_TRUE(CL_NetXDrv::AllocateDmaBuffer(100, &tOwn));
  EXPECT_EQ(tOwn.ulSize, 100u);
  EXPECT_EQ(static_cast<const uint8_t*>(tOwn.pvBuffer)[99], 0);
  CL_NetXDrv::FreeDmaBuffer(&tOwn);
  EXPECT_EQ(tOwn.ulSize, 0u);
  EXPECT_EQ(tOwn.pvBuffer, nullptr);
  EXPECT_EQ(tOwn.pvUser, nullptr);
  EXPECT_EQ(tOwn.ulPhysicalAddress, 0u);

  const DEVICEINSTANCE& r = *m_pDrv->m_arrptDevInstance[2];
  EXPECT_EQ(r.fPCICard, 0);
  EXPECT_EQ(r.bIrqNumber, 0);
  EXPECT_EQ(r.ulDPMSize, 0x4000u);
  EXPECT_STREQ(r.szName, "XQ-NE_R");
  EXPECT_STREQ(r.szAlias, "XQ-NE-Right");
  EXPECT_EQ(r.ulDMABufferCount, 0u);
  EXPECT_EQ(m_pDrv->m_arrptDevInstance[3]->szName[0], '\0');  // an XQ-C adds no device
  EXPECT_EQ(m_pDrv->m_arrptSlot[1]->ulBoardNumber, 0u);
  EXPECT_EQ(m_pDrv->m_arrptSlot[2]->ulBoardNumber, 1u);
  EXPECT_STREQ(m_pDrv->m_tBoardInfo.abBoardName, "XQ-NE_R");  // the last one enumerated

  // The driver handle serves a module download and the channel's DMA.
  ASSERT_EQ(Module("PCI-netX", "dpm_xc0.nxo", 0), 0);
  InTask([&] {
    CIFXHANDLE h = nullptr;
    ASSERT_EQ(xChannelOpen(nullptr, const_cast<char*>("PCI-netX"), 0, &h), 0);
    uint32_t ulState = 0;
    EXPECT_EQ(xChannelDMAState(h, CIFX_DMA_STATE_ON, &ulState), 0);
    EXPECT_EQ(ulState, CIFX_DMA_STATE_ON);
    xChannelClose(h);
  });
}

TEST_F(NetXDriver, AnXqNeOnTheLeftOnlyIsBoardOne) {
  Fitting("[Left]\nModule = XQ-NE\n");
  ASSERT_NO_FATAL_FAILURE(Detect(0));
  ASSERT_EQ(Init(), 0);
  EXPECT_STREQ(m_pDrv->m_arrptDevInstance[3]->szName, "XQ-NE_L");
  EXPECT_STREQ(m_pDrv->m_arrptDevInstance[3]->szAlias, "XQ-NE-left");
  EXPECT_EQ(m_pDrv->m_arrptSlot[3]->ulBoardNumber, 1u);
  EXPECT_EQ(m_pDrv->m_arrptDevInstance[2]->szName[0], '\0');
  InTask([&] {
    BOARD_INFORMATION b = {};
    ASSERT_EQ(xDriverEnumBoards(m_hDriver, 1, sizeof b, &b), 0);
    EXPECT_STREQ(b.abBoardName, "XQ-NE_L");
  });
}

// The fourth buffer's memory is not there: three buffers, the device
// added all the same.
std::atomic<int> s_iDmaAllocs{0};
void* FailFourthDmaBuffer(uint32_t ulSize) {
  if (ulSize == CL_NetXDrv::kDmaBufferBytes + CL_NetXDrv::kDmaAlign && ++s_iDmaAllocs == 4) return nullptr;
  return OS_Memalloc(ulSize);
}
int32_t FailingInit() { return static_cast<int32_t>(0x800B0042u); }

TEST_F(NetXDriver, AFailedDmaBufferLeavesFewerAndAFailedStartAddsNoDevice) {
  ASSERT_NO_FATAL_FAILURE(Detect(0));
  s_tCounting = NetXOsTable();
  s_tCounting.pfnMemalloc = &FailFourthDmaBuffer;
  s_iDmaAllocs = 0;
  InTask([&] { cifXTKitSetOsTable(&s_tCounting); });
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(m_pDrv->m_arrptDevInstance[1]->ulDMABufferCount, 3u);
  EXPECT_NE(m_sLines.find("0x00000008 - Failed allocating cache-safe buffer for DMA transfers!"), std::string::npos)
      << m_sLines;
  EXPECT_NE(m_sLines.find("cifXTKitAddDevice Result = 0"), std::string::npos) << m_sLines;
  EXPECT_EQ(m_pOnboard->cookie(), "netX");

  TearDown();
  SetUp();
  ASSERT_NO_FATAL_FAILURE(Detect(0));
  s_tCounting = NetXOsTable();
  s_tCounting.pfnInit = &FailingInit;
  InTask([&] { cifXTKitSetOsTable(&s_tCounting); });
  EXPECT_EQ(Init(), static_cast<int32_t>(0x800B0042u));
  EXPECT_NE(m_sLines.find("ende Init -2146762686"), std::string::npos) << m_sLines;
  EXPECT_EQ(m_sLines.find("cifXTKitAddDevice"), std::string::npos) << m_sLines;
  EXPECT_EQ(m_pDrv->m_hDriver, nullptr);
  EXPECT_EQ(m_pOnboard->stage(), SimNetX::Stage::RomLoader);
  EXPECT_EQ(Module("PCI-netX", "dpm_xc0.nxo", 0), CIFX_INVALID_HANDLE);  // at xSysdeviceOpen
}

TEST_F(NetXDriver, ASecurityZoneComesBackInTheCallersBuffer) {
  ASSERT_NO_FATAL_FAILURE(Detect(0));
  ASSERT_EQ(Init(), 0);
  InTask([&] {
    CIFX_PACKET t;
    std::memset(&t, 0xEE, sizeof t);
    ASSERT_EQ(m_pDrv->GetUserSecurityData(1, const_cast<char*>("PCI-netX"), &t, 1600), 0);
    EXPECT_EQ(t.tHeader.ulCmd, 0x1EBDu);
    EXPECT_EQ(t.tHeader.ulState, 0u);
    const std::vector<uint8_t> zone = m_pOnboard->securityZone(1);
    ASSERT_EQ(t.tHeader.ulLen, zone.size());
    EXPECT_EQ(std::vector<uint8_t>(t.abData, t.abData + zone.size()), zone);
    EXPECT_EQ(m_pDrv->GetUserSecurityData(1, const_cast<char*>("XQ-NE_L"), &t, 1600), CIFX_INVALID_BOARD);
    // A stalled card: the toolkit's time-out, the system device closed.
    g_ulSimNetXStall = 1;
    EXPECT_EQ(m_pDrv->GetUserSecurityData(1, const_cast<char*>("PCI-netX"), &t, 1600), CIFX_DEV_GET_TIMEOUT);
    g_ulSimNetXStall = 0;
    CIFXHANDLE hSys = nullptr;
    ASSERT_EQ(xSysdeviceOpen(m_hDriver, const_cast<char*>("PCI-netX"), &hSys), 0);
    SYSTEM_CHANNEL_INFORMATION s = {};
    ASSERT_EQ(xSysdeviceInfo(hSys, CIFX_INFO_CMD_SYSTEM_INFORMATION, sizeof s, &s), 0);
    EXPECT_EQ(s.ulOpenCnt, 1u);
    xSysdeviceClose(hSys);
  });
}

TEST_F(NetXDriver, TheShellShowsTheSlotsRecordsAndPackets) {
  ASSERT_NO_FATAL_FAILURE(Detect(0));
  ASSERT_EQ(Init(), 0);
  struct Protocol {
    uint16_t type;
    const char* text;
  };
  const Protocol kProtocols[] = {{15, "CANopen-Master"},      {32, "PROFIBUS-Master"}, {34, "PROFIBUS-Slave"},
                                 {80, "PROFINET-Controller"}, {83, "PROFINET-Device"}, {101, "EtherNet/IP-Adapter"},
                                 {66, "unbekannter Typ 66"}};
  for (const Protocol& p : kProtocols) {
    m_pDrv->m_arrptSlot[0]->uwFieldbusType = p.type;
    const std::string s = Capture(ShowNetXDevInfo);
    EXPECT_NE(s.find(std::string("lIndex = 0 OnBoard netX Onboard ") + p.text + "\n"), std::string::npos) << s;
  }
  m_pDrv->m_arrptSlot[0]->uwFieldbusType = 0;
  const std::string s = Capture(ShowNetXDevInfo);
  for (const char* t : {"lIndex = 2 Right   XQ-NE", "lIndex = 3 Left    XQ-C", "Basisadresse: 0x", "BordNumber: 1",
                        "=============ShowDevInstanceInfo=============", "m_arrptDevInstance PCICard 1", "IrqNumber 7",
                        "Name PCI-netX", "Alias Onboard", "m_arrptDevInstance PCICard 0", "Name XQ-NE_R"})
    EXPECT_NE(s.find(t), std::string::npos) << t << "\n" << s;

  const std::string z = Capture(ShowGetSecurityZone1);
  for (const char* t : {"Dest   : 0x00000000      ID   : 0x00000000\n", "DestID : 0x00000000      Cmd  : 0x00001EBD\n",
                        "Len    : 0x00000040      Rout : 0x00000000\n", "Data:\n01 00 00 00 "})
    EXPECT_NE(z.find(t), std::string::npos) << t << "\n" << z;
  EXPECT_NE(Capture(ShowGetUserSecurityRight).find("Cmd  : 0x00001EBD"), std::string::npos);
  // No left XQ-NE: the toolkit's refusal, and an empty packet.
  EXPECT_NE(Capture(ShowGetUserSecurityLeft).find("GetUserSecurityData XQ-NE_L: 0x800A0002"), std::string::npos);

  // The demos: the on-board channel 0 and the first XQ-NE's channel 0,
  // once their modules run.
  EXPECT_NE(Capture(ShowChannelDemoDrv).find("xChannelOpen PCI-netX 0: 0x800A0003"), std::string::npos);
  ASSERT_EQ(Module("PCI-netX", "dpm_xc0.nxo", 0), 0);
  ASSERT_EQ(Module("XQ-NE_R", "ecs.nxo", 0), 0);
  const std::string ch = Capture(ShowChannelDemoDrv);
  for (const char* t : {"xChannelPutPacket: 0x00000000", "xChannelGetPacket: 0x00000000", "Cmd  : 0x00003E01",
                        "9: xChannelIORead: 0x00000000", "09 09 09 09 ", "9: xChannelIOWrite: 0x00000000"})
    EXPECT_NE(ch.find(t), std::string::npos) << t << "\n" << ch;
  const std::string bl = Capture(ShowBlockDemoDrv);
  for (const char* t : {"xChannelControlBlock read: 0x00000000", "xChannelControlBlock write: 0x00000000",
                        "xChannelCommonStatusBlock: 0x00000000", "xChannelExtendedStatusBlock: 0x00000000"})
    EXPECT_NE(bl.find(t), std::string::npos) << t << "\n" << bl;
  const std::string sy = Capture(ShowSysdeviceDemoDrv);
  EXPECT_NE(sy.find("xSysdeviceGetPacket: 0x00000000"), std::string::npos) << sy;
}

TEST_F(NetXDriver, TheDemosTakeTheFirstFittedXqNeAndSaySoWhenNoneIs) {
  Fitting("[Left]\nModule = XQ-NE\n");
  ASSERT_NO_FATAL_FAILURE(Detect(0));
  ASSERT_EQ(Init(), 0);
  EXPECT_STREQ(m_pDrv->FirstXqNe(), "XQ-NE_L");
  EXPECT_NE(Capture(ShowSysdeviceDemoDrv).find("xSysdeviceGetPacket: 0x00000000"), std::string::npos);
  EXPECT_NE(Capture(ShowBlockDemoDrv).find("xChannelOpen XQ-NE_L 0: 0x800A0003"), std::string::npos);

  TearDown();
  SetUp();
  Fitting("[Right]\nModule = XQ-P\n");
  ASSERT_NO_FATAL_FAILURE(Detect(0));
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(m_pDrv->FirstXqNe(), nullptr);
  EXPECT_EQ(Capture(ShowSysdeviceDemoDrv), "ShowSysdeviceDemoDrv: kein XQ-NE vorhanden\n");
  EXPECT_EQ(Capture(ShowBlockDemoDrv), "ShowBlockDemoDrv: kein XQ-NE vorhanden\n");
}

TEST_F(NetXDriver, WithoutTheOnboardNetxEveryShellFunctionIsInert) {
  Fitting("[Onboard]\nPresent = 0\n[Right]\nModule = XQ-NE\n");
  ASSERT_NO_FATAL_FAILURE(Detect(0));
  ASSERT_EQ(g_pNetXDrv, nullptr);
  DebugLines tLines(CL_NetXDrv::kDebugComponent, CL_NetXDrv::kDebugModule, 15);
  for (void (*pfn)() : {ShowNetXDevInfo, ShowEnumBoardDemoDrv, ShowChannelDemoDrv, ShowSysdeviceDemoDrv,
                        ShowBlockDemoDrv, ShowGetSecurityZone1, ShowGetUserSecurityRight, ShowGetUserSecurityLeft})
    EXPECT_EQ(Capture(pfn), "");
  EXPECT_EQ(tLines.Take(), "");
}

TEST(CmpOrimNetX, OneObjectItsInterfacesAndTheDriverAtInit) {
  testcm::Reset();
  ASSERT_EQ(testcm::Load({CmpOrimNetX__Entry}), ERR_OK);
  // Without a board there is no on-board netX: the driver object stays
  // without effect, Init is not called.
  testcm::InTask([] { testcm::CallHook(CH_INIT); });
  ASSERT_NE(s_pCCmpOrimNetX, nullptr);
  EXPECT_EQ(g_pNetXDrv, nullptr);
  EXPECT_EQ(pICmpNetXCanDlDrv, nullptr);
  CCmpOrimNetX* pFirst = s_pCCmpOrimNetX;
  EXPECT_EQ(pFirst->m_ulHandle, 0xFFFFFFFFu);
  RTS_RESULT r = ERR_OK;
  EXPECT_EQ(testcm::CreateInstance(CLASSID_CCmpOrimNetX, &r), nullptr);  // no second object
  EXPECT_EQ(s_pCCmpOrimNetX, pFirst);
  EXPECT_EQ(testcm::CreateInstance(0x2007, &r), nullptr);
  r = ERR_OK;
  EXPECT_EQ(pFirst->QueryInterface(nullptr, ITFID_ICmpEventMgr, &r), nullptr);
  EXPECT_EQ(r, ERR_NOTIMPLEMENTED);
  EXPECT_EQ(pFirst->QueryInterface(nullptr, ITFID_ICmpEventCallback, &r),
            static_cast<void*>(static_cast<ICmpEventCallback*>(pFirst)));
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(pFirst->QueryInterface(nullptr, ITFID_ICmpOrimNetX, &r), static_cast<void*>(static_cast<ICmpOrimNetX*>(pFirst)));
  EXPECT_EQ(pFirst->m_iRefCount, 3);
  pFirst->Release(nullptr);
  pFirst->Release(nullptr);
  pFirst->Release(nullptr);  // the last reference: the object goes
  EXPECT_EQ(s_pCCmpOrimNetX, nullptr);
}

}  // namespace
