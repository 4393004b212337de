// The manager's bounded string functions and the start-up self-checks.
#include "CMUtils.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "CMPriv.h"
#include "SysOut.h"
#include "seams.h"

char* CMUtlSkipWhiteSpace(char* psz) {
  if (psz == nullptr) return nullptr;
  while (*psz == ' ' || *psz == '\t') psz++;
  return psz;
}

// Formats into a local buffer first, so a text that does not fit leaves
// the caller's buffer untouched.
static char* NumberOut(const char* pszText, char* pszBuffer, RTS_SIZE nBufferSize,
                       RTS_RESULT* pResult) {
  size_t len = strlen(pszText);
  if (len + 1 > nBufferSize) {
    if (pResult) *pResult = ERR_PARAMETER;
    return pszBuffer;
  }
  memcpy(pszBuffer, pszText, len + 1);
  if (pResult) *pResult = ERR_OK;
  return pszBuffer + len + 1;
}

static char* Binary(RTS_UI32 v, char* pszOut) {
  char tmp[33];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + (v & 1u));
    v >>= 1;
  } while (v != 0);
  for (int i = 0; i < n; i++) pszOut[i] = tmp[n - 1 - i];
  pszOut[n] = 0;
  return pszOut;
}

static char* ToText(RTS_UI32 ulPattern, bool bSigned, char* pszBuffer, RTS_SIZE nBufferSize,
                    int iRadix, RTS_RESULT* pResult) {
  if (pszBuffer == nullptr) {
    if (pResult) *pResult = ERR_PARAMETER;
    return nullptr;
  }
  char text[40];
  switch (iRadix) {
    case 10:
      if (nBufferSize <= 10) break;
      if (bSigned)
        snprintf(text, sizeof(text), "%ld", static_cast<long>(static_cast<RTS_I32>(ulPattern)));
      else
        snprintf(text, sizeof(text), "%lu", static_cast<unsigned long>(ulPattern));
      return NumberOut(text, pszBuffer, nBufferSize, pResult);
    case 16:
      if (nBufferSize <= 10) break;
      snprintf(text, sizeof(text), "0x%lX", static_cast<unsigned long>(ulPattern));
      return NumberOut(text, pszBuffer, nBufferSize, pResult);
    case 2:
      if (nBufferSize <= 32) break;
      return NumberOut(Binary(ulPattern, text), pszBuffer, nBufferSize, pResult);
    default:
      break;
  }
  if (pResult) *pResult = ERR_PARAMETER;
  return pszBuffer;
}

char* CMUtlLtoa(RTS_I32 lValue, char* pszBuffer, RTS_SIZE nBufferSize, int iRadix,
                RTS_RESULT* pResult) {
  return ToText(static_cast<RTS_UI32>(lValue), true, pszBuffer, nBufferSize, iRadix, pResult);
}

char* CMUtlUltoa(RTS_UI32 ulValue, char* pszBuffer, RTS_SIZE nBufferSize, int iRadix,
                 RTS_RESULT* pResult) {
  return ToText(ulValue, false, pszBuffer, nBufferSize, iRadix, pResult);
}

char* CMUtlStrRChr(char* pszStart, char* pszSearchPos, char c) {
  if (pszStart == nullptr || pszSearchPos == nullptr) return nullptr;
  for (char* p = pszSearchPos; p >= pszStart; p--) {
    if (*p == c) return p;
    if (p == pszStart) break;
  }
  return nullptr;
}

static int Lower(char c) { return tolower(static_cast<unsigned char>(c)); }

int CMUtlStrICmp(const char* psz1, const char* psz2) {
  if (psz1 == nullptr || psz2 == nullptr) return -1;
  while (*psz1 != 0 && *psz2 != 0) {
    int d = Lower(*psz1) - Lower(*psz2);
    if (d != 0) return d;
    psz1++;
    psz2++;
  }
  if (*psz1 == 0 && *psz2 == 0) return 0;
  return *psz1 == 0 ? -1 : 1;
}

int CMUtlStrNICmp(const char* psz1, const char* psz2, RTS_SIZE n) {
  if (psz1 == nullptr || psz2 == nullptr) return -1;
  for (RTS_SIZE i = 0; i < n; i++) {
    unsigned char a = static_cast<unsigned char>(psz1[i]);
    unsigned char b = static_cast<unsigned char>(psz2[i]);
    if (a == 0 || b == 0) return a - b;
    int d = Lower(psz1[i]) - Lower(psz2[i]);
    if (d != 0) return d;
  }
  return 0;
}

char* CMUtlStrIStr(char* pszText, const char* pszPattern) {
  if (pszText == nullptr || pszPattern == nullptr) return nullptr;
  size_t lenText = strlen(pszText);
  size_t lenPattern = strlen(pszPattern);
  for (size_t i = 0; i + lenPattern <= lenText; i++)
    if (CMUtlStrNICmp(pszText + i, pszPattern, lenPattern) == 0) return pszText + i;
  return nullptr;
}

char* CMUtlStrlwr(char* psz) {
  if (psz == nullptr) return nullptr;
  for (char* p = psz; *p != 0; p++) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  return psz;
}

char* CMUtlStrupr(char* psz) {
  if (psz == nullptr) return nullptr;
  for (char* p = psz; *p != 0; p++) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
  return psz;
}

char* CMUtlStrToLower(char* psz) { return CMUtlStrlwr(psz); }
char* CMUtlStrToUpper(char* psz) { return CMUtlStrupr(psz); }

RTS_RESULT CMUtlSafeStrCpy2(char* pszDest, RTS_SIZE nDestSize, const char* pszSrc, RTS_UI32) {
  if (pszDest == nullptr || nDestSize < 1 || pszSrc == nullptr) return ERR_PARAMETER;
  RTS_SIZE i = 0;
  for (; i < nDestSize; i++) {
    pszDest[i] = pszSrc[i];
    if (pszSrc[i] == 0) break;
  }
  pszDest[nDestSize - 1] = 0;
  return i == nDestSize ? ERR_BUFFERSIZE : ERR_OK;
}

RTS_RESULT CMUtlSafeStrCpy(char* pszDest, RTS_SIZE nDestSize, const char* pszSrc) {
  return CMUtlSafeStrCpy2(pszDest, nDestSize, pszSrc, 3);
}

RTS_SIZE CMUtlStrLen(const char* psz) { return psz != nullptr ? strlen(psz) : 0; }

RTS_RESULT CMUtlSafeMemCpy(void* pDest, RTS_SIZE nDestSize, const void* pSrc, RTS_SIZE nCount) {
  if (pDest == nullptr || pSrc == nullptr || nCount > nDestSize) return ERR_PARAMETER;
  memcpy(pDest, pSrc, nCount);
  return ERR_OK;
}

RTS_RESULT CMUtlGUIDToString(const RTS_GUID* pGuid, char* pszBuffer, RTS_SIZE nBufferSize) {
  if (pGuid == nullptr || pszBuffer == nullptr || nBufferSize < 38) return ERR_PARAMETER;
  const RTS_UI8* b = pGuid->Data4;
  snprintf(pszBuffer, nBufferSize, "{%08lx-%04x%04x-%02x%02x%02x%02x-%02x%02x%02x%02x}",
           static_cast<unsigned long>(pGuid->Data1), pGuid->Data2, pGuid->Data3, b[0], b[1], b[2],
           b[3], b[4], b[5], b[6], b[7]);
  return ERR_OK;
}

/* 16-bit strings. The w and cw families are the same, unit for unit. */

static RTS_SIZE WLen(const RTS_WCHAR* p) {
  RTS_SIZE n = 0;
  if (p != nullptr)
    while (p[n] != 0) n++;
  return n;
}

static int WCmp(const RTS_WCHAR* a, const RTS_WCHAR* b, RTS_SIZE nMax) {
  if (a == nullptr || b == nullptr) return 0;
  for (RTS_SIZE i = 0; i < nMax; i++) {
    if (a[i] != b[i] || a[i] == 0) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  }
  return 0;
}

// Copies at most nCount units while one unit of room for the terminator
// remains; returns the number copied. A zero-size buffer gets nothing.
static RTS_SIZE WCopy(RTS_WCHAR* pDest, RTS_SIZE nDestSize, const RTS_WCHAR* pSrc, RTS_SIZE nCount) {
  RTS_SIZE i = 0;
  while (i < nCount && pSrc[i] != 0 && i + 1 < nDestSize) {
    pDest[i] = pSrc[i];
    i++;
  }
  pDest[i] = 0;
  return i;
}

static RTS_RESULT WStrCpy(RTS_WCHAR* pDest, RTS_SIZE nDestSize, const RTS_WCHAR* pSrc) {
  // A buffer without room even for the terminator is refused rather than
  // written past.
  if (pDest == nullptr || pSrc == nullptr || nDestSize == 0) return ERR_PARAMETER;
  WCopy(pDest, nDestSize, pSrc, static_cast<RTS_SIZE>(-1));
  return ERR_OK;
}

static RTS_RESULT WStrNCpy(RTS_WCHAR* pDest, RTS_SIZE nDestSize, const RTS_WCHAR* pSrc,
                           RTS_SIZE nCount) {
  if (pDest == nullptr || pSrc == nullptr || nDestSize == 0) return nCount != 0 ? ERR_FAILED : ERR_OK;
  return WCopy(pDest, nDestSize, pSrc, nCount) < nCount ? ERR_FAILED : ERR_OK;
}

static RTS_RESULT WStrCat(RTS_WCHAR* pDest, RTS_SIZE nDestSize, const RTS_WCHAR* pSrc) {
  if (pDest == nullptr || pSrc == nullptr) return ERR_PARAMETER;
  RTS_SIZE lenDest = WLen(pDest);
  if (lenDest + WLen(pSrc) >= nDestSize) return ERR_PARAMETER;
  return WStrCpy(pDest + lenDest, nDestSize - lenDest, pSrc);
}

static RTS_WCHAR* WCase(RTS_WCHAR* p, bool bLower) {
  if (p == nullptr) return nullptr;
  for (RTS_WCHAR* q = p; *q != 0; q++) {
    if (bLower && *q >= 'A' && *q <= 'Z') *q = static_cast<RTS_WCHAR>(*q + ('a' - 'A'));
    if (!bLower && *q >= 'a' && *q <= 'z') *q = static_cast<RTS_WCHAR>(*q - ('a' - 'A'));
  }
  return p;
}

static RTS_WCHAR* WChr(const RTS_WCHAR* p, RTS_WCHAR w) {
  if (p == nullptr) return nullptr;
  for (; *p != 0; p++)
    if (*p == w) return const_cast<RTS_WCHAR*>(p);
  return nullptr;
}

static RTS_RESULT Widen(const char* pSrc, RTS_WCHAR* pDest, RTS_SIZE nDestSize) {
  if (pSrc == nullptr || pDest == nullptr || nDestSize == 0) return ERR_PARAMETER;
  RTS_SIZE i = 0;
  while (pSrc[i] != 0 && i + 1 < nDestSize) {
    pDest[i] = static_cast<unsigned char>(pSrc[i]);
    i++;
  }
  pDest[i] = 0;
  return pSrc[i] != 0 ? ERR_FAILED : ERR_OK;
}

static RTS_RESULT Narrow(const RTS_WCHAR* pSrc, char* pDest, RTS_SIZE nDestSize) {
  if (pSrc == nullptr || pDest == nullptr || nDestSize == 0) return ERR_PARAMETER;
  RTS_SIZE i = 0;
  while (pSrc[i] != 0 && i + 1 < nDestSize) {
    pDest[i] = static_cast<char>(pSrc[i] & 0xFF);
    i++;
  }
  pDest[i] = 0;
  return pSrc[i] != 0 ? ERR_FAILED : ERR_OK;
}

int CMUtlwstrcmp(const RTS_WCHAR* a, const RTS_WCHAR* b) { return WCmp(a, b, static_cast<RTS_SIZE>(-1)); }
int CMUtlwstrncmp(const RTS_WCHAR* a, const RTS_WCHAR* b, RTS_SIZE n) { return WCmp(a, b, n); }
RTS_RESULT CMUtlwstrcpy(RTS_WCHAR* d, RTS_SIZE n, const RTS_WCHAR* s) { return WStrCpy(d, n, s); }
RTS_RESULT CMUtlwstrcat(RTS_WCHAR* d, RTS_SIZE n, const RTS_WCHAR* s) { return WStrCat(d, n, s); }
RTS_RESULT CMUtlwstrncpy(RTS_WCHAR* d, RTS_SIZE n, const RTS_WCHAR* s, RTS_SIZE c) {
  return WStrNCpy(d, n, s, c);
}
RTS_SIZE CMUtlwstrlen(const RTS_WCHAR* p) { return WLen(p); }
RTS_WCHAR* CMUtlwtolower(RTS_WCHAR* p) { return WCase(p, true); }
RTS_WCHAR* CMUtlwtoupper(RTS_WCHAR* p) { return WCase(p, false); }
RTS_RESULT CMUtlStrToW(const char* s, RTS_WCHAR* d, RTS_SIZE n) { return Widen(s, d, n); }
RTS_RESULT CMUtlWToStr(const RTS_WCHAR* s, char* d, RTS_SIZE n) { return Narrow(s, d, n); }
RTS_WCHAR* CMUtlwstrchr(const RTS_WCHAR* p, RTS_WCHAR w) { return WChr(p, w); }

int CMUtlcwstrcmp(const RTS_WCHAR* a, const RTS_WCHAR* b) { return WCmp(a, b, static_cast<RTS_SIZE>(-1)); }
RTS_RESULT CMUtlcwstrcpy(RTS_WCHAR* d, RTS_SIZE n, const RTS_WCHAR* s) { return WStrCpy(d, n, s); }
RTS_RESULT CMUtlcwstrcat(RTS_WCHAR* d, RTS_SIZE n, const RTS_WCHAR* s) { return WStrCat(d, n, s); }
RTS_RESULT CMUtlcwstrncpy(RTS_WCHAR* d, RTS_SIZE n, const RTS_WCHAR* s, RTS_SIZE c) {
  return WStrNCpy(d, n, s, c);
}
RTS_SIZE CMUtlcwstrlen(const RTS_WCHAR* p) { return WLen(p); }
RTS_WCHAR* CMUtlcwtolower(RTS_WCHAR* p) { return WCase(p, true); }
RTS_WCHAR* CMUtlcwtoupper(RTS_WCHAR* p) { return WCase(p, false); }
RTS_RESULT CMUtlStrToCW(const char* s, RTS_WCHAR* d, RTS_SIZE n) { return Widen(s, d, n); }
RTS_RESULT CMUtlCWToStr(const RTS_WCHAR* s, char* d, RTS_SIZE n) { return Narrow(s, d, n); }
RTS_WCHAR* CMUtlcwstrchr(const RTS_WCHAR* p, RTS_WCHAR w) { return WChr(p, w); }

RTS_RESULT CMDebugOut(const char* pszFormat, ...) {
  if (pISysOut != nullptr && pszFormat != nullptr) {
    va_list args;
    va_start(args, pszFormat);
    pISysOut->ISysOutVPrintf(pszFormat, args);
    va_end(args);
  }
  return ERR_FAILED;
}

/* IEC-callable wrappers. */

void cmutlstricmp(cmutlstricmp_struct* p) { p->CMUtlStrICmp = CMUtlStrICmp(p->psz1.get(), p->psz2.get()); }
void cmutlsafestrcpy(cmutlsafestrcpy_struct* p) {
  p->CMUtlSafeStrCpy = CMUtlSafeStrCpy(p->pszDest.get(), p->nDestSize, p->pszSrc.get());
}
void cmutlwstrcpy(cmutlwstrcpy_struct* p) {
  p->CMUtlwstrcpy = CMUtlwstrcpy(p->pwszDest.get(), p->nDestSize, p->pwszSrc.get());
}
void cmutlcwstrcpy(cmutlcwstrcpy_struct* p) {
  p->CMUtlcwstrcpy = CMUtlcwstrcpy(p->pwszDest.get(), p->nDestSize, p->pwszSrc.get());
}

/* Start-up self-checks. The sizes are those of this build; the table
 * form keeps each check's message beside it. */

static int CheckSize(int iInfo, int iActual, int iExpected, bool bAtLeast, const char* pszFormat) {
  bool ok = bAtLeast ? iActual >= iExpected : iActual == iExpected;
  if (!ok) CMLog(CM_LOG_ERROR, ERR_FAILED, iInfo, pszFormat, "CMBasicChecks", iActual, iExpected);
  return ok ? 1 : 0;
}

int CheckBasicTypes(void) {
  int ok = 1;
  ok &= CheckSize(51, sizeof(RTS_I8), 1, false, "<cmp>%s</cmp>: sizeof(RTS_I8) is <size>%d</size> instead of 1 byte");
  ok &= CheckSize(52, sizeof(RTS_I16), 2, false, "<cmp>%s</cmp>: sizeof(RTS_I16) is <size>%d</size> instead of 2 bytes");
  ok &= CheckSize(53, sizeof(RTS_I32), 4, false, "<cmp>%s</cmp>: sizeof(RTS_I32) is <size>%d</size> instead of 4 bytes");
  ok &= CheckSize(54, sizeof(RTS_UI8), 1, false, "<cmp>%s</cmp>: sizeof(RTS_UI8) is <size>%d</size> instead of 1 byte");
  ok &= CheckSize(55, sizeof(RTS_UI16), 2, false, "<cmp>%s</cmp>: sizeof(RTS_UI16) is <size>%d</size> instead of 2 bytes");
  ok &= CheckSize(56, sizeof(RTS_UI32), 4, false, "<cmp>%s</cmp>: sizeof(RTS_UI32) is <size>%d</size> instead of 4 bytes");
  ok &= CheckSize(57, sizeof(RTS_RESULT), 2, true, "<cmp>%s</cmp>: sizeof(RTS_RESULT) is <size>%d</size> instead of at least 2 bytes");
  ok &= CheckSize(58, sizeof(RTS_RESULT), 4, true, "<cmp>%s</cmp>: sizeof(RTS_RESULT) is <size>%d</size>, but it should be at least <size>%d</size> bytes");
  ok &= CheckSize(59, sizeof(RTS_WCHAR), 2, true, "<cmp>%s</cmp>: sizeof(RTS_WCHAR) is <size>%d</size> instead of 2 bytes");
  return ok;
}

// The store a value takes in memory in the runtime's data byte order
// (little-endian).
static void CMStoreLE(void* pDest, RTS_UI32 ulValue, int iBytes) {
  if (iBytes == 2) {
    RTS_UI16 v = static_cast<RTS_UI16>(ulValue);
    memcpy(pDest, &v, 2);
  } else {
    memcpy(pDest, &ulValue, 4);
  }
}
GLOBAL_SEAM_DEFINE_DEFAULT(CMNeighbours, m_pfnStoreLE, CMStoreLE, "component manager", 8);

int CheckSwapping(void) {
  static const struct {
    int iInfo;
    RTS_UI32 ulValue;
    int iBytes;
    RTS_UI8 expected[4];
    const char* pszFormat;
  } s_checks[] = {
      {60, 0xD372, 2, {0x72, 0xD3}, "<cmp>%s</cmp>: SWAP16u failed with values <swap>{%x, %x}</swap>"},
      {61, 0x5372, 2, {0x72, 0x53}, "<cmp>%s</cmp>: SWAP16s failed with values <swap>{%x, %x}</swap>"},
      {62, 0xD3725A86, 4, {0x86, 0x5A, 0x72, 0xD3}, "<cmp>%s</cmp>: SWAP32u failed with values <swap>{%x, %x, %x, %x}</swap>"},
      {63, 0xD3725A86, 4, {0x86, 0x5A, 0x72, 0xD3}, "<cmp>%s</cmp>: SWAP32s failed with values <swap>{%x, %x, %x, %x}</swap>"},
  };
  int ok = 1;
  for (const auto& c : s_checks) {
    RTS_UI8 area[4];
    memset(area, 0xCD, sizeof(area));
    CMNeighbours::m_pfnStoreLE(area, c.ulValue, c.iBytes);
    if (memcmp(area, c.expected, c.iBytes) == 0) continue;
    ok = 0;
    if (c.iBytes == 2)
      CMLog(CM_LOG_ERROR, ERR_FAILED, c.iInfo, c.pszFormat, "CMBasicChecks", area[0], area[1]);
    else
      CMLog(CM_LOG_ERROR, ERR_FAILED, c.iInfo, c.pszFormat, "CMBasicChecks", area[0], area[1],
            area[2], area[3]);
  }
  return ok;
}

int CMBasicChecks(void) { return CheckBasicTypes() == 1 && CheckSwapping() == 1 ? 1 : 0; }
