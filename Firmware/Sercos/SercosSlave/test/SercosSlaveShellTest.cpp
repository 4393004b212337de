// The drive shell against scripted drives on the test master's ring:
// "diagmon" runs through the kernel shell in a task of its own, with a
// scripted console (keys typed once a text has appeared) and the bus
// cycling once per tick on the virtual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedConsole.h"
#include "SercosScriptedRing.h"
#include "SercosSlaveShell.h"
#include "SercosSlaveSymbolFile.h"
#include "card.h"
#include "kernelHost.h"
#include "shell.h"
#include "taskLib.h"

using namespace slavetest;

namespace {

namespace fs = std::filesystem;
using Drv = CL_SercosScriptedDrive;

// The delete character, which the monitor sends to the drive to take back keys it has already
// passed on.
constexpr char kDel = 0x7F;
// Clears the screen and puts the cursor in the top left corner before the first text.
const std::string kBanner = "\x1b[2J\x1b[Hversion: ";
// The closing text of a run; tests compare it with the very end of the output, so nothing may be
// printed after it.
const std::string kEnd = "\n-------------------\nMONITOR STOPPED.\n";

// In character mode the letters of "bye" have reached the drive before the line end shows it to be
// a command, so three of these follow to erase them there.
std::string Dels(int n) { return std::string(static_cast<size_t>(n), kDel); }

// A key typed once the text has appeared (after the text of the key before).
struct Key {
  // An empty text matches at the current position, so such a key is typed straight after the one
  // before it.
  std::string sAfter;
  std::string sType;
};

struct Session {
  std::string sOut;    // the console
  std::string sValue;  // the shell's value line
  // Stays false when Run had to stop the monitor by force.
  bool bEnded = false;
};

// Fixture that plays whole monitor sessions: a scripted ring, a temporary directory as the card's
// root and one CL_SercosSlaveShell. Tests add drives with AddShellDrive, then call Run, which
// starts one task for the bus and one for the shell line and moves the virtual clock until the
// line returns. They then check two sides: the console text in the Session and what the scripted
// drive recorded.
class DriveShell : public ScriptedRing {
 protected:
  void SetUp() override {
    ScriptedRing::SetUp();
    // mkdtemp writes the final name into this array, so it cannot be a string constant.
    char acTemplate[] = "/tmp/talo4-diagmonXXXXXX";
    ASSERT_NE(mkdtemp(acTemplate), nullptr);
    m_card = acTemplate;
    ASSERT_TRUE(host::cardSetRoot(m_card.c_str()));
    InTask([this] { m_pShell = std::make_unique<CL_SercosSlaveShell>(); });
  }
  void TearDown() override {
    // The shell may still hold an open map file and refers to slaves of the ring, so it goes
    // before the ring and the directory.
    InTask([this] { m_pShell.reset(); });
    ScriptedRing::TearDown();
    fs::remove_all(m_card);
  }

  // A drive with the shell at this address: firmware 12345 ("V01.23.45"),
  // device type 1; it wakes after lWake newlines (0: at once).
  CL_SercosSlave& AddShellDrive(uint32_t ulAddress, int32_t lIndex, int lWake = 0,
                                const std::string& sPrompt = "> ") {
    CL_SercosSlave& s = AddDrive(ulAddress, lIndex);
    s.m_lFWVersion = 12345;
    strcpy(s.m_szFW_Version, "V01.23.45");
    s.m_eDeviceType = 1;
    // AddDrive has just appended the drive, so it is the last one in m_drives.
    Drive(m_drives.size() - 1).PlayShell(lWake, sPrompt);
    m_slaves.push_back(&s);
    return s;
  }

  // The bus: every tick one cycle, the drives' status words into the
  // slaves' images as the master's cyclic read leaves them.
  static int Bus(DriveShell* p) {
    // Runs until Run clears m_bBus; the delay at the end of each pass lets the monitor's task have
    // the rest of the tick.
    while (p->m_bBus) {
      p->Cycle();
      for (CL_SercosSlave* s : p->m_slaves)
        s->m_ReceiveImage.uwDriveWord = s->GetTelegram()->ReadWord(SERCOS_AT_STATUS);
      taskDelay(1);
    }
    // Last access to the fixture: once Run sees this flag, it no longer waits for the task.
    p->m_bBusDone = true;
    return 0;
  }
  struct Monitor {
    std::string sLine;
    std::string sReply;
    volatile bool bDone = false;
    static void Append(const char* pc, void* pCtx) { static_cast<std::string*>(pCtx)->append(pc); }
    static int Run(Monitor* p) {
      host::shellExecute(p->sLine.c_str(), Append, &p->sReply);
      // Set after the reply is complete. The Monitor lives on the stack of Run, which may read the
      // reply and leave as soon as it sees the flag.
      p->bDone = true;
      return 0;
    }
  };

  // One shell line with the keys; the clock moves until the line returned
  // (at most ullMaxTicks; a monitor still running then is ended by taking
  // the master out of the service-channel phases).
  Session Run(const std::string& sLine, const std::vector<Key>& keys = {}, uint64_t ullMaxTicks = 30000) {
    Session r;
    InTask(
        [&] {
          // Made before the monitor's task is spawned, so that the banner is captured too.
          ScriptedConsole console;
          ASSERT_TRUE(console.Ok());
          // Both flags are set before the spawn; with m_bBus still false the bus task would leave
          // its loop at once.
          m_bBus = true;
          m_bBusDone = false;
          // Priority 90 comes before the monitor's 100, so in each tick the bus cycle is done
          // before the monitor looks at its result. The fixture travels as the task's first
          // argument.
          ASSERT_NE(taskSpawn("tBus", 90, 0, 65536,
                              reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(&DriveShell::Bus)),
                              static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(this))),
                    ERROR);
          Monitor m;
          m.sLine = sLine;
          ASSERT_NE(taskSpawn("tDiagmon", 100, 0, 256 * 1024,
                              reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(&Monitor::Run)),
                              static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(&m))),
                    ERROR);
          // ulNext is the next key to type, ulFrom the place in the output after the last text
          // found. Searching from there lets a script wait for the same text twice.
          size_t ulNext = 0, ulFrom = 0;
          for (uint64_t t = 0; !m.bDone && t < ullMaxTicks; ++t) {
            while (ulNext < keys.size()) {
              const std::string sOut = console.Output();
              const size_t at = sOut.find(keys[ulNext].sAfter, ulFrom);
              // The text is not there yet: later keys wait as well, and the clock moves on by a
              // tick.
              if (at == std::string::npos) break;
              ulFrom = at + keys[ulNext].sAfter.size();
              console.Type(keys[ulNext].sType);
              ++ulNext;
            }
            host::vclockAdvance(1);
          }
          // Taken before the forced stop below, so a monitor that ends only because of the phase
          // change does not count as ended.
          r.bEnded = m.bDone;
          if (!m.bDone) {
            m_pMaster->SetPhase(1);
            // The task uses m and the console of this block, so it gets time to return before they
            // are destroyed.
            for (int i = 0; i < 10000 && !m.bDone; ++i) host::vclockAdvance(1);
          }
          m_bBus = false;
          for (int i = 0; i < 100 && !m_bBusDone; ++i) host::vclockAdvance(1);
          r.sOut = console.Output();
          r.sValue = m.sReply;
          // A script that stopped halfway fails here, even if the test's own checks would have
          // passed.
          EXPECT_EQ(ulNext, keys.size()) << "keys left untyped";
        },
        200);
    return r;
  }

  fs::path m_card;
  std::unique_ptr<CL_SercosSlaveShell> m_pShell;
  // Not owned; Bus goes through them in each cycle.
  std::vector<CL_SercosSlave*> m_slaves;
  // Written in one task and polled in another, hence volatile.
  volatile bool m_bBus = false;
  volatile bool m_bBusDone = false;
};

const Key kByeWhenConnected{"...connected.\n", "bye\n"};

TEST_F(DriveShell, ArgumentsChooseTheDriveAndTheBytesPerRead) {
  InTask([this] { AddShellDrive(5, 1); });
  struct Case {
    const char* pcLine;
    int lLength;  // written to P-0-0648; 0: no drive chosen
  };
  // The speed has to lie in 3 to 128: 2 and 129 fall back to 3, while 128 is taken. An address of
  // -5 connects with device 5, and 100 is out of range, so nothing is chosen.
  const Case cases[] = {
      {"diagmon", 0},       {"diagmon 5,2", 3},   {"diagmon 5,129", 3}, {"diagmon 5,128", 128},
      {"diagmon -5,10", 10}, {"diagmon 100,10", 0}, {"diagmon 5", 3},
  };
  for (const Case& c : cases) {
    Drive().ClearLog();
    // The session before has read the prompt. Without new output the drive would look silent, and
    // attempts would appear between "connecting" and "connected".
    if (!Drive().ShellPending()) Drive().ShellOutput("> ");
    const size_t ulBefore = Drive().ResponseLengths().size();
    // A run that chooses no drive never prints "connected", so a key waiting for it would be left
    // untyped and fail the run.
    const Session r = Run(c.pcLine, c.lLength != 0 ? std::vector<Key>{kByeWhenConnected} : std::vector<Key>{});
    EXPECT_TRUE(r.bEnded) << c.pcLine;
    EXPECT_EQ(r.sValue, "value = 0 = 0x0\n") << c.pcLine;
    EXPECT_EQ(r.sOut.compare(0, kBanner.size(), kBanner), 0) << r.sOut;
    EXPECT_NE(r.sOut.find("\nMONITOR STARTED.\n-------------------\n"), std::string::npos) << r.sOut;
    // Keeps the subtraction in the next line from wrapping below zero.
    ASSERT_GE(r.sOut.size(), kEnd.size());
    EXPECT_EQ(r.sOut.substr(r.sOut.size() - kEnd.size()), kEnd) << c.pcLine;
    if (c.lLength == 0) {
      EXPECT_EQ(r.sOut.find("connecting"), std::string::npos) << c.pcLine;
      EXPECT_EQ(Drive().ResponseLengths().size(), ulBefore) << c.pcLine;
      EXPECT_TRUE(Drive().Writes().empty()) << c.pcLine;
      continue;
    }
    ASSERT_EQ(Drive().ResponseLengths().size(), ulBefore + 1) << c.pcLine;
    EXPECT_EQ(Drive().ResponseLengths().back(), c.lLength) << c.pcLine;
    EXPECT_NE(r.sOut.find("\nconnection speed at " + std::to_string(c.lLength) + " Byte/Cycle\n"),
              std::string::npos)
        << r.sOut;
    EXPECT_NE(r.sOut.find("\nconnecting with device 5...\n...connected.\n"), std::string::npos) << r.sOut;
  }
}

TEST_F(DriveShell, WithoutTheMonitorObjectTheCommandFails) {
  // Destroying the object also clears g_pSercosSlaveShell, which is what the command tests.
  InTask([this] { m_pShell.reset(); });
  EXPECT_EQ(g_pSercosSlaveShell, nullptr);
  const Session r = Run("diagmon 5");
  EXPECT_EQ(r.sValue, "value = -1 = 0xffffffff\n");
  EXPECT_EQ(r.sOut, "g_pSercosSlaveShell ungueltig\n");
}

TEST_F(DriveShell, WithoutASlaveNothingIsTransferred) {
  InTask([this] {
    AddShellDrive(5, 1);
    // After Init no drive is chosen: transfers return -1 and the getters give their defaults. The
    // length is then 128, whereas a "diagmon" without a speed asks for 3.
    m_pShell->Init();
    uint16_t uw = 3;
    EXPECT_EQ(m_pShell->ServiceDataWrite(Drv::kIdnResponseLength, CL_SercosSlave::TYPE_DATA, &uw, 2), -1);
    EXPECT_EQ(m_pShell->ServiceDataRead(Drv::kIdnShellPending, CL_SercosSlave::TYPE_DATA, &uw, 2), -1);
    EXPECT_FALSE(m_pShell->SlaveHasData());
    EXPECT_FALSE(m_pShell->ShowSlaves());
    EXPECT_STREQ(m_pShell->GetMapFileName(), "XXXXXXXX.MAP");
    EXPECT_EQ(m_pShell->GetResponseLength(), 128);
  });
  // The refused transfers did not even select an IDN on the drive that is present.
  EXPECT_EQ(Drive().Selections(Drv::kIdnResponseLength) + Drive().Selections(Drv::kIdnShellPending), 0);
}

TEST_F(DriveShell, ADriveOutOfReachEndsTheRun) {
  InTask([this] {
    AddShellDrive(5, 1);
    CL_SercosSlave& old = AddShellDrive(6, 2);
    // One below 1580, the version with which ARefusedSpeedOffersTheDefault still connects.
    old.m_lFWVersion = 1579;
    CL_SercosSlave& inactive = AddShellDrive(8, 3);
    inactive.SetType(CL_SercosSlave::SLAVETYPE_INACTIVE);
  });
  struct Case {
    int lPhase;
    const char* pcLine;
    const char* pcText;
  };
  // Phases 1 and 5 lie on either side of those with a service channel. In phase 4 the drive itself
  // is the reason: unknown, too old or inactive.
  const Case cases[] = {
      {1, "diagmon 5", "\n\nservicechannel not available.\n"},
      {5, "diagmon 5", "\n\nservicechannel not available.\n"},
      {4, "diagmon 7", "\ndevice 7 not available.\n"},
      {4, "diagmon 6", "\ndevice 6 not available.\n"},
      {4, "diagmon 8", "\ndevice 8 not available.\n"},
  };
  for (const Case& c : cases) {
    m_pMaster->SetPhase(c.lPhase);
    const Session r = Run(c.pcLine);
    EXPECT_TRUE(r.bEnded);
    // The reason and the closing text must be adjacent: nothing else happens after the refusal.
    EXPECT_NE(r.sOut.find(std::string(c.pcText) + kEnd), std::string::npos) << c.pcLine << "\n" << r.sOut;
    EXPECT_EQ(r.sOut.find("connecting"), std::string::npos);
  }
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(Drive(i).Writes().empty());
}

TEST_F(DriveShell, HelpText) {
  const Session r = Run("diagmonHelp");
  EXPECT_EQ(r.sOut,
            "\n"
            "diagmon [rtb-addr[,speed]]          \n"
            "\n"
            " parameter:      range:     default:\n"
            " rtb-addr        0-99       0       \n"
            " speed           3-128      3       \n"
            "\n"
            "'switch XX' starts new communication with device XX\n"
            "'switch'    shows connected device   \n"
            "'bye'       stops monitoring         \n"
            "\n"
            "map-files can be transferred to ide0: or ram0: per ftp\n"
            "\n");
}

TEST_F(DriveShell, ConnectSetsTheStatusBitSourceAndOpensTheMapFile) {
  InTask([this] { AddShellDrive(5, 1); });
  Session r = Run("diagmon 5,2", {kByeWhenConnected});
  ASSERT_GE(Drive().Writes().size(), 3u);
  // The status source and bit are written before the speed, in this order.
  EXPECT_EQ(Drive().Writes()[0].uwIDN, Drv::kIdnStatusSource);
  EXPECT_EQ(Drive().Writes()[0].auwWords, std::vector<uint16_t>{0x8289});
  EXPECT_EQ(Drive().Writes()[1].uwIDN, Drv::kIdnStatusBit);
  EXPECT_EQ(Drive().Writes()[1].auwWords, std::vector<uint16_t>{0});
  EXPECT_EQ(Drive().Writes()[2].uwIDN, Drv::kIdnResponseLength);
  // "DX7" stands for device type 1, and 12345 are the digits taken from "V01.23.45".
  EXPECT_STREQ(m_pShell->GetMapFileName(), "DX712345.MAP");
  EXPECT_NE(r.sOut.find("\nDX712345.MAP not found.\nlimited symbol handling.\n"), std::string::npos) << r.sOut;
  EXPECT_FALSE(m_pShell->GetSymbolFile()->IsOpen());

  // The temporary stream closes the file at the end of this statement, so the next run finds it
  // complete. The name is in lower case while the monitor asks for upper case: the lookup ignores
  // case.
  std::ofstream(m_card / "dx712345.map") << "GLOBAL SYMBOLS\n0001a2b0 _pos_cmd\n";
  Drive().ShellOutput("> ");
  r = Run("diagmon 5,2", {kByeWhenConnected});
  EXPECT_NE(r.sOut.find("\nmap-file exists.\n"), std::string::npos) << r.sOut;
  EXPECT_TRUE(m_pShell->GetSymbolFile()->IsOpen()) << "the map file stays open after the run";
}

TEST_F(DriveShell, ADriveThatAnswersOnTheThirdAttempt) {
  InTask([this] { AddShellDrive(5, 1, 3); });
  const Session r = Run("diagmon 5", {kByeWhenConnected});
  EXPECT_NE(r.sOut.find("\nconnecting with device 5...\nattempt 1\nattempt 2\nattempt 3\n...connected.\n"),
            std::string::npos)
      << r.sOut;
  // One newline per attempt, three in all, then "bye" and its erasure.
  EXPECT_EQ(Drive().ShellInput(), "\n\n\nbye" + Dels(3));
}

TEST_F(DriveShell, ASilentDriveFailsAfterFiveAttempts) {
  // 99 newlines are never reached, so the monitor's own limit of five ends the run.
  InTask([this] { AddShellDrive(5, 1, 99); });
  const Session r = Run("diagmon 5");
  EXPECT_TRUE(r.bEnded);
  EXPECT_NE(r.sOut.find("attempt 1\nattempt 2\nattempt 3\nattempt 4\nattempt 5\n...connection failed. " + kEnd),
            std::string::npos)
      << r.sOut;
  EXPECT_EQ(Drive().ShellInput(), "\n\n\n\n\n");
}

TEST_F(DriveShell, BeforePhaseFourThePendingFlagIsRead) {
  InTask([this] { AddShellDrive(5, 1, 2); });
  m_pMaster->SetPhase(3);
  const Session r = Run("diagmon 5", {kByeWhenConnected});
  EXPECT_NE(r.sOut.find("attempt 1\nattempt 2\n...connected.\n"), std::string::npos) << r.sOut;
  // Two attempts give at least 1 + 2 = 3 reads of the flag.
  EXPECT_GE(Drive().Selections(Drv::kIdnShellPending), 3) << "on connecting, after each attempt, while polling";
  EXPECT_EQ(Drive().ShellInput(), "\n\nbye" + Dels(3));
}

TEST_F(DriveShell, ARefusedSpeedOffersTheDefault) {
  InTask([this] { AddShellDrive(5, 1).m_lFWVersion = 1580; });
  // Stays in force for both sessions below, so the question is asked in each.
  Drive().Refuse(Drv::kIdnResponseLength);
  const std::string kAsk = "\ncould not set connection speed.\nuse default value (128)? y/n\n";
  Session r = Run("diagmon 5,2", {{"y/n\n", "y"}, kByeWhenConnected});
  EXPECT_NE(r.sOut.find(kAsk), std::string::npos) << r.sOut;
  EXPECT_NE(r.sOut.find("...connected.\n"), std::string::npos) << r.sOut;
  // The default is kept as the length even though the drive refused the write.
  EXPECT_EQ(m_pShell->GetResponseLength(), 128);
  EXPECT_EQ(Drive().ShellInput(), "bye" + Dels(3));

  Drive().ClearShellInput();
  r = Run("diagmon 5,2", {{"y/n\n", "n"}});
  EXPECT_TRUE(r.bEnded);
  EXPECT_NE(r.sOut.find(kAsk + kEnd), std::string::npos) << r.sOut;
  // Declining ends the run before a single key is passed on.
  EXPECT_EQ(Drive().ShellInput(), "");
}

TEST_F(DriveShell, CharacterModeSendsEachKey) {
  InTask([this] { AddShellDrive(5, 1); });
  struct Case {
    std::string sKeys;
    std::string sSent;
  };
  // Sixty characters fill a line. The drive then gets a line end that nobody typed, and "bye"
  // stands alone in the next line and still ends the run.
  const std::string s60(60, 'a');
  const Case cases[] = {
      {"bye\n", "bye" + Dels(3)},
      // Backspace goes to the drive and takes itself and the key before it.
      {"byx\be\n", "byx\be" + Dels(3)},
      // ESC and a line end empty the line.
      {"by\x1b" "bye\n", "by\x1b" "bye" + Dels(3)},
      {"ab\nbye\n", "ab\nbye" + Dels(3)},
      // A full line is ended for the drive.
      {s60 + "bye\n", s60 + "\nbye" + Dels(3)},
      // "switch" is edited locally from its last letter on: the five sent are erased.
      {"switch\b\b\b\b\b\bbye\n", "switc" + Dels(6)},
  };
  for (const Case& c : cases) {
    Drive().ClearShellInput();
    if (!Drive().ShellPending()) Drive().ShellOutput("> ");
    const Session r = Run("diagmon 5", {{"...connected.\n", c.sKeys}});
    EXPECT_TRUE(r.bEnded) << c.sKeys;
    EXPECT_EQ(Drive().ShellInput(), c.sSent) << c.sKeys;
  }
}

TEST_F(DriveShell, TheDrivesOutputReachesTheConsole) {
  InTask([this] { AddShellDrive(5, 1, 0, "A\aB\x1b[1m|0123456789|"); });
  const Session r = Run("diagmon 5,3", {{"|0123456789|", "bye\n"}});
  // The bell arrives as 0x18, and an escape gets an extra "[" after it, so the drive's "\x1b[1m"
  // does not act as the same sequence on the console. The literal is split because "B" would
  // otherwise be read as part of the hex number.
  EXPECT_NE(r.sOut.find("...connected.\nA\x18" "B\x1b[[1m|0123456789|"), std::string::npos) << r.sOut;
  // The prompt has 19 bytes; at 3 per read that takes 7 reads.
  EXPECT_GE(Drive().Selections(Drv::kIdnShellOutput), 7) << "three bytes per read";
}

TEST_F(DriveShell, LineModeEditsLocally) {
  InTask([this] { AddShellDrive(5, 1); });
  struct Case {
    std::string sKeys;
    std::string sSent;
    std::string sShown;
  };
  // Printed after a line has gone to the drive: cursor up one line, then to the right.
  const std::string kUpAndRight = "\x1b[A\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C";
  // The "/" has already been sent when it switches to line mode, so one delete takes it back.
  // Later keys stay local until the line end, which is why "bye" in the first case needs no
  // deletes.
  const Case cases[] = {
      // Nothing but "bye" in the line ends the run; nothing goes to the drive.
      {"/\bbye\n", Dels(1), "/\b \bbye\n"},
      // After "/", the line goes to the drive, "bye" included.
      {"/bye\n", Dels(1) + "/bye\nbye" + Dels(3), "/bye\n" + kUpAndRight},
      // ESC erases the line on the screen and leaves line mode.
      {"/ab\x1b" "bye\n", Dels(1) + "bye" + Dels(3), "/ab\b \b\b \b\b \bcmdlen: 3\n"},
  };
  for (const Case& c : cases) {
    Drive().ClearShellInput();
    if (!Drive().ShellPending()) Drive().ShellOutput("> ");
    std::vector<Key> keys{{"...connected.\n", c.sKeys}};
    // "/bye" goes to the drive as text and leaves the run going, so a second "bye" without the
    // slash has to end it.
    if (c.sKeys == "/bye\n") keys.push_back({kUpAndRight, "bye\n"});
    const Session r = Run("diagmon 5", keys);
    EXPECT_TRUE(r.bEnded) << c.sKeys;
    EXPECT_EQ(Drive().ShellInput(), c.sSent) << c.sKeys;
    EXPECT_NE(r.sOut.find(c.sShown), std::string::npos) << c.sKeys << "\n" << r.sOut;
  }
}

TEST_F(DriveShell, SwitchConnectsToAnotherDrive) {
  InTask([this] {
    AddShellDrive(5, 1);
    AddShellDrive(3, 2);
  });
  // The speed is given once, as 4, and has to hold for drive 3 as well. The script then tries the
  // connected drive, an unknown one and an address that is no number.
  const Session r = Run("diagmon 5,4", {{"...connected.\n", "switch 3\n"},
                                        {"connection speed at 4 Byte/Cycle\n", "x\n"},
                                        {"", "switch\n"},
                                        {"device 3 already connected.\n", "switch 7\n"},
                                        {"device 7 not available.\n", "y\n"},
                                        {"", "switch x1\n"},
                                        {"error - not a valid address", "bye\n"}});
  EXPECT_TRUE(r.bEnded);
  // The echo starts at "h" because the letters before it went to the drive; from the last letter
  // of "switch" on the monitor shows the keys itself.
  EXPECT_NE(r.sOut.find("h 3\n...connected.\nmapfile 'DX712345.MAP' not found.\nconnection speed at 4 Byte/Cycle\n"),
            std::string::npos)
      << r.sOut;
  EXPECT_NE(r.sOut.find("\x1b[2J\x1b[Hdevice 3 already connected.\n"), std::string::npos) << r.sOut;
  // The rejected address is shown as text and as character codes: 0x78 is "x", 0x31 is "1".
  EXPECT_NE(r.sOut.find("error - not a valid address: x1 (0x78,0x31)\n"), std::string::npos) << r.sOut;
  // Drive 3 was set up as drive 5 was and took the keys after the switch.
  ASSERT_GE(Drive(1).Writes().size(), 3u);
  EXPECT_EQ(Drive(1).Writes()[0].uwIDN, Drv::kIdnStatusSource);
  EXPECT_EQ(Drive(1).Writes()[1].uwIDN, Drv::kIdnStatusBit);
  EXPECT_EQ(Drive(1).ResponseLengths(), std::vector<uint16_t>{4});
  const std::string& s3 = Drive(1).ShellInput();
  EXPECT_NE(s3.find("x"), std::string::npos) << s3;
  EXPECT_NE(s3.find("y"), std::string::npos) << "an unknown drive keeps the connected one: " << s3;
  // The last six characters are the three letters of "bye" and their three deletes.
  EXPECT_EQ(s3.substr(s3.size() - 6), "bye" + Dels(3));
  EXPECT_EQ(Drive(0).ShellInput().find('x'), std::string::npos);
  EXPECT_EQ(m_pShell->GetDevAddr(), 3);
}

TEST_F(DriveShell, AFailedReadOfTheOutputEndsTheRun) {
  InTask([this] { AddShellDrive(5, 1); });
  // Connecting works without reading the output, so the error shows up only after "connected".
  Drive().Refuse(Drv::kIdnShellOutput);
  const Session r = Run("diagmon 5");
  EXPECT_TRUE(r.bEnded);
  EXPECT_NE(r.sOut.find("...connected.\nerror - reading sercos "), std::string::npos) << r.sOut;
  EXPECT_EQ(r.sOut.substr(r.sOut.size() - kEnd.size()), kEnd);
  // The error code can still be read after the run has ended.
  EXPECT_NE(m_pShell->GetLastServiceError(), 0);
}

// Each end of a run leaves its reason in the debug log (the drive shell's
// and the symbol file's submodules, level 5).
TEST_F(DriveShell, EachEndIsTracedWithItsReason) {
  InTask([this] {
    AddShellDrive(5, 1);
    AddShellDrive(6, 2, 99);
  });
  struct Case {
    int lPhase;
    const char* pcLine;
    std::vector<Key> keys;
    std::vector<std::string> reasons;
  };
  const Case cases[] = {
      {4, "diagmon 5", {kByeWhenConnected}, {"EXIT  OpenFile  -  file not available", "EXIT  CharacterMode  -  bye"}},
      {4, "diagmon 5", {{"...connected.\n", "/\bbye\n"}}, {"EXIT  LineMode  -  bye"}},
      {1, "diagmon 5", {}, {"EXIT  StartSlaveShell  -  wrong phase"}},
      {4, "diagmon 6", {}, {"EXIT  MakeAttempts  -  connection failed"}},
      {4, "diagmon 7", {}, {"EXIT  FindLogAddr  -  device 7 not available"}},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so a reason left by an earlier run cannot satisfy a later one.
    DebugLines debug;
    CL_GlobalDebug::SetModuleLevel(5, 13, 5);
    CL_GlobalDebug::SetModuleLevel(5, 14, 5);
    m_pMaster->SetPhase(c.lPhase);
    if (!Drive().ShellPending()) Drive().ShellOutput("> ");
    EXPECT_TRUE(Run(c.pcLine, c.keys).bEnded) << c.pcLine;
    const std::vector<std::string> lines = debug.Lines();
    // Back to 0, so that later runs do not trace.
    CL_GlobalDebug::SetModuleLevel(5, 13, 0);
    CL_GlobalDebug::SetModuleLevel(5, 14, 0);
    for (const std::string& sReason : c.reasons) {
      bool bFound = false;
      for (const std::string& l : lines) bFound = bFound || l.find(sReason) != std::string::npos;
      EXPECT_TRUE(bFound) << c.pcLine << ": " << sReason;
    }
  }
}

// The drive names its map file with its version text: nothing it sends
// makes the monitor open another path than "<prefix><5 characters>.MAP".
TEST_F(DriveShell, TheMapFileNameTakesOnlyLettersAndDigitsOfTheVersion) {
  InTask([this] { AddShellDrive(5, 1); });
  struct Case {
    const char* pcVersion;
    int32_t lDeviceType;
    const char* pcName;
  };
  // The type gives the prefix, and type 4, which has none, gets "XXX". The five characters are
  // those at positions 2, 4, 5, 7 and 8 of the version, counted from 0; one that is missing or not
  // a letter or digit becomes "X". In "ab:c\\d/e:fg" these are ":", "\\", "d", "e" and ":", which
  // gives "XXdeX".
  const Case cases[] = {
      {"V01.23.45", 1, "DX712345.MAP"}, {"V01.23.45", 2, "VRQ12345.MAP"}, {"V01.23.45", 3, "QP712345.MAP"},
      {"V01.23.45", 5, "WBM12345.MAP"}, {"V01.23.45", 6, "QN812345.MAP"}, {"V01.23.45", 4, "XXX12345.MAP"},
      {"V0../..\\", 1, "DX7XXXXX.MAP"}, {"V1", 1, "DX7XXXXX.MAP"},       {"", 1, "DX7XXXXX.MAP"},
      {"ab:c\\d/e:fg", 1, "DX7XXdeX.MAP"}, {"xx\x01x\xff\n.\t", 1, "DX7XXXXX.MAP"},
  };
  for (const Case& c : cases) {
    // Changed on the slave between sessions; each new connection builds the name again.
    strcpy(m_slaves[0]->m_szFW_Version, c.pcVersion);
    m_slaves[0]->m_eDeviceType = c.lDeviceType;
    if (!Drive().ShellPending()) Drive().ShellOutput("> ");
    Run("diagmon 5", {kByeWhenConnected});
    EXPECT_STREQ(m_pShell->GetMapFileName(), c.pcName) << c.pcVersion;
    EXPECT_EQ(m_pShell->GetSymbolFile()->GetPath(), std::string("ram0:\\") + c.pcName)
        << "the last path tried is on the RAM disk";
  }
}

}  // namespace
