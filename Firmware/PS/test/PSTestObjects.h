#pragma once
// What the power-supply tests share: a supply of no family, and for the
// drive group an integrated drive of either model on a bare axis of its
// type, whose state machine's readiness the test sets, with the drive's
// words the supply reads and writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "Axis.h"
#include "AxisSm.h"
#include "DriveDx9.h"
#include "DriveKMR48.h"
#include "ObjVerwParNameContr.h"
#include "PS.h"
#include "kernelHost.h"
#include "kernelHostClocked.h"

namespace pstest {

constexpr int32_t kLogAdr = static_cast<int32_t>(0x87010000u);

// A supply of no family: counts its virtual-device cycles, cyclic data as
// the test says.
class TestPS : public CL_PS {
 public:
  explicit TestPS(int32_t lLogAdr = kLogAdr, bool bCyclic = false)
      : CL_PS(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr), false, "", 0, false, false,
              CL_SercosSlave::DEVICE_POWER_SUPPLY, nullptr) {
    m_bCyclicDataEnabled = bCyclic;
    m_pObjVerwParNameContr = m_pNames = new CL_ObjVerwParNameContr(kMaxParameter);
  }
  ~TestPS() override { delete m_pNames; }
  void VirtualDevice() override { ++m_nVirtual; }
  CL_ObjVerwParNameContr* m_pNames;
  int m_nVirtual = 0;
};

}  // namespace pstest

namespace psgroup {

class BareAxis final : public CL_Axis {
 public:
  explicit BareAxis(S_LogicalAddress st) : CL_Axis(st, 0x100, nullptr, 1) {}
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
};

// Axis type 0x8084 carries the servo drive, 0x8097 the integrated servo
// motor; the axis has instance ulInstance, its drive the matching address.
class GroupDrive {
 public:
  explicit GroupDrive(uint32_t ulInstance, uint32_t ulAxisType = 0x8084, const char* pcConfiguredSupply = "")
      : m_axis(S_LogicalAddress{ulAxisType, ulInstance, 0}) {
    const int lLogAdr = static_cast<int>(((ulAxisType & 0xFFu) << 24) | ((ulInstance + 1) << 16));
    // Clocked: with the diagnosis up, the drive's reports wait on the clock.
    Clocked([&] {
      if (ulAxisType == 0x8097)
        m_pDrive = std::make_unique<CL_DriveKMR48>(lLogAdr);
      else
        m_pDrive = std::make_unique<CL_DriveDx9>(lLogAdr);
      m_axis.m_pSercosSlave = m_pDrive.get();
      m_axis.m_pDriveOrim = m_pDrive.get();
      m_axis.m_pAxisSm = &m_sm;
      m_pDrive->Init(&m_axis);
      m_pDrive->RegisterParameter();
    });
    std::strncpy(m_pDrive->m_szConfiguredPowerSupply, pcConfiguredSupply,
                 sizeof m_pDrive->m_szConfiguredPowerSupply - 1);
    m_pDrive->SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
  }
  ~GroupDrive() {
    Clocked([&] {
      m_axis.m_pAxisSm = nullptr;
      m_axis.m_pDriveOrim = nullptr;
      m_axis.m_pSercosSlave = nullptr;
      m_pDrive.reset();
    });
  }
  GroupDrive(const GroupDrive&) = delete;
  GroupDrive& operator=(const GroupDrive&) = delete;

  CL_DriveIntegrated& Drive() { return *m_pDrive; }
  CL_DriveIntegrated* operator->() { return m_pDrive.get(); }
  BareAxis& Axis() { return m_axis; }
  void Ready(bool b) { m_sm.m_bAxisReady = b; }
  // MDT_3 as the drive sends it (its ORIM control word) and as its image
  // holds it until the drive's next write: the two must agree.
  uint16_t Mdt3() {
    EXPECT_EQ(*m_pDrive->MdtDataWord(8), m_pDrive->m_wOrimControlWord);
    return m_pDrive->m_wOrimControlWord;
  }
  void SetMdt3(uint16_t uw) { *m_pDrive->MdtDataWord(8) = m_pDrive->m_wOrimControlWord = uw; }
  void SetAt2(uint16_t uw) { *m_pDrive->AtDataWord(6) = uw; }
  uint16_t Ctrl() const { return m_pDrive->m_uwCtrlWord; }
  // The axis's PowerSupply parameter as a program reads it.
  std::string PowerSupply() {
    char ac[CL_DriveIntegrated::kPowerSupplyParSize + 1] = {};
    if (m_axis.LesePar(static_cast<int>(CL_Axis::kParType | CL_DriveIntegrated::kParPowerSupply), ac) != 0)
      return "<refused>";
    return ac;
  }

 private:
  static void Clocked(const std::function<void()>& f) {
    host::runInTaskFn([&] { host::runClocked(f, 20000); });
  }

  BareAxis m_axis;
  CL_AxisSm m_sm;
  std::unique_ptr<CL_DriveIntegrated> m_pDrive;
};

}  // namespace psgroup
