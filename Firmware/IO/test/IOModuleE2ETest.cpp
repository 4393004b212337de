// The I/O-module objects in a booted talo4 on the default card with a
// boot project holding the controller and two digital-input modules
// without a drive module above them: the modules' components make their
// objects and serve their connectors, the application's task reads an
// object's parameter and a connector's address through the I/O manager,
// and nothing fails for the missing module.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppBuilder.h"
#include "OnlineController.h"
#include "Talo4Process.h"

namespace fs = std::filesystem;

namespace {

const char kDesc[] =
    "application IoModuleObjects\n"
    "source iomodules.c\n"
    "external iomgrreadparameter\n"
    "task MainTask kind=cyclic interval=10000 priority=5 body=io_cycle\n"
    "symbol PLC_PRG.cycles cycles UDINT ro\n"
    "symbol PLC_PRG.filter filter USINT ro\n"
    "symbol PLC_PRG.filter_r filter_r DINT ro\n"
    "symbol PLC_PRG.addr_m addr_m UDINT ro\n"
    "symbol PLC_PRG.addr_i addr_i UDINT ro\n"
    "symbol PLC_PRG.addr_p addr_p UDINT ro\n"
    "symbol PLC_PRG.addr_r addr_r DINT ro\n"
    "connector Controller 0x1000\n"
    "connector ControllerBus 0xC082 parent=Controller\n"
    "connector In0 0x8092 parent=ControllerBus\n"
    "parameter In0 0x10000003 28 96 var=in0_address\n"
    "connector In0Bus 0xC092 parent=In0\n"
    "connector In1 0x8092 parent=ControllerBus\n"
    "parameter In1 0x10000003 28 96 var=in1_address\n"
    "parameter In1 11 0 8 var=in1_filter\n"
    "connector In1Bus 0xC092 parent=In1\n";

// "Filter" (11) of the second module's object, configured to 1, and the
// second module's logical address, each cycle.
const char kSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(iomgrreadparameter);\n"
    "typedef struct {\n"
    "  uint16_t wModuleType;\n"
    "  uint32_t dwInstance, dwParameterId, pData, dwBitSize, dwBitOffset;\n"
    "  int32_t Result;\n"
    "} IOPAR;\n"
    "uint32_t in0_address[3] = {0x8092, 0, 0};\n"
    "uint32_t in1_address[3] = {0x8092, 1, 0};\n"
    "uint8_t in1_filter = 1;\n"
    "uint32_t cycles;\n"
    "uint8_t filter = 0xEE;\n"
    "int32_t filter_r = -1;\n"
    "uint32_t addr_m, addr_i = 0xEE, addr_p = 0xEE;\n"
    "int32_t addr_r = -1;\n"
    "static uint32_t addr[3];\n"
    "void io_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  IOPAR f = {0x8092, 1, 11, (uint32_t)(uintptr_t)&filter, 8, 0, -1};\n"
    "  TALO4_CALL(iomgrreadparameter, &f);\n"
    "  filter_r = f.Result;\n"
    "  IOPAR a = {0x8092, 1, 0x10000003, (uint32_t)(uintptr_t)addr, 96, 0, -1};\n"
    "  TALO4_CALL(iomgrreadparameter, &a);\n"
    "  addr_r = a.Result;\n"
    "  addr_m = addr[0];\n"
    "  addr_i = addr[1];\n"
    "  addr_p = addr[2];\n"
    "  cycles++;\n"
    "}\n";

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream o;
  o << in.rdbuf();
  return o.str();
}

// The boot project's files and the settings that start it.
void BootProject(std::vector<CardFile>* pFiles, std::vector<CardSetting>* pSettings) {
  char tmpl[] = "/tmp/talo4-iomodules-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  std::ofstream(work / "iomodules.c") << kSource;
  std::ofstream(work / "iomodules.desc") << kDesc;
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(appbuild::LoadDesc((work / "iomodules.desc").string(), &desc, &err)) << err;
  ASSERT_TRUE(appbuild::Build(desc, {}, &img, &err)) << err;
  const fs::path out = work / "card";
  fs::create_directories(out);
  ASSERT_TRUE(appbuild::WriteBootProject(img, {}, out.string(), &err)) << err;
  for (const auto& e : fs::directory_iterator(out)) pFiles->push_back({e.path().filename().string(), Slurp(e.path())});
  pSettings->push_back({"CmpApp", "Application.1", desc.name});
  pSettings->push_back({"CmpApp", desc.name + ".Start", "1"});
  fs::remove_all(work);
}

// The blocks VezShowConfigConnectors prints for the connectors of a type.
std::vector<std::string> ConnectorBlocks(const std::string& sOut, const std::string& sType) {
  std::vector<std::string> v;
  std::istringstream in(sOut);
  std::string sBlock;
  for (std::string sLine; std::getline(in, sLine);) {
    if (sLine.rfind("pConnector 0x", 0) == 0) sBlock.clear();
    sBlock += sLine + "\n";
    if (sLine == "pConnector->wType " + sType) v.push_back(sBlock);
  }
  return v;
}

// The value after "key 0x" in a printed block, -1 when missing.
long Field(const std::string& sBlock, const std::string& sKey) {
  const size_t at = sBlock.find(sKey + " 0x");
  return at == std::string::npos ? -1 : std::stol(sBlock.substr(at + sKey.size() + 3), nullptr, 16);
}

}  // namespace

TEST(IOModuleE2E, ModuleObjectsAnswerThroughTheIoManagerWithoutADriveModule) {
  std::vector<CardFile> files = UserCard();
  std::vector<CardSetting> settings;
  ASSERT_NO_FATAL_FAILURE(BootProject(&files, &settings));
  const int lPort = FreeTcpPort();
  ASSERT_GT(lPort, 0);
  settings.push_back({"CmpMXBlkDrvTcp", "ListenPort", std::to_string(lPort)});
  Talo4Process t({}, settings, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  ASSERT_TRUE(t.waitForOutput("Application <app>IoModuleObjects</app> started", 30000)) << t.output();
  const std::string sTool = "--port " + std::to_string(lPort) + " login alice secret1 ";
  std::string out;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    RunTool(sTool + "var-read PLC_PRG.cycles var-read PLC_PRG.filter var-read PLC_PRG.filter_r "
                    "var-read PLC_PRG.addr_m var-read PLC_PRG.addr_i var-read PLC_PRG.addr_p var-read PLC_PRG.addr_r",
            &out);
    if (out.find("PLC_PRG.cycles = ") != std::string::npos && out.find("PLC_PRG.cycles = 0\n") == std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < until);
  // The object's own "Filter", which the configuration set, and the
  // connector's address {0x8092, 1, 0}.
  EXPECT_NE(std::string::npos, out.find("PLC_PRG.filter = 1\n")) << out << t.output();
  EXPECT_NE(std::string::npos, out.find("PLC_PRG.filter_r = 0\n")) << out;
  EXPECT_NE(std::string::npos, out.find("PLC_PRG.addr_m = 32914\n")) << out;
  EXPECT_NE(std::string::npos, out.find("PLC_PRG.addr_i = 1\n")) << out;
  EXPECT_NE(std::string::npos, out.find("PLC_PRG.addr_p = 0\n")) << out;
  EXPECT_NE(std::string::npos, out.find("PLC_PRG.addr_r = 0\n")) << out;

  EXPECT_EQ(std::string::npos, t.output().find("NOT loaded")) << t.output();
  // The points hang below the controller's bus, not below a group of a
  // module: each stays unbound and says so.
  for (const char* pc : {"I/O module object 0x92010000", "I/O module object 0x92020000"}) {
    const size_t at = t.output().find(pc);
    ASSERT_NE(std::string::npos, at) << t.output();
    EXPECT_NE(std::string::npos, t.output().find("not bound: father is no group of its kind", at)) << t.output();
  }
  EXPECT_EQ(std::string::npos, t.output().find("no object")) << t.output();
  size_t from = t.output().size();
  EXPECT_EQ(t.shell("VezShowConfigConnectors"), "value = 0 = 0x0\n");
  ASSERT_TRUE(t.waitForOutput("g_pCIoDrvOrim->GetConnectorCount", 30000, from)) << t.output().substr(from);
  const std::vector<std::string> vBlocks = ConnectorBlocks(t.output().substr(from), "0xc092");
  ASSERT_EQ(2u, vBlocks.size()) << t.output().substr(from);
  for (const std::string& s : vBlocks) {
    EXPECT_GT(Field(s, "pConnector->hIoDrv"), 0) << s;
    EXPECT_EQ(0xF0, Field(s, "pConnector->dwFlags") & 0xF0) << s;
  }
  // The registry's table lists no controllers of these objects.
  from = t.output().size();
  EXPECT_EQ(t.shell("ShowIOModuleInG"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("No g_pIOModuleInGContrD_ING3!\nNo g_pIOModuleInGContrM_ING3!", 30000, from))
      << t.output().substr(from);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}
