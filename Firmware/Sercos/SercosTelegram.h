#pragma once
// The entries of the telegram list the Sercos II chip walks in its
// dual-port RAM: the master data telegram (MDT), one acknowledge telegram
// (AT) per slave and the end marker (EM). Each entry owns one block of
// the RAM's allocator; its contents are built in the allocator's shadow,
// and the preparation links the entry to the next one, copies the block
// to the chip and marks the words the cyclic transfers copy.

#include <cstdint>

#include "Kel7AnyObjekt.h"

class CL_ErrorController;
class CL_SercosDPM;
class CL_SercosDPMBlock;
class CL_SercosHAL;

// Header words of every entry (the EM has only the first two).
enum : uint16_t {
  SERCOS_TEL_MISC = 0,
  SERCOS_TEL_TRT = 1,
  SERCOS_TEL_TLEN = 2,
  SERCOS_TEL_PT = 3,
  SERCOS_EM_TEND = 1,
};
// The entry kind in bits 14-15 of word 0.
enum : uint16_t {
  SERCOS_TEL_KIND_MASK = 0xC000,
  SERCOS_TEL_KIND_AT = 0x0000,
  SERCOS_TEL_KIND_MDT = 0x4000,
  SERCOS_TEL_KIND_EM = 0xC000,
};
// AT words: 4 the chip's error counter, 5 the container's MISC, 6 the
// ring position, 7 on the slave's data; the first two data words are the
// drive status word (bits 0 to 2 and 5 the service channel's) and the
// service info.
enum : uint16_t {
  SERCOS_AT_HEADER = SERCOS_TEL_MISC,
  SERCOS_AT_TIME = SERCOS_TEL_TRT,
  SERCOS_AT_NERR = 4,
  SERCOS_AT_DATA_MISC = 5,
  SERCOS_AT_POS = 6,
  SERCOS_AT_DATA = 7,
  SERCOS_AT_STATUS = 7,
  SERCOS_AT_SERVICE_INFO = 8,
};
// AT word 0: address in bits 0-7.
enum : uint16_t {
  SERCOS_AT_HDR_DMA = 0x100,
  SERCOS_AT_HDR_DBUF = 0x200,
  SERCOS_AT_HDR_VAL = 0x400,
  SERCOS_AT_HDR_ACHK = 0x800,
  SERCOS_AT_HDR_TCHK = 0x1000,
  SERCOS_AT_HDR_RERR = 0x2000,
};
// MDT word 0: address in bits 0-7, the transmit type in bits 11-12.
constexpr uint16_t SERCOS_MDT_HDR_EN_SHIFT = 11;
constexpr uint16_t SERCOS_MDT_HDR_EN_MASK = 0x1800;
// A slave's part of the MDT from its container offset o on: the
// container's MISC at o + 4, the drive control word (bits 0 to 5 and 12
// the service channel's) at o + 5, the service info at o + 6, the
// real-time data from o + 7 on.
enum : uint16_t {
  SERCOS_MDT_DATA = 4,
  SERCOS_MDT_CONTAINER_MISC = 4,
  SERCOS_MDT_CONTROL = 5,
  SERCOS_MDT_SERVICE_INFO = 6,
  SERCOS_MDT_REALTIME = 7,
};
// A data container's MISC word.
enum : uint16_t {
  SERCOS_DC_LEN_MASK = 0x03FF,
  SERCOS_DC_SVFL = 0x0400,
  SERCOS_DC_NVS_SHIFT = 11,
  SERCOS_DC_NVS_MASK = 0x3800,
  SERCOS_DC_SCMASTER = 0x4000,
  SERCOS_DC_LASTDC = 0x8000,
};

class CL_SercosTelegram : public CL_Kel7AnyObjekt {
 public:
  static constexpr int32_t kErrNoPreparation = -1;
  static constexpr int32_t kErrAlloc = -425;
  static constexpr int32_t kErrContainer = -411;
  static constexpr int kDebugModule = 5;
  static constexpr int kDebugSubmodule = 8;

  CL_SercosTelegram() = default;
  ~CL_SercosTelegram() override;
  CL_SercosTelegram(const CL_SercosTelegram&) = delete;
  CL_SercosTelegram& operator=(const CL_SercosTelegram&) = delete;

  // Allocates the entry's block of type lType (E_DPMBlockTypes): 0, or
  // -425 when it cannot be had (no block then).
  int32_t Init(CL_SercosHAL* pHAL, int32_t lType, uint16_t uwSize, CL_ErrorController* pErrorController);
  // Moves the entry into a block of the new size, the words up to the
  // smaller size kept: 0, or -425 with the old block kept.
  int32_t SetSize(int32_t lType, uint16_t uwSize);
  uint16_t GetSize() const { return static_cast<uint16_t>(m_uSize); }
  // Writes the entry's words, links it to pNext (null: the list's last
  // entry), copies it to the chip and marks its cyclic words; its DPM
  // index into *puwIndex when given. The base has no entry: index 0, -1.
  virtual int32_t PrepareTelegramProcessing(CL_SercosTelegram* pNext, uint16_t* puwIndex);
  virtual void Print() {}
  // uwCount words from the entry's word uwFirst on, read from the chip.
  void PrintData(uint16_t uwFirst, uint16_t uwCount);

  CL_SercosDPMBlock* GetDPMBlock() const { return m_pDPMBlock; }
  // The entry's first word in the RAM; 0 without a block.
  uint16_t GetIndex() const;
  // Checked word access on the shadow (entry-relative word numbers): a
  // word past the block or a missing block is reported by the allocator
  // and dropped, a read gives 0.
  uint16_t ReadWord(uint16_t uwWord) const;
  void WriteWord(uint16_t uwWord, uint16_t uwValue) const;

  CL_ErrorController* m_pErrorController = nullptr;
  CL_SercosHAL* m_pHAL = nullptr;
  CL_SercosDPMBlock* m_pDPMBlock = nullptr;
  uint32_t m_uSize = 0;

 protected:
  // The allocator, or null (reported) without one.
  CL_SercosDPM* DPM() const;
  // The whole block from the shadow to the chip, under the interrupt lock.
  void CopyToChip() const;
  // Word 3 points at pNext's block; without a next entry its pointer flag goes.
  void Link(CL_SercosTelegram* pNext) const;
  void PrintHeaderWord(const char* pcName, uint16_t uwWord, const char* pcUnit) const;
};

// The end marker: word 0 0xC000, word 1 the cycle's end time.
class CL_SercosEM : public CL_SercosTelegram {
 public:
  static constexpr uint16_t kWords = 2;
  int32_t Init(CL_SercosHAL* pHAL, CL_ErrorController* pErrorController);
  void SetTime(uint16_t uwTime) { m_uwTime = uwTime; }
  uint16_t GetTime() const { return m_uwTime; }
  int32_t PrepareTelegramProcessing(CL_SercosTelegram* pNext, uint16_t* puwIndex) override;
  void Print() override;

  uint16_t m_uwTime = 0;
};
