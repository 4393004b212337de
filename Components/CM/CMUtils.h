#pragma once
// The component manager's bounded string, wide-string, number and GUID
// functions, which components use instead of the C library where lengths
// must be bounded; also reached through ICMUtils (class 1, interface 42).

#include "Addr32.h"
#include "CmpItf.h"

#define ITFID_ICMUtils 42
#define ITFID_ICmpMgrBasicChecks 43

typedef struct tagRTS_GUID {
  RTS_UI32 Data1;
  RTS_UI16 Data2;
  RTS_UI16 Data3;
  RTS_UI8 Data4[8];
} RTS_GUID;
static_assert(sizeof(RTS_GUID) == 16, "GUID layout");

// Slot order of ICMUtils (and of the tail of ICM).
#define CMUTILS_API(X)                                                                      \
  X(char*, CMUtlSkipWhiteSpace, (char* psz), (psz))                                         \
  X(char*, CMUtlLtoa, (RTS_I32 lValue, char* pszBuffer, RTS_SIZE nBufferSize, int iRadix,   \
                       RTS_RESULT* pResult),                                                \
    (lValue, pszBuffer, nBufferSize, iRadix, pResult))                                      \
  X(char*, CMUtlUltoa, (RTS_UI32 ulValue, char* pszBuffer, RTS_SIZE nBufferSize,            \
                        int iRadix, RTS_RESULT* pResult),                                   \
    (ulValue, pszBuffer, nBufferSize, iRadix, pResult))                                     \
  X(char*, CMUtlStrRChr, (char* pszStart, char* pszSearchPos, char c),                      \
    (pszStart, pszSearchPos, c))                                                            \
  X(int, CMUtlStrICmp, (const char* psz1, const char* psz2), (psz1, psz2))                  \
  X(int, CMUtlStrNICmp, (const char* psz1, const char* psz2, RTS_SIZE n), (psz1, psz2, n))  \
  X(char*, CMUtlStrIStr, (char* pszText, const char* pszPattern), (pszText, pszPattern))    \
  X(char*, CMUtlStrlwr, (char* psz), (psz))                                                 \
  X(char*, CMUtlStrupr, (char* psz), (psz))                                                 \
  X(RTS_RESULT, CMUtlSafeStrCpy, (char* pszDest, RTS_SIZE nDestSize, const char* pszSrc),   \
    (pszDest, nDestSize, pszSrc))                                                           \
  X(RTS_RESULT, CMUtlSafeStrCpy2,                                                           \
    (char* pszDest, RTS_SIZE nDestSize, const char* pszSrc, RTS_UI32 ulOption),             \
    (pszDest, nDestSize, pszSrc, ulOption))                                                 \
  X(RTS_SIZE, CMUtlStrLen, (const char* psz), (psz))                                        \
  X(char*, CMUtlStrToLower, (char* psz), (psz))                                             \
  X(char*, CMUtlStrToUpper, (char* psz), (psz))                                             \
  X(RTS_RESULT, CMUtlSafeMemCpy,                                                            \
    (void* pDest, RTS_SIZE nDestSize, const void* pSrc, RTS_SIZE nCount),                   \
    (pDest, nDestSize, pSrc, nCount))                                                       \
  X(RTS_RESULT, CMUtlGUIDToString, (const RTS_GUID* pGuid, char* pszBuffer,                 \
                                    RTS_SIZE nBufferSize),                                  \
    (pGuid, pszBuffer, nBufferSize))                                                        \
  X(int, CMUtlwstrcmp, (const RTS_WCHAR* pwsz1, const RTS_WCHAR* pwsz2), (pwsz1, pwsz2))    \
  X(int, CMUtlwstrncmp, (const RTS_WCHAR* pwsz1, const RTS_WCHAR* pwsz2, RTS_SIZE n),       \
    (pwsz1, pwsz2, n))                                                                      \
  X(RTS_RESULT, CMUtlwstrcpy, (RTS_WCHAR* pwszDest, RTS_SIZE nDestSize,                     \
                               const RTS_WCHAR* pwszSrc),                                   \
    (pwszDest, nDestSize, pwszSrc))                                                         \
  X(RTS_RESULT, CMUtlwstrcat, (RTS_WCHAR* pwszDest, RTS_SIZE nDestSize,                     \
                               const RTS_WCHAR* pwszSrc),                                   \
    (pwszDest, nDestSize, pwszSrc))                                                         \
  X(RTS_RESULT, CMUtlwstrncpy, (RTS_WCHAR* pwszDest, RTS_SIZE nDestSize,                    \
                                const RTS_WCHAR* pwszSrc, RTS_SIZE nCount),                 \
    (pwszDest, nDestSize, pwszSrc, nCount))                                                 \
  X(RTS_SIZE, CMUtlwstrlen, (const RTS_WCHAR* pwsz), (pwsz))                                \
  X(RTS_WCHAR*, CMUtlwtolower, (RTS_WCHAR* pwsz), (pwsz))                                   \
  X(RTS_WCHAR*, CMUtlwtoupper, (RTS_WCHAR* pwsz), (pwsz))                                   \
  X(RTS_RESULT, CMUtlStrToW, (const char* pszSrc, RTS_WCHAR* pwszDest, RTS_SIZE nDestSize), \
    (pszSrc, pwszDest, nDestSize))                                                          \
  X(RTS_RESULT, CMUtlWToStr, (const RTS_WCHAR* pwszSrc, char* pszDest, RTS_SIZE nDestSize), \
    (pwszSrc, pszDest, nDestSize))                                                          \
  X(RTS_WCHAR*, CMUtlwstrchr, (const RTS_WCHAR* pwsz, RTS_WCHAR w), (pwsz, w))              \
  X(int, CMUtlcwstrcmp, (const RTS_WCHAR* pwsz1, const RTS_WCHAR* pwsz2), (pwsz1, pwsz2))   \
  X(RTS_RESULT, CMUtlcwstrcpy, (RTS_WCHAR* pwszDest, RTS_SIZE nDestSize,                    \
                                const RTS_WCHAR* pwszSrc),                                  \
    (pwszDest, nDestSize, pwszSrc))                                                         \
  X(RTS_RESULT, CMUtlcwstrcat, (RTS_WCHAR* pwszDest, RTS_SIZE nDestSize,                    \
                                const RTS_WCHAR* pwszSrc),                                  \
    (pwszDest, nDestSize, pwszSrc))                                                         \
  X(RTS_RESULT, CMUtlcwstrncpy, (RTS_WCHAR* pwszDest, RTS_SIZE nDestSize,                   \
                                 const RTS_WCHAR* pwszSrc, RTS_SIZE nCount),                \
    (pwszDest, nDestSize, pwszSrc, nCount))                                                 \
  X(RTS_SIZE, CMUtlcwstrlen, (const RTS_WCHAR* pwsz), (pwsz))                               \
  X(RTS_WCHAR*, CMUtlcwtolower, (RTS_WCHAR* pwsz), (pwsz))                                  \
  X(RTS_WCHAR*, CMUtlcwtoupper, (RTS_WCHAR* pwsz), (pwsz))                                  \
  X(RTS_RESULT, CMUtlStrToCW, (const char* pszSrc, RTS_WCHAR* pwszDest,                     \
                               RTS_SIZE nDestSize),                                         \
    (pszSrc, pwszDest, nDestSize))                                                          \
  X(RTS_RESULT, CMUtlCWToStr, (const RTS_WCHAR* pwszSrc, char* pszDest,                     \
                               RTS_SIZE nDestSize),                                         \
    (pwszSrc, pszDest, nDestSize))                                                          \
  X(RTS_WCHAR*, CMUtlcwstrchr, (const RTS_WCHAR* pwsz, RTS_WCHAR w), (pwsz, w))

CMP_DECLARE_API(CMUTILS_API)
CMP_DECLARE_ITF(ICMUtils, CMUTILS_API)

// Not in the interface: prints through console output when it is there.
RTS_RESULT CMDebugOut(const char* pszFormat, ...);

// Start-up self-checks: 1 when the fixed-size types and the data byte
// order are what the runtime assumes, else 0 (each failure logged).
int CMBasicChecks(void);
int CheckBasicTypes(void);
int CheckSwapping(void);

// IEC-callable wrappers: arguments as 32-bit fields in order, then the
// result.
typedef struct {
  Ptr32<const char> psz1;
  Ptr32<const char> psz2;
  RTS_I32 CMUtlStrICmp;
} cmutlstricmp_struct;

typedef struct {
  Ptr32<char> pszDest;
  RTS_UI32 nDestSize;
  Ptr32<const char> pszSrc;
  RTS_RESULT CMUtlSafeStrCpy;
} cmutlsafestrcpy_struct;

typedef struct {
  Ptr32<RTS_WCHAR> pwszDest;
  RTS_UI32 nDestSize;
  Ptr32<const RTS_WCHAR> pwszSrc;
  RTS_RESULT CMUtlwstrcpy;
} cmutlwstrcpy_struct;

typedef struct {
  Ptr32<RTS_WCHAR> pwszDest;
  RTS_UI32 nDestSize;
  Ptr32<const RTS_WCHAR> pwszSrc;
  RTS_RESULT CMUtlcwstrcpy;
} cmutlcwstrcpy_struct;

void cmutlstricmp(cmutlstricmp_struct* p);
void cmutlsafestrcpy(cmutlsafestrcpy_struct* p);
void cmutlwstrcpy(cmutlwstrcpy_struct* p);
void cmutlcwstrcpy(cmutlcwstrcpy_struct* p);
