#pragma once
// The Sercos II ring controller chip, a SERCON410B or a SERCON816, as the
// master reaches it: a window of 16-bit registers and the dual-port RAM
// that holds the telegrams. The layer finds out which chip is fitted, how
// large its dual-port RAM is and how fast it may run, and owns the RAM's
// block allocator. Without a chip it lays plain memory in place of both
// windows, so that the master runs against a simulated chip. Every access
// is one 16-bit access through the register layer.

#include <cstdint>

#include "Kel7AnyObjekt.h"
#include "UserError.h"

class CL_ErrorController;
class CL_SercosDPM;

// The two user errors of the Sercos II classes (diagnosis 213): bit 0 a
// numeric code, bit 1 a short text.
extern const UserError ERROR_SERCOS2_HAL[32];

// The chip's registers the master uses, by index (register n is the word
// at byte offset 2 n of the window).
enum : uint16_t {
  SERCON_REG_ID = 0,
  SERCON_REG_MISC0 = 1,
  SERCON_REG_RING = 2,
  SERCON_REG_CONTROL = 3,
  SERCON_REG_INT04 = 4,
  SERCON_REG_INT05 = 5,
  SERCON_REG_INTEN0 = 6,
  SERCON_REG_INTEN1 = 7,
  SERCON_REG_PHASE = 10,
  SERCON_REG_ADDRESS = 11,
  SERCON_REG_CYCLE = 12,
  SERCON_REG_MCLK = 14,
  SERCON_REG_TSCYC0 = 15,
  SERCON_REG_RINGDELAY = 17,
  SERCON_REG_TBITDELAY = 19,
  SERCON_REG_MSTWIN1 = 21,
  SERCON_REG_MSTWIN2 = 22,
  SERCON_REG_JTRDEL1 = 24,
  SERCON_REG_JTRDEL2 = 25,
  SERCON_REG_ATEND = 26,
  SERCON_REG_DIVCLKSTART = 30,
  SERCON_REG_DIVCLKPERIOD = 31,
  SERCON_REG_DIVCLKCOUNT = 32,
  SERCON_REG_ID816 = 128,
};

// m_l816MaxBaudrate: 8 and 16 MBd allowed, or at most 4 MBd.
enum : int32_t {
  SERCON816MAXBAUDRATE_4MB = 0,
  SERCON816MAXBAUDRATE_16MB = 1,
};

class CL_SercosHAL : public CL_Kel7AnyObjekt {
 public:
  static constexpr int32_t kErrNoErrorController = -415;
  static constexpr int32_t kErrRegister = -411;
  static constexpr int32_t kErrBadAlloc = -467;
  // The highest register index of the map; a higher one is refused.
  static constexpr uint16_t kLastRegister = SERCON_REG_ID816;
  static constexpr int kDebugModule = 5;
  static constexpr int kDebugSubmodule = 5;
  // Chip types.
  static constexpr int32_t kNoChip = 0;
  static constexpr int32_t kSercon410B = 1;
  static constexpr int32_t kSercon816 = 2;
  static constexpr int32_t kUndecided = 3;

  // Either base may be null: then the layer simulates the chip. Throws
  // the integer -415 when its error controller cannot be made.
  CL_SercosHAL(uint16_t* puwRegisterBase, uint16_t* puwDPMBase, CL_ErrorController* pHighPrio);
  ~CL_SercosHAL() override;
  CL_SercosHAL(const CL_SercosHAL&) = delete;
  CL_SercosHAL& operator=(const CL_SercosHAL&) = delete;

  virtual int GibLogAdr() { return 0; }

  uint16_t ReadRegister(uint16_t uwIndex);
  void WriteRegister(uint16_t uwIndex, uint16_t uwValue);
  void SetRegister(uint16_t uwIndex, uint16_t uwBits);
  void ClearRegister(uint16_t uwIndex, uint16_t uwBits);
  void Show(bool bFlags);
  void ResetDiag();
  // Whether the chip may run at lMBd (2, 4, 8, 16): 2 and 4 always, 8 and
  // 16 only on a SERCON816 that is not limited by its clock.
  bool BaudrateAllowed(int32_t lMBd) const;

  CL_ErrorController* m_pErrorController = nullptr;
  uint16_t* m_puwRegisterBaseAddress = nullptr;
  int32_t m_lChipType = kUndecided;
  int32_t m_l816MaxBaudrate = SERCON816MAXBAUDRATE_4MB;
  CL_SercosDPM* m_pDPM = nullptr;

 private:
  // The register's address, or null (reported for sOperation) when the
  // layer has no window or the index lies beyond the map.
  volatile uint16_t* Register(uint16_t uwIndex, const char* pcOperation);

  // The blocks the layer made in place of a missing chip.
  uint16_t* m_puwOwnRegisters = nullptr;
  uint16_t* m_puwOwnDPM = nullptr;
};
