#include "OnlineController.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>

Controller::Controller(std::vector<CardSetting> settings, const std::vector<CardFile>& files) {
  m_port = FreeTcpPort();
  settings.push_back({"CmpMXBlkDrvTcp", "ListenPort", std::to_string(m_port)});
  m_process = std::make_unique<Talo4Process>(std::vector<std::string>{}, settings, files);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (m_process->started() && std::chrono::steady_clock::now() < until) {
    if (Logged("Server successfully created on port " + std::to_string(m_port))) {
      m_bReady = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Controller::~Controller() = default;

const std::string& Controller::CardDir() const { return m_process->cardDir(); }

bool Controller::Logged(const std::string& text) const {
  return m_process->output().find(text) != std::string::npos;
}

bool Controller::WaitLogged(const std::string& text, int ms) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!Logged(text)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string Controller::Output() const { return m_process->output(); }

int RunTool(const std::string& args, std::string* pOut) {
  std::string cmd = std::string(TALO4_ONLINE_BIN) + " --timeout 5000 " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  char buf[512];
  pOut->clear();
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) pOut->append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
