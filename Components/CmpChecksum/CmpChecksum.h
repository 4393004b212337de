#pragma once
// Checksums: the 16-bit CRC (polynomial 0x1021, not reflected) and the
// 32-bit CRC of zlib in two forms. The caller holds the running value;
// the component keeps nothing per computation.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_CmpChecksum 11
#define CLASSID_CCmpChecksum 11
#define ITFID_ICmpChecksum 33
#define CMP_VERSION_CmpChecksum 0x03040300

// Callers call the functions directly; the interface has only IBase.
#define CMPCHECKSUM_API(X)                                                              \
  X(RTS_UI16, CRC16Init, (void), ())                                                    \
  X(RTS_UI16, CRC16Update, (RTS_UI16 usCRC, const RTS_UI8* pData, RTS_UI32 ulSize),     \
    (usCRC, pData, ulSize))                                                             \
  X(RTS_UI16, CRC16Finish, (RTS_UI16 usCRC), (usCRC))                                   \
  X(RTS_UI32, CRC32Init, (void), ())                                                    \
  X(RTS_UI32, CRC32Update, (RTS_UI32 ulCRC, const RTS_UI8* pData, RTS_UI32 ulSize),     \
    (ulCRC, pData, ulSize))                                                             \
  X(RTS_UI32, CRC32Finish, (RTS_UI32 ulCRC), (ulCRC))                                   \
  X(RTS_UI32, CRC32Update2, (RTS_UI32 ulCRC, const RTS_UI8* pData, RTS_UI32 ulSize),    \
    (ulCRC, pData, ulSize))                                                             \
  X(RTS_UI32, CRC32Finish2, (RTS_UI32 ulCRC), (ulCRC))

#define CMPCHECKSUM_ITF(X)

CMP_DECLARE_API(CMPCHECKSUM_API)
CMP_DECLARE_ITF(ICmpChecksum, CMPCHECKSUM_ITF)
CMP_DECLARE_ENTRY(CmpChecksum)

// IEC-callable wrappers: the arguments in order, then the result.
typedef struct {
  RTS_UI32 ulValue;
  RTS_UI32 CRC32Finish;
} crc32finish_struct;

typedef struct {
  RTS_UI32 CRC32Init;
} crc32init_struct;

typedef struct {
  RTS_UI32 ulCRC;
  Ptr32<const RTS_UI8> pData;
  RTS_UI32 ulSize;
  RTS_UI32 CRC32Update;
} crc32update_struct;

typedef struct {
  RTS_UI16 usCRC;
  Ptr32<const RTS_UI8> pData;
  RTS_UI32 ulSize;
  RTS_UI16 CRC16Update;
} crc16update_struct;

typedef struct {
  RTS_UI16 CRC16Init;
} crc16init_struct;

typedef struct {
  RTS_UI32 ulCRC;
  Ptr32<const RTS_UI8> pData;
  RTS_UI32 ulSize;
  RTS_UI32 CRC32Update2;
} crc32update2_struct;

typedef struct {
  RTS_UI16 usCRC;
  RTS_UI16 CRC16Finish;
} crc16finish_struct;

static_assert(sizeof(crc32update_struct) == 16, "IEC record of crc32update");
static_assert(sizeof(crc16update_struct) == 16, "IEC record of crc16update");
static_assert(offsetof(crc16update_struct, pData) == 4, "IEC record of crc16update");
static_assert(offsetof(crc16update_struct, CRC16Update) == 12, "IEC record of crc16update");
static_assert(sizeof(crc16finish_struct) == 4, "IEC record of crc16finish");

// Registered in this order, each with the checksum of its declaration.
#define CMPCHECKSUM_EXPORTS(E)             \
  E(crc32finish, 0x4BF5AEF0, 0x03030000)   \
  E(crc32init, 0x4847BC72, 0x03030000)     \
  E(crc32update, 0x832DED01, 0x03030000)   \
  E(crc16update, 0xA9951AFD, 0x03030000)   \
  E(crc16init, 0xED70411E, 0x03030000)     \
  E(crc32update2, 0x3135AD44, 0x03030000)  \
  E(crc16finish, 0x614D590C, 0x03030000)

// The 32-bit register (no inversions) by each of the two ways the
// component has; CRC32Update2 takes the faster one the processor offers.
// Named for the tests, which hold both against a bit-wise reference.
RTS_UI32 Crc32RegisterByTable(RTS_UI32 reg, const RTS_UI8* pData, RTS_UI32 ulSize);
RTS_UI32 Crc32RegisterByFold(RTS_UI32 reg, const RTS_UI8* pData, RTS_UI32 ulSize);
// Whether the processor multiplies carry-less (else the fold is the table).
bool Crc32HasFold(void);
