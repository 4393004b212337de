#pragma once
// Test doubles of the system components the manager imports (memory,
// memory pools, settings, logger, time, events) and small recording test
// components. They are found by their entry names exactly as the real
// components are; they live only in the manager's test binary.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "CM.h"

namespace cmtest {

struct LogLine {
  int iClass;
  RTS_RESULT iError;
  int iInfo;
  std::string text;
};

// What the doubles and test components saw, and what they are to do.
struct World {
  std::vector<LogLine> log;
  std::set<std::string> settingsFiles;            // names SettgSetDatabaseName accepts
  std::vector<std::string> settingsTried;         // names asked for, in order
  std::map<std::string, std::string> settings;    // "section|key" -> value
  std::vector<std::pair<std::string, RTS_UI32>> hooks;  // (component, hook)
  std::vector<std::string> entries;               // entry functions called
  std::vector<RTS_UI32> eventsCreated;
  std::vector<RTS_UI32> eventsPosted;
  // Runs in the posting task for every post, as a registered callback
  // would; it may write into the posted record.
  void (*pfOnPost)(RTS_UI32 ulEventId, void* pParameter) = nullptr;
  RTS_UI32 ulTimeMs = 0;
  int iMemAllocs = 0;
  int iMemFrees = 0;
};
World& world();
void resetWorld();

bool logHas(const std::string& text);
const LogLine* logFind(const std::string& text);
std::vector<RTS_UI32> hooksOf(const std::string& cmp);
void setting(const std::string& section, const std::string& key, const std::string& value);

// Behaviour of the recording test components CmpTestA ... (by name).
struct TestCmpBehaviour {
  RTS_RESULT entryResult = ERR_OK;
  RTS_RESULT importResult = ERR_OK;
  bool takeOverInitEnd = false;      // sets the flag behind CH_INIT
  bool registerInstanceAtInit = false;
  RTS_RESULT commCycleResult = ERR_OK;
  const char* exportName = nullptr;  // offered by name, flag 1
  RTS_UI32 exportSignature = 0;
  RTS_UI32 exportVersion = 0;
};
TestCmpBehaviour& behaviour(const std::string& cmp);

// Export functions of the test components: distinct addresses to tell
// which component's offer was linked.
void exportedByA();
void exportedByB();

}  // namespace cmtest
