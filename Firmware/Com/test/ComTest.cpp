// The serial port objects over the UART driver on the simulated COM2:
// Open configures the line from the parameters, reads never block, the
// flushes take their side only, refused parameters keep their values, and
// the IEC side forwards to its parent port, checking the program's
// addresses, or answers -1 without one.
#include "ComCom.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Addr32.h"
#include "ComDummy.h"
#include "ComIec.h"
#include "UartBench.h"
#include "iosLib.h"
#include "kernelHost.h"
#include "portIo.h"

namespace {

using Com = UartBench;

constexpr S_LogicalAddress kComComAdr = {0x8017, 1, 0};
constexpr S_LogicalAddress kComIecAdr = {0x8018, 1, 0};

int32_t Write(CL_Kel7ObjMitPar& o, int lPar, int32_t lValue) { return o.SchreibPar(lPar, &lValue); }

// The default parameters: "/tyCo/1" at 9600 baud, 8 data bits, even
// parity, one stop bit, RS422 / four-wire; the options of the others.
TEST_F(Com, OpenConfiguresTheLineFromTheParameters) {
  host::runInTaskFn([this] {
    ASSERT_EQ(I8250Init(2, 0, 0, 0), 0);
    CL_ComCom com(kComComAdr);
    EXPECT_EQ(com.Close(), -2);
    ASSERT_EQ(com.Open(), 0);
    EXPECT_EQ(m_uart->divisor(), 12);
    EXPECT_EQ(sysInByte(kCom2 + 3), 0x1B);
    int iCell = -1;
    uint32_t ulCell = 0;
    ASSERT_TRUE(Addr32From(&iCell, &ulCell));
    EXPECT_EQ(com.Ioctl(SIO_HW_OPTS_GET, static_cast<int32_t>(ulCell)), 0);
    EXPECT_EQ(iCell, 0x4C);
    EXPECT_EQ(com.Ioctl(SIO_TYPE_GET, static_cast<int32_t>(ulCell)), 0);
    EXPECT_EQ(iCell, 2);
    EXPECT_EQ(m_uart->mcr() & 0x02, 0) << "four-wire: the driver is on";
    EXPECT_EQ(vx::ioctl(3, FIOGETOPTIONS), -1) << "not a descriptor of ours";
    // A second Open closes and opens again.
    ASSERT_EQ(com.Open(), 0);
    EXPECT_EQ(com.Close(), 0);
    EXPECT_EQ(com.Close(), -2);

    struct Case {
      int32_t lParity, lBits, lStopBits, lSSType;
      uint32_t ulOptions;
      int32_t lLineType;
    } const cases[] = {
        {2, 0, 0, 1, 0xC8, 2}, {2, 0, 1, 1, 0xE8, 2}, {0, 1, 2, 0, 0x0C, 0},
        {1, 1, 1, 2, 0x6C, 3}, {0, 0, 0, 1, 0x08, 2},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(Write(com, 4, c.lParity), 0);
      EXPECT_EQ(Write(com, 5, c.lBits), 0);
      EXPECT_EQ(Write(com, 3, c.lStopBits), 0);
      EXPECT_EQ(Write(com, 6, c.lSSType), 0);
      ASSERT_EQ(com.Open(), 0);
      EXPECT_EQ(com.Ioctl(SIO_HW_OPTS_GET, static_cast<int32_t>(ulCell)), 0);
      EXPECT_EQ(static_cast<uint32_t>(iCell), c.ulOptions);
      EXPECT_EQ(com.Ioctl(SIO_TYPE_GET, static_cast<int32_t>(ulCell)), 0);
      EXPECT_EQ(iCell, c.lLineType);
    }
  });
}

// Writes outside a parameter's range are refused and change nothing.
TEST_F(Com, RefusedParametersKeepTheirValues) {
  host::runInTaskFn([] {
    CL_ComCom com(kComComAdr);
    struct Case {
      int lPar;
      int32_t lValue, lResult, lKept;
      int32_t CL_ComCom::*pm;
    } const cases[] = {
        {1, 3, -103, 2, &CL_ComCom::m_lDevice},   {1, 1, -103, 2, &CL_ComCom::m_lDevice},
        {2, 8, -103, 5, &CL_ComCom::m_lBaudrate}, {2, -1, -103, 5, &CL_ComCom::m_lBaudrate},
        {3, 3, -103, 0, &CL_ComCom::m_lStopBits}, {4, 3, -103, 1, &CL_ComCom::m_lParity},
        {5, 2, -103, 1, &CL_ComCom::m_lBits},     {6, 3, -103, 1, &CL_ComCom::m_lSSType},
        {2, 7, 0, 7, &CL_ComCom::m_lBaudrate},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(Write(com, c.lPar, c.lValue), c.lResult) << c.lPar << " " << c.lValue;
      EXPECT_EQ(com.*c.pm, c.lKept) << c.lPar << " " << c.lValue;
    }
    char acName[] = "port";
    EXPECT_EQ(com.SchreibPar(7, acName), 0);
    EXPECT_STREQ(com.GibName(), "port");
  });
}

// A closed port answers -2 everywhere; an open one reads without
// blocking, and the flushes empty their side only.
TEST_F(Com, ReadNeverBlocksAndFlushTakesItsSide) {
  host::runInTaskFn([this] {
    ASSERT_EQ(I8250Init(2, 0, 0, 0), 0);
    CL_ComCom com(kComComAdr);
    char ac[8] = "ab";
    EXPECT_EQ(com.Read(ac, 2), -2);
    EXPECT_EQ(com.Write(ac, 2), -2);
    EXPECT_EQ(com.Ioctl(SIO_RTS_SET, 0), -2);
    EXPECT_EQ(com.GetReadCount(), -2);
    EXPECT_EQ(com.Flush(true, true), -2);

    ASSERT_EQ(com.Open(), 0);
    EXPECT_EQ(com.Read(ac, sizeof ac), 0) << "nothing received: at once";
    EXPECT_EQ(com.Read(ac, 0), 0);
    EXPECT_EQ(com.Ioctl(0x3000, 0), -2) << "neither the driver's nor the tty driver's";
    EXPECT_EQ(com.Ioctl(SIO_PROTOCOLTYPE_SET, 1), SIO_ENOPROTOOPT) << "the driver's number passes";

    m_uart->receive(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("xyz"), 3));
    host::vclockAdvance(40);
    EXPECT_EQ(com.GetReadCount(), 3);
    CL_ComIec iec(kComIecAdr);
    iec.SetObjParent(&com);
    EXPECT_EQ(iec.ComIecFlush(2, 1), 0);
    EXPECT_EQ(m_uart->fcr(), 0x85) << "the transmit FIFO's purge, last";
    EXPECT_EQ(com.GetReadCount(), 3) << "received bytes kept";
    EXPECT_EQ(iec.ComIecFlush(1, 0), 0);
    EXPECT_EQ(m_uart->fcr(), 0x83);
    EXPECT_EQ(com.GetReadCount(), 0);
  });
}

// The IEC side: every operation reaches the parent port; a program's bad
// addresses end the call with -2; without a port everything is -1.
TEST_F(Com, TheIecSideForwardsToItsPort) {
  host::runInTaskFn([this] {
    ASSERT_EQ(I8250Init(2, 0, 0, 0), 0);
    CL_ComIec alone(kComIecAdr);
    uint8_t ab[8] = {};
    const int32_t results[] = {alone.ComIecOpen(),          alone.ComIecClose(),         alone.ComIecGetReadCount(),
                               alone.ComIecRead(ab, 8),     alone.ComIecWrite(ab, 8),    alone.ComIecIoctl(SIO_RTS_SET, 0),
                               alone.ComIecFlush(1, 1)};
    for (int32_t r : results) EXPECT_EQ(r, -1);
    EXPECT_EQ(alone.GetCom(), nullptr);
    CL_ComIec other({0x8018, 2, 0});
    other.SetObjParent(&alone);  // a parent that is no port
    EXPECT_EQ(other.ComIecOpen(), -1);

    CL_ComCom com(kComComAdr);
    CL_ComIec iec(kComIecAdr);
    iec.SetObjParent(&com);
    EXPECT_EQ(iec.GetCom(), static_cast<CL_Com*>(&com));
    EXPECT_EQ(iec.ComIecWrite(reinterpret_cast<const uint8_t*>("x"), 1), -2) << "not open";
    ASSERT_EQ(iec.ComIecOpen(), 0);
    EXPECT_EQ(iec.ComIecWrite(reinterpret_cast<const uint8_t*>("hello"), 5), 5);
    host::vclockAdvance(30);
    const std::vector<uint8_t> sent = m_uart->sent();
    EXPECT_EQ(std::string(sent.begin(), sent.end()), "hello");

    m_uart->receive(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("ok"), 2));
    host::vclockAdvance(40);
    EXPECT_EQ(iec.ComIecGetReadCount(), 2);
    int iCell = -1;
    uint32_t ulCell = 0;
    ASSERT_TRUE(Addr32From(&iCell, &ulCell));
    EXPECT_EQ(iec.ComIecIoctl(SIO_TYPE_GET, static_cast<int32_t>(ulCell)), 0);
    EXPECT_EQ(iCell, 2);
    EXPECT_EQ(iec.ComIecIoctl(1, static_cast<int32_t>(ulCell)), 0);
    EXPECT_EQ(iCell, 2) << "FIONREAD";
    // Unmapped addresses: refused, nothing faults, the bytes stay.
    EXPECT_EQ(iec.ComIecIoctl(SIO_TYPE_GET, 0x10), -2);
    EXPECT_EQ(iec.ComIecRead(reinterpret_cast<uint8_t*>(0x10), 2), -2);
    EXPECT_EQ(iec.ComIecWrite(reinterpret_cast<const uint8_t*>(0x10), 2), -2);
    EXPECT_EQ(iec.ComIecIoctl(SIO_TYPE_GET, 0), SIO_EIO);
    EXPECT_EQ(iec.ComIecRead(ab, 8), 0) << "the two bytes went to the refused read";
    EXPECT_EQ(iec.ComIecClose(), 0);
    EXPECT_EQ(iec.ComIecClose(), -2);
  });
}

TEST_F(Com, ShowNamesTheObjectAndItsPort) {
  host::runInTaskFn([] {
    CL_ComCom com(kComComAdr);
    char acPort[] = "port", acIec[] = "iec";
    ASSERT_EQ(com.SchreibPar(7, acPort), 0);
    CL_ComIec iec(kComIecAdr);
    ASSERT_EQ(iec.SchreibPar(0xAD, acIec), 0);
    iec.SetObjParent(&com);
    testing::internal::CaptureStdout();
    iec.Show();
    fflush(stdout);
    const std::string s = testing::internal::GetCapturedStdout();
    EXPECT_NE(s.find("CL_ComIec:: Show\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Name      =iec\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Parent Name      =port\n"), std::string::npos) << s;
    char ac[64];
    snprintf(ac, sizeof ac, "Parent Log Addr      =0x%x\n", static_cast<unsigned>(com.GibLogAdr()));
    EXPECT_NE(s.find(ac), std::string::npos) << s;
  });
}

TEST(ComDummy, FailsEverythingButCountAndFlush) {
  CL_ComDummy d;
  char ac[2];
  EXPECT_EQ(d.Open(), -1);
  EXPECT_EQ(d.Close(), -1);
  EXPECT_EQ(d.Read(ac, 2), -1);
  EXPECT_EQ(d.Write(ac, 2), -1);
  EXPECT_EQ(d.Ioctl(0, 0), -1);
  EXPECT_EQ(d.GetReadCount(), 0);
  EXPECT_EQ(d.Flush(true, true), 0);
}

}  // namespace

namespace {

// With the FIFOs on, as Open leaves them, a byte with a framing error is a
// line-status interrupt and is still read; the port goes on.
TEST_F(Com, ALineErrorWithTheFifosOnIsReadOn) {
  host::runInTaskFn([this] {
    ASSERT_EQ(I8250Init(2, 0, 0, 0), 0);
    CL_ComCom com(kComComAdr);
    ASSERT_EQ(com.Open(), 0);
    const uint32_t ulErrors = ErrorInterruptCounter;
    char ac[8] = {};
    for (const char* pc : {"x", "yz"}) {
      if (*pc == 'x') g_ulSimUartLineError = 2;
      m_uart->receive(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pc), strlen(pc)));
      host::vclockAdvance(40);
      EXPECT_EQ(com.Read(ac, sizeof ac), static_cast<int32_t>(strlen(pc))) << pc;
    }
    EXPECT_EQ(ErrorInterruptCounter, ulErrors + 1);
  });
}

}  // namespace
