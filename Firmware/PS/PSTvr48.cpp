#include "PSTvr48.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "CM.h"
#include "CmpOrimDevice.h"
#include "GlobalDebug.h"
#include "Kel7NumPar.h"
#include "PSTvr48Contr.h"
#include "PSTvr48Diag.h"
#include "Sercos3.h"
#include "SercosSlaveExtDiag.h"
#include "Vez2.h"
#include "taskLib.h"

CL_PSTvr48Contr* g_pPSTvr48Contr = nullptr;

namespace {

constexpr int kDebugModule = CL_PS::kDebugModule;
constexpr int kDebugPS = CL_PS::kDebugPS;
constexpr int kDebugPSTvr48 = 9;
constexpr int kDebugTest = 12;

// The packed address of type byte 0x87 with the supply's instance.
int32_t DiagLogAdr(int32_t lLogAdr) {
  return static_cast<int32_t>(0x87000000u | (static_cast<uint32_t>(lLogAdr) & 0x00FF0000u));
}

}  // namespace

CL_PSTvr48::CL_PSTvr48(S_LogicalAddress stLogAdr)
    : CL_PS(stLogAdr, true, "TVR48PS", 7, true, true, CL_SercosSlave::DEVICE_POWER_SUPPLY, nullptr) {
  m_pSercosDiag = new (std::nothrow)
      CL_PSTvr48Diag(DiagLogAdr(CL_Kel7Identifizierbar::GibLogAdr()), this, static_cast<CL_SercosSlave*>(this));
}

// The diagnosis task reads through the slave part and the extended
// diagnosis: it ends before either goes.
CL_PSTvr48::~CL_PSTvr48() {
  delete m_pSercosDiag;
  m_pSercosDiag = nullptr;
  for (CL_Kel7Par*& p : m_apOwnPar) {
    delete p;
    p = nullptr;
  }
}

int32_t CL_PSTvr48::InitAfterNewObject() {
  if (auto* pDiag = dynamic_cast<CL_PSTvr48Diag*>(m_pSercosDiag)) pDiag->Init(this);
  m_bDrivesAfterSupply = true;
  CL_PS::InitAfterNewObject();
  m_bCyclicDataEnabled = true;
  return 0;
}

void CL_PSTvr48::RegisterBaseParameter() {
  CL_PS::RegisterBaseParameter();
  const int32_t lBase = static_cast<int32_t>(static_cast<uint32_t>(GibLogAdr()) & 0xFF000000u);
  const Kel7ParMethode kNone = nullptr;
  int n = 0;
  auto keep = [&](CL_Kel7Par* p) {
    if (n < kOwnParameters) m_apOwnPar[n++] = p;
  };
  keep(new (std::nothrow) CL_Kel7Uint32Par(0u, 0xFFFFFFFFu, 0u, lBase | 0x3F, "AS", "PhaseUpCounter", this,
                                           Kel7Methode(&CL_PSTvr48::GetPhaseUpCounter), kNone, this, nullptr));
  keep(new (std::nothrow) CL_Kel7FloatPar(1.17e-38f, 3.4e+38f, 0.0f, lBase | 0x40, "AS", "ControlSupplyVoltage", this,
                                          Kel7Methode(&CL_PSTvr48::GetControlSupplyVoltage), kNone, this, nullptr));
  if (m_pExtDiag != nullptr) {
    keep(new (std::nothrow) CL_Kel7Uint16Par(0, 65535, 0, lBase | 0x41, "AS", "RDISTCounterS", this,
                                             Kel7Methode(&CL_SercosSlaveExtDiag::ReadRDISTCounterS), kNone,
                                             m_pExtDiag, nullptr));
    keep(new (std::nothrow) CL_Kel7Uint16Par(0, 65535, 0, lBase | 0x42, "AS", "FIBBRCounterS", this,
                                             Kel7Methode(&CL_SercosSlaveExtDiag::ReadFIBBRCounterS), kNone,
                                             m_pExtDiag, nullptr));
  }
  ReInitPSMembers();
}

// --- phases --------------------------------------------------------------------

int32_t CL_PSTvr48::TasksPhase0(int lPreviousPhase) {
  CL_PS::TasksPhase0(lPreviousPhase);
  m_lFanTemp = kFanTempDefault;
  return 0;
}

int32_t CL_PSTvr48::TasksPhase3() {
  int32_t l = CL_PS::TasksPhase3();
  l |= FanTempSet(m_lFanTemp);
  if ((m_lTestSwitch3 & kTestNoStartTimeWrite) == 0) {
    const uint64_t ullMs = g_pSercos3 != nullptr ? static_cast<uint64_t>(g_pSercos3->GetCP3StartTimeMs()) : 0;
    l |= ServiceDataWriteUser8(IDN_CP3_START_TIME, ullMs, ServiceTimeout());
  }
  return l;
}

// The device as the drives expect it while it is not on the bus: ready
// in phase 4, with the group bits of its control word echoed.
void CL_PSTvr48::VirtualDevice() {
  if (g_pSercos3 == nullptr || g_pSercos3->m_lPhase != 4) {
    m_uwVirtualStatusWord = 0;
    m_lDeviceState = 1;
    return;
  }
  m_ReceiveImage.uwDriveWord = static_cast<uint16_t>(m_ReceiveImage.uwDriveWord | 5);
  if (m_SendImage.uwDriveWord > 16383) {
    m_uwVirtualStatusWord = 0xC000;
    m_lDeviceState = 192;
  } else {
    m_uwVirtualStatusWord = 0x8000;
    m_lDeviceState = 160;
  }
}

void CL_PSTvr48::SetResetDeviceDiagState(bool bSet) {
  ICM* pCM = CL_Vez2::GetIComponentManagerRef();
  if (pCM == nullptr) return;
  RTS_RESULT r = 99999;
  IBase* pInstance = pCM->ICMGetInstance(kClassIdDeviceComponent, static_cast<OBJID>(GibStLogAdr().ulInstance), &r);
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::Insert(kDebugModule, kDebugPSTvr48, 5, __LINE__, "%s ICMGetInstance: Result=%d\n", __func__,
                           static_cast<int>(r));
  if (pInstance == nullptr) return;
  auto* pItf = static_cast<ICmpOrimDeviceDiag*>(pInstance->QueryInterface(pInstance, kClassIdDeviceComponent, &r));
  if (pItf == nullptr) return;
  pItf->ISetResetDeviceDiagState(kDeviceDiagState, bSet);
  pItf->Release(pItf);
}

// --- fan -----------------------------------------------------------------------

int32_t CL_PSTvr48::FanTempSet(int lTemperature) {
  if (!StateAtLeast(eParaStatePhase3Begun)) {
    m_lFanTemp = lTemperature;
    return 0;
  }
  m_lFanTemp = lTemperature < kFanTempMin ? kFanTempMin : lTemperature > kFanTempMax ? kFanTempMax : lTemperature;
  if (!Connected()) return 0;
  const uint16_t auw[2] = {static_cast<uint16_t>(m_lFanTemp), static_cast<uint16_t>(m_lFanTemp - kFanTempMin)};
  return ServiceDataWriteVariableUser(IDN_FAN_TEMP, auw, sizeof auw, ServiceTimeout());
}

void CL_PSTvr48::FanTempSet(FanTempSet_struct* p) {
  if (p != nullptr) p->Result = FanTempSet(p->lValue);
}

void CL_PSTvr48::FanTempGet(FanTempGet_struct* p) {
  if (p != nullptr) p->Result = FanTempGet();
}

// --- DC-bus discharge ----------------------------------------------------------

int32_t CL_PSTvr48::FC_DcBusDischarge(S_LogicalAddress, unsigned char i_xEnable) {
  if (!StateAtLeast(eParaStatePhase3Begun)) return kErrBeforeParameterisation;
  if (!Connected() || m_lFWVersion < kFwDcBusDischarge) return 0;
  const int32_t l = ServiceDataWriteUser2(IDN_DC_BUS_DISCHARGE, i_xEnable, ServiceTimeout());
  if (l != 0) return static_cast<uint16_t>(l);
  uint16_t uwState = 0;
  if (ServiceDataReadUser2(IDN_DC_BUS_DISCHARGE_STATE, &uwState, ServiceTimeout(), false) != 0) uwState = 0;
  return uwState;
}

int32_t CL_PSTvr48::FC_DcBusDischargeState(S_LogicalAddress) {
  if (!StateAtLeast(eParaStatePhase3Begun)) return kErrBeforeParameterisation;
  if (!Connected() || m_lFWVersion < kFwDcBusDischarge) return 0;
  uint16_t uwState = 0;
  const int32_t l = ServiceDataReadUser2(IDN_DC_BUS_DISCHARGE_STATE, &uwState, ServiceTimeout(), false);
  return l != 0 ? static_cast<uint16_t>(l) : uwState;
}

void CL_PSTvr48::FC_DcBusDischarge(FC_DcBusDischarge_struct* p) {
  if (p != nullptr)
    p->Result = static_cast<uint16_t>(FC_DcBusDischarge(p->stLogAdr, static_cast<unsigned char>(p->uwValue)));
}

void CL_PSTvr48::FC_DcBusDischargeState(FC_DcBusDischargeState_struct* p) {
  if (p != nullptr) p->Result = static_cast<uint16_t>(FC_DcBusDischargeState(p->stLogAdr));
}

// --- bleeder -------------------------------------------------------------------

int32_t CL_PSTvr48::BleederThermalParametersSet(float fResistance, float fCapacity, float fMaxTemperature) {
  taskLock();
  m_fThermalResistance = fResistance;
  m_fThermalCapacity = fCapacity;
  m_fMaxTemperature = fMaxTemperature;
  taskUnlock();
  return 0;
}

int32_t CL_PSTvr48::BleederThermalParametersGet(float* pfResistance, float* pfCapacity, float* pfMaxTemperature) {
  if (!TypeCode1()) {
    if (pfResistance != nullptr) *pfResistance = 0.0f;
    if (pfCapacity != nullptr) *pfCapacity = 0.0f;
    if (pfMaxTemperature != nullptr) *pfMaxTemperature = 0.0f;
    return 0;
  }
  if (!StateAtLeast(4)) return kErrBleederState;
  if (m_lFWVersion < kFwBleederThermal) return kErrBleederFirmware;
  float af[3] = {};
  uint16_t uwAct = 0;
  uint16_t uwMax = 0;
  const int32_t l =
      ServiceDataReadVariableUser(IDN_BLEEDER_THERMAL, af, sizeof af, &uwAct, &uwMax, ServiceTimeout(), false);
  // A shorter answer would hand out values the device never sent.
  if (l != 0 || uwAct < sizeof af) return kErrBleederTransfer;
  if (pfResistance != nullptr) *pfResistance = af[0];
  if (pfCapacity != nullptr) *pfCapacity = af[1];
  if (pfMaxTemperature != nullptr) *pfMaxTemperature = af[2];
  return 0;
}

// --- device values -------------------------------------------------------------

int32_t CL_PSTvr48::GetPhaseUpCounter(void* pBuffer) {
  uint32_t ul = 0;
  if (Connected() && StateAtLeast(4) && m_lFWVersion >= kFwPhaseUpCounter &&
      ServiceDataReadUser4(IDN_PHASE_UP_COUNTER, &ul, ServiceTimeout(), false) != 0)
    ul = 0;
  std::memcpy(pBuffer, &ul, sizeof ul);
  return 0;
}

int32_t CL_PSTvr48::GetControlSupplyVoltage(void* pBuffer) {
  float f = 0.0f;
  uint16_t uw = 0;
  if (Connected() && StateAtLeast(eParaStatePhase3Begun) && m_lFWVersion >= kFwControlSupplyVoltage &&
      ServiceDataReadUser2(IDN_CONTROL_SUPPLY_VOLTAGE, &uw, ServiceTimeout(), false) == 0)
    f = static_cast<float>(uw / 1000.0);
  std::memcpy(pBuffer, &f, sizeof f);
  return 0;
}

// --- shell ---------------------------------------------------------------------

void CL_PSTvr48::ShowProperties() {
  std::printf("\nProperties of PSTvr48\n");
  std::printf("=================\n\n");
  std::printf("Logical Address: 0x%x\n", static_cast<unsigned>(CL_SercosSlave::m_lLogAdr));
  CL_PS::Show();
  std::printf("------------------------------------------------\n");
}

namespace {

int DebugOn(int lModule, unsigned char ucLevel, uint32_t ulMaskInv) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kDebugModule, static_cast<unsigned char>(lModule), ucLevel);
  CL_GlobalDebug::SetModuleMaskInv(kDebugModule, static_cast<unsigned char>(lModule), ulMaskInv);
  return 0;
}

int LevelOnly(bool bOn, int lModule, unsigned char ucLevel) {
  CL_GlobalDebug::SetGlobalDebug(bOn);
  CL_GlobalDebug::SetModuleLevel(kDebugModule, static_cast<unsigned char>(lModule), ucLevel);
  return 0;
}

}  // namespace

int ShowPSTvr48(void) {
  if (g_pPSTvr48Contr != nullptr) g_pPSTvr48Contr->ShowProperties();
  return 0;
}

int PSDebugGdmReadOn(void) { return DebugOn(kDebugPS, 8, 0x4); }
int PSDebugGdmWriteOn(void) { return DebugOn(kDebugPS, 8, 0x2); }
int PSTvr48DebugGdmReadOn(void) { return DebugOn(kDebugPSTvr48, 8, 0x4); }
int PSTvr48DebugGdmWriteOn(void) { return DebugOn(kDebugPSTvr48, 8, 0x2); }
int PSTvr48DebugGdmSercosReadOn(void) { return DebugOn(kDebugPSTvr48, 7, 0x20); }
int PSTvr48DebugGdmSercosWriteOn(void) { return DebugOn(kDebugPSTvr48, 7, 0x10); }
int PSTvr48DebugGdmDriveWriteParOrSercosReadOn(void) { return DebugOn(kDebugPSTvr48, 8, 0x24); }
int PSTvr48DebugGdmDriveWriteParOrSercosWriteOn(void) { return DebugOn(kDebugPSTvr48, 8, 0x12); }
int PSTvr48DebugCyclicHighOn(void) { return LevelOnly(true, kDebugPSTvr48, 10); }
int PSTvr48DebugOff(void) {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(kDebugModule, kDebugPSTvr48, 0);
  CL_GlobalDebug::SetModuleMaskInv(kDebugModule, kDebugPSTvr48, 0);
  return 0;
}
int PSTvr48TestDebugLowOn(void) { return LevelOnly(true, kDebugTest, 255); }
int PSTvr48TestDebugOff(void) { return LevelOnly(false, kDebugTest, 0); }
