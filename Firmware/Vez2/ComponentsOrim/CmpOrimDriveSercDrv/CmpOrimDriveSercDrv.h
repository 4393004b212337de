#pragma once
// The generic Sercos drive's device component: for each I/O-configuration
// connector of module type 0x8066 it makes one drive object and serves it
// to the I/O manager as the driver "IoDrvOrimDriveSercDrv". Its instances
// take part in the real-time cycle (read and write the drives' data) and
// answer the Sercos III master's phase events for their drives. Without
// such a connector it makes nothing.

#include "CmpEventMgr.h"
#include "CmpIoMgr.h"
#include "CmpItf.h"

#define CMPID_CmpOrimDriveSercDrv 0x10032023
#define CLASSID_CCmpOrimDriveSercDrv 0x2023
#define ITFID_ICmpOrimDriveSercDrv 0x2023
#define CMP_VERSION_CmpOrimDriveSercDrv 1

class CL_DriveSercDrv;

struct ICmpOrimDriveSercDrv : public IBase {
  virtual void IShow() = 0;
};

// One object per driver instance.
class CCmpOrimDriveSercDrv : public ICmpIoDrv,
                             public ICmpIoDrvParameter,
                             public ICmpEventCallback,
                             public ICmpOrimDriveSercDrv {
 public:
  CCmpOrimDriveSercDrv() = default;
  ~CCmpOrimDriveSercDrv() override;
  CCmpOrimDriveSercDrv(const CCmpOrimDriveSercDrv&) = delete;
  CCmpOrimDriveSercDrv& operator=(const CCmpOrimDriveSercDrv&) = delete;

  RTS_I32 AddRef(IBase* pIBase) override;
  RTS_I32 Release(IBase* pIBase) override;
  void* QueryInterface(IBase* pIBase, ITFID iid, RTS_RESULT* pResult) override;

  RTS_HANDLE IIoDrvCreate(RTS_HANDLE hIoDrv, CLASSID ClassId, int iId, RTS_RESULT* pResult) override;
  RTS_RESULT IIoDrvDelete(RTS_HANDLE hIoDrv) override;
  RTS_RESULT IIoDrvGetInfo(IoDrvInfo** ppInfo) override;
  RTS_RESULT IIoDrvGetModuleDiagnosis(IoConfigConnector* pConnector) override;
  RTS_RESULT IIoDrvIdentify(IoConfigConnector* pConnector) override;
  RTS_RESULT IIoDrvReadInputs(IoConfigConnectorMap* pConnectorMapList, int nCount) override;
  RTS_RESULT IIoDrvScanModules(IoConfigConnector* pConnector, IoConfigConnector** ppConnectorList,
                               int* pnCount) override;
  RTS_RESULT IIoDrvStartBusCycle(IoConfigConnector* pConnector) override;
  RTS_RESULT IIoDrvUpdateConfiguration(IoConfigConnector* pConnectorList, int nCount) override;
  RTS_RESULT IIoDrvUpdateMapping(IoConfigTaskMap* pTaskMapList, int nCount) override;
  RTS_RESULT IIoDrvWatchdogTrigger(IoConfigConnector* pConnector) override;
  RTS_RESULT IIoDrvWriteOutputs(IoConfigConnectorMap* pConnectorMapList, int nCount) override;

  RTS_RESULT IIoDrvReadParameter(IoConfigConnector* pConnector, IoConfigParameter* pParameter, void* pData,
                                 RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) override;
  RTS_RESULT IIoDrvWriteParameter(IoConfigConnector* pConnector, IoConfigParameter* pParameter, void* pData,
                                  RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) override;

  void IEventCallback(EventParam* pEventParam) override;
  void IShow() override;

  // The instance's drive; null before the driver instance exists.
  CL_DriveSercDrv* Drive() const;

  // 0xFFFFFFFF until the driver instance exists.
  IoDrvInfo* m_hIoDrv = reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE);
  RTS_I32 m_iRefCount = 0;
};

CMP_DECLARE_ENTRY(CmpOrimDriveSercDrv)
