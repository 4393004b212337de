#pragma once
// The blocks of the Sercos II chip's dual-port RAM: an 11-word header,
// then the acknowledge telegrams of the slaves from the bottom up, the
// master data telegram and the end marker from the top down. The
// allocator keeps a shadow of the whole RAM; telegram contents are
// written and read there and copied to the chip block by block, or word
// by word for the words marked for the cyclic transfers. When a block
// does not fit, the blocks move together and the words that point at
// other blocks follow them.

#include <cstdint>
#include <list>
#include <memory>

#include "Kel7AnyObjekt.h"

class CL_ErrorController;

enum E_DPMBlockTypes : int32_t {
  DPM_BLOCK_AT = 0,
  DPM_BLOCK_MDT = 1,
  DPM_BLOCK_EM = 2,
};

// One flag per word of the RAM, a byte each.
class CL_BitSet {
 public:
  explicit CL_BitSet(uint32_t ulSize);
  void Set(uint32_t ul);
  void Clr(uint32_t ul);
  bool Get(uint32_t ul) const;
  void SetBlock(uint32_t ulFirst, uint32_t ulCount);
  void ClrBlock(uint32_t ulFirst, uint32_t ulCount);
  // Copies ulCount flags from ulSource to ulDest (the count cut to what
  // lies behind ulSource), overlap-safe.
  void CopyBlock(uint32_t ulDest, uint32_t ulSource, uint32_t ulCount);
  uint32_t Size() const { return m_ulSize; }

 private:
  uint32_t m_ulSize;
  std::unique_ptr<uint8_t[]> m_pucFlags;
};

class CL_SercosDPMBlock {
 public:
  E_DPMBlockTypes m_eType = DPM_BLOCK_AT;
  uint16_t m_uwIndex = 0;
  uint16_t m_uwSize = 0;
  uint16_t m_uwShift = 0;
  uint16_t m_uwId = 0;
};

// What one cycle's snapshot of the RAM holds for the monitor ring: the
// list pointer and the error counter from the chip, the low and the high
// area's first words from the shadow.
struct S_SercosDPMSnapshot {
  uint16_t uwCompt0;
  uint16_t uwNmsterr;
  uint16_t uwLowCount;
  const uint16_t* puwLow;
  uint16_t uwHighCount;
  const uint16_t* puwHigh;
};

struct CL_SercosDPMNeighbours {
  // The monitor ring's append (null until the monitor is built).
  static void (*m_pfnSercosMonitorAppend)(const S_SercosDPMSnapshot& rSnapshot);
};

class CL_SercosDPM : public CL_Kel7AnyObjekt {
 public:
  static constexpr int32_t kErrNoErrorController = -415;
  static constexpr int32_t kErrBadAlloc = -411;
  static constexpr int32_t kErrAccess = -475;
  static constexpr uint16_t kHeaderWords = 11;
  static constexpr uint16_t kWordNmsterr = 10;
  static constexpr uint16_t kMonitorWords = 512;
  static constexpr int kDebugModule = 5;
  static constexpr int kDebugSubmodule = 4;

  // Throws the integer -415 when the error controller cannot be made.
  CL_SercosDPM(uint16_t* puwDPM, uint16_t uwSize, CL_ErrorController* pHighPrio);
  ~CL_SercosDPM() override;
  CL_SercosDPM(const CL_SercosDPM&) = delete;
  CL_SercosDPM& operator=(const CL_SercosDPM&) = delete;

  virtual int GibLogAdr() { return 0; }
  void ResetDiag();

  CL_SercosDPMBlock* Alloc(int32_t lType, uint16_t uwSize);
  void FreeX(CL_SercosDPMBlock* pBlock);
  void Defragmentation();
  uint32_t FreeSpace() const;

  CL_SercosDPMBlock* FindDPMBlock(uint16_t uwIndex, bool bStartOnly);
  CL_SercosDPMBlock* IndexToDPMBlock(uint16_t uwIndex);
  CL_SercosDPMBlock* AddressToDPMBlock(const volatile void* pAddress);
  uint16_t DPMBlockToIndex(const CL_SercosDPMBlock* pBlock);
  uint16_t* DPMBlockToAddress(const CL_SercosDPMBlock* pBlock);
  volatile uint16_t* GetDPMAddress(uint16_t uwIndex);
  uint16_t* GetRAMAddress(uint16_t uwIndex);

  uint16_t Read(const CL_SercosDPMBlock* pBlock, uint16_t uwWord);
  void Write(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, uint16_t uwValue);
  void Set(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, uint16_t uwBits);
  void Clear(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, uint16_t uwBits);
  void MaskSet(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, uint16_t uwMask, uint16_t uwValue);
  void WritePointer(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, const CL_SercosDPMBlock* pTarget);
  void ClearBlock(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, uint16_t uwCount);
  void WriteBlock(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, const uint16_t* puwSource, uint16_t uwCount);
  void ReadBlock(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, uint16_t* puwDest, uint16_t uwCount);
  void MarkCopyToDPM(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, uint16_t uwCount);
  void MarkCopyToRAM(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, uint16_t uwCount);

  // The whole block between shadow and chip (the two further arguments
  // are not used).
  void RAMToDPM(const CL_SercosDPMBlock* pBlock, uint16_t = 0, uint16_t = 0);
  void DPMToRAM(const CL_SercosDPMBlock* pBlock, uint16_t = 0, uint16_t = 0);
  // The marked words: of the high area to the chip, of the low area back.
  void RAMToDPM();
  void DPMToRAM();
  uint16_t ReadDirect(uint16_t uwIndex);
  void WriteHeader(uint16_t uwIndex, uint16_t uwValue);

  void Show(bool bFlags);
  void PrintContent();
  void AppendToSercosMonitor();

  uint16_t GetSize() const { return m_uwSize; }
  uint16_t GetFreeLow() const { return m_uwFreeLow; }
  uint16_t GetFreeHigh() const { return m_uwFreeHigh; }
  bool IsPointer(uint16_t uwIndex) const { return m_pPointer && m_pPointer->Get(uwIndex); }
  bool IsCopyToDPM(uint16_t uwIndex) const { return m_pCopyToDPM && m_pCopyToDPM->Get(uwIndex); }
  bool IsCopyToRAM(uint16_t uwIndex) const { return m_pCopyToRAM && m_pCopyToRAM->Get(uwIndex); }

  CL_ErrorController* m_pErrorController = nullptr;
  uint16_t m_uwSize = 0;
  volatile uint16_t* m_puwDPM = nullptr;
  uint16_t* m_puwRAM = nullptr;

 private:
  bool BlockWord(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, const char* pcOperation);
  bool BlockRange(const CL_SercosDPMBlock* pBlock, uint16_t uwWord, uint16_t uwCount, const char* pcOperation);
  void Report(const char* pcText);
  void ReportIndex(uint32_t ulIndex);
  void ClearFlags(uint16_t uwFirst, uint16_t uwCount);
  void Fill(uint16_t uwFirst, uint32_t ulEnd, uint16_t uwValue);
  void Move(CL_SercosDPMBlock* pBlock, const char* pcArea);
  void CorrectPointers(CL_SercosDPMBlock* pBlock, const char* pcArea);

  std::unique_ptr<CL_BitSet> m_pPointer;
  std::unique_ptr<CL_BitSet> m_pCopyToRAM;
  std::unique_ptr<CL_BitSet> m_pCopyToDPM;
  uint16_t m_uwFreeLow = kHeaderWords;
  uint16_t m_uwFreeHigh = 0;
  std::list<CL_SercosDPMBlock*> m_LowBlocks;
  std::list<CL_SercosDPMBlock*> m_HighBlocks;
  uint32_t m_ulIdCounter = 0;
  std::unique_ptr<uint16_t[]> m_pOwnRAM;
};
