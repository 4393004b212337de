// Bit, boolean, numeric, logical-address, time-stamp and text
// parameters: their values, limits, registration and dumps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Kel7Bit16Par.h"
#include "Kel7BitPar.h"
#include "Kel7BoolPar.h"
#include "Kel7LogicalAddressPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringIPPar.h"
#include "Kel7TSCPar.h"
#include "Kel7TestObjects.h"
#include "TimeDiff.h"
#include "kernelHost.h"

namespace {

uint8_t lese(CL_Kel7Par& par) {
  uint8_t uc = 0xEE;
  par.LesePar(&uc);
  return uc;
}

int32_t schreib(CL_Kel7Par& par, uint8_t uc) { return par.SchreibPar(&uc); }

TEST(Kel7BitPar, OddBytesSetTheBit) {
  // Bit writes lock interrupts: run them in a task.
  host::runInTaskFn([&] {
    uint8_t ucVar = 0xF0;
    CL_Kel7BitPar bit(3, &ucVar);
    EXPECT_EQ(lese(bit), 0);
    const std::pair<uint8_t, uint8_t> steps[] = {{1, 0xF8}, {2, 0xF0}, {3, 0xF8}, {0, 0xF0}, {0xFF, 0xF8}};
    for (auto [ucIn, ucVarAfter] : steps) {
      EXPECT_EQ(schreib(bit, ucIn), 0);
      EXPECT_EQ(ucVar, ucVarAfter) << int(ucIn);
    }
    EXPECT_EQ(lese(bit), 1);
    EXPECT_EQ(bit.GibTypCode(), KEL7PAR_TYP_BOOL);
    EXPECT_EQ(bit.GibGroesse(), 1);
    EXPECT_EQ(bit.GibBitnummer(), 3);
    EXPECT_EQ(bit.SetBitnummer(7), 0);
    EXPECT_EQ(lese(bit), 1);
    EXPECT_EQ(bit.SetBitnummer(2), 0);
    EXPECT_EQ(lese(bit), 0);
  });
}

TEST(Kel7Bit16Par, OnlyExactlyOneSetsTheBit) {
  // Bit writes lock interrupts: run them in a task.
  host::runInTaskFn([&] {
    uint16_t uwVar = 0;
    CL_Kel7Bit16Par bit(12, &uwVar);
    EXPECT_EQ(schreib(bit, 1), 0);
    EXPECT_EQ(uwVar, 0x1000);
    EXPECT_EQ(schreib(bit, 3), 0);
    EXPECT_EQ(uwVar, 0);
    EXPECT_EQ(schreib(bit, 1), 0);
    EXPECT_EQ(schreib(bit, 2), 0);
    EXPECT_EQ(uwVar, 0);
    uwVar = 0xFFFF;
    EXPECT_EQ(lese(bit), 1);
    bit.SetBitnummer(15);
    EXPECT_EQ(schreib(bit, 0), 0);
    EXPECT_EQ(uwVar, 0x7FFF);
  });
}

TEST(Kel7BitPar, ConstructorFormsSetTheBitAlone) {
  uint8_t ucVar = 0x81;
  CL_Kel7BitPar set(2, true, &ucVar);
  EXPECT_EQ(ucVar, 0x85);
  ucVar = 0x81;
  CL_Kel7BitPar clear(0, false, &ucVar);
  EXPECT_EQ(ucVar, 0x80);
  CL_Kel7BitPar own(5, true);
  EXPECT_EQ(*static_cast<uint8_t*>(own.GibParAdr()), 0x20);
  CL_Kel7BitPar ownFalse(5, false);
  EXPECT_EQ(*static_cast<uint8_t*>(ownFalse.GibParAdr()), 0);
  ucVar = 0x42;
  CL_Kel7BitPar untouched(1, &ucVar);
  EXPECT_EQ(ucVar, 0x42);
  CL_Kel7BitPar bare(4);
  EXPECT_EQ(lese(bare), 0);
}

TEST(Kel7BitPar, BitNumbersOutsideTheWordReadZeroAndWriteNothing) {
  uint8_t ucVar = 0xFF;
  uint16_t uwVar = 0xFFFF;
  CL_Kel7BitPar bit8(8, &ucVar);
  CL_Kel7Bit16Par bit16(16, &uwVar);
  CL_Kel7BitPar negative(-1, &ucVar);
  for (CL_Kel7Par* p : {static_cast<CL_Kel7Par*>(&bit8), static_cast<CL_Kel7Par*>(&bit16),
                        static_cast<CL_Kel7Par*>(&negative)}) {
    EXPECT_EQ(lese(*p), 0);
    EXPECT_EQ(schreib(*p, 0), 0);
  }
  EXPECT_EQ(ucVar, 0xFF);
  EXPECT_EQ(uwVar, 0xFFFF);
  uint8_t ucZero = 0;
  CL_Kel7BitPar bit9(9, true, &ucZero);
  EXPECT_EQ(ucZero, 0);
}

TEST(Kel7BoolPar, CopiesItsByteUnchanged) {
  uint8_t ucVar = 7;
  CL_Kel7BoolPar b(true, &ucVar);
  EXPECT_EQ(ucVar, 1);
  EXPECT_EQ(schreib(b, 5), 0);
  EXPECT_EQ(ucVar, 5);
  EXPECT_EQ(lese(b), 5);
  EXPECT_EQ(b.SetBitnummer(3), -106);
  EXPECT_EQ(b.GibBitnummer(), 0);
  CL_Kel7BoolPar own(true);
  EXPECT_EQ(lese(own), 1);
  CL_Kel7BoolPar bare;
  EXPECT_EQ(lese(bare), 0);
}

TEST(Kel7BoolPar, RegisteredBitsAreReachedThroughTheOwnerWithSizeOne) {
  CL_Kel7BitPar* pBit = nullptr;
  CL_Kel7BoolPar* pBool = nullptr;
  TestObj obj(0x3C020000, [&](TestObj* p) {
    pBit = new CL_Kel7BitPar(1, 0x3C000001, "ED", "bit", p, reinterpret_cast<uint8_t*>(&p->m_alVar[1]), nullptr,
                             nullptr, nullptr, nullptr);
    pBool = new CL_Kel7BoolPar(true, 0x3C000002, "ED", "bool", p, nullptr, nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(pBit->GibLogAdr(), 0x3C020001);
  uint8_t uc = 1;
  int lSize = 1;
  EXPECT_EQ(obj.SchreibParCom(1, &uc, &lSize), 0);
  EXPECT_EQ(obj.m_alVar[1], 2);
  lSize = 2;
  EXPECT_EQ(obj.SchreibParCom(1, &uc, &lSize), -104);
  EXPECT_EQ(obj.ErmittleBitnummer(1), 1);
  uc = 0;
  EXPECT_EQ(obj.LesePar(2, &uc), 0);
  EXPECT_EQ(uc, 1);
  delete pBit;
  delete pBool;
}

// One table over the numeric family: limits in the value type's order.
template <class P, class V>
void expectWrites(V min, V max, std::initializer_list<std::pair<V, int32_t>> writes, const char* pcWhat) {
  V var{};
  P par(min, max, V{}, &var);
  for (auto [v, r] : writes) {
    V before = var;
    EXPECT_EQ(par.SchreibPar(&v), r) << pcWhat << " " << +v;
    if (r == 0)
      EXPECT_EQ(std::memcmp(&var, &v, sizeof v), 0) << pcWhat << " " << +v;
    else
      EXPECT_EQ(std::memcmp(&var, &before, sizeof v), 0) << pcWhat << " " << +v;
  }
}

TEST(Kel7NumPar, WritesRespectInclusiveLimitsInTheTypesOwnOrder) {
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  const double dNaN = std::numeric_limits<double>::quiet_NaN();
  expectWrites<CL_Kel7Int32Par, int32_t>(INT32_MIN, INT32_MAX, {{INT32_MIN, 0}, {INT32_MAX, 0}, {0, 0}}, "int32 all");
  expectWrites<CL_Kel7Int32Par, int32_t>(0, 3, {{3, 0}, {4, -103}, {-1, -103}, {0, 0}}, "int32 0..3");
  expectWrites<CL_Kel7Uint32Par, uint32_t>(1, 0xFFFFFFFE, {{0xFFFFFFFF, -103}, {0, -103}, {0x80000000, 0}}, "uint32");
  expectWrites<CL_Kel7Uint16Par, uint16_t>(10, 65535, {{9, -103}, {65535, 0}, {10, 0}}, "uint16");
  expectWrites<CL_Kel7Int16Par, int16_t>(-300, 300, {{-301, -103}, {-300, 0}, {301, -103}}, "int16");
  expectWrites<CL_Kel7Int8Par, int8_t>(-5, 5, {{int8_t(0xFB), 0}, {int8_t(0xFA), -103}}, "int8");
  expectWrites<CL_Kel7Uint8Par, uint8_t>(0, 250, {{0xFA, 0}, {0xFB, -103}}, "uint8");
  expectWrites<CL_Kel7FloatPar, float>(0.5f, 10.0f, {{0.0f, -103}, {-1.0f, -103}, {0.5f, 0}, {fNaN, -103}}, "float");
  expectWrites<CL_Kel7FloatPar, float>(-INFINITY, INFINITY, {{fNaN, -103}, {INFINITY, 0}}, "float any");
  expectWrites<CL_Kel7DFloatPar, double>(-1e300, 1e300, {{dNaN, -103}, {1e300, 0}, {2e300, -103}}, "double");
  expectWrites<CL_Kel7Int32Par, int32_t>(5, 1, {{3, -103}, {5, -103}, {1, -103}}, "min > max");
}

TEST(Kel7NumPar, SizesTypeCodesAndInitialValues) {
  struct Case {
    CL_Kel7Par* pPar;
    int32_t lGroesse, lTyp;
  };
  int32_t lVar = 77;
  CL_Kel7Int8Par i8(0, 1);
  CL_Kel7Uint8Par u8(0, 1);
  CL_Kel7Int16Par i16(0, 1);
  CL_Kel7Uint16Par u16(0, 1);
  CL_Kel7Int32Par i32(0, 1, &lVar);
  CL_Kel7Uint32Par u32(0, 1);
  CL_Kel7FloatPar f(0, 1);
  CL_Kel7DFloatPar d(0, 1);
  const Case cases[] = {{&i8, 1, 7}, {&u8, 1, 8}, {&i16, 2, 5}, {&u16, 2, 6},
                        {&i32, 4, 0}, {&u32, 4, 0}, {&f, 4, 1},  {&d, 8, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.pPar->GibGroesse(), c.lGroesse);
    EXPECT_EQ(c.pPar->GibTypCode(), c.lTyp);
    EXPECT_EQ(c.pPar->SetBitnummer(1), -106);
  }
  // Forms 3 and 7 leave the variable; 4 and 8 start at 0.
  EXPECT_EQ(lVar, 77);
  double dRead = 1.0;
  d.LesePar(&dRead);
  EXPECT_EQ(dRead, 0.0);
  // An initial value outside the limits is stored and read back.
  CL_Kel7Int32Par outside(0, 10, 50, &lVar);
  int32_t l = 0;
  outside.LesePar(&l);
  EXPECT_EQ(l, 50);
  CL_Kel7Int32Par swapped(5, 1, 3);
  swapped.LesePar(&l);
  EXPECT_EQ(l, 3);
  // Rebinding moves the value's place.
  int32_t lOther = 9;
  outside.SetParAdr(&lOther);
  outside.LesePar(&l);
  EXPECT_EQ(l, 9);
}

TEST(Kel7NumPar, RegisteredFormsThroughTheOwner) {
  CL_Kel7Int32Par* p5 = nullptr;
  CL_Kel7Int32Par* p6 = nullptr;
  CL_Kel7Int32Par* p7 = nullptr;
  CL_Kel7Int32Par* p8 = nullptr;
  TestObj obj(0x3C020000, [&](TestObj* p) {
    p->m_alVar[7] = 123;
    p5 = new CL_Kel7Int32Par(0, 100, 50, 0x3C000005, "ED", "five", p, &p->m_alVar[5], nullptr, nullptr, nullptr,
                             nullptr);
    p6 = new CL_Kel7Int32Par(0, 100, 60, 0x3C000006, "AD", "six", p, nullptr, nullptr, nullptr, nullptr);
    p7 = new CL_Kel7Int32Par(0, 100, 0x3C000007, "ED", "seven", p, &p->m_alVar[7], nullptr, nullptr, nullptr,
                             nullptr);
    p8 = new CL_Kel7Int32Par(0, 100, 0x3C000008, "ED", "eight", p, nullptr, nullptr, nullptr, nullptr);
  });
  int32_t l = 0;
  EXPECT_EQ(obj.LesePar(5, &l), 0);
  EXPECT_EQ(l, 50);
  EXPECT_EQ(obj.m_alVar[5], 50);
  EXPECT_EQ(obj.LesePar(6, &l), 0);
  EXPECT_EQ(l, 60);
  EXPECT_EQ(obj.LesePar(7, &l), 0);
  EXPECT_EQ(l, 123);
  EXPECT_EQ(obj.LesePar(8, &l), 0);
  EXPECT_EQ(l, 0);
  l = 101;
  EXPECT_EQ(obj.SchreibPar(5, &l), -103);
  l = 99;
  EXPECT_EQ(obj.SchreibPar(5, &l), 0);
  EXPECT_EQ(obj.m_alVar[5], 99);
  // Read-only: the owner has no write method for it.
  EXPECT_EQ(obj.SchreibPar(6, &l), -101);
  EXPECT_EQ(p6->SchreibPar(&l), 0);
  EXPECT_EQ(p5->GibLogAdr(), 0x3C020005);
  for (CL_Kel7Par* p : {p5, p6, p7, p8}) delete p;
}

TEST(Kel7LogicalAddressPar, InvalidUntilWrittenThenAnyTwelveBytes) {
  CL_Kel7LogicalAddressPar* pPar = nullptr;
  TestObj obj(0x3C020000, [&](TestObj* p) {
    pPar = new CL_Kel7LogicalAddressPar(0x3C000009, "ED", "adr", p, nullptr, nullptr, nullptr, nullptr);
  });
  uint32_t aul[3] = {};
  EXPECT_EQ(obj.LesePar(9, aul), 0);
  EXPECT_EQ(aul[0], 0xFFFFFFFFu);
  EXPECT_EQ(aul[1], 0xFFFFFFFFu);
  EXPECT_EQ(aul[2], 0xFFFFFFFFu);
  uint32_t aulIn[3] = {0x12345678, 0, 0xFFFFFFFF};
  int lSize = 12;
  EXPECT_EQ(obj.SchreibParCom(9, aulIn, &lSize), 0);
  EXPECT_EQ(obj.LesePar(9, aul), 0);
  EXPECT_EQ(memcmp(aul, aulIn, 12), 0);
  EXPECT_EQ(pPar->GibTypCode(), 9);
  delete pPar;
}

TEST(Kel7TSCPar, ReadsTicksAsMicroseconds) {
  CL_TimeDiff::SetClocksPerSeconds(2000000000ull);
  uint64_t udlTicks = 3000000;  // 1.5 ms at 2 GHz
  CL_Kel7TSCPar* pPar = nullptr;
  TestObj obj(0x3C020000, [&](TestObj* p) {
    pPar = new CL_Kel7TSCPar(0, 0xFFFFFFFF, 0, 0x3C00000A, "AF", "Load", p, &udlTicks, nullptr, nullptr, nullptr,
                             nullptr);
  });
  // "AF" needs a read method: its own converting read counts as one.
  EXPECT_EQ(pPar->GibLogAdr(), 0x3C02000A);
  uint32_t ul = 0;
  EXPECT_EQ(obj.LesePar(10, &ul), 0);
  EXPECT_EQ(ul, 1500u);
  udlTicks = ((1ull << 32) + 5) * 2000;
  EXPECT_EQ(obj.LesePar(10, &ul), 0);
  EXPECT_EQ(ul, 5u);
  EXPECT_EQ(pPar->GibParAdr(), &udlTicks);
  // Without a tick variable: its own storage.
  CL_Kel7TSCPar own(0, 100, 42);
  own.LesePar(&ul);
  EXPECT_EQ(ul, 42u);
  ul = 101;
  EXPECT_EQ(own.SchreibPar(&ul), -103);
  delete pPar;
}

TEST(Kel7StringPar, BoundedCopyWithZeroFill) {
  CL_Kel7StringPar own(16);
  char ac[16];
  memset(ac, 'x', sizeof ac);
  EXPECT_EQ(own.LesePar(ac), 0);
  EXPECT_STREQ(ac, "");
  EXPECT_EQ(own.SchreibPar(const_cast<char*>("123456789012345")), 0);
  own.LesePar(ac);
  EXPECT_STREQ(ac, "123456789012345");
  EXPECT_EQ(own.SchreibPar(const_cast<char*>("1234567890123456")), -103);
  own.LesePar(ac);
  EXPECT_STREQ(ac, "123456789012345");
  EXPECT_EQ(own.SchreibPar(const_cast<char*>("ab")), 0);
  own.LesePar(ac);
  for (int i = 2; i < 16; ++i) EXPECT_EQ(ac[i], 0) << i;
  char acOwner[41];
  memset(acOwner, 0, sizeof acOwner);
  strcpy(acOwner, "kept");
  CL_Kel7StringPar onOwner(41, acOwner);
  EXPECT_EQ(onOwner.GibGroesse(), 41);
  EXPECT_EQ(onOwner.GibTypCode(), 4);
  EXPECT_EQ(onOwner.GibParAdr(), acOwner);
  char acRead[41];
  onOwner.LesePar(acRead);
  EXPECT_STREQ(acRead, "kept");
}

TEST(CL_Kel7StringIPPar, CheckIPString) {
  struct Case {
    const char* pcIn;
    int32_t lResult;
    const char* pcOut;
  };
  const Case cases[] = {
      {"192.168.001.010", 0, "192.168.1.10"}, {" 10.0.0.1", 0, "10.0.0.1"}, {"0.0.0.0", 0, "0.0.0.0"},
      {"000.1.2.3", 0, "0.1.2.3"},            {"1..2.3", 0, "1.2.3"},       {"10.1", 0, "10.1"},
      {"", 0, ""},                            {".1.2.", 0, "1.2"},          {"255.255.255.255", 0, "255.255.255.255"},
      {"256.1.1.1", -113, nullptr},           {"1.2.3.1000", -113, nullptr}, {"1.2.3.4.5", -113, nullptr},
      {"1.2.3.4 ", -113, nullptr},            {"-1.2.3.4", -113, nullptr},  {"1.  .2", -113, nullptr},
      {"1.a.2.3", -113, nullptr},
  };
  for (const Case& c : cases) {
    char ac[32];
    strcpy(ac, c.pcIn);
    EXPECT_EQ(CL_Kel7StringIPPar::CheckIPString(ac), c.lResult) << c.pcIn;
    EXPECT_STREQ(ac, c.pcOut != nullptr ? c.pcOut : c.pcIn) << c.pcIn;
  }
}

TEST(CL_Kel7StringIPPar, WritesCheckedAddressesAndConverts) {
  CL_Kel7StringIPPar par(16);
  char ac[16] = "192.168.100.001";
  EXPECT_EQ(par.SchreibIPPar(ac), 0);
  char acRead[16];
  par.LesePar(acRead);
  EXPECT_STREQ(acRead, "192.168.100.1");
  char acBad[16] = "300.1.1.1";
  EXPECT_EQ(par.SchreibIPPar(acBad), -113);
  par.LesePar(acRead);
  EXPECT_STREQ(acRead, "192.168.100.1");
  uint32_t ul = CL_Kel7StringIPPar::IPString2Uint32(acRead);
  EXPECT_EQ(ul, 0xC0A86401u);
  char acText[16];
  CL_Kel7StringIPPar::IPUint2String(ul, acText);
  EXPECT_STREQ(acText, "192.168.100.1");
  char acNo[] = "no address";
  EXPECT_EQ(CL_Kel7StringIPPar::IPString2Uint32(acNo), 0xFFFFFFFFu);
  // The plain text write is what the owner reaches without a method.
  CL_Kel7StringIPPar* pReg = nullptr;
  TestObj obj(0x3C020000, [&](TestObj* p) {
    pReg = new CL_Kel7StringIPPar(16, 0x3C00000B, "ED", "ip", p, nullptr, nullptr, nullptr, nullptr);
  });
  char acAny[16] = "not checked";
  EXPECT_EQ(obj.SchreibPar(11, acAny), 0);
  pReg->LesePar(acRead);
  EXPECT_STREQ(acRead, "not checked");
  delete pReg;
}

std::string shown(CL_Kel7Par& par) {
  testing::internal::CaptureStdout();
  par.ShowProperties();
  return testing::internal::GetCapturedStdout();
}

TEST(Kel7TypedPar, ShowPropertiesGivesClassLineBaseBlockAndValues) {
  int32_t lVar = 0;
  CL_Kel7Int32Par i32(0, 10, 5, &lVar);
  char acAdr[32];
  snprintf(acAdr, sizeof acAdr, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&lVar)));
  EXPECT_EQ(shown(i32), std::string("\nCL_Kel7Int32Par \nLog Adr: 0x0\nPar Adr: ") + acAdr +
                            "\nSize 4\nBitNumber 0\nGetAccessType \nPar Content: 5\nPar m_lMinPar: 0\nPar m_lMaxPar: 10\n");
  CL_Kel7Uint8Par u8(0, 255, 200);
  EXPECT_NE(shown(u8).find("\nCL_Kel7Uint8Par\n"), std::string::npos);
  EXPECT_NE(shown(u8).find("Par content 200\n"), std::string::npos);
  CL_Kel7FloatPar f(0, 10, 1.5f);
  EXPECT_NE(shown(f).find("Par content 1.5\n"), std::string::npos);
  CL_Kel7Uint32Par u32(0, 10, 7);
  EXPECT_NE(shown(u32).find("CL_Kel7Uint32Par \n"), std::string::npos);
  EXPECT_NE(shown(u32).find("Par Content: 7\n"), std::string::npos);
  uint8_t uc = 'A';
  CL_Kel7BitPar bit(0, &uc);
  EXPECT_NE(shown(bit).find("Par content A\n"), std::string::npos);
  uint16_t uw = 0x1234;
  CL_Kel7Bit16Par bit16(0, &uw);
  EXPECT_NE(shown(bit16).find("BitNumber 0\n"), std::string::npos);
  EXPECT_NE(shown(bit16).find("Par content 4660\n"), std::string::npos);
  CL_Kel7StringPar s(8);
  s.SchreibPar(const_cast<char*>("abc"));
  EXPECT_NE(shown(s).find("CL_Kel7StringPar \n"), std::string::npos);
  EXPECT_NE(shown(s).find("Par content abc\n"), std::string::npos);
}

}  // namespace
