/*
 * Holds the small stateless helpers the firmware shares: hex and decimal formatting, bit
 * arithmetic, case-blind comparison, and path and file handling. The formatters write into buffers
 * the caller owns and check a null destination first; some are given the buffer size, while the
 * others rely on the caller for room. The path functions work with kPathChars buffers, and
 * xMoveFiles builds on CreateAbsoluteFilePath. The free functions at the end are thin entries to
 * the class, the floating-point flags, the debug switch and the board's output group.
 */
#include "UtilityORIM.h"

#include <cctype>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>

#include "GlobalDebug.h"
#include "card.h"
#include "iosLib.h"
#include "seams.h"

GLOBAL_SEAM_DEFINE(CL_UtilityORIMNeighbours, m_pfnSetOutputGroup, "board output group", 17,
                   E_SeamNeed::WhenProviderBuilt);

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Counts at least one digit, so 0 gives 1; 0x1A gives 2.
int HexDigits(uint32_t ul) {
  int n = 1;
  while (ul >>= 4) n++;
  return n;
}

// The cast back to signed char makes bytes from 0x80 up negative, so they sort before the ASCII
// characters.
int Lower(char c) { return static_cast<signed char>(std::tolower(static_cast<unsigned char>(c))); }

bool IsSep(char c) { return c == '/' || c == '\\'; }

}  // namespace

// A '>' outside a tag is copied like ordinary text, while a '<' that is never closed drops the
// rest. "a<b>c" gives "ac" and the result 2.
int CL_UtilityORIM::DeleteXmlTags(const char* pcSrc, int lSrcSize, char* pcDst, int lDstSize) {
  if (pcDst == nullptr || lDstSize < 0) return 0;
  int n = 0;
  bool bInTag = false;
  for (int i = 0; pcSrc != nullptr && i < lSrcSize && pcSrc[i] != '\0' && n < lDstSize; i++) {
    if (pcSrc[i] == '<')
      bInTag = true;
    else if (pcSrc[i] == '>' && bInTag)
      bInTag = false;
    else if (!bInTag)
      pcDst[n++] = pcSrc[i];
  }
  pcDst[n] = '\0';
  return n;
}

// Doubles the result once for each shift that leaves the value nonzero: 12 goes 6, 3, 1 while the
// result goes 2, 4, 8.
uint32_t CL_UtilityORIM::Value2ModuloPow2(uint32_t ulValue) {
  if (ulValue == 0) return 0;
  uint32_t ul = 1;
  while (ulValue >>= 1) ul <<= 1;
  return ul;
}

int32_t CL_UtilityORIM::GetBitNumFirstRightBit(uint32_t ulValue) {
  // Without this return the loop below would shift a zero for ever. For 12 it shifts twice, to 3,
  // and gives 3.
  if (ulValue == 0) return 0;
  int32_t n = 1;
  while ((ulValue & 1u) == 0) {
    ulValue >>= 1;
    n++;
  }
  return n;
}

int CL_UtilityORIM::Value2HexString(char* pcDst, const uint8_t* pbBytes, int n) {
  if (pcDst == nullptr) return -1;
  int k = 0;
  for (int i = 0; pbBytes != nullptr && i < n; i++) {
    pcDst[k++] = kHex[pbBytes[i] >> 4];
    pcDst[k++] = kHex[pbBytes[i] & 0xF];
  }
  pcDst[k] = '\0';
  return 0;
}

int CL_UtilityORIM::Value2HexStringIntelOrder(char* pcDst, const uint8_t* pbBytes, int n) {
  if (pcDst == nullptr) return -1;
  int k = 0;
  // A null source or n below 1 skips the loop and leaves an empty string, as in Value2HexString.
  for (int i = n - 1; pbBytes != nullptr && i >= 0; i--) {
    pcDst[k++] = kHex[pbBytes[i] >> 4];
    pcDst[k++] = kHex[pbBytes[i] & 0xF];
  }
  pcDst[k] = '\0';
  return 0;
}

int CL_UtilityORIM::Value2HexString2(int32_t lValue, char* pcDst, int lMax, int lWidth) {
  if (pcDst == nullptr) return -1;
  // The bit pattern is formatted, so -1 gives "FFFFFFFF".
  const uint32_t ul = static_cast<uint32_t>(lValue);
  // Zero counts as no digits here, so a width of 0 gives "" and a width of 3 gives "000".
  const int nDigits = ul == 0 ? 0 : HexDigits(ul);
  // Both lengths must stay below lMax because the terminator needs a byte too: width 4 needs lMax
  // 5.
  if (nDigits >= lMax || lWidth >= lMax) return -1;
  const int nLen = nDigits > lWidth ? nDigits : (lWidth > 0 ? lWidth : 0);
  for (int i = 0; i < nLen; i++) {
    const int nShift = (nLen - 1 - i) * 4;
    // Padding beyond eight digits is written directly, since shifting a 32-bit value by 32 or more
    // is undefined. 0x1A at width 4 uses shifts 12, 8, 4 and 0, giving "001A".
    pcDst[i] = nShift >= 32 ? '0' : kHex[(ul >> nShift) & 0xF];
  }
  pcDst[nLen] = '\0';
  return nLen;
}

int CL_UtilityORIM::Value2HexString3(uint32_t ulValue, char* pcDst, int lDigits, int lWidth) {
  if (pcDst == nullptr) return -1;
  // Eight digits keep the largest shift below at 28, inside the 32-bit value.
  if (lDigits > 8) lDigits = 8;
  if (lDigits < 0) lDigits = 0;
  if (lWidth < 0) lWidth = 0;
  // For zero only the width counts: two digits at width 3 give "000", and width 0 gives "".
  if (ulValue == 0) {
    for (int i = 0; i < lWidth; i++) pcDst[i] = '0';
    pcDst[lWidth] = '\0';
    return lWidth;
  }
  int k = 0;
  for (int i = lDigits; i < lWidth; i++) pcDst[k++] = '0';
  for (int i = lDigits - 1; i >= 0; i--) pcDst[k++] = kHex[(ulValue >> (4 * i)) & 0xF];
  pcDst[k] = '\0';
  return k;
}

int CL_UtilityORIM::Value2IntString(int32_t lValue, char* pcDst, int lMax) {
  if (pcDst == nullptr) return -1;
  char ac[16];
  // Negating in 64 bits keeps the lowest int32_t from overflowing; its ten digits fit ac easily.
  const int n = snprintf(ac, sizeof ac, "%u", static_cast<unsigned>(lValue < 0 ? -static_cast<int64_t>(lValue) : lValue));
  if (n >= lMax) return -1;
  memcpy(pcDst, ac, static_cast<size_t>(n) + 1);
  return n;
}

int32_t CL_UtilityORIM::CountHighBits(uint32_t ulValue) { return __builtin_popcount(ulValue); }

int CL_UtilityORIM::IsValidDFloat(double dValue) { return std::isfinite(dValue) ? 1 : 0; }

int CL_UtilityORIM::StrICmp(const char* pcA, const char* pcB) {
  if (pcA == nullptr || pcB == nullptr) return -1;
  // The ends are tested before the characters, so a shorter text yields -1 or 1 and not a
  // character difference.
  for (;; pcA++, pcB++) {
    if (*pcA == '\0' && *pcB == '\0') return 0;
    if (*pcA == '\0') return -1;
    if (*pcB == '\0') return 1;
    const int d = Lower(*pcA) - Lower(*pcB);
    if (d != 0) return d;
  }
}

int CL_UtilityORIM::StrNICmp(const char* pcA, const char* pcB, int n) {
  if (pcA == nullptr || pcB == nullptr) return -1;
  for (int i = 0; i < n; i++, pcA++, pcB++) {
    if (*pcA == '\0' && *pcB == '\0') return 0;
    if (*pcA == '\0') return -1;
    if (*pcB == '\0') return 1;
    const int d = Lower(*pcA) - Lower(*pcB);
    if (d != 0) return d;
  }
  return 0;
}

int CL_UtilityORIM::CreateAbsoluteFilePath(const char* pcDir, const char* pcFile, char* pcDst) {
  if (pcDir == nullptr || pcFile == nullptr || pcDst == nullptr || *pcDir == '\0') return -1;
  // The last character is read at strlen - 1, which is why the empty directory was refused above.
  const bool bSep = IsSep(pcDir[strlen(pcDir) - 1]);
  snprintf(pcDst, kPathChars, bSep ? "%s%s" : "%s/%s", pcDir, pcFile);
  return 0;
}

int CL_UtilityORIM::GetContainingDirectory(const char* pcPath, char* pcDst) {
  if (pcPath == nullptr || pcDst == nullptr) return -318;
  const char* pcSlash = strrchr(pcPath, '/');
  const char* pcBack = strrchr(pcPath, '\\');
  // The later separator decides, so mixed paths split at their last part: "usb2msd0:/a\b/c" gives
  // "usb2msd0:/a\b". For "/x" the directory is empty and the result still 0.
  const char* pcLast = pcSlash > pcBack ? pcSlash : pcBack;
  if (pcLast == nullptr) return -318;
  size_t n = static_cast<size_t>(pcLast - pcPath);
  if (n >= static_cast<size_t>(kPathChars)) n = kPathChars - 1;
  memcpy(pcDst, pcPath, n);
  pcDst[n] = '\0';
  return 0;
}

int CL_UtilityORIM::FindAndReplace(std::string& sText, const std::string& sSearch, const std::string& sReplacement) {
  // An empty text is found at every position, so the loop below would never end.
  if (sSearch.empty()) return 0;
  int n = 0;
  for (size_t pos = sText.find(sSearch); pos != std::string::npos;
       pos = sText.find(sSearch, pos + sReplacement.size())) {
    sText.replace(pos, sSearch.size(), sReplacement);
    n++;
  }
  return n;
}

void CL_UtilityORIM::GetUsbDevices(std::vector<std::string>& vecDevices) {
  // The stick's devices are "usb2msd0:", "usb2msd1:" and so on: the
  // common stem decides.
  static constexpr char kStem[] = "usb2msd";
  // The list takes 64 names of 256 bytes, 16 KiB together, too much for a small stack.
  constexpr int kMaxDevices = 64;
  // On the heap and the caller's own: tasks with small stacks call this,
  // several at a time.
  std::unique_ptr<char[][256]> pNames(new (std::nothrow) char[kMaxDevices][256]);
  // Without memory the caller's list stays as it is.
  if (!pNames) return;
  const int n = iosDevNames(pNames.get(), kMaxDevices);
  for (int i = 0; i < n && i < kMaxDevices; i++)
    if (strncmp(pNames[i], kStem, sizeof kStem - 1) == 0) vecDevices.emplace_back(pNames[i]);
}

int CL_UtilityORIM::xMoveFiles(const char* pcSource, const char* pcDest) {
  if (pcSource == nullptr || pcDest == nullptr) return kErrMissingArgument;
  // The result is not looked at because the directory may already exist. It is made even when the
  // source cannot be opened.
  vx::mkdir(pcDest);
  DIR* pDir = vx::opendir(pcSource);
  if (pDir == nullptr) return 0;
  // The names are collected first and moved after closedir, so the directory does not change while
  // it is being read.
  std::vector<std::string> vecFiles;
  while (struct dirent* pEntry = vx::readdir(pDir)) {
    char acFrom[kPathChars];
    CreateAbsoluteFilePath(pcSource, pEntry->d_name, acFrom);
    struct stat st;
    // Only regular files pass, which keeps out subdirectories and the "." and ".." entries.
    if (vx::stat(acFrom, &st) == 0 && S_ISREG(st.st_mode)) vecFiles.emplace_back(pEntry->d_name);
  }
  vx::closedir(pDir);
  for (const std::string& sName : vecFiles) {
    char acFrom[kPathChars], acTo[kPathChars];
    CreateAbsoluteFilePath(pcSource, sName.c_str(), acFrom);
    CreateAbsoluteFilePath(pcDest, sName.c_str(), acTo);
    vx::rename(acFrom, acTo);
  }
  return 0;
}

int BitNum(uint32_t ulValue) { return CL_UtilityORIM::GetBitNumFirstRightBit(ulValue); }

uint32_t pow2Value(uint32_t ulValue) { return CL_UtilityORIM::Value2ModuloPow2(ulValue); }

void UtilityClearFpuStatusRegFlags(void) { std::feclearexcept(FE_ALL_EXCEPT); }

void UtilityOrimDebugOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(CL_UtilityORIM::kDebugComponent, CL_UtilityORIM::kDebugModule, 8);
}

void UtilityOrimDebugOff(void) {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(CL_UtilityORIM::kDebugComponent, CL_UtilityORIM::kDebugModule, 0);
}

void ContinuousIntegrationReset(void) {
  // The pointer is null until the board devices are built; the call then does nothing.
  if (CL_UtilityORIMNeighbours::m_pfnSetOutputGroup != nullptr) CL_UtilityORIMNeighbours::m_pfnSetOutputGroup(1);
}

void TestUtilityFindAndReplace(void) {
  std::string strMyString = "This is my string which should replace the words \"my\" with \"your\".";
  printf("strMyString before = \"%s\" (capacity=%d);\n", strMyString.c_str(), static_cast<int>(strMyString.capacity()));
  // The text holds "my" twice, and the replacement is longer, so the capacities printed before and
  // after can differ.
  const int n = CL_UtilityORIM::FindAndReplace(strMyString, "my", "your_foo_replacement");
  printf("strMyString after (%d times replaced) = \"%s\" (capacity=%d);\n", n, strMyString.c_str(),
         static_cast<int>(strMyString.capacity()));
}
