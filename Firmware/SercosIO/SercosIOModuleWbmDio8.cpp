/*
 * Turns the modes of eight channels into the port configuration of a drive's I/O module and then
 * exchanges the module's cyclic words. The run-up steps build on each other: phase 0 resets, phase
 * 1 derives the channel masks and the port word, phase 3 reads the version and writes the
 * configuration, phase 4 activates the groups. Two fields link them: phase 3 does nothing unless
 * m_lParState is 2, and Cycle moves no data until m_eInternalState is kInternalRunning.
 */
#include "SercosIOModuleWbmDio8.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "DriveIntegrated.h"
#include "Global.h"
#include "GlobalDebug.h"
#include "Kel7BoolPar.h"
#include "Kel7StringPar.h"
#include "SercosIODriveIO.h"

using namespace sercos_io_drive;

namespace {

// Keeps the type byte and drops the instance: 0x7B020000 with id 0x0E gives 0x7B00000E.
int32_t Par(int32_t lLogAdr, int32_t lId) {
  return static_cast<int32_t>((static_cast<uint32_t>(lLogAdr) & 0xFF000000u) | static_cast<uint32_t>(lId));
}

// The target must hold kVersionSize characters; longer text is cut and still terminated.
void SetText(char* pc, const char* pcText) {
  std::snprintf(pc, CL_SercosIOModuleWbmDio8::kVersionSize, "%s", pcText);
}

}  // namespace

const S_SercosIODriveModuleKind CL_SercosIOModuleWbmDio8::kKind = {"CL_SercosIOModuleWbmDio8", kDebugModule, kChannels,
                                                                   68, 0xFF, 0xFF, false};

CL_SercosIOModuleWbmDio8::CL_SercosIOModuleWbmDio8(int32_t lLogAdr, CL_ObjVerwIdContr* pContr)
    : CL_SercosIODriveModule(lLogAdr, pContr, kKind, m_alIOMode) {
  RegisterOwn();
}

// The drive's m_pSercosIOModule must not go on pointing at a destroyed module.
CL_SercosIOModuleWbmDio8::~CL_SercosIOModuleWbmDio8() { Detach(&CL_DriveIntegrated::m_pSercosIOModule, this); }

void CL_SercosIOModuleWbmDio8::RegisterOwn() {
  using Self = CL_SercosIOModuleWbmDio8;
  const int32_t l = GibLogAdr();
  static const char* const kModeNames[kChannels] = {"IO0_Mode", "IO1_Mode", "IO2_Mode", "IO3_Mode",
                                                    "IO4_Mode", "IO5_Mode", "IO6_Mode", "IO7_Mode"};
  // The index counts the slots filled: Enable, eight modes, FailSave, DiagPF0_7Enable, two
  // versions and PowerSupply make 14. The state parameters take three more, so CheckPars gets 17.
  int i = 0;
  m_apPar[i++] = new (std::nothrow) CL_Kel7BoolPar(false, Par(l, kParEnable), "EF", "Enable", this, &m_bEnable,
                                                   nullptr, Kel7Methode(&Self::SetParEnable), nullptr, this);
  // The ids of the mode parameters must stay consecutive from kParIO0Mode, as each is computed
  // from the channel number.
  for (int32_t n = 0; n < kChannels; n++) m_apPar[i++] = NewModePar(n, kParIO0Mode + n, kModeNames[n]);
  m_apPar[i++] = NewFailSavePar();
  m_apPar[i++] = new (std::nothrow)
      CL_Kel7BoolPar(true, Par(l, kParDiagPF0_7Enable), "ES", "DiagPF0_7Enable", this, &m_bDiagPF0_7Enable, nullptr,
                     Kel7Methode(&Self::SetParDiagPF0_7Enable), nullptr, this);
  m_apPar[i++] = new (std::nothrow) CL_Kel7StringPar(kVersionSize, Par(l, kParFPGAVersion), "AD", "FPGA_Version", this,
                                                     m_szFPGAVersion, nullptr, nullptr, nullptr, nullptr);
  m_apPar[i++] = new (std::nothrow) CL_Kel7StringPar(kVersionSize, Par(l, kParHWVersion), "AD", "HW_Version", this,
                                                     m_szHWVersion, nullptr, nullptr, nullptr, nullptr);
  m_apPar[i++] = new (std::nothrow) CL_Kel7BoolPar(false, Par(l, kParPowerSupply), "ED", "PowerSupply", this,
                                                   &m_bPowerSupply, nullptr, nullptr, nullptr, nullptr);
  NewStatePars(&m_apPar[i]);
  CheckPars(i + 3);
}

int32_t CL_SercosIOModuleWbmDio8::DriveType(const CL_SercosSlave* pSlave) {
  if (pSlave == nullptr) return 0;
  return pSlave->m_lType != 0 ? pSlave->m_lType : pSlave->m_lSlaveType;
}

int32_t CL_SercosIOModuleWbmDio8::DriveKind() const { return DriveType(m_pDrive); }

// ---- attaching and run-up ---------------------------------------------------

int32_t CL_SercosIOModuleWbmDio8::InitAfterSetFatherObject() {
  if (CL_DriveIntegrated* pDrive = FindDrive()) Attach(pDrive, &CL_DriveIntegrated::m_pSercosIOModule, this);
  return 0;
}

int32_t CL_SercosIOModuleWbmDio8::TasksPhase0() {
  // m_bEnabled is the run-up's own copy of the Enable parameter. Phase 1 takes it again, so a
  // write between the two phases still counts.
  m_bEnabled = m_bEnable != 0;
  ResetRunUp(m_bEnabled ? 2 : 0);
  m_szFPGAVersion[0] = m_szHWVersion[0] = '\0';
  ReleaseTouchProbes(m_pDrive);
  return 0;
}

int32_t CL_SercosIOModuleWbmDio8::TasksPhase1() {
  m_eInternalState = kInternalPhase1;
  m_bEnabled = m_bEnable != 0;
  if (!m_bEnabled) {
    m_lParState = 0;
    return 0;
  }
  if (!CheckDrive()) return 0;
  // Latched here for IOModuleConfigWord; a later change of m_bPowerSupply reaches that word only
  // after another phase 1.
  m_bPowerSupplied = m_bPowerSupply != 0;
  // Counts touch-probe slots, not channels: the first channel in mode 3 or 4 gets slot 0, the next
  // one slot 1.
  uint8_t k = 0;
  bool bError = false;
  for (int32_t n = 0; n < kChannels; n++) {
    const auto b = static_cast<uint8_t>(1u << n);
    uint16_t uwCode = kPortUnused;
    switch (m_alIOMode[n]) {
      case 1:
        uwCode = kPortInput;
        m_uiConfiguredIn |= b;
        break;
      case 2:
        uwCode = kPortOutput;
        m_uiConfiguredOut |= b;
        break;
      case 3:
      case 4:
        // With channel 2 in mode 3 and channel 5 in mode 4, slot 0 is assigned mode 1 and channel
        // byte 0x04, slot 1 mode 2 and 0x20. A third such channel is a configuration error. k
        // advances even if AssignTouchProbe refuses, so a refused slot is not offered to the next
        // channel.
        if (k < 2) {
          uwCode = kPortTouchProbe;
          m_uiConfiguredMIn |= static_cast<uint8_t>(1u << k);
          if (AssignTouchProbe(m_pDrive, k, m_alIOMode[n] == 3 ? 1 : 2, n)) m_aucTouchProbeChannel[k] = b;
          k++;
        } else {
          bError = true;
        }
        break;
      // An unlisted mode is no error; the port stays kPortUnused.
      default:
        break;
    }
    // Two bits per channel, so channel 5 lands in bits 10-11. The OR only adds bits, which is why
    // the word has to be 0 on entry.
    m_uwPortConfig |= static_cast<uint16_t>(uwCode << (2 * n));
  }
  // One surplus touch probe disables the whole module. The loop has already filled masks and
  // assigned slots, so all of it is taken back; m_lParState 1 then keeps phase 3 from writing a
  // configuration.
  if (!bError) return 0;
  SERCOS_IO_DEBUG(kDebugModule, 1, "ERROR in Config => disable Module\n");
  m_bEnabled = false;
  m_lParState = 1;
  m_uiConfiguredIn = m_uiConfiguredMIn = m_uiConfiguredOut = 0;
  m_uwPortConfig = 0;
  m_aucTouchProbeChannel[0] = m_aucTouchProbeChannel[1] = 0;
  ReleaseTouchProbes(m_pDrive);
  SetErrors(kErrTooManyTouchProbes);
  return -1;
}

int32_t CL_SercosIOModuleWbmDio8::TasksPhase3() {
  if (m_lParState != 2) return 0;
  // A virtual drive has no version to read, so it counts as configured at once and nothing is
  // written to it.
  if (!Real()) {
    m_eInternalState = kInternalConfigured;
    SetText(m_szFPGAVersion, "virtual");
    SetText(m_szHWVersion, "virtual");
    return 0;
  }
  // Starts at 0 so that a read which delivers nothing ends in the version error below; the read's
  // result itself is only logged.
  uint16_t uwVersion = 0;
  const int32_t lRead = Read(m_pDrive, kIdnModuleVersion, &uwVersion);
  SERCOS_IO_DEBUG(kDebugModule, 3, "ServiceDataReadUser2-P(703) : version=%.4X result %d\n",
                  static_cast<unsigned>(uwVersion), static_cast<int>(lRead));
  char ac[8];
  // The high byte is the hardware version, the low byte the FPGA's: 0x0102 gives "01" and "02".
  std::snprintf(ac, sizeof ac, "%.2X", static_cast<unsigned>(uwVersion >> 8));
  SetText(m_szHWVersion, ac);
  std::snprintf(ac, sizeof ac, "%.2X", static_cast<unsigned>(uwVersion & 0xFF));
  SetText(m_szFPGAVersion, ac);
  if (uwVersion == 0) {
    m_lParState = 1;
    SetErrors(kErrVersion);
    return 0;
  }
  m_eInternalState = kInternalConfigured;
  WriteConfiguration();
  return 0;
}

int32_t CL_SercosIOModuleWbmDio8::TasksPhase4() {
  Activate();
  return 0;
}

// ---- cyclic exchange ---------------------------------------------------------

void CL_SercosIOModuleWbmDio8::Cycle() {
  // The image pointers are used below without a null check, so they must be set before the state
  // becomes kInternalRunning.
  if (m_eInternalState != kInternalRunning) return;
  const uint16_t uwAT = *m_puwATStatusRef;
  // With both active masks at 0xFF, an AT word of 0x0105 would give inputs 0x05 and touch-probe
  // states 0x01 if the masks cover one byte each.
  m_uwInGValue = uwAT & m_uwInGActive;
  m_uwMInGValue = (uwAT >> 8) & m_uwMInGActive;
  *m_puwMDTControlRef = m_uwOutGValue & m_uwOutGActive;
}

// ---- errors -------------------------------------------------------------------

int32_t CL_SercosIOModuleWbmDio8::CheckModuleError() {
  uint16_t uwNew = 0;
  if (m_eInternalState == kInternalRunning && Real()) Read(m_pDrive, kIdnModuleError, &uwNew);
  // Only bits not seen before are reported: with 0x1 known and 0x3 read, just "PowerFail0-7" is
  // sent. Bits add up until ResetDiag, so a lasting error does not repeat its message at each
  // check.
  const auto uwFresh = static_cast<uint16_t>(uwNew & ~m_uwModuleErrors);
  // The position in the table is the bit number in the module's error word; higher bits are
  // remembered but send no message.
  static const struct {
    int32_t lCode;
    const char* pcText;
  } kBits[] = {{272, "Overload"}, {271, "PowerFail0-7"}, {274, "Com. IOModule"}, {274, "DIVCLK"}};
  for (unsigned u = 0; u < 4; u++)
    if ((uwFresh & (1u << u)) != 0) Message(kBits[u].lCode, GibLogAdr(), kBits[u].pcText);
  m_uwModuleErrors |= uwNew;
  return 0;
}

void CL_SercosIOModuleWbmDio8::ResetDiag() {
  // Forgetting the known bits lets an error that is still present be reported again.
  m_uwModuleErrors = 0;
  CL_SercosIODriveModule::ResetDiag();
}

// Clears only the value; the MDT word follows at the next Cycle in the running state.
void CL_SercosIOModuleWbmDio8::ResetIO() { m_uwOutGValue = 0; }

// ---- configuration words --------------------------------------------------------

uint16_t CL_SercosIOModuleWbmDio8::IOModuleConfigWord() const {
  // Bit 0 is inverted, set when the supply is missing. With supply, FailSave and diagnosis all on
  // the word is 6, without the supply 7.
  return static_cast<uint16_t>((m_bPowerSupplied ? 0 : 1) | (m_bFailSave != 0 ? 2 : 0) |
                               (m_bDiagPF0_7Enable != 0 ? 4 : 0));
}

int32_t CL_SercosIOModuleWbmDio8::SetParDiagPF0_7Enable(void* pv) {
  if (pv == nullptr) return -1;
  m_bDiagPF0_7Enable = *static_cast<const uint8_t*>(pv) != 0 ? 1 : 0;
  // Takes effect at once, and the caller gets the result of the write to the drive.
  return WriteSercosParIOModuleConfig();
}

int32_t CL_SercosIOModuleWbmDio8::SetParEnable(void* pv) {
  if (pv == nullptr) return -1;
  m_bEnable = *static_cast<const uint8_t*>(pv) != 0 ? 1 : 0;
  // Past phase 0 the run-up has already used the old value, so the state is left alone and the new
  // one waits for the next run-up.
  if (m_eInternalState == kInternalPhase0) m_lParState = m_bEnable != 0 ? 2 : 0;
  return 0;
}
