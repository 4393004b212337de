// The device components in a booted talo4 on the default card with a boot
// project holding the controller and two digital-input modules: every
// device row of the image loads as its component, each module's
// connectors are served by a driver instance of its own, and the
// application runs; the other members serve their connectors once their
// object class is in the image. The rows are the image's own records,
// which this test links.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AppBuilder.h"
#include "CmpOrimDevice.h"
#include "Talo4Process.h"

namespace {

// Each device row of the image was loaded and initialised as its
// component, under its component id; none is missing from the card.
void EveryRowLoaded(const std::string& sOut) {
  const auto records = CmpOrimDeviceRecords();
  ASSERT_FALSE(records.empty());
  for (const S_CmpOrimDeviceRecord* p : records) {
    SCOPED_TRACE(p->pcName);
    char acInit[96];
    snprintf(acInit, sizeof acInit, "<cmp>%s</cmp> init, <id>0x%08x</id>", p->pcName, 0x10030000u | p->ClassId);
    EXPECT_NE(std::string::npos, sOut.find(acInit));
    std::istringstream in(sOut);
    for (std::string sLine; std::getline(in, sLine);)
      EXPECT_FALSE(sLine.find(std::string("<cmp>") + p->pcName + "</cmp>") != std::string::npos &&
                   sLine.find("NOT loaded") != std::string::npos)
          << sLine;
  }
}

std::string Read(const std::string& s) {
  std::ifstream in(s, std::ios::binary);
  std::ostringstream o;
  o << in.rdbuf();
  return o.str();
}

void WriteBootProject(const TempCard& card, const std::string& sName, const std::string& sDesc,
                      const std::string& sSource) {
  const std::filesystem::path dir = card.workDir();
  std::ofstream(dir / (sName + ".desc"), std::ios::binary | std::ios::trunc) << sDesc;
  std::ofstream(dir / (sName + ".c"), std::ios::binary | std::ios::trunc) << sSource;
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(appbuild::LoadDesc((dir / (sName + ".desc")).string(), &desc, &err)) << err;
  ASSERT_TRUE(appbuild::Build(desc, {}, &img, &err)) << err;
  ASSERT_TRUE(appbuild::WriteBootProject(img, {}, card.cardDir(), &err)) << err;
  const std::string sCfg = card.cardDir() + "/QSYSTEM/talo4.cfg";
  const std::string sSettings = appbuild::RegisterBootProject(Read(sCfg), desc.name, true);
  std::ofstream(sCfg, std::ios::binary | std::ios::trunc) << sSettings;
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
  WriteBootProject(card, "iomodules", sDesc, sSource);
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

// The main component's driver handle, as it shows itself: the driver of
// the connectors no member serves.
std::string MainDriver(Talo4Process& t) {
  const size_t from = t.output().size();
  EXPECT_EQ(t.shell("ShowCIoDrvOrim"), "value = 0 = 0x0\n");
  const std::string sKey = "static_cast<IBase *>(this) ";
  EXPECT_TRUE(t.waitForOutput(sKey, 30000, from)) << t.output().substr(from);
  EXPECT_TRUE(t.waitForOutput("m_lTaskMapListCount", 30000, from)) << t.output().substr(from);
  const std::string s = t.output().substr(from);
  const size_t at = s.find(sKey);
  if (at == std::string::npos) return "";
  return s.substr(at + sKey.size(), s.find('\n', at) - at - sKey.size());
}

TEST(CmpOrimDeviceE2E, IoModuleComponentsLoadAndServeTheirModules) {
  TempCard card;
  ASSERT_NO_FATAL_FAILURE(WriteBootProject(card));
  Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  ASSERT_TRUE(t.waitForOutput("Application <app>IoModules</app> started", 30000)) << t.output();
  EveryRowLoaded(t.output());
  const size_t from = t.output().size();
  EXPECT_EQ(t.shell("VezShowConfigConnectors"), "value = 0 = 0x0\n");
  ASSERT_TRUE(t.waitForOutput("pConnector->wType 0xc092", 30000, from)) << t.output().substr(from);
  // The second block ends with the next command's answer: ask once more.
  EXPECT_EQ(t.shell("VezShowConfigConnectors"), "value = 0 = 0x0\n");
  const std::string sOut = t.output().substr(from);
  // A driver instance of their own on both of a module's connectors, not
  // the one of the controller's bus connector.
  const std::string sMainDrv = MainDriver(t);
  ASSERT_FALSE(sMainDrv.empty());
  const std::vector<std::string> vBlocks = ConnectorBlocks(sOut, "0xc092");
  const std::vector<std::string> vDevices = ConnectorBlocks(sOut, "0x8092");
  ASSERT_GE(vBlocks.size(), 2u) << sOut;
  ASSERT_GE(vDevices.size(), 2u) << sOut;
  for (size_t i = 0; i < 2; i++) {
    const std::string sDrv = Handle(vBlocks[i]);
    EXPECT_TRUE(sDrv != "0x0" && sDrv != sMainDrv) << sOut;
    EXPECT_EQ(sDrv, Handle(vDevices[i])) << sOut;
  }
  EXPECT_NE(Handle(vBlocks[0]), Handle(vBlocks[1])) << sOut;
  // Still answering.
  EXPECT_EQ(t.shell("VezShowConfigConnectors"), "value = 0 = 0x0\n");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}


// A printed connector block's flags.
unsigned Flags(const std::string& sBlock) {
  const std::string sKey = "pConnector->dwFlags 0x";
  const size_t at = sBlock.find(sKey);
  return at == std::string::npos ? 0u : static_cast<unsigned>(std::stoul(sBlock.substr(at + sKey.size()), nullptr, 16));
}

// Whether NeighboursShow prints the seam as linked.
bool SeamSet(const std::string& sOut, const std::string& sSeam) {
  const size_t at = sOut.find(sSeam + " ");
  if (at == std::string::npos) return false;
  const std::string sLine = sOut.substr(at, sOut.find('\n', at) - at);
  return sLine.find(" set ") != std::string::npos;
}

// An incremental input, the output group and a serial port under the
// controller: each gets its component's driver (flags 0xF0) exactly when
// its object class has linked its factory, and is otherwise left to the
// driver of the controller's bus.
TEST(CmpOrimDeviceE2E, MemberComponentsLoadAndServeTheirConnectorsOnceTheirClassIsThere) {
  TempCard card;
  const std::string sDesc =
      "application Members\n"
      "source members.c\n"
      "task MainTask kind=cyclic interval=10000 priority=5 body=members_cycle\n"
      "symbol PLC_PRG.cycles cycles UDINT ro\n"
      "connector Controller 0x1000\n"
      "connector ControllerBus 0xC082 parent=Controller\n"
      "connector IncIn 0x8027 parent=ControllerBus\n"
      "parameter IncIn 0x10000003 28 96 var=incin_address\n"
      "connector IncInOwn 0xC027 parent=IncIn\n"
      "connector OutGrp 0x803E parent=ControllerBus\n"
      "parameter OutGrp 0x10000003 28 96 var=outgrp_address\n"
      "connector OutGrpOwn 0xC03E parent=OutGrp\n"
      "connector Com 0x8018 parent=ControllerBus\n"
      "parameter Com 0x10000003 28 96 var=com_address\n"
      "connector ComOwn 0xC018 parent=Com\n";
  const std::string sSource =
      "#include \"talo4app.h\"\n"
      "uint32_t incin_address[3] = {0x8027, 0, 0};\n"
      "uint32_t outgrp_address[3] = {0x803E, 0, 0};\n"
      "uint32_t com_address[3] = {0x8018, 0, 0};\n"
      "uint32_t cycles;\n"
      "void members_cycle(const TALO4_TASK_PARAMS* p) { (void)p; cycles++; }\n";
  ASSERT_NO_FATAL_FAILURE(WriteBootProject(card, "members", sDesc, sSource));
  Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  ASSERT_TRUE(t.waitForOutput("Application <app>Members</app> started", 30000)) << t.output();
  EveryRowLoaded(t.output());
  size_t from = t.output().size();
  EXPECT_EQ(t.shell("NeighboursShow"), "value = 0 = 0x0\n");
  ASSERT_TRUE(t.waitForOutput("CL_CmpOrimTolbusNeighbours::m_pfnNewTolbusVQ5Enc1X4", 30000, from))
      << t.output().substr(from);
  const std::string sSeams = t.output().substr(from);

  from = t.output().size();
  EXPECT_EQ(t.shell("VezShowConfigConnectors"), "value = 0 = 0x0\n");
  ASSERT_TRUE(t.waitForOutput("pConnector->wType 0xc018", 30000, from)) << t.output().substr(from);
  EXPECT_EQ(t.shell("VezShowConfigConnectors"), "value = 0 = 0x0\n");
  const std::string sOut = t.output().substr(from);
  const std::string sMainDrv = MainDriver(t);
  ASSERT_FALSE(sMainDrv.empty());
  struct Case {
    const char* pcType;
    const char* pcSeam;
  } cases[] = {
      {"0xc027", "CL_CmpOrimIncNeighbours::m_pfnNewIncIn"},
      {"0xc03e", "CL_CmpOrimQuorvaneNeighbours::m_pfnNewQuorvaneOutGrp"},
      {"0xc018", "CL_CmpOrimComNeighbours::m_pfnNewComIec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcType);
    ASSERT_NE(std::string::npos, sSeams.find(c.pcSeam)) << sSeams;
    const std::vector<std::string> vBlocks = ConnectorBlocks(sOut, c.pcType);
    ASSERT_FALSE(vBlocks.empty()) << sOut;
    const std::string sDrv = Handle(vBlocks[0]);
    if (SeamSet(sSeams, c.pcSeam)) {
      EXPECT_TRUE(sDrv != "0x0" && sDrv != sMainDrv) << vBlocks[0];
      EXPECT_EQ(0xF0u, Flags(vBlocks[0]) & 0xF0u) << vBlocks[0];
    } else {
      EXPECT_TRUE(sDrv == "0x0" || sDrv == sMainDrv) << vBlocks[0];
    }
  }
  EXPECT_EQ(t.shell("VezShowConfigConnectors"), "value = 0 = 0x0\n");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

}  // namespace
