/*
 * Computes a 16-bit CRC and a 32-bit CRC in two forms. A computation runs init, update, finish,
 * and the caller carries the running value between the calls because nothing is stored here. Both
 * 32-bit forms share one register routine of the host layer and differ only in where they invert.
 * Thin wrappers offer these functions to IEC programs through argument records.
 */
#include "CmpChecksum.h"

#include "crc32Lib.h"

CMP_CM_STATICS

// Fed in by the 16-bit finish step.
static const RTS_UI8 s_aucMessageAugment[2] = {0, 0};

RTS_UI16 CRC16Init(void) { return 0xFFFF; }

// Bitwise, without a table: each data bit enters at bit 0.
RTS_UI16 CRC16Update(RTS_UI16 usCRC, const RTS_UI8* pData, RTS_UI32 ulSize) {
  if (pData == nullptr) return usCRC;
  RTS_UI32 reg = usCRC;
  for (RTS_UI32 i = 0; i < ulSize; i++) {
    RTS_UI8 by = pData[i];
    for (int bit = 7; bit >= 0; bit--) {
      // The outgoing bit is saved before the shift drops it, since it decides whether the
      // polynomial is applied. From 0xFFFF a zero data bit gives 0xFFFE, then 0xEFDF.
      RTS_UI32 top = reg & 0x8000u;
      reg = ((reg << 1) | ((by >> bit) & 1u)) & 0xFFFFu;
      if (top != 0) reg ^= 0x1021u;
    }
  }
  return static_cast<RTS_UI16>(reg);
}

// Sixteen zero bits push the last two data bytes through the register. With no data at all, 0xFFFF
// becomes 0x1D0F.
RTS_UI16 CRC16Finish(RTS_UI16 usCRC) {
  return CRC16Update(usCRC, s_aucMessageAugment, sizeof(s_aucMessageAugment));
}

RTS_UI32 CRC32Init(void) { return 0xFFFFFFFFu; }

// The register by each of the layer's two ways (the tests hold both
// against a bit-wise reference).
RTS_UI32 Crc32RegisterByTable(RTS_UI32 reg, const RTS_UI8* pData, RTS_UI32 ulSize) {
  return host::crc32RegisterByTable(reg, pData, ulSize);
}

RTS_UI32 Crc32RegisterByFold(RTS_UI32 reg, const RTS_UI8* pData, RTS_UI32 ulSize) {
  return host::crc32RegisterByFold(reg, pData, ulSize);
}

bool Crc32HasFold(void) { return host::crc32HasFold(); }

static RTS_UI32 Crc32Register(RTS_UI32 reg, const RTS_UI8* pData, RTS_UI32 ulSize) {
  return host::crc32Register(reg, pData, ulSize);
}

// Inverts at the end of every call: the standard CRC only over data
// passed in one call.
RTS_UI32 CRC32Update(RTS_UI32 ulCRC, const RTS_UI8* pData, RTS_UI32 ulSize) {
  return ~Crc32Register(ulCRC, pData, ulSize);
}

// Nothing is left to invert: CRC32Update has already done it.
RTS_UI32 CRC32Finish(RTS_UI32 ulCRC) { return ulCRC; }

// Returns the register uninverted, so the result can seed the next piece; CRC32Finish2 then
// inverts once.
RTS_UI32 CRC32Update2(RTS_UI32 ulCRC, const RTS_UI8* pData, RTS_UI32 ulSize) {
  return Crc32Register(ulCRC, pData, ulSize);
}

RTS_UI32 CRC32Finish2(RTS_UI32 ulCRC) { return ~ulCRC; }

static void crc32finish(crc32finish_struct* p) { p->CRC32Finish = CRC32Finish(p->ulValue); }
static void crc32init(crc32init_struct* p) { p->CRC32Init = CRC32Init(); }
// Arguments are read from the caller's record and the result goes into its last field.
static void crc32update(crc32update_struct* p) {
  p->CRC32Update = CRC32Update(p->ulCRC, p->pData.get(), p->ulSize);
}
static void crc16update(crc16update_struct* p) {
  p->CRC16Update = CRC16Update(p->usCRC, p->pData.get(), p->ulSize);
}
static void crc16init(crc16init_struct* p) { p->CRC16Init = CRC16Init(); }
static void crc32update2(crc32update2_struct* p) {
  p->CRC32Update2 = CRC32Update2(p->ulCRC, p->pData.get(), p->ulSize);
}
static void crc16finish(crc16finish_struct* p) { p->CRC16Finish = CRC16Finish(p->usCRC); }

static RTS_RESULT HookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

CMP_EXPORTS(CMPCHECKSUM_EXPORTS)
CMP_WRAPPER_CLASS(CCmpChecksum, ICmpChecksum, ITFID_ICmpChecksum, CMPCHECKSUM_ITF)
CMP_SINGLETON(CCmpChecksum, ICmpChecksum, CLASSID_CCmpChecksum)
CMP_VERSION(CMP_VERSION_CmpChecksum)
CMP_ENTRY(CmpChecksum, CMPID_CmpChecksum, CLASSID_CCmpChecksum)
