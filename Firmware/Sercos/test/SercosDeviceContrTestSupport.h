#pragma once
// Tests of the Sercos device containers and their registry: a
// controller-enable logic that writes "<name> <source>" for each call into
// a log and answers every call with m_lAnswer.

#include <string>
#include <utility>
#include <vector>

#include "AxisCtrl.h"

namespace sercosdevicetest {

class RecordingCtrl : public CL_AxisCtrl {
 public:
  RecordingCtrl(std::vector<std::string>* pLog, std::string sName) : m_pLog(pLog), m_sName(std::move(sName)) {}
  int32_t Note(const char* pc) {
    m_pLog->push_back(m_sName + " " + pc);
    return m_lAnswer;
  }
  int32_t UserSetControllerEnable() override { return Note("UserSet"); }
  int32_t UserResetControllerEnable() override { return Note("UserReset"); }
  int32_t SysSetControllerEnable() override { return Note("SysSet"); }
  int32_t SysResetControllerEnable() override { return Note("SysReset"); }
  int32_t DiagSetControllerEnable() override { return Note("DiagSet"); }
  int32_t DiagResetControllerEnable() override { return Note("DiagReset"); }
  int32_t SercosSetControllerEnable() override { return Note("SercosSet"); }
  int32_t SercosResetControllerEnable() override { return Note("SercosReset"); }
  int32_t SysSetControllerStop() override { return Note("SysSetStop"); }
  int32_t SysResetControllerStop() override { return Note("SysResetStop"); }
  int32_t DiagSetControllerStop() override { return Note("DiagSetStop"); }
  int32_t DiagResetControllerStop() override { return Note("DiagResetStop"); }

  std::vector<std::string>* m_pLog;
  std::string m_sName;
  int32_t m_lAnswer = 0;
};

}  // namespace sercosdevicetest
