#pragma once
// Runtime settings: integer, 8-bit and 16-bit string values by section
// and key, kept in ini files loaded whole into memory and written back
// after every change. Service group 6 and the settg* IEC functions reach
// the same store.

#include "Addr32.h"
#include "CmpBinTagUtil.h"
#include "CmpItf.h"

#define CMPID_CmpSettings 26
#define CLASSID_CCmpSettings 28
#define ITFID_ICmpSettings 8
#define CMP_VERSION_CmpSettings 0x03040300

// Service group of the settings service.
#define SRV_GROUP_SETTINGS 6

#define CMPSETTINGS_API(X)                                                                   \
  X(RTS_RESULT, SettgSetDatabaseName, (const char* pszName), (pszName))                      \
  X(RTS_RESULT, SettgSetOptions, (int iOptions), (iOptions))                                 \
  X(int, SettgIsOptionSplitDatabases, (void), ())                                            \
  X(RTS_RESULT, SettgGetIntValue,                                                            \
    (const char* pszSection, const char* pszKey, RTS_I32* piValue, int iDefault,             \
     int bCached),                                                                           \
    (pszSection, pszKey, piValue, iDefault, bCached))                                        \
  X(RTS_RESULT, SettgSetIntValue,                                                            \
    (const char* pszSection, const char* pszKey, RTS_I32 iValue, int iBase),                 \
    (pszSection, pszKey, iValue, iBase))                                                     \
  X(RTS_RESULT, SettgGetStringValue,                                                         \
    (const char* pszSection, const char* pszKey, char* pszValue, int* piLen,                 \
     const char* pszDefault, int bCached),                                                   \
    (pszSection, pszKey, pszValue, piLen, pszDefault, bCached))                              \
  X(RTS_RESULT, SettgSetStringValue,                                                         \
    (const char* pszSection, const char* pszKey, const char* pszValue, int iLen),            \
    (pszSection, pszKey, pszValue, iLen))                                                    \
  X(RTS_RESULT, SettgGetWStringValue,                                                        \
    (const char* pszSection, const char* pszKey, RTS_WCHAR* pwszValue, int* piLen,           \
     const RTS_WCHAR* pwszDefault, int bCached),                                             \
    (pszSection, pszKey, pwszValue, piLen, pwszDefault, bCached))                            \
  X(RTS_RESULT, SettgSetWStringValue,                                                        \
    (const char* pszSection, const char* pszKey, const RTS_WCHAR* pwszValue, int iLenMax),   \
    (pszSection, pszKey, pwszValue, iLenMax))                                                \
  X(RTS_RESULT, SettgRemoveKey, (const char* pszSection, const char* pszKey),                \
    (pszSection, pszKey))

CMP_DECLARE_API(CMPSETTINGS_API)
CMP_DECLARE_ITF(ICmpSettings, CMPSETTINGS_API)
CMP_DECLARE_ENTRY(CmpSettings)

// Grows with every change of what a lookup may find (a value set or
// removed, a file loaded, refreshed or dropped, the options), so a caller
// may keep what it read until the count moves.
RTS_UI32 SettgChangeCount(void);

// IEC-callable wrappers: the C function's arguments as 32-bit fields in
// order, then its result.
typedef struct {
  Ptr32<const char> pszSection;
  Ptr32<const char> pszKey;
  RTS_RESULT SettgRemoveKey;
} settgremovekey_struct;

typedef struct {
  Ptr32<const char> pszSection;
  Ptr32<const char> pszKey;
  Ptr32<const RTS_WCHAR> pwszValue;
  RTS_I32 iLenMax;
  RTS_RESULT SettgSetWStringValue;
} settgsetwstringvalue_struct;

typedef struct {
  Ptr32<const char> pszSection;
  Ptr32<const char> pszKey;
  Ptr32<RTS_WCHAR> pwszValue;
  Ptr32<RTS_I32> piLen;
  Ptr32<const RTS_WCHAR> pwszDefault;
  RTS_I32 bCached;
  RTS_RESULT SettgGetWStringValue;
} settggetwstringvalue_struct;

typedef struct {
  Ptr32<const char> pszSection;
  Ptr32<const char> pszKey;
  Ptr32<const char> pszValue;
  RTS_I32 iLen;
  RTS_RESULT SettgSetStringValue;
} settgsetstringvalue_struct;

typedef struct {
  Ptr32<const char> pszSection;
  Ptr32<const char> pszKey;
  Ptr32<char> pszValue;
  Ptr32<RTS_I32> piLen;
  Ptr32<const char> pszDefault;
  RTS_I32 bCached;
  RTS_RESULT SettgGetStringValue;
} settggetstringvalue_struct;

typedef struct {
  Ptr32<const char> pszSection;
  Ptr32<const char> pszKey;
  RTS_I32 iValue;
  RTS_I32 iBase;
  RTS_RESULT SettgSetIntValue;
} settgsetintvalue_struct;

typedef struct {
  Ptr32<const char> pszSection;
  Ptr32<const char> pszKey;
  Ptr32<RTS_I32> piValue;
  RTS_I32 iDefault;
  RTS_I32 bCached;
  RTS_RESULT SettgGetIntValue;
} settggetintvalue_struct;

static_assert(sizeof(settggetstringvalue_struct) == 28, "IEC record of settggetstringvalue");
static_assert(sizeof(settggetintvalue_struct) == 24, "IEC record of settggetintvalue");

// Registered in this order; 0: no signature check, no version.
#define CMPSETTINGS_EXPORTS(E)   \
  E(settgremovekey, 0, 0)        \
  E(settgsetwstringvalue, 0, 0)  \
  E(settggetwstringvalue, 0, 0)  \
  E(settgsetstringvalue, 0, 0)   \
  E(settggetstringvalue, 0, 0)   \
  E(settgsetintvalue, 0, 0)      \
  E(settggetintvalue, 0, 0)

// The handler of service group 6, registered with the service server.
RTS_RESULT SettingsServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag,
                                  PROTOCOL_DATA_UNIT pduData, PROTOCOL_DATA_UNIT pduSendBuffer);
