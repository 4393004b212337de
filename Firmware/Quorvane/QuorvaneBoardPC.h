#pragma once
// The controller object of the PC-based boards with the board FPGA: the
// board's user-error controller, the battery register with its warning
// delay, the FPGA's error, event and interrupt controllers as bases, and
// the answers to the controller's hardware questions (Sercos cycle times
// and axis counts, NVRAM size, configuration word, type plate, I/O and
// diagnosis reset). The C family (CL_QuorvaneC) and the board class that
// is made (CL_QuorvaneMx03) derive from it.

#include <cstddef>
#include <cstdint>

#include "EepromSerialHWCodeBase.h"
#include "Quorvane.h"
#include "QuorvaneBatteryStateRegBase.h"
#include "QuorvanePCErrorContr.h"
#include "QuorvanePCEventContr.h"
#include "QuorvanePCIntContr.h"

class CL_ErrorController;
class CL_Kel7Par;
class CL_PciDevice;
class CL_QuorvaneAxisSercCycleContr;

class CL_QuorvanePC : public CL_Quorvane,
                      public CL_QuorvanePCErrorContr,
                      public CL_QuorvanePCEventContr,
                      public CL_QuorvaneBatteryStateRegBase,
                      public CL_EepromSerialHWCodeBase,
                      public CL_QuorvanePCIntContr {
 public:
  // User-error bits of the board's error controller.
  static constexpr uint32_t kUserErrorBatteryLow = 5;
  static constexpr uint32_t kUserErrorPowerFail = 6;
  static constexpr uint32_t kUserErrorEeprom = 7;
  static constexpr int32_t kParBatteryLowWarningDelay = 0x70;
  static constexpr int32_t kParBatteryLowWarningTime = 0x71;
  static constexpr int32_t kParBatteryLowWarningDelayTaskState = 0x72;
  static constexpr int32_t kParDelay2ButtonsPress = 0x54;
  static constexpr int32_t kParDelay3ButtonsPress = 0x55;
  static constexpr int32_t kParModeChangeLock = 0x56;
  static constexpr float kMaxWarningDelayHours = 50.0f;
  static constexpr float kMsPerHour = 3600000.0f;
  static constexpr int kDebugComponent = 9;
  static constexpr int kDebugModule = 27;

  // Becomes g_pQuorvanePC; makes the board's error controller, the
  // battery parameters and, with NVRAM window and board FPGA, the Sercos
  // cycle limits from the type plate.
  CL_QuorvanePC(int32_t lLogAdr, const char* pcName);
  ~CL_QuorvanePC() override;
  CL_QuorvanePC(const CL_QuorvanePC&) = delete;
  CL_QuorvanePC& operator=(const CL_QuorvanePC&) = delete;

  int32_t InitAfterNewObject() override;
  // The event register, then the watchdog, when the board FPGA exists.
  void Cycle() override;
  void Show() override;

  int GetAxisMaxCount(int iCycleTimeCode) override;
  bool GetSercosCycleTimeValid(int iCycleTimeCode) override;
  int GetNVMemSize() override;
  uint16_t GetConfigReg() override;
  uintptr_t GetSerconRegBaseAddress() override;
  uintptr_t GetSerconDPMBaseAddress() override;
  int GetSerconIRQ() override;
  CL_Eeprom* GetEepromRef() override;
  void ResetIO() override;
  void ResetDiag() override;
  CL_ErrorController* GetErrorControllerBaseRef() override;
  // The address of the controller's Ethernet interface as dotted text,
  // cut to ulLength - 1 characters and terminated; nothing written for a
  // null buffer or a length of 0. 0, or -1 when the interface has none.
  virtual int GetIpAddrString(char* pcBuffer, size_t ulLength);
  volatile uint8_t* GetBatteryStateRef() override;

  // BatteryLowWarningDelay's write: the parameter's own result when it
  // refuses the value (nothing changed then), else 0.
  int32_t SetBatteryLowWarningDelay(void* pBuffer);
  // BatteryLowWarningTime's read: the hours left of a running delay.
  int32_t GetBatteryLowWarningTime(void* pBuffer);

  CL_PciDevice* m_pPciDevicePC = nullptr;
  float m_fBatteryLowWarningDelay = 0.0f;
  CL_QuorvaneAxisSercCycleContr* m_pAxisSercCycleContr = nullptr;
  CL_Kel7Par* m_pBatteryLowWarningDelayPar = nullptr;
  CL_ErrorController* m_pErrorController = nullptr;

 protected:
  // Registers under type byte 0x3A, the address restored afterwards.
  template <class F>
  void UnderControllerType(F f);
  // Every parameter object the board made, deleted with it.
  CL_Kel7Par* Own(CL_Kel7Par* pPar);

 private:
  void RegisterDisplayParameters();
  static constexpr int kMaxOwnPar = 16;
  CL_Kel7Par* m_apOwnPar[kMaxOwnPar] = {};
  int m_iOwnPar = 0;
};

template <class F>
void CL_QuorvanePC::UnderControllerType(F f) {
  int32_t& lLogAdr = CL_Kel7ObjMitPar::m_lLogAdr;
  const int32_t lSaved = lLogAdr;
  lLogAdr = (lLogAdr & 0x00FFFFFF) | static_cast<int32_t>(0x3A000000);
  f();
  lLogAdr = lSaved;
}

extern CL_QuorvanePC* g_pQuorvanePC;

extern "C" {
// Shell: the chip-set's two LPC bridges with their power-management base
// and the SMI control word behind it.
int QuorvanePCShowLpc(void);
}
