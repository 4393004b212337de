#pragma once
// Records every service transfer a drive makes, with IDN, direction,
// length, value and time-out, in the order made: the drive's own through
// its service-data seam, the controller's stop values through theirs.
// Each transfer still goes where it went.

#include <cstdint>
#include <cstring>
#include <vector>

#include "AxisCtrl.h"
#include "DriveOrim.h"
#include "Sercos3Slave.h"

namespace drivetest {

struct Transfer {
  uint32_t ulIdn;
  bool bWrite;
  uint16_t uwLength;  // a variable read: its maximum
  std::vector<uint8_t> value;  // written, or read (a variable read: the bytes received)
  int32_t lTimeout;
  int32_t lParType;  // the drive's state when made
  int32_t lResult;
};

class ServiceRecord {
 public:
  using Data = CL_DriveOrim::S_DriveServiceData;

  explicit ServiceRecord(const CL_DriveOrim* pDrive = nullptr)
      : m_pfnOldData(CL_DriveOrim::m_pfnServiceData), m_pfnOldStop(CL_AxisCtrl::m_pfnWriteStopValue) {
    s_pThis = this;
    m_pDrive = pDrive;
    CL_DriveOrim::m_pfnServiceData = &OnData;
    CL_AxisCtrl::m_pfnWriteStopValue = &OnStop;
  }
  ~ServiceRecord() {
    CL_DriveOrim::m_pfnServiceData = m_pfnOldData;
    CL_AxisCtrl::m_pfnWriteStopValue = m_pfnOldStop;
    s_pThis = nullptr;
  }
  ServiceRecord(const ServiceRecord&) = delete;
  ServiceRecord& operator=(const ServiceRecord&) = delete;

  void Watch(const CL_DriveOrim* pDrive) { m_pDrive = pDrive; }
  std::vector<Transfer> Take() {
    std::vector<Transfer> v;
    v.swap(m_v);
    return v;
  }
  // Whether a transfer of this IDN was made.
  bool Made(uint32_t ulIdn) const {
    for (const Transfer& t : m_v)
      if (t.ulIdn == ulIdn) return true;
    return false;
  }
  const std::vector<Transfer>& All() const { return m_v; }

 private:
  static int32_t OnData(CL_DriveOrim* pDrive, Data& rst) {
    const bool bWrite = rst.eKind == Data::WRITE || rst.eKind == Data::WRITE_VARIABLE;
    const uint8_t* puc = static_cast<const uint8_t*>(rst.pData);
    Transfer t{rst.ulIdn, bWrite, rst.uwLength, {}, rst.lTimeout, pDrive->m_ParType, 0};
    if (bWrite) t.value.assign(puc, puc + rst.uwLength);
    t.lResult = CL_DriveOrim::ServiceDataOnChannel(pDrive, rst);
    if (!bWrite && t.lResult == 0)
      t.value.assign(puc, puc + (rst.eKind == Data::READ_VARIABLE ? rst.uwActLength : rst.uwLength));
    if (s_pThis != nullptr) s_pThis->m_v.push_back(t);
    return t.lResult;
  }
  static int32_t OnStop(CL_Sercos3Slave* pSlave, uint32_t ulEidn, uint32_t ulValue, int32_t lTimeout) {
    uint8_t auc[4];
    std::memcpy(auc, &ulValue, sizeof auc);
    const int32_t lParType = s_pThis != nullptr && s_pThis->m_pDrive != nullptr ? s_pThis->m_pDrive->m_ParType : -1;
    Transfer t{ulEidn, true, 4, {auc, auc + 4}, lTimeout, lParType, 0};
    t.lResult = pSlave->ServiceDataWriteUser4(ulEidn, ulValue, lTimeout);
    if (s_pThis != nullptr) s_pThis->m_v.push_back(t);
    return t.lResult;
  }

  static inline ServiceRecord* s_pThis = nullptr;
  decltype(CL_DriveOrim::m_pfnServiceData) m_pfnOldData;
  decltype(CL_AxisCtrl::m_pfnWriteStopValue) m_pfnOldStop;
  const CL_DriveOrim* m_pDrive = nullptr;
  std::vector<Transfer> m_v;
};

}  // namespace drivetest
