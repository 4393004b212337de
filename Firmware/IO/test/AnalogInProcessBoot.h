#pragma once
// The whole image in process on the virtual clock, booted on a copy of the
// default card with an analog boot project: the card and the board in a
// work folder of the test's own, the boot task as the start hook spawns
// it, and the runtime's orderly end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AnalogBootProject.h"
#include "Board.h"
#include "CMMain.h"
#include "ObjVerwBootStatus.h"
#include "QuorvaneStart.h"
#include "SimBoardFpga.h"
#include "bootLine.h"
#include "card.h"
#include "kernelHost.h"
#include "taskLib.h"
#include "tickLib.h"

extern "C" int sysHwInit(void);

namespace analogtest {

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct InProcessCard {
  std::string sWork;
  std::string sCard;
  SimBoardFpga* pFpga = nullptr;
};

// Puts the project of sDesc as the boot project, registered to start, on a
// copy of the default card in a new work folder, creates the board on it
// and initialises the hardware. Call it under ASSERT_NO_FATAL_FAILURE.
inline void PrepareBoard(const std::string& sDesc, InProcessCard* pCard) {
  char tmpl[] = "/tmp/talo4-analog-inproc-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  pCard->sWork = tmpl;
  pCard->sCard = pCard->sWork + "/card";
  std::filesystem::copy(TALO4_CARD_TEMPLATE, pCard->sCard, std::filesystem::copy_options::recursive);
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(Build(&desc, &img, &err, sDesc)) << err;
  ASSERT_TRUE(appbuild::WriteBootProject(img, {}, pCard->sCard, &err)) << err;
  const std::string sCfg = pCard->sCard + "/QSYSTEM/talo4.cfg";
  const std::string sSettings = appbuild::RegisterBootProject(FileText(sCfg), desc.name, true);
  std::ofstream(sCfg, std::ios::binary | std::ios::trunc) << sSettings;

  ASSERT_TRUE(host::cardSetRoot(pCard->sCard.c_str()));
  ASSERT_TRUE(host::bootLineSet("fei(0,0)host:talo4 e=127.0.0.1 o=fei0"));
  ASSERT_NE(host::boardCreate(0, (pCard->sWork + "/nvram.bin").c_str()), nullptr);
  sysHwInit();
  pCard->pFpga = Board::current()->chip<SimBoardFpga>("board FPGA");
  ASSERT_NE(pCard->pFpga, nullptr);
}

// The boot task as the start hook spawns it; the clock moves until
// pfnReady holds and the controller's boot has ended, 30 s of virtual
// time at most.
inline void Boot(bool (*pfnReady)()) {
  host::runInTaskFn(
      [pfnReady] {
        taskSpawn(const_cast<char*>("TskKEl7"), 220, VX_FP_TASK, 20000, reinterpret_cast<FUNCPTR>(QuorvaneStart), 0,
                  0, 0, 0, 0, 0, 0, 0, 0, 0);
        const ULONG ulStart = tickGet();
        while (!(pfnReady() && CL_ObjVerwBootStatus::GetQuorvaneBootState()) && tickGet() - ulStart < 30u * 4000u)
          host::vclockAdvance(4);
      },
      255);
}

// The runtime's orderly end, as talo4's exit asks for it; then the work
// folder goes.
inline void Shutdown(const InProcessCard& card) {
  host::runInTaskFn(
      [] {
        for (int i = 0; i < 200 && taskNameToId(const_cast<char*>("MainLoop")) != TASK_ID_ERROR; i++) {
          PlcExit();
          host::vclockAdvance(4);
        }
      },
      255);
  std::filesystem::remove_all(card.sWork);
}

}  // namespace analogtest
