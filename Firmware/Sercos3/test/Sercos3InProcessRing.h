#pragma once
// The ring card for a boot of the whole image in process on the virtual
// clock: a copy of the card template (TALO4_CARD_TEMPLATE) in a work
// folder of the test's own, the ring card on it, the board created on it
// and the hardware initialised; the boot until the bus has run up. The
// test removes the folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Sercos3RingCard.h"
#include "bootLine.h"
#include "card.h"
#include "QuorvaneStart.h"
#include "Sercos3App.h"
#include "kernelHost.h"
#include "taskLib.h"
#include "tickLib.h"

extern "C" int sysHwInit(void);

namespace sercos3test {

struct InProcessRing {
  std::string sWork;
  std::string sCard;
};

// PrepareRingCard's card of n drives (its extra description and program);
// a non-empty sIni replaces the bus description. Call it under
// ASSERT_NO_FATAL_FAILURE.
inline void PrepareInProcessRing(int n, InProcessRing* pRing, const std::string& sExtraDesc = "",
                                 const std::string& sExtraSource = "", const std::string& sIni = "") {
  char tmpl[] = "/tmp/talo4-ring-inproc-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  pRing->sWork = tmpl;
  pRing->sCard = pRing->sWork + "/card";
  std::filesystem::copy(TALO4_CARD_TEMPLATE, pRing->sCard, std::filesystem::copy_options::recursive);
  ASSERT_NO_FATAL_FAILURE(PrepareRingCard(n, pRing->sWork, pRing->sCard, sExtraDesc, sExtraSource));
  if (!sIni.empty())
    std::ofstream(pRing->sCard + "/SIM/SERCOS3.INI", std::ios::binary | std::ios::trunc) << sIni;
  ASSERT_TRUE(host::cardSetRoot(pRing->sCard.c_str()));
  ASSERT_TRUE(host::bootLineSet("fei(0,0)host:talo4 e=127.0.0.1 o=fei0"));
  ASSERT_NE(host::boardCreate(0, (pRing->sWork + "/nvram.bin").c_str()), nullptr);
  sysHwInit();
}

inline bool RunningInPhase4() {
  CL_Sercos3App* p = g_pSercos3App;
  return p != nullptr && p->m_eState == SERC3APP_STATE_PHASE4;
}

// The boot task as the start hook spawns it; the clock moves in steps of
// a millisecond from the lowest priority until the master is in phase 4,
// 30 s at most, then ulAfterTicks more. The ticks until phase 4 (or the
// 30 s).
inline ULONG BootToPhase4(ULONG ulAfterTicks = 0) {
  ULONG ulRunUpTicks = 0;
  host::runInTaskFn(
      [&] {
        taskSpawn(const_cast<char*>("TskKEl7"), 220, VX_FP_TASK, 20000, reinterpret_cast<FUNCPTR>(QuorvaneStart), 0,
                  0, 0, 0, 0, 0, 0, 0, 0, 0);
        const ULONG ulStart = tickGet();
        while (!RunningInPhase4() && tickGet() - ulStart < 30u * 4000u) host::vclockAdvance(4);
        ulRunUpTicks = tickGet() - ulStart;
        if (ulAfterTicks != 0) host::vclockAdvance(ulAfterTicks);
      },
      255);
  return ulRunUpTicks;
}

}  // namespace sercos3test
