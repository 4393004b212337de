/*
 * Turns I/O parameter records into text lines and back, so that values written at run time survive
 * a restart. Writing puts the header first and adds one line per record; reading passes over lines
 * without a record and cuts the others in place, field by field. Both directions take the value's
 * length from the same byte count, so a line is read back with the length it was written with. No
 * state is kept between calls. The last function decides from the runtime's state whether the file
 * outlives its records.
 */
#include "IoMgrParFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CM.h"
#include "CMUtils.h"
#include "CmpApp.h"
#include "SysFile.h"

std::string IoParHeader(const char* pszConfigApplication) {
  return std::string(";Parameter storage\n;ConfigApplication=") +
         (pszConfigApplication != nullptr ? pszConfigApplication : "") +
         "\n\nModuleType, Instance, ParameterId, BitSize, BitOffset, Value\n";
}

// A one-bit value keeps the bytes up to the one that holds its bit (at
// most the four of the value field); the file carries them, so that the
// bit comes back after a restart.
size_t IoParValueBytes(RTS_UI32 ulBitSize, RTS_UI32 ulBitOffset) {
  if (ulBitSize == 1) return ulBitOffset / 8 < 4 ? ulBitOffset / 8 + 1 : 4;
  // The division drops a remainder: 12 bits give one byte, 2 to 7 bits give none.
  return ulBitSize / 8;
}

std::string IoParRecordLine(const IoMgrParameterEntry& e, const RTS_UI8* pValue) {
  // Five fields of at most 13 characters, such as "-2147483648, ", take 65 bytes and a terminator,
  // so 80 are enough.
  char sz[5 * 16];
  // The step through RTS_I32 writes 0x80000000 as -2147483648, which ParseNumber turns back into
  // the same bits. Written as a positive number it would exceed INT32_MAX and the line would be
  // refused on reading.
  snprintf(sz, sizeof sz, "%ld, %ld, %ld, %ld, %ld, ", static_cast<long>(static_cast<RTS_I32>(e.ulModuleType)),
           static_cast<long>(static_cast<RTS_I32>(e.ulInstance)), static_cast<long>(static_cast<RTS_I32>(e.ulParameterId)),
           static_cast<long>(static_cast<RTS_I32>(e.ulBitSize)), static_cast<long>(static_cast<RTS_I32>(e.ulBitOffset)));
  std::string s(sz);
  for (size_t i = IoParValueBytes(e.ulBitSize, e.ulBitOffset); pValue != nullptr && i > 0; i--) {
    char ac[3];
    snprintf(ac, sizeof ac, "%02x", pValue[i - 1]);
    s += ac;
  }
  return s + "\n";
}

bool IoParIsSkipLine(const char* pszLine) {
  return pszLine[0] == '\0' || pszLine[0] == ';' || strstr(pszLine, "ModuleType") != nullptr;
}

char* IoParGetNextValue(char** ppsz, bool* pbField) {
  char* psz = *ppsz;
  if (pbField != nullptr) *pbField = *psz != '\0';
  char* p = psz;
  while (*p != '\0' && *p != ',' && *p != '\n') p++;
  if (*p == ',') {
    *p++ = '\0';
    if (*p == ' ') p++;
  } else {
    *p = '\0';
  }
  *ppsz = p;
  return psz;
}

static bool ParseNumber(const char* psz, RTS_UI32* pul) {
  if (*psz == '\0') return false;
  char* pEnd = nullptr;
  // strtol reports a range error through errno alone and never clears it, so an old error would
  // refuse a good number.
  errno = 0;
  const long l = strtol(psz, &pEnd, 10);
  if (*pEnd != '\0' || errno != 0 || l < INT32_MIN || l > INT32_MAX) return false;
  *pul = static_cast<RTS_UI32>(static_cast<RTS_I32>(l));
  return true;
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IoParParseRecord(char* pszLine, IoMgrParameterEntry* pEntry, RTS_UI8* pValue, size_t nValueMax) {
  char* p = pszLine;
  RTS_UI32* apul[5] = {&pEntry->ulModuleType, &pEntry->ulInstance, &pEntry->ulParameterId, &pEntry->ulBitSize,
                       &pEntry->ulBitOffset};
  bool bField = false;
  for (RTS_UI32* pul : apul)
    if (!ParseNumber(IoParGetNextValue(&p, &bField), pul) || !bField) return false;
  const char* pszValue = IoParGetNextValue(&p, &bField);
  // A record of 2 to 7 bits has no digits, so its field may be empty; so
  // may a one-bit record of a file written without its bytes.
  if (static_cast<RTS_I32>(pEntry->ulBitSize) < 0) return false;
  size_t nBytes = IoParValueBytes(pEntry->ulBitSize, pEntry->ulBitOffset);
  if (pEntry->ulBitSize == 1 && pszValue[0] == '\0') nBytes = 0;
  if (nBytes > nValueMax || strlen(pszValue) != 2 * nBytes) return false;
  for (size_t i = 0; i < nBytes; i++) {
    const int hi = HexDigit(pszValue[2 * i]), lo = HexDigit(pszValue[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // The first pair of digits is the highest byte: "0200" gives pValue[0] = 0x00 and pValue[1] =
    // 0x02.
    pValue[nBytes - 1 - i] = static_cast<RTS_UI8>(hi << 4 | lo);
  }
  return true;
}

bool IoParKeepForBootProject(ICM* pCM, ICmpApp* pApp, ISysFile* pFile, const char* pszApplication) {
  if (pCM == nullptr || pApp == nullptr || pFile == nullptr || pszApplication == nullptr || pszApplication[0] == 0)
    return false;
  if (!pCM->ICMGetExit()) return false;
  APPLICATION* pApplication = pApp->IAppFindApplicationByName(pszApplication, nullptr);
  if (pApplication == nullptr) return false;
  char szFile[96 + 4];
  CMUtlSafeStrCpy(szFile, 96, pApplication->szBootproject);
  strcat(szFile, ".app");
  // An empty boot project counts as none.
  return pFile->ISysFileGetSize(szFile, nullptr) != 0;
}
