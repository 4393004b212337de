// A simulated I/O station on talo4's bus, seen from the kernel shell: the
// master finds it third in the ring behind the ring example's two drives
// and reads its type-code list over the service channel, the coupler's
// own code first only from firmware 0.55 on; the shell's station words act
// once and refuse a station the bus does not have. With a boot project
// that configures the station and its modules, its bits go between the
// bus and a task every cycle, and a module the station lacks stops the
// run-up in phase 2.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OnlineController.h"
#include "Sercos3RingCard.h"
#include "Talo4Process.h"

namespace {

constexpr int kSlowMs = 120000;

// The ring of the card's two drives with a station third in the ring.
std::string StationIni(const std::string& sFirmware) {
  return "[Bus]\r\nTopology=Ring\r\n[Drive1]\r\nAddress=1\r\nKind=Drive\r\nDeviceName=SIM DRIVE\r\n"
         "[Drive2]\r\nAddress=2\r\nKind=Drive\r\nDeviceName=SIM DRIVE\r\n"
         "[Station]\r\nAddress=3\r\nKind=IoStation\r\nVendorCode=1\r\nFirmware=" +
         sFirmware + "\r\nCouplerCode=0x0000000100000099\r\nModules=0x0000002200000003,0x44\r\nInputBytes=2\r\n";
}

// The message log once it holds the text, at most ms long.
std::string LogWith(Talo4Process& t, const std::string& sCard, const std::string& text, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::string s;
  while (std::chrono::steady_clock::now() < end) {
    if (t.shell("MsgLogSave \"IOST\", 0") == "value = 0 = 0x0\n") {
      s = sercos3test::FileText(sCard + "/IOST.MEL");
      if (s.find(text) != std::string::npos) return s;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return s;
}

// The "Data HEX" lines of a read's printout.
std::vector<std::string> HexLines(const std::string& s) {
  std::vector<std::string> v;
  for (size_t at = s.find("Data HEX["); at != std::string::npos; at = s.find("Data HEX[", at + 1))
    v.push_back(s.substr(at, s.find('\n', at) - at));
  return v;
}

// talo4 on the ring example's card with the station, run up to phase 4.
struct Station {
  explicit Station(const std::string& sFirmware) {
    sercos3test::PrepareRingCard(2, card.workDir(), card.cardDir());
    std::ofstream(card.cardDir() + "/SIM/SERCOS3.INI", std::ios::binary | std::ios::trunc) << StationIni(sFirmware);
    t = std::make_unique<Talo4Process>(
        std::vector<std::string>{"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  }
  TempCard card;
  std::unique_ptr<Talo4Process> t;
};

TEST(SercosIOStation, TheMasterReadsTheTypeCodesTheCouplersFirmwareLists) {
  struct Case {
    const char* firmware;
    std::vector<std::string> hex;
  } const cases[] = {
      {"0.55",
       {"Data HEX[000]= 0x00000099", "Data HEX[001]= 0x00000001", "Data HEX[002]= 0x00000003",
        "Data HEX[003]= 0x00000022", "Data HEX[004]= 0x00000044", "Data HEX[005]= 0x00000000"}},
      {"0.54",
       {"Data HEX[000]= 0x00000003", "Data HEX[001]= 0x00000022", "Data HEX[002]= 0x00000044",
        "Data HEX[003]= 0x00000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware);
    Station s(c.firmware);
    Talo4Process& t = *s.t;
    ASSERT_TRUE(t.started()) << t.output();
    const std::string sLog = LogWith(t, s.card.cardDir(), "CP4", kSlowMs);
    EXPECT_NE(sLog.find("CP1/scan=3"), std::string::npos) << sLog;
    ASSERT_NE(sLog.find("CP4"), std::string::npos) << sLog;
    const size_t from = t.output().size();
    EXPECT_EQ(t.shell("s3ReadIDN 3,'S',1500,0,3,6,24"), "value = 0 = 0x0\n");
    // A command printing after it marks the read's printout's end.
    t.shell("s3CmdIDN 9,'S',127,0,0");
    ASSERT_TRUE(t.waitForOutput("Cmd IDN S-0-127.0.0\n", 10000, from)) << t.output().substr(from);
    const std::string sAll = t.output().substr(from);
    const std::string sRead = sAll.substr(0, sAll.find("Cmd IDN"));
    EXPECT_NE(sRead.find("lResult      = 0 / 00000000\n"), std::string::npos) << sRead;
    EXPECT_EQ(HexLines(sRead), c.hex) << sRead;
    t.shell("exit");
    EXPECT_EQ(t.waitExit(20000), 0);
  }
}

// The station words on the default card with the station: set an input
// byte once (the address reads back 0), and print what they refuse.
TEST(SercosIOStation, ShellWordsSetAnInputByteOnceAndRefuseWhatIsNotThere) {
  Talo4Process t({}, {}, {{"SIM/SERCOS3.INI", StationIni("0.55")}});
  ASSERT_TRUE(t.started()) << t.output();
  EXPECT_NE(t.shell("g_ulSimSercos3IoByte = 1").find(": value = 1 = 0x1\n"), std::string::npos);
  EXPECT_NE(t.shell("g_ulSimSercos3IoValue = 0xA5").find(": value = 165 = 0xa5\n"), std::string::npos);
  t.shell("g_ulSimSercos3IoAddress = 3");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string sWord;
  do {
    sWord = t.shell("g_ulSimSercos3IoAddress");
  } while (sWord.find(": value = 0 = 0x0\n") == std::string::npos && std::chrono::steady_clock::now() < until);
  EXPECT_NE(sWord.find(": value = 0 = 0x0\n"), std::string::npos) << sWord;
  EXPECT_EQ(t.output().find("g_ulSimSercos3IoAddress = 3"), std::string::npos) << t.output();
  struct Case {
    const char *address, *byte, *printed;
  } const cases[] = {
      {"2", "0", "Sercos III bus: g_ulSimSercos3IoAddress = 2 (byte 0): no I/O station of that address"},
      {"3", "2", "Sercos III bus: g_ulSimSercos3IoAddress = 3 (byte 2): the station has no such input byte"},
  };
  for (const Case& c : cases) {
    const size_t from = t.output().size();
    t.shell(std::string("g_ulSimSercos3IoByte = ") + c.byte);
    t.shell(std::string("g_ulSimSercos3IoAddress = ") + c.address);
    EXPECT_TRUE(t.waitForOutput(c.printed, 10000, from)) << t.output().substr(from);
  }
  EXPECT_NE(t.shell("g_ulSimSercos3IoOutWord").find(": value = 0 = 0x0\n"), std::string::npos);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

// The station third in the ring with two modules (an 8-bit input and
// an 8-bit output) and the images of one byte each way.
const char kStationOfTwoModules[] =
    "[Bus]\r\nTopology=Ring\r\n[Drive1]\r\nAddress=1\r\nKind=Drive\r\nDeviceName=SIM DRIVE\r\n"
    "[Drive2]\r\nAddress=2\r\nKind=Drive\r\nDeviceName=SIM DRIVE\r\n"
    "[Station]\r\nAddress=3\r\nKind=IoStation\r\nVendorCode=1\r\nFirmware=0.55\r\nCouplerCode=0x99\r\n"
    "Modules=0x11,0x12\r\nInputBytes=1\r\nOutputBytes=1\r\n";

// The station's connector found by its topology address 3 (vendor code 1),
// its module group and one module connector per type code: the first an
// 8-bit input, the others an 8-bit output each. A 10 ms task copies the
// input to io_in and writes io_out, 0x3C once the input reads 0xA5; the
// output's channel comes last, as the builder copies every channel of
// the task's map both ways.
std::string StationDesc(const std::vector<uint32_t>& vCodes) {
  std::string s =
      "task IoTask kind=cyclic interval=10000 priority=5 body=io_cycle\n"
      "connector Station 0x808C parent=SercosBus\nconnector StationBus 0xC08C parent=Station\n"
      "parameter Station 0x10000000 4 32 value=0x8C010000\nparameter Station 0x10000001 16 648 var=station_type\n"
      "parameter Station 0x10000003 28 96 var=station_address\nparameter Station 0xBF 8 32 value=1\n"
      "parameter Station 0xBE 8 32 value=2\nparameter Station 0xB5 3 16 value=3\n"
      "parameter Station 0xBA 3 16 value=1\nconnector Modules 74 parent=Station\n";
  std::string sChannels;
  for (size_t i = 0; i < vCodes.size(); i++) {
    const std::string m = "Module" + std::to_string(i + 1);
    const std::string sDir = i == 0 ? "0x2000000" : "0x1000000";
    s += "connector " + m + " 72 parent=Modules\nparameter " + m + " 0x10000 4 64 var=module_code" +
         std::to_string(i + 1) + "\nparameter " + m + " " + sDir + " 4 16 value=1\nparameter " + m + " " +
         sDir.substr(0, 8) + "1 3 8 value=0\n";
    sChannels += "channel IoTask " + m + " " + sDir.substr(0, 8) + "1 " + (i == 0 ? "io_in" : "io_out") + " 8 0 3\n";
  }
  return s + sChannels;
}
std::string StationSource(const std::vector<uint32_t>& vCodes) {
  std::string s =
      "char station_type[81] = \"S3IO\";\nuint32_t station_address[3] = {0x808C, 0, 0};\n"
      "uint8_t io_in, io_out;\n"
      "void io_cycle(const TALO4_TASK_PARAMS* p) { (void)p; io_out = io_in == 0xA5 ? 0x3C : 0; }\n";
  for (size_t i = 0; i < vCodes.size(); i++)
    s += "uint32_t module_code" + std::to_string(i + 1) + "[2] = {" + std::to_string(vCodes[i]) + ", 0};\n";
  return s;
}

// talo4 on the ring example's card with the station and its boot project.
struct ConfiguredStation {
  explicit ConfiguredStation(const std::vector<uint32_t>& vCodes) {
    sercos3test::PrepareRingCard(2, card.workDir(), card.cardDir(), StationDesc(vCodes), StationSource(vCodes));
    std::ofstream(card.cardDir() + "/SIM/SERCOS3.INI", std::ios::binary | std::ios::trunc) << kStationOfTwoModules;
    t = std::make_unique<Talo4Process>(
        std::vector<std::string>{"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  }
  TempCard card;
  std::unique_ptr<Talo4Process> t;
};

// The value a shell word reads, -1 when the answer holds none.
long long WordValue(Talo4Process& t, const std::string& sWord) {
  const std::string s = t.shell(sWord);
  const size_t at = s.find(": value = ");
  return at == std::string::npos ? -1 : std::stoll(s.substr(at + 10));
}

}  // namespace

// The configured station runs up to phase 4 with the ring; its input byte
// reaches the task and the task's output the station; the shell lists its
// modules and sizes.
TEST(SercosIOStation, AConfiguredStationsBitsReachTheTaskAndTheBus) {
  ConfiguredStation s({0x11, 0x12});
  Talo4Process& t = *s.t;
  ASSERT_TRUE(t.started()) << t.output();
  const std::string sLog = LogWith(t, s.card.cardDir(), "CP4", kSlowMs);
  EXPECT_NE(sLog.find("CP2/use=3"), std::string::npos) << sLog;
  ASSERT_NE(sLog.find("CP4"), std::string::npos) << sLog;
  EXPECT_EQ(sLog.find("Nbr Of Modules"), std::string::npos) << sLog;
  // The input still 0: the task writes 0.
  EXPECT_EQ(WordValue(t, "g_ulSimSercos3IoOutWord") & 0xFF, 0);
  t.shell("g_ulSimSercos3IoByte = 0");
  t.shell("g_ulSimSercos3IoValue = 0xA5");
  t.shell("g_ulSimSercos3IoAddress = 3");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  long long ll = 0;
  while ((ll = WordValue(t, "g_ulSimSercos3IoOutWord") & 0xFF) != 0x3C && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ll, 0x3C);
  // The station's connection stayed up: nothing of the station in the
  // log, and the bus did not go back to phase 0.
  const std::string sAfter = LogWith(t, s.card.cardDir(), "CP4", 1000);
  EXPECT_EQ(sAfter.find(";S3IO;"), std::string::npos) << sAfter;
  EXPECT_EQ(sAfter.find("CP0", sAfter.find("CP4")), std::string::npos) << sAfter;

  const size_t from = t.output().size();
  EXPECT_EQ(t.shell("s3ShowIODev"), "value = 0 = 0x0\n");
  ASSERT_TRUE(t.waitForOutput("uiNumberOfIODevs = 1\n", 10000, from)) << t.output().substr(from);
  const std::string sShow = t.output().substr(from);
  for (const char* pc : {"Device 3 / S3IO\n", "-Modul 0\n--Inputs 1\n  Input[0] 8 Bit\n--Outputs 0\n",
                         "-Modul 1\n--Inputs 0\n--Outputs 1\n  Output[0] 8 Bit\n",
                         "===>GetRealTimeDataSize    = 6 Byte\n", "===>GetMDTRealTimeDataSize = 6 Byte\n",
                         "uiNumberOfSlaves = 3\n"})
    EXPECT_NE(sShow.find(pc), std::string::npos) << pc << "\n" << sShow;
  // The station is no safety controller; no logbook entry has come.
  const size_t fromSafe = t.output().size();
  EXPECT_EQ(t.shell("s3ShowSafeDev"), "value = 0 = 0x0\n");
  ASSERT_TRUE(t.waitForOutput("uiNumberOfIODevs = 0\n", 10000, fromSafe)) << t.output().substr(fromSafe);
  EXPECT_EQ(t.output().find("Device 3 / S3IO", fromSafe), std::string::npos) << t.output().substr(fromSafe);
  const size_t fromLog = t.output().size();
  EXPECT_EQ(t.shell("s3ShowLastSafeLog"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("worng formatID\n", 10000, fromLog)) << t.output().substr(fromLog);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

// A boot project listing a third module that the station lacks: phase 2
// reports the count and the bus does not reach phase 4.
TEST(SercosIOStation, AModuleTheStationLacksStopsPhaseTwo) {
  ConfiguredStation s({0x11, 0x12, 0x13});
  Talo4Process& t = *s.t;
  ASSERT_TRUE(t.started()) << t.output();
  const std::string sLog = LogWith(t, s.card.cardDir(), "Nbr Of Modules", kSlowMs);
  EXPECT_NE(sLog.find("Nbr Of Modules"), std::string::npos) << sLog;
  EXPECT_EQ(sLog.find("CP4"), std::string::npos) << sLog;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

namespace {

// The ring's two drives, the station third with one safe module (one
// input byte) and a safety controller fourth: the controller's data
// sizes 3 bytes out and 2 in.
const char kSafetyRing[] =
    "[Bus]\r\nTopology=Ring\r\n[Drive1]\r\nAddress=1\r\nKind=Drive\r\nDeviceName=SIM DRIVE\r\n"
    "[Drive2]\r\nAddress=2\r\nKind=Drive\r\nDeviceName=SIM DRIVE\r\n"
    "[Station]\r\nAddress=3\r\nKind=IoStation\r\nVendorCode=1\r\nFirmware=0.55\r\nCouplerCode=0x99\r\n"
    "Modules=0x55\r\nInputBytes=1\r\n"
    "[Safety]\r\nAddress=4\r\nKind=Safety\r\nFirmware=0.71\r\nSafeOut=3\r\nSafeIn=2\r\n";

// The station with its safe module (safe logic 1, safe module 5, 2 bytes
// each way over the cross communication) and the safety controller of
// safe logic 1 with 3 output and 2 input BOOLs. The master keeps four
// static addresses: the controller's own (172.20.0.2, set by software)
// lies among them, so its logbook datagrams come from the address the
// logbook takes them from.
std::string SafetyDesc() {
  return "parameter Sercos 0xD7 3 16 value=4\n"
         "connector Station 0x808C parent=SercosBus\nconnector StationBus 0xC08C parent=Station\n"
         "parameter Station 0x10000000 4 32 value=0x8C010000\nparameter Station 0x10000001 16 648 var=station_type\n"
         "parameter Station 0x10000003 28 96 var=station_address\nparameter Station 0xBF 8 32 value=1\n"
         "parameter Station 0xBE 8 32 value=2\nparameter Station 0xB5 3 16 value=3\n"
         "parameter Station 0xBA 3 16 value=1\nconnector Modules 74 parent=Station\n"
         "connector Module1 72 parent=Modules\nparameter Module1 0x10000 4 64 var=module_code1\n"
         "parameter Module1 0x2000000 4 16 value=1\nparameter Module1 0x2000001 3 8 value=0\n"
         "parameter Module1 0x80000000 4 16 value=1\nparameter Module1 0x80000001 4 16 value=5\n"
         "parameter Module1 0x80000002 4 16 value=2\nparameter Module1 0x80000003 4 16 value=2\n"
         "connector Safety 0x8094 parent=SercosBus\nconnector SafetyBus 0xC094 parent=Safety\n"
         "parameter Safety 0x10000000 4 32 value=0x94010000\nparameter Safety 0x10000001 16 648 var=safety_type\n"
         "parameter Safety 0x10000003 28 96 var=safety_address\nparameter Safety 0xBF 8 32 value=1\n"
         "parameter Safety 0xBE 8 32 value=2\nparameter Safety 0xB5 3 16 value=4\n"
         "parameter Safety 0xD4 3 16 value=1\nparameter Safety 0xDC 4 32 value=2\n"
         "parameter Safety 0xE1 4 32 value=3\n";
}
const char kSafetySource[] =
    "char station_type[81] = \"S3IO\";\nuint32_t station_address[3] = {0x808C, 0, 0};\n"
    "uint32_t module_code1[2] = {0x55, 0};\n"
    "char safety_type[81] = \"WTQ100\";\nuint32_t safety_address[3] = {0x8094, 0, 0};\n";

}  // namespace

// The safety controller runs up with the station of its safe module: the
// cross communication's connections fit both, the bus reaches phase 4,
// the module's safety set-up is in the station, and the controller's
// logbook entries reach talo4 and, through the online client, a card file.
TEST(SercosIOStation, ASafetyControllerAndItsSafeModuleRunUpAndItsLogbookIsSaved) {
  TempCard card;
  sercos3test::PrepareRingCard(2, card.workDir(), card.cardDir(), SafetyDesc(), kSafetySource);
  std::ofstream(card.cardDir() + "/SIM/SERCOS3.INI", std::ios::binary | std::ios::trunc) << kSafetyRing;
  const int iPort = FreeTcpPort();
  ASSERT_TRUE(SetIniValue(card.cardDir() + "/QSYSTEM/talo4.cfg", "CmpMXBlkDrvTcp", "ListenPort",
                          std::to_string(iPort)));
  Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  ASSERT_TRUE(t.started()) << t.output();
  const std::string sLog = LogWith(t, card.cardDir(), "CP4", kSlowMs);
  EXPECT_NE(sLog.find("CP2/use=4"), std::string::npos) << sLog;
  ASSERT_NE(sLog.find("CP4"), std::string::npos) << sLog;

  size_t from = t.output().size();
  EXPECT_EQ(t.shell("s3ShowSafeDev"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("uiNumberOfIODevs = 1\n", 10000, from)) << t.output().substr(from);

  // What the run-up wrote over the service channel, read back: the safe
  // module's set-up in the station, the safe channel of node 1 in both
  // (the other's Sercos address), the logbook's target in the controller.
  const auto read = [&t](const std::string& sArgs) {
    const size_t at = t.output().size();
    t.shell("s3ReadIDN " + sArgs);
    t.shell("s3CmdIDN 9,'S',127,0,0");
    if (!t.waitForOutput("Cmd IDN S-0-127.0.0\n", 10000, at)) return std::string("no answer");
    const std::string sAll = t.output().substr(at);
    const size_t v = sAll.find("Data UINT32  = ");
    return sAll.find("lResult      = 0 / ") == std::string::npos || v == std::string::npos
               ? sAll
               : sAll.substr(v + 15, sAll.find('\n', v) - v - 15);
  };
  struct Case {
    const char *args, *value;
  } const cases[] = {
      {"3,'S',1507,1,2,5,2", "27"},  {"3,'S',1507,1,130,5,2", "1"}, {"3,'S',1507,1,131,5,4", "4"},
      {"4,'S',1507,1,131,5,4", "3"}, {"4,'P',1500,0,7,5,4", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.args), c.value) << c.args;

  // Two logbook entries from the safety controller.
  for (int i = 0; i < 2; i++) {
    t.shell("g_ulSimSercos3LogbookAddress = 4");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      const size_t at = t.output().size();
      t.shell("s3ShowLastSafeLog");
      if (t.waitForOutput("entryNumber     " + std::to_string(i + 1), 500, at)) break;
    }
  }
  from = t.output().size();
  EXPECT_EQ(t.shell("s3ShowLastSafeLog"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("formatID        3", 10000, from)) << t.output().substr(from);

  std::string sOut;
  const int lStatus =
      RunTool("--port " + std::to_string(iPort) + " login Everyone \"\" base-safetylog SAFE1.XML", &sOut);
  EXPECT_EQ(lStatus, 0) << sOut;
  const std::string sXml = sercos3test::FileText(card.cardDir() + "/SAFE1.XML");
  EXPECT_NE(sXml.find("<SafetyLogbook>"), std::string::npos) << sXml;
  size_t n = 0;
  for (size_t at = sXml.find("<entry>"); at != std::string::npos; at = sXml.find("<entry>", at + 1)) n++;
  EXPECT_EQ(n, 2u) << sXml;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}
