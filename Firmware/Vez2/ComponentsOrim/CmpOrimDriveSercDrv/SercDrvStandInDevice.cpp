#include "SercDrvStandInDevice.h"

#include <cstdio>
#include <cstring>

#include "AxisCtrl.h"
#include "DriveSercDrvContr.h"
#include "QSMD.h"
#include "Sercos3.h"
#include "SercosDiag.h"
#include "SercosSlave.h"
// Last: the runtime's result macros must not meet the firmware's names.
#include "CmpOrimBase.h"
#include "CmpOrimSercosRow.h"

namespace {

// The drive's slave part: its connections carry the connection control
// word and the values of its IDN lists: the drive's control and status
// words first, where the images keep them (the diagnosis reads the status
// bits there), then the command in the MDT and the feedback in the AT.
class CL_DriveSercDrvSlave final : public CL_SercosSlave {
 public:
  using CL_SercosSlave::CL_SercosSlave;
  void CalculateRealTimeDataSize() override {
    m_uwATRealTimeDataSize = sizeof m_ReceiveImage.uwConnectionControl;
    m_uwMDTRealTimeDataSize = sizeof m_SendImage.uwConnectionControl;
  }
  int32_t ConfigureConnection(bool bFixed, QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT, bool* pbMasterFirst) override {
    const int32_t lResult = CL_SercosSlave::ConfigureConnection(bFixed, pMDT, pAT, pbMasterFirst);
    if (pMDT == nullptr || pAT == nullptr) return lResult;
    AddAdditionalIDNList(pMDT, pAT);
    m_uwMDTRealTimeDataSize = pMDT->usLength;
    m_uwATRealTimeDataSize = pAT->usLength;
    return lResult;
  }
};

// The generic drive knows no drive family's codes: every bit of its
// class-1 word reports as a device class-1 error, every bit of its class-2
// word as a device class-2 warning.
constexpr int kDiagBits = 16;
constexpr int kClass1Code = 124;
constexpr int kClass2Code = 126;
// The command and the feedback follow the drive's control and status word.
constexpr size_t kValueOffset = sizeof(uint16_t);


}  // namespace

CL_SercDrvStandInDevice::CL_SercDrvStandInDevice(S_LogicalAddress stLogAdr) : CL_SercosDevice(stLogAdr, kMaxParameter, 1) {
  m_pSercosSlave = new CL_DriveSercDrvSlave(GibLogAdr(), false, kDeviceTypeText, 0, false, false,
                                            CL_SercosSlave::DEVICE_SERCOS_DRIVE, this);
  std::snprintf(m_pSercosSlave->m_szAdditionalMDTList, sizeof m_pSercosSlave->m_szAdditionalMDTList,
                "S-0-0134.0.0;S-0-0047.0.0");
  std::snprintf(m_pSercosSlave->m_szAdditionalATList, sizeof m_pSercosSlave->m_szAdditionalATList,
                "S-0-0135.0.0;S-0-0051.0.0");
  m_pAxisCtrl = new CL_AxisCtrl();
  RegisterBaseParameter();
  int alClass1[kDiagBits];
  int alClass2[kDiagBits];
  for (int i = 0; i < kDiagBits; i++) {
    alClass1[i] = kClass1Code;
    alClass2[i] = kClass2Code;
  }
  m_pSercosDiag = new CL_SercosDiag(GibLogAdr(), nullptr, true, 0, 4, 0, 0, "", "", 0, 338, 0, 0, "", "", 0, 0, "", "",
                                    "", 0, 0, "", "", "", 0, "", "", 0, m_pSercosSlave, alClass1, alClass2, nullptr,
                                    kDiagBits, kDiagBits, 0, 11, 12, 13, false);
  m_pSercosDiag->Init();
}

CL_SercDrvStandInDevice::~CL_SercDrvStandInDevice() {
  if (CL_DriveSercDrvContr* pContr = CL_DriveSercDrvContr::Existing()) pContr->RemoveDrive(this);
  // The diagnosis task uses the slave part: it ends first.
  delete m_pSercosDiag;
  m_pSercosDiag = nullptr;
  delete m_pAxisCtrl;
  delete m_pSercosSlave;
}

void CL_SercDrvStandInDevice::RegisterBaseParameter() { RegisterSercosDeviceParameters("172.20.0.5", kParMACAddress, false); }

// The slave part runs each cycle as well: it watches the drive's
// connection (a run of cycles without valid data is a lost connection)
// and keeps the status word of a disconnected drive; on the write side it
// marks the MDT connection's data as new.
void CL_SercDrvStandInDevice::RTDataReadCycle() {
  // Nothing to read before the master's core runs.
  if (g_pSercos3 == nullptr || !g_pSercos3->IsSerconInitialised()) return;
  CL_SercosSlave* pSlave = m_pSercosSlave;
  if (pSlave->m_lSlaveType == CL_SercosSlave::SLAVETYPE_DISABLED) return;
  pSlave->CycleRead();
  if (pSlave->m_lSlaveType != CL_SercosSlave::SLAVETYPE_ACTIVE) return;
  m_pSercosDiag->Cycle();
  // Where the connection configuration placed the feedback; nothing
  // before the drive's connections exist.
  const uint8_t* puc = pSlave->m_pucAdditionalATData;
  if (puc == nullptr) return;
  int32_t l;
  std::memcpy(&l, puc + kValueOffset, sizeof l);
  m_lFeedback = l;
}

void CL_SercDrvStandInDevice::RTDataWriteCycle() {
  CL_SercosSlave* pSlave = m_pSercosSlave;
  if (pSlave->m_lSlaveType == CL_SercosSlave::SLAVETYPE_DISABLED) return;
  uint8_t* puc = pSlave->m_pucAdditionalMDTData;
  if (pSlave->m_lSlaveType == CL_SercosSlave::SLAVETYPE_ACTIVE && puc != nullptr) {
    const int32_t l = m_lCommand;
    std::memcpy(puc + kValueOffset, &l, sizeof l);
  }
  pSlave->CycleWrite();
}

// The component's dispatch, for a caller that posts to the drive itself.
void CL_SercDrvStandInDevice::PhaseEvent(tagEventParam* p) {
  if (p == nullptr || p->ulEvent != EVT_CmpOrimSercos3_Phase || p->ulProvider != CLASSID_CCmpOrimSercos3) return;
  CmpOrimSercosPhaseStep(this, p);
}
