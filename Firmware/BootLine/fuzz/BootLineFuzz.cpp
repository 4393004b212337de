// The boot line on arbitrary bytes: the operating system's parser and the
// firmware's record of its fields. The line lies right in front of a
// guard page. Properties: a line longer than the boot line's room is
// refused and the old one kept; parsing stops inside the line and leaves
// every field terminated within its size; the firmware's record is the
// parser's result; the mask text is what followed the Ethernet address's
// ':'; every word of the "other" field is found in it.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BootLine.h"
#include "lowmem.h"

namespace {

const size_t kPage = 4096;
char* g_pRegion;

void Check(bool ok) {
  if (!ok) abort();
}

template <size_t N>
bool Terminated(const char (&field)[N]) {
  return memchr(field, '\0', N) != nullptr;
}

bool AllTerminated(const BOOT_PARAMS& b) {
  return Terminated(b.bootDev) && Terminated(b.hostName) && Terminated(b.targetName) && Terminated(b.ead) &&
         Terminated(b.bad) && Terminated(b.had) && Terminated(b.gad) && Terminated(b.bootFile) &&
         Terminated(b.startupScript) && Terminated(b.usr) && Terminated(b.passwd) && Terminated(b.other);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char* block = static_cast<char*>(lowmem::allocPages(2 * kPage));
  Check(block != nullptr && mprotect(block + kPage, kPage, PROT_NONE) == 0);
  g_pRegion = block;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pRegion == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  if (size >= kPage) return 0;
  // The line as a C string ending at the guard page; a zero byte in the
  // input ends it early, as it would the boot line.
  char* line = g_pRegion + kPage - size - 1;
  memcpy(line, data, size);
  line[size] = '\0';
  size_t len = strlen(line);

  BOOT_PARAMS b;
  memset(&b, 0x5A, sizeof(b));
  char* stop = bootStringToStruct(line, &b);
  Check(stop >= line && stop <= line + len);
  Check(AllTerminated(b));
  // The same line parses the same way again.
  BOOT_PARAMS again;
  Check(bootStringToStruct(line, &again) == stop);
  Check(memcmp(&b, &again, sizeof(b)) == 0);

  char saved[BOOT_LINE_SIZE + 1];
  strcpy(saved, sysBootLine);
  bool set = host::bootLineSet(line);
  Check(set == (len <= BOOT_LINE_SIZE));
  Check(strcmp(sysBootLine, set ? line : saved) == 0);
  if (set) {
    CL_BootLine::ReadBootLine();
    // The record: the parser's fields, each address cut at its ':'.
    const BOOT_PARAMS& r = CL_BootLine::m_bootPara;
    Check(AllTerminated(r));
    Check(strcmp(r.other, b.other) == 0 && strcmp(r.bootFile, b.bootFile) == 0 && strcmp(r.usr, b.usr) == 0);
    const char* colon = strchr(b.ead, ':');
    size_t addrLen = colon != nullptr ? static_cast<size_t>(colon - b.ead) : strlen(b.ead);
    Check(strlen(CL_BootLine::GetEthernetIPAddrStr()) == addrLen &&
          strncmp(CL_BootLine::GetEthernetIPAddrStr(), b.ead, addrLen) == 0);
    for (const char* pc : {CL_BootLine::GetHostIPAddrStr(), CL_BootLine::GetBackplaneIPAddrStr()})
      Check(strchr(pc, ':') == nullptr);
    const char* mask = CL_BootLine::GetEthernetIPAddrMaskStr();
    Check(colon != nullptr ? strcmp(mask, colon + 1) == 0 : mask[0] == '\0');
    unsigned int m = CL_BootLine::GetEthernetIPAddrMaskInt32();
    size_t digits = strspn(mask, "0123456789abcdefABCDEF");
    if (digits == 0 || digits > 8) Check(m == 0);
    else Check(m == static_cast<unsigned int>(strtoul(std::string(mask, digits).c_str(), nullptr, 16)));
    // Every word of the field, and the empty word, is found.
    Check(CL_BootLine::IsSetOther(""));
    char other[BOOT_OTHER_LEN];
    strcpy(other, b.other);
    for (char* w = strtok(other, ";, "); w != nullptr; w = strtok(nullptr, ";, ")) Check(CL_BootLine::IsSetOther(w));
    Check(BootLineIsSetOther(b.other) == 1 || strlen(b.other) >= BOOT_OTHER_LEN);
    host::bootLineSet(saved);
  }
  return 0;
}
