#pragma once
// The six digital channels IO0 to IO5 of a servo drive (module type
// 0x808D). The object attaches itself to the integrated drive of its axis
// and follows the drive's run-up: at phase 1 it turns the IOn_Mode
// parameters into the drive's port configuration (P-0-0702) and hands the
// channels in touch-probe mode to the drive's touch probes, at phase 3 it
// writes the configuration through the service channel, at phase 4 its
// groups become active. The drive binds the two telegram words: bits 10
// to 15 of the AT word are the input states of IO0 to IO5, bits 14 and 15
// of the MDT word the outputs IO4 and IO5. The drive's diagnosis lets it
// read the wiring errors (P-0-0506).

#include <cstdint>

#include "DiagProperties.h"
#include "IOAreaReset.h"
#include "IOModule.h"

class CL_DriveIntegrated;
class CL_Kel7BoolPar;
class CL_Kel7StringPar;

class CL_SercosIOTvr48 : public CL_IOModule, public CL_DiagProperties, public CL_IOAreaReset {
 public:
  static constexpr uint32_t kModuleType = 0x808D;
  static constexpr int32_t kParAnzahl = 121;
  static constexpr int32_t kChannels = 6;
  // Parameter ids.
  enum : int32_t {
    kParIO0Mode = 0x02,
    kParIO1Mode = 0x03,
    kParIO4Mode = 0x06,
    kParIO5Mode = 0x07,
    kParDiagCode = 0x0A,
    kParDiagMsg = 0x0C,
    kParFailSave = 0x0D,
    kParIOReset = 0x12,
    kParState = 0x13,
    kParName = 0x14,
    kParInternalState = 0x15,
    kParDiagClass = 0x77,
    kParDiagSource = 0x78,
    kParDiagExtMsg = 0x79,
  };
  // m_eInternalState.
  enum : int32_t { kInternalPhase0 = 0, kInternalPhase1 = 1, kInternalConfigured = 2, kInternalRunning = 3 };
  static constexpr int32_t kModeMax = 4;

  explicit CL_SercosIOTvr48(S_LogicalAddress stLogAdr);
  ~CL_SercosIOTvr48() override;
  CL_SercosIOTvr48(const CL_SercosIOTvr48&) = delete;
  CL_SercosIOTvr48& operator=(const CL_SercosIOTvr48&) = delete;

  int32_t InitAfterNewObject() override { return 0; }
  // Attaches to the integrated drive of the axis above; 0 in every case.
  int32_t InitAfterSetFatherObject() override;
  int32_t InitAfterSetParFirst() override { return 0; }
  int32_t InitAfterSetPar() override { return 0; }
  int32_t InitAfterIecProgLoaded() override { return 0; }
  void Cycle() override;
  // Cycle while the Sercos III master's hardware runs.
  void RTDataReadCycle() override;
  void Show() override;
  int32_t WriteOutGOpenloadDiagMask() override { return WriteSercosParOpenOverloadMask(); }
  int32_t WriteOutGOverloadDiagMask() override { return WriteSercosParOpenOverloadMask(); }
  void ResetDiag() override;
  void ResetIO() override;

  // Run-up steps after the drive's own; 0.
  virtual int32_t TasksBeforePhase0();
  virtual int32_t TasksPhase0();
  virtual int32_t TasksPhase1();
  virtual int32_t TasksPhase3();
  virtual int32_t TasksPhase4();
  // Reads P-0-0506 and reports the wiring errors not yet reported.
  virtual int32_t CheckWiringError();
  // 0, or -1 unless the object runs on a virtual drive with an AT word.
  int32_t SetVirtualIOStatus(uint16_t uwValue);
  void SetErrors(uint16_t uwMask);
  void SetErrorsFromMask() { SetErrors(m_uwErrorMask); }

  // Compute the word; from m_eInternalState 2 on also write it (the
  // transfer's result), else 0.
  int32_t WriteSercosParIOModuleConfig();
  int32_t WriteSercosParInputFilter();
  int32_t WriteSercosParOpenOverloadMask();

  // Parameter writes: 0, -103 (unchanged) outside the limits.
  int32_t SetParIO_Mode(void* pvMode, int32_t lChannel);
  int32_t SetParIO0_Mode(void* pv) { return SetParIO_Mode(pv, 0); }
  int32_t SetParIO1_Mode(void* pv) { return SetParIO_Mode(pv, 1); }
  int32_t SetParIO4_Mode(void* pv) { return SetParIO_Mode(pv, 4); }
  int32_t SetParIO5_Mode(void* pv) { return SetParIO_Mode(pv, 5); }
  int32_t SetParFailSafe(void* pv);

  CL_DriveIntegrated* m_pDrive = nullptr;
  uint8_t m_bFailSave = 0;
  int32_t m_lParState = 0;
  int32_t m_alIOMode[kChannels] = {};
  uint8_t m_aucTouchProbeChannel[2] = {};
  uint8_t m_uiConfiguredIn = 0;
  uint8_t m_uiConfiguredMIn = 0;
  uint8_t m_uiConfiguredOut = 0;
  int32_t m_eInternalState = kInternalPhase0;
  // The drive's telegram words (the spare words while none is bound).
  uint16_t* m_puwATStatusRef;
  uint16_t* m_puwMDTControlRef;
  uint16_t m_uwATSpare = 0;
  uint16_t m_uwMDTSpare = 0;
  uint16_t m_uwIOModuleConfig = 0;
  uint16_t m_uwPortConfig = 0;
  uint16_t m_uwInputFilter = 0;
  uint16_t m_uwOpenOverloadMask = 0;
  uint16_t m_uwWiringErrors = 0;
  uint16_t m_uwErrorMask = 0;
  char m_szName[41] = {};

 private:
  void RegisterOwn();
  bool Real() const;

  CL_Kel7Par* m_apPar[10] = {};
};
