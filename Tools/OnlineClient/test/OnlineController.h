#pragma once
// talo4 as the end-to-end tests meet it: started on a temporary card whose
// settings give the TCP block driver a free loopback port, with the test's
// extra settings and files.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OnlineClient.h"
#include "Talo4Process.h"

class Controller {
 public:
  // Waits until the boot task has loaded the driver; args go to talo4's
  // command line.
  explicit Controller(std::vector<CardSetting> settings = {}, const std::vector<CardFile>& files = {},
                      std::vector<std::string> args = {});
  ~Controller();
  bool Ready() const { return m_bReady; }
  uint16_t Port() const { return static_cast<uint16_t>(m_port); }
  const std::string& CardDir() const;
  bool Logged(const std::string& text) const;
  // Waits up to ms for a line to appear in talo4's output.
  bool WaitLogged(const std::string& text, int ms = 5000) const;
  std::string Output() const;
  // One line of talo4's own shell; its answer.
  std::string Shell(const std::string& line) { return m_process->shell(line); }

 private:
  int m_port = -1;
  bool m_bReady = false;
  std::unique_ptr<Talo4Process> m_process;
};

// A card with a user database: alice (password "secret1") and bob
// ("hunter22") in Everyone, carol ("carol-pw") only in Guests, which is
// denied the login right on "Device".
const std::vector<CardFile>& UserCard();

// The user database (service group 12, service 1) asks for the session
// of a logged-in user. Reads it: true with *pError filled when refused,
// else the user names into *pUsers.
const uint32_t kGroupUserMgmt = 12;
const uint16_t kReadUsers = 1;
bool ReadUsersRefused(talo4client::OnlineClient& c, talo4client::AccessError* pError,
                      std::vector<std::string>* pUsers = nullptr);

// A client on a channel of its own, logged in as alice; null (and a
// failure) when that did not work.
std::unique_ptr<talo4client::OnlineClient> OpenAsAlice(const Controller& ctl);
// The same with a talo4 of the test's own on its TCP port.
std::unique_ptr<talo4client::OnlineClient> OpenAsAlice(uint16_t usPort);
// Where talo4 put an area of the application, from its console's debug
// entry (the last one of that area); 0 when none came within 5 s.
uint32_t AreaAddress(const Controller& ctl, const std::string& app, int area);
// A 32-bit word of the controller's memory through the shell's dump.
uint32_t Word(talo4client::OnlineClient& c, uint32_t address);

// Waits up to ms for a text in talo4's output.
bool WaitForOutput(const Talo4Process& p, const std::string& text, int ms = 20000);
// talo4 on a card the test keeps across its runs (with that NVRAM file in
// the card's work folder) once its TCP driver is up on the port; null,
// and a failure, when it did not come up.
std::unique_ptr<Talo4Process> StartOnCard(const TempCard& card, int port, const std::string& nvram);
// talo4 on a card with the files and settings, its programming server on
// a port of its own, booted; in *pPort the tool's options to reach it as
// alice. Call it under ASSERT_NO_FATAL_FAILURE.
void StartServed(std::vector<CardSetting> settings, const std::vector<CardFile>& files,
                 std::unique_ptr<Talo4Process>* pp, std::string* pPort);

// Runs talo4-online with the arguments (after --timeout 5000); its exit
// status and output.
int RunTool(const std::string& args, std::string* pOut);

// What talo4-online's var-read printed for a variable ("<name> = <value>"):
// the text, "" when it printed none; as a 32-bit integer (INT64_MIN when
// none); as an LREAL (NaN when none).
std::string VarReadText(const std::string& sOut, const std::string& sName);
int64_t VarReadDint(const std::string& sOut, const std::string& sName);
double VarReadLreal(const std::string& sOut, const std::string& sName);

// The values of a trace's CSV (name,timestamp,value lines after a
// heading) by variable, in their order.
std::map<std::string, std::vector<double>> TraceCsvValues(const std::string& sCsv);
