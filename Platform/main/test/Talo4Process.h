#pragma once
// A talo4 process on a temporary copy of the default card, with its
// kernel shell on a free loopback port: what the end-to-end tests drive.

#include <sys/types.h>

#include <string>
#include <vector>

// A key the test writes into the temporary card's settings file
// ("QSYSTEM/talo4.cfg") before talo4 starts.
struct CardSetting {
  std::string section;
  std::string key;
  std::string value;
};

// A file the test puts on the temporary card before talo4 starts: its
// path below the card's root and its bytes.
struct CardFile {
  std::string path;
  std::string content;
};

// Sets key=value in a section of an ini file, adding the section or the
// key where missing and keeping the file's CR LF lines; false when the
// file cannot be read or written.
bool SetIniValue(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value);

// A TCP port that no socket holds at the moment, outside the range the
// kernel hands out by itself, and not given to another test process.
int FreeTcpPort();
// A UDP port on loopback that was free a moment ago (a simulated
// Ethernet segment's port).
int FreeUdpPort();
// A socket listening on a free loopback port, as another program holding
// the port would: its descriptor (the caller closes it), the port in
// *pPort; -1 when none could be had.
int HoldTcpPort(int* pPort);

// An RtpShow printout says the motion steps stand after an overload that
// the controller counted the host's (a busy host, not talo4's own load).
bool HostOverloadStoppedMotion(const std::string& sRtpShow);
class Talo4Process;
// RtpShow's printout from the running talo4, through its last line
// ("hand-overs looking, asleep"); empty when it did not come within 10 s.
std::string RtpShowOf(Talo4Process& t);
// Acknowledges the diagnosis (DiagQuit), as a user would after an
// overload, and waits up to 5 s for the motion steps to go on.
void AcknowledgeOverload(Talo4Process& t);
// The number an RtpShow printout gives after the label ("cycles lost",
// ...); -1 when absent.
long long RtpShowNumber(const std::string& sRtpShow, const std::string& sLabel);

// Replaces the calling (forked) process with talo4 and the options.
[[noreturn]] void ExecTalo4(const std::vector<std::string>& options);

// Starts talo4 with the options: standard input from the descriptor in,
// standard output and error into the files out and err (one file when
// equal). Returns its process id.
pid_t SpawnTalo4(const std::vector<std::string>& options, int in, const std::string& out, const std::string& err);
// Waits up to timeoutMs for the process to end: its exit status
// (128 + signal when killed), -1 while it runs.
int WaitTalo4(pid_t pid, int timeoutMs);

// A temporary folder holding a copy of the default card; removed at the end.
class TempCard {
 public:
  TempCard();
  ~TempCard();
  const std::string& workDir() const { return m_work; }
  const std::string& cardDir() const { return m_card; }

 private:
  std::string m_work;
  std::string m_card;
};

class Talo4Process {
 public:
  // Starts talo4 with the extra options on the card with the settings and
  // files; waits until its shell answers.
  explicit Talo4Process(std::vector<std::string> extraArgs = {}, const std::vector<CardSetting>& settings = {},
                        const std::vector<CardFile>& files = {});
  ~Talo4Process();

  bool started() const { return m_shellPort > 0; }
  const std::string& cardDir() const { return m_card.cardDir(); }
  const std::string& workDir() const { return m_card.workDir(); }
  int shellPort() const { return m_shellPort; }
  pid_t pid() const { return m_pid; }

  // Sends one shell line and returns the answer up to the next prompt.
  std::string shell(const std::string& line);
  // Writes to talo4's standard input, which its console shell reads as a
  // script; closing it ends talo4 as "exit" does.
  bool console(const std::string& text);
  void closeConsole();
  // Everything talo4 printed so far.
  std::string output() const;
  // Waits up to timeoutMs for the text in the output at or after from;
  // false when it did not come or talo4 ended without it.
  bool waitForOutput(const std::string& text, int timeoutMs = 20000, size_t from = 0);
  // The same from *pAt on, moving *pAt past the text found: a sequence of
  // answers is read in order.
  bool waitForOutputPast(const std::string& text, size_t* pAt, int timeoutMs = 20000);
  // Waits up to timeoutMs for the boot's end as the logs show it: the
  // controller's message 8003 "Steuerungshochlauf beendet", on the output
  // or, where no component prints the message log there, in the message
  // log itself once the runtime said "Kavanel Control ready". False when it
  // did not come in time or talo4 ended first; bootSeen() then says what
  // the wait saw.
  bool waitBootEnd(int timeoutMs = kBootEndMs);
  const std::string& bootSeen() const { return m_bootSeen; }
  // A bound for a boot on a busy host: only a boot that hangs reaches it.
  static constexpr int kBootEndMs = 120000;
  // Waits up to timeoutMs for the process to end; its exit status or -1.
  int waitExit(int timeoutMs);
  void kill(int sig);

 private:
  std::string readUntilPrompt(int timeoutMs);

  TempCard m_card;
  std::string m_log;
  std::string m_bootSeen;
  pid_t m_pid = -1;
  int m_shellPort = -1;
  int m_sock = -1;
  int m_console = -1;
};
