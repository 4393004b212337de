#pragma once
// The Sercos II chip's access, to which the master binds each slave: the
// chip's dual-port memory (16-bit words) and where its telegrams lie in
// it: one AT block per slave index, the MDT block holding every slave's
// data. The master lays the blocks out when it prepares its telegram
// processing; a block that does not lie inside the memory is refused.

#include <cstdint>

#include "SercosDPMWords.h"

class CL_ErrorController;

class CL_SercosHALStandIn {
 public:
  CL_SercosHALStandIn(uint16_t* puwDPM, uint32_t ulWords, CL_ErrorController* pErrorContr);

  uint16_t* GetDPM() const { return m_puwDPM; }
  uint32_t GetDPMWords() const { return m_ulWords; }
  CL_ErrorController* GetErrorController() const { return m_pErrorContr; }

  // ulCount AT blocks of ulWordsPerAT words each from word ulFirst on;
  // false (nothing changed) when they would not lie inside the memory.
  bool SetATArea(uint32_t ulFirst, uint32_t ulWordsPerAT, uint32_t ulCount);
  // The MDT block: ulWords words from word ulFirst on; false as above.
  bool SetMDTArea(uint32_t ulFirst, uint32_t ulWords);
  // The AT block of slave index lIndex (0 ..): false past the AT area.
  bool GetATBlock(int32_t lIndex, S_SercosDPMBlock* pBlock) const;
  // The MDT block; an empty block before SetMDTArea.
  S_SercosDPMBlock GetMDTBlock() const;
  uint32_t GetATCount() const { return m_ulATCount; }

 private:
  bool Inside(uint32_t ulFirst, uint64_t ullWords) const;

  uint16_t* m_puwDPM;
  uint32_t m_ulWords;
  CL_ErrorController* m_pErrorContr;
  uint32_t m_ulATFirst = 0;
  uint32_t m_ulWordsPerAT = 0;
  uint32_t m_ulATCount = 0;
  uint32_t m_ulMDTFirst = 0;
  uint32_t m_ulMDTWords = 0;
};
