#pragma once
// MD5 message digest (RFC 1321) of a byte buffer, as 32 lower-case
// hexadecimal characters. Keeps no state between calls.

#include "CmpItf.h"

#define CMPID_CmpCryptMD5 106
#define CLASSID_CCmpCryptMD5 69
#define ITFID_ICmpCryptMD5 68
#define CMP_VERSION_CmpCryptMD5 0x03040300

// Text form: 32 digits and the terminating zero.
#define CRYPTMD5_TEXT_SIZE 33

#define CMPCRYPTMD5_API(X)                                                                  \
  X(RTS_RESULT, CryptMD5Calculate,                                                          \
    (const RTS_UI8* pData, RTS_I32 lDataLen, char* pszBuffer, RTS_I32 lBufferSize),        \
    (pData, lDataLen, pszBuffer, lBufferSize))

CMP_DECLARE_API(CMPCRYPTMD5_API)
CMP_DECLARE_ITF(ICmpCryptMD5, CMPCRYPTMD5_API)
CMP_DECLARE_ENTRY(CmpCryptMD5)

// The 16 digest bytes themselves.
void CryptMD5Digest(const void* pData, RTS_SIZE len, RTS_UI8 digest[16]);

// The incremental form: Init, Update as often as needed, Final once.
struct CRYPTMD5_CONTEXT {
  RTS_UI32 state[4];
  RTS_UI32 count[2];  // bits added, low word first
  RTS_UI8 buffer[64];
};
void CryptMD5Init(CRYPTMD5_CONTEXT* pCtx);
void CryptMD5Update(CRYPTMD5_CONTEXT* pCtx, const void* pData, RTS_SIZE len);
void CryptMD5Final(CRYPTMD5_CONTEXT* pCtx, RTS_UI8 digest[16]);
