// The whole image in process on the virtual clock, booted on a copy of
// the default card with the analog boot project: the registry's write of
// the second output's configured value reaches its register and nothing
// else touches the outputs; the inputs the board's test side sets read
// back through the registry's parameter read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "AnalogBootProject.h"
#include "Board.h"
#include "CMMain.h"
#include "IOAnalogOutPC.h"
#include "IOAnalogOutPCContr.h"
#include "Kel7NumPar.h"
#include "ObjVerwObjektContr.h"
#include "QuorvaneStart.h"
#include "SimBoardFpga.h"
#include "bootLine.h"
#include "card.h"
#include "kernelHost.h"
#include "taskLib.h"
#include "tickLib.h"

extern "C" int sysHwInit(void);

namespace fs = std::filesystem;

namespace {

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Configured() {
  CL_IOAnalogOutPC* p = g_pIOAnalogOutPCContr != nullptr ? g_pIOAnalogOutPCContr->Objekt(1) : nullptr;
  return p != nullptr && p->m_pValuePar != nullptr && p->m_pValuePar->GibWert() == 1000;
}

}  // namespace

TEST(IOAnalogInProcess, TheConfiguredValueReachesItsRegisterAndTheInputsReadBack) {
  if (host::kernelClockMode() != host::ClockMode::Virtual) GTEST_SKIP() << "virtual clock only";
  char tmpl[] = "/tmp/talo4-analog-inproc-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string sWork = tmpl, sCard = sWork + "/card";
  fs::copy(TALO4_CARD_TEMPLATE, sCard, fs::copy_options::recursive);
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(analogtest::Build(&desc, &img, &err)) << err;
  ASSERT_TRUE(appbuild::WriteBootProject(img, {}, sCard, &err)) << err;
  const std::string sCfg = sCard + "/QSYSTEM/talo4.cfg";
  const std::string sSettings = appbuild::RegisterBootProject(Text(sCfg), desc.name, true);
  std::ofstream(sCfg, std::ios::binary | std::ios::trunc) << sSettings;

  ASSERT_TRUE(host::cardSetRoot(sCard.c_str()));
  ASSERT_TRUE(host::bootLineSet("fei(0,0)host:talo4 e=127.0.0.1 o=fei0"));
  ASSERT_NE(host::boardCreate(0, (sWork + "/nvram.bin").c_str()), nullptr);
  sysHwInit();
  auto* pFpga = Board::current()->chip<SimBoardFpga>("board FPGA");
  ASSERT_NE(pFpga, nullptr);

  // The boot task as the start hook spawns it; 30 s of virtual time at most.
  host::runInTaskFn(
      [] {
        taskSpawn(const_cast<char*>("TskKEl7"), 220, VX_FP_TASK, 20000, reinterpret_cast<FUNCPTR>(QuorvaneStart), 0,
                  0, 0, 0, 0, 0, 0, 0, 0, 0);
        const ULONG ulStart = tickGet();
        while (!Configured() && tickGet() - ulStart < 30u * 4000u) host::vclockAdvance(4);
        host::vclockAdvance(400);
      },
      255);
  ASSERT_TRUE(Configured());
  EXPECT_EQ(1000u, pFpga->analogOutput(1));
  // Output 0 has no configured value: its register was never written.
  EXPECT_EQ(pFpga->analogOutputWrites(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x31C, 1000}}));

  pFpga->setAnalogInput(0, -5);
  pFpga->setAnalogInput(1, 0x12345678);
  int32_t al[2] = {0, 0};
  int32_t alResult[2] = {-1, -1};
  host::runInTaskFn([&] {
    ASSERT_NE(g_pObjVerwObjektContr, nullptr);
    alResult[0] = g_pObjVerwObjektContr->LesePar(0x09010001, &al[0]);
    alResult[1] = g_pObjVerwObjektContr->LesePar(0x09020001, &al[1]);
  });
  EXPECT_EQ(0, alResult[0]);
  EXPECT_EQ(0, alResult[1]);
  EXPECT_EQ(-5, al[0]);
  EXPECT_EQ(0x12345678, al[1]);
  // No access to the analog block was refused (other chips' records are
  // their own tests' business).
  for (const std::string& v : Board::current()->takeViolations())
    EXPECT_TRUE(v.find("analog") == std::string::npos && v.find("+0x3") == std::string::npos) << v;

  // The runtime's orderly end, as talo4's exit asks for it.
  host::runInTaskFn(
      [] {
        for (int i = 0; i < 200 && taskNameToId(const_cast<char*>("MainLoop")) != TASK_ID_ERROR; i++) {
          PlcExit();
          host::vclockAdvance(4);
        }
      },
      255);
  fs::remove_all(sWork);
}
