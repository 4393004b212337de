// The controller object: its parameters, controller type texts, project
// information, versions, board registers, controller enable and the waits
// of the stop and reset hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "Board.h"
#include "Global.h"
#include "GlobalDebug.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "Kel7TcpClient.h"
#include "Logger.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardFpga.h"
#include "SimConfigRegister.h"
#include "TimeDiff.h"
#include "semLib.h"

using namespace quorvanetest;

namespace {

// Every parameter of a table is at 0x3A0000xx; the object adds its
// instance byte.
void ExpectFullAddresses(CL_Quorvane& q) {
  // Slot i of the table belongs to parameter number i + 1. Slots whose parameter has not been made
  // are null and are skipped, so this check also runs on a controller with only part of its
  // parameters.
  for (int i = 0; i < q.m_lMaxParAnzahl; ++i) {
    CL_Kel7Par* p = q.m_pInstanzTab[i];
    if (p == nullptr) continue;
    // Slot 0 must answer 0x3A010001: the table's 0x3A000001 with instance 1 in the third byte. The
    // trailing i + 1 names the parameter when the check fails.
    EXPECT_EQ(static_cast<uint32_t>(p->GibLogAdr()), 0x3A010000u | static_cast<uint32_t>(i + 1)) << i + 1;
  }
}

// Storage behind the owner hooks below. The hooks hand out the addresses of these variables, so a
// test can change a value after start-up and see whether the parameter follows. Nothing sets them
// back between tests.
int32_t s_lRamDiskSize = 1024;
char s_acRetainSource[48] = "NVRAM";
int32_t s_lOnline = 0;
uint32_t s_ulCycleLoad = 0;
int32_t s_lReadReserve = 5;
int32_t s_lWriteReserve = -7;

// Plays all the optional owners of parameters. It has to run before InitAfterNewObject, because
// that is where the controller asks the hooks and makes the parameters that depend on them.
void LinkAllOwners() {
  using N = CL_QuorvaneNeighbours;
  N::m_pfnRamDiskSizeRef = [] { return &s_lRamDiskSize; };
  N::m_pfnIECRetainSourceRef = [] { return s_acRetainSource; };
  N::m_pfnOnlineChangeCounterRef = [] { return &s_lOnline; };
  // The call is recorded so that the test can check that start-up makes the server exactly once.
  // The returned address is the counter that the cycle load parameter reads.
  N::m_pfnNetManageServerCreate = [] {
    calls().push_back("NetManageServer");
    return &s_ulCycleLoad;
  };
  auto reg = [](CL_Kel7ObjMitPar* pOwner, int lLogAdr, const char* pcName) {
    // Owned by the test's static list: they outlive no owner here.
    static std::vector<std::unique_ptr<CL_Kel7Uint32Par>> s_v;
    s_v.emplace_back(new CL_Kel7Uint32Par(0, 0xFFFF, 0xFFFF, lLogAdr, "EF", pcName, pOwner, nullptr, nullptr,
                                          nullptr, nullptr));
  };
  // The hooks below are lambdas without captures, which may not use the local variable reg. A
  // static copy needs no capture, so they can call it.
  static auto s_reg = reg;
  N::m_pfnRegisterMsgFilter = [](CL_Kel7ObjMitPar* p, int l) { s_reg(p, l, "MsgFilter"); };
  N::m_pfnRegisterMsgEntries = [](CL_Kel7ObjMitPar* p, int l) { s_reg(p, l, "MsgEntries"); };
  N::m_pfnRegisterCycleLoad = [](CL_Kel7ObjMitPar* p, int l) { s_reg(p, l, "CycleLoad"); };
  N::m_pfnRtpReadReserveRef = [] { return &s_lReadReserve; };
  N::m_pfnRtpWriteReserveRef = [] { return &s_lWriteReserve; };
}

// If LesePar writes nothing, -12345 comes back instead of a plausible 0, so a refused read shows
// up in the comparison. The same start value makes this helper fit only parameters that fill all
// four bytes.
int32_t ReadInt(CL_Quorvane& q, int32_t lId) {
  int32_t l = -12345;
  q.LesePar(lId, &l);
  return l;
}

// The buffer starts zeroed, so a read that writes nothing gives an empty text. The parameter's
// text must fit into 256 bytes with its terminator.
std::string ReadText(CL_Quorvane& q, int32_t lId) {
  char ac[256] = {};
  q.LesePar(lId, ac);
  return ac;
}

}  // namespace

TEST_F(QuorvaneFixture, ParametersAfterConstructionAndStartUp) {
  CL_Quorvane* q = Board();
  EXPECT_EQ(g_pQuorvane, q);
  EXPECT_EQ(CountPar(*q), 11);
  EXPECT_EQ(q->m_lFDRStartMode, 1);
  EXPECT_EQ(q->GetSysClkRate(), 4000);
  EXPECT_EQ(ReadInt(*q, CL_Quorvane::kParIOReset), 2);
  EXPECT_EQ(ReadInt(*q, CL_Quorvane::kParAvailableLoadPeriod), 100);
  EXPECT_EQ(ReadInt(*q, CL_Quorvane::kParRemoteCommunicationAccess), 2);
  EXPECT_EQ(ReadText(*q, CL_Quorvane::kParName), "QUORVANE");
  ExpectFullAddresses(*q);

  // Without the optional owners three are left out; the message logger's
  // two come with the controller, which also feeds the logger's and the
  // PC-side client's seams.
  InTask([&] { q->InitAfterNewObject(); });
  EXPECT_EQ(CountPar(*q), 56);
  EXPECT_NE(dynamic_cast<CL_LoggerParMsgFilter*>(q->ErmittleParInstanz(CL_Quorvane::kParMsgFilter)), nullptr);
  EXPECT_NE(dynamic_cast<CL_LoggerParMsgEntries*>(q->ErmittleParInstanz(CL_Quorvane::kParMsgEntries)), nullptr);
  ASSERT_NE(CL_Logger::m_spfnGetLogAddrOfIecTask, nullptr);
  EXPECT_EQ(CL_Logger::m_spfnGetLogAddrOfIecTask().ulModuleType, q->GetLogAddrOfIecTask().ulModuleType);
  ASSERT_NE(CL_Kel7TcpClient::m_spfnGetUINT32FWVersion, nullptr);
  // The packed form holds one version part per byte: 1, 34, 1, 4 become 01, 22, 01, 04 in
  // hexadecimal, since 34 is 0x22.
  EXPECT_EQ(CL_Kel7TcpClient::m_spfnGetUINT32FWVersion(), 0x01220104u);
  ASSERT_NE(CL_Kel7TcpClient::m_spfnGetSysClkRate, nullptr);
  EXPECT_EQ(CL_Kel7TcpClient::m_spfnGetSysClkRate(), 4000);
  // Without the real-time cycle object its reserves are values of their own.
  EXPECT_EQ(ReadInt(*q, CL_Quorvane::kParRTBReadRes), 0);
  EXPECT_EQ(q->GibLogAdr(), 0x3A010000);
  ExpectFullAddresses(*q);
  // The start mode was 1 after construction. InitAfterNewObject brings it to 0.
  EXPECT_EQ(q->m_lFDRStartMode, 0);
  EXPECT_EQ(ReadText(*q, CL_Quorvane::kParFW_Version), "V01.34.01.04 Jul 12 2011");
  EXPECT_EQ(ReadText(*q, CL_Quorvane::kParKernalVersion), "V01.00.00 Mx00 KEl7");
  EXPECT_EQ(ReadInt(*q, CL_Quorvane::kParSystemticks), 4000);
  EXPECT_EQ(ReadInt(*q, CL_Quorvane::kParDynIECDataSize), 10000000);
  uint8_t uc = 0;
  // This parameter is read into a single byte of its own. With ReadInt, the upper bytes of its
  // start value would remain in the result.
  q->LesePar(CL_Quorvane::kParControllerReset, &uc);
  EXPECT_EQ(uc, 1);
  // The decimal form gives each part after the first two decimal digits: 1 * 1000000 + 34 * 10000
  // + 1 * 100 + 4 = 1340104.
  EXPECT_EQ(q->GetUINT32FWVersionDecFormat(), 1340104u);
  EXPECT_EQ(q->GetUINT32FWVersion(), 0x01220104u);
  S_FWVersion* p = q->GetStructFWVersionRef();
  EXPECT_EQ(p->ucMajor, 1);
  EXPECT_EQ(p->ucMinor, 34);
  EXPECT_EQ(p->ucThird, 1);
  EXPECT_EQ(p->ucFourth, 4);
  char ac[8];
  q->GetStringFWVersion(ac, sizeof ac);
  // The eight characters fill the buffer completely and leave no room for a terminator. The
  // comparison therefore passes the length; reading ac as a C string would run past its end.
  EXPECT_EQ(std::string(ac, sizeof ac), "V01.34.0");
  // The test switch parameter is the global word.
  uint32_t ul = 0x400;
  EXPECT_EQ(q->SchreibPar(CL_Quorvane::kParTestSwitch, &ul), 0);
  EXPECT_EQ(g_ulKel7TestSwitch, 0x400u);
  EXPECT_EQ(calls().size(), 0u);

  // Every owner present: all 59, the server made before its parameter.
  InTask([&] {
    // The pointer is set to null along with the deletion so that the next Board() call builds a
    // new controller instead of handing out the deleted one.
    delete m_pBoard;
    m_pBoard = nullptr;
  });
  EXPECT_EQ(g_pQuorvane, nullptr);
  LinkAllOwners();
  q = Board();
  InTask([&] { q->InitAfterNewObject(); });
  EXPECT_EQ(CountPar(*q), 59);
  ExpectFullAddresses(*q);
  EXPECT_EQ(calls(), std::vector<std::string>{"NetManageServer"});
  // The value is changed only after start-up. Reading 77 shows that the parameter looks at the
  // server's counter on each read and did not copy the 0 it held at creation.
  s_ulCycleLoad = 77;
  EXPECT_EQ(ReadInt(*q, CL_Quorvane::kParNetManageServerCycleLoad), 77);
  EXPECT_EQ(ReadInt(*q, CL_Quorvane::kParRamDiskSize), 1024);
  // The cycle's reserves are read where the cycle keeps them.
  EXPECT_EQ(ReadInt(*q, CL_Quorvane::kParRTBReadRes), 5);
  s_lWriteReserve = 123;
  EXPECT_EQ(ReadInt(*q, CL_Quorvane::kParRTBWriteRes), 123);
  // The dumps run over every parameter.
  InTask([] {
    // The dumps' output is not compared. The calls only have to get through the full table, empty
    // slots included.
    ShowQuorvane();
    ShowRTCObjParTab();
    ShowVersion();
  });
}

// The firmware's software errors are reported as the controller's while
// it exists, and refused without it.
TEST_F(QuorvaneFixture, SoftwareErrorsAreTheControllersWhileItExists) {
  InTask([] { EXPECT_EQ(CL_GlobalDebug::InsertMsgInternalSoftwareError("void f()", 12), -1); });
  Board();
  InTask([] { EXPECT_EQ(CL_GlobalDebug::InsertMsgInternalSoftwareError("void f()", 12), 0); });
  std::vector<S_DiagMessage> v = TakeMessages();
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v.back().lCode, CL_Diag::kCodeSoftwareError);
  EXPECT_EQ(v.back().stSource.ulModuleType, 0x803Au);
  // The text is built from both arguments, the number first and the function's signature after it.
  EXPECT_STREQ(v.back().acText, "12: void f()");
  InTask([this] {
    delete m_pBoard;
    m_pBoard = nullptr;
    EXPECT_EQ(CL_GlobalDebug::InsertMsgInternalSoftwareError("void f()", 12), -1);
  });
}

// Inside a fixture test, Board means the method that returns the controller. The simulated
// hardware board is therefore written ::Board.
TEST_F(QuorvaneFixture, ControllerTypeTextsFollowTheConfigurationWord) {
  ::Board* b = SimBoard();
  ASSERT_NE(b, nullptr);
  auto* pConfig = b->chip<SimConfigRegister>("configuration register");
  ASSERT_NE(pConfig, nullptr);

  // Bit 0x10 of the configuration word selects 99 axes instead of 8. 0xAB2F has many bits set but
  // not this one (0x2F is 0010 1111), so it must still give 8. The second text shows the whole
  // word as four lower-case hexadecimal digits.
  struct Case {
    uint16_t uwConfig;
    const char* pcAxes;
    const char* pcFpga;
  } cases[] = {{0x0000, "TESTBOARD/AX=8/", "FPGA=0000/CPU="}, {0x0010, "TESTBOARD/AX=99/", "FPGA=0010/CPU="},
               {0xAB2F, "TESTBOARD/AX=8/", "FPGA=ab2f/CPU="}};
  for (const Case& c : cases) {
    // The word is set before the controller is built, so construction and start-up both see the
    // value of this case.
    pConfig->setConfigWord(c.uwConfig);
    CL_Quorvane* q = Board();
    InTask([&] { q->InitAfterNewObject(); });
    const std::string sType = q->GetControllerType();
    // rfind with position 0 finds the text only at the very start, so this is a prefix test. Of
    // the memory entries, only the labels and the fixed NRAM=0 are compared, not the sizes.
    EXPECT_EQ(sType.rfind(c.pcAxes, 0), 0u) << sType;
    EXPECT_NE(sType.find("/RAM="), std::string::npos) << sType;
    EXPECT_NE(sType.find("/NRAM=0/DiskS="), std::string::npos) << sType;
    EXPECT_EQ(std::string(q->GetControllerType1()).rfind(c.pcFpga, 0), 0u) << q->GetControllerType1();
    EXPECT_EQ(q->GetAxisMaxCount(3), (c.uwConfig & 0x10) != 0 ? 99 : 8);
    // Each case needs a fresh controller, so this one is removed before the next word is set.
    InTask([&] {
      delete m_pBoard;
      m_pBoard = nullptr;
    });
  }
}

// A board variant that reports different counts per cycle time.
TEST_F(QuorvaneFixture, DifferentAxisCountsPerCycleTimeAreListed) {
  class Board3 : public TestBoard {
   public:
    // Cycle time indexes 1 and 2 and the rest give 4, 8 and 16, which the type text lists as
    // AX=4-8-16. When the counts are all equal, as in the test before, a single number is shown.
    int GetAxisMaxCount(int i) override { return i == 1 ? 4 : i == 2 ? 8 : 16; }
  };
  // The variant is stored directly in m_pBoard, since Board() would build the fixture's usual
  // controller.
  InTask([&] { m_pBoard = new Board3(); });
  CL_QuorvaneNeighbours::m_pfnBiosVersion = [] { return "1.2.3"; };
  CL_QuorvaneNeighbours::m_pfnGetCPUIDIec = [] { return 0x6fbu; };
  // Fills five bytes, 0x0A to 0x0E, and returns how many it wrote. The type text shows them as two
  // hexadecimal digits each, joined by dots, so the leading zeros are checked too.
  CL_QuorvaneNeighbours::m_pfnPicVersion = [](uint8_t* puc, int) {
    for (int i = 0; i < 5; ++i) puc[i] = static_cast<uint8_t>(i + 0x0A);
    return 5;
  };
  InTask([&] { m_pBoard->InitAfterNewObject(); });
  EXPECT_EQ(std::string(m_pBoard->GetControllerType()).rfind("TESTBOARD/AX=4-8-16/RAM=", 0), 0u);
  EXPECT_STREQ(m_pBoard->GetControllerType1(), "FPGA=0000/CPU=6fb/BIOS=1.2.3/PIC=0a.0b.0c.0d.0e");
}

TEST_F(QuorvaneFixture, ProjectInformationIsCutToItsLength) {
  CL_Quorvane* q = Board();
  InTask([&] { q->InitAfterNewObject(); });
  struct Case {
    void (CL_Quorvane::*pfn)(char*);
    int32_t lId;
    size_t ulMax;
  } cases[] = {{&CL_Quorvane::SetProjectInfoName, CL_Quorvane::kParProjectName, 67},
               {&CL_Quorvane::SetProjectInfoTitle, CL_Quorvane::kParProjectTitle, 40},
               {&CL_Quorvane::SetProjectInfoVersion, CL_Quorvane::kParProjectVersion, 40},
               {&CL_Quorvane::SetProjectInfoAuthor, CL_Quorvane::kParProjectAuthor, 40},
               {&CL_Quorvane::SetProjectInfoDescription, CL_Quorvane::kParProjectDescription, 128},
               {&CL_Quorvane::SetProjectInfoPrgSystem, CL_Quorvane::kParProgrammingSystem, 128}};
  // Each text is three characters longer than its limit; the project name, for example, gets 70
  // characters and must keep 67.
  for (const Case& c : cases) {
    std::string sLong(c.ulMax + 3, 'x');
    // A running alphabet rather than one repeated letter, so that a text cut at the wrong end or
    // shifted is noticed.
    for (size_t i = 0; i < sLong.size(); ++i) sLong[i] = static_cast<char>('a' + i % 26);
    std::vector<char> v(sLong.begin(), sLong.end());
    v.push_back('\0');
    (q->*c.pfn)(v.data());
    // The setter cuts the caller's own buffer by writing a terminator into it. The argument must
    // therefore be writable memory, which is why the test passes a vector and an array and no
    // literals.
    EXPECT_EQ(strlen(v.data()), c.ulMax) << c.lId;
    EXPECT_EQ(ReadText(*q, c.lId), sLong.substr(0, c.ulMax)) << c.lId;
    char acShort[] = "short";
    (q->*c.pfn)(acShort);
    // The short text follows the long one in the same parameter, so no remainder of the long one
    // may be left behind.
    EXPECT_EQ(ReadText(*q, c.lId), "short");
  }
  q->SetProjectDate(0x12345678);
  EXPECT_EQ(static_cast<uint32_t>(ReadInt(*q, CL_Quorvane::kParProjectDate)), 0x12345678u);
  // This setter takes a const text and cuts only its own copy, at 30 characters. The temporary
  // string is gone after this statement, so the object cannot just keep the pointer.
  q->SetOptRight(std::string(40, 'r').c_str());
  EXPECT_EQ(std::string(q->m_pcOptRight), std::string(30, 'r'));
  EXPECT_EQ(ReadText(*q, CL_Quorvane::kParOptRight), std::string(30, 'r'));
}

TEST_F(QuorvaneFixture, EthernetSettingsStopAtTheFirstError) {
  CL_Quorvane* q = Board();
  InTask([&] { q->InitAfterNewObject(); });
  int r = -99;
  // The arguments are address, gateway and mask, each with its first number in the highest byte:
  // 0xC0A80A05 is C0, A8, 0A, 05, that is 192, 168, 10, 5.
  InTask([&] { r = SetQuorvaneEthernet(0xC0A80A05, 0xC0A80A01, 0xFFFFFF00); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(ReadText(*q, CL_Quorvane::kParIP_Address), "192.168.10.5");
  EXPECT_EQ(ReadText(*q, CL_Quorvane::kParIP_Gateway), "192.168.10.1");
  EXPECT_EQ(ReadText(*q, CL_Quorvane::kParIP_SubNetMask), "255.255.255.0");
  // An invalid mask: its error, address and gateway unchanged.
  InTask([&] { r = SetQuorvaneEthernet(0x0A000001, 0x0A0000FE, 0xFFFFFFFF); });
  EXPECT_NE(r, 0);
  // The address given in the failed call was valid. That it was not taken over shows that the mask
  // is dealt with before the address and the gateway.
  EXPECT_EQ(ReadText(*q, CL_Quorvane::kParIP_Address), "192.168.10.5");
  EXPECT_EQ(ReadText(*q, CL_Quorvane::kParIP_Gateway), "192.168.10.1");
}

TEST_F(QuorvaneFixture, SercosSynchronisationFollowsTheFpgaVersion) {
  ::Board* b = SimBoard();
  ASSERT_NE(b, nullptr);
  auto* pFpga = b->chip<SimBoardFpga>("board FPGA");
  ASSERT_NE(pFpga, nullptr);
  CL_Quorvane* q = Board();

  // Without FPGA object: false, nothing written, power not good.
  EXPECT_FALSE(CL_Quorvane::SercosSyncIISupported());
  CL_Quorvane::SercosBusSync();
  EXPECT_TRUE(pFpga->syncWrites().empty());
  // Starts at 7 so that the 0 expected below must have been written by the call.
  uint8_t uc = 7;
  q->GetPowerOk_N610M410M610(&uc);
  EXPECT_EQ(uc, 0);

  // Static so that the hook, a lambda without captures, can return it. The controller already
  // exists at this point, so the calls below must ask the hook when they run, not at construction.
  static uintptr_t s_ulFpga;
  s_ulFpga = b->windowBase(0x10EE, 0x0302, 1);
  CL_QuorvaneNeighbours::m_pfnFpgaRegBase = [] { return s_ulFpga; };
  // Two limits are tested from both sides: 0x8026 and 0x8027 in the upper half of the word, and
  // 0x0001 and 0x0002 among the small versions. A plain comparison with one limit would not do,
  // since 0x10100000 is supported and the larger 0x80260000 is not.
  struct Case {
    uint32_t ulVersion;
    bool bSupported;
  } cases[] = {{0x10100000, true}, {0x80260000, false}, {0x80270000, true}, {0x00020000, true},
               {0x00010000, false}, {0x00000000, false}};
  for (const Case& c : cases) {
    pFpga->setFirmwareWord(c.ulVersion);
    // The simulated FPGA keeps its list of writes over all cases. The count taken here lets the
    // check below demand exactly one new write for each synchronisation.
    const size_t n = pFpga->syncWrites().size();
    EXPECT_EQ(CL_Quorvane::SercosSyncIISupported(), c.bSupported) << std::hex << c.ulVersion;
    CL_Quorvane::SercosBusSync();
    auto v = pFpga->syncWrites();
    ASSERT_EQ(v.size(), n + 1);
    EXPECT_EQ(v.back().first, c.bSupported ? SimBoardFpga::kSercos3SyncEnable : SimBoardFpga::kSercosSyncEnable);
    EXPECT_EQ(v.back().second, 1u);
  }
  pFpga->setPowerGood(true);
  q->GetPowerOk_N610M410M610(&uc);
  EXPECT_EQ(uc, 1);
  pFpga->setPowerGood(false);
  q->GetPowerOk_N610M410M610(&uc);
  EXPECT_EQ(uc, 0);

  // The flag is only set, cleared and read here.
  EXPECT_FALSE(CL_Quorvane::GetSercosSyncState());
  CL_Quorvane::SercosBusSyncActivateDiag();
  EXPECT_TRUE(CL_Quorvane::GetSercosSyncState());
  CL_Quorvane::SercosBusNotSync();
  EXPECT_FALSE(CL_Quorvane::GetSercosSyncState());
}

// Error 11 of the board's error controller: the acknowledgement
// re-synchronises the bus before it resets the controller.
TEST_F(QuorvaneFixture, AcknowledgementResynchronisesAfterError11) {
  CL_Quorvane* q = Board();
  using N = CL_QuorvaneNeighbours;
  N::m_pfnCmpOrimBaseResetOverrunDiag = [] { calls().push_back("OverrunDiag"); };
  N::m_pfnLcdResetDiag = [] { calls().push_back("Lcd"); };
  // The hook is recorded because the synchronisation asks for the FPGA's base address. Its entry
  // in the list marks the moment of the synchronisation, although the base 0 gives it no registers
  // to write.
  N::m_pfnFpgaRegBase = [] {
    calls().push_back("Fpga");
    return uintptr_t{0};
  };
  InTask([&] { q->ResetDiag(); });
  EXPECT_EQ(calls(), (std::vector<std::string>{"OverrunDiag", "Lcd"}));
  calls().clear();
  // SetState takes a bit mask, while TestState below takes the bit's number.
  q->GetErrorControllerBaseRef()->SetState(1u << 11);
  InTask([&] { q->ResetDiag(); });
  EXPECT_EQ(calls(), (std::vector<std::string>{"OverrunDiag", "Fpga", "Lcd"}));
  EXPECT_FALSE(q->GetErrorControllerBaseRef()->TestState(11));
}

// The mutex is taken without waiting: a second task fails at once while
// the first holds it; the holder may take it again.
TEST_F(QuorvaneFixture, ControllerEnableIsRefusedWhileAnotherTaskHoldsIt) {
  CL_Quorvane* q = Board();
  using N = CL_QuorvaneNeighbours;
  // The instance is printed as a signed number, so an address with all instance bits set appears
  // as -1 in the expected lists.
  N::m_pfnSysResetControllerEnable = [](S_LogicalAddress st) {
    calls().push_back("SysReset " + std::to_string(st.ulModuleType) + " " + std::to_string(int32_t(st.ulInstance)));
  };
  N::m_pfnSysSetControllerEnable = [](S_LogicalAddress) { calls().push_back("SysSet"); };

  // The holder's entry must convert to a plain function pointer, so it cannot capture anything.
  // The semaphores and results it shares with the test are static for that reason.
  static SEM_ID s_semHeld;
  static SEM_ID s_semRelease;
  static SEM_ID s_semDone;
  s_semHeld = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  s_semRelease = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  s_semDone = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  // 99 is neither 0 nor -1, so a call that was not reached cannot pass for an answer.
  static std::atomic<int> s_lFirst{99};
  static std::atomic<int> s_lAgain{99};
  static std::atomic<int> s_lSet{99};
  InTask([&] {
    taskSpawn("tHolder", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](CL_Quorvane* p) {
                // The holder takes the mutex twice and must give it back twice. Only after the
                // second release does it signal s_semDone, so the mutex is free when the test task
                // tries again.
                s_lFirst = p->SysResetControllerEnable();
                s_lAgain = p->SysResetControllerEnable();
                semGive(s_semHeld);
                semTake(s_semRelease, WAIT_FOREVER);
                p->SysSetControllerEnable();
                s_lSet = p->SysSetControllerEnable();
                semGive(s_semDone);
                return 0;
              }),
              reinterpret_cast<_Vx_usr_arg_t>(q));
    semTake(s_semHeld, WAIT_FOREVER);
    // The refused call must not reach the hook either, so it leaves no entry in the list checked
    // at the end.
    EXPECT_EQ(q->SysResetControllerEnable(), -1);
    semGive(s_semRelease);
    semTake(s_semDone, WAIT_FOREVER);
    EXPECT_EQ(q->SysResetControllerEnable(), 0);
    EXPECT_EQ(q->SysSetControllerEnable(), 0);
  });
  EXPECT_EQ(s_lFirst, 0);
  EXPECT_EQ(s_lAgain, 0);
  EXPECT_EQ(s_lSet, 0);
  // In order: the holder's two takes, its two releases, then the pair of the test task. Four calls
  // to SysResetControllerEnable give only three entries because one was refused.
  EXPECT_EQ(calls(), (std::vector<std::string>{"SysReset 0 -1", "SysReset 0 -1", "SysSet", "SysSet",
                                               "SysReset 0 -1", "SysSet"}));
  semDelete(s_semHeld);
  semDelete(s_semRelease);
  semDelete(s_semDone);
}

TEST_F(QuorvaneFixture, AutoEnableRunsThePairThenReleasesTheStop) {
  CL_Quorvane* q = Board();
  using N = CL_QuorvaneNeighbours;
  N::m_pfnSysResetControllerEnable = [](S_LogicalAddress) { calls().push_back("SysReset"); };
  N::m_pfnSysSetControllerEnable = [](S_LogicalAddress) { calls().push_back("SysSet"); };
  // The unusual result 5 shows that AutoEnable passes on the answer of this last step.
  N::m_pfnSysResetControllerStop = [](int l) {
    calls().push_back("Stop " + std::to_string(l));
    return 5;
  };
  int r = 0;
  InTask([&] { r = q->AutoEnable(); });
  EXPECT_EQ(r, 5);
  EXPECT_EQ(calls(), (std::vector<std::string>{"SysReset", "SysSet", "Stop 0"}));
}

namespace {

std::atomic<int> s_iReadyChecks{0};
std::atomic<int> s_iLeaveReadyAfter{-1};  // -1: never

// Stands in for two Sercos devices and records the steps of the hooks. It restarts the count of
// checks but leaves s_iLeaveReadyAfter to the test.
void LinkSercosDouble() {
  using N = CL_QuorvaneNeighbours;
  s_iReadyChecks = 0;
  N::m_pfnNumberOfSercosDevice = [] { return 2; };
  N::m_pfnTestStateLTReady = [](int l) {
    // Only arguments other than 0 are recorded. An unexpected one would appear in the call lists
    // that the tests compare, while the many expected polls do not fill them.
    if (l != 0) calls().push_back("TestState " + std::to_string(l));
    const int n = ++s_iReadyChecks;
    // True means that the axes have left ready. With 5, the checks 1 to 5 answer false and the
    // sixth answers true; a negative value answers false each time.
    return s_iLeaveReadyAfter >= 0 && n > s_iLeaveReadyAfter;
  };
  N::m_pfnUserResetControllerEnable = [](S_LogicalAddress) { calls().push_back("UserReset"); };
  N::m_pfnSysResetControllerEnable = [](S_LogicalAddress) { calls().push_back("SysReset"); };
  N::m_pfnSysSetControllerEnable = [](S_LogicalAddress) { calls().push_back("SysSet"); };
  N::m_pfnOverloadOffAll = [] { calls().push_back("OverloadOff"); };
  N::m_pfnJobClearAllAxis = [] { calls().push_back("JobClear"); };
  N::m_pfnCamDeleteAll = [] { calls().push_back("CamDelete"); };
  N::m_pfnIecCloseAllFiles = [] { calls().push_back("CloseFiles"); };
  N::m_pfnAxisBufSetMaxEntriesTo1AllAxisBoth = [] { calls().push_back("AxisBuf1"); };
}

}  // namespace

// Drives that never leave ready: the hooks give up after ten seconds of
// the controller's clock with diagnosis 307 and go on.
TEST_F(QuorvaneFixture, StopAndResetHooksGiveUpOnAxesThatNeverLeaveReady) {
  CL_Quorvane* q = Board();
  LinkSercosDouble();
  s_iLeaveReadyAfter = -1;
  struct Case {
    int32_t (CL_Quorvane::*pfn)();
    const char* pcName;
    std::vector<std::string> vCalls;
  } cases[] = {{&CL_Quorvane::StopIECPrgBegin, "CL_Quorvane::StopIECPrgBegin", {"UserReset"}},
               {&CL_Quorvane::ResetIECPrgBegin, "CL_Quorvane::ResetIECPrgBegin",
                {"OverloadOff", "SysReset", "UserReset"}}};
  for (const Case& c : cases) {
    calls().clear();
    const ULONG ulTicks = RunWithClock([&] { (q->*c.pfn)(); });
    EXPECT_EQ(calls(), c.vCalls);
    // Ten seconds at 4000 ticks per second are 40000 ticks. Two more are allowed for the wait to
    // notice that its time is over.
    EXPECT_GE(ulTicks, 10u * 4000u);
    EXPECT_LE(ulTicks, 10u * 4000u + 2u);
    std::vector<S_DiagMessage> v = TakeMessages();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].lCode, CL_Diag::kCodeSoftwareError);
    // The text of the diagnosis is the name of the hook that gave up, which tells the stop from
    // the reset.
    EXPECT_STREQ(v[0].acText, c.pcName);
    EXPECT_EQ(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(v[0].stSource), CL_Quorvane::kLogAdr);
  }
}

TEST_F(QuorvaneFixture, StopWaitEndsWhenTheAxesLeaveReady) {
  CL_Quorvane* q = Board();
  LinkSercosDouble();
  s_iLeaveReadyAfter = 5;
  InTask([&] { q->StopIECPrgBegin(); });
  // Five checks answer not yet and the sixth ends the wait, with no diagnosis left behind.
  EXPECT_EQ(s_iReadyChecks, 6);
  EXPECT_TRUE(TakeMessages().empty());
  // Without Sercos devices nothing is waited for.
  CL_QuorvaneNeighbours::m_pfnNumberOfSercosDevice = [] { return 0; };
  s_iReadyChecks = 0;
  s_iLeaveReadyAfter = -1;
  InTask([&] { q->ResetIECPrgBegin(); });
  EXPECT_EQ(s_iReadyChecks, 0);
}

TEST_F(QuorvaneFixture, EndHooksRestoreTheEnableInOrder) {
  CL_Quorvane* q = Board();
  LinkSercosDouble();
  // In both end hooks the clearing comes first and the enable is restored last, the user's reset
  // before the system's set.
  InTask([&] { q->StopIECPrgEnd(); });
  EXPECT_EQ(calls(), (std::vector<std::string>{"JobClear", "UserReset", "SysSet"}));
  calls().clear();
  InTask([&] { q->ResetIECPrgEnd(); });
  EXPECT_EQ(calls(), (std::vector<std::string>{"CamDelete", "CloseFiles", "AxisBuf1", "UserReset", "SysSet"}));
  calls().clear();
  // None of these three calls may touch the axes. For ResetIECTask the second argument decides: 1
  // does nothing, while 0, further down, sets the axis buffers to one entry.
  InTask([&] {
    q->ResetIECTask(0, 1);
    q->StopIECTask(0, 0x1234);
    q->IECPrgOkCodeInitNoDataReloc();
  });
  EXPECT_TRUE(calls().empty());
  InTask([&] { q->ResetIECTask(0, 0); });
  EXPECT_EQ(calls(), std::vector<std::string>{"AxisBuf1"});
}

TEST_F(QuorvaneFixture, IecEntriesWithoutControllerAnswerTheirDefaults) {
  EXPECT_EQ(g_pQuorvane, nullptr);
  // These entries can be called without an object. Commands answer -1, while the timer and
  // diagnosis queries answer 0.
  EXPECT_EQ(CL_Quorvane::IecSysReset(), -1);
  EXPECT_EQ(CL_Quorvane::IecSetSysClockRate(1000), -1);
  EXPECT_EQ(QuorvaneGetTimer1Iec(), 0);
  EXPECT_EQ(QuorvaneGetTimer10Iec(), 0);
  EXPECT_EQ(QuorvaneGetDiagCodeIec(), 0);
  EXPECT_EQ(SetQuorvaneEthernet(1, 2, 3), -1);
  Board();
  EXPECT_EQ(QuorvaneGetDiagCodeIec(), 0);
  // The task's address: type 0x8013, its id as instance.
  S_LogicalAddress st{};
  TASK_ID tid = 0;
  // The instance is the id of the calling task, so the address and the id to compare it with must
  // be taken in the same task.
  InTask([&] {
    st = g_pQuorvane->GetLogAddrOfIecTask();
    tid = taskIdSelf();
  });
  EXPECT_EQ(st.ulModuleType, 0x8013u);
  EXPECT_EQ(st.ulInstance, static_cast<uint32_t>(tid));
  // Both flags start with the opposite of what is expected, so a task body that did not run would
  // fail the test.
  bool bSelf = false;
  bool bOther = true;
  InTask([&] {
    // The given text is longer than the task's name and must still match: the comparison covers
    // only the length of the task's own name.
    const std::string s = std::string(taskName(taskIdSelf())) + "Suffix";
    bSelf = g_pQuorvane->compareTaskNameSelf(s.c_str());
    bOther = g_pQuorvane->compareTaskNameSelf("xyz");
  });
  EXPECT_TRUE(bSelf);
  EXPECT_FALSE(bOther);
}

TEST_F(QuorvaneFixture, ProcessorTypeFromTheCounterClock) {
  CL_Quorvane* q = Board();
  // The clock period is a static member shared with other code, so it is put back at the end of
  // the test.
  const double dSaved = CL_TimeDiff::m_dNsPerClock;
  // The cases fit a tolerance of five percent around 1140, 400 and 266 MHz, with the limits
  // themselves outside. 1140 * 0.95 is 1083, which gives 0, and 1084 gives 3; likewise 380 and
  // 381, and 252 and 253 around 252.7.
  struct Case {
    double dMHz;
    int iType;
  } cases[] = {{1140, 3}, {1084, 3}, {1196, 3}, {1083, 0}, {400, 2}, {381, 2}, {380, 0},
               {266, 1},  {253, 1},  {252, 0},  {100, 0},  {0, 0}};
  for (const Case& c : cases) {
    // The period in nanoseconds is 1000 divided by the frequency in MHz, so 400 MHz gives 2.5. A
    // period of 0 is passed as it is, and GetCPUType must answer 0 for it.
    CL_TimeDiff::m_dNsPerClock = c.dMHz > 0 ? 1000.0 / c.dMHz : 0.0;
    EXPECT_EQ(q->GetCPUType(), c.iType) << c.dMHz;
  }
  CL_TimeDiff::m_dNsPerClock = dSaved;
}

// The shell's seam list: every seam once, its state, its provider and a
// subsystem number; a record's ClearAll nulls each of its seams.
TEST(Neighbours, ShowListsEverySeamOnceWithItsStateAndProvider) {
  // The seams are static and may still be set by an earlier test. After clearing, exactly one is
  // set, so the list has to show both states.
  CL_QuorvaneNeighbours::ClearAll();
  CL_QuorvaneNeighbours::m_pfnLedShutdown = [] {};
  testing::internal::CaptureStdout();
  EXPECT_EQ(NeighboursShow(), 0);
  const std::string s = testing::internal::GetCapturedStdout();
  ASSERT_EQ(s.rfind("NeighboursShow\n", 0), 0u) << s;
  std::set<std::string> names;
  std::istringstream in(s.substr(s.find('\n') + 1));
  for (std::string l; std::getline(in, l);) {
    // The name ends at the first space. insert reports false in its second value when the name was
    // already there, which catches a seam listed twice.
    const std::string sName = l.substr(0, l.find(' '));
    EXPECT_TRUE(names.insert(sName).second) << sName;
    // The subsystem number stands in the last parentheses of the line, so the search runs from the
    // end. stoi stops at the closing one.
    const size_t nOpen = l.rfind('(');
    ASSERT_NE(nOpen, std::string::npos) << l;
    const int lSubsystem = std::stoi(l.substr(nOpen + 1));
    EXPECT_TRUE(lSubsystem >= 1 && lSubsystem <= 30) << l;
  }
  EXPECT_GT(names.size(), 100u);
  // The whole line is compared, padding included, so a change to the column widths must be made in
  // these three texts as well.
  EXPECT_NE(s.find("CL_QuorvaneNeighbours::m_pfnLedShutdown                          set  AtBootEnd         status "
                   "LEDs (19)\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("CL_QuorvaneNeighbours::m_pfnLedSetSysClk                         null AtBootEnd         status "
                   "LEDs (19)\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("CL_QuorvaneNeighbours::m_pfnSercos3ClockHook                     null AtBootEnd         real-time "
                   "cycle (8)\n"),
            std::string::npos)
      << s;
  CL_QuorvaneNeighbours::ClearAll();
  size_t nOwn = 0;
  for (const S_GlobalSeam* seam : GlobalSeamsAll()) {
    // The global list also holds the seams of other records, which this ClearAll does not concern.
    if (std::string(seam->pcName).rfind("CL_QuorvaneNeighbours::", 0) != 0) continue;
    nOwn++;
    EXPECT_FALSE(seam->pfnIsSet()) << seam->pcName;
  }
  // The fixed count keeps the loop from passing when the prefix matches nothing. It has to be
  // raised when this record gains a seam.
  EXPECT_EQ(nOwn, 45u);
}
