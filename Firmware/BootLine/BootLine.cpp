/*
 * Parses the boot line into one static record, cuts each address at the ':' in front of its mask,
 * and answers questions from that record. ReadBootLine is what fills the record; before its first
 * run the record is all zero and the texts are empty. The address getters return pointers into the
 * record, so a later parse changes the text behind a pointer taken earlier. The named flag tests
 * go through IsSetOther, and the numeric mask is read from the mask text.
 */
#include "BootLine.h"

#include <cstdio>
#include <cstring>

#include "GlobalDebug.h"
#include "taskLib.h"

BOOT_PARAMS CL_BootLine::m_bootPara{};

namespace {

constexpr int kDebugComponent = 27;
constexpr int kDebugModule = 1;
constexpr size_t kMaskDigitsMax = 8;

// Whether the Ethernet address had a mask: set with the record.
bool s_bEadMask = false;

// The arguments are evaluated only while the global debug flag is on, so they must not carry side
// effects.
#define BOOTLINE_DEBUG(...)                                                         \
  do {                                                                              \
    if (CL_GlobalDebug::m_bGlobalDebug)                                             \
      CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, 5, __LINE__, __VA_ARGS__); \
  } while (0)

// True when a ':' was cut.
bool CutAtColon(char* pcField, size_t ulSize) {
  // strnlen ends the search at the string's end, so a ':' in bytes behind the terminator does not
  // count.
  char* pc = static_cast<char*>(memchr(pcField, ':', strnlen(pcField, ulSize)));
  if (pc == nullptr) return false;
  *pc = '\0';
  return true;
}

}  // namespace

CL_BootLine::CL_BootLine() { ReadBootLine(); }

void CL_BootLine::ReadBootLine() {
  // Built aside and copied with task switching locked: a reader never
  // sees a half-filled record.
  BOOT_PARAMS st;
  // Without a boot line the fields stay empty strings instead of stack contents.
  memset(&st, 0, sizeof st);
  if (sysBootLine != nullptr) bootStringToStruct(sysBootLine, &st);
  // The address alone; the mask text stays behind the string end.
  CutAtColon(st.had, sizeof st.had);
  const bool bEadMask = CutAtColon(st.ead, sizeof st.ead);
  CutAtColon(st.bad, sizeof st.bad);
  CutAtColon(st.gad, sizeof st.gad);
  taskLock();
  // Record and flag change under the same lock; apart, a reader could pair a new address with the
  // old flag.
  m_bootPara = st;
  s_bEadMask = bEadMask;
  taskUnlock();
  BOOTLINE_DEBUG("CL_BootLine::ReadBootLine ead %s, bad %s, had %s, gad %s, other %s\n", st.ead, st.bad, st.had,
                 st.gad, st.other);
}

bool CL_BootLine::IsSetOther(const char* pcWord) {
  // Null counts as set here, while the C entry BootLineIsSetOther answers 0 for it.
  if (pcWord == nullptr || *pcWord == '\0') return true;
  const size_t ulOther = strnlen(m_bootPara.other, sizeof m_bootPara.other);
  const size_t ulWord = strlen(pcWord);
  // A new flag word must not contain another one: "noWDx" in the field also answers true for
  // "noWD".
  const bool bSet = ulWord <= ulOther && memmem(m_bootPara.other, ulOther, pcWord, ulWord) != nullptr;
  BOOTLINE_DEBUG("CL_BootLine::IsSetOther %s: %d\n", pcWord, bSet);
  return bSet;
}

bool CL_BootLine::IsSetWDDisabled() { return IsSetOther("noWD"); }
bool CL_BootLine::IsSetShellHigh() { return IsSetOther("ShellHigh"); }
bool CL_BootLine::IsSetMinBootDisabled() { return IsSetOther("noMinBoot"); }
bool CL_BootLine::IsSetEthernetBootLockDisabled() { return IsSetOther("noEthLock"); }
bool CL_BootLine::IsSetIpAddrDisabled() { return IsSetOther("noIpAddr"); }

const char* CL_BootLine::GetHostIPAddrStr() {
  BOOTLINE_DEBUG("CL_BootLine::GetHostIPAddrStr %s\n", m_bootPara.had);
  return m_bootPara.had;
}

const char* CL_BootLine::GetBackplaneIPAddrStr() {
  BOOTLINE_DEBUG("CL_BootLine::GetBackplaneIPAddrStr %s\n", m_bootPara.bad);
  return m_bootPara.bad;
}

const char* CL_BootLine::GetEthernetIPAddrStr() {
  BOOTLINE_DEBUG("CL_BootLine::GetEthernetIPAddrStr %s\n", m_bootPara.ead);
  return m_bootPara.ead;
}

const char* CL_BootLine::GetEthernetIPAddrMaskStr() {
  // Only behind a cut ':' and within the field: an address filling its
  // field would otherwise hand out the next field as its mask.
  const char* pcMask = "";
  const size_t ulAddr = strnlen(m_bootPara.ead, sizeof m_bootPara.ead);
  if (s_bEadMask && ulAddr + 1 < sizeof m_bootPara.ead) {
    const char* pc = m_bootPara.ead + ulAddr + 1;
    const size_t ulLeft = sizeof m_bootPara.ead - (ulAddr + 1);
    if (strnlen(pc, ulLeft) < ulLeft) pcMask = pc;
  }
  BOOTLINE_DEBUG("CL_BootLine::GetEthernetIPAddrMaskStr %s\n", pcMask);
  return pcMask;
}

unsigned int CL_BootLine::GetEthernetIPAddrMaskInt32() {
  const char* pcMask = GetEthernetIPAddrMaskStr();
  // More than eight digits would overflow the number.
  const size_t ulDigits = strspn(pcMask, "0123456789abcdefABCDEF");
  unsigned int ulMask = 0;
  // "ff00zz" has four leading digits and gives 0xFF00; "1ffffff00" has nine and leaves 0, as does
  // "zz" with none.
  if (ulDigits > 0 && ulDigits <= kMaskDigitsMax) {
    char ac[2 + kMaskDigitsMax + 1];
    snprintf(ac, sizeof ac, "0x%.*s", static_cast<int>(ulDigits), pcMask);
    if (sscanf(ac, "%x", &ulMask) != 1) ulMask = 0;
  }
  BOOTLINE_DEBUG("CL_BootLine::GetEthernetIPAddrMaskInt32 0x%X\n", ulMask);
  return ulMask;
}

void CL_BootLine::Show() {
  const BOOT_PARAMS& p = m_bootPara;
  printf("bootDev = %s\n", p.bootDev);
  printf("hostName = %s\n", p.hostName);
  printf("targetName = %s\n", p.targetName);
  printf("ead = %s\n", p.ead);
  printf("ead MaskStr = %s num= %X\n", GetEthernetIPAddrMaskStr(), GetEthernetIPAddrMaskInt32());
  printf("bad = %s\n", p.bad);
  printf("had = %s\n", p.had);
  printf("gad = %s\n", p.gad);
  printf("bootFile = %s\n", p.bootFile);
  printf("startupScript = %s\n", p.startupScript);
  printf("usr = %s\n", p.usr);
  printf("other = %s\n", p.other);
}

void BootLineReadBootLine(void) { CL_BootLine::ReadBootLine(); }

int BootLineIsSetIpAddrDisabled(void) { return CL_BootLine::IsSetIpAddrDisabled() ? 1 : 0; }

int BootLineIsSetOther(const char* pcWord) {
  if (pcWord == nullptr) return 0;
  // Has the size of the field with its terminator, so the longest word that passes is one
  // character shorter.
  char acWord[sizeof CL_BootLine::m_bootPara.other];
  const size_t ulLen = strnlen(pcWord, sizeof acWord);
  // No longer word fits the field: read no further.
  if (ulLen == sizeof acWord) return 0;
  memcpy(acWord, pcWord, ulLen + 1);
  return CL_BootLine::IsSetOther(acWord) ? 1 : 0;
}

int BootlineShow(void) {
  // Built only for its constructor, which parses the line; Show then prints the static record.
  CL_BootLine oBootLine;
  CL_BootLine::Show();
  return 0;
}
