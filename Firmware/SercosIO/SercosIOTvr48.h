#pragma once
// The six digital channels IO0 to IO5 of a servo drive (module type
// 0x808D). The object attaches itself to the integrated drive of its axis
// and follows the drive's run-up: at phase 1 it turns the IOn_Mode
// parameters into the drive's port configuration (P-0-0702) and hands the
// channels in touch-probe mode to the drive's touch probes, at phase 3 it
// writes the configuration through the service channel, at phase 4 its
// groups become active. The drive binds the two telegram words: bits 10
// to 15 of the AT word are the input states of IO0 to IO5, bits 14 and 15
// of the MDT word the outputs IO4 and IO5. The drive's diagnosis lets it
// read the wiring errors (P-0-0506).

#include <cstdint>

#include "IOAreaReset.h"
#include "SercosIODriveModule.h"

class CL_DriveIntegrated;

class CL_SercosIOTvr48 : public CL_SercosIODriveModule, public CL_IOAreaReset {
 public:
  static constexpr uint32_t kModuleType = 0x808D;
  static constexpr int32_t kChannels = 6;
  // Parameter ids of its own.
  enum : int32_t { kParIO1Mode = 0x03, kParIO4Mode = 0x06, kParIO5Mode = 0x07, kParIOReset = 0x12 };
  static const S_SercosIODriveModuleKind kKind;

  explicit CL_SercosIOTvr48(S_LogicalAddress stLogAdr);
  ~CL_SercosIOTvr48() override;
  CL_SercosIOTvr48(const CL_SercosIOTvr48&) = delete;
  CL_SercosIOTvr48& operator=(const CL_SercosIOTvr48&) = delete;

  // Attaches to the integrated drive of the axis above; 0 in every case.
  int32_t InitAfterSetFatherObject() override;
  void Cycle() override;
  // Cycle while the Sercos III master's hardware runs.
  void RTDataReadCycle() override;
  void ResetIO() override;

  // Run-up steps after the drive's own; 0.
  virtual int32_t TasksPhase0();
  virtual int32_t TasksPhase1();
  virtual int32_t TasksPhase3();
  virtual int32_t TasksPhase4();

  int32_t m_alIOMode[kChannels] = {};

 protected:
  int32_t DriveKind() const override;
  uint16_t IOModuleConfigWord() const override;

 private:
  void RegisterOwn();
};
