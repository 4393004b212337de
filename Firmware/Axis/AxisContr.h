#pragma once
// The type controller of the axes: of double or single servo drives (type
// byte 0x84, selection 0x10) and of integrated servo motors (0x97, 0x20).
// It serves what an axis has of its own: controller stop by source on its
// controller-enable logic, the readiness tests on its state machine and
// the priority of its diagnosis task. A packed address with instance byte
// 0 stands for every axis of the container.

#include <cstdint>

#include "SercosDeviceContr.h"

class CL_Axis;
class CL_AxisCtrl;
class CL_AxisSm;

class CL_AxisContr : public CL_SercosDeviceContr {
 public:
  static constexpr int32_t kTypeLogAdrDxS = static_cast<int32_t>(0x84000000);
  static constexpr uint32_t kSelectionMaskDxS = 0x10;
  static constexpr int32_t kTypeLogAdrKMR = static_cast<int32_t>(0x97000000);
  static constexpr uint32_t kSelectionMaskKMR = 0x20;

  CL_AxisContr(int32_t lTypeLogAdr, int32_t lMaxAnzahl, uint32_t ulSelectionMask);
  ~CL_AxisContr() override;

  // Diagnosis and debug codes of the container's operations.
  static constexpr int kDiagWrongAxisId = 307;
  static constexpr int kDiagWrongAxisIdType = 2;
  static constexpr int kDebugComponent = 3;
  static constexpr int kDebugModule = 2;
  // The axis's enable parameter, read through the parameter interface.
  static constexpr int32_t kParControllerEnable = 0x39000003;

  // On the axis's controller-enable logic; every axis for the whole
  // container. An address naming no axis raises diagnosis 307.
  void SysSetControllerStop(int lLogAdr) override;
  void SysResetControllerStop(int lLogAdr) override;
  void DiagSetControllerStop(int lLogAdr) override;
  void DiagResetControllerStop(int lLogAdr) override;
  // The axis's result; 0 for the whole container; -1 for an address naming
  // no axis.
  int32_t UserSetControllerStop(int lLogAdr, float fPercent) override;
  int32_t UserSetControllerStop2(int lLogAdr, double dPercent, double dSharePercent) override;
  int32_t UserResetControllerStop(int lLogAdr) override;
  // True when the addressed axis (no axis, for the whole container)
  // reports its controller enabled; false for an address naming no axis.
  bool TestControllerEnableNotSet(int lLogAdr);
  // On the axis's state machine: true when every addressed axis is ready
  // (below ready); false when the axis is not in the container.
  bool TestAxisReady(int lLogAdr) override;
  bool TestStateLTReady(int lLogAdr) override;
  // False at the first ready axis.
  bool TestNotAxisReady(int lLogAdr) override;
  // Every axis's diagnosis task: true when every one took the priority.
  bool SetPriority(int32_t lPriority) override;

  void Show() override;

 private:
  // The axes the address names (one, or every one for instance byte 0);
  // fn(axis) false ends the walk. False when a single address is not in
  // the container.
  template <class F>
  bool ForAxes(int lLogAdr, F fn);
  // A system or diagnosis stop operation; bDiag writes the diagnosis
  // operations' debug lines.
  void StopBySource(int lLogAdr, int32_t (CL_AxisCtrl::*pfn)(), const char* pcName, const char* pcSignature,
                    bool bDiag);
  template <class F>
  int32_t UserStop(int lLogAdr, F fn);
  void ReportWrongAxisId(const char* pcName) const;
  // True when every addressed axis's state machine answers bWanted; false
  // at the first that does not, or for an address not in the container.
  bool EveryAxisAnswers(int lLogAdr, bool (CL_AxisSm::*pfn)(), bool bWanted);
};
