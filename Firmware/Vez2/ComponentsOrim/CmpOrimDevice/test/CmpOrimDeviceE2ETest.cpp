// The I/O module components in a booted talo4 on the default card with a
// boot project holding the controller and two digital-input modules: the
// components load, each module's connectors are served by a driver
// instance of its own, and the application runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AppBuilder.h"
#include "Talo4Process.h"

namespace {

const char* const kComponents[] = {"CmpOrimIOModuleIn", "CmpOrimIOModuleInG", "CmpOrimIOModuleMInG",
                                   "CmpOrimIOModuleOut", "CmpOrimIOModuleOutG"};

std::string Read(const std::string& s) {
  std::ifstream in(s, std::ios::binary);
  std::ostringstream o;
  o << in.rdbuf();
  return o.str();
}

void WriteBootProject(const TempCard& card) {
  const std::string sDesc =
      "application IoModules\n"
      "source iomodules.c\n"
      "task MainTask kind=cyclic interval=10000 priority=5 body=io_cycle\n"
      "symbol PLC_PRG.cycles cycles UDINT ro\n"
      "connector Controller 0x1000\n"
      "connector ControllerBus 0xC082 parent=Controller\n"
      "connector In0 0x8092 parent=ControllerBus\n"
      "parameter In0 0x10000003 28 96 var=in0_address\n"
      "connector In0Bus 0xC092 parent=In0\n"
      "connector In1 0x8092 parent=ControllerBus\n"
      "parameter In1 0x10000003 28 96 var=in1_address\n"
      "connector In1Bus 0xC092 parent=In1\n";
  const std::string sSource =
      "#include \"talo4app.h\"\n"
      "uint32_t in0_address[3] = {0x8092, 0, 0};\n"
      "uint32_t in1_address[3] = {0x8092, 1, 0};\n"
      "uint32_t cycles;\n"
      "void io_cycle(const TALO4_TASK_PARAMS* p) { (void)p; cycles++; }\n";
  const std::filesystem::path dir = card.workDir();
  std::ofstream(dir / "iomodules.desc", std::ios::binary | std::ios::trunc) << sDesc;
  std::ofstream(dir / "iomodules.c", std::ios::binary | std::ios::trunc) << sSource;
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(appbuild::LoadDesc((dir / "iomodules.desc").string(), &desc, &err)) << err;
  ASSERT_TRUE(appbuild::Build(desc, {}, &img, &err)) << err;
  ASSERT_TRUE(appbuild::WriteBootProject(img, {}, card.cardDir(), &err)) << err;
  const std::string sCfg = card.cardDir() + "/QSYSTEM/talo4.cfg";
  const std::string sSettings = appbuild::RegisterBootProject(Read(sCfg), desc.name, true);
  std::ofstream(sCfg, std::ios::binary | std::ios::trunc) << sSettings;
}

// The blocks VezShowConfigConnectors prints for the connectors of a type:
// each block from its "pConnector 0x" line to the next.
std::vector<std::string> ConnectorBlocks(const std::string& sOut, const std::string& sType) {
  std::vector<std::string> v;
  const std::string sStart = "\npConnector 0x";
  for (size_t at = sOut.find(sStart); at != std::string::npos;) {
    const size_t next = sOut.find(sStart, at + 1);
    const std::string sBlock = sOut.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (sBlock.find("pConnector->wType " + sType + "\n") != std::string::npos) v.push_back(sBlock);
    at = next;
  }
  return v;
}

// The driver handle of a printed connector block.
std::string Handle(const std::string& sBlock) {
  const std::string sKey = "pConnector->hIoDrv ";
  const size_t at = sBlock.find(sKey);
  if (at == std::string::npos) return "";
  return sBlock.substr(at + sKey.size(), sBlock.find(' ', at + sKey.size()) - at - sKey.size());
}

TEST(CmpOrimDeviceE2E, IoModuleComponentsLoadAndServeTheirModules) {
  TempCard card;
  ASSERT_NO_FATAL_FAILURE(WriteBootProject(card));
  Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  ASSERT_TRUE(t.waitForOutput("Application <app>IoModules</app> started", 30000)) << t.output();
  for (const char* pc : kComponents) {
    std::istringstream in(t.output());
    for (std::string sLine; std::getline(in, sLine);)
      EXPECT_FALSE(sLine.find(std::string(pc) + " ") != std::string::npos &&
                   sLine.find("NOT loaded") != std::string::npos)
          << sLine;
  }
  const size_t from = t.output().size();
  EXPECT_EQ(t.shell("VezShowConfigConnectors"), "value = 0 = 0x0\n");
  ASSERT_TRUE(t.waitForOutput("pConnector->wType 0xc092", 30000, from)) << t.output().substr(from);
  // The second block ends with the next command's answer: ask once more.
  EXPECT_EQ(t.shell("VezShowConfigConnectors"), "value = 0 = 0x0\n");
  const std::string sOut = t.output().substr(from);
  // A driver instance of their own on both of a module's connectors, not
  // the one of the controller's bus connector.
  const std::vector<std::string> vBus = ConnectorBlocks(sOut, "0xc082");
  ASSERT_FALSE(vBus.empty()) << sOut;
  const std::string sBusDrv = Handle(vBus[0]);
  const std::vector<std::string> vBlocks = ConnectorBlocks(sOut, "0xc092");
  const std::vector<std::string> vDevices = ConnectorBlocks(sOut, "0x8092");
  ASSERT_GE(vBlocks.size(), 2u) << sOut;
  ASSERT_GE(vDevices.size(), 2u) << sOut;
  for (size_t i = 0; i < 2; i++) {
    const std::string sDrv = Handle(vBlocks[i]);
    EXPECT_TRUE(sDrv != "0x0" && sDrv != sBusDrv) << sOut;
    EXPECT_EQ(sDrv, Handle(vDevices[i])) << sOut;
  }
  EXPECT_NE(Handle(vBlocks[0]), Handle(vBlocks[1])) << sOut;
  // Still answering.
  EXPECT_EQ(t.shell("VezShowConfigConnectors"), "value = 0 = 0x0\n");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

}  // namespace
