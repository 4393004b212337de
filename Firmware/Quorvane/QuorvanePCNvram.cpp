/*
 * Finds the board's NVRAM in the FPGA's PCI window, sizes it and registers it as a segment with
 * the NVRAM controller. The constructor does all of this in one pass, and its order matters: the
 * module sizes have to be known before the offset, and the offset before the registration. Apart
 * from that, the object keeps one power-failure flag, which TakePowerFailState sets from the board
 * and MemTestOk uses up.
 */
#include "QuorvanePCNvram.h"

#include <cstdio>
#include <new>

#include "Eeprom.h"
#include "EepromSpiBus.h"
#include "FileSys.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "NvramController.h"
#include "ObjVerwBootStatus.h"
#include "QuorvaneHwType.h"
#include "regAccess.h"
#include "sysOrim.h"

CL_QuorvanePCNvram* g_pQuorvanePCNvram = nullptr;
char* CL_QuorvanePCNvram::m_pBaseAddr = nullptr;
const int32_t QUORVANEP_ARRAY_NVRAM_SIZES[4] = {256, 128, 512, 1024};

GLOBAL_SEAM_DEFINE(CL_QuorvanePCNvramNeighbours, m_pfnFpgaView, "board FPGA", 17, E_SeamNeed::AtBootEnd);

namespace {

constexpr int kDebugComponent = 9;
constexpr int kDebugModule = 20;

// Without a linked board FPGA the view is all false and null, so callers need to test only its
// fields, not the link.
S_QuorvanePCFpgaView View() {
  return CL_QuorvanePCNvramNeighbours::m_pfnFpgaView != nullptr ? CL_QuorvanePCNvramNeighbours::m_pfnFpgaView()
                                                                : S_QuorvanePCFpgaView{};
}

}  // namespace

uint32_t CL_QuorvanePCNvram::WindowOffset(int32_t lModule0Kb) {
  if (lModule0Kb <= 0) return kDefaultOffset;
  // Places module 0 so that it ends at 512 KB, where module 1 follows: 128 KB gives (4 * 1024 -
  // 1024) * 128 = 393216, 256 KB gives 262144 and 512 KB gives 0. The division is in whole
  // numbers, so the end is met exactly only by sizes that divide 512. A size above 512 would make
  // the product negative and wrap.
  return static_cast<uint32_t>(((kModule0EndKb / lModule0Kb) * 1024 - 1024) * lModule0Kb);
}

CL_QuorvanePCNvram::CL_QuorvanePCNvram(int32_t lLogAdr) : CL_EepromNvramBase(kErrorNumber, false) {
  g_pQuorvanePCNvram = this;
  m_pBaseAddr = nullptr;
  const S_QuorvanePCFpgaView view = View();
  if (view.bExists) m_pPciDevice = view.pPciDevice;
  if (m_pPciDevice != nullptr)
    m_pBaseAddr = reinterpret_cast<char*>(static_cast<uintptr_t>(m_pPciDevice->ulBar2));
  // Without a ready board the default of 262144 bytes stays, and a module 0 size still at 0 leads
  // to the default offset, the same place as for a 128 KB module.
  if (view.bExists && view.bReady) m_ulNvramSize = static_cast<uint32_t>(GetNvramSize()) * 1024;
  const uint32_t ulOffset = WindowOffset(m_wNvramSizeModule0);
  // A null base stays null, so GetBaseAddr does not hand out a bare offset as an address.
  if (m_pBaseAddr != nullptr) m_pBaseAddr += ulOffset;
  // Without the FPGA's PCI function there is no window: a segment at the
  // bare offset would lie in memory that is not NVRAM.
  if ((TestHwType(GLOBAL_HW_TYPE_0) || TestHwType(GLOBAL_HW_TYPE_1)) && g_pNvramController != nullptr &&
      m_pPciDevice != nullptr)
    g_pNvramController->RegisterSegment(static_cast<int>(reinterpret_cast<uintptr_t>(m_pBaseAddr)), m_ulNvramSize,
                                        kPriority, lLogAdr, this, nullptr);
  if (m_pPciDevice == nullptr && g_pObjVerwBootStatus != nullptr)
    g_pObjVerwBootStatus->Set(CL_ObjVerwBootStatus::kStateEnd);
  // The marker file ends the boot status in the same way, even when the PCI function was found.
  if (g_pFileSys != nullptr && g_pFileSys->Exists(kMarkerFile) && g_pObjVerwBootStatus != nullptr)
    g_pObjVerwBootStatus->Set(CL_ObjVerwBootStatus::kStateEnd);
}

CL_QuorvanePCNvram::~CL_QuorvanePCNvram() {
  // A newer object may have taken over the global pointer; it is then left alone.
  if (g_pQuorvanePCNvram == this) g_pQuorvanePCNvram = nullptr;
}

void CL_QuorvanePCNvram::TakePowerFailState(uintptr_t ulFpgaRegisters) {
  if (ulFpgaRegisters == 0) return;
  // Overwrites the flag in both directions: a byte of 0x03 sets it, 0x01 clears it. With address 0
  // the earlier state is kept.
  SetPowerFailBitState((RegWindow(ulFpgaRegisters).read8(kBatteryStateReg) & kPowerFail) != 0);
}

bool CL_QuorvanePCNvram::MemTestOk() {
  const S_QuorvanePCFpgaView view = View();
  // Leaves before the flag is touched, so a reported power failure is still there for the first
  // test with a ready board.
  if (!view.bExists || !view.bReady) return false;
  const bool b = !m_bPowerFailBitState;
  m_bPowerFailBitState = false;
  return b;
}

CL_Eeprom* CL_QuorvanePCNvram::GetEepromRef() {
  const S_QuorvanePCFpgaView view = View();
  return view.bExists ? view.pEeprom : nullptr;
}

int32_t CL_QuorvanePCNvram::GetNvramSizeOfIndex(int32_t lIndex) {
  return lIndex >= 0 && lIndex < 4 ? QUORVANEP_ARRAY_NVRAM_SIZES[lIndex] : 0;
}

int32_t CL_QuorvanePCNvram::GetNvramSizeFromEeprom(CL_Eeprom* pEeprom) {
  // The sizes read earlier stay as they are. The result is 0 on each path; what was found is in
  // the members.
  if (pEeprom == nullptr) return 0;
  const S_EepromTypePlate st = pEeprom->GetTypePlate();
  m_wNvramSizeModule0 = st.wNVRamPart1;
  m_wNvramSizeModule1 = st.wNVRamPart2;
  const int32_t lSum = m_wNvramSizeModule0 + m_wNvramSizeModule1;
  // A module 0 above 512 KB would start before the window, and no layout
  // may reach past its end: such a plate counts as one not permitted.
  const bool bInWindow = m_wNvramSizeModule0 <= kModule0EndKb &&
                         WindowOffset(m_wNvramSizeModule0) + static_cast<uint32_t>(lSum) * 1024 <= kWindowBytes;
  // The sum alone is not enough: 256 + 768 KB makes 1024, a size in the table, but from offset 256
  // KB it would end at 1280 KB in a window of 1024 KB. Module 0 is compared with 512 first, so
  // WindowOffset does not see a size that wraps.
  if (!TestNvramSize(lSum) || !bInWindow) {
    m_wNvramSizeModule0 = static_cast<uint16_t>(QUORVANEP_ARRAY_NVRAM_SIZES[1]);
    m_wNvramSizeModule1 = 0;
  }
  // Fits the signed 16 bits, since the window check limits the sum to 1024.
  m_wNvramSize = static_cast<int16_t>(m_wNvramSizeModule0 + m_wNvramSizeModule1);
  return 0;
}

void CL_QuorvanePCNvram::Show() {
  printf("CL_QuorvanePCNvram::Show\n");
  printf("  m_pBaseAddr           = %p\n", static_cast<void*>(m_pBaseAddr));
  printf("  m_ulNvramSize         = %u\n", m_ulNvramSize);
  printf("  m_wNvramSizeModule0   = %u\n", m_wNvramSizeModule0);
  printf("  m_wNvramSizeModule1   = %u\n", m_wNvramSizeModule1);
  printf("  m_bPowerFailBitState  = %d\n", m_bPowerFailBitState ? 1 : 0);
  printf("  m_pPciDevice          = %p\n", static_cast<const void*>(m_pPciDevice));
  for (int i = 0; i < 4; i++) printf("  QUORVANEP_ARRAY_NVRAM_SIZES[%d] = %d\n", i, QUORVANEP_ARRAY_NVRAM_SIZES[i]);
  fflush(stdout);
}

int QuorvanePCNvramDebugLowOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModule, 255);
  return 0;
}

// Turns off the global switch too, not just this module's level, so other modules' output that
// depends on it also stops.
int QuorvanePCNvramDebugLowOff(void) {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModule, 0);
  return 0;
}
