// The boot line and its parser.
#include "bootLine.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "kernelHost.h"

namespace {

// The default: booted from the card, the Ethernet port fei0 standing for
// the loopback address.
char s_bootLine[BOOT_LINE_SIZE + 1] =
    "ata(0,0)host:/ata0a/TALO4.SYS e=127.0.0.1:ff000000 h=127.0.0.1 tn=talo4 o=fei0";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Copies characters up to one of the stop characters (or a blank, or the
// end) into a field of size bytes, cut to fit; returns where it stopped.
char* word(char* p, char* field, size_t size, const char* stops) {
  size_t n = 0;
  while (*p && !isBlank(*p) && !std::strchr(stops, *p)) {
    if (n + 1 < size) field[n++] = *p;
    ++p;
  }
  field[n] = '\0';
  return p;
}

// A number in C notation (decimal, 0x hex, 0 octal) at p; false when none.
bool number(char** p, int* out) {
  char* end = nullptr;
  long v = std::strtol(*p, &end, 0);
  if (end == *p) return false;
  *out = static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
  *p = end;
  return true;
}

}  // namespace

char* sysBootLine = s_bootLine;

char* bootStringToStruct(char* bootString, BOOT_PARAMS* pBootParams) {
  host::preemptPoint();
  if (!pBootParams) return bootString;
  std::memset(pBootParams, 0, sizeof *pBootParams);
  if (!bootString) return bootString;
  BOOT_PARAMS& b = *pBootParams;
  char* p = bootString;
  while (isBlank(*p)) ++p;

  p = word(p, b.bootDev, sizeof b.bootDev, "(:");
  if (*p == '(') {
    char* q = p + 1;
    int unit = 0, proc = 0;
    if (!number(&q, &unit) || *q != ',') return p;
    ++q;
    if (!number(&q, &proc) || *q != ')') return p;
    b.unitNum = unit;
    b.procNum = proc;
    p = q + 1;
  }
  p = word(p, b.hostName, sizeof b.hostName, ":");
  if (*p == ':') p = word(p + 1, b.bootFile, sizeof b.bootFile, "");

  struct Field {
    const char* key;
    char* dest;
    size_t size;
  };
  const Field fields[] = {
      {"e", b.ead, sizeof b.ead},           {"b", b.bad, sizeof b.bad},
      {"h", b.had, sizeof b.had},           {"g", b.gad, sizeof b.gad},
      {"u", b.usr, sizeof b.usr},           {"pw", b.passwd, sizeof b.passwd},
      {"tn", b.targetName, sizeof b.targetName}, {"s", b.startupScript, sizeof b.startupScript},
      {"o", b.other, sizeof b.other},
  };
  for (;;) {
    while (isBlank(*p)) ++p;
    if (!*p) return p;
    char* eq = p;
    while (*eq && *eq != '=' && !isBlank(*eq)) ++eq;
    if (*eq != '=') return p;
    size_t keyLen = static_cast<size_t>(eq - p);
    char* value = eq + 1;
    if (keyLen == 1 && *p == 'f') {
      int flags = 0;
      char* q = value;
      if (!number(&q, &flags) || (*q && !isBlank(*q))) return p;
      b.flags = flags;
      p = q;
      continue;
    }
    const Field* f = nullptr;
    for (const Field& c : fields)
      if (std::strlen(c.key) == keyLen && std::strncmp(c.key, p, keyLen) == 0) f = &c;
    if (!f) return p;  // an unknown field ends the parse there
    p = word(value, f->dest, f->size, "");
  }
}

namespace host {

bool bootLineSet(const char* line) {
  if (!line || std::strlen(line) > BOOT_LINE_SIZE) return false;
  std::strcpy(s_bootLine, line);
  return true;
}

}  // namespace host
