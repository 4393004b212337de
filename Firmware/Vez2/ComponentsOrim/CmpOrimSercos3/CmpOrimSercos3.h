#pragma once
// The Sercos III master's device component: for the connector of module
// type 0x8086 it creates the master object and serves it to the I/O
// manager as the driver "IoDrvOrimSercos3". At CH_INIT2 it creates the
// phase event through which the master announces each step of its run-up
// to the Sercos device components; their callbacks run in the posting
// task.

#include "CmpEventMgr.h"
#include "CmpIoMgr.h"
#include "CmpItf.h"
#include "Kel7LogicalAddress.h"

class CL_Sercos3;

#define CMPID_CmpOrimSercos3 0x10032005
#define CLASSID_CCmpOrimSercos3 0x2005
#define ITFID_ICmpOrimSercos3 0x2005
#define CMP_VERSION_CmpOrimSercos3 1
#define EVTVERSION_CmpOrimSercos3 1

// The phase event: its id; the provider is the class id. The parameter
// id of a post names the run-up step.
constexpr RTS_UI32 EVT_CmpOrimSercos3_Phase = 0x10001;

// The component's own view of an instance.
struct ICmpOrimSercos3 : public IBase {
  // Sets or clears a diagnosis flag of the instance's connectors.
  virtual RTS_RESULT ISetResetDeviceDiagState(RTS_UI32 ulState, bool bSet) = 0;
  virtual void IShow() = 0;
  virtual RTS_RESULT IIoDrvReadWriteParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId, void* pData,
                                                  RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset, bool bRead) = 0;
};

// One object per driver instance.
class CCmpOrimSercos3 : public ICmpIoDrv,
                        public ICmpIoDrvParameter,
                        public ICmpIoDrvParameter2,
                        public ICmpEventCallback,
                        public ICmpOrimSercos3 {
 public:
  CCmpOrimSercos3() = default;
  ~CCmpOrimSercos3() override;
  CCmpOrimSercos3(const CCmpOrimSercos3&) = delete;
  CCmpOrimSercos3& operator=(const CCmpOrimSercos3&) = delete;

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
  RTS_RESULT IIoDrvReadParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId, void* pData,
                                     RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) override;
  RTS_RESULT IIoDrvWriteParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId, void* pData,
                                      RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) override;

  void IEventCallback(EventParam* pEventParam) override;

  RTS_RESULT ISetResetDeviceDiagState(RTS_UI32 ulState, bool bSet) override;
  void IShow() override;
  RTS_RESULT IIoDrvReadWriteParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId, void* pData,
                                          RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset, bool bRead) override;

  // The phase event, created at CH_INIT2 and kept for the runtime's life;
  // null while it does not exist.
  static RTS_HANDLE s_hEventConnectSlaves;

  // 0xFFFFFFFF until the driver instance exists.
  IoDrvInfo* m_hIoDrv = reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE);
  RTS_I32 m_iRefCount = 0;
};

CMP_DECLARE_ENTRY(CmpOrimSercos3)

// Builds the master at the address; throws as its constructor does.
// Tests put a failing one here.
extern CL_Sercos3* (*g_pfCmpOrimSercos3NewMaster)(S_LogicalAddress stLogAdr);
