// The kernel shell's line parser on arbitrary lines. Every line calls a
// probe function of this target (its name goes in front), so that the
// fuzzer never reaches the image's own functions; the rest of the line
// is the probe's arguments: numbers, strings, characters and symbol
// names. The line lies right in front of a guard page. Properties: the
// shell stays up; it answers exactly one line, ended by its line end (a
// long one cut with a mark): a syntax error, too many
// arguments, an undefined symbol the line names, or the probe's value,
// and the probe runs exactly when the value is printed; the same line
// answers the same way again.
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernelHost.h"
#include "lowmem.h"
#include "shell.h"
#include "symLib.h"

namespace {

const size_t kPage = 4096;
char* g_pRegion;
int g_calls;
long g_args[10];

void Check(bool ok) {
  if (!ok) abort();
}

void Append(const char* text, void* ctx) { static_cast<std::string*>(ctx)->append(text); }

bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, strlen(prefix), prefix) == 0; }

}  // namespace

extern "C" long fuzzShellProbe(long a0, long a1, long a2, long a3, long a4, long a5, long a6, long a7, long a8,
                               long a9) {
  long a[10] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9};
  memcpy(g_args, a, sizeof(a));
  g_calls++;
  return 4711;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char* block = static_cast<char*>(lowmem::allocPages(3 * kPage));
  Check(block != nullptr && mprotect(block + 2 * kPage, kPage, PROT_NONE) == 0);
  g_pRegion = block;
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  Check(symAdd(sysSymTbl, "fuzzShellProbe", reinterpret_cast<char*>(&fuzzShellProbe), SYM_GLOBAL | SYM_TEXT, 0) ==
        OK);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pRegion == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  static const char kProbe[] = "fuzzShellProbe ";
  const size_t room = 2 * kPage - sizeof(kProbe);
  if (size > room) size = room;
  char* line = g_pRegion + 2 * kPage - (sizeof(kProbe) - 1) - size - 1;
  memcpy(line, kProbe, sizeof(kProbe) - 1);
  memcpy(line + sizeof(kProbe) - 1, data, size);
  line[sizeof(kProbe) - 1 + size] = '\0';
  // One line, as the shell's reader cuts it: up to a line feed, without
  // the carriage return in front of it.
  if (char* nl = strchr(line, '\n')) {
    *nl = '\0';
    if (nl > line && nl[-1] == '\r') nl[-1] = '\0';
  }

  std::string first, second;
  bool goOn = false;
  int calls = 0;
  host::runInTaskFn([&] {
    g_calls = 0;
    goOn = host::shellExecute(line, Append, &first);
    calls = g_calls;
    host::shellExecute(line, Append, &second);
  });
  Check(goOn);
  Check(first == second);
  Check(!first.empty() && first.find('\n') == first.size() - 1);
  // A long answer is cut to 511 bytes with its mark, its line end kept;
  // an answer of exactly 511 bytes fits whole.
  Check(first.size() <= 511);
  const bool bCut = first.size() == 511 && first.compare(first.size() - 5, 5, " ...\n") == 0;
  if (StartsWith(first, "value = ")) {
    Check(calls == 1 && first == "value = 4711 = 0x1267\n");
  } else {
    Check(calls == 0);
    Check(StartsWith(first, "syntax error: ") || StartsWith(first, "too many arguments") ||
          StartsWith(first, "fuzzShellProbe is a function") ||
          (StartsWith(first, "undefined symbol: ") &&
           strstr(line, first.substr(18, first.size() - 18 - (bCut ? 5 : 1)).c_str()) != nullptr));
  }
  return 0;
}
