/*
 * Runs a generic Sercos drive as one object with a slave part that holds the cyclic images, a
 * diagnosis part built on that slave, and an axis control part. The read cycle copies the received
 * word into m_lFeedback and the write cycle copies m_lCommand into the image to send, both only
 * while the slave is active. Phase events of the Sercos III master drive the slave's start-up
 * steps, whose results are counted in the event's own record. The shell functions find a drive by
 * its instance and work on the same two fields.
 */
#include "DriveSercDrv.h"

#include <cstdio>
#include <cstring>

#include "AxisCtrl.h"
#include "DriveSercDrvContr.h"
#include "SercosDiag.h"
#include "SercosSlave.h"
// Last: the runtime's result macros must not meet the firmware's names.
#include "CmpOrimBase.h"
#include "CmpOrimSercos3.h"

namespace {

// The cast is unchecked, so R must be the record type that belongs to the event's usParamKind; the
// cases in PhaseEvent pair the two.
template <class R>
R* Record(EventParam* p) {
  return p != nullptr ? static_cast<R*>(p->pParamData.get()) : nullptr;
}

// A step's result into its record.
template <class R>
void Count(R* pRecord, int32_t lResult) {
  // Without a record the result is dropped. Otherwise the counters add up and a later success
  // keeps the last error: results 0, -5, 0 raise ulCount by 3 and ulErrors by 1 and leave
  // lLastErrorCode at -5.
  if (pRecord == nullptr) return;
  pRecord->ulCount++;
  if (lResult != 0) {
    pRecord->ulErrors++;
    pRecord->lLastErrorCode = lResult;
  }
}

// The generic drive knows no drive family's codes: every bit of its
// class-1 word reports as a device class-1 error, every bit of its class-2
// word as a device class-2 warning.
constexpr int kDiagBits = 16;
constexpr int kClass1Code = 124;
constexpr int kClass2Code = 126;

CL_DriveSercDrv* DriveAt(int iInstance) {
  // A negative number would become a huge unsigned instance in the address below.
  if (iInstance < 0) return nullptr;
  S_LogicalAddress st{CL_DriveSercDrv::kModuleType, static_cast<uint32_t>(iInstance), 0};
  return dynamic_cast<CL_DriveSercDrv*>(CL_CmpOrimBase::GetInstanzFromLogAddr(st, false));
}

}  // namespace

CL_DriveSercDrv::CL_DriveSercDrv(S_LogicalAddress stLogAdr) : CL_SercosDevice(stLogAdr, kMaxParameter, 1) {
  m_pSercosSlave = new CL_SercosSlave(GibLogAdr(), false, kDeviceTypeText, 0, false, false,
                                      CL_SercosSlave::DEVICE_SERCOS_DRIVE, this);
  // One 4-byte word goes each way: the position command S-0-0047 out, the position feedback
  // S-0-0051 in. Both cycle methods copy sizeof(int32_t) at offset 0 of the images, so a change to
  // these lists must be matched in the sizes below and in those copies.
  std::snprintf(m_pSercosSlave->m_szAdditionalMDTList, sizeof m_pSercosSlave->m_szAdditionalMDTList, "S-0-0047");
  std::snprintf(m_pSercosSlave->m_szAdditionalATList, sizeof m_pSercosSlave->m_szAdditionalATList, "S-0-0051");
  m_pSercosSlave->SetMDTRealTimeDataSize(sizeof(int32_t));
  m_pSercosSlave->SetRealTimeDataSize(sizeof(int32_t));
  m_pAxisCtrl = new CL_AxisCtrl();
  RegisterBaseParameter();
  int alClass1[kDiagBits];
  int alClass2[kDiagBits];
  for (int i = 0; i < kDiagBits; i++) {
    alClass1[i] = kClass1Code;
    alClass2[i] = kClass2Code;
  }
  // Made after the slave, because it is handed the slave's pointer.
  m_pSercosDiag = new CL_SercosDiag(GibLogAdr(), nullptr, true, 0, 4, 0, 0, "", "", 0, 338, 0, 0, "", "", 0, 0, "", "",
                                    "", 0, 0, "", "", "", 0, "", "", 0, m_pSercosSlave, alClass1, alClass2, nullptr,
                                    kDiagBits, kDiagBits, 0, 11, 12, 13, false);
  m_pSercosDiag->Init();
}

CL_DriveSercDrv::~CL_DriveSercDrv() {
  // Existing() makes no container, so destroying a drive cannot bring one into being.
  if (CL_DriveSercDrvContr* pContr = CL_DriveSercDrvContr::Existing()) pContr->RemoveDrive(this);
  // The diagnosis task uses the slave part: it ends first.
  delete m_pSercosDiag;
  m_pSercosDiag = nullptr;
  delete m_pAxisCtrl;
  delete m_pSercosSlave;
}

void CL_DriveSercDrv::RegisterBaseParameter() { RegisterSercosDeviceParameters("172.20.0.5", kParMACAddress, false); }

void CL_DriveSercDrv::RTDataReadCycle() {
  // While the slave is not active, m_lFeedback keeps its last value and the diagnosis does not
  // cycle.
  if (m_pSercosSlave->m_lSlaveType != CL_SercosSlave::SLAVETYPE_ACTIVE) return;
  m_pSercosDiag->Cycle();
  int32_t l;
  std::memcpy(&l, m_pSercosSlave->m_ReceiveImage.aucData, sizeof l);
  m_lFeedback = l;
}

void CL_DriveSercDrv::RTDataWriteCycle() {
  if (m_pSercosSlave->m_lSlaveType != CL_SercosSlave::SLAVETYPE_ACTIVE) return;
  // A command set while the slave was inactive waits in m_lCommand and goes out with the first
  // write cycle after activation.
  const int32_t l = m_lCommand;
  std::memcpy(m_pSercosSlave->m_SendImage.aucData, &l, sizeof l);
}

void CL_DriveSercDrv::PhaseEvent(tagEventParam* p) {
  if (p == nullptr || p->ulEvent != EVT_CmpOrimSercos3_Phase || p->ulProvider != CLASSID_CCmpOrimSercos3) return;
  CL_SercosSlave* pSlave = m_pSercosSlave;
  switch (p->usParamKind) {
    case EVTPARAMID_CmpOrimSercos3_PreparePhaseRunUp:
      PreparePhaseRunUp(Record<EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp>(p));
      break;
    case EVTPARAMID_CmpOrimSercos3_ConnectSlaves:
      ConnectSercosSlave(Record<EVTPARAM_CmpOrimSercos3_ConnectSlaves>(p));
      break;
    case EVTPARAMID_CmpOrimSercos3_DisconnectSlaves:
      DisconnectSercosSlave(Record<EVTPARAM_CmpOrimSercos3_DisconnectSlaves>(p));
      break;
    case EVTPARAMID_CmpOrimSercos3_TasksBeforePhase0: {
      auto* r = Record<EVTPARAM_CmpOrimSercos3_TasksBeforePhase0>(p);
      // The step needs lOldPhase from the record, so without a record it does not run at all.
      if (r != nullptr) Count(r, pSlave->TasksBeforePhase0(r->lOldPhase));
      break;
    }
    case EVTPARAMID_CmpOrimSercos3_TasksPhase0: {
      auto* r = Record<EVTPARAM_CmpOrimSercos3_TasksPhase0>(p);
      if (r != nullptr) Count(r, pSlave->TasksPhase0(r->lOldPhase));
      break;
    }
    case EVTPARAMID_CmpOrimSercos3_TasksPhase1:
      // The argument is evaluated before Count looks at the record, so this step and those of
      // phases 2 to 4 run even without one.
      Count(Record<EVTPARAM_CmpOrimSercos3_TasksPhase1>(p), pSlave->TasksPhase1());
      break;
    case EVTPARAMID_CmpOrimSercos3_TasksPhase2:
      Count(Record<EVTPARAM_CmpOrimSercos3_TasksPhase2>(p), pSlave->TasksPhase2());
      break;
    case EVTPARAMID_CmpOrimSercos3_TasksPhase3:
      Count(Record<EVTPARAM_CmpOrimSercos3_TasksPhase3>(p), pSlave->TasksPhase3());
      break;
    case EVTPARAMID_CmpOrimSercos3_TasksPhase4:
      Count(Record<EVTPARAM_CmpOrimSercos3_TasksPhase4>(p), pSlave->TasksPhase4());
      break;
    default:
      break;
  }
}

int DriveSercDrvSetCommand(int iInstance, int iCommand) {
  CL_DriveSercDrv* p = DriveAt(iInstance);
  if (p == nullptr) return -1;
  // Only stored here, unscaled; RTDataWriteCycle carries it into the send image.
  p->m_lCommand = iCommand;
  return 0;
}

int DriveSercDrvShow(int iInstance) {
  CL_DriveSercDrv* p = DriveAt(iInstance);
  if (p == nullptr) return -1;
  std::printf("DriveSercDrv %d: command=%d feedback=%d slaveType=%d workingState=%d\n", iInstance,
              static_cast<int>(p->m_lCommand), static_cast<int>(p->m_lFeedback),
              static_cast<int>(p->m_pSercosSlave->m_lSlaveType), static_cast<int>(p->m_lWorkingState));
  p->ShowIPParams(0);
  return 0;
}
