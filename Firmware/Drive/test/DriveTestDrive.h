#pragma once
// What the drive tests share: a drive of no family (its family's
// operations answer neutrally, its slave without bus), an axis with
// nothing but its Y-offset generator, and the cycle time of a test.

#include <cstdint>

#include "Axis.h"
#include "DriveOrim.h"
#include "ObjVerwObjektContr.h"
#include "PhaseSg.h"

namespace drivetest {

constexpr int32_t kLogAdr = 0x84000001;

class TestDrive : public CL_DriveOrim {
 public:
  explicit TestDrive(CL_SercosDevice* pDevice = nullptr)
      : CL_DriveOrim(kLogAdr, false, "DRIVE", 5, false, false, DEVICE_SERCOS_DRIVE, pDevice) {}
  int32_t SetRtDriveDataType(int32_t, int16_t) override { return 0; }
  int32_t GetRtDriveDataDint(int32_t, int32_t*) override { return 0; }
  void VirtualDevice() override {}
  void InitOrimStatuswort() override {}
};

// An axis owning its Y-offset generator, as the axis object does.
class TestAxis : public CL_Axis {
 public:
  TestAxis() : CL_Axis(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(kLogAdr), 0xE6, nullptr, 1) {
    m_pYOffsetSg = &m_YOffsetSg;
  }
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
  CL_PhaseSg m_YOffsetSg;
};

// A test at a Sercos cycle time of T ms; 0 leaves the registry out (only
// its existence is asked).
class CycleTime {
 public:
  explicit CycleTime(int32_t lT)
      : m_pOld(g_pObjVerwObjektContr), m_lOld(CL_ObjVerwObjektContr::s_lSercosCycleTime),
        m_lOldNs(CL_ObjVerwObjektContr::s_lSercosCycleTimeNs) {
    if (lT == 0) {
      g_pObjVerwObjektContr = nullptr;
      return;
    }
    g_pObjVerwObjektContr = reinterpret_cast<CL_ObjVerwObjektContr*>(0x1000);
    CL_ObjVerwObjektContr::s_lSercosCycleTime = lT;
    CL_ObjVerwObjektContr::s_lSercosCycleTimeNs = lT * 1000000;
  }
  ~CycleTime() {
    g_pObjVerwObjektContr = m_pOld;
    CL_ObjVerwObjektContr::s_lSercosCycleTime = m_lOld;
    CL_ObjVerwObjektContr::s_lSercosCycleTimeNs = m_lOldNs;
  }
  CycleTime(const CycleTime&) = delete;
  CycleTime& operator=(const CycleTime&) = delete;

 private:
  CL_ObjVerwObjektContr* m_pOld;
  int32_t m_lOld;
  int32_t m_lOldNs;
};

}  // namespace drivetest
