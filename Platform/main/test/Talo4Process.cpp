#include "Talo4Process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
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

Talo4Process::Talo4Process(std::vector<std::string> extraArgs) {
  m_log = workDir() + "/talo4.out";
  std::vector<std::string> args = {TALO4_BIN, "--card", cardDir(), "--nvram", workDir() + "/nvram.bin",
                                   "--shell-port", "0"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  m_pid = fork();
  if (m_pid == 0) {
    int out = open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    dup2(out, 1);
    dup2(out, 2);
    dup2(in, 0);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!deadlinePassed(until)) {
    std::string out = output();
    size_t at = out.find("shell port ");
    if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
      m_shellPort = atoi(out.c_str() + at + 11);
      break;
    }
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

std::string Talo4Process::output() const {
  std::ifstream f(m_log);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

int Talo4Process::waitExit(int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!deadlinePassed(until)) {
    int status = 0;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      m_pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

void Talo4Process::kill(int sig) {
  if (m_pid > 0) ::kill(m_pid, sig);
}
