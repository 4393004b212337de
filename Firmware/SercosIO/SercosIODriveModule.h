#pragma once
// What the digital I/O objects inside a drive share: they attach to the
// integrated drive of their axis, follow the drive's run-up (the IOn_Mode
// parameters become the port configuration P-0-0702, written with the
// module configuration, the input filter and the open-load/overload mask
// through the service channel; at phase 4 the groups become active), read
// the wiring errors (P-0-0506) on the drive's diagnosis and exchange the
// drive's AT and MDT words cyclically. The kinds differ in their channels,
// their telegram bits and their own parameters.

#include <cstdint>

#include "DiagProperties.h"
#include "IOModule.h"
#include "SercosIODriveIO.h"

class CL_DriveIntegrated;
class CL_ObjVerwIdContr;

// The fixed traits of one kind of drive I/O object.
struct S_SercosIODriveModuleKind {
  const char* pcClass;         // the name Show prints and the memory report gives
  int iDebug;                  // the debug sub-module of its traces
  int32_t lChannels;           // IO0 .. IOn-1
  int lDiagMsgLen;             // the length of DiagMsg
  uint16_t uwInputFilterMask;  // the input channels of P-0-0704
  uint16_t uwDiagOutMask;      // the outputs with open-load and overload diagnosis
  bool bShowTelegram;          // Show prints the AT and MDT words
};

class CL_SercosIODriveModule : public CL_IOModule, public CL_DiagProperties {
 public:
  static constexpr int32_t kParAnzahl = 121;
  static constexpr int32_t kMaxChannels = 8;
  // The parameter ids all kinds have.
  enum : int32_t { kParIO0Mode = 0x02, kParFailSave = 0x0D, kParState = 0x13, kParName = 0x14 };
  enum : int32_t { kParInternalState = 0x15 };
  // Its diagnosis.
  enum : int32_t { kParDiagCode = 0x0A, kParDiagMsg = 0x0C, kParDiagClass = 0x77, kParDiagSource = 0x78 };
  enum : int32_t { kParDiagExtMsg = 0x79 };
  // m_eInternalState.
  enum : int32_t { kInternalPhase0 = 0, kInternalPhase1 = 1, kInternalConfigured = 2, kInternalRunning = 3 };
  static constexpr int32_t kModeMax = 4;

  ~CL_SercosIODriveModule() override;
  CL_SercosIODriveModule(const CL_SercosIODriveModule&) = delete;
  CL_SercosIODriveModule& operator=(const CL_SercosIODriveModule&) = delete;

  int32_t InitAfterNewObject() override { return 0; }
  int32_t InitAfterSetParFirst() override { return 0; }
  int32_t InitAfterSetPar() override { return 0; }
  int32_t InitAfterIecProgLoaded() override { return 0; }
  void Show() override;
  // Forgets the wiring errors and shows the configuration errors again.
  void ResetDiag() override;
  int32_t WriteOutGOpenloadDiagMask() override { return WriteSercosParOpenOverloadMask(); }
  int32_t WriteOutGOverloadDiagMask() override { return WriteSercosParOpenOverloadMask(); }

  virtual int32_t TasksBeforePhase0();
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

  // Parameter writes: 0, -103 (unchanged) outside the limits, -1 for a
  // channel the kind lacks.
  int32_t SetParIO_Mode(void* pvMode, int32_t lChannel);
  int32_t SetParIO0_Mode(void* pv) { return SetParIO_Mode(pv, 0); }
  int32_t SetParIO1_Mode(void* pv) { return SetParIO_Mode(pv, 1); }
  int32_t SetParIO2_Mode(void* pv) { return SetParIO_Mode(pv, 2); }
  int32_t SetParIO3_Mode(void* pv) { return SetParIO_Mode(pv, 3); }
  int32_t SetParIO4_Mode(void* pv) { return SetParIO_Mode(pv, 4); }
  int32_t SetParIO5_Mode(void* pv) { return SetParIO_Mode(pv, 5); }
  int32_t SetParIO6_Mode(void* pv) { return SetParIO_Mode(pv, 6); }
  int32_t SetParIO7_Mode(void* pv) { return SetParIO_Mode(pv, 7); }
  int32_t SetParFailSafe(void* pv);

  CL_DriveIntegrated* m_pDrive = nullptr;
  uint8_t m_bFailSave = 0;
  int32_t m_lParState = 0;
  uint8_t m_aucTouchProbeChannel[2] = {};
  uint8_t m_uiConfiguredIn = 0;
  uint8_t m_uiConfiguredMIn = 0;
  uint8_t m_uiConfiguredOut = 0;
  int32_t m_eInternalState = kInternalPhase0;
  // The drive's telegram words (the spare words while none is bound).
  uint16_t* m_puwATStatusRef = &m_uwATSpare;
  uint16_t* m_puwMDTControlRef = &m_uwMDTSpare;
  uint16_t m_uwATSpare = 0;
  uint16_t m_uwMDTSpare = 0;
  uint16_t m_uwIOModuleConfig = 0;
  uint16_t m_uwPortConfig = 0;
  uint16_t m_uwInputFilter = 0;
  uint16_t m_uwOpenOverloadMask = 0;
  uint16_t m_uwWiringErrors = 0;
  uint16_t m_uwErrorMask = 0;
  char m_szName[41] = {};

 protected:
  CL_SercosIODriveModule(int32_t lLogAdr, CL_ObjVerwIdContr* pContr, const S_SercosIODriveModuleKind& rKind,
                         int32_t* palIOMode);
  CL_SercosIODriveModule(S_LogicalAddress stLogAdr, const S_SercosIODriveModuleKind& rKind, int32_t* palIOMode);

  // The drive's device type as the kind reads it: 1 real, 4 virtual.
  virtual int32_t DriveKind() const = 0;
  // The word P-0-0701 from the parameters.
  virtual uint16_t IOModuleConfigWord() const = 0;
  bool Real() const { return DriveKind() == sercos_io_drive::kRealDevice; }

  // The integrated drive of the axis above, or none.
  CL_DriveIntegrated* FindDrive();
  // Points the drive's reference to this kind at this object, leaving a
  // drive it held before; off again when the object goes.
  template <class T>
  void Attach(CL_DriveIntegrated* pDrive, T* CL_DriveIntegrated::*pLink, T* pSelf);
  template <class T>
  void Detach(T* CL_DriveIntegrated::*pLink, T* pSelf);

  // The run-up's start: nothing configured, no touch probe, the spare
  // telegram words, the state given.
  void ResetRunUp(int32_t lParState);
  // Phase 1's check of the drive; true (state 2, nothing configured yet)
  // for a real or virtual drive, else state 1 and its error.
  bool CheckDrive();
  // Phase 3's transfers: the four configuration words.
  void WriteConfiguration();
  // Phase 4 from state 2: running, the configured channels active.
  void Activate();

  // The parameters all kinds have.
  CL_Kel7Par* NewModePar(int32_t lChannel, int32_t lId, const char* pcName);
  CL_Kel7Par* NewFailSavePar();
  // State, Name and InternalState into ap[0..2].
  void NewStatePars(CL_Kel7Par** ap);
  // Stops with a report when one of the first iCount is missing.
  void CheckPars(int iCount) const;

  const S_SercosIODriveModuleKind& m_rKind;
  int32_t* const m_palIOMode;
  // The parameters the object owns.
  CL_Kel7Par* m_apPar[18] = {};

 private:
  int32_t WriteWord(uint16_t uwIdn, uint16_t uwValue, const char* pcWhat);
};

template <class T>
void CL_SercosIODriveModule::Attach(CL_DriveIntegrated* pDrive, T* CL_DriveIntegrated::*pLink, T* pSelf) {
  if (m_pDrive != nullptr && m_pDrive != pDrive) Detach(pLink, pSelf);
  m_pDrive = pDrive;
  pDrive->*pLink = pSelf;
}

template <class T>
void CL_SercosIODriveModule::Detach(T* CL_DriveIntegrated::*pLink, T* pSelf) {
  if (m_pDrive != nullptr && m_pDrive->*pLink == pSelf) m_pDrive->*pLink = nullptr;
}
