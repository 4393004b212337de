#pragma once
// The 8-channel I/O module of an integrated servo motor (type byte 0x7B,
// "WBM_DIO8"). The object attaches itself to the integrated drive of its
// axis and follows the drive's run-up: at phase 1 the IOn_Mode parameters
// become the module's port configuration (P-0-0702) and at most two
// channels serve the drive's touch probes, at phase 3 it reads the
// module's version (P-0-0703) and writes the configuration, at phase 4 its
// groups become active. Its cyclic words are the low byte (inputs) and
// high byte (touch-probe states) of the AT word and the whole MDT word;
// on a virtual drive SetVirtualIOStatus feeds the AT word. The drive's
// diagnosis lets it read the wiring (P-0-0506) and module (P-0-0505)
// errors. Its type controller owns the modules.

#include <cstdint>

#include "DiagProperties.h"
#include "IOModule.h"
#include "ObjVerwNContr.h"

class CL_DriveIntegrated;
class CL_SercosSlave;

class CL_SercosIOModuleWbmDio8 : public CL_IOModule, public CL_DiagProperties {
 public:
  static constexpr int32_t kParAnzahl = 121;
  static constexpr int32_t kChannels = 8;
  enum : int32_t {
    kParEnable = 0x01,
    kParIO0Mode = 0x02,
    kParDiagCode = 0x0A,
    kParDiagMsg = 0x0C,
    kParFailSave = 0x0D,
    kParDiagPF0_7Enable = 0x0E,
    kParFPGAVersion = 0x0F,
    kParHWVersion = 0x10,
    kParPowerSupply = 0x11,
    kParState = 0x13,
    kParName = 0x14,
    kParInternalState = 0x15,
    kParDiagClass = 0x77,
    kParDiagSource = 0x78,
    kParDiagExtMsg = 0x79,
  };
  enum : int32_t { kInternalPhase0 = 0, kInternalPhase1 = 1, kInternalConfigured = 2, kInternalRunning = 3 };
  static constexpr int32_t kModeMax = 4;
  static constexpr unsigned kVersionSize = 21;

  CL_SercosIOModuleWbmDio8(int32_t lLogAdr, CL_ObjVerwIdContr* pContr);
  ~CL_SercosIOModuleWbmDio8() override;
  CL_SercosIOModuleWbmDio8(const CL_SercosIOModuleWbmDio8&) = delete;
  CL_SercosIOModuleWbmDio8& operator=(const CL_SercosIOModuleWbmDio8&) = delete;

  int32_t InitAfterNewObject() override { return 0; }
  // Attaches to the integrated drive of the axis above; 0 in every case.
  int32_t InitAfterSetFatherObject() override;
  int32_t InitAfterSetParFirst() override { return 0; }
  int32_t InitAfterSetPar() override { return 0; }
  int32_t InitAfterIecProgLoaded() override { return 0; }
  void Cycle() override;
  void Show() override;
  int32_t WriteOutGOpenloadDiagMask() override { return WriteSercosParOpenOverloadMask(); }
  int32_t WriteOutGOverloadDiagMask() override { return WriteSercosParOpenOverloadMask(); }
  void ResetDiag() override;
  void ResetIO();

  // Run-up steps after the drive's own; 0, TasksPhase1 -1 on a
  // configuration error.
  virtual int32_t TasksBeforePhase0();
  virtual int32_t TasksPhase0();
  virtual int32_t TasksPhase1();
  virtual int32_t TasksPhase3();
  virtual int32_t TasksPhase4();
  virtual int32_t CheckWiringError();
  virtual int32_t CheckModuleError();
  int32_t SetVirtualIOStatus(uint16_t uwValue);
  void SetErrors(uint16_t uwMask);
  void SetErrorsFromMask() { SetErrors(m_uwErrorMask); }

  int32_t WriteSercosParIOModuleConfig();
  int32_t WriteSercosParInputFilter();
  int32_t WriteSercosParOpenOverloadMask();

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
  int32_t SetParDiagPF0_7Enable(void* pv);
  int32_t SetParEnable(void* pv);

  // The drive's device type: the Sercos II set-up's type, else (a drive
  // of the Sercos III bus, where it stays 0) the slave type the run-up
  // fills. 1 real, 4 virtual.
  static int32_t DriveType(const CL_SercosSlave* pSlave);

  CL_DriveIntegrated* m_pDrive = nullptr;
  uint8_t m_bEnable = 0;
  uint8_t m_bFailSave = 0;
  uint8_t m_bPowerSupply = 0;
  uint8_t m_bDiagPF0_7Enable = 1;
  int32_t m_lParState = 0;
  int32_t m_alIOMode[kChannels] = {};
  uint8_t m_aucTouchProbeChannel[2] = {};
  char m_szFPGAVersion[kVersionSize] = {};
  char m_szHWVersion[kVersionSize] = {};
  bool m_bEnabled = false;
  bool m_bPowerSupplied = false;
  uint8_t m_uiConfiguredIn = 0;
  uint8_t m_uiConfiguredMIn = 0;
  uint8_t m_uiConfiguredOut = 0;
  int32_t m_eInternalState = kInternalPhase0;
  uint16_t* m_puwATStatusRef;
  uint16_t* m_puwMDTControlRef;
  uint16_t m_uwATSpare = 0;
  uint16_t m_uwMDTSpare = 0;
  uint16_t m_uwIOModuleConfig = 0;
  uint16_t m_uwPortConfig = 0;
  uint16_t m_uwInputFilter = 0;
  uint16_t m_uwOpenOverloadMask = 0;
  uint16_t m_uwModuleErrors = 0;
  uint16_t m_uwWiringErrors = 0;
  uint16_t m_uwErrorMask = 0;
  char m_szName[41] = {};

 private:
  void RegisterOwn();
  bool Real() const;

  CL_Kel7Par* m_apPar[18] = {};
};

// The type controller: count modules at 0x7B000000 + ((n + 1) << 16).
class CL_SercosIOModuleWbmDio8Contr : public TC_ObjVerwNContr<CL_SercosIOModuleWbmDio8> {
 public:
  static constexpr int32_t kLogAdr = 0x7B000000;
  static constexpr int32_t kAnzahlMax = 255;

  CL_SercosIOModuleWbmDio8Contr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax);
  ~CL_SercosIOModuleWbmDio8Contr() override;

  // Each: the first non-zero result of the modules, else 0.
  int32_t InitAfterNewObject() override;
  int32_t InitAfterSetFatherObject() override;
  int32_t InitAfterSetParFirst() override;
  int32_t InitAfterSetPar() override;
  int32_t InitAfterIecProgLoaded() override;
  void Cycle() override;
  void Show();
  // The module's SetVirtualIOStatus; -1 when no module has the address.
  int32_t SetVirtualIOStatus(int32_t lLogAdr, uint16_t uwValue);
};

// The controller while it exists; the real-time cycle calls its Cycle
// right after the step that reads the real-time data.
inline CL_SercosIOModuleWbmDio8Contr* g_pSercosIOModuleWbmDio8Contr = nullptr;

extern "C" int ShowSercosIOModuleWbmDio8(void);
extern "C" int WbmDio8SetVirtualIOStatus(int lLogAdr, unsigned short uwValue);
