#pragma once
// The container of the power supplies of one type: it forwards calls by
// logical address or device id to its supplies. The drive-system
// supplies' container has type byte 0x87 and the power supplies' bit of
// the device selection (0x40000).

#include <cstdint>

#include "SercosDeviceContr.h"

class CL_PS;

class CL_PSContr : public CL_SercosDeviceContr {
 public:
  static constexpr int32_t kTypeLogAdr = static_cast<int32_t>(0x87000000);
  static constexpr uint32_t kSelectionMask = 0x40000;

  CL_PSContr(int lTypeLogAdr, int lMaxAnzahl, unsigned int ulDeviceClass);
  // The drive-system supplies' container.
  explicit CL_PSContr(int32_t lMaxAnzahl);
  ~CL_PSContr() override;

  int32_t InitAfterNewObject() override;
  int32_t InitAfterSetFatherObject() override;
  void ResetDiag();
  void Show() override;
  bool SetPriority(int32_t lPriority) override;
  // Id 0: every supply; else the supply at the packed address (none:
  // nothing). 0.
  int32_t SetReadyOption(int lDeviceId, bool bOption) override;
  // The supply's own result, -1 without a supply at the id.
  int32_t RtDriveDataTypeSet(int lDeviceId, int32_t lChannel, int16_t wType) override;
  int32_t RtDriveDataTypeGet(int lDeviceId, int32_t lChannel, int16_t* pwType) override;
  int32_t RtDriveDataDintGet(int lDeviceId, int32_t lChannel, int32_t* plValue) override;

  // The final check of every supply up to the highest occupied slot: 0;
  // the last nonzero result of a supply; -600 for an empty slot.
  int32_t SercosChangeToPhase3FinalCheck();

  // The supply in a slot, or null.
  CL_PS* SupplyAt(int32_t lIndex) const;
  // The supply at a packed address, or null.
  CL_PS* SupplyOf(int lDeviceId);
};

// The container the shell's ShowPS shows; no component makes one, so it
// stays null unless a test sets it.
extern CL_PSContr* g_pPSContr;
