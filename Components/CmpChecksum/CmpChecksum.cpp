#include "CmpChecksum.h"

CMP_CM_STATICS

// Reflected CRC-32 table (polynomial 0x04C11DB7, reflected 0xEDB88320),
// built by the compiler: nothing is computed at start.
// Seven more tables give the register after 2 to 8 bytes at once: whole
// files are checked on every transfer.
struct Crc32Table {
  RTS_UI32 aul[256];
  RTS_UI32 aulBy[7][256];
};
static constexpr Crc32Table MakeCrc32Table() {
  Crc32Table t{};
  for (RTS_UI32 i = 0; i < 256; i++) {
    RTS_UI32 c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
    t.aul[i] = c;
  }
  for (RTS_UI32 i = 0; i < 256; i++) {
    RTS_UI32 c = t.aul[i];
    for (int s = 0; s < 7; s++) {
      c = (c >> 8) ^ t.aul[c & 0xFFu];
      t.aulBy[s][i] = c;
    }
  }
  return t;
}
static constexpr Crc32Table s_aulCrc32Table = MakeCrc32Table();
static_assert(s_aulCrc32Table.aul[1] == 0x77073096u, "CRC-32 table");
static_assert(s_aulCrc32Table.aul[255] == 0x2D02EF8Du, "CRC-32 table");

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
      RTS_UI32 top = reg & 0x8000u;
      reg = ((reg << 1) | ((by >> bit) & 1u)) & 0xFFFFu;
      if (top != 0) reg ^= 0x1021u;
    }
  }
  return static_cast<RTS_UI16>(reg);
}

RTS_UI16 CRC16Finish(RTS_UI16 usCRC) {
  return CRC16Update(usCRC, s_aucMessageAugment, sizeof(s_aucMessageAugment));
}

RTS_UI32 CRC32Init(void) { return 0xFFFFFFFFu; }

static RTS_UI32 Crc32Register(RTS_UI32 reg, const RTS_UI8* pData, RTS_UI32 ulSize) {
  if (pData == nullptr) return reg;
  const Crc32Table& t = s_aulCrc32Table;
  RTS_UI32 i = 0;
  for (; i + 8 <= ulSize; i += 8) {
    const RTS_UI8* p = pData + i;
    RTS_UI32 lo = reg ^ (static_cast<RTS_UI32>(p[0]) | static_cast<RTS_UI32>(p[1]) << 8 |
                         static_cast<RTS_UI32>(p[2]) << 16 | static_cast<RTS_UI32>(p[3]) << 24);
    reg = t.aulBy[6][lo & 0xFFu] ^ t.aulBy[5][(lo >> 8) & 0xFFu] ^ t.aulBy[4][(lo >> 16) & 0xFFu] ^
          t.aulBy[3][lo >> 24] ^ t.aulBy[2][p[4]] ^ t.aulBy[1][p[5]] ^ t.aulBy[0][p[6]] ^ t.aul[p[7]];
  }
  for (; i < ulSize; i++) reg = t.aul[(reg ^ pData[i]) & 0xFFu] ^ (reg >> 8);
  return reg;
}

// Inverts at the end of every call: the standard CRC only over data
// passed in one call.
RTS_UI32 CRC32Update(RTS_UI32 ulCRC, const RTS_UI8* pData, RTS_UI32 ulSize) {
  return ~Crc32Register(ulCRC, pData, ulSize);
}

RTS_UI32 CRC32Finish(RTS_UI32 ulCRC) { return ulCRC; }

RTS_UI32 CRC32Update2(RTS_UI32 ulCRC, const RTS_UI8* pData, RTS_UI32 ulSize) {
  return Crc32Register(ulCRC, pData, ulSize);
}

RTS_UI32 CRC32Finish2(RTS_UI32 ulCRC) { return ~ulCRC; }

static void crc32finish(crc32finish_struct* p) { p->CRC32Finish = CRC32Finish(p->ulValue); }
static void crc32init(crc32init_struct* p) { p->CRC32Init = CRC32Init(); }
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
