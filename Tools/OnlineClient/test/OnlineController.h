#pragma once
// talo4 as the end-to-end tests meet it: started on a temporary card whose
// settings give the TCP block driver a free loopback port, with the test's
// extra settings and files.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Talo4Process.h"

class Controller {
 public:
  // Waits until the boot task has loaded the driver.
  explicit Controller(std::vector<CardSetting> settings = {}, const std::vector<CardFile>& files = {});
  ~Controller();
  bool Ready() const { return m_bReady; }
  uint16_t Port() const { return static_cast<uint16_t>(m_port); }
  const std::string& CardDir() const;
  bool Logged(const std::string& text) const;
  // Waits up to ms for a line to appear in talo4's output.
  bool WaitLogged(const std::string& text, int ms = 5000) const;
  std::string Output() const;

 private:
  int m_port = -1;
  bool m_bReady = false;
  std::unique_ptr<Talo4Process> m_process;
};

// Runs talo4-online with the arguments (after --timeout 5000); its exit
// status and output.
int RunTool(const std::string& args, std::string* pOut);
