// The settings file on arbitrary bytes: the card's "QSYSTEM/talo4.cfg" is
// the input and the store loads it as at boot. Properties: the store
// loads every file that is not empty; a value read fits its buffer, is terminated and reads
// the same again; a value written reads back as written and leaves the
// values of the other keys as they were.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CmpSettings.h"
#include "TestCM.h"
#include "card.h"
#include "kernelHost.h"

namespace {

std::string* g_pCard;

void Check(bool ok) {
  if (!ok) abort();
}

void RemoveCard() { std::filesystem::remove_all(*g_pCard); }

struct Key {
  std::string section, key;
};

// The store matches section and key names whatever their case.
bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Sections and keys as a reader of the text would guess them: a few of
// each, so that lookups hit what the file holds.
std::vector<Key> Guess(const std::string& text) {
  std::vector<Key> keys;
  std::string section;
  size_t at = 0;
  while (at < text.size() && keys.size() < 16) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '[') {
      size_t close = line.find(']', first);
      if (close != std::string::npos && close - first - 1 <= 31) section = line.substr(first + 1, close - first - 1);
      continue;
    }
    size_t eq = line.find('=');
    if (eq != std::string::npos && eq > 0 && eq < 64 && line.find('\0') == std::string::npos &&
        section.find('\0') == std::string::npos)
      keys.push_back({section, line.substr(0, eq)});
  }
  keys.push_back({"CmpFuzz", "Key"});
  return keys;
}

// A value into a buffer of 64 bytes: its text, or "\x01" plus the result
// when the default was taken.
std::string Read(const Key& k) {
  char buf[64];
  memset(buf, 0x7E, sizeof(buf));
  int len = sizeof(buf);
  RTS_RESULT r = SettgGetStringValue(k.section.c_str(), k.key.c_str(), buf, &len, "dflt", 0);
  Check(memchr(buf, '\0', sizeof(buf)) != nullptr);
  Check(len >= 0 && len < static_cast<int>(sizeof(buf)));
  return r == ERR_OK ? std::string(buf) : "\x01" + std::to_string(r) + buf;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/talo4-settgfuzzXXXXXX";
  Check(mkdtemp(tmpl) != nullptr);
  g_pCard = new std::string(tmpl);
  atexit(RemoveCard);
  mkdir((*g_pCard + "/QSYSTEM").c_str(), 0755);
  Check(host::cardSetRoot(g_pCard->c_str()));
  testcm::Reset();
  Check(testcm::Load({CmpBinTagUtil__Entry, CmpSettings__Entry}) == ERR_OK);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pCard == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  if (size > 64 * 1024) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::ofstream(*g_pCard + "/QSYSTEM/talo4.cfg", std::ios::binary | std::ios::trunc) << text;
  std::vector<Key> keys = Guess(text);
  host::runInTaskFn([&] {
    // An empty main file counts as lost: it is refused, there being no
    // template on this card to recover it from.
    RTS_RESULT r = SettgSetDatabaseName("ide0:\\QSYSTEM\\talo4.cfg");
    Check(r == (text.empty() ? ERR_NO_OBJECT : ERR_OK));
    if (r != ERR_OK) return;
    std::vector<std::string> before;
    for (const Key& k : keys) {
      before.push_back(Read(k));
      Check(Read(k) == before.back());
    }
    // One key written: it reads back, the others stay.
    const Key& w = keys.back();
    const char* value = "written value";
    if (SettgSetStringValue(w.section.c_str(), w.key.c_str(), value, static_cast<int>(strlen(value))) == ERR_OK) {
      Check(Read(w) == value);
      for (size_t i = 0; i + 1 < keys.size(); i++)
        if (!SameName(keys[i].section, w.section) || !SameName(keys[i].key, w.key)) Check(Read(keys[i]) == before[i]);
    }
  });
  return 0;
}
