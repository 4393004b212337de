// The shell's memory display "d": a hexadecimal dump that reads through
// the kernel, so an unmapped or guarded address ends the dump with a line
// instead of a fault in the shell task.
#include <sys/uio.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "shell.h"

namespace host {
namespace {

constexpr unsigned kLineBytes = 16;
constexpr unsigned kDefaultBytes = 128;
// One call shows at most this much: the dump runs in the shell task.
constexpr unsigned long kMaxBytes = 64 * 1024;

// Copies n bytes at p; false when any of them cannot be read.
bool readBytes(uintptr_t p, uint8_t* pOut, size_t n) {
  struct iovec local = {pOut, n};
  struct iovec remote = {reinterpret_cast<void*>(p), n};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(n);
}

uint64_t unitAt(const uint8_t* pb, unsigned width) {
  uint64_t v = 0;
  std::memcpy(&v, pb, width);  // little endian: the unit's value
  return v;
}

}  // namespace

int shellMemDump(uintptr_t address, long units, long width, ShellOut out, void* ctx) {
  if (width != 1 && width != 2 && width != 4 && width != 8) width = 2;
  const unsigned uWidth = static_cast<unsigned>(width);
  unsigned long ulBytes = units > 0 ? static_cast<unsigned long>(units) * uWidth : kDefaultBytes;
  if (units > 0 && static_cast<unsigned long>(units) > kMaxBytes / uWidth) ulBytes = kMaxBytes;
  address &= ~static_cast<uintptr_t>(uWidth - 1);
  char line[160];
  unsigned long done = 0;
  while (done < ulBytes) {
    const uintptr_t lineAddr = address + done;
    const unsigned n = static_cast<unsigned>(ulBytes - done < kLineBytes ? ulBytes - done : kLineBytes);
    uint8_t ab[kLineBytes] = {};
    if (lineAddr < address || !readBytes(lineAddr, ab, n)) {
      snprintf(line, sizeof line, "%08lx:  address not readable\n", static_cast<unsigned long>(lineAddr));
      out(line, ctx);
      return -1;
    }
    int pos = snprintf(line, sizeof line, "%08lx:  ", static_cast<unsigned long>(lineAddr));
    for (unsigned i = 0; i < kLineBytes; i += uWidth) {
      if (i < n)
        pos += snprintf(line + pos, sizeof line - pos, "%0*llx ", static_cast<int>(2 * uWidth),
                        static_cast<unsigned long long>(unitAt(ab + i, uWidth)));
      else
        pos += snprintf(line + pos, sizeof line - pos, "%*s ", static_cast<int>(2 * uWidth), "");
    }
    pos += snprintf(line + pos, sizeof line - pos, " *");
    for (unsigned i = 0; i < kLineBytes; ++i)
      line[pos++] = i < n ? (isprint(ab[i]) ? static_cast<char>(ab[i]) : '.') : ' ';
    snprintf(line + pos, sizeof line - pos, "*\n");
    out(line, ctx);
    done += n;
  }
  return 0;
}

}  // namespace host

namespace {
void stdoutOut(const char* text, void*) { fputs(text, stdout); }
}  // namespace

extern "C" int d(long address, long units, long width) {
  const int r = host::shellMemDump(static_cast<uintptr_t>(address), units, width, stdoutOut, nullptr);
  fflush(stdout);
  return r;
}
