#include "Talo4Process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {
bool deadlinePassed(std::chrono::steady_clock::time_point until) { return std::chrono::steady_clock::now() > until; }
}  // namespace

bool SetIniValue(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  in.close();
  std::vector<std::string> lines;
  std::string text = ss.str(), line;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = nl == std::string::npos ? text.size() : nl + 1;
  }
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string head = lower("[" + section + "]");
  size_t i = 0;
  while (i < lines.size() && lower(lines[i]) != head) i++;
  if (i == lines.size()) {
    if (!lines.empty() && !lines.back().empty()) lines.push_back("");
    lines.push_back("[" + section + "]");
    i = lines.size() - 1;
  }
  size_t end = i + 1;
  while (end < lines.size() && (lines[end].empty() || lines[end][0] != '[')) end++;
  bool done = false;
  for (size_t k = i + 1; k < end && !done; k++) {
    size_t eq = lines[k].find('=');
    if (eq != std::string::npos && lower(lines[k].substr(0, eq)) == lower(key)) {
      lines[k] = key + "=" + value;
      done = true;
    }
  }
  if (!done) {
    size_t at = end;
    while (at > i + 1 && lines[at - 1].empty()) at--;
    lines.insert(lines.begin() + static_cast<long>(at), key + "=" + value);
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const std::string& l : lines) out << l << "\r\n";
  return static_cast<bool>(out);
}

namespace {

// Whether a TCP socket can bind the port on every address, as talo4's
// servers bind it.
bool CanBindTcp(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  sa.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  close(fd);
  return ok;
}

}  // namespace

bool HostOverloadStoppedMotion(const std::string& sRtpShow) {
  return sRtpShow.find("m_bCycleLoadUeberschreitung    : 1") != std::string::npos &&
         sRtpShow.find("overload reported, whose       : host") != std::string::npos;
}

std::string RtpShowOf(Talo4Process& t) {
  const size_t from = t.output().size();
  t.shell("RtpShow");
  if (!t.waitForOutput("hand-overs looking, asleep", 10000, from)) return "";
  return t.output().substr(from);
}

void AcknowledgeOverload(Talo4Process& t) {
  t.shell("DiagQuit");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (RtpShowOf(t).find("m_bCycleLoadUeberschreitung    : 0") == std::string::npos &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

long long RtpShowNumber(const std::string& sRtpShow, const std::string& sLabel) {
  const size_t at = sRtpShow.find(sLabel);
  const size_t colon = at == std::string::npos ? at : sRtpShow.find(": ", at);
  return colon == std::string::npos ? -1 : std::atoll(sRtpShow.c_str() + colon + 2);
}

int FreeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t l = sizeof a;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l) == 0;
  ::close(fd);
  return ok ? ntohs(a.sin_port) : -1;
}

int FreeTcpPort() {
  // Below the kernel's ephemeral range (32768 and up): a port that the
  // kernel hands to an outgoing connection or to a bind on port 0 (a
  // talo4 shell) would otherwise take the chosen port between this test
  // choosing it and talo4 binding it. A lock file per port, held until
  // the test process ends, keeps tests running side by side apart.
  static const int kFirst = 20000, kCount = 12000;
  static unsigned s_seed = static_cast<unsigned>(getpid()) * 2654435761u ^
                           static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < kCount; attempt++) {
    s_seed = s_seed * 1103515245u + 12345u;
    const int port = kFirst + static_cast<int>((s_seed >> 8) % kCount);
    const std::string lock = "/tmp/talo4-test-port-" + std::to_string(port) + ".lock";
    int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !CanBindTcp(port)) {
      close(fd);
      continue;
    }
    return port;  // the lock stays held: the descriptor is never closed
  }
  return -1;
}

int HoldTcpPort(int* pPort) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  socklen_t len = sizeof sa;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  *pPort = ntohs(sa.sin_port);
  return fd;
}

void ExecTalo4(const std::vector<std::string>& options) {
  // A test of another talo4 image names it in TALO4_TEST_IMAGE.
  const char* pcImage = std::getenv("TALO4_TEST_IMAGE");
  std::vector<std::string> all = {pcImage != nullptr && *pcImage != '\0' ? pcImage : TALO4_BIN};
  all.insert(all.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

pid_t SpawnTalo4(const std::vector<std::string>& options, int in, const std::string& out, const std::string& err) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int e = err == out ? o : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(in, 0);
  dup2(o, 1);
  dup2(e, 2);
  ExecTalo4(options);
}

int WaitTalo4(pid_t pid, int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (pid > 0 && !deadlinePassed(until)) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

TempCard::TempCard() {
  char tmpl[] = "/tmp/talo4-e2e-XXXXXX";
  m_work = mkdtemp(tmpl);
  m_card = m_work + "/card";
  fs::copy(TALO4_CARD_TEMPLATE, m_card, fs::copy_options::recursive);
}

TempCard::~TempCard() {
  std::error_code ec;
  fs::remove_all(m_work, ec);
}

Talo4Process::Talo4Process(std::vector<std::string> extraArgs, const std::vector<CardSetting>& settings,
                           const std::vector<CardFile>& files) {
  m_log = workDir() + "/talo4.out";
  for (const CardSetting& c : settings) SetIniValue(cardDir() + "/QSYSTEM/talo4.cfg", c.section, c.key, c.value);
  for (const CardFile& f : files) {
    fs::path path = fs::path(cardDir()) / f.path;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << f.content;
  }
  std::vector<std::string> args = {"--card", cardDir(), "--nvram", workDir() + "/nvram.bin", "--shell-port", "0"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  // The console reads standard input and ends talo4 at its end: it gets a
  // pipe the test keeps open (both ends close on exec, so no other child
  // holds it).
  int console[2] = {-1, -1};
  if (pipe2(console, O_CLOEXEC) != 0) return;
  m_pid = SpawnTalo4(args, console[0], m_log, m_log);
  close(console[0]);
  m_console = console[1];
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!deadlinePassed(until)) {
    std::string out = output();
    size_t at = out.find("shell port ");
    if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
      m_shellPort = atoi(out.c_str() + at + 11);
      break;
    }
    // A talo4 that ended without a shell (its status is left for waitExit).
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (m_shellPort <= 0) return;
  m_sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(m_shellPort));
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  if (connect(m_sock, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    m_shellPort = -1;
    return;
  }
  readUntilPrompt(5000);
}

Talo4Process::~Talo4Process() {
  if (m_sock >= 0) close(m_sock);
  closeConsole();
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
}

std::string Talo4Process::readUntilPrompt(int timeoutMs) {
  std::string got;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!deadlinePassed(until)) {
    if (got.size() >= 3 && got.compare(got.size() - 3, 3, "-> ") == 0) {
      got.resize(got.size() - 3);
      return got;
    }
    pollfd p{m_sock, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[1024];
    ssize_t n = recv(m_sock, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

std::string Talo4Process::shell(const std::string& line) {
  std::string l = line + "\n";
  if (send(m_sock, l.data(), l.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(l.size())) return "";
  return readUntilPrompt(10000);
}

bool Talo4Process::console(const std::string& text) {
  if (m_console < 0) return false;
  // talo4 may have ended: a broken pipe is a failed write, not a signal.
  sigset_t pipeSignal, old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  bool ok = write(m_console, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  timespec none{};
  if (!ok && errno == EPIPE) sigtimedwait(&pipeSignal, nullptr, &none);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

void Talo4Process::closeConsole() {
  if (m_console >= 0) close(m_console);
  m_console = -1;
}

std::string Talo4Process::output() const {
  std::ifstream f(m_log);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool Talo4Process::waitForOutput(const std::string& text, int timeoutMs, size_t from) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (output().find(text, from) != std::string::npos) return true;
    if (deadlinePassed(until) || m_pid <= 0) return false;
    if (waitExit(20) != -1) return output().find(text, from) != std::string::npos;
  }
}

bool Talo4Process::waitForOutputPast(const std::string& text, size_t* pAt, int timeoutMs) {
  if (!waitForOutput(text, timeoutMs, *pAt)) return false;
  *pAt = output().find(text, *pAt) + text.size();
  return true;
}

namespace {
// The message of the boot's end, in either log's form: "8003;<version>;text".
bool HasBootEnd(const std::string& sLog) {
  for (size_t at = sLog.find(";Steuerungshochlauf beendet"); at != std::string::npos;
       at = sLog.find(";Steuerungshochlauf beendet", at + 1)) {
    size_t lineStart = sLog.rfind('\n', at);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    if (sLog.substr(lineStart, at - lineStart).find("8003;") != std::string::npos) return true;
  }
  return false;
}

std::string LastLines(const std::string& s, int n) {
  size_t at = s.size();
  while (n-- > 0 && at > 0) {
    size_t nl = s.rfind('\n', at - 1);
    if (nl == std::string::npos) return s;
    at = nl;
  }
  return s.substr(at == 0 ? 0 : at + 1);
}
}  // namespace

bool Talo4Process::waitBootEnd(int timeoutMs) {
  using namespace std::chrono;
  m_bootSeen.clear();
  const auto start = steady_clock::now();
  const auto until = start + milliseconds(timeoutMs);
  auto nextMessageLog = start;
  std::string sMessageLog;
  bool bMessageLogRead = false;
  int status = -1;
  for (;;) {
    const std::string out = output();
    if (HasBootEnd(out)) return true;
    // The message log reaches the output only through the main component;
    // a card without it is asked for the log itself, now and then.
    if (out.find("Kavanel Control ready") != std::string::npos && m_sock >= 0 &&
        steady_clock::now() >= nextMessageLog) {
      nextMessageLog = steady_clock::now() + seconds(1);
      if (shell("MsgLogSave \"BOOTEND\", 0") == "value = 0 = 0x0\n") {
        const std::string file = cardDir() + "/BOOTEND.MEL";
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        in.close();
        std::error_code ec;
        fs::remove(file, ec);
        sMessageLog = ss.str();
        bMessageLogRead = true;
        if (HasBootEnd(sMessageLog)) return true;
      }
    }
    if (m_pid <= 0 || deadlinePassed(until)) break;
    if ((status = waitExit(20)) != -1) break;
  }
  const std::string out = output();
  if (HasBootEnd(out)) return true;
  std::ostringstream why;
  why << "no boot end (message 8003 \"Steuerungshochlauf beendet\") after "
      << duration_cast<milliseconds>(steady_clock::now() - start).count() << " ms of " << timeoutMs << " ms; talo4 "
      << (m_pid > 0 ? "still runs" : status >= 0 ? "ended with status " + std::to_string(status) : "had ended")
      << "; \"Kavanel Control ready\" " << (out.find("Kavanel Control ready") != std::string::npos ? "seen" : "not seen")
      << "; message log " << (bMessageLogRead ? "ends:\n" + LastLines(sMessageLog, 5) : "not read\n")
      << "last output:\n"
      << LastLines(out, 20);
  m_bootSeen = why.str();
  return false;
}

int Talo4Process::waitExit(int timeoutMs) {
  int status = WaitTalo4(m_pid, timeoutMs);
  if (status != -1) m_pid = -1;
  return status;
}

void Talo4Process::kill(int sig) {
  if (m_pid > 0) ::kill(m_pid, sig);
}
