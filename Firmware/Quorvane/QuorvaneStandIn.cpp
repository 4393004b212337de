#include "QuorvaneStandIn.h"

#include <cstdint>
#include <memory>
#include <new>

#include "Bios.h"
#include "EepromSpiBus.h"
#include "ErrorController.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCIntContrEnable.h"
#include "QuorvanePCErrorContr.h"
#include "QuorvanePCErrors.h"
#include "QuorvanePCEventContr.h"
#include "QuorvanePCFpga.h"
#include "QuorvanePCNvram.h"
#include "QuorvanePCOrfbusQk1Serc.h"
#include "QuorvanePCResetWD.h"
#include "GlobalSeams.h"
#include "seams.h"
#include "sysLib.h"
#include "sysOrim.h"

namespace {

// Stands in for the board class of the controller until that class is in
// the image: the type name is the model text, reset and shut-down are the
// base's. Its name is the controller's until a configuration names it:
// the one the configuration without application gives it.
// As the board object, it is the board's error register and has the
// board's error controller; it is the board's event register too.
class CL_QuorvaneStandIn final : public CL_Quorvane, public CL_QuorvanePCErrorContr, public CL_QuorvanePCEventContr {
 public:
  // The board's BIOS object, as the board object makes it: its version
  // goes into the firmware identification.
  CL_QuorvaneStandIn()
      : CL_Quorvane(kLogAdr, "Quorvane3"),
        m_pBios(new (std::nothrow) CL_BiosKZTx00C()),
        m_pError(new (std::nothrow) CL_ErrorController(ERROR_QUORVANE_PC, kLogAdr)) {}
  CL_ErrorController* GetErrorControllerBaseRef() override { return m_pError.get(); }
  const char* GetTypeName() override { return GetHwTypeString(); }
  // Stands in for the board object's Sercos III answers: the master core's
  // window, no interrupt line of its own (it comes through the FPGA's), and
  // its two sources in the FPGA's enable word.
  // Only hardware type 0 has the core in its window.
  uintptr_t GetSerconRegBaseAddress() override {
    return TestHwType(GLOBAL_HW_TYPE_0) ? CL_QuorvanePCOrfbusQk1Serc::GetBaseAddrSerc3() : 0;
  }
  uintptr_t GetSerconDPMBaseAddress() override { return 0; }
  // The board's type plate, as the board object answers: the board FPGA
  // object's EEPROM.
  CL_Eeprom* GetEepromRef() override { return CL_QuorvanePCFpga::m_pEeprom; }
  int GetSerconIRQ() override { return -1; }
  void EnableQuorvanePCSercosInt() override {
    CL_QuorvanePCIntContrEnable e;
    e.EnableSercosIIIInt0(true);
    e.EnableSercosIIIDMA(true);
  }
  void DisableQuorvanePCSercosInt() override {
    CL_QuorvanePCIntContrEnable e;
    e.EnableSercosIIIInt0(false);
    e.EnableSercosIIIDMA(false);
  }
  // The board microcontroller restarts the board; without the board
  // object the processor halts until started again.
  void ResetHardware() override {
    if (g_pQuorvanePCResetWD == nullptr) sysCpuHalt();
    g_pQuorvanePCResetWD->ResetQuorvaneM410610();
  }
  // As the board object does in its first start-up step: the NVRAM
  // window learns of a power failure the board reported; the error
  // register starts, with the SPI and reverse-power sources enabled on
  // the board that has them.
  int32_t InitAfterNewObject() override {
    const int32_t r = CL_Quorvane::InitAfterNewObject();
    if (g_pQuorvanePCNvram != nullptr)
      g_pQuorvanePCNvram->TakePowerFailState(static_cast<uintptr_t>(static_cast<uint32_t>(g_iOrimDevBaseAddr1)));
    if (TestHwType(GLOBAL_HW_TYPE_0)) {
      SetEnableDigInSpi(true);
      SetEnableDigOutSpi(true);
      SetEnableAnalogInSpi(true);
      SetEnableDigInRevPowerFail(true);
    }
    CL_QuorvanePCErrorContr::Init();
    CL_QuorvanePCEventContr::Init();
    return r;
  }
  // The real-time cycle's board step: the watchdog, then the event
  // register.
  void Cycle() override {
    if (g_pQuorvanePCResetWD != nullptr) g_pQuorvanePCResetWD->TriggerWD();
    QuorvanePCEventStep();
  }
  void Show() override {
    CL_Quorvane::Show();
    CL_QuorvanePCErrorContr::Show();
  }

 private:
  std::unique_ptr<CL_Bios> m_pBios;
  std::unique_ptr<CL_ErrorController> m_pError;
};

// The controller object's answers to the board's error register.
bool PowerOk() {
  uint8_t uc = 0;
  if (g_pQuorvane != nullptr) g_pQuorvane->GetPowerOk_N610M410M610(&uc);
  return uc == 1;
}
CL_ErrorController* ControllerErrorController() {
  return g_pQuorvane != nullptr ? g_pQuorvane->GetErrorControllerBaseRef() : nullptr;
}

}  // namespace

GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnBiosVersion, &CL_BiosKZTx00C::RegisteredVersion);
// The controller's reset and shut-down stop the event register's dispatch.
GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnEventContrDisable, &QuorvanePCEventDisable);
GLOBAL_SEAM_LINK(CL_QuorvanePCErrorContrNeighbours, m_pfnGetPowerOk, &PowerOk);
GLOBAL_SEAM_LINK(CL_QuorvanePCErrorContrNeighbours, m_pfnGetSercosSyncState, &CL_Quorvane::GetSercosSyncState);
GLOBAL_SEAM_LINK(CL_QuorvanePCErrorContrNeighbours, m_pfnErrorController, &ControllerErrorController);

GLOBAL_SEAM_DEFINE(CL_QuorvaneStandInNeighbours, m_pfnIntContrCreate, "board interrupt controller", 17,
                   E_SeamNeed::WhenProviderBuilt);

CL_Quorvane* NewQuorvaneStandIn() {
  try {
    CL_Quorvane* p = new CL_QuorvaneStandIn();
    if (const auto pfn = CL_QuorvaneStandInNeighbours::m_pfnIntContrCreate) pfn();
    return p;
  } catch (...) {
    return nullptr;
  }
}
