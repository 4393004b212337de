// A drive's touch-probe input in a booted talo4: the ring example's master
// with a supply ("PS1") and a servo drive's axis on a simulated supply and
// integrated drive, one 0x8093 connector below the axis and a task that
// arms the input and reads its "CaptureState" through the system
// library. Without a drive I/O that sets its mode the input is no touch
// probe: the arming answers -7 and the state reads 4. The shell names the
// two controllers the built-in table does not make.
#include <gtest/gtest.h>

#include <chrono>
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

const char kProbeDesc[] =
    "connector Supply 0x8087 parent=SercosBus\n"
    "connector SupplyBus 0xC087 parent=Supply\n"
    "parameter Supply 0x10000000 4 32 value=0x87010000\n"
    "parameter Supply 0x10000001 16 648 var=probe_supply_type\n"
    "parameter Supply 0x10000003 28 96 var=probe_supply_address\n"
    "parameter Supply 0xBF 8 32 value=1\nparameter Supply 0xBE 8 32 value=2\nparameter Supply 0xB5 3 16 value=1\n"
    "connector ServoDrive 0x8084 parent=SercosBus\n"
    "connector ServoDriveBus 0xC084 parent=ServoDrive\n"
    "parameter ServoDrive 0x10000000 4 32 value=0x84010000\n"
    "parameter ServoDrive 0x10000001 16 648 var=probe_drive_type\n"
    "parameter ServoDrive 0x10000003 28 96 var=probe_drive_address\n"
    "parameter ServoDrive 0xBF 8 32 value=1\nparameter ServoDrive 0xBE 8 32 value=2\n"
    "parameter ServoDrive 0xB5 3 16 value=2\n"
    "parameter ServoDrive 0xCA 16 328 var=probe_drive_supply\n"
    "connector Probe 0x8093 parent=ServoDrive\n"
    "connector ProbeOwn 0xC093 parent=Probe\n"
    "parameter Probe 0x10000000 4 32 value=0x93010000\n"
    "parameter Probe 0x10000003 28 96 var=probe_address\n"
    "init probe_init\n"
    "external TPEdge\nexternal GetParameter\n"
    "task ProbeTask kind=cyclic interval=10000 priority=5 body=probe_cycle\n"
    "symbol Probe.edge probe_edge DINT ro\n"
    "symbol Probe.read probe_read DINT ro\n"
    "symbol Probe.state probe_state DINT ro\n";

// The supply named "PS1" in the extended configuration, which the drive
// asks for; PROBE_SUPPLY is the supply connector's index.
const char kNamesSource[] =
    "RING_DEVICE_NAME probe_names[RING_NAMES + 1];\n"
    "void probe_init(void) {\n"
    "  ring_init();\n"
    "  const char* from = (const char*)ring_device_names;\n"
    "  char* to = (char*)probe_names;\n"
    "  for (uint32_t i = 0; i < sizeof ring_device_names; i++) to[i] = from[i];\n"
    "  RING_DEVICE_NAME* e = &probe_names[RING_NAMES];\n"
    "  e->name[0] = 'P'; e->name[1] = 'S'; e->name[2] = '1'; e->name[3] = 0;\n"
    "  e->connector = TALO4_A32(&talo4_connectors[PROBE_SUPPLY]);\n"
    "  e->type = talo4_connectors[PROBE_SUPPLY].wType;\n"
    "  struct { uint32_t list; int32_t count; uint8_t result; } r =\n"
    "      {TALO4_A32(probe_names), (int32_t)(RING_NAMES + 1), 0};\n"
    "  TALO4_CALL(UpdateIoExtendedConfiguration, &r);\n"
    "}\n";

const char kProbeSource[] =
    "char probe_supply_type[81] = \"TVR48PS\";\n"
    "uint32_t probe_supply_address[3] = {0x8087, 0, 0};\n"
    "char probe_drive_type[81] = \"TVR48DxS\";\n"
    "uint32_t probe_drive_address[3] = {0x8084, 0, 0};\n"
    "char probe_drive_supply[41] = \"PS1\";\n"
    "uint32_t probe_address[3] = {0x8093, 0, 0};\n"
    "TALO4_EXTERNAL(TPEdge);\n"
    "TALO4_EXTERNAL(GetParameter);\n"
    "typedef struct { uint32_t type, instance, parameter; } PROBE_ADDR;\n"
    "struct { PROBE_ADDR probe; PROBE_ADDR source; int32_t edge; uint8_t variant; double low; double high;\n"
    "         int32_t result; } probe_edge_call;\n"
    "struct { PROBE_ADDR adr; uint32_t buffer; int32_t size; int32_t result; } probe_read_call;\n"
    "int32_t probe_edge = 99, probe_read = 99, probe_state = -1, probe_value = -1;\n"
    "void probe_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  PROBE_ADDR probe = {0x8093, 0, 0}, axis = {0x8084, 0, 0}, state = {0x8093, 0, 5};\n"
    "  probe_edge_call.probe = probe; probe_edge_call.source = axis; probe_edge_call.edge = 0;\n"
    "  probe_edge_call.variant = 1; probe_edge_call.low = -1000.0; probe_edge_call.high = 1000.0;\n"
    "  probe_edge_call.result = 99;\n"
    "  TALO4_CALL(TPEdge, &probe_edge_call);\n"
    "  probe_edge = probe_edge_call.result;\n"
    "  probe_read_call.adr = state; probe_read_call.buffer = TALO4_A32(&probe_value);\n"
    "  probe_read_call.size = 4; probe_read_call.result = 99;\n"
    "  TALO4_CALL(GetParameter, &probe_read_call);\n"
    "  probe_read = probe_read_call.result;\n"
    "  probe_state = probe_value;\n"
    "}\n";

// The boot project on the ring example's master without its generic
// drives, the simulated supply and integrated drive on P1, as files for
// the card; the project's name in *pName. Empty on a build failure, the
// reason in *pErr.
std::vector<CardFile> ProbeCardFiles(std::string* pName, std::string* pErr) {
  TempCard scratch;
  sercos3test::RingExample(0, scratch.workDir());
  const std::string sDesc = sercos3test::FileText(scratch.workDir() + "/sercosring.desc");
  const std::string sSource = sercos3test::FileText(scratch.workDir() + "/sercosring.c");
  std::istringstream in(sDesc);
  int nConnectors = 0;
  for (std::string sLine; std::getline(in, sLine);) nConnectors += sLine.rfind("connector ", 0) == 0 ? 1 : 0;
  std::vector<CardFile> files =
      BootProjectFiles(sDesc + kProbeDesc, "sercosring.c",
                       sSource + "#define PROBE_SUPPLY " + std::to_string(nConnectors) + "\n" + kNamesSource +
                           kProbeSource,
                       pName, pErr);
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

}  // namespace

TEST(SercosIOMInE2E, AnInputWithoutTouchProbeModeRefusesTheArmingAndReadsState4) {
  std::string sName, sErr;
  const std::vector<CardFile> files = ProbeCardFiles(&sName, &sErr);
  ASSERT_FALSE(files.empty()) << sErr;
  const int lPort = FreeTcpPort();
  Talo4Process t(std::vector<std::string>{},
                 std::vector<CardSetting>{{"CmpApp", "Application.1", sName},
                                          {"CmpApp", sName + ".Start", "1"},
                                          {"CmpMXBlkDrvTcp", "ListenPort", std::to_string(lPort)}},
                 files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  const std::string sLog = SavedLogUntil(t, "PROBE", "CP4", kSlow);
  ASSERT_NE(sLog.find("CP4"), std::string::npos) << sLog;
  std::string sTool;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ReadSymbol(lPort, "Probe.read", &sTool) != 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(0, ReadSymbol(lPort, "Probe.read", &sTool)) << sTool;
  EXPECT_EQ(4, ReadSymbol(lPort, "Probe.state", &sTool)) << sTool;
  EXPECT_EQ(-7, ReadSymbol(lPort, "Probe.edge", &sTool)) << sTool;
  const size_t from = t.output().size();
  t.shell("ShowSercosIOMIn");
  EXPECT_TRUE(t.waitForOutput("No g_pSercosIOMInContrM_IN3!", 10000, from)) << t.output().substr(from);
  EXPECT_NE(t.output().find("No g_pSercosIOMInContrM_IN_VRQ!", from), std::string::npos) << t.output().substr(from);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}
