/*
 * Checks group and single I/O objects through their public calls: how addresses come from a
 * configuration entry or a controller address, how the name parameter is written and read, and
 * which calls change a group's 16-bit word. The cases share no state, since each builds its own
 * objects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IOGBase.h"
#include "IOGrpBase.h"
#include "Kel7Par.h"

namespace {

// A parameter that does not exist gives 0, so a comparison fails cleanly instead of dereferencing
// null.
int32_t nameAdr(const CL_Kel7ObjMitPar& o, int lPar) {
  const CL_Kel7Par* p = o.ErmittleParInstanz(lPar);
  return p == nullptr ? 0 : p->GibLogAdr();
}

}  // namespace

TEST(IOGBase, InputFromTheIoConfigurationTakesTheBaseTypeAddress) {
  CL_IOGIn in(S_LogicalAddress{0x8092, 3, 0}, 25);
  EXPECT_EQ(in.m_stLogicalAddressBaseType.ulModuleType, 0x803Cu);
  EXPECT_EQ(in.m_stLogicalAddressBaseType.ulInstance, 3u);
  EXPECT_EQ(in.m_stLogicalAddressBaseType.ulParameterId, 0u);
  // Instance 3 appears as 4 in the second byte, and parameter 24 as 0x18 at the low end.
  EXPECT_EQ(nameAdr(in, 24), 0x3C040018);
  EXPECT_EQ(in.GibStLogAdr().ulModuleType, 0x8092u);
}

TEST(IOGBase, ControllerObjectsKeepTheirAddressAndNameTheClass) {
  CL_IOGInGrp grp(0x42010000, 19, nullptr);
  CL_IOGIn in(0x42020000, 25, nullptr);
  CL_IOGOut out(0x43030000, 7, nullptr);
  CL_IOGOutGrp og(0x44010000, 8, nullptr);
  EXPECT_EQ(grp.GibLogAdr(), 0x42010000);
  EXPECT_EQ(nameAdr(grp, 19), 0x46010013);
  EXPECT_EQ(in.GibLogAdr(), 0x42020000);
  EXPECT_EQ(nameAdr(in, 24), 0x3C020018);
  EXPECT_EQ(nameAdr(out, 7), 0x3F030007);
  EXPECT_EQ(nameAdr(og, 8), 0x3D010008);
  EXPECT_EQ(og.GibLogAdr(), 0x44010000);
}

TEST(IOGBase, NameParameterRenamesTheObject) {
  CL_IOGOut out(S_LogicalAddress{0x8093, 0, 0}, 7);
  char acName[41] = {};
  const std::string s40(40, 'q');
  // 41 bytes are the 40 letters plus the terminating zero, which fills the buffer exactly.
  std::memcpy(acName, s40.c_str(), 41);
  EXPECT_EQ(out.SchreibPar(7, acName), 0);
  char acRead[41] = {};
  EXPECT_EQ(out.LesePar(7, acRead), 0);
  EXPECT_EQ(std::string(acRead), s40);
  EXPECT_EQ(std::string(out.GibName()), s40);
}

TEST(IOGrpBase, SetAndResetOnlyActOnASixteenBitWordAtOffsetZero) {
  uint16_t uw = 0x0100;
  CL_IOGrpBase g(16);
  g.SetGroupData(&uw);
  g.Set16Bits(0x0005, 0);
  EXPECT_EQ(uw, 0x0105);
  g.Reset16Bits(0x0100, 0);
  EXPECT_EQ(uw, 0x0005);
  // With offset 1 both calls must leave the word at 0x0005.
  g.Set16Bits(0x00F0, 1);
  g.Reset16Bits(0x0005, 1);
  EXPECT_EQ(uw, 0x0005);

  uint16_t uw8 = 0x0001;
  CL_IOGrpBase g8(8);
  g8.SetGroupData(&uw8);
  g8.Set16Bits(0x0002, 0);
  g8.Reset16Bits(0x0001, 0);
  EXPECT_EQ(uw8, 0x0001);

  CL_IOGrpBase none(16);
  none.Set16Bits(0xFFFF, 0);  // no word: nothing to write, no crash
  none.Reset16Bits(0xFFFF, 0);
}

TEST(IOGrpBase, WidthAndDelays) {
  CL_IOGrpBase g(16);
  EXPECT_EQ(g.GetMaxBitNo(), 15);
  EXPECT_EQ(g.GetLow2HighDelay(0), 0u);
  g.SetGroupLow2HighDelay(65);
  g.SetGroupHigh2LowDelay(90);
  // The delay belongs to the group, so bits 7 and 0 agree.
  EXPECT_EQ(g.GetLow2HighDelay(7), g.GetLow2HighDelay(0));
  EXPECT_EQ(g.GetLow2HighDelay(7), 65u);
  EXPECT_EQ(g.GetHigh2LowDelay(3), 90u);
}
