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

#include "ObjVerwNContr.h"
#include "SercosIODriveModule.h"

class CL_DriveIntegrated;
class CL_SercosSlave;

class CL_SercosIOModuleWbmDio8 : public CL_SercosIODriveModule {
 public:
  static constexpr int32_t kChannels = 8;
  // Parameter ids of its own.
  enum : int32_t { kParEnable = 0x01, kParDiagPF0_7Enable = 0x0E, kParFPGAVersion = 0x0F, kParHWVersion = 0x10 };
  enum : int32_t { kParPowerSupply = 0x11 };
  static constexpr unsigned kVersionSize = 21;
  static const S_SercosIODriveModuleKind kKind;

  CL_SercosIOModuleWbmDio8(int32_t lLogAdr, CL_ObjVerwIdContr* pContr);
  ~CL_SercosIOModuleWbmDio8() override;
  CL_SercosIOModuleWbmDio8(const CL_SercosIOModuleWbmDio8&) = delete;
  CL_SercosIOModuleWbmDio8& operator=(const CL_SercosIOModuleWbmDio8&) = delete;

  // Attaches to the integrated drive of the axis above; 0 in every case.
  int32_t InitAfterSetFatherObject() override;
  void Cycle() override;
  void ResetDiag() override;
  void ResetIO();

  // Run-up steps after the drive's own; 0, TasksPhase1 -1 on a
  // configuration error.
  virtual int32_t TasksPhase0();
  virtual int32_t TasksPhase1();
  virtual int32_t TasksPhase3();
  virtual int32_t TasksPhase4();
  virtual int32_t CheckModuleError();

  int32_t SetParDiagPF0_7Enable(void* pv);
  int32_t SetParEnable(void* pv);

  // The drive's device type: the Sercos II set-up's type, else (a drive
  // of the Sercos III bus, where it stays 0) the slave type the run-up
  // fills. 1 real, 4 virtual.
  static int32_t DriveType(const CL_SercosSlave* pSlave);

  uint8_t m_bEnable = 0;
  uint8_t m_bPowerSupply = 0;
  uint8_t m_bDiagPF0_7Enable = 1;
  int32_t m_alIOMode[kChannels] = {};
  char m_szFPGAVersion[kVersionSize] = {};
  char m_szHWVersion[kVersionSize] = {};
  bool m_bEnabled = false;
  bool m_bPowerSupplied = false;
  uint16_t m_uwModuleErrors = 0;

 protected:
  int32_t DriveKind() const override;
  uint16_t IOModuleConfigWord() const override;

 private:
  void RegisterOwn();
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
