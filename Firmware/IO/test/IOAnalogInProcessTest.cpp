// The whole image in process on the virtual clock, booted on a copy of
// the default card with the analog boot project: the registry's write of
// the second output's configured value reaches its register and nothing
// else touches the outputs; the inputs the board's test side sets read
// back through the registry's parameter read.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AnalogInProcessBoot.h"
#include "Board.h"
#include "IOAnalogOutPC.h"
#include "IOAnalogOutPCContr.h"
#include "Kel7NumPar.h"
#include "ObjVerwObjektContr.h"
#include "SimBoardFpga.h"
#include "kernelHost.h"

namespace {

bool Configured() {
  CL_IOAnalogOutPC* p = g_pIOAnalogOutPCContr != nullptr ? g_pIOAnalogOutPCContr->Objekt(1) : nullptr;
  return p != nullptr && p->m_pValuePar != nullptr && p->m_pValuePar->GibWert() == 1000;
}

}  // namespace

TEST(IOAnalogInProcess, TheConfiguredValueReachesItsRegisterAndTheInputsReadBack) {
  if (host::kernelClockMode() != host::ClockMode::Virtual) { GTEST_SKIP() << "virtual clock only"; }
  analogtest::InProcessCard card;
  ASSERT_NO_FATAL_FAILURE(analogtest::PrepareBoard(analogtest::Desc(), &card));
  SimBoardFpga* pFpga = card.pFpga;
  analogtest::Boot(Configured);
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

  analogtest::Shutdown(card);
}
