// The simulated board microcontroller and its driver in a booted talo4
// on the default card: the identification in the controller's version
// parameter, the driver's task reading the cyclic records, the timers
// the first boot sets without a UPS object, a temperature the SMBus
// sensor shares, an error the microcontroller logs reported once at the
// next start, and its files kept from one start to the next; its firmware
// updated from the card, also after a cut update, and its boot loader
// holding the programs back.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppBuilder.h"

#include "Talo4Process.h"

namespace {

// SimPicShow's printout, through its last line.
std::string Show(Talo4Process& t) {
  size_t at = t.output().size();
  EXPECT_EQ(t.shell("SimPicShow"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutputPast("EEPROM checksum: 0x", &at, 10000)) << t.output();
  t.waitForOutputPast("\n", &at, 10000);
  const std::string s = t.output();
  const size_t b = s.rfind("board microcontroller: ", at);
  return b == std::string::npos ? std::string() : s.substr(b, at - b);
}

std::string Checksum(const std::string& show) {
  const size_t n = show.find("EEPROM checksum: ");
  return n == std::string::npos ? std::string() : show.substr(n, 23);
}

long Number(const std::string& show, const std::string& label) {
  const size_t n = show.find(label);
  return n == std::string::npos ? -1 : std::stol(show.substr(n + label.size()));
}

// The message log as MsgLogSave writes it to the card.
std::string MessageLog(Talo4Process& t) {
  if (t.shell("MsgLogSave \"U1B\", 0") != "value = 0 = 0x0\n") return {};
  std::ifstream in(t.cardDir() + "/U1B.MEL", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

constexpr const char* kVoltageText = "-1 : VoltageError : Vin < Vmin";

}  // namespace

TEST(PICE2E, TheMicrocontrollerFromBootToPowerCut) {
  Talo4Process first;
  ASSERT_TRUE(first.started()) << first.output();
  ASSERT_TRUE(first.waitBootEnd()) << first.bootSeen();
  const std::string sNvram = first.workDir() + "/nvram.bin";
  ASSERT_TRUE(std::filesystem::exists(sNvram + ".pic"));

  // The identification, as the controller's version parameter shows it.
  size_t at = first.output().size();
  EXPECT_EQ(first.shell("ShowPar 0x3A010050"), "value = 0 = 0x0\n");
  EXPECT_TRUE(first.waitForOutputPast("/PIC=05.12.01.03.05.20.00.01\n", &at, 10000)) << first.output().substr(at);

  // The driver's task takes the records the microcontroller sends; the
  // boot's last screens may still be on their way (direct mode meanwhile).
  std::string s = Show(first);
  for (int i = 0; i < 100 && s.find("cyclic traffic") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    s = Show(first);
  }
  EXPECT_NE(s.find("cyclic traffic"), std::string::npos) << s;
  EXPECT_NE(s.find("battery:      27000 mV, charging"), std::string::npos) << s;
  const long lRecords = Number(s, ", read: ");
  ASSERT_GE(lRecords, 0) << s;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_GT(Number(Show(first), ", read: "), lRecords);
  // Without a UPS object the boot set the timers to 0:01 and 0:00.
  EXPECT_NE(s.find("battery shutdown timer: stopped, 0:00"), std::string::npos) << s;
  EXPECT_NE(s.find("shutdown timer:         stopped, 0:01"), std::string::npos) << s;
  EXPECT_EQ(Number(s, "settings written: "), 1) << s;
  const std::string sSum = Checksum(s);
  ASSERT_FALSE(sSum.empty()) << s;

  // The I/O board's sensor is the SMBus's LM75.
  EXPECT_EQ(first.shell("SimPicTemp 1, 30"), "value = 0 = 0x0\n");
  s = Show(first);
  EXPECT_NE(s.find("LM75 30 C"), std::string::npos) << s;
  at = first.output().size();
  EXPECT_EQ(first.shell("LM7582801DeviceShow 0x4A"), "value = 0 = 0x0\n");
  EXPECT_TRUE(first.waitForOutputPast("Aktuelle Temperatur             =30.0 Grad Celsius\n", &at, 10000));
  EXPECT_EQ(first.shell("SimPicTemp 7, 30"), "value = -1 = 0xffffffff\n");
  // The temperature functions of programs and of the system builder's
  // table are the driver's.
  at = first.output().size();
  EXPECT_EQ(first.shell("NeighboursShow"), "value = 0 = 0x0\n");
  first.waitForOutputPast("\nvalue = ", &at, 10000);
  const std::string sShow = first.output();
  for (const char* pc : {"CL_CmpOrimIecNeighbours::m_pfnLM75TempGet", "CL_CmpOrimIecNeighbours::m_pfnCPUTempGet",
                         "CL_CmpOrimIecNeighbours::m_pfnBatteryTempGet", "CL_SysBauTableNeighbours::m_pfnLM75TempGet",
                         "CL_SysBauTableNeighbours::m_pfnCPUTempGet", "CL_SysBauTableNeighbours::m_pfnBatteryTempGet"}) {
    const size_t n = sShow.rfind(std::string(pc) + " ");
    ASSERT_NE(n, std::string::npos) << pc;
    EXPECT_EQ(sShow.compare(sShow.find_first_not_of(' ', n + strlen(pc)), 4, "set "), 0) << sShow.substr(n, 120);
  }
  EXPECT_EQ(Count(MessageLog(first), kVoltageText), 0u);

  // A mains error the microcontroller logs is reported at the next start.
  EXPECT_EQ(first.shell("SimPicLogError 1, 1, 0"), "value = 0 = 0x0\n");
  EXPECT_EQ(first.shell("SimPicLogError 1, 1, 256"), "value = -1 = 0xffffffff\n");
  first.console("exit\n");
  ASSERT_NE(first.waitExit(30000), -1);
  EXPECT_EQ(first.output().find("board power cut"), std::string::npos);

  std::string sLog;
  {
    Talo4Process second({"--nvram", sNvram});
    ASSERT_TRUE(second.started()) << second.output();
    ASSERT_TRUE(second.waitBootEnd()) << second.bootSeen();
    s = Show(second);
    // The settings file is kept: the same checksum, and nothing to write.
    EXPECT_EQ(Checksum(s), sSum);
    EXPECT_EQ(Number(s, "settings written: "), 0) << s;
    sLog = MessageLog(second);
    EXPECT_EQ(Count(sLog, kVoltageText), 1u) << sLog;
    EXPECT_NE(sLog.find(";8056;"), std::string::npos) << sLog;
    EXPECT_EQ(sLog.find(";8827;"), std::string::npos) << sLog;
    second.console("exit\n");
    ASSERT_NE(second.waitExit(30000), -1);
  }

  // Read once, the record is not reported again; mains lost with the
  // timers of a controller without UPS cuts the power a second later.
  Talo4Process third({"--nvram", sNvram});
  ASSERT_TRUE(third.started()) << third.output();
  ASSERT_TRUE(third.waitBootEnd()) << third.bootSeen();
  const std::string sLog3 = MessageLog(third);
  EXPECT_EQ(Count(sLog3, kVoltageText), Count(sLog, kVoltageText)) << sLog3;
  EXPECT_EQ(Count(sLog3, ";8056;"), Count(sLog, ";8056;")) << sLog3;
  EXPECT_EQ(third.shell("SimPicMains 0"), "value = 0 = 0x0\n");
  EXPECT_EQ(third.waitExit(30000), 0);
  EXPECT_NE(third.output().find("board power cut by the microcontroller"), std::string::npos);
}

namespace {

// A firmware file for hardware index 5: the header line naming it, then
// the image.
CardFile FirmwareFile(const std::string& sName, size_t ulImage) {
  const std::string sStem = sName.substr(0, sName.find('.'));
  std::string sLine = sStem + " BIN  1        0        0 PIC";
  sLine.resize(72, ' ');
  sLine += "\r\n";
  for (size_t i = 0; i < ulImage; ++i) sLine += static_cast<char>(i * 13 + 7 + (i >> 6));
  return {sName, sLine};
}

void PutOnCard(const TempCard& card, const CardFile& f) {
  std::ofstream(card.cardDir() + "/" + f.path, std::ios::binary) << f.content;
}

std::vector<std::string> OnCard(const TempCard& card) {
  return {"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"};
}

// The microcontroller's version as the controller's version parameter
// shows it.
bool ShowsVersion(Talo4Process& t, const std::string& sPic) {
  size_t at = t.output().size();
  if (t.shell("ShowPar 0x3A010050") != "value = 0 = 0x0\n") return false;
  return t.waitForOutputPast("/PIC=" + sPic + "\n", &at, 10000);
}

// Polls SimPicShow until the staging image holds at least n blocks; the
// printout then.
std::string WaitForBlocks(Talo4Process& t, int n) {
  for (int i = 0; i < 600; ++i) {
    const std::string s = Show(t);
    const size_t at = s.find("update: ");
    if (at != std::string::npos && std::stoi(s.substr(at + 8)) >= n) return s;
    if (t.waitExit(50) != -1) return {};
  }
  return {};
}

}  // namespace

TEST(PICE2E, AFirmwareFileIsProgrammedAndTheNextStartRunsIt) {
  TempCard card;
  PutOnCard(card, FirmwareFile("M6N_0530.BIN", 4096));
  {
    Talo4Process first(OnCard(card));
    ASSERT_TRUE(first.started()) << first.output();
    ASSERT_TRUE(first.waitForOutput("Reset M410/M610 after Pic-Update\n", 120000)) << first.output();
    EXPECT_EQ(first.waitExit(30000), 3) << first.output();
    EXPECT_NE(first.output().find("8047;M6N_0530.BIN;"), std::string::npos) << first.output();
  }
  Talo4Process second(OnCard(card));
  ASSERT_TRUE(second.started()) << second.output();
  ASSERT_TRUE(second.waitBootEnd()) << second.bootSeen();
  EXPECT_TRUE(ShowsVersion(second, "05.12.01.03.05.30.00.01")) << second.output();
  EXPECT_FALSE(std::filesystem::exists(card.cardDir() + "/M6N_0530.BIN"));
  EXPECT_EQ(second.output().find("Reset M410/M610 after Pic-Update"), std::string::npos);
  second.console("exit\n");
  EXPECT_EQ(second.waitExit(30000), 0);
}

TEST(PICE2E, AnUpdateKilledInTheBlocksLeavesTheOldFirmwareAndRunsAgain) {
  TempCard card;
  PutOnCard(card, FirmwareFile("M6N_0530.BIN", 4096));
  {
    Talo4Process first(OnCard(card));
    ASSERT_TRUE(first.started()) << first.output();
    ASSERT_FALSE(WaitForBlocks(first, 8).empty()) << first.output();
    first.kill(SIGKILL);
    EXPECT_EQ(first.waitExit(10000), 128 + SIGKILL);
  }
  Talo4Process second(OnCard(card));
  ASSERT_TRUE(second.started()) << second.output();
  // The microcontroller came up on its old application and takes the
  // file again.
  const std::string s = WaitForBlocks(second, 1);
  EXPECT_NE(s.find("firmware: version 0x0520"), std::string::npos) << s;
  ASSERT_TRUE(second.waitForOutput("Reset M410/M610 after Pic-Update\n", 120000)) << second.output();
  EXPECT_EQ(second.waitExit(30000), 3);
}

namespace {

// A card holding the counter example as its boot project.
void CounterBootProject(const TempCard& card, std::string* psName) {
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(appbuild::LoadDesc(appbuild::ExamplePath("counter"), &desc, &err)) << err;
  ASSERT_TRUE(appbuild::Build(desc, {}, &img, &err)) << err;
  ASSERT_TRUE(appbuild::WriteBootProject(img, {}, card.cardDir(), &err)) << err;
  const std::string sCfg = card.cardDir() + "/QSYSTEM/talo4.cfg";
  std::ifstream in(sCfg, std::ios::binary);
  const std::string sSettings(std::istreambuf_iterator<char>(in), {});
  in.close();
  std::ofstream(sCfg, std::ios::binary | std::ios::trunc) << appbuild::RegisterBootProject(sSettings, desc.name, true);
  *psName = desc.name;
}

}  // namespace

TEST(PICE2E, TheBootLoaderWithoutFileHoldsTheProgramsBack) {
  TempCard card;
  std::string sApp;
  CounterBootProject(card, &sApp);
  const std::string sStarted = "Application <app>" + sApp + "</app> started";
  {
    Talo4Process first(OnCard(card));
    ASSERT_TRUE(first.started()) << first.output();
    ASSERT_TRUE(first.waitForOutput(sStarted, 60000)) << first.output();
    EXPECT_EQ(first.shell("SimPicBootloader 2"), "value = -1 = 0xffffffff\n");
    EXPECT_EQ(first.shell("SimPicBootloader 1"), "value = 0 = 0x0\n");
    first.console("exit\n");
    ASSERT_NE(first.waitExit(30000), -1);
  }
  Talo4Process second(OnCard(card));
  ASSERT_TRUE(second.started()) << second.output();
  ASSERT_TRUE(second.waitBootEnd()) << second.bootSeen();
  const std::string sOut = second.output();
  EXPECT_NE(sOut.find("bootl. active"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("File not found"), std::string::npos) << sOut;
  EXPECT_EQ(sOut.find(sStarted), std::string::npos) << sOut;
  EXPECT_EQ(sOut.find("Reset M410/M610 after Pic-Update"), std::string::npos);
  EXPECT_NE(Show(second).find("boot loader running"), std::string::npos);
  // The reset operations go through the boot loader then.
  second.console("ColdReset\n");
  EXPECT_EQ(second.waitExit(30000), 3) << second.output();
}

TEST(PICE2E, ABoardWithoutMicrocontrollerRunsItsPrograms) {
  TempCard card;
  std::string sApp;
  CounterBootProject(card, &sApp);
  std::vector<std::string> args = OnCard(card);
  args.insert(args.end(), {"--hwtype", "1"});
  Talo4Process t(args);
  ASSERT_TRUE(t.started()) << t.output();
  EXPECT_TRUE(t.waitForOutput("Application <app>" + sApp + "</app> started", 60000)) << t.output();
  t.console("exit\n");
  EXPECT_NE(t.waitExit(30000), -1);
}

namespace {

// The application image the simulated microcontroller is delivered with,
// as a firmware file of its own version.
CardFile DeliveredFirmware() {
  std::string sLine = "M6N_0520 BIN  1        0        0 PIC";
  sLine.resize(72, ' ');
  sLine += "\r\n";
  for (size_t i = 0; i < 7936; ++i) sLine += static_cast<char>(i * 7 + (i >> 8));
  return {"M6N_0520.BIN", sLine};
}

// The output of one shell word through its result line.
std::string Word(Talo4Process& t, const std::string& sLine, const std::string& sLast) {
  size_t at = t.output().size();
  const size_t from = at;
  t.shell(sLine);
  if (!t.waitForOutputPast(sLast, &at, 120000)) return "missing \"" + sLast + "\" in:\n" + t.output().substr(from);
  return t.output().substr(from, at - from);
}

size_t Rows(const std::string& s) {
  size_t n = 0;
  for (size_t at = s.find("\n0x"); at != std::string::npos; at = s.find("\n0x", at + 1)) ++n;
  return n;
}

}  // namespace

TEST(PICE2E, TheServiceWordsOnTheRunningController) {
  TempCard card;
  PutOnCard(card, DeliveredFirmware());
  PutOnCard(card, {"PICKeep", ""});
  Talo4Process t(OnCard(card));
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  ASSERT_TRUE(std::filesystem::exists(card.cardDir() + "/M6N_0520.BIN"));

  std::string s = Word(t, "ShowPICMembers", "Aktuelle Werte und Grenzwerte");
  EXPECT_NE(s.find("PIC-Members\n"), std::string::npos) << s;
  EXPECT_NE(s.find("m_uwFIVersion = 0x520\n"), std::string::npos) << s;

  s = Word(t, "ShowMicEnvData", "0x2F | ");
  EXPECT_NE(s.find("Current main power voltage"), std::string::npos) << s;
  EXPECT_EQ(Rows(s.substr(s.find("MicEnvData\n"))), 47u) << s;

  // Without arguments every stage waits for a key on the calling shell.
  size_t at = t.output().size();
  const size_t from = at;
  ASSERT_TRUE(t.console("VerifyPICFW\n"));
  for (int i = 0; i < 20; ++i) {
    size_t next = at;
    if (!t.waitForOutputPast("Press return to continue...\n", &next, 5000)) break;
    at = next;
    ASSERT_TRUE(t.console("\n"));
  }
  ASSERT_TRUE(t.waitForOutputPast("Firmware ist identisch", &at, 120000)) << t.output().substr(from);
  s = t.output().substr(from);
  EXPECT_NE(s.find("VerifyPicFirmware - Result = 0\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Ok for "), std::string::npos) << s;
  bool bShown = false;
  for (int i = 0; i < 50 && !bShown; ++i) {
    const size_t from = t.output().size();
    t.shell("SimLcdShow 0");
    bShown = t.waitForOutput("OK - FW equal", 200, from);
  }
  EXPECT_TRUE(bShown) << t.output();

  // The dialogue on the console: one setting changed.
  at = t.output().size();
  ASSERT_TRUE(t.console("ChangeInternalEEPROMValues 1\n"));
  ASSERT_TRUE(t.waitForOutputPast("Geben Sie die 1.Adresse ein :  ", &at, 20000)) << t.output();
  ASSERT_TRUE(t.console("0x89\n"));
  ASSERT_TRUE(t.waitForOutputPast("Geben Sie den 1.Wert ein    :  ", &at, 20000)) << t.output();
  ASSERT_TRUE(t.console("4\n"));
  ASSERT_TRUE(t.waitForOutputPast("[y/n] : ", &at, 20000)) << t.output();
  ASSERT_TRUE(t.console("y\n"));
  ASSERT_TRUE(t.waitForOutputPast("value = 0 = 0x0\n", &at, 30000)) << t.output();
  s = Word(t, "ShowInternalEEPROMData", "0x100 | ");
  EXPECT_NE(s.find("0x8A | 0x04      | "), std::string::npos) << s;

  t.console("exit\n");
  EXPECT_EQ(t.waitExit(30000), 0);
}
