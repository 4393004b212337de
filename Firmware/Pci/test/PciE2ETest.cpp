// The PCI bus scan, the SMBus host controller and its temperature sensor
// from the shell of a booted talo4 on the default card: the functions
// with their names, a header dump, the slaves that answer, the sensor
// before and after the shell changes its temperature, and shell words
// given what nothing answers.
#include <gtest/gtest.h>

#include <string>

#include "Talo4Process.h"

namespace {

// Each text in the output, in order, from *pAt on.
void ExpectInOrder(Talo4Process& t, size_t* pAt, std::initializer_list<const char*> texts) {
  for (const char* pc : texts) EXPECT_TRUE(t.waitForOutputPast(pc, pAt, 10000)) << pc << "\n" << t.output().substr(*pAt);
}

}  // namespace

TEST(PciE2E, TheBusScanTheSMBusAndItsSensorFromTheShell) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  // The boot sets the clock rate whose thousandth the transfers poll at.
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  size_t at = t.output().size();
  EXPECT_EQ(t.shell("PciDeviceShow 0,1"), "value = 0 = 0x0\n");
  ExpectInOrder(t, &at,
                {"bus       device    function  vendorID  deviceID  class\n", " Vendorname: Intel Corporation\n",
                 " Devicename: 82865G/PE/P DRAM Controller/Host-Hub Interface\n",
                 "00000000  00000000  00000000  00008086  00002570  00060000\n",
                 " Devicename: 82801EB/ER (ICH5/ICH5R) LPC Interface Bridge\n",
                 "00000000  0000001f  00000000  00008086  000024d0  00060100\n",
                 " Devicename: 82801EB/ER (ICH5/ICH5R) SMBus Controller\n",
                 "00000000  0000001f  00000003  00008086  000024d3  000c0500\n"});
  EXPECT_EQ(t.shell("PciDeviceShow 0,0"), "value = 0 = 0x0\n");
  ExpectInOrder(t, &at,
                {"00000000  00000000  00000000  00008086  00002570  00060000\n", "Bridge device.\nHost bridge.\n",
                 "Bridge device.\nISA bridge.\n", "Serial bus controllers.\n"});
  EXPECT_EQ(t.shell("PciDeviceShow 2,1"), "value = 0 = 0x0\n");
  ExpectInOrder(t, &at,
                {" Vendorname: Xilinx Corporation\n Devicename: Unknown device\n",
                 "00000002  0000000d  00000000  000010ee  00000302  00118000\n"});
  const size_t atDump = at;
  t.shell("ShowPciDevice 0x302,0x10EE,0");
  ExpectInOrder(t, &at,
                {"m_bFindState : true\n", "Reserved.\n", "base address 3 =              0x00000000\n",
                 "interrupt line =              0x0b\n"});
  // The three memory windows.
  const std::string dump = t.output().substr(atDump, at - atDump);
  for (const char* pc : {"base address 0 =              0x", "base address 1 =              0x",
                         "base address 2 =              0x"}) {
    const size_t i = dump.find(pc);
    ASSERT_NE(i, std::string::npos) << pc << dump;
    EXPECT_NE(dump.substr(i + std::string(pc).size(), 8), "00000000") << pc;
  }

  EXPECT_EQ(t.shell("SMBus82801DeviceShow 0,0,0"), "value = 0 = 0x0\n");
  ExpectInOrder(t, &at,
                {"* VendorId=0x8086\n* DeviceId=0x24D3\n* BaseAddress=0x0400\n",
                 "* Aktiven Slave an Port=0x4A gefunden\n", "* Aktiven Slave an Port=0x5C gefunden\n",
                 "**** Es wurden 02 aktive Slave(s) erkannt. ***************\n"});
  EXPECT_EQ(t.shell("LM7582801DeviceShow 0x4A"), "value = 0 = 0x0\n");
  ExpectInOrder(t, &at,
                {"Aktuelle Temperatur             =35.0 Grad Celsius\n",
                 "OS (Overtemperature Shutdown)   =80.0 Grad Celsius\n",
                 "HYST (Alarm Condition goes away)=75.0 Grad Celsius\n"});
  t.shell("g_iSimSmbusTemperature = -51");
  EXPECT_EQ(t.shell("LM7582801DeviceShow 0x20"), "value = 0 = 0x0\n");
  ExpectInOrder(t, &at, {"Aktuelle Temperatur             =-25.5 Grad Celsius\n"});
  EXPECT_EQ(t.shell("LM75DeviceShow 0x49"), "value = 0 = 0x0\n");
  ExpectInOrder(t, &at, {"Description   =Keinen SMBus gefunden\n"});
  EXPECT_EQ(t.shell("SMBusTest 0x30,0,0"), "value = -1 = 0xffffffff\n");
  ExpectInOrder(t, &at, {"g_pPciSMBus82801 ungueltig\n"});

  // Nothing answers: codes, and the shell serves on.
  EXPECT_EQ(t.shell("LM7582801DeviceShow 0x48"), "value = -8 = 0xfffffff8\n");
  ExpectInOrder(t, &at, {"SMBus error -8\n"});
  EXPECT_EQ(t.shell("PciDeviceShow 300,0"), "value = 0 = 0x0\n");
  t.shell("ShowPciDevice 0x1,0x2,300");
  ExpectInOrder(t, &at, {"m_lBusNo : 300\n", "m_bFindState : false\n"});
  EXPECT_EQ(t.shell("SMBus82801DeviceShow 0xFFFF,0,0"), "value = 0 = 0x0\n");
  ExpectInOrder(t, &at, {"Description   =Keinen SMBus gefunden\n"});
  EXPECT_EQ(t.shell("SMBusPiix4DeviceShow 0,0,0"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("SmbPortReadsShow 0x4A"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("DebugTestFuncPciDevice 65,1"), "value = 65 = 0x41\n");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(30000), 0);
}
