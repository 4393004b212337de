#pragma once
// The board class that is made on the PC-based board family: its model
// text, the Sercos III master core's windows, reset and shut-down through
// the board microcontroller, the power-OK and temperature parameters, and
// the device diagnosis of the controller's I/O driver. Made by the
// controller's device component from the controller connector.

#include <cstdint>
#include <memory>

#include "QuorvaneC.h"

class CL_Bios;

class CL_QuorvaneMx03 : public CL_QuorvaneC {
 public:
  static constexpr int32_t kParPowerOK = static_cast<int32_t>(0x82000026);
  static constexpr int32_t kParLM75Temp = static_cast<int32_t>(0x82000051);
  static constexpr int32_t kParBatteryTemp = static_cast<int32_t>(0x82000052);
  static constexpr int32_t kParCPUTemp = static_cast<int32_t>(0x82000053);
  static constexpr uint32_t kModuleType = 0x1000;
  static constexpr uint32_t kDeviceDiagFlag = 0x200;

  // Becomes g_pQuorvaneMx03 and makes the board's BIOS object.
  explicit CL_QuorvaneMx03(int32_t lLogAdr);
  ~CL_QuorvaneMx03() override;

  int32_t InitAfterNewObject() override;
  const char* GetTypeName() override;
  // A SERCON chip's windows when one is fitted, else the Sercos III
  // master core's.
  uintptr_t GetSerconRegBaseAddress() override;
  uintptr_t GetSerconDPMBaseAddress() override;
  void ResetHardware() override;
  void ShutDownHardware() override;
  // Recorded first; a message of class 2 or more on this object's own
  // address of the controller's module type also sets the device
  // diagnosis of its I/O driver.
  void SetDiag(S_DiagMessage* pMsg) override;
  using CL_QuorvaneC::SetDiag;

 private:
  std::unique_ptr<CL_Bios> m_pBios;
};

extern CL_QuorvaneMx03* g_pQuorvaneMx03;

// A new board object at the address, which becomes g_pQuorvane; null when
// it cannot be made.
CL_QuorvaneMx03* NewQuorvaneMx03(int32_t lLogAdr);
