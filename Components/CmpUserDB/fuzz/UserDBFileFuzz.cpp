// The users and rights file loaders on arbitrary bytes. The first byte
// chooses the file: even the users file, odd the rights file (over the
// default database). Properties: loading never leaks a record or a file
// object and leaves the lock free; what is stored, loaded into an
// emptied database and stored again keeps its content (users file: after
// one round the same lines; rights file: the same entries per
// object). Lines of the users file may change places, the content of each
// line may not.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "CmpUserDB.h"
#include "../test/UserDBDoubles.h"

using namespace userdbtest;

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

INIT_STRUCT g_is;

void Start() {
  g_is = INIT_STRUCT{};
  g_is.pfCMRegisterClass = RegisterClass;
  g_is.pfCMCreateInstance = CreateInstance;
  Check(CmpUserDB__Entry(&g_is) == ERR_OK);
  Check(g_is.pfImportFunctions() == ERR_OK);
  g_is.pfHookFunction(CH_INIT, 0, 0);
}

std::string StoreUsers() {
  Check(UserDBStore() == ERR_OK);
  return g_files["UserMgmtDB.csv"];
}

std::string StoreRights() {
  Check(UserDBRightsStore() == ERR_OK);
  return g_files["UserMgmtRightsDB.csv"];
}

void ReloadUsers() {
  UserDBRightsRelease();
  UserDBRelease();
  Check(UserDBLoad() == ERR_OK);
}

void ReloadRights() {
  UserDBRightsRelease();
  Check(UserDBRightsLoad() == ERR_OK);
}

// The lines of a file, order aside: a group named as a member before its
// own line is created early, so the order of the group lines may change
// from load to load.
std::multiset<std::string> SortedLines(const std::string& file) {
  std::multiset<std::string> lines;
  size_t pos = 0;
  while (pos < file.size()) {
    size_t eol = file.find("\r\n", pos);
    if (eol == std::string::npos) eol = file.size();
    lines.insert(file.substr(pos, eol - pos));
    pos = eol + 2;
  }
  return lines;
}

// Object line -> its group entries, order aside.
std::map<std::string, std::set<std::string>> RightsEntries(const std::string& file) {
  std::map<std::string, std::set<std::string>> m;
  size_t pos = 0;
  while (pos < file.size()) {
    size_t eol = file.find("\r\n", pos);
    if (eol == std::string::npos) eol = file.size();
    std::string line = file.substr(pos, eol - pos);
    pos = eol + 2;
    if (line.empty() || line[0] == '#') continue;
    size_t comma = line.find(',');
    std::string object = line.substr(0, comma);
    std::set<std::string>& entries = m[object];
    while (comma != std::string::npos) {
      size_t next = line.find(',', comma + 1);
      entries.insert(line.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1));
      comma = next;
    }
  }
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  g_files.clear();
  g_settings.clear();
  g_blockBudget = -1;
  const int blocksBefore = g_blocksInUse;
  const bool bRights = (data[0] & 1) != 0;
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  g_files[bRights ? "UserMgmtRightsDB.csv" : "UserMgmtDB.csv"] = body;
  Start();
  Check(g_lockDepth == 0);

  if (!bRights) {
    StoreUsers();
    ReloadUsers();
    std::string s2 = StoreUsers();
    ReloadUsers();
    StoreUsers();
    ReloadUsers();
    Check(SortedLines(StoreUsers()) == SortedLines(s2));
  } else {
    std::string r2 = StoreRights();
    ReloadRights();
    std::string r3 = StoreRights();
    Check(RightsEntries(r2) == RightsEntries(r3));
  }
  Check(g_lockDepth == 0);
  Check(g_fileObjects == 0);
  g_is.pfHookFunction(CH_EXIT, 0, 0);
  Check(g_blocksInUse == blocksBefore);
  return 0;
}
