// The board's analog inputs and outputs on the simulated board FPGA:
// inputs read their register raw, outputs write only accepted values,
// the reset modes select the occasions of the I/O-area reset, the
// serial-link error is reported, and a board without the analog block
// (or without the FPGA) sees no access at all.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Board.h"
#include "IOAnalogIn.h"
#include "IOAnalogInContr.h"
#include "IOAnalogOutPC.h"
#include "IOAnalogOutPCContr.h"
#include "Kel7Identifizierbar.h"
#include "ObjVerwObjDescSruct.h"
#include "ObjVerwObjektContr.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCErrors.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardFpga.h"
#include "sysOrim.h"

namespace {

using quorvanetest::QuorvaneFixture;
using quorvanetest::TakeMessages;
using quorvanetest::TestBoard;
using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

// When the I/O-area reset registry calls ResetIO, by the object's mode.
enum class Occasion { Download, IOReset, StopEnd };

// The modes nest: 0 selects nothing, 1 the download, 2 also the I/O reset, 3 also the stop end.
// Mode 2 at StopEnd therefore gives false, because only an exact 3 passes there.
bool Selects(int32_t lMode, Occasion e) {
  switch (e) {
    case Occasion::Download:
      return lMode >= 1;
    case Occasion::IOReset:
      return lMode >= 2;
    case Occasion::StopEnd:
      return lMode == 3;
  }
  return false;
}

class IOAnalog : public QuorvaneFixture {
 protected:
  void SetUp() override { QuorvaneFixture::SetUp(); }
  // The simulated board of the hardware type with its FPGA found (or not).
  void Make(int lHwType, bool bFpga = true) {
    // The hardware type, the board and the two globals are all in place before the controllers are
    // built at the end, so their constructors already see the finished board.
    SetHwType(lHwType == 0 ? GLOBAL_HW_TYPE_0 : GLOBAL_HW_TYPE_1);
    m_pSimBoard = ::Board::create(*boardVariant(lHwType), CardFile("nvram.bin").c_str());
    ASSERT_NE(m_pSimBoard, nullptr);
    m_pFpga = m_pSimBoard->chip<SimBoardFpga>("board FPGA");
    ASSERT_NE(m_pFpga, nullptr);
    // 0 means found and -1 not found. The simulated chip exists either way, so a test without the
    // FPGA can still check that nothing was written to it.
    g_iOrimPciFindDeviceMx03 = bFpga ? 0 : -1;
    g_iOrimDevBaseAddr1 =
        static_cast<int32_t>(m_pSimBoard->windowBase(0x10EE, lHwType == 0 ? 0x0302 : 0x0304, 1));
    // Two objects each, one for each channel the tests address. The constructors also publish the
    // controllers in g_pIOAnalogInContr and g_pIOAnalogOutPCContr.
    InTask([this] {
      m_pIn = std::make_unique<CL_IOAnalogInContr>(2);
      m_pOut = std::make_unique<CL_IOAnalogOutPCContr>(2);
    });
  }
  // The controllers go first, while the board and its base address still exist. The violations are
  // collected after that, so an access made by a destructor is reported too.
  void TearDown() override {
    InTask([this] {
      m_pIn.reset();
      m_pOut.reset();
    });
    // The pointer is null in a test that never called Make. Otherwise each violation fails the
    // test, so every test on a board checks its accesses without asking for it.
    if (m_pSimBoard != nullptr)
      for (const std::string& v : m_pSimBoard->takeViolations()) ADD_FAILURE() << v;
    g_iOrimPciFindDeviceMx03 = -1;
    g_iOrimDevBaseAddr1 = 0;
    QuorvaneFixture::TearDown();
  }
  // The pattern in l exposes a LesePar that returns 0 without storing a value; a start value of 0
  // would look like a valid reading.
  int32_t Read(int32_t lLogAdr) {
    int32_t l = 0x5A5A5A5A;
    int32_t lResult = -1;
    InTask([&] { lResult = Contr(lLogAdr)->LesePar(lLogAdr, &l); });
    EXPECT_EQ(0, lResult) << std::hex << lLogAdr;
    return l;
  }
  // The result is handed back rather than expected to be 0, because many callers test a refusal
  // such as -103.
  int32_t Write(int32_t lLogAdr, int32_t l) {
    int32_t lResult = -1;
    InTask([&] { lResult = Contr(lLogAdr)->SchreibPar(lLogAdr, &l); });
    return lResult;
  }
  // The top byte of the address picks the controller: 0x09020001 gives 0x09 and the inputs,
  // 0x52010001 gives 0x52 and the outputs. Every other class also ends at the outputs. The
  // unsigned cast keeps a set top bit from being shifted in as a sign.
  CL_ObjVerwIdContr* Contr(int32_t lLogAdr) const {
    if ((static_cast<uint32_t>(lLogAdr) >> 24) == 0x09) return m_pIn.get();
    return m_pOut.get();
  }

  // Looked up in m_pSimBoard and never deleted here; each Make sets it anew for the new board.
  SimBoardFpga* m_pFpga = nullptr;
  std::unique_ptr<CL_IOAnalogInContr> m_pIn;
  std::unique_ptr<CL_IOAnalogOutPCContr> m_pOut;
};

}  // namespace

TEST_F(IOAnalog, InputsReadTheirRegisterRaw) {
  Make(0);
  ASSERT_EQ(g_pIOAnalogInContr, m_pIn.get());
  // Values outside 0 to 4095 would show any clamping. The other input gets the complement, for
  // example 4 against -5, so swapped inputs cannot pass unnoticed.
  for (const int32_t l : {-5, 0, 4095, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(l);
    m_pFpga->setAnalogInput(1, l);
    m_pFpga->setAnalogInput(0, ~l);
    EXPECT_EQ(l, Read(0x09020001));
    EXPECT_EQ(~l, Read(0x09010001));
  }
  // A write to the read-only input is refused and reaches no register.
  EXPECT_NE(0, Write(0x09010001, 7));
}

TEST_F(IOAnalog, OutputWritesOnlyAcceptedValues) {
  Make(0);
  ASSERT_EQ(g_pIOAnalogOutPCContr, m_pOut.get());
  // No register has been written yet, so this 2048 is the object's own start value and not one
  // fetched from the chip.
  EXPECT_EQ(2048, Read(0x52010001));
  struct Case {
    int32_t lValue;
    int32_t lResult;
    uint32_t ulRegister;  // after the write
  } const aCases[] = {
      {4095, 0, 4095}, {4096, -103, 4095}, {-1, -103, 4095}, {INT32_MIN, -103, 4095}, {0, 0, 0}, {1000, 0, 1000},
  };
  // The cases build on each other: the three refused values expect 4095 because the first case
  // left it there. Reordering the table changes the expected registers.
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.lValue);
    EXPECT_EQ(c.lResult, Write(0x52010001, c.lValue));
    EXPECT_EQ(c.ulRegister, m_pFpga->analogOutput(0));
    EXPECT_EQ(static_cast<int32_t>(c.ulRegister), Read(0x52010001));
  }
  // The refused values never reached the chip, and output 1 was never
  // written: the register is not touched at start-up.
  EXPECT_EQ(m_pFpga->analogOutputWrites(), (Writes{{0x318, 4095}, {0x318, 0}, {0x318, 1000}}));
  EXPECT_EQ(2048, Read(0x52020001));
  // Output 1 writes its own register.
  EXPECT_EQ(0, Write(0x52020001, 7));
  EXPECT_EQ(7u, m_pFpga->analogOutput(1));
  EXPECT_EQ(1000u, m_pFpga->analogOutput(0));
}

TEST_F(IOAnalog, ResetValueAndModeAreCheckedAndKept) {
  Make(0);
  // The mode accepts 0 to 3, so -1 and 4 are the nearest refused values. The reads below show that
  // a refusal leaves the default in place.
  for (const int32_t l : {-1, 4, INT32_MAX}) EXPECT_EQ(-103, Write(0x52010002, l)) << l;
  EXPECT_EQ(2, Read(0x52010002));
  EXPECT_EQ(2, m_pOut->Objekt(0)->GetIOResetMode());
  EXPECT_EQ(-103, Write(0x52010003, 4096));
  EXPECT_EQ(2048, Read(0x52010003));
  // The defaults: mode 2, reset to 2048.
  InTask([this] { m_pOut->Objekt(0)->ResetIO(); });
  EXPECT_EQ(2048u, m_pFpga->analogOutput(0));
  EXPECT_EQ(2048, Read(0x52010001));
}

TEST_F(IOAnalog, TheModeSelectsTheOccasionsOfTheReset) {
  Make(0);
  CL_IOAnalogOutPC* p = m_pOut->Objekt(0);
  ASSERT_NE(p, nullptr);
  for (int32_t lMode = 0; lMode <= 3; lMode++) {
    for (const Occasion e : {Occasion::Download, Occasion::IOReset, Occasion::StopEnd}) {
      SCOPED_TRACE(testing::Message() << "mode " << lMode << " occasion " << static_cast<int>(e));
      // The value 3000 differs from the reset value 1000, so the read below tells whether the
      // reset ran. All three are written in each round because the round before may have left
      // 1000.
      ASSERT_EQ(0, Write(0x52010002, lMode));
      ASSERT_EQ(0, Write(0x52010003, 1000));
      ASSERT_EQ(0, Write(0x52010001, 3000));
      // The test plays the registry's part here: it asks the object for its mode and calls ResetIO
      // only if that mode selects the occasion.
      InTask([&] {
        if (Selects(p->GetIOResetMode(), e)) p->ResetIO();
      });
      // With mode 1, for instance, the download leaves 1000, while the I/O reset and the stop end
      // leave 3000.
      const int32_t lWant = Selects(lMode, e) ? 1000 : 3000;
      EXPECT_EQ(lWant, Read(0x52010001));
      EXPECT_EQ(static_cast<uint32_t>(lWant), m_pFpga->analogOutput(0));
    }
  }
  // Output 1 kept its own value throughout.
  EXPECT_EQ(0u, m_pFpga->analogOutput(1));
  // The object holds 2048 while its register still shows 0: the two agree only after a first write
  // or reset.
  EXPECT_EQ(2048, Read(0x52020001));
}

// Neither without the block (hardware type 1) nor without the FPGA is any
// register touched: the inputs read 0, the outputs keep "Value" only.
TEST_F(IOAnalog, WithoutTheBlockNoRegisterIsTouched) {
  // bOutputs tells the two cases apart: hardware type 1 still creates the output objects, a
  // missing FPGA creates none.
  struct Case {
    const char* pcWhat;
    int lHwType;
    bool bFpga;
    bool bOutputs;
  } const aCases[] = {
      {"hardware type 1", 1, true, true},
      {"hardware type 0 without the FPGA", 0, false, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    Make(c.lHwType, c.bFpga);
    // A nonzero input makes a forbidden register read visible, since the expected result is 0.
    if (c.lHwType == 0) m_pFpga->setAnalogInput(0, 55);
    EXPECT_EQ(0, Read(0x09010001));
    EXPECT_EQ(0, Read(0x09020001));
    EXPECT_EQ(c.bOutputs, m_pOut->Objekt(0) != nullptr);
    if (c.bOutputs) {
      EXPECT_EQ(0, Write(0x52010001, 100));
      EXPECT_EQ(100, Read(0x52010001));
      EXPECT_EQ(-103, Write(0x52010001, 4096));
      InTask([this] { m_pOut->Objekt(1)->ResetIO(); });
      EXPECT_EQ(2048, Read(0x52020001));
    } else {
      EXPECT_EQ(-1, m_pOut->GibLetzteObjIndex());
    }
    // Checked before the TearDown below, which would take the violations itself.
    EXPECT_TRUE(m_pSimBoard->takeViolations().empty());
    EXPECT_TRUE(m_pFpga->analogOutputWrites().empty());
    // Each case needs a fresh fixture. The loop ends with SetUp because the framework calls
    // TearDown once more after the test body.
    TearDown();
    SetUp();
  }
}

TEST_F(IOAnalog, CountsBeyondTheBlockCreateNone) {
  Make(0);
  InTask([] {
    // The capture starts before the constructors, which print the refusal themselves.
    testing::internal::CaptureStdout();
    CL_IOAnalogInContr in(3);
    CL_IOAnalogOutPCContr out(-1);
    const std::string s = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, s.find("3 analog inputs configured, at most 2 exist: none created")) << s;
    EXPECT_NE(std::string::npos, s.find("-1 analog outputs configured")) << s;
    EXPECT_EQ(-1, in.GibLetzteObjIndex());
    EXPECT_EQ(-1, out.GibLetzteObjIndex());
  });
  // The controllers made last are the published ones until they go.
  EXPECT_EQ(nullptr, g_pIOAnalogInContr);
  // The pair built by Make still exists at this point, yet both pointers are null: a later
  // controller takes over the pointer and clears it on its way out without restoring the earlier
  // one.
  EXPECT_EQ(nullptr, g_pIOAnalogOutPCContr);
}

TEST_F(IOAnalog, SerialLinkErrorGoesToTheControllersErrorControllerOrToTheDiagnosis) {
  Make(0);
  TestBoard* pBoard = Board();
  delete pBoard->m_pError;
  pBoard->m_pError = new CL_ErrorController(ERROR_QUORVANE_PC, TestBoard::kLogAdr);
  // Drops the messages collected so far, so that the count of 1 below covers the serial-link error
  // alone.
  TakeMessages();
  InTask([this] { m_pIn->ProcessSpiError(); });
  std::vector<S_DiagMessage> v = TakeMessages();
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(269, v[0].lCode);
  EXPECT_EQ(0x09000000, CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(v[0].stSource));
  EXPECT_NE(std::string::npos, std::string(v[0].acText).find("Spi")) << v[0].acText;
  // Once acknowledged, the next error is reported again.
  pBoard->m_pError->Reset();
  InTask([this] { m_pIn->ProcessSpiError(); });
  v = TakeMessages();
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(269, v[0].lCode);

  delete pBoard->m_pError;
  // Without an error controller the same call reports code 308 as a diagnosis message instead of
  // 269.
  pBoard->m_pError = nullptr;
  InTask([this] { m_pIn->ProcessSpiError(); });
  v = TakeMessages();
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(308, v[0].lCode);
  EXPECT_EQ(GLOBAL_MSG_TYPE_DEFAULT, v[0].eMsgType);
  EXPECT_EQ(0x09000000, CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(v[0].stSource));
  // The message's text area keeps the start of the text.
  const std::string sText = v[0].acText;
  // The length is checked because the prefix test below would also accept an empty text.
  EXPECT_GE(sText.size(), 40u);
  // rfind with position 0 matches only at the very start, so this asks whether sText is a prefix
  // of the full sentence, wherever it was cut off.
  EXPECT_EQ(0u, std::string("CL_IOAnalogInContr::ProcessSpiError(void) pErrorController=0").rfind(sText, 0)) << sText;
}

TEST_F(IOAnalog, ShellDumpsShowTheObjectsOrNameTheMissingController) {
  std::string s;
  InTask([&] {
    testing::internal::CaptureStdout();
    ShowIOAnalogIn();
    ShowIOAnalogOutPC();
    s = testing::internal::GetCapturedStdout();
  });
  // Compared letter for letter, so a change to the printed wording has to be repeated here.
  EXPECT_EQ("No g_pIOAnalogInContr!\nNo g_pIOAnalogOutPContr!\n", s);
  Make(0);
  ASSERT_EQ(0, Write(0x52020001, 1000));
  InTask([&] {
    testing::internal::CaptureStdout();
    ShowIOAnalogIn();
    ShowIOAnalogOutPC();
    s = testing::internal::GetCapturedStdout();
  });
  const std::string sLine = std::string(34, '=') + "\n";
  EXPECT_EQ(0u, s.find("CL_IOAnalogIn::Show\n" + sLine)) << s;
  // The later searches start at this position, so text from the input dump cannot satisfy them.
  const size_t at = s.find("CL_IOAnalogOutPC::Show\n" + sLine);
  ASSERT_NE(std::string::npos, at) << s;
  char ac[64];
  for (int i = 0; i < 2; i++) {
    snprintf(ac, sizeof ac, "CL_IOAreaReset 0x%lx\n",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_pOut->Objekt(i)->GetIOAreaRef())));
    EXPECT_NE(std::string::npos, s.find(ac, at)) << s;
  }
  EXPECT_NE(std::string::npos, s.find("1000", at)) << s;
}

// The registry's factory makes both controllers from their rows.
TEST_F(IOAnalog, TheRegistryMakesBothControllersFromTheirRows) {
  Make(0);
  // The controllers from Make go first, so that the null pointers checked at the end are the work
  // of the factory's controllers.
  InTask([this] {
    m_pIn.reset();
    m_pOut.reset();
  });
  for (const int32_t lTyp : {CL_IOAnalogInContr::kLogAdr, CL_IOAnalogOutPCContr::kLogAdr}) {
    S_OBJVERW_CONFIGABLE_OBJECT stRow{};
    stRow.ulTypeCode = static_cast<uint32_t>(lTyp);
    stRow.ulActualCount = 2;
    CL_Kel7ParZugriffe* p = nullptr;
    InTask([&] { p = CL_ObjVerwObjektContr::m_pfnErzeugeTyp(stRow); });
    ASSERT_NE(nullptr, p) << std::hex << lTyp;
    auto* pContr = dynamic_cast<CL_ObjVerwIdContr*>(p);
    ASSERT_NE(nullptr, pContr);
    // A last index of 1 means two objects, as the row's count asked for.
    EXPECT_EQ(1, pContr->GibLetzteObjIndex());
    EXPECT_STREQ(lTyp == CL_IOAnalogInContr::kLogAdr ? "A_IN" : "A_OUT", pContr->LeseName(lTyp));
    InTask([&] { delete p; });
  }
  EXPECT_EQ(nullptr, g_pIOAnalogInContr);
  EXPECT_EQ(nullptr, g_pIOAnalogOutPCContr);
}
