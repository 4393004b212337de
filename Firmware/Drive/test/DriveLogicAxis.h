#pragma once
// What the drive tests on a simulated bus share: an axis with its state
// machine and controller logic, and the records of the phase events of
// one run-up.

#include "AxisCtrl.h"
#include "AxisSm.h"
#include "DriveTestDrive.h"
// Last: the runtime's result macros must not meet the firmware's names.
#include "CmpOrimSercos3.h"

namespace drivetest {

class LogicAxis : public TestAxis {
 public:
  LogicAxis() {
    m_pAxisSm = &m_Sm;
    m_pAxisCtrl = &m_Ctrl;
  }
  ~LogicAxis() override {
    m_pAxisSm = nullptr;
    m_pAxisCtrl = nullptr;
    m_pDriveOrim = nullptr;
  }
  CL_AxisSm m_Sm;
  CL_AxisCtrl m_Ctrl;
};

struct PhaseRecords {
  EVTPARAM_CmpOrimSercos3_TasksBeforePhase0 before{};
  EVTPARAM_CmpOrimSercos3_TasksPhase0 p0{};
  EVTPARAM_CmpOrimSercos3_TasksPhase1 p1{};
  EVTPARAM_CmpOrimSercos3_ConnectSlaves connect{};
  EVTPARAM_CmpOrimSercos3_TasksPhase2 p2{};
  EVTPARAM_CmpOrimSercos3_TasksPhase3 p3{};
  EVTPARAM_CmpOrimSercos3_TasksPhase4 p4{};
};

}  // namespace drivetest
