// Port I/O for IEC code and drivers: bytes reach the chip on the board's
// ports (the CMOS clock at 0x70/0x71), wider reads stay in their width,
// the IEC wrappers and the component's one object.
#include "SysPort.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Board.h"
#include "SimCmosRtc.h"
#include "TestCM.h"

namespace {

// Gives each test a fresh simulated board and a newly loaded port component; bus violations a test
// has not taken itself become failures at the end.
class SysPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time from sharing one backing file.
    m_nvram = ::testing::TempDir() + "sysport-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    testcm::Reset();
    ASSERT_EQ(testcm::Load({SysPort__Entry}), ERR_OK);
  }
  void TearDown() override {
    // TearDown also runs when SetUp has failed, so the board may be null here.
    if (m_board) {
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    // The board is destroyed before its files are removed, so that it no longer uses them.
    m_board.reset();
    std::remove(m_nvram.c_str());
    std::remove((m_nvram + ".cmos").c_str());
    std::remove((m_nvram + ".dataflash").c_str());
  }
  std::string m_nvram;
  std::unique_ptr<Board> m_board;
};

TEST_F(SysPortTest, BytesReachTheChipOnThePort) {
  SimCmosRtc* rtc = m_board->chip<SimCmosRtc>("CMOS clock");
  ASSERT_NE(rtc, nullptr);
  // Puts a known value behind the chip's back, so the read below can only get it through the
  // ports.
  rtc->setReg(0x20, 0xA5);
  testcm::InTask([] {
    RTS_RESULT r = ERR_FAILED;
    // Port 0x70 selects the register and port 0x71 carries its data.
    EXPECT_EQ(SysPortOut(0x70, 0x20), ERR_OK);
    EXPECT_EQ(SysPortIn(0x71, &r), 0xA5);
    EXPECT_EQ(r, ERR_OK);
    EXPECT_EQ(SysPortOut(0x71, 0x3C), ERR_OK);
    // Register 0x20 is still selected, so this reads back the 0x3C just written; a null pResult is
    // allowed.
    EXPECT_EQ(SysPortIn(0x71, nullptr), 0x3C);
  });
  EXPECT_EQ(rtc->reg(0x20), 0x3C);
}

TEST_F(SysPortTest, WideAccessesKeepTheirWidthAndPassUnchecked) {
  testcm::InTask([] {
    // Starting from ERR_FAILED proves that the call itself stores ERR_OK.
    RTS_RESULT r = ERR_FAILED;
    RTS_UI16 w = SysPortInW(0x3E8, &r);  // no chip there: all ones of 16 bits
    EXPECT_EQ(w, 0xFFFF);
    EXPECT_EQ(r, ERR_OK);
    r = ERR_FAILED;
    EXPECT_EQ(SysPortInD(0x3E8, &r), 0xFFFFFFFFu);
    EXPECT_EQ(r, ERR_OK);
    EXPECT_EQ(SysPortOutW(0x3E8, 0x1234), ERR_OK);
    EXPECT_EQ(SysPortOutD(0x3E8, 0x89ABCDEFu), ERR_OK);
  });
  // The accesses did reach the bus: the board saw every one.
  auto v = m_board->takeViolations();
  // Two reads and two writes make four entries, in call order. Taking them here also keeps
  // TearDown from reporting these expected violations.
  ASSERT_EQ(v.size(), 4u);
  // Width 2 shows that the word went out as one access, not as two byte reads.
  EXPECT_NE(v[0].find("port 0x3e8: read (width 2)"), std::string::npos) << v[0];
  EXPECT_NE(v[3].find("write of 0x89abcdef (width 4)"), std::string::npos) << v[3];
}

TEST_F(SysPortTest, IecWrappersInTheirOrder) {
  std::vector<std::string> names;
  for (const testcm::Offer& o : testcm::Exports(CMPID_SysPort)) {
    names.push_back(o.name);
    EXPECT_EQ(o.ext, 1);
    EXPECT_EQ(o.sig, 0u);
  }
  // The list is compared element by element, so reordering SYSPORT_EXPORTS fails here.
  const std::vector<std::string> expect = {"sysportoutd", "sysportoutw", "sysportout",
                                           "sysportind",  "sysportinw",  "sysportin"};
  EXPECT_EQ(names, expect);

  auto out = reinterpret_cast<void (*)(sysportout_struct*)>(testcm::Export(CMPID_SysPort, "sysportout"));
  auto in = reinterpret_cast<void (*)(sysportin_struct*)>(testcm::Export(CMPID_SysPort, "sysportin"));
  ASSERT_NE(out, nullptr);
  ASSERT_NE(in, nullptr);
  testcm::InTask([&] {
    sysportout_struct o{};
    o.ulPort = 0x70;
    o.byValue = SimCmosRtc::kStatusD;
    // A value other than ERR_OK, to show that the wrapper overwrites the result member.
    o.SysPortOut = 99;
    out(&o);
    EXPECT_EQ(o.SysPortOut, ERR_OK);
    static RTS_RESULT r = ERR_FAILED;  // a static lies low, as IEC data does
    sysportin_struct i{};
    i.ulPort = 0x71;
    // set() reports whether the address fits the 32-bit field.
    ASSERT_TRUE(i.pResult.set(&r));
    in(&i);
    EXPECT_EQ(i.SysPortIn, SimCmosRtc::kDValidTime);
    EXPECT_EQ(r, ERR_OK);
  });
}

TEST_F(SysPortTest, OneSharedObjectAnsweringItsInterface) {
  ISysPort* a = testcm::Get<ISysPort>(CLASSID_CSysPort, ITFID_ISysPort);
  // Asking for the base interface must give the same pointer as asking for ISysPort.
  ISysPort* b = testcm::Get<ISysPort>(CLASSID_CSysPort, ITFID_IBase);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  RTS_RESULT r = ERR_OK;
  // 268 is not this component's interface id, 269, so the query gives null and ERR_NOTIMPLEMENTED.
  EXPECT_EQ(a->QueryInterface(a, 268, &r), nullptr);
  EXPECT_EQ(r, ERR_NOTIMPLEMENTED);
  testcm::InTask([&] {
    RTS_RESULT rr = ERR_FAILED;
    // The interface methods must reach the same chip as the plain functions: select status
    // register B, then read its 24-hour bit.
    EXPECT_EQ(a->ISysPortOut(0x70, SimCmosRtc::kStatusB), ERR_OK);
    EXPECT_EQ(a->ISysPortIn(0x71, &rr), SimCmosRtc::kB24Hour);
  });
}

}  // namespace
