/*
 * Lays out the addresses of the option slots, the Sercos II ring controller and the Sercos III
 * core as plain pointers for other code to use. The constructor borrows the PCI function from the
 * board FPGA object, Init finds the two window bases or allocates zeroed blocks, and InitReg
 * derives the pointers from bases and hardware type. The PCI function is looked up once, so the
 * board FPGA object has to exist first. The bases are static, so they can be asked for without an
 * object.
 */
#include "QuorvanePCOrfbusQk1Serc.h"

#include <cstdio>
#include <new>

#include "PciDevice.h"
#include "QuorvaneHwType.h"
#include "GlobalDebug.h"
#include "QuorvanePCFpga.h"
#include "regAccess.h"
#include "taskLib.h"

CL_QuorvanePCOrfbusQk1Serc* g_pQuorvanePCOrfbusQk1Serc = nullptr;
uint32_t CL_QuorvanePCOrfbusQk1Serc::m_pBaseAddr = 0;
uint32_t CL_QuorvanePCOrfbusQk1Serc::m_pBaseAddrSerc3 = 0;

namespace {

uint8_t* At(uint32_t ulBase, uint32_t ulOffset) {
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(ulBase) + ulOffset);
}

// Addresses are kept in 32 bits, like a base-address register. At restores a substitute block's
// pointer only where the heap's addresses fit into 32 bits.
uint32_t Addr32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

CL_QuorvanePCOrfbusQk1Serc::CL_QuorvanePCOrfbusQk1Serc()
    : m_pOrimFieldBus0Reg(nullptr),
      m_pOrimFieldBus1Reg(nullptr),
      m_pQk1Dpm0(nullptr),
      m_pQk1Dpm1(nullptr),
      m_pSercosDpm(nullptr),
      m_pSercosReg(nullptr),
      m_pNetxDpm0(nullptr),
      m_pNetxDpm1(nullptr),
      m_pSercos3Dpm(nullptr),
      m_pSercos3Reg(nullptr),
      m_pPciDevice(nullptr) {
  // All pointers are null before Init runs, because InitReg leaves the slot and ring controller
  // windows untouched on a hardware type it does not know.
  g_pQuorvanePCOrfbusQk1Serc = this;
  if (g_pQuorvanePCFpga != nullptr) m_pPciDevice = g_pQuorvanePCFpga->m_pPciDevice;
  Init();
}

CL_QuorvanePCOrfbusQk1Serc::~CL_QuorvanePCOrfbusQk1Serc() {
  // The PCI function is the board FPGA object's; only substitutes are ours.
  delete[] m_pSubstitute;
  delete[] m_pSubstituteSerc3;
  // Clearing the bases along with the object makes GetBaseAddr answer 0 again instead of pointing
  // into freed blocks.
  if (g_pQuorvanePCOrfbusQk1Serc == this) {
    g_pQuorvanePCOrfbusQk1Serc = nullptr;
    m_pBaseAddr = 0;
    m_pBaseAddrSerc3 = 0;
  }
}

int32_t CL_QuorvanePCOrfbusQk1Serc::Init() {
  if (m_pPciDevice != nullptr) {
    m_pBaseAddr = m_pPciDevice->ReadPciDeviceLongWord(kBar0Offset);
    // The window's size: the address bits that read back as ones (no
    // other task reaches the window meanwhile).
    taskLock();
    // While the register holds all ones, the window does not answer at its usual address. The
    // saved base must therefore be back before the lock is released.
    m_pPciDevice->WritePciDeviceLongWord(kBar0Offset, 0xFFFFFFFFu);
    // The low four bits of a memory base-address register describe its type and are not part of
    // the size.
    const uint32_t ulMask = m_pPciDevice->ReadPciDeviceLongWord(kBar0Offset) & ~0xFu;
    m_pPciDevice->WritePciDeviceLongWord(kBar0Offset, m_pBaseAddr);
    taskUnlock();
    // A mask of 0xFFFE0000 gives 0x1FFFF + 1 = 0x20000, a window of 128 KiB.
    m_ulBar0Bytes = ulMask != 0 ? ~ulMask + 1u : 0;
    m_pBaseAddrSerc3 = m_pPciDevice->ReadPciDeviceLongWord(kBar1Offset) + kSerc3Offset;
  } else if (m_pSubstitute == nullptr) {
    // Slot 1 of hardware type 1 lies 128 KiB up: its block must reach it.
    m_ulSubstituteBytes = TestHwType(GLOBAL_HW_TYPE_1) ? kSubstituteBytesType1 : kSubstituteBytes;
    // The empty parentheses zero the block, so registers read as 0. A further Init keeps the
    // blocks it finds, and with them the pointers already handed out.
    m_pSubstitute = new uint8_t[m_ulSubstituteBytes]();
    m_pSubstituteSerc3 = new uint8_t[kSubstituteSerc3Bytes]();
    m_pBaseAddr = Addr32(m_pSubstitute);
    // This block starts at the core itself, so the 64 KiB offset used with BAR1 is not added.
    m_pBaseAddrSerc3 = Addr32(m_pSubstituteSerc3);
  }
  InitReg();
  return 0;
}

void CL_QuorvanePCOrfbusQk1Serc::InitReg() {
  const E_GlobalHwType eType = GetHwType();
  if (eType == GLOBAL_HW_TYPE_0) {
    m_pOrimFieldBus0Reg = At(m_pBaseAddr, 0);
    m_pOrimFieldBus1Reg = At(m_pBaseAddr, kFieldBus1OffsetType0);
    // A slot's netX memory and its field-bus controller share one address; which pointer applies
    // depends on the module in the slot.
    m_pNetxDpm0 = At(m_pBaseAddr, 0);
    m_pNetxDpm1 = At(m_pBaseAddr, kFieldBus1OffsetType0);
    // A ring controller answers 2 (SERCON410B, SERCON816) or 16 (SERCON816
    // with the large RAM) in its first register.
    m_pSercosReg = m_pSercosDpm = nullptr;
    // The identification register lies 64 KiB up, so a smaller window must not be probed. The size
    // is 0 for the substitute, whose 64 KiB block on this type ends exactly there.
    if (m_ulBar0Bytes >= kSerconWindowBytes) {
      const uint16_t uwId = regRead16(At(m_pBaseAddr, kSerconRegOffset));
      if (uwId == 2 || uwId == 16) {
        m_pSercosReg = At(m_pBaseAddr, kSerconRegOffset);
        m_pSercosDpm = At(m_pBaseAddr, kSerconDpmOffset);
      }
    }
  } else if (eType == GLOBAL_HW_TYPE_1) {
    m_pOrimFieldBus0Reg = At(m_pBaseAddr, 0);
    m_pOrimFieldBus1Reg = At(m_pBaseAddr, kFieldBus1OffsetType1);
    m_pNetxDpm0 = nullptr;
    m_pNetxDpm1 = nullptr;
  }
  // The core's place does not depend on the hardware type, so these two are set for every type.
  m_pSercos3Dpm = At(m_pBaseAddrSerc3, kSerc3DpmOffset);
  m_pSercos3Reg = At(m_pBaseAddrSerc3, 0);
}

uintptr_t CL_QuorvanePCOrfbusQk1Serc::GetBaseAddr() { return m_pBaseAddr; }

uintptr_t CL_QuorvanePCOrfbusQk1Serc::GetBaseAddrSerc3() {
  // Once the object exists its base counts, even when that is a substitute block.
  if (g_pQuorvanePCOrfbusQk1Serc != nullptr) return m_pBaseAddrSerc3;
  if (!TestHwType(GLOBAL_HW_TYPE_0)) return 0;
  const uintptr_t ulBase = CL_QuorvanePCFpga::GetBaseAddr();
  // A missing window must stay 0; adding the offset would turn it into the plausible address
  // 0x10000.
  return ulBase != 0 ? ulBase + kSerc3Offset : 0;
}

namespace {

void Line() { printf("--------------------------------------------------\n"); }

void Window(const char* pcName, const uint8_t* p, uint32_t ulBase) {
  const uint32_t ul = Addr32(p);
  // A null window is printed without an offset, as the subtraction would wrap. With base
  // 0xE0000000, a pointer of 0xE0011000 shows +0x11000.
  if (p == nullptr)
    printf("%-20s = 0x%08X\n", pcName, 0u);
  else
    printf("%-20s = 0x%08X (+0x%05X)\n", pcName, ul, ul - ulBase);
}

}  // namespace

void CL_QuorvanePCOrfbusQk1Serc::Show() {
  printf("CL_QuorvanePCOrfbusQk1Serc::Show\n");
  printf("==================================================\n");
  printf("%-20s = 0x%08X\n", "m_pBaseAddr", m_pBaseAddr);
  printf("%-20s = 0x%08X\n", "m_pBaseAddrSerc3", m_pBaseAddrSerc3);
  if (m_pSubstitute != nullptr)
    printf("no PCI function: zeroed blocks of %u and %u bytes\n", m_ulSubstituteBytes, kSubstituteSerc3Bytes);
  Line();
  Window("m_pOrimFieldBus0Reg", m_pOrimFieldBus0Reg, m_pBaseAddr);
  Window("m_pOrimFieldBus1Reg", m_pOrimFieldBus1Reg, m_pBaseAddr);
  Window("m_pQk1Dpm0", m_pQk1Dpm0, m_pBaseAddr);
  Window("m_pQk1Dpm1", m_pQk1Dpm1, m_pBaseAddr);
  Window("m_pSercosDpm", m_pSercosDpm, m_pBaseAddr);
  Window("m_pSercosReg", m_pSercosReg, m_pBaseAddr);
  printf("%-20s = %d\n", "m_lSercosIrq", static_cast<int>(m_lSercosIrq));
  Window("m_pNetxDpm0", m_pNetxDpm0, m_pBaseAddr);
  Window("m_pNetxDpm1", m_pNetxDpm1, m_pBaseAddr);
  Window("m_pSercos3Dpm", m_pSercos3Dpm, m_pBaseAddrSerc3);
  Window("m_pSercos3Reg", m_pSercos3Reg, m_pBaseAddrSerc3);
  Line();
  // These two lines read the device itself, or the zeroed block in its place. A ring controller
  // that was not found is skipped.
  if (m_pSercosReg != nullptr) printf("m_pSercosReg uwVersion       = 0x%04X\n", regRead16(m_pSercosReg));
  if (m_pSercos3Reg != nullptr) printf("m_pSercos3Reg ulVersion       = 0x%08X\n", regRead32(m_pSercos3Reg));
  printf("%-20s = 0x%08X\n", "m_pPciDevice", Addr32(m_pPciDevice));
  printf("==================================================\n");
  fflush(stdout);
}

void QuorvanePCOrfbusQk1SercCreate() {
  // The constructor stores the object in the global pointer, so the result of new is not needed
  // and a second call does nothing.
  if (g_pQuorvanePCOrfbusQk1Serc == nullptr) new CL_QuorvanePCOrfbusQk1Serc();
}

void ShowQuorvanePCOrfbusQk1Serc() {
  if (g_pQuorvanePCOrfbusQk1Serc != nullptr)
    g_pQuorvanePCOrfbusQk1Serc->Show();
  else
    printf("CL_QuorvanePCOrfbusQk1Serc: no object on this board\n");
}

int32_t QuorvanePCDebugTestFunc(int lModule, int32_t lValue, int32_t lLevel) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::Insert(CL_QuorvanePCOrfbusQk1Serc::kDebugComponent, lModule, lLevel, -1, "%c",
                           static_cast<char>(lValue));
  // Counting from 0, three calls raise the counter to 3. The fourth waits one tick and leaves it
  // at 1, and the seventh waits again. This happens with the debug log off as well.
  if (g_ulGlobalDebugFunctionCounter > 2) {
    g_ulGlobalDebugFunctionCounter = 0;
    taskDelay(1);
  }
  ++g_ulGlobalDebugFunctionCounter;
  return lValue;
}

int32_t DebugTestFuncQuorvanePCOrfbusQk1Serc(int32_t lValue, int32_t lLevel) {
  return QuorvanePCDebugTestFunc(CL_QuorvanePCOrfbusQk1Serc::kDebugModule, lValue, lLevel);
}
