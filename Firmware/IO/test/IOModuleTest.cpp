// The I/O-module points and groups on a test module that records its
// transfers: binding by place among the group's children, the bit and
// byte parameters on the module words, the diagnosis masks and status,
// the output-point base address, and the type controllers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "IOModule.h"
#include "IOModuleIn.h"
#include "IOModuleInContr.h"
#include "IOModuleInG.h"
#include "IOModuleInGContr.h"
#include "IOModuleMInG.h"
#include "IOModuleOut.h"
#include "IOModuleOutContr.h"
#include "IOModuleOutG.h"
#include "IOModuleOutGContr.h"
#include "Kel7BitPar.h"
#include "ObjVerwObjektContr.h"

namespace {

// A device module that records its mask transfers and answers lResult.
class TestModule : public CL_IOModule {
 public:
  // Instances count from 0 here but from 1 in the packed logical address: instance 0 of 0x8091
  // reads back as 0x91010000 further down.
  explicit TestModule(uint32_t ulInstance = 0) : CL_IOModule(S_LogicalAddress{0x808D, ulInstance, 0}, 10) {}
  // The entry holds the mask as it stands when the transfer runs, in decimal, so a test also sees
  // that the mask was set before the call: mask 0x0002 gives "open 2".
  int32_t WriteOutGOpenloadDiagMask() override {
    m_vTransfers.push_back("open " + std::to_string(m_uwOutGOpenloadDiagMask));
    return m_lResult;
  }
  int32_t WriteOutGOverloadDiagMask() override {
    m_vTransfers.push_back("over " + std::to_string(m_uwOutGOverloadDiagMask));
    return m_lResult;
  }
  std::vector<std::string> m_vTransfers;
  // Set to a failure such as -9, it shows which callers pass the transfer's result on and which do
  // not.
  int32_t m_lResult = 0;
};

// Father and child as the device components set them.
void Link(CL_Kel7ParZugriffe* pFather, CL_Kel7ParZugriffe* pChild) {
  // Both directions are needed: a point reaches its module by way of its father, and the group
  // searches its children for the lowest address.
  pChild->SetObjParent(pFather);
  pFather->SetObjChildren(pChild);
}

uint8_t ReadByte(CL_Kel7ObjMitPar& o, int lPar) {
  // The odd start value exposes a read that answers 0 without storing anything; 0 or 1 could pass
  // for a real bit.
  uint8_t uc = 0xEE;
  EXPECT_EQ(0, o.LesePar(lPar, &uc));
  return uc;
}

// The result is handed back unchecked because several tests expect a refusal or the module's own
// failure code.
int32_t WriteByte(CL_Kel7ObjMitPar& o, int lPar, uint8_t uc) { return o.SchreibPar(lPar, &uc); }

// A module with an input group of three points (instance bytes 3, 5, 4 in
// this order) and an output group of two points (instance bytes 1, 2).
struct Bench {
  // Declared first, the module is destroyed last, after the groups and points that point to it.
  TestModule mod;
  CL_IOModuleInG inG{S_LogicalAddress{0x8090, 0, 0}};
  CL_IOModuleOutG outG{S_LogicalAddress{0x808F, 0, 0}};
  CL_IOModuleIn in3{S_LogicalAddress{0x8092, 2, 0}};
  CL_IOModuleIn in5{S_LogicalAddress{0x8092, 4, 0}};
  CL_IOModuleIn in4{S_LogicalAddress{0x8092, 3, 0}};
  CL_IOModuleOut out0{S_LogicalAddress{0x8091, 0, 0}};
  CL_IOModuleOut out1{S_LogicalAddress{0x8091, 1, 0}};

  Bench() {
    Link(&mod, &inG);
    Link(&mod, &outG);
    // The link order differs from the address order. Bits taken in link order would give in5 bit
    // 1; by address it gets bit 2.
    for (CL_IOModuleIn* p : {&in3, &in5, &in4}) Link(&inG, p);
    Link(&outG, &out0);
    Link(&outG, &out1);
  }
  // The father phase, points first: they may bind before their group.
  void Bind() {
    // out1 comes before out0, so the first output point to bind is not the one with the lowest
    // address.
    for (CL_Kel7ParZugriffe* p : std::vector<CL_Kel7ParZugriffe*>{&in3, &in5, &in4, &out1, &out0, &inG, &outG})
      EXPECT_EQ(0, p->InitAfterSetFatherObject());
  }
};

}  // namespace

TEST(IOModule, WordsStartAtZeroAndStatusCombinesBothWords) {
  TestModule m;
  for (uint16_t uw : {m.m_uwInGActive, m.m_uwInGValue, m.m_uwInGFilter, m.m_uwMInGActive, m.m_uwMInGValue,
                      m.m_uwOutGActive, m.m_uwOutGValue, m.m_uwOutGOpenloadDiagMask, m.m_uwOutGOverloadDiagMask,
                      m.m_uwOutGOpenloadStatus, m.m_uwOutGOverloadStatus})
    EXPECT_EQ(0, uw);
  EXPECT_EQ(0, m.m_lOutGChildMinLogAdr);
  // The plain class has no device behind it, so its two transfers just answer 0.
  CL_IOModule base(0x8D010000, 10, nullptr);
  EXPECT_EQ(0, base.WriteOutGOpenloadDiagMask());
  EXPECT_EQ(0, base.WriteOutGOverloadDiagMask());
  struct Case {
    uint16_t uwOpen, uwOver;
    int32_t lStatus;
  } cases[] = {{0x0004, 0x0004, 3}, {0x0004, 0x0000, 1}, {0x0000, 0x0004, 2}, {0x0000, 0x0000, 0}, {0x00FB, 0xFFFB, 0}};
  // An open load counts 1 and an overload 2, so both give 3. The last row sets other bits but
  // leaves bit 2 clear in both words: faults of other points must not show up in this one's
  // status.
  for (const Case& c : cases) {
    m.m_uwOutGOpenloadStatus = c.uwOpen;
    m.m_uwOutGOverloadStatus = c.uwOver;
    EXPECT_EQ(c.lStatus, m.GetOutGOpenloadOverloadStatus(0x0004)) << c.uwOpen << " " << c.uwOver;
  }
}

// A point's bit is its address distance from the lowest point of the same type in its group, here
// in3 with instance byte 3.
TEST(IOModule, PointsTakeTheirBitFromTheirPlaceAmongTheGroupsPoints) {
  Bench b;
  // Below the input group, a child of another type byte with a lower
  // address: it does not count.
  CL_IOModuleOut other{S_LogicalAddress{0x8091, 0, 0}};
  Link(&b.inG, &other);
  b.Bind();
  // Value has only bit 2 set and active only bits 0 and 1, so each point reads opposite values
  // from the two words and a mix-up of words would be seen.
  b.mod.m_uwInGValue = 0x0004;
  b.mod.m_uwInGActive = 0x0003;
  struct Case {
    CL_IOModuleIn* p;
    uint8_t ucValue, ucActive;
  } cases[] = {{&b.in3, 0, 1}, {&b.in4, 0, 1}, {&b.in5, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.p->GibName()) + std::to_string(c.p->GibLogAdr()));
    EXPECT_EQ(&b.mod, c.p->m_pIOModule);
    EXPECT_EQ(c.ucValue, ReadByte(*c.p, CL_IOModuleIn::kParValue));
    EXPECT_EQ(c.ucActive, ReadByte(*c.p, CL_IOModuleIn::kParActive));
  }
  // in5 has instance byte 5 and the lowest is 3, so 5 - 3 = bit 2.
  EXPECT_EQ(2, b.in5.m_pKel7BitParValue->GibBitnummer());
  // "Filter" writes the point's own bit.
  EXPECT_EQ(0, WriteByte(b.in5, CL_IOModuleIn::kParFilter, 1));
  EXPECT_EQ(0x0004, b.mod.m_uwInGFilter);
  // Clearing has to work as well as setting, so the same bit is taken back to 0.
  EXPECT_EQ(0, WriteByte(b.in5, CL_IOModuleIn::kParFilter, 0));
  EXPECT_EQ(0x0000, b.mod.m_uwInGFilter);
}

// Without the right group or module the point stays unbound: its
// parameters keep their own storage and no module word changes.
TEST(IOModule, PointWithoutGroupOrModuleStaysUnbound) {
  TestModule mod;
  CL_IOModuleInG grpNoModule{S_LogicalAddress{0x8090, 1, 0}};
  CL_IOModuleInG grpPlainFather{S_LogicalAddress{0x8090, 2, 0}};
  // An object with parameters that sits where a module would be, but is not one: a father alone is
  // not enough for its group's points to bind.
  CL_Kel7ObjMitPar plain(S_LogicalAddress{0x808D, 5, 0}, 5);
  Link(&plain, &grpPlainFather);
  CL_IOModuleOutG outG{S_LogicalAddress{0x808F, 0, 0}};
  Link(&mod, &outG);
  CL_IOModuleInG grpOfModule{S_LogicalAddress{0x8090, 3, 0}};
  Link(&mod, &grpOfModule);
  struct Case {
    const char* pcWhat;
    CL_Kel7ParZugriffe* pFather;  // null: none
    uint32_t ulInstance;
  } cases[] = {
      {"no father", nullptr, 0},
      {"output group as father", &outG, 0},
      {"group without father", &grpNoModule, 0},
      {"group whose father is no module", &grpPlainFather, 0},
      {"bit beyond the parameters' byte", &grpOfModule, 8},
  };
  // The first point of the group with the module takes bit 0.
  CL_IOModuleIn first{S_LogicalAddress{0x8092, 0, 0}};
  // This point is the lowest of its group, so instance 8 in the last case lies 8 places above it.
  // Bit 8 does not fit a byte parameter with bits 0 to 7, and the point is refused although its
  // group and module are right. It also shows that the distance counts and not the rank, which
  // would be 1.
  Link(&grpOfModule, &first);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcWhat);
    CL_IOModuleIn in{S_LogicalAddress{0x8092, c.ulInstance, 0}};
    if (c.pFather != nullptr) Link(c.pFather, &in);
    // A failed binding answers -1 and leaves no module pointer behind, so nothing is half bound.
    EXPECT_EQ(-1, in.InitAfterSetFatherObject());
    EXPECT_EQ(nullptr, in.m_pIOModule);
    EXPECT_EQ(0, ReadByte(in, CL_IOModuleIn::kParFilter));
    // The write still answers 0 and can be read back: it lands in the parameter's own byte, not in
    // the module's filter word.
    EXPECT_EQ(0, WriteByte(in, CL_IOModuleIn::kParFilter, 1));
    EXPECT_EQ(1, ReadByte(in, CL_IOModuleIn::kParFilter));
    EXPECT_EQ(0, mod.m_uwInGFilter);
    // The point dies at the end of this pass, so it must leave the group's list first; otherwise
    // later searches through the children would meet a dangling pointer. It was linked last, so
    // taking off the last entry removes it and keeps the first point.
    if (c.pFather != nullptr) c.pFather->m_prwsetChildren->pop_back();
  }
  EXPECT_EQ(0, first.InitAfterSetFatherObject());
  EXPECT_EQ(0, WriteByte(first, CL_IOModuleIn::kParFilter, 1));
  EXPECT_EQ(0x0001, mod.m_uwInGFilter);
  // An output point below an input group does not bind either.
  CL_IOModuleOut out{S_LogicalAddress{0x8091, 0, 0}};
  Link(&grpOfModule, &out);
  EXPECT_EQ(-1, out.InitAfterSetFatherObject());
  // Unlike the input's filter, which an unbound point stores with result 0, the diagnosis switch
  // of an unbound output answers -1 and starts no transfer.
  EXPECT_EQ(-1, WriteByte(out, CL_IOModuleOut::kParOverloadDiagMsg, 1));
  EXPECT_TRUE(mod.m_vTransfers.empty());
}

TEST(IOModule, OutputValueAndActiveAreBitsOfTheModuleWords) {
  Bench b;
  b.Bind();
  // Only the lowest bit of the written byte counts: 3 sets the point's bit and 2 clears it. The
  // word goes 0x0002, 0x0003, 0x0001 over the three writes, each leaving the neighbour's bit
  // alone.
  EXPECT_EQ(0, WriteByte(b.out1, CL_IOModuleOut::kParValue, 3));
  EXPECT_EQ(0x0002, b.mod.m_uwOutGValue);
  EXPECT_EQ(0, WriteByte(b.out0, CL_IOModuleOut::kParValue, 1));
  EXPECT_EQ(0x0003, b.mod.m_uwOutGValue);
  EXPECT_EQ(0, WriteByte(b.out1, CL_IOModuleOut::kParValue, 2));
  EXPECT_EQ(0x0001, b.mod.m_uwOutGValue);
  b.mod.m_uwOutGActive = 0x0002;
  EXPECT_EQ(0, ReadByte(b.out0, CL_IOModuleOut::kParActive));
  EXPECT_EQ(1, ReadByte(b.out1, CL_IOModuleOut::kParActive));
  // The group's bytes are the low bytes of the same words.
  EXPECT_EQ(0x01, ReadByte(b.outG, CL_IOModuleOutG::kParBit07));
  // A group write replaces the whole low byte at once, including bits that belong to no point of
  // this group.
  EXPECT_EQ(0, WriteByte(b.outG, CL_IOModuleOutG::kParBit07, 0xA5));
  EXPECT_EQ(0x00A5, b.mod.m_uwOutGValue);
  EXPECT_EQ(0x02, ReadByte(b.outG, CL_IOModuleOutG::kParActive07));
  b.mod.m_uwInGValue = 0x1234;
  b.mod.m_uwInGActive = 0x0007;
  // Only the low byte of 0x1234 is seen through this parameter.
  EXPECT_EQ(0x34, ReadByte(b.inG, CL_IOModuleInG::kParBit07));
  EXPECT_EQ(0x07, ReadByte(b.inG, CL_IOModuleInG::kParActive07));
}

TEST(IOModule, OutputDiagnosisSwitchesSetTheModuleMaskAndTransferOnce) {
  Bench b;
  b.Bind();
  struct Case {
    int lPar;
    // Unlike the output value, a switch is on only for exactly 1: the last row writes 3, whose
    // lowest bit is set, and the mask bit is still cleared.
    uint8_t ucValue;
    uint16_t uwOpen, uwOver;
    const char* pcTransfer;
  } cases[] = {
      {CL_IOModuleOut::kParOverloadDiagMsg, 1, 0x0000, 0x0002, "over 2"},
      {CL_IOModuleOut::kParOverloadDiagMsg, 2, 0x0000, 0x0000, "over 0"},
      {CL_IOModuleOut::kParOpenloadDiagMsg, 1, 0x0002, 0x0000, "open 2"},
      {CL_IOModuleOut::kParOpenloadDiagMsg, 3, 0x0000, 0x0000, "open 0"},
  };
  // The rows build on each other: the first leaves the overload bit set for the second to clear,
  // and likewise the third and fourth for the open load.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcTransfer);
    b.mod.m_vTransfers.clear();
    b.mod.m_lResult = -9;
    // The point's switch passes the transfer's result on, yet the mask keeps its new value when
    // the transfer fails. A caller that gets an error must not assume the old mask.
    EXPECT_EQ(-9, WriteByte(b.out1, c.lPar, c.ucValue));
    EXPECT_EQ(c.uwOpen, b.mod.m_uwOutGOpenloadDiagMask);
    EXPECT_EQ(c.uwOver, b.mod.m_uwOutGOverloadDiagMask);
    EXPECT_EQ(std::vector<std::string>{c.pcTransfer}, b.mod.m_vTransfers);
    EXPECT_EQ(c.ucValue == 1 ? 1 : 0, ReadByte(b.out1, c.lPar));
  }
}

TEST(IOModule, OutputStatusReadsTheModulesStatusWords) {
  Bench b;
  CL_IOModuleOut unbound{S_LogicalAddress{0x8091, 7, 0}};
  int32_t l = 77;
  // An unbound point answers 0 without touching the destination, so the result alone does not tell
  // whether a status was delivered.
  EXPECT_EQ(0, unbound.LesePar(CL_IOModuleOut::kParStatus, &l));
  EXPECT_EQ(77, l);
  b.Bind();
  // out1 owns bit 1. The last row sets bit 0 in both words, which is out0's, so out1 reports 0.
  struct Case {
    uint16_t uwOpen, uwOver;
    int32_t lStatus;
  } cases[] = {{0x0002, 0x0002, 3}, {0x0002, 0x0000, 1}, {0x0000, 0x0002, 2}, {0x0001, 0x0001, 0}};
  for (const Case& c : cases) {
    b.mod.m_uwOutGOpenloadStatus = c.uwOpen;
    b.mod.m_uwOutGOverloadStatus = c.uwOver;
    // Preset again in each pass, so that a status of 0 must really have been written.
    l = 77;
    EXPECT_EQ(0, b.out1.LesePar(CL_IOModuleOut::kParStatus, &l));
    EXPECT_EQ(c.lStatus, l) << c.uwOpen << " " << c.uwOver;
  }
}

TEST(IOModule, GroupMasksAreTheModuleWordsAndReachTheDevice) {
  Bench b;
  // Before binding the defaults stay in the parameters' own storage.
  uint16_t uw = 0;
  EXPECT_EQ(0, b.outG.LesePar(CL_IOModuleOutG::kParOverloadDiagMsk, &uw));
  EXPECT_EQ(65535, uw);
  uw = 0x0F00;
  // Without a module the write is refused with -1, in contrast to reading the default.
  EXPECT_EQ(-1, b.outG.SchreibPar(CL_IOModuleOutG::kParOverloadDiagMsk, &uw));
  b.Bind();
  // Binding switches the parameters over to the module's words. Neither the default 65535 nor the
  // refused 0x0F00 is carried into them.
  EXPECT_EQ(0, b.mod.m_uwOutGOverloadDiagMask);
  EXPECT_EQ(0, b.mod.m_uwOutGOpenloadDiagMask);
  b.mod.m_lResult = -9;
  uw = 0x00F0;
  // The transfer fails with -9 here, yet the group's write answers 0. This differs from the
  // point's switch, which hands the failure on.
  EXPECT_EQ(0, b.outG.SchreibPar(CL_IOModuleOutG::kParOverloadDiagMsk, &uw));
  EXPECT_EQ(0x00F0, b.mod.m_uwOutGOverloadDiagMask);
  uw = 0x0003;
  EXPECT_EQ(0, b.outG.SchreibPar(CL_IOModuleOutG::kParOpenloadDiagMsk, &uw));
  EXPECT_EQ(0x0003, b.mod.m_uwOutGOpenloadDiagMask);
  // 0x00F0 is 240 in decimal. Each write caused one transfer, of its own mask only.
  EXPECT_EQ((std::vector<std::string>{"over 240", "open 3"}), b.mod.m_vTransfers);
  // The point's switch reads its bit of the group's mask.
  EXPECT_EQ(1, ReadByte(b.out1, CL_IOModuleOut::kParOpenloadDiagMsg));
}

// Refused writes answer the framework's code and change no module word.
TEST(IOModule, RefusedWritesChangeNoModuleWord) {
  Bench b;
  b.Bind();
  // A value other than 0 to start from also shows a refused write that clears the word, not just
  // one that stores 0x00F0.
  b.mod.m_uwOutGOverloadDiagMask = 0x0011;
  uint16_t uw = 0x00F0;
  // One byte is offered for a mask of two bytes, which is answered with -104.
  int lSize = 1;
  EXPECT_EQ(-104, b.outG.SchreibParCom(CL_IOModuleOutG::kParOverloadDiagMsk, &uw, &lSize));
  int32_t l = 3;
  EXPECT_NE(0, b.out1.SchreibPar(CL_IOModuleOut::kParStatus, &l));
  EXPECT_EQ(-101, b.out1.SchreibPar(3, &l));
  EXPECT_NE(0, WriteByte(b.inG, CL_IOModuleInG::kParBit07, 0xFF));
  EXPECT_NE(0, WriteByte(b.in3, CL_IOModuleIn::kParValue, 1));
  EXPECT_EQ(0x0011, b.mod.m_uwOutGOverloadDiagMask);
  EXPECT_EQ(0, b.mod.m_uwInGValue);
  EXPECT_TRUE(b.mod.m_vTransfers.empty());
}

TEST(IOModule, FirstOutputPointToBindSetsTheModulesBaseAddress) {
  Bench b;
  // Only out1 binds, yet the base address is out0's: the search covers the linked children,
  // whether or not they are bound yet.
  EXPECT_EQ(0, b.out1.InitAfterSetFatherObject());
  EXPECT_EQ(b.out0.GibLogAdr(), b.mod.m_lOutGChildMinLogAdr);
  // The top bit of 0x91010000 is set, so it is negative as an int32_t and the cast makes both
  // sides the same type.
  EXPECT_EQ(static_cast<int32_t>(0x91010000), b.mod.m_lOutGChildMinLogAdr);
  // out1's address is one instance above the base, hence 1 << 1.
  EXPECT_EQ(0x0002, b.out1.m_uwBitMask);
  // A group without output points: 0.
  TestModule mod2(1);
  CL_IOModuleOutG empty{S_LogicalAddress{0x808F, 1, 0}};
  Link(&mod2, &empty);
  // The argument carries just the type byte of the children looked for, with the instance and
  // parameter parts at 0.
  EXPECT_EQ(0, empty.GetChildMinLogAdr(static_cast<int32_t>(0x91000000)));
  EXPECT_EQ(0, mod2.m_lOutGChildMinLogAdr);
}

TEST(IOModule, TouchProbeGroupsBindTheTouchProbeWords) {
  TestModule mod;
  // Four different values, so a group bound to the wrong word cannot read the expected one by
  // chance.
  mod.m_uwInGValue = 0x0011;
  mod.m_uwMInGValue = 0x0022;
  mod.m_uwInGActive = 0x0033;
  mod.m_uwMInGActive = 0x0044;
  struct Case {
    const char* pcWhat;
    // The registry's constructor picks the kind of group by the type byte of the address, while
    // the components use a class of their own for 0x808E.
    std::unique_ptr<CL_Kel7ObjMitPar> pGrp;
    uint8_t ucBit, ucActive;
  };
  Case cases[] = {
      {"registry, 0x7E", std::make_unique<CL_IOModuleInG>(0x7E010000, nullptr), 0x22, 0x44},
      {"registry, 0x7D", std::make_unique<CL_IOModuleInG>(0x7D010000, nullptr), 0x11, 0x33},
      {"component, 0x808E", std::make_unique<CL_IOModuleMInG>(S_LogicalAddress{0x808E, 0, 0}), 0x22, 0x44},
      {"component, 0x8090", std::make_unique<CL_IOModuleInG>(S_LogicalAddress{0x8090, 0, 0}), 0x11, 0x33},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.pcWhat);
    // A first attempt without a father fails, but it must not keep the group from binding once the
    // father is set.
    EXPECT_EQ(-1, c.pGrp->InitAfterSetFatherObject());
    Link(&mod, c.pGrp.get());
    EXPECT_EQ(0, c.pGrp->InitAfterSetFatherObject());
    // Both kinds use the same numbers, 1 for the bits and 18 for the active byte; only the module
    // words behind them differ.
    EXPECT_EQ(c.ucBit, ReadByte(*c.pGrp, 1));
    EXPECT_EQ(c.ucActive, ReadByte(*c.pGrp, 18));
  }
}

TEST(IOModule, ParametersRegisterInTheClassOfTheirKind) {
  Bench b;
  struct Case {
    CL_Kel7ObjMitPar* p;
    int lPar;
    // The address is made of the class byte, the object's instance byte and the parameter number:
    // 0x3C03000B is class 0x3C, instance 3, parameter 11.
    int32_t lLogAdr;
  } cases[] = {
      {&b.in3, 1, 0x3C030001},   {&b.in3, 11, 0x3C03000B},  {&b.in3, 23, 0x3C030017},  {&b.in3, 24, 0x3C030018},
      {&b.inG, 1, 0x46010001},   {&b.inG, 18, 0x46010012},  {&b.inG, 19, 0x46010013},  {&b.out1, 2, 0x3F020002},
      {&b.out1, 4, 0x3F020004},  {&b.out1, 5, 0x3F020005},  {&b.out1, 6, 0x3F020006},  {&b.outG, 5, 0x3D010005},
      {&b.outG, 6, 0x3D010006},  {&b.outG, 7, 0x3D010007},  {&b.outG, 8, 0x3D010008},
  };
  for (const Case& c : cases) {
    const CL_Kel7Par* pPar = c.p->ErmittleParInstanz(c.lPar);
    ASSERT_NE(nullptr, pPar) << c.lLogAdr;
    EXPECT_EQ(c.lLogAdr, pPar->GibLogAdr());
  }
  EXPECT_EQ(25, b.in3.GibParAnzahl());
  EXPECT_EQ(19, b.inG.GibParAnzahl());
  EXPECT_EQ(7, b.out1.GibParAnzahl());
  EXPECT_EQ(8, b.outG.GibParAnzahl());
  // The diagnosis part answers for any parameter of the object.
  EXPECT_EQ(b.out1.GibLogAdr(), b.out1.GetLogAdr());
  // The mask keeps the type and instance bytes and drops the low word, which holds the parameter
  // number.
  EXPECT_EQ(static_cast<int32_t>(0xFFFF0000u), b.out1.GetFilterMask());
}

// ---- type controllers ---------------------------------------------------------------

namespace {

// The global is fetched through a function because it changes while a test runs; a pointer copied
// into this constant table would keep its value from start-up.
struct ContrCase {
  int32_t lTyp;
  const char* pcName;
  CL_ObjVerwIdContr* (*pfnMake)(int32_t lAnzahl, int32_t lTyp);
  const void* (*pfnGlobal)();
};

// The last constructor argument matches the parameter counts checked above: 25, 19, 7 and 8.
const ContrCase kContrCases[] = {
    {0x41000000, "D_IN3",
     [](int32_t n, int32_t t) -> CL_ObjVerwIdContr* { return new CL_IOModuleInContr(n, t, 25); },
     []() -> const void* { return g_pIOModuleInContrD_IN3; }},
    {0x7D000000, "D_ING3",
     [](int32_t n, int32_t t) -> CL_ObjVerwIdContr* { return new CL_IOModuleInGContr(n, t, 19); },
     []() -> const void* { return g_pIOModuleInGContrD_ING3; }},
    {0x7E000000, "M_ING3",
     [](int32_t n, int32_t t) -> CL_ObjVerwIdContr* { return new CL_IOModuleInGContr(n, t, 19); },
     []() -> const void* { return g_pIOModuleInGContrM_ING3; }},
    {0x7F000000, "D_OUT3",
     [](int32_t n, int32_t t) -> CL_ObjVerwIdContr* { return new CL_IOModuleOutContr(n, t, 7); },
     []() -> const void* { return g_pIOModuleOutContrD_OUT3; }},
    {0x7C000000, "D_OUTG3",
     [](int32_t n, int32_t t) -> CL_ObjVerwIdContr* { return new CL_IOModuleOutGContr(n, t, 8); },
     []() -> const void* { return g_pIOModuleOutGContrD_OUTG3; }},
};

}  // namespace

TEST(IOModuleContr, NamesAndPublishesItselfOnlyForItsOwnTypeByte) {
  for (const ContrCase& c : kContrCases) {
    SCOPED_TRACE(c.pcName);
    std::unique_ptr<CL_ObjVerwIdContr> p(c.pfnMake(2, c.lTyp));
    EXPECT_STREQ(c.pcName, p->LeseName(c.lTyp));
    EXPECT_EQ(p.get(), c.pfnGlobal());
    // This is the last index, not the count, so two objects give 1. Indexes start at 0 and
    // instance bytes at 1, which puts index 1 at 0x20000.
    ASSERT_EQ(1, p->GibLetzteObjIndex());
    EXPECT_EQ(c.lTyp | 0x10000, p->ErmittleInstanzVonIndexOT(0)->GibLogAdr());
    EXPECT_EQ(c.lTyp | 0x20000, p->ErmittleInstanzVonIndexOT(1)->GibLogAdr());
    // The destructor takes the global back. This has to happen before the next controller is
    // built, or the null check after it would prove nothing.
    p.reset();
    EXPECT_EQ(nullptr, c.pfnGlobal());
    // Built for another type byte: objects, but neither name nor global.
    std::unique_ptr<CL_ObjVerwIdContr> pOther(c.pfnMake(1, 0x42000000));
    const char* pcName = pOther->LeseName(0x42000000);
    EXPECT_TRUE(pcName == nullptr || pcName[0] == '\0') << pcName;
    EXPECT_EQ(nullptr, c.pfnGlobal());
    EXPECT_EQ(0x42010000, pOther->ErmittleInstanzVonIndexOT(0)->GibLogAdr());
  }
}

// The registry makes them for a table that lists them; the type it names
// decides which kind of input group.
TEST(IOModuleContr, RegistryMakesTheControllerOfAListedType) {
  for (const ContrCase& c : kContrCases) {
    SCOPED_TRACE(c.pcName);
    // Everything not set below stays zero; the type code alone selects the controller.
    S_OBJVERW_CONFIGABLE_OBJECT stRow{};
    stRow.ulActualCount = 3;
    stRow.ulTypeCode = static_cast<uint32_t>(c.lTyp);
    stRow.ulParIdMax = 25;
    // The test owns the result. Its destruction at the end of each pass clears the global again,
    // which later tests that expect no controller rely on.
    std::unique_ptr<CL_Kel7ParZugriffe> p(CL_ObjVerwObjektContr::m_pfnErzeugeTyp(stRow));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(p.get(), c.pfnGlobal());
    // A count of 3 makes instance bytes 1 to 3, so this looks up the last object.
    EXPECT_EQ(c.lTyp | 0x30000, p->ErmittleInstanzVonLogAdr(c.lTyp | 0x30000)->GibLogAdr());
  }
}

TEST(IOModuleContr, PhasesGoToEveryObjectAndAnswerTheFirstFailure) {
  CL_IOModuleInGContr contr(2, CL_IOModuleInGContr::kLogAdrM, 19);
  // Index 1 is the second object; the controller keeps ownership, so it must not be deleted here.
  auto* pGrp = static_cast<CL_IOModuleInG*>(contr.Objekt(1));
  ASSERT_NE(nullptr, pGrp);
  EXPECT_TRUE(pGrp->m_bMInG);
  TestModule mod;
  mod.m_uwMInGValue = 0x0055;
  // Only this object gets a father, which leaves object 0 to fail ahead of it.
  Link(&mod, pGrp);
  // Object 0 has no module: -1, and object 1 is still bound.
  EXPECT_EQ(-1, contr.InitAfterSetFatherObject());
  EXPECT_EQ(0x55, ReadByte(*pGrp, CL_IOModuleInG::kParBit07));
  // The remaining phases answer 0 even though object 0 is still unbound.
  EXPECT_EQ(0, contr.InitAfterNewObject());
  EXPECT_EQ(0, contr.InitAfterSetParFirst());
  EXPECT_EQ(0, contr.InitAfterSetPar());
  EXPECT_EQ(0, contr.InitAfterIecProgLoaded());
  contr.Cycle();
  // A count beyond the instance byte makes none.
  testing::internal::CaptureStdout();
  // The instance byte starts at 1 and ends at 255. 256 in its place is 0x01000000, which would
  // carry into the type byte and give the object an address of another type.
  CL_IOModuleOutContr tooMany(256, CL_IOModuleOutContr::kLogAdr, 7);
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("none created"));
  // -1 as the last index means that there is no object at all.
  EXPECT_EQ(-1, tooMany.GibLetzteObjIndex());
}

// The first part needs all five globals to be null, so no controller from an earlier test may
// still be alive.
TEST(IOModuleContr, ShellCommandsShowTheObjectsOrNameTheMissingController) {
  struct Case {
    int (*pfnShow)();
    const char* pcMissing;
  } cases[] = {
      {ShowIOModuleIn, "No g_pIOModuleInContrD_IN3!\n"},
      {ShowIOModuleInG, "No g_pIOModuleInGContrD_ING3!\nNo g_pIOModuleInGContrM_ING3!\n"},
      {ShowIOModuleOut, "No g_pIOModuleOutContrD_OUT3!\n"},
      {ShowIOModuleOutG, "No g_pIOModuleOutGContrD_OUTG3!\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    // A missing controller is only reported in the text; the command still answers 0.
    EXPECT_EQ(0, c.pfnShow());
    EXPECT_EQ(c.pcMissing, testing::internal::GetCapturedStdout());
  }
  // With just the touch-probe kind present, the command must still name the missing other kind
  // first and then show this controller's object.
  CL_IOModuleInGContr contr(1, CL_IOModuleInGContr::kLogAdrM, 19);
  testing::internal::CaptureStdout();
  ShowIOModuleInG();
  const std::string s = testing::internal::GetCapturedStdout();
  // Only the start of the output is compared, hence the position 0.
  EXPECT_EQ(0u, s.find("No g_pIOModuleInGContrD_ING3!\nCL_IOModuleInG::Show\n" + std::string(34, '=') + "\n")) << s;
}

TEST(IOModule, ShowPrintsTheWordsAndTheirAddresses) {
  TestModule mod;
  // Two different bytes and a leading zero show that the word is printed with four digits and its
  // bytes in the right order.
  mod.m_uwOutGOverloadStatus = 0x0102;
  testing::internal::CaptureStdout();
  mod.Show();
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0u, s.find("CL_IOModule::Show\n" + std::string(34, '=') + "\nInG-Active:  0x")) << s;
  // This word is the last of the values, so its line stands directly before the heading of the
  // address part.
  EXPECT_NE(std::string::npos, s.find("OutG-OverloadStatus:   0x0102\nAdressen: ========================\n")) << s;
  char ac[64];
  // The address differs from run to run, so the expected line is built from the object itself. It
  // has the same label as the value line and differs from it only in the number.
  snprintf(ac, sizeof ac, "OutG-OverloadStatus:   0x%lx\n%s\n",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&mod.m_uwOutGOverloadStatus)),
           std::string(34, '=').c_str());
  EXPECT_NE(std::string::npos, s.find(ac)) << s;
}
