#pragma once
// A concrete axis type for the axis tests, as the device components make
// them: it creates its drive, hands it the axis, lets the axis give its
// sub-objects their references and registers the axis parameters. The
// drive belongs to no family. Its simulated status word follows the
// control word: 0x4000 (logic ready), 0x8000 while its power flag is set,
// 0xC008 (enabled, following) once control bit 15 is set too; a test may
// inject a status word instead. As a drive that follows exactly, it echoes
// its MDT position as its AT position.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Axis.h"
#include "AxisCtrl.h"
#include "DriveOrim.h"
#include "Kel7LogicalAddress.h"

namespace axistest {

constexpr int32_t kLogAdr = static_cast<int32_t>(0x84010000u);
constexpr int32_t kGenericLogAdr = static_cast<int32_t>(0x66010000u);

class SimDrive : public CL_DriveOrim {
 public:
  SimDrive(int32_t lLogAdr, CL_SercosDevice* pDevice)
      : CL_DriveOrim(lLogAdr, false, "DRIVE", 5, false, false, DEVICE_SERCOS_DRIVE, pDevice) {
    SetSlaveType(SLAVETYPE_VIRTUAL);
  }
  // 18000 units/s and 3642805 units/s² at 1 ms, one unit per increment;
  // after Init, which clears them.
  void SetMaxima() {
    m_fIntMaxVel = 0.18f;
    m_dIntMaxAcc = 0.03642805f;
  }
  int32_t SetRtDriveDataType(int32_t, int16_t) override { return 0; }
  int32_t GetRtDriveDataDint(int32_t, int32_t*) override { return 0; }
  void InitOrimStatuswort() override {}
  void VirtualDevice() override {
    if (m_bEcho) std::memcpy(m_ReceiveImage.aucData, m_SendImage.aucData, 4);
  }
  uint16_t GetVirtualSercosStatusWord() override {
    if (m_bInject) return m_uwInjected;
    if (!m_bPower) return 0x4000;
    return (m_uwCtrlWord & 0x8000) != 0 ? 0xC008 : 0x8000;
  }
  void Inject(uint16_t uw) {
    m_bInject = true;
    m_uwInjected = uw;
  }

  bool m_bPower = false;
  bool m_bEcho = true;
  bool m_bInject = false;
  uint16_t m_uwInjected = 0;
};

class SimAxis : public CL_Axis {
 public:
  explicit SimAxis(int32_t lLogAdr = kLogAdr) : SimAxis(std::type_identity<SimDrive>{}, lLogAdr) {}
  // On a drive of the test's own kind, made from (address, axis).
  template <class D>
  SimAxis(std::type_identity<D>, int32_t lLogAdr)
      : CL_Axis(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr), kParTableSize, nullptr),
        m_pDrive(new D(lLogAdr, this)) {
    m_pDriveOrim = m_pDrive;
    m_pSercosSlave = m_pDrive;
    m_pDrive->Init(this);
    m_pDrive->SetMaxima();
    InitObjects();
    RegisterParameter(static_cast<int>(kParType));
  }
  void RTDataReadCycle() override { m_pDrive->CycleRead(); }
  void RTDataWriteCycle() override { CycleWriteData(); }
  // One real-time cycle in its order: read, axis cycle, write.
  void Step() {
    RTDataReadCycle();
    Cycle();
    RTDataWriteCycle();
  }

  SimDrive* m_pDrive;
};

// Every source's enable released, the system stop withdrawn and the power
// on: four cycles bring the axis to ready (state 3).
inline void ToReady(SimAxis& a) {
  a.m_pAxisCtrl->SysSetControllerEnable();
  a.m_pAxisCtrl->UserSetControllerEnable();
  a.m_pAxisCtrl->SercosSetControllerEnable();
  a.m_pAxisCtrl->SysResetControllerStop();
  a.m_pDrive->m_bPower = true;
  for (int i = 0; i < 4; i++) a.Step();
}

}  // namespace axistest
