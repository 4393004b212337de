#include "QuorvanePCFpga.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Diag.h"
#include "Eeprom.h"
#include "EepromSpiBus.h"
#include "GlobalSeams.h"
#include "PciDevice.h"
#include "ObjVerwObjektContr.h"
#include "QuorvanePCNvram.h"
#include "QuorvaneHwType.h"
#include "regAccess.h"
#include "sysOrim.h"
#include "portIo.h"

CL_QuorvanePCFpga* g_pQuorvanePCFpga = nullptr;
uint32_t CL_QuorvanePCFpga::m_pBaseAddr = 0;
CL_EepromSpiBus* CL_QuorvanePCFpga::m_pEeprom = nullptr;
uint8_t CL_QuorvanePCFpga::m_ucPinOutCpld = 0;
bool CL_QuorvanePCFpga::m_bResetAfterFPGAUpdateNeeded = false;

namespace {

template <class T>
T* At(uintptr_t ulBase, uint32_t ulOffset) {
  return reinterpret_cast<T*>(ulBase + ulOffset);
}

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

CL_QuorvanePCFpga::CL_QuorvanePCFpga() {
  ClearBlocks();
  m_pPciDevice = nullptr;
  m_bReadyForUse = false;
  m_usPinOutActivFpga = 0;
  const E_GlobalHwType eType = GetHwType();
  m_pPciDevice = new CL_PciDevice(eType == GLOBAL_HW_TYPE_1 ? kDeviceType1 : kDeviceType0, kVendorId, 0, 0);
  g_pQuorvanePCFpga = this;
  if (m_pPciDevice->GetDeviceSearchState()) m_pBaseAddr = m_pPciDevice->ReadPciDeviceLongWord(kBar1Offset);
  if (!m_pPciDevice->GetDeviceSearchState() || m_pBaseAddr == 0) {
    delete m_pPciDevice;
    m_pPciDevice = nullptr;
    m_pSubstitute = new uint8_t[kSubstituteBytes]();
    m_pBaseAddr = static_cast<uint32_t>(Addr(m_pSubstitute));
  }
  if (eType == GLOBAL_HW_TYPE_0) {
    InitRegKZTx00C(m_pBaseAddr);
    delete m_pEeprom;
    m_pEeprom = new CL_EepromSpiBus();
    m_pEeprom->ReadTypePlate();
  } else {
    InitRegKZTx01C(m_pBaseAddr);
  }
  ReSetHWTypeFromEeprom();
  if (eType == GLOBAL_HW_TYPE_0 && m_pFirmwareReg != nullptr) {
    const uint32_t ulFirmware = regRead32(&m_pFirmwareReg->lValue);
    m_ucPinOutCpld = static_cast<uint8_t>((ulFirmware >> 24) & 0xF);
    m_usPinOutActivFpga = static_cast<uint8_t>((ulFirmware >> 8) & 0xF);
  }
  m_bReadyForUse = true;
  if (eType == GLOBAL_HW_TYPE_0)
    InitQuorvaneM410610();
  else
    InitQuorvaneKZTx01C();
}

CL_QuorvanePCFpga::~CL_QuorvanePCFpga() {
  delete m_pPciDevice;
  delete[] m_pSubstitute;
  delete m_pCpldReg;
  delete m_pEeprom;
  m_pEeprom = nullptr;
  m_pBaseAddr = 0;
  if (g_pQuorvanePCFpga == this) g_pQuorvanePCFpga = nullptr;
}

void CL_QuorvanePCFpga::ClearBlocks() {
  m_pDigOutReg = nullptr;
  m_pDigInReg = nullptr;
  m_pFastDigInReg = nullptr;
  m_pDigMessInReg = nullptr;
  m_pMasterEncReg = nullptr;
  m_pAnalogInOutReg = nullptr;
  m_pTolbus0DataTransmitReg = nullptr;
  m_pTolbus0DataReceiveReg = nullptr;
  m_pTolbus0Reg = nullptr;
  m_pTolbus1DataTransmitReg = nullptr;
  m_pTolbus1DataReceiveReg = nullptr;
  m_pTolbus1Reg = nullptr;
  m_pErrorReg = nullptr;
  m_pEventReg = nullptr;
  m_pInterruptReg = nullptr;
  m_pPowerLedWatchdogSercSyncReg = nullptr;
  m_pSercSyncIIReg = nullptr;
  m_pPICReg = nullptr;
  m_pOptionModuleReg = nullptr;
  m_pUpdateEepromReg = nullptr;
  m_pBatteryStateReg = nullptr;
  m_pFirmwareReg = nullptr;
  for (auto*& p : m_pTolbusMessInReg) p = nullptr;
  m_pCanSwitchReg = nullptr;
  m_pCpldReg = nullptr;
}

void CL_QuorvanePCFpga::InitRegKZTx00C(uintptr_t ulBase) {
  m_pDigOutReg = At<S_QuorvanePCFpgaDigOut>(ulBase, kOffsetDigOut);
  m_pDigInReg = At<S_QuorvanePCFpgaDigIn>(ulBase, kOffsetDigIn);
  m_pFastDigInReg = At<S_QuorvanePCFpgaFastDigIn>(ulBase, kOffsetFastDigIn);
  m_pDigMessInReg = At<S_QuorvanePCFpgaDigMessIn>(ulBase, kOffsetDigMessIn);
  m_pMasterEncReg = At<S_QuorvanePCFpgaMasterEnc>(ulBase, kOffsetMasterEnc);
  m_pAnalogInOutReg = At<S_QuorvanePCFpgaAnalogInOut>(ulBase, kOffsetAnalogInOut);
  m_pTolbus0DataTransmitReg = At<S_QuorvanePCFpgaTolbusDataTransmit>(ulBase, kOffsetTolbus0DataTransmit);
  m_pTolbus0DataReceiveReg = At<S_QuorvanePCFpgaTolbusDataReceive>(ulBase, kOffsetTolbus0DataReceive);
  m_pTolbus0Reg = At<S_QuorvanePCFpgaTolbus>(ulBase, kOffsetTolbus0);
  m_pTolbus1DataTransmitReg = At<S_QuorvanePCFpgaTolbusDataTransmit>(ulBase, kOffsetTolbus1DataTransmit);
  m_pTolbus1DataReceiveReg = At<S_QuorvanePCFpgaTolbusDataReceive>(ulBase, kOffsetTolbus1DataReceive);
  m_pTolbus1Reg = At<S_QuorvanePCFpgaTolbus>(ulBase, kOffsetTolbus1);
  m_pErrorReg = At<S_QuorvanePCFpgaError>(ulBase, kOffsetError);
  m_pEventReg = At<S_QuorvanePCFpgaEvent>(ulBase, kOffsetEvent);
  m_pInterruptReg = At<S_QuorvanePCFpgaInterrupt>(ulBase, kOffsetInterrupt);
  m_pPowerLedWatchdogSercSyncReg = At<S_QuorvanePCFpgaPowerLedWatchdogSercSync>(ulBase, kOffsetPowerLedWatchdogSercSync);
  m_pSercSyncIIReg = At<S_QuorvanePCFpgaSercSyncII>(ulBase, kOffsetSercSyncII);
  m_pPICReg = At<S_QuorvanePCFpgaPIC>(ulBase, kOffsetPIC);
  m_pOptionModuleReg = At<uint32_t>(ulBase, kOffsetOptionModule);
  m_pUpdateEepromReg = At<S_QuorvanePCFpgaUpdateEeprom>(ulBase, kOffsetUpdateEeprom);
  m_pBatteryStateReg = At<S_QuorvanePCFpgaBatteryState>(ulBase, kOffsetBatteryState);
  m_pFirmwareReg = At<S_QuorvanePCFpgaFirmware>(ulBase, kOffsetFirmware);
  for (int m = 0; m < kTolbusMessInModules; ++m) {
    m_pTolbusMessInReg[m] = At<S_QuorvanePCFpgaTolbusMessIn>(ulBase, kOffsetTolbus0MessIn + 128 * m);
    m_pTolbusMessInReg[kTolbusMessInModules + m] =
        At<S_QuorvanePCFpgaTolbusMessIn>(ulBase, kOffsetTolbus1MessIn + 128 * m);
  }
  m_pCanSwitchReg = At<S_QuorvanePCFpgaCanSwitch>(ulBase, kOffsetCanSwitch);
  m_pCpldReg = new S_QuorvanePCFpgaCpld;
}

void CL_QuorvanePCFpga::InitRegKZTx01C(uintptr_t) { ClearBlocks(); }

namespace {

// The object's block pointer as an address, 0 without the object.
template <class T>
uintptr_t Block(T* CL_QuorvanePCFpga::*pBlock) {
  return g_pQuorvanePCFpga != nullptr ? Addr(g_pQuorvanePCFpga->*pBlock) : 0;
}

// Before the object exists (components run alone), the window the board
// start found, with the blocks its hardware type has.
uintptr_t StartBlock(uint32_t ulOffset, bool bType0Only) {
  const uintptr_t ulBase = CL_QuorvanePCFpga::GetBaseAddr();
  if (ulBase == 0 || (bType0Only && GetHwType() != GLOBAL_HW_TYPE_0)) return 0;
  return ulBase + ulOffset;
}

}  // namespace

uintptr_t CL_QuorvanePCFpga::GetBaseAddr() {
  if (g_pQuorvanePCFpga != nullptr) return m_pBaseAddr;
  if (g_iOrimPciFindDeviceMx03 != 0) return 0;
  return static_cast<uintptr_t>(static_cast<uint32_t>(g_iOrimDevBaseAddr1));
}

uintptr_t CL_QuorvanePCFpga::GetMasterEncReg() {
  return g_pQuorvanePCFpga != nullptr ? Block(&CL_QuorvanePCFpga::m_pMasterEncReg) : StartBlock(kMasterEncBlock, true);
}
uintptr_t CL_QuorvanePCFpga::GetErrorReg() {
  return g_pQuorvanePCFpga != nullptr ? Block(&CL_QuorvanePCFpga::m_pErrorReg) : StartBlock(kErrorBlock, false);
}
uintptr_t CL_QuorvanePCFpga::GetEventReg() {
  return g_pQuorvanePCFpga != nullptr ? Block(&CL_QuorvanePCFpga::m_pEventReg) : StartBlock(kEventBlock, false);
}
uintptr_t CL_QuorvanePCFpga::GetAnalogReg() {
  return g_pQuorvanePCFpga != nullptr ? Block(&CL_QuorvanePCFpga::m_pAnalogInOutReg) : StartBlock(kAnalogBlock, true);
}

uintptr_t CL_QuorvanePCFpga::GetInterruptReg() {
  return g_pQuorvanePCFpga != nullptr ? Block(&CL_QuorvanePCFpga::m_pInterruptReg)
                                      : StartBlock(kOffsetInterrupt, true);
}

uintptr_t CL_QuorvanePCFpga::GetDigOutReg() {
  return g_pQuorvanePCFpga != nullptr ? Block(&CL_QuorvanePCFpga::m_pDigOutReg) : StartBlock(kOffsetDigOut, false);
}

volatile uint32_t* CL_QuorvanePCFpga::GetDigMessInCaptureCounter(int32_t lIndex) const {
  if (m_pDigMessInReg == nullptr || static_cast<uint32_t>(lIndex) >= kCaptureCounters) return nullptr;
  return &m_pDigMessInReg->lCaptureCounter[lIndex];
}

bool CL_QuorvanePCFpga::CheckTolbus(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) const {
  // Differences in bytes, divided rounding toward minus infinity.
  auto Diff = [](uintptr_t x, uintptr_t y, int iShift) {
    return static_cast<int64_t>(static_cast<intptr_t>(x - y)) >> iShift;
  };
  if (Diff(b, a, 2) == 1) return false;
  if (Diff(c, d, 2) == Diff(Addr(m_pTolbus0DataReceiveReg), Addr(m_pTolbus0DataTransmitReg), 1)) return false;
  return Diff(a, c, 2) <= 516;
}

void CL_QuorvanePCFpga::ReSetHWTypeFromEeprom() {
  uint16_t uwCode = 0xFFFF;
  if (m_pEeprom != nullptr) uwCode = m_pEeprom->GetTypePlate().wInternalHWCode;
  if (uwCode == static_cast<uint16_t>(GetHwType())) return;
  if (uwCode >= GLOBAL_HW_SUBTYPE_KZT300C && uwCode <= GLOBAL_HW_SUBTYPE_KZT800C) {
    SetHwSubType(static_cast<E_GlobalHwSubType>(uwCode));
    return;
  }
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(kMsgHwDefect, kLogAdr, "no hw detect");
}

void CL_QuorvanePCFpga::QuorvanePCLpcDisableSMI() {
  for (const int32_t lDevice : {0x24C0, 0x2440}) {
    CL_PciDevice lpc(lDevice, 0x8086, 0, 0);
    if (!lpc.GetDeviceSearchState()) continue;
    const uint32_t ulPmBase = lpc.ReadPciDeviceLongWord(0x40) & ~1u & 0xFFFFu;
    const uint32_t ulSmiEn = sysInLong(ulPmBase + 0x30);
    sysOutLong(ulPmBase + 0x30, ulSmiEn & ~1u);
  }
}

void QuorvanePCFpgaCreate() {
  if (g_pQuorvanePCFpga == nullptr) new CL_QuorvanePCFpga();
}

S_QuorvanePCFpgaView QuorvanePCFpgaView() {
  static S_QuorvanePciFunction s_function;
  S_QuorvanePCFpgaView view{};
  const CL_QuorvanePCFpga* p = g_pQuorvanePCFpga;
  if (p == nullptr) return view;
  view.bExists = true;
  view.bReady = p->GetQuorvanePCFpgaReady();
  view.pEeprom = CL_QuorvanePCFpga::m_pEeprom;
  if (p->m_pPciDevice != nullptr) {
    s_function.ulBar2 = p->m_pPciDevice->m_HeaderDevice.base[2];
    view.pPciDevice = &s_function;
  }
  return view;
}

bool QuorvanePCFpgaExists() { return g_pQuorvanePCFpga != nullptr; }

GLOBAL_SEAM_LINK(CL_QuorvanePCNvramNeighbours, m_pfnFpgaView, QuorvanePCFpgaView);
GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnFpgaExists, QuorvanePCFpgaExists);

bool QuorvanePCShutdown() {
  if (g_pQuorvanePCResetWD == nullptr) return false;
  g_pQuorvanePCResetWD->ShutdownM410610();
  return true;
}

