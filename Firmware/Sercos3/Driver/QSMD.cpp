/*
 * Takes the Sercos III core from reset to the point where the phase switches can begin, and puts
 * it back to rest. QSMD_Initialize must come first, since it stores the addresses through which
 * the register accesses here go. QSMD_InitHardware is then repeated with the same step record
 * while it returns 1; its last step stores the communication version and parameters in the
 * instance. QSMD_ResetHardware stops the core in a single call and leaves those parameters alone.
 */
#include "QSMD.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "QSMD_Steps.h"
#include "regAccess.h"

using namespace qsmd;

namespace {

RegWindow Reg(const QSMD_INSTANCE* p) { return RegWindow(reinterpret_cast<uintptr_t>(p->rQSMD_HAL.prSERC_Reg)); }

// Performs no check: an address of 0 becomes the null pointer that QSMD_SetCommParam later tests
// for the DMA registers.
template <typename T>
T* Ptr(uintptr_t ul) {
  return reinterpret_cast<T*>(ul);
}

constexpr uint16_t kPhyP1 = 1, kPhyP2 = 2;
constexpr uint16_t kPhyRegControl = 0, kPhyRegAdvertise = 4;
// Advertise 100 Mbit/s full and half duplex; auto-negotiation on and
// restarted at 100 Mbit/s full duplex.
constexpr uint16_t kPhyAdvertise = 0x0181, kPhyControl = 0x3300;
constexpr uint32_t kGcReset = 0x1;
// The driver does not sleep; it hands this time to the caller, who waits before the next step.
constexpr uint32_t kWaitMs = 2;

// Port mode 4 (no telegrams), descriptor unit off; the link and line bits
// read back are the core's own.
void StopPort(const RegWindow& r) {
  const uint32_t v = r.read32(QSMD_REG_PORT_CTRL);
  r.write32(QSMD_REG_PORT_CTRL,
            (v & ~(QSMD_PORT_MODE_MASK | QSMD_PORT_DESC_UNIT | QSMD_PORT_DESC_UNIT2)) | QSMD_PORT_MODE_NONE);
}

// Whole registers are zeroed, not single bits, so every setting held in them is lost and must be
// written again before cyclic operation.
void StopTimers(const RegWindow& r) {
  r.write32(QSMD_REG_BUFFER_CTRL, 0);
  r.write32(QSMD_REG_TIMER_CTRL, 0);
  r.write32(QSMD_REG_CYCCLK_VALUE, 0);
}

}  // namespace

uint32_t QSMD_CheckcycleTime_CP12(uint16_t usMode, uint32_t ulCycleTimeNs) {
  const uint32_t ulMin = usMode == 1 ? 2000000 : 1000000;
  // In mode 0, 1250000 ns passes as five times 250000 while 1100000 fails as no multiple; 1000000
  // passes in mode 0 but is too short in mode 1. Both limits are themselves allowed.
  if (ulCycleTimeNs < ulMin || ulCycleTimeNs % 250000 != 0 || ulCycleTimeNs > 65000000) return QSMD_INVALID_CYCLE_TIME;
  return QSMD_NO_ERROR;
}

// Works on memory only and touches no register. The instance is not cleared as a whole, so fields
// not set here keep their contents.
uint32_t QSMD_Initialize(QSMD_INSTANCE* prInst, const QSMD_HAL_ADDR* prAddr, const QSMD_HAL_ADDR* prAddr2) {
  if (prInst == nullptr || prAddr == nullptr) return QSMD_SYSTEM_ERROR;
  QSMD_HAL_STRUCT& h = prInst->rQSMD_HAL;
  h.prSERC_Reg = Ptr<volatile uint32_t>(prAddr->ulSERC_Reg);
  h.prSERC_SVC_Ram = Ptr<uint8_t>(prAddr->ulSERC_SVC_Ram);
  h.prSERC_TX_Ram = Ptr<uint8_t>(prAddr->ulSERC_TX_Ram);
  h.prSERC_RX_Ram = Ptr<uint8_t>(prAddr->ulSERC_RX_Ram);
  h.prSERC_Win1 = Ptr<uint8_t>(prAddr->ulSERC_Win1);
  h.prSERC_Win2 = Ptr<uint8_t>(prAddr->ulSERC_Win2);
  h.prSERC_DMA_Reg = Ptr<volatile uint32_t>(prAddr->ulSERC_DMA_Reg);
  h.rAddr2 = prAddr2 != nullptr ? *prAddr2 : QSMD_HAL_ADDR{};
  h.ulTxRamSize = QSMD_HAL_TX_RAM_SIZE;
  h.ulRxRamSize = QSMD_HAL_RX_RAM_SIZE;
  // This pointer and pusNumConfigDevs below point into the instance itself, so it must not be
  // moved or copied to another address afterwards.
  h.prInstance = prInst;

  QSMD_CONFIGURATION& c = prInst->rConfiguration;
  // Clearing the set-up word is enough to make a connection count as not configured, because its
  // role sits there; the other fields keep old values.
  for (QSMD_CONNECTION& k : c.arMasterConnection) k.usConnSetup = 0;
  c.usNumMasterConnections = 0;
  for (QSMD_SLAVE_CONFIG& s : c.arSlaveConfig) {
    for (QSMD_CONNECTION& k : s.arConnection) k.usConnSetup = 0;
    s.usNumConnections = 0;
  }
  // 0xFFFF means no device here, because 0 is a valid slave index.
  prInst->rConfig_Error = {0xFFFF, 0, 0xFFFF, 0, 0};
  prInst->rPriv.pusNumConfigDevs = &prInst->rQSMD_DeviceList.usNumConfigDevs;
  return QSMD_NO_ERROR;
}

// Each call runs one step. An error leaves usStep unchanged, so a repeated call tries the same
// step again. The parameters are read only in the last step and must still be valid then.
uint32_t QSMD_InitHardware(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, const QSMD_HW_INIT* prParam) {
  if (prInst == nullptr || prState == nullptr) return QSMD_SYSTEM_ERROR;
  QSMD_HAL_STRUCT* h = &prInst->rQSMD_HAL;
  QSMD_PRIV& p = prInst->rPriv;
  const RegWindow r = Reg(prInst);
  switch (prState->usStep) {
    case kInitReset:
      prInst->usQSMD_Topology = prInst->usQSMD_TopologyPrev = QSMD_NO_LINK;
      // The version is checked before this procedure writes any register, so an unsuitable core is
      // left as it was.
      if (!QSMD_HAL_CheckVersion(h)) return QSMD_WRONG_VERSION;
      prInst->prTelBuffer = prInst->prTelBuffer2 = nullptr;
      p.boDMAInt = 1;
      r.write32(QSMD_REG_GCTRL, r.read32(QSMD_REG_GCTRL) | kGcReset);
      prState->usStep = kInitStopCore;
      prState->ulWaitTime = kWaitMs;
      return QSMD_FUNCTION_IN_PROCESS;
    case kInitStopCore:
      QSMD_HAL_IntControl(h, 0, true, true, 0);
      p.ulSVCIntBits = 0;
      StopPort(r);
      QSMD_HAL_ClearTelegramStatus(h, 0xFFFF, 1);
      QSMD_HAL_ClearTelegramStatus(h, 0xFFFF, 2);
      StopTimers(r);
      // Replaces only bits 8..11 with 5 and keeps the rest: 0x0A01 becomes 0x0501.
      r.write32(QSMD_REG_GCTRL, (r.read32(QSMD_REG_GCTRL) & ~0xF00u) | 0x500u);
      p.pvUserArg = nullptr;
      // Callbacks registered earlier are dropped here, so they have to be registered after the
      // initialisation.
      p.rDriverCB = QSMD_DRIVER_CB{};
      for (uint16_t usPhy : {kPhyP1, kPhyP2}) {
        // The advertisement goes first because the control word contains the restart bit 0x0200,
        // and the negotiation it starts uses what is advertised.
        QSMD_HAL_WriteMiiPhy(h, usPhy, kPhyRegAdvertise, kPhyAdvertise);
        QSMD_HAL_WriteMiiPhy(h, usPhy, kPhyRegControl, kPhyControl);
      }
      prState->usStep = kInitCommParameters;
      prState->ulWaitTime = kWaitMs;
      return QSMD_FUNCTION_IN_PROCESS;
    case kInitCommParameters: {
      QSMD_SetComVersion(prInst, 1);
      const uint32_t ulResult = QSMD_SetCommParam(prInst, prParam);
      if (ulResult != QSMD_NO_ERROR) return ulResult;
      // Taken from the stored copy, not from prParam, which may be null or hold a 0 that was
      // replaced by the default.
      p.ulActCycleTime = p.rHW_Init_Struct.ulQSMD_CycleTimeP0_P2;
      p.ulCycClkValue = 0;
      p.usCycClkMode = 0;
      for (uint32_t& t : p.aulEventTime) t = 0xFFFFFFFFu;
      p.ulDelayMaster = p.ulDelaySlave = p.ulDelayCable = QSMD_DEFAULT_DELAY_NS;
      prInst->rConfiguration.usAllowedLosses = 1;
      // -1 stands for no phase, as 0 would already mean CP0.
      prInst->sQSMD_Phase = -1;
      prState->usStep = QSMD_STEP_DONE;
      prState->ulWaitTime = 0;
      return QSMD_NO_ERROR;
    }
    // A finished record lands here as well, so another initialisation needs its step set back to
    // the start.
    default:
      return QSMD_ILLEGAL_CASE;
  }
}

uint32_t QSMD_ResetHardware(QSMD_INSTANCE* prInst) {
  if (prInst == nullptr) return QSMD_SYSTEM_ERROR;
  QSMD_PRIV& p = prInst->rPriv;
  p.aboPortActive[0] = p.aboPortActive[1] = false;
  p.bSERC3_AT_P1_SVC = p.bSERC3_AT_P2_SVC = p.bSERC3_MDT_Valid = p.bSERC3_AT_Valid = false;
  prInst->usQSMD_Topology = QSMD_NO_LINK;
  prInst->sQSMD_Phase = -1;
  const RegWindow r = Reg(prInst);
  r.write32(QSMD_REG_PHASE, 0);
  QSMD_HAL_IntControl(&prInst->rQSMD_HAL, 0, true, true, 0);
  // Port and descriptor unit are stopped before the tables below are cleared, so the core does not
  // work from half-cleared descriptors.
  StopPort(r);
  StopTimers(r);
  for (uint32_t i = 0; i < QSMD_NUM_DESCRIPTORS; ++i) {
    r.write32(QSMD_REG_TX_DESC + 4 * i, 0);
    r.write32(QSMD_REG_RX_DESC + 4 * i, 0);
  }
  for (uint32_t i = 0; i < QSMD_NUM_EVENT_REGS; ++i) r.write32(QSMD_REG_EVENTS + 4 * i, 0);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_SetCommParam(QSMD_INSTANCE* prInst, const QSMD_HW_INIT* prParam) {
  if (prInst == nullptr) return QSMD_SYSTEM_ERROR;
  QSMD_HW_INIT& s = prInst->rPriv.rHW_Init_Struct;
  if (prParam == nullptr) {
    // A null parameter record selects the defaults: 1 ms cycle, no IP channel, no hot plug, no
    // DMA, 1000 ms busy timeout.
    s = {QSMD_DEFAULT_CYCLE_TIME_NS, 0, 0, 0, 0, QSMD_DEFAULT_SVC_BUSY_TIMEOUT_MS};
    return QSMD_NO_ERROR;
  }
  // The copy is made before the checks, so the stored parameters have changed even when an error
  // is returned.
  s = *prParam;
  if (s.ulQSMD_CycleTimeP0_P2 == 0) s.ulQSMD_CycleTimeP0_P2 = QSMD_DEFAULT_CYCLE_TIME_NS;
  if (s.usQSMD_IP_MTU_P34 == 0) s.usQSMD_IP_MTU_P34 = QSMD_DEFAULT_IP_MTU;
  if (s.ulSVC_BusyTimeout == 0) s.ulSVC_BusyTimeout = QSMD_DEFAULT_SVC_BUSY_TIMEOUT_MS;
  if (s.boPciMode) {
    if (prInst->rQSMD_HAL.prSERC_DMA_Reg == nullptr) return QSMD_SYSTEM_ERROR;
    if (QSMD_HAL_CheckDMA_PCIVersion(&prInst->rQSMD_HAL) != 0) return QSMD_WRONG_VERSION;
  }
  // Mode 0 applies the 1 ms minimum: 500000 ns is refused, while a 0 has already become 1000000
  // and passes.
  return QSMD_CheckcycleTime_CP12(0, s.ulQSMD_CycleTimeP0_P2);
}

uint32_t QSMD_SetComVersion(QSMD_INSTANCE* prInst, uint8_t ucVersion) {
  if (prInst == nullptr) return QSMD_SYSTEM_ERROR;
  QSMD_PRIV& p = prInst->rPriv;
  p.aucComVersion[0] = ucVersion;
  p.aucComVersion[1] = p.aucComVersion[2] = p.aucComVersion[3] = 0;
  p.usNumTelCP12 = 2;
  // Success is reported as 1, not 0; QSMD_InitHardware does not look at this result.
  return QSMD_FUNCTION_IN_PROCESS;
}

uint32_t QSMD_Version(QSMD_INSTANCE* prInst, QSMD_VERSION* prOut) {
  if (prInst == nullptr || prOut == nullptr) return QSMD_SYSTEM_ERROR;
  *prOut = QSMD_VERSION{};
  uint16_t usTest = 0;
  QSMD_HAL_GetIdentification(&prInst->rQSMD_HAL, &prOut->usCoreRelease, &prOut->usCoreVersion, &usTest,
                             &prOut->usCoreIdent, &prOut->usCoreBits13_15);
  prOut->usDriverMajor = QSMD_DRIVER_MAJOR;
  prOut->usDriverMinor = QSMD_DRIVER_MINOR;
  prOut->usDriverBuild = QSMD_DRIVER_BUILD;
  // A foreign identification still returns QSMD_NO_ERROR; the caller tells it by usCoreIdent or by
  // this text.
  if (prOut->usCoreIdent != QSMD_CORE_IDENT) {
    snprintf(prOut->caHardware, sizeof prOut->caHardware, "No controller!");
  } else {
    // Keeps the last two decimal digits, so 4 prints as 04 and 123 as 23. This bounds the text to
    // 10 characters, which leaves room for the test suffix in the 16-byte field.
    const int n = snprintf(prOut->caHardware, sizeof prOut->caHardware, "FPGA %02uV%02u",
                           (prOut->usCoreVersion + 10000u) % 100, (prOut->usCoreRelease + 10000u) % 100);
    if (usTest != 0 && n > 0)
      snprintf(prOut->caHardware + n, sizeof prOut->caHardware - static_cast<size_t>(n), ".T%u", usTest % 10u);
  }
  char acMinor[8];
  // A two-digit minor number is split by a point: 14 gives "1.4", so the version text ends in
  // "04V1.4.003".
  if (QSMD_DRIVER_MINOR < 10)
    snprintf(acMinor, sizeof acMinor, "%u", QSMD_DRIVER_MINOR);
  else
    snprintf(acMinor, sizeof acMinor, "%u.%u", (QSMD_DRIVER_MINOR / 10) % 10, QSMD_DRIVER_MINOR % 10);
  snprintf(prOut->caDriverVersion, sizeof prOut->caDriverVersion, "Talvera %02uV%s.%03u", QSMD_DRIVER_MAJOR, acMinor,
           QSMD_DRIVER_BUILD);
  snprintf(prOut->caDriverDate, sizeof prOut->caDriverDate, "Apr 14 2011");
  return QSMD_NO_ERROR;
}
