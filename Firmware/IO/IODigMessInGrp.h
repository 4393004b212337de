#pragma once
// The measuring-input group ("M_ING", 0x06010000) of a board whose I/O
// registers lie in the legacy register window: "Bit0_7", "Bit8_15" and
// "Bit0_15" read the window's 16-bit measuring-input word. Nothing in the
// system creates it; the current board brings its own group.

#include <cstdint>

#include "IOGBase.h"

class CL_Kel7Uint8Par;
class CL_Kel7Uint16Par;

class CL_IODigMessInGrp : public CL_IOGInGrp {
 public:
  static constexpr int32_t kLogAdr = 0x06010000;
  static constexpr int32_t kTyp = 0x06000000;
  static constexpr int32_t kParAnzahl = 19;
  static constexpr int32_t kParBit07 = 1;
  static constexpr int32_t kParBit815 = 2;
  static constexpr int32_t kParBit015 = 3;
  // The measuring-input word, offset in the window.
  static constexpr uint32_t kRegMessIn = 0x7C0A;

  // Sets g_pIODigMessInGrp.
  CL_IODigMessInGrp();
  ~CL_IODigMessInGrp() override;

  int32_t LeseInGrpParBit07(void* pBuffer);
  int32_t LeseInGrpParBit815(void* pBuffer);
  int32_t LeseInGrpParBit015(void* pBuffer);

 private:
  CL_Kel7Uint8Par* m_pBit07 = nullptr;
  CL_Kel7Uint8Par* m_pBit815 = nullptr;
  CL_Kel7Uint16Par* m_pBit015 = nullptr;
};

extern CL_IODigMessInGrp* g_pIODigMessInGrp;
