#pragma once
// A touch-probe input of a drive with its I/O inside (the drive's module
// input): it attaches itself to its drive, which hands it a slot, and the
// drive's connection configuration gives it its words in the drive's
// telegram images. Until the drive I/O objects are built into the
// controller its operations do nothing.

#include <cstdint>

class CL_SercosIOMIn {
 public:
  // Modes that take words in the telegrams; other modes take none.
  static constexpr int32_t kModeTouchProbe = 1;
  static constexpr int32_t kModePositionCapture = 2;

  CL_SercosIOMIn(int32_t lLogAdr, bool bRegister);
  virtual ~CL_SercosIOMIn() = default;
  CL_SercosIOMIn(const CL_SercosIOMIn&) = delete;
  CL_SercosIOMIn& operator=(const CL_SercosIOMIn&) = delete;

  // Prints the input.
  virtual void Show();
  // Arms, re-arms or switches off a capture; -1 until the inputs are built.
  virtual int32_t TPEdge(int32_t lInstance, int32_t lSource, int32_t lEdge, bool bFlag, double dLow, double dHigh);
  virtual int32_t TPReset(int32_t lInstance);
  virtual int32_t TPOff(int32_t lInstance);

  int32_t m_lLogAdr;
  bool m_bRegister;
  int32_t m_lMode = 0;
  // The slot the drive gave it; -1 unattached.
  int32_t m_lChannel = -1;
  // Its AT word and its MDT control word in the drive's images; null
  // until the drive's connection gives them.
  uint16_t* m_puwATRef = nullptr;
  uint16_t* m_puwMDTControlRef = nullptr;
};
