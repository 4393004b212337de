#pragma once
// The axis of a double or single servo drive ("TVR48DxS", type byte
// 0x84): it makes the drive object of its family and the diagnosis that
// reads the drive's own diagnostic words, and runs the drive's cyclic
// read and write in the real-time cycle. What an IEC library's master
// configuration hook hands over lives on the axis's drive
// (CL_DriveIntegrated).
//
// Its overrides are defined here, so that the type has no key function.

#include <cstdint>

#include "Axis.h"

class CL_AxisDx9 : public CL_Axis {
 public:
  static constexpr uint32_t kTypeByte = 0x84;
  static constexpr int kDebugSubmodule = 19;

  CL_AxisDx9(S_LogicalAddress stLogAdr, CL_ObjVerwIdContr* pObjVerwIdContr);
  // The diagnosis task uses the drive's slave part: it ends first.
  ~CL_AxisDx9() override { DestroyDiag(); }

  // The drive's read, once the master's core is initialised.
  void RTDataReadCycle() override { ReadDrive(); }
  void RTDataWriteCycle() override { CycleWriteData(); }
  void Show() override { ShowDx9(); }
  int32_t InitObjects() override { return InitDx9Objects(); }
  // An IEC library's master hands its buffers to the axis's drive.
  bool TakeIecLibBuffers(tagWSMD_Management* pAT, tagWSMD_Management* pMDT) override {
    return TakeDriveIecLibBuffers(pAT, pMDT);
  }

 protected:
  // A bare axis of the device layer's tests: no drive and no diagnosis.
  using CL_Axis::CL_Axis;

 private:
  void DestroyDiag();
  void ReadDrive();
  void ShowDx9();
  int32_t InitDx9Objects();
  bool TakeDriveIecLibBuffers(tagWSMD_Management* pAT, tagWSMD_Management* pMDT);
};
