#pragma once
// A card for a ring of simulated drives: the builder's ring example with n
// generic drives (the example has two; more are added as it declares them)
// as boot project, and a simulated ring of n drives (addresses 1..n) whose
// telegrams are captured into "RING.PCAP" on the card.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AppBuilder.h"

namespace sercos3test {

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The ring example's description and program with n drives, in dir.
inline void RingExample(int n, const std::string& dir) {
  std::string sDesc, sLine;
  std::istringstream in(FileText(appbuild::ExamplePath("sercosring")));
  while (std::getline(in, sLine))
    if (n == 2 || sLine.find("Drive") == std::string::npos) sDesc += sLine + "\n";
  std::string sSource = FileText(std::filesystem::path(appbuild::ExamplePath("sercosring")).parent_path() / "sercosring.c");
  for (int i = 1; n != 2 && i <= n; i++) {
    const std::string d = "Drive" + std::to_string(i);
    char acAdr[24];
    std::snprintf(acAdr, sizeof acAdr, "0x66%02X0000", i);
    sDesc += "connector " + d + " 0x8066 parent=SercosBus\nconnector " + d + "Bus 0xC066 parent=" + d + "\n";
    sDesc += "parameter " + d + " 0x10000000 4 32 value=" + acAdr + "\n";
    sDesc += "parameter " + d + " 0x10000001 16 648 var=drive_type\n";
    sDesc += "parameter " + d + " 0x10000003 28 96 var=ring_drive" + std::to_string(i) + "\n";
    sDesc += "parameter " + d + " 0xBF 8 32 value=1\nparameter " + d + " 0xBE 8 32 value=2\n";
    sDesc += "parameter " + d + " 0xB5 3 16 value=" + std::to_string(i) + "\n";
    sDesc += "parameter " + d + " 0x93 16 800 var=drive_mdt_list\nparameter " + d + " 0x95 3 16 value=0\n";
    sDesc += "parameter " + d + " 0x92 16 800 var=drive_at_list\nparameter " + d + " 0x94 3 16 value=0\n";
    sSource += "uint32_t ring_drive" + std::to_string(i) + "[3] = {0x8066, " + std::to_string(i - 1) + ", 0};\n";
  }
  std::ofstream(std::filesystem::path(dir) / "sercosring.desc", std::ios::binary | std::ios::trunc) << sDesc;
  std::ofstream(std::filesystem::path(dir) / "sercosring.c", std::ios::binary | std::ios::trunc) << sSource;
}

// The boot project of the ring example with n drives and the simulated
// ring on the card; workDir holds the example's sources. sExtraDesc is
// added to the example's description (more parameter lines), sExtraSource
// to its program (the variables those lines name).
inline void PrepareRingCard(int n, const std::string& workDir, const std::string& cardDir,
                            const std::string& sExtraDesc = "", const std::string& sExtraSource = "") {
  RingExample(n, workDir);
  if (!sExtraDesc.empty())
    std::ofstream(std::filesystem::path(workDir) / "sercosring.desc", std::ios::binary | std::ios::app) << sExtraDesc;
  if (!sExtraSource.empty())
    std::ofstream(std::filesystem::path(workDir) / "sercosring.c", std::ios::binary | std::ios::app) << sExtraSource;
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(appbuild::LoadDesc(workDir + "/sercosring.desc", &desc, &err)) << err;
  ASSERT_TRUE(appbuild::Build(desc, {}, &img, &err)) << err;
  ASSERT_TRUE(appbuild::WriteBootProject(img, {}, cardDir, &err)) << err;
  const std::string cfg = cardDir + "/QSYSTEM/talo4.cfg";
  const std::string sSettings = appbuild::RegisterBootProject(FileText(cfg), desc.name, true);
  std::ofstream(cfg, std::ios::binary | std::ios::trunc) << sSettings;
  std::string sIni = "[Bus]\r\nTopology=Ring\r\nCapture=RING.PCAP\r\n";
  for (int i = 1; i <= n; i++)
    sIni += "[Drive" + std::to_string(i) + "]\r\nAddress=" + std::to_string(i) +
            "\r\nKind=Drive\r\nDeviceName=SIM DRIVE\r\n";
  std::ofstream(std::filesystem::path(cardDir) / "SIM" / "SERCOS3.INI", std::ios::binary | std::ios::trunc) << sIni;
}

// A program beside the ring example for its two generic axes: a task
// enables both axes' controllers by name every cycle and publishes their
// states (Axes.state1, Axes.state2); a slower task reads each drive's
// status word S-0-0135 through the service channel by name and publishes
// it with the read's result (Axes.status1, Axes.read1, ...). WriteAxesApp
// puts the source into dir; kAxesDesc is the description's part.
inline constexpr const char* kAxesSource =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(ControllerEnableSet);\n"
    "TALO4_EXTERNAL(GetAxisState);\n"
    "TALO4_EXTERNAL(FC_SercosReadServiceData);\n"
    "typedef struct { uint32_t type, instance, parameter; } ADDR;\n"
    "struct { ADDR adr; int32_t result; } axis_call;\n"
    "int32_t axis_state1 = -1, axis_state2 = -1;\n"
    "void axes_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  for (uint32_t i = 0; i < 2; i++) {\n"
    "    ADDR a = {0x8066, i, 0};\n"
    "    axis_call.adr = a; axis_call.result = 99;\n"
    "    TALO4_CALL(ControllerEnableSet, &axis_call);\n"
    "    axis_call.adr = a; axis_call.result = -1;\n"
    "    TALO4_CALL(GetAxisState, &axis_call);\n"
    "    if (i == 0) axis_state1 = axis_call.result; else axis_state2 = axis_call.result;\n"
    "  }\n"
    "}\n"
    "struct { ADDR adr; uint32_t idn; int32_t element; uint32_t data; uint16_t length; uint16_t pad;\n"
    "         uint32_t act_length; uint32_t max_length; int32_t result; } status_call;\n"
    "uint16_t status_word[2], status_act, status_max;\n"
    "uint16_t drive_status1, drive_status2;\n"
    "int32_t status_read1 = 99, status_read2 = 99;\n"
    "void status_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  for (uint32_t i = 0; i < 2; i++) {\n"
    "    ADDR a = {0x8066, i, 0};\n"
    "    status_call.adr = a; status_call.idn = 135; status_call.element = 5;\n"
    "    status_word[0] = 0;\n"
    "    status_call.data = TALO4_A32(status_word); status_call.length = 2;\n"
    "    status_call.act_length = TALO4_A32(&status_act);\n"
    "    status_call.max_length = TALO4_A32(&status_max);\n"
    "    status_call.result = 99;\n"
    "    TALO4_CALL(FC_SercosReadServiceData, &status_call);\n"
    "    if (i == 0) { status_read1 = status_call.result; drive_status1 = status_word[0]; }\n"
    "    else { status_read2 = status_call.result; drive_status2 = status_word[0]; }\n"
    "  }\n"
    "}\n";

inline constexpr const char* kAxesDesc =
    "source axes.c\nexternal ControllerEnableSet\nexternal GetAxisState\nexternal FC_SercosReadServiceData\n"
    "task AxisTask kind=cyclic interval=10000 priority=5 body=axes_cycle\n"
    "task StatusTask kind=cyclic interval=100000 priority=6 body=status_cycle\n"
    "symbol Axes.state1 axis_state1 DINT ro\nsymbol Axes.state2 axis_state2 DINT ro\n"
    "symbol Axes.status1 drive_status1 WORD ro\nsymbol Axes.status2 drive_status2 WORD ro\n"
    "symbol Axes.read1 status_read1 DINT ro\nsymbol Axes.read2 status_read2 DINT ro\n";

// The driver handles VezShowConfigConnectors prints for the connectors of
// a type ("0xc066"), in list order.
inline std::vector<std::string> ConnectorHandles(const std::string& sOut, const std::string& sType) {
  std::vector<std::string> v;
  const std::string sStart = "\npConnector 0x";
  for (size_t at = sOut.find(sStart); at != std::string::npos;) {
    const size_t next = sOut.find(sStart, at + 1);
    const std::string sBlock = sOut.substr(at, next == std::string::npos ? std::string::npos : next - at);
    const std::string sKey = "pConnector->hIoDrv ";
    const size_t h = sBlock.find(sKey);
    if (sBlock.find("pConnector->wType " + sType + "\n") != std::string::npos && h != std::string::npos)
      v.push_back(sBlock.substr(h + sKey.size(), sBlock.find_first_of(" \n", h + sKey.size()) - h - sKey.size()));
    at = next;
  }
  return v;
}

inline void WriteAxesApp(const std::string& dir) {
  std::ofstream(std::filesystem::path(dir) / "axes.c", std::ios::binary | std::ios::trunc) << kAxesSource;
}

}  // namespace sercos3test
