// The output components' shell functions in a booted talo4 on the default
// card with a boot project holding the output group under the controller:
// the group's instance is shown and told its diagnosis, the single
// outputs (none configured) show their record and end at instance 0, and
// the debug switches set module 89's levels; the group object is in the
// diagnosis register.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AppBuilder.h"
#include "Talo4Process.h"

namespace {

std::string Read(const std::string& s) {
  std::ifstream in(s, std::ios::binary);
  std::ostringstream o;
  o << in.rdbuf();
  return o.str();
}

void WriteBootProject(const TempCard& card) {
  const std::string sDesc =
      "application OutGrp\n"
      "source outgrp.c\n"
      "task MainTask kind=cyclic interval=10000 priority=5 body=outgrp_cycle\n"
      "symbol PLC_PRG.cycles cycles UDINT ro\n"
      "connector Controller 0x1000\n"
      "connector ControllerBus 0xC082 parent=Controller\n"
      "connector OutGrp 0x803E parent=ControllerBus\n"
      "parameter OutGrp 0x10000003 28 96 var=outgrp_address\n"
      "connector OutGrpOwn 0xC03E parent=OutGrp\n";
  const std::string sSource =
      "#include \"talo4app.h\"\n"
      "uint32_t outgrp_address[3] = {0x803E, 0, 0};\n"
      "uint32_t cycles;\n"
      "void outgrp_cycle(const TALO4_TASK_PARAMS* p) { (void)p; cycles++; }\n";
  const std::filesystem::path dir = card.workDir();
  std::ofstream(dir / "outgrp.desc", std::ios::binary | std::ios::trunc) << sDesc;
  std::ofstream(dir / "outgrp.c", std::ios::binary | std::ios::trunc) << sSource;
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(appbuild::LoadDesc((dir / "outgrp.desc").string(), &desc, &err)) << err;
  ASSERT_TRUE(appbuild::Build(desc, {}, &img, &err)) << err;
  ASSERT_TRUE(appbuild::WriteBootProject(img, {}, card.cardDir(), &err)) << err;
  const std::string sCfg = card.cardDir() + "/QSYSTEM/talo4.cfg";
  const std::string sSettings = appbuild::RegisterBootProject(Read(sCfg), desc.name, true);
  std::ofstream(sCfg, std::ios::binary | std::ios::trunc) << sSettings;
}

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string sLine; std::getline(in, sLine);) v.push_back(sLine);
  return v;
}

// The value printed after a label, "" when the label is missing.
std::string After(const std::vector<std::string>& v, const std::string& sLabel) {
  for (const std::string& s : v)
    if (s.compare(0, sLabel.size(), sLabel) == 0) return s.substr(sLabel.size());
  return "";
}

// What a shell function printed up to the answer's line, which the
// function's output may follow: the marker line closes it.
std::vector<std::string> RunShell(Talo4Process& t, const std::string& sCommand, const std::string& sLast,
                             std::string* pAnswer) {
  const size_t from = t.output().size();
  *pAnswer = t.shell(sCommand);
  EXPECT_TRUE(t.waitForOutput(sLast, 30000, from)) << t.output().substr(from);
  return Lines(t.output().substr(from));
}

TEST(CmpOrimQuorvaneOutE2E, ShellFunctionsShowAndTellTheGroupInstance) {
  TempCard card;
  ASSERT_NO_FATAL_FAILURE(WriteBootProject(card));
  Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  ASSERT_TRUE(t.waitForOutput("Application <app>OutGrp</app> started", 30000)) << t.output();

  std::string sAnswer;
  std::vector<std::string> v = RunShell(t, "ShowCmpOrimQuorvaneOutGrp", "pInfo->wModuleType 0x803e\n", &sAnswer);
  EXPECT_EQ("value = 0 = 0x0\n", sAnswer);
  EXPECT_EQ("0x10032003", After(v, "cmpentryOutGrp->Id "));
  EXPECT_EQ("CmpOrimQuorvaneOutGrp", After(v, "cmpentryOutGrp->pszName "));
  EXPECT_EQ("0x0", After(v, "Result "));
  const std::string sBase = After(v, "pibaseOutGrp ");
  EXPECT_TRUE(!sBase.empty() && sBase != "0x0") << sBase;
  const std::string sOwn = After(v, "pIcmpoutgrp ");
  EXPECT_TRUE(!sOwn.empty() && sOwn != "0x0") << sOwn;
  EXPECT_EQ("IoDrvOrimQuorvaneOutGrp", After(v, "pInfo->szDriverName "));
  EXPECT_EQ("0x803e", After(v, "pInfo->wModuleType "));

  v = RunShell(t, "SetCmpOrimQuorvaneOutGrpDiagFlags 0x200", "pIcmpoutgrp " + sOwn + "\n", &sAnswer);
  EXPECT_EQ("value = 0 = 0x0\n", sAnswer);
  EXPECT_EQ("0x0", After(v, "Result "));
  EXPECT_EQ(sBase, After(v, "pibaseOutGrp "));
  EXPECT_EQ(sOwn, After(v, "pIcmpoutgrp "));
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("ResetCmpOrimQuorvaneOutGrpDiagFlags 0x200"));

  // No single output is configured: the walk ends at instance 0.
  v = RunShell(t, "ShowCmpOrimQuorvaneOut 0", "pIcmpoutgrp 0x0\n", &sAnswer);
  EXPECT_EQ("value = 0 = 0x0\n", sAnswer);
  EXPECT_EQ("0x10032004", After(v, "cmpentryOutGrp->Id "));
  EXPECT_EQ("CmpOrimQuorvaneOut", After(v, "cmpentryOutGrp->pszName "));
  EXPECT_EQ("Result 0x1 pibaseOutGrp 0x0", After(v, "Index 0 "));
  EXPECT_EQ("0x0", After(v, "pIcmpoutgrp "));
  EXPECT_EQ("", After(v, "Index 1 "));
  v = RunShell(t, "SetCmpOrimQuorvaneOutDiagFlags 0x200", "pIcmpoutgrp 0x0\n", &sAnswer);
  EXPECT_EQ("value = 0 = 0x0\n", sAnswer);
  EXPECT_EQ("0x1", After(v, "Result "));

  EXPECT_EQ("value = 0 = 0x0\n", t.shell("CmpOrimQuorvaneOutGrpDebugOn"));
  EXPECT_EQ("value = 255 = 0xff\n", t.shell("GetModuleLevel 89, 2"));
  EXPECT_EQ("value = 1 = 0x1\n", t.shell("GetGlobalDebug"));
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("CmpOrimQuorvaneOutDebugOn"));
  EXPECT_EQ("value = 255 = 0xff\n", t.shell("GetModuleLevel 89, 3"));
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("CmpOrimQuorvaneOutDebugOff"));
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("GetModuleLevel 89, 3"));
  EXPECT_EQ("value = 255 = 0xff\n", t.shell("GetModuleLevel 89, 2"));
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("GetGlobalDebug"));
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("CmpOrimQuorvaneOutGrpDebugOff"));
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("GetModuleLevel 89, 2"));

  // The group object is in the diagnosis register, which hands it the
  // messages of its type.
  v = RunShell(t, "ShowDiagProperties", "CheckMethod : ", &sAnswer);
  EXPECT_EQ("value = 0 = 0x0\n", sAnswer);
  EXPECT_NE(v.end(), std::find(v.begin(), v.end(), "Log Adr 0x3E010000")) << ::testing::PrintToString(v);
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("DiagQuit"));

  // Still running.
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("ShowCmpOrimQuorvaneOutGrp"));
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

}  // namespace
