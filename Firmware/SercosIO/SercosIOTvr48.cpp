/*
 * Runs the digital I/O built into a drive, whose inputs, outputs and touch probes share one AT and
 * one MDT word with other bits. Phase 1 turns the channel modes into masks and a port word, phase
 * 3 writes them, and phase 4 activates the groups. The object also leads the drive's two
 * touch-probe inputs through their own phase steps, each time after its own preparation.
 */
#include "SercosIOTvr48.h"

#include <cstdio>

#include "DriveIntegrated.h"
#include "Global.h"
#include "GlobalDebug.h"
#include "Sercos3.h"
#include "SercosIODriveIO.h"
#include "SercosIOMIn.h"

using namespace sercos_io_drive;

const S_SercosIODriveModuleKind CL_SercosIOTvr48::kKind = {"CL_SercosIOTvr48", kDebugDriveIO, kChannels, 40,
                                                           0x3F, 0x03, true};

CL_SercosIOTvr48::CL_SercosIOTvr48(S_LogicalAddress stLogAdr) : CL_SercosIODriveModule(stLogAdr, kKind, m_alIOMode) {
  RegisterIOReset(static_cast<int32_t>((static_cast<uint32_t>(GibLogAdr()) & 0xFF000000u) | kParIOReset), this);
  RegisterOwn();
}

// The drive keeps a plain reference to its drive I/O object.
CL_SercosIOTvr48::~CL_SercosIOTvr48() { Detach(&CL_DriveIntegrated::m_pSercosIO, this); }

void CL_SercosIOTvr48::RegisterOwn() {
  // Channels 2 and 3 have no mode parameter, as TasksPhase1 makes them inputs whatever their mode.
  static const struct {
    int32_t lId, lChannel;
    const char* pcName;
  } kModes[] = {{kParIO0Mode, 0, "IO0_Mode"}, {kParIO1Mode, 1, "IO1_Mode"}, {kParIO4Mode, 4, "IO4_Mode"},
                {kParIO5Mode, 5, "IO5_Mode"}};
  int i = 0;
  for (const auto& m : kModes) m_apPar[i++] = NewModePar(m.lChannel, m.lId, m.pcName);
  m_apPar[i++] = NewFailSavePar();
  NewStatePars(&m_apPar[i]);
  // Four modes, FailSave and three state parameters make 8.
  CheckPars(i + 3);
}

int32_t CL_SercosIOTvr48::DriveKind() const { return m_pDrive != nullptr ? m_pDrive->m_lSlaveType : 0; }

// ---- attaching and run-up ---------------------------------------------------

int32_t CL_SercosIOTvr48::InitAfterSetFatherObject() {
  if (CL_DriveIntegrated* pDrive = FindDrive()) Attach(pDrive, &CL_DriveIntegrated::m_pSercosIO, this);
  return 0;
}

int32_t CL_SercosIOTvr48::TasksPhase0() {
  ResetRunUp(2);
  for (uint8_t uc = 0; uc < 2; uc++) {
    CL_SercosIOMIn* pMIn = m_pDrive != nullptr ? m_pDrive->GetSercosMIn(uc) : nullptr;
    if (pMIn == nullptr) continue;
    // Mode 0 and channel -1 withdraw the assignment before the input runs its own phase 0 step.
    AssignTouchProbe(m_pDrive, uc, 0, -1);
    pMIn->ChangeToPhase0Callback();
  }
  return 0;
}

int32_t CL_SercosIOTvr48::TasksPhase1() {
  m_eInternalState = kInternalPhase1;
  if (!CheckDrive()) return 0;
  for (int32_t n = 0; n < kChannels; n++) {
    const auto b = static_cast<uint8_t>(1u << n);
    const int32_t lMode = m_alIOMode[n];
    uint16_t uwCode;
    // The slot is the channel number itself, so there can be no surplus touch probe and no
    // configuration error as on the WBM_DIO8.
    if (n < 2 && (lMode == 1 || lMode == 2)) {
      uwCode = kPortTouchProbe;
      m_uiConfiguredMIn |= b;
      if (AssignTouchProbe(m_pDrive, static_cast<uint8_t>(n), lMode, n)) m_aucTouchProbeChannel[n] = b;
    } else if (n >= 4 && lMode == 1) {
      uwCode = kPortOutput;
      // Output bits count from channel 4: channel 5 has b = 0x20 and becomes 0x02, matching the
      // shift by 14 in Cycle.
      m_uiConfiguredOut |= static_cast<uint8_t>(b >> 4);
    } else {
      // Whatever is neither touch probe nor output becomes an input; no port is left unused.
      uwCode = kPortInput;
      m_uiConfiguredIn |= b;
    }
    m_uwPortConfig |= static_cast<uint16_t>(uwCode << (2 * n));
  }
  return 0;
}

int32_t CL_SercosIOTvr48::TasksPhase3() {
  if (m_lParState != 2) return 0;
  // The inputs take their phase 1 step only now, when phase 1 has assigned their modes. It comes
  // before the check for a virtual drive, so those inputs take it too.
  for (uint8_t uc = 0; uc < 2; uc++)
    if (CL_SercosIOMIn* p = m_pDrive != nullptr ? m_pDrive->GetSercosMIn(uc) : nullptr) p->ChangeToPhase1Callback();
  m_eInternalState = kInternalConfigured;
  if (!Real()) {
    SERCOS_IO_DEBUG(kDebugDriveIO, 3, "virtual drive: no configuration written\n");
    return 0;
  }
  WriteConfiguration();
  return 0;
}

int32_t CL_SercosIOTvr48::TasksPhase4() {
  Activate();
  for (uint8_t uc = 0; uc < 2; uc++)
    if (CL_SercosIOMIn* p = m_pDrive != nullptr ? m_pDrive->GetSercosMIn(uc) : nullptr) p->ChangeToPhase4Callback();
  return 0;
}

// ---- cyclic exchange ---------------------------------------------------------

void CL_SercosIOTvr48::Cycle() {
  uint16_t& ruwMDT = *m_puwMDTControlRef;
  if (m_eInternalState == kInternalConfigured) {
    // Outputs are already written before phase 4, with the configured mask instead of the active
    // one. Only bits 14-15 change, so output value 2 gives 0x8000 and the lower fourteen bits
    // survive.
    ruwMDT = static_cast<uint16_t>((ruwMDT & 0x3FFF) | ((m_uwOutGValue & m_uiConfiguredOut) << 14));
  } else if (m_eInternalState == kInternalRunning) {
    // AT bits 10-15 become channel bits 0-5: 0x8000 turns into 0x20, channel 5. Inputs and touch
    // probes are picked from the same bits by their masks.
    const auto uwIn = static_cast<uint16_t>(*m_puwATStatusRef >> 10);
    m_uwInGValue = uwIn & m_uwInGActive;
    m_uwMInGValue = uwIn & m_uwMInGActive;
    ruwMDT = static_cast<uint16_t>((ruwMDT & 0x3FFF) | ((m_uwOutGValue & m_uwOutGActive) << 14));
  }
}

void CL_SercosIOTvr48::RTDataReadCycle() {
  // The null check has to come first, as no master may exist yet.
  if (g_pSercos3 != nullptr && g_pSercos3->IsSerconInitialised()) Cycle();
}

// ---- errors -------------------------------------------------------------------

void CL_SercosIOTvr48::ResetIO() { m_uwOutGValue = 0; }

// ---- configuration words --------------------------------------------------------

uint16_t CL_SercosIOTvr48::IOModuleConfigWord() const { return m_bFailSave != 0 ? 2 : 0; }
