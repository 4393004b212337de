// A drive system's supply and a servo drive's axis in a booted talo4: the
// ring example's master with a supply connector named "PS1" and one servo
// drive axis on a simulated supply and integrated drive. When the drive is
// configured for "PS1" the supply adopts it, the group reaches its ready
// state and the axis stands under control with the supply's drive enable;
// configured for a supply nobody is named, the run-up stops in phase 2
// with "NoPS connected" and talo4 keeps answering.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OnlineController.h"
#include "RingBootProject.h"
#include "Sercos3RingCard.h"
#include "Talo4Process.h"

namespace {

constexpr std::chrono::seconds kSlow{120};

// The supply and the drive on the master's bus, real devices found by
// their topology addresses 1 and 2; the drive asks for the supply named
// by group_drive_supply.
const char kGroupDesc[] =
    "connector Supply 0x8087 parent=SercosBus\n"
    "connector SupplyBus 0xC087 parent=Supply\n"
    "parameter Supply 0x10000000 4 32 value=0x87010000\n"
    "parameter Supply 0x10000001 16 648 var=group_supply_type\n"
    "parameter Supply 0x10000003 28 96 var=group_supply_address\n"
    "parameter Supply 0xBF 8 32 value=1\nparameter Supply 0xBE 8 32 value=2\nparameter Supply 0xB5 3 16 value=1\n"
    "connector ServoDrive 0x8084 parent=SercosBus\n"
    "connector ServoDriveBus 0xC084 parent=ServoDrive\n"
    "parameter ServoDrive 0x10000000 4 32 value=0x84010000\n"
    "parameter ServoDrive 0x10000001 16 648 var=group_drive_type\n"
    "parameter ServoDrive 0x10000003 28 96 var=group_drive_address\n"
    "parameter ServoDrive 0xBF 8 32 value=1\nparameter ServoDrive 0xBE 8 32 value=2\n"
    "parameter ServoDrive 0xB5 3 16 value=2\n"
    "parameter ServoDrive 0xCA 16 328 var=group_drive_supply\n"
    // The ring example's names, the supply's and the drive's.
    "init group_init\n"
    "external ControllerEnableSet\nexternal GetAxisState\n"
    "task GroupTask kind=cyclic interval=10000 priority=5 body=group_cycle\n"
    "symbol Group.axis_state group_axis_state DINT ro\n"
    "symbol Group.supply_enable group_supply_enable DINT ro\n"
    "symbol Group.axis_enable group_axis_enable DINT ro\n"
    // Once the axis is ready: the supply's fan temperature set and read.
    "external FanTempSet\nexternal FanTempGet\n"
    "task FanTask kind=cyclic interval=100000 priority=6 body=fan_cycle\n"
    "symbol Group.fan_set group_fan_set DINT ro\nsymbol Group.fan_get group_fan_get DINT ro\n";

// GROUP_SUPPLY is the supply connector's index in talo4_connectors, the
// drive's two behind it.
std::string GroupSource(const std::string& sSupply, int iSupplyConnector) {
  return "#define GROUP_SUPPLY " + std::to_string(iSupplyConnector) +
         "\n"
         "char group_supply_type[81] = \"TVR48PS\";\n"
         "uint32_t group_supply_address[3] = {0x8087, 0, 0};\n"
         "char group_drive_type[81] = \"TVR48DxS\";\n"
         "uint32_t group_drive_address[3] = {0x8084, 0, 0};\n"
         "char group_drive_supply[41] = \"" +
         sSupply +
         "\";\n"
         "RING_DEVICE_NAME group_names[RING_NAMES + 2];\n"
         "static void group_name(RING_DEVICE_NAME* e, const char* s, uint32_t i) {\n"
         "  uint32_t k = 0;\n"
         "  for (; s[k] != 0; k++) e->name[k] = s[k];\n"
         "  e->name[k] = 0;\n"
         "  e->connector = TALO4_A32(&talo4_connectors[i]);\n"
         "  e->type = talo4_connectors[i].wType;\n"
         "}\n"
         "void group_init(void) {\n"
         "  ring_init();\n"
         "  const char* from = (const char*)ring_device_names;\n"
         "  char* to = (char*)group_names;\n"
         "  for (uint32_t i = 0; i < sizeof ring_device_names; i++) to[i] = from[i];\n"
         "  group_name(&group_names[RING_NAMES], \"PS1\", GROUP_SUPPLY);\n"
         "  group_name(&group_names[RING_NAMES + 1], \"ServoDrive\", GROUP_SUPPLY + 2);\n"
         "  struct { uint32_t list; int32_t count; uint8_t result; } r =\n"
         "      {TALO4_A32(group_names), (int32_t)(RING_NAMES + 2), 0};\n"
         "  TALO4_CALL(UpdateIoExtendedConfiguration, &r);\n"
         "}\n"
         "TALO4_EXTERNAL(ControllerEnableSet);\n"
         "TALO4_EXTERNAL(GetAxisState);\n"
         "typedef struct { uint32_t type, instance, parameter; } GROUP_ADDR;\n"
         "struct { GROUP_ADDR adr; int32_t result; } group_call;\n"
         "int32_t group_axis_state = -1, group_supply_enable = 99, group_axis_enable = 99;\n"
         "void group_cycle(const TALO4_TASK_PARAMS* p) {\n"
         "  (void)p;\n"
         "  GROUP_ADDR supply = {0x8087, 0, 0}, axis = {0x8084, 0, 0};\n"
         "  group_call.adr = supply; group_call.result = 99;\n"
         "  TALO4_CALL(ControllerEnableSet, &group_call);\n"
         "  group_supply_enable = group_call.result;\n"
         "  group_call.adr = axis; group_call.result = 99;\n"
         "  TALO4_CALL(ControllerEnableSet, &group_call);\n"
         "  group_axis_enable = group_call.result;\n"
         "  group_call.adr = axis; group_call.result = -1;\n"
         "  TALO4_CALL(GetAxisState, &group_call);\n"
         "  group_axis_state = group_call.result;\n"
         "}\n"
         "TALO4_EXTERNAL(FanTempSet);\n"
         "TALO4_EXTERNAL(FanTempGet);\n"
         "struct { GROUP_ADDR adr; int32_t value; int32_t result; } fan_set_call;\n"
         "struct { GROUP_ADDR adr; int32_t result; } fan_get_call;\n"
         "int32_t group_fan_set = 99, group_fan_get = -1;\n"
         "void fan_cycle(const TALO4_TASK_PARAMS* p) {\n"
         "  (void)p;\n"
         "  if (group_axis_state != 3 || group_fan_get != -1) return;\n"
         "  GROUP_ADDR supply = {0x8087, 0, 0};\n"
         "  fan_set_call.adr = supply; fan_set_call.value = 80; fan_set_call.result = 99;\n"
         "  TALO4_CALL(FanTempSet, &fan_set_call);\n"
         "  group_fan_set = fan_set_call.result;\n"
         "  fan_get_call.adr = supply; fan_get_call.result = -2;\n"
         "  TALO4_CALL(FanTempGet, &fan_get_call);\n"
         "  group_fan_get = fan_get_call.result;\n"
         "}\n";
}

int CountConnectors(const std::string& sDesc) {
  std::istringstream in(sDesc);
  int n = 0;
  for (std::string s; std::getline(in, s);) n += s.rfind("connector ", 0) == 0 ? 1 : 0;
  return n;
}

// The group's boot project on the ring example's master without its
// generic drives, and the simulated supply and integrated drive on P1, as
// files for the card; the project's name in *pName. Empty on a build
// failure, the reason in *pErr.
std::vector<CardFile> GroupCardFiles(const std::string& sSupply, std::string* pName, std::string* pErr) {
  TempCard scratch;
  sercos3test::RingExample(0, scratch.workDir());
  const std::string sDesc = sercos3test::FileText(scratch.workDir() + "/sercosring.desc");
  const std::string sSource = sercos3test::FileText(scratch.workDir() + "/sercosring.c");
  std::vector<CardFile> files = BootProjectFiles(sDesc + kGroupDesc, "sercosring.c",
                                                 sSource + GroupSource(sSupply, CountConnectors(sDesc)), pName, pErr);
  if (!files.empty())
    files.push_back({"SIM/SERCOS3.INI",
                     "[Bus]\r\nTopology=LineP1\r\n[Supply1]\r\nAddress=1\r\nKind=Supply\r\n"
                     "[Drive2]\r\nAddress=2\r\nKind=IntegratedDrive\r\nVendorDeviceId=TVR48DxS-0002\r\n"
                     "Firmware=V01.34.00.01\r\n"});
  return files;
}

// The program's DINT read by name (the tool prints it unsigned); -1000
// when it could not be read.
long long ReadSymbol(int lPort, const std::string& sName, std::string* psOut) {
  RunTool("--port " + std::to_string(lPort) + " login Everyone \"\" app-login SercosRing var-read " + sName, psOut);
  const size_t at = psOut->find(sName + " = ");
  if (at == std::string::npos) return -1000;
  return static_cast<int32_t>(static_cast<uint32_t>(std::stoul(psOut->substr(at + sName.size() + 3))));
}

// Asks f until it holds, lMs at most.
template <class F>
bool Until(F f, int lMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(lMs);
  while (std::chrono::steady_clock::now() < end) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return f();
}

// What a shell command printed, up to the text that ends its output.
std::string Printed(Talo4Process& t, const std::string& sCommand, const std::string& sLast) {
  const size_t from = t.output().size();
  t.shell(sCommand);
  EXPECT_TRUE(t.waitForOutput(sLast, 10000, from)) << sCommand << "\n" << t.output().substr(from);
  return t.output().substr(from);
}

// The value ShowPar prints for a parameter ("Par Content: 4", "Par
// content PS1"); empty when it printed none.
std::string ParValue(Talo4Process& t, const std::string& sLogAdr) {
  const std::string s = Printed(t, "ShowPar " + sLogAdr, "-----------------------------------------------");
  for (const char* pcKey : {"Par Content: ", "Par content "}) {
    const size_t at = s.find(pcKey);
    if (at != std::string::npos) return s.substr(at + std::strlen(pcKey), s.find('\n', at) - at - std::strlen(pcKey));
  }
  return "";
}

class PSGroupE2E : public ::testing::Test {
 protected:
  // talo4 on a card whose drive asks for the supply named sSupply.
  void Start(const std::string& sSupply) {
    std::string sName, sErr;
    const std::vector<CardFile> files = GroupCardFiles(sSupply, &sName, &sErr);
    ASSERT_FALSE(files.empty()) << sErr;
    m_lPort = FreeTcpPort();
    m_p = std::make_unique<Talo4Process>(
        std::vector<std::string>{},
        std::vector<CardSetting>{{"CmpApp", "Application.1", sName},
                                 {"CmpApp", sName + ".Start", "1"},
                                 {"CmpMXBlkDrvTcp", "ListenPort", std::to_string(m_lPort)}},
        files);
    ASSERT_TRUE(m_p->started()) << m_p->output();
    ASSERT_TRUE(m_p->waitBootEnd()) << m_p->bootSeen();
  }
  long long Symbol(const std::string& sName) { return ReadSymbol(m_lPort, sName, &m_sTool); }

  int m_lPort = 0;
  std::unique_ptr<Talo4Process> m_p;
  std::string m_sTool;
};

// The supply named "PS1" adopts the drive configured for it: the drive's
// PowerSupply parameter reads the name, the group reaches state 4 and is
// ready, and the axis stands under control (state 3) with its control
// word's bit 15 from the axis and bit 14 from the supply. The supply's fan
// functions answer by name.
TEST_F(PSGroupE2E, TheAdoptedDriveBecomesReadyWithTheSuppliesDriveEnable) {
  ASSERT_NO_FATAL_FAILURE(Start("PS1"));
  Talo4Process& t = *m_p;
  const std::string sLog = SavedLogUntil(t, "PSGROUP", "CP4", kSlow);
  ASSERT_NE(sLog.find("CP4"), std::string::npos) << sLog;
  EXPECT_EQ(sLog.find("NoPS connected"), std::string::npos) << sLog;
  EXPECT_TRUE(Until([&] { return Symbol("Group.axis_state") == 3; }, 30000)) << m_sTool;
  EXPECT_EQ(Symbol("Group.supply_enable"), 0) << m_sTool;
  EXPECT_EQ(Symbol("Group.axis_enable"), 0) << m_sTool;
  EXPECT_EQ(ParValue(t, "0x840100CB"), "PS1");
  EXPECT_EQ(ParValue(t, "0x8701000F"), "4");
  EXPECT_EQ(ParValue(t, "0x87010020"), "1");
  EXPECT_EQ(ParValue(t, "0x8401000F"), "3");
  const std::string sCtrl = ParValue(t, "0x84010080");
  ASSERT_FALSE(sCtrl.empty());
  EXPECT_EQ(std::stol(sCtrl) & 0xC000, 0xC000) << sCtrl;
  EXPECT_TRUE(Until([&] { return Symbol("Group.fan_get") != -1; }, 30000)) << m_sTool;
  EXPECT_EQ(Symbol("Group.fan_set"), 0) << m_sTool;
  EXPECT_EQ(Symbol("Group.fan_get"), 75) << m_sTool;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

// Configured for "PS2", which no supply is named: the drive is nobody's,
// the change to phase 3 is refused with "NoPS connected" for the axis's
// address, the axis stays in state 0 and talo4 keeps answering.
TEST_F(PSGroupE2E, ADriveNoSupplyAdoptedStopsTheRunUpInPhaseTwo) {
  ASSERT_NO_FATAL_FAILURE(Start("PS2"));
  Talo4Process& t = *m_p;
  const std::string sLog = SavedLogUntil(t, "PSGROUP", "NoPS connected", kSlow);
  const size_t at = sLog.find("NoPS connected");
  ASSERT_NE(at, std::string::npos) << sLog;
  // The message's line names the drive's type and its connector.
  const size_t from = sLog.rfind('\n', at);
  const std::string sLine = sLog.substr(from, at - from);
  EXPECT_NE(sLine.find(";TVR48DxS;ServoDrive;"), std::string::npos) << sLine;
  // The change to phase 3 failed: the bus stays in phase 2.
  EXPECT_EQ(sLog.find("CP4"), std::string::npos) << sLog;
  const size_t lShow = t.output().size();
  t.shell("s3Show");
  EXPECT_TRUE(t.waitForOutput("g_iQSMD_DMA_collision_max", 5000, lShow)) << t.output().substr(lShow);
  const std::string sShow = t.output().substr(lShow);
  const size_t lPhase = sShow.find("m_lPhase ");
  ASSERT_NE(lPhase, std::string::npos) << sShow;
  EXPECT_EQ(sShow.substr(sShow.find('=', lPhase), 4), "= 2\n") << sShow.substr(lPhase, 60);
  EXPECT_EQ(ParValue(t, "0x840100CB"), "");
  EXPECT_EQ(ParValue(t, "0x8401000F"), "0");
  EXPECT_TRUE(Until([&] { return Symbol("Group.axis_state") == 0; }, 30000)) << m_sTool;
  EXPECT_EQ(t.shell("MsgLogSave \"PSGROUP\", 0"), "value = 0 = 0x0\n");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

}  // namespace
