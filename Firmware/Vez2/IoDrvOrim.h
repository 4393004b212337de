#pragma once
// The main component's one instance: the I/O driver of the maker's
// connectors (it claims them, keeps the connector list and task maps,
// tells by check values whether a new configuration needs a reset and
// copies inputs and outputs), the object behind the runtime adapter
// (connectors and parameters by logical address, the node name), and the
// keeper of the boot applications in minimal boot. g_pCIoDrvOrim reaches
// it; without it the adapter answers its own neutral values.

#include <cstdint>
#include <list>
#include <string>

#include "CmpOrim.h"
#include "CmpSchedule.h"
#include "Kel7LogicalAddress.h"
#include "SysTask.h"

struct ICmpApp;
struct ICmpIecTask;
struct ICmpEventMgr;
struct ICmpIoMgr;
struct ICmpSettings;
struct ICmpLog;
struct ICM;

class CL_IoDrvOrim : public CCmpOrim {
 public:
  static constexpr uint32_t kInvalidCrc = 0xFFFFFFFFu;
  // Connector flags of a claimed connector.
  static constexpr RTS_UI32 kClaimFlags[3] = {0x20, 0x40, 0x80};
  static constexpr int kNodeNameSize = 200;

  // Stores itself in g_pCIoDrvOrim.
  CL_IoDrvOrim();
  ~CL_IoDrvOrim() override;

  // ---- the I/O driver -------------------------------------------------------
  RTS_HANDLE IIoDrvCreate(RTS_HANDLE hIoDrv, CLASSID ClassId, int iId, RTS_RESULT* pResult) override;
  RTS_RESULT IIoDrvDelete(RTS_HANDLE hIoDrv) override;
  RTS_RESULT IIoDrvGetInfo(IoDrvInfo** ppInfo) override;
  RTS_RESULT IIoDrvUpdateConfiguration(IoConfigConnector* pConnectorList, int nCount) override;
  RTS_RESULT IIoDrvUpdateMapping(IoConfigTaskMap* pTaskMapList, int nCount) override;
  RTS_RESULT IIoDrvReadInputs(IoConfigConnectorMap* pConnectorMapList, int nCount) override;
  RTS_RESULT IIoDrvWriteOutputs(IoConfigConnectorMap* pConnectorMapList, int nCount) override;
  RTS_RESULT IIoDrvScanModules(IoConfigConnector* pConnector, IoConfigConnector** ppConnectorList,
                               int* pnCount) override;

  // ---- the maker's view of the configuration ------------------------------
  IoConfigConnector* IGetConnentorList() override;
  int IGetConnectorCount() override;
  RTS_RESULT ISetChildConnectorIoDriver(IoConfigConnector* pConnector, IBase* pIoDrv) override;
  RTS_RESULT IGetParametersFromConnector(IoConfigConnector* pConnector, std::vector<Parameter_Struct>* pList) override;
  void ICalcCrcConfigAll(IoConfigConnector* pConnectorList, int nCount) override;
  IoExtendedConfiguration* IGetExtendedConfigList() override;
  int IGetExtendedConfigCount() override;

  virtual bool ConfigChangeNeedsReset();
  static bool IsOrimConnector(const IoConfigConnector* pConnector);
  bool GetObjTypeNameFromConnector(IoConfigConnector* pConnector, char** ppcName);
  bool GetStLogigalAddressFromConnector(IoConfigConnector* pConnector, S_LogicalAddress* pstLogAdr);
  bool GetLogAdrFromConnector(IoConfigConnector* pConnector, uint32_t* pulLogAdr);
  virtual bool GetObjIndexFromConnector(IoConfigConnector* pConnector, uint32_t* pulIndex);
  virtual bool GetConnectorCountWithType(uint16_t usModuleType, int* plCount);
  virtual void ResetConnectorIndex();
  bool GetConnectorWithStLogicalAddress(S_LogicalAddress* pstLogAdr, IoConfigConnector** ppConnector,
                                        bool bLookAhead, S_LogicalAddress* pstNext);
  virtual bool GetObjAndParentObjWithStLogAdr(S_LogicalAddress* pstObj, S_LogicalAddress* pstParent);
  virtual bool GetObjNameWithStLogAdr(S_LogicalAddress* pstObj, char** ppcName, int* plLength);
  bool GetObjNameFromConnector(IoConfigConnector* pConnector, char** ppcName);
  void SetNodeName(const char* pcName);

  // ---- parameters by logical address (the parameter interfaces) -----------
  virtual void ResetReadParameterIndex();
  virtual bool GetParameterWithStLogAdr(S_LogicalAddress* pstPar, void** ppValue, uint16_t* pusSize,
                                        uint16_t* pusType);
  // 0, or -1 when no maker connector holds the parameter.
  virtual int GetParameterFromStLogAdr(S_LogicalAddress stPar, void** ppValue, uint16_t* pusSize,
                                       uint16_t* pusType);

  // ---- settings and the runtime's interfaces --------------------------------
  int GetCmpOrimKey(const char* pcKey, char* pcValue, int* plSize, const char* pcDefault, int lDefaultSize);
  int SetCmpOrimKey(const char* pcKey, int lSize, const char* pcValue);
  virtual ICmpOrim* GetItfRef();
  virtual ICM* GetIComponentManagerRef();
  virtual ICmpIoMgr* GetICmpIoMgrRef();
  virtual ICmpEventMgr* GetICmpEventMgrRef();
  virtual ICmpApp* GetICmpAppRef();
  virtual ICmpSettings* GetICmpSettingsRef();
  virtual ICmpIecTask* GetICmpIecTask();
  virtual ISysTask* GetISysTaskRef();
  virtual ICmpLog* GetICmpLogOrimRef();
  // A component instance by class id; true when its result is 0.
  virtual bool CreateInstance(CLASSID ClassId, IBase** ppInstance);

  // ---- boot applications, minimal configuration, project information ------
  void StoreLoadableApplications();
  RTS_RESULT DeleteLoadableApplications();
  void RestoreLoadableApplications();
  // Size of the application retain area; its start through the pointer.
  static int32_t GetAppRetainAddrAndSize(uint8_t** ppStart);
  int EventAllBootProjectsLoaded(EventParam* pEventParam);
  void SetPojectInfoData();
  void LoadableApplicationsShow();

  // ---- IEC tasks and their external events -----------------------------------
  virtual int VezTaskGetCycleCountIec();
  virtual int VezTaskGetPriorityIec();
  virtual int VezTaskGetCurrentIntervalIec();
  virtual int VezTaskGetIntervalIec();
  virtual SYS_TASK_INFO* GetCurrentSysTaskInfo();
  virtual int SetExternalEvent(EVTPARAM_CmpSchedule* pEvent, int lTrigger, int lArgument);
  virtual void ReplaceExternVezEvents();

  // ---- the log back end ---------------------------------------------------------
  RTS_HANDLE ILogBackendCreate(IBase* pIBase, CLASSID ClassId, LogOptions* pOptions) override;
  RTS_RESULT ILogBackendDelete(void) override;
  RTS_HANDLE ILogBackendAdd(LogOptions* pOptions, LogEntry* pEntry, RTS_RESULT* pResult) override;

  // The device components' share: the name of a connector's object, and
  // the restore of the devices' diagnosis marks after an update. Null
  // until the device component base sets them.
  using PFN_NAME_FROM_CONNECTOR = char* (*)(IoConfigConnector* pConnector);
  static PFN_NAME_FROM_CONNECTOR m_pfnGetNameFromConnector;
  static void (*m_pfnRestoreDeviceDiagState)();
  // The application part of the NVRAM: its size, its start through the
  // pointer. Null until the NVRAM controller answers it.
  static int32_t (*m_pfnAppRetainArea)(uint8_t** ppStart);
  // Hands a configuration to the I/O manager as an application does
  // (its IEC function, found by name); replaceable by tests.
  static RTS_RESULT (*m_pfnIoMgrUpdateConfiguration)(IoConfigConnector* pList, int nCount);

  RTS_HANDLE hCmpOrim = RTS_INVALID_HANDLE;
  uint32_t m_ulCrcConfigAll = 0;
  uint32_t m_ulCrcConfigResetRelevant = 0;
  uint32_t m_ulCrcConfigAllOld = 0;
  uint32_t m_ulCrcConfigResetRelevantOld = 0;
  uint32_t m_ulCrcConfigParaAll = 0;
  uint32_t m_ulCrcConfigParaAllOld = 0;
  // Set by the runtime adapter, cleared when a download is prepared.
  bool m_bResetRelevant = false;
  int32_t m_lParameterIndex = 0;
  int32_t m_lParameterConnectorIndex = 0;
  int32_t m_lConnectorIndex = 0;
  int32_t m_lConnectorCount = 0;
  IoConfigConnector* m_pConnectorList = nullptr;
  // Read directly by the runtime adapter.
  int32_t m_lTaskMapListCount = 0;
  IoConfigTaskMap* m_pTaskMapListOrim = nullptr;
  uint8_t* m_pcAppRetainBackup = nullptr;
  int32_t m_lAppRetainBackupSize = 0;
  std::list<std::string> m_listLoadableApps;
};

extern CL_IoDrvOrim* g_pCIoDrvOrim;
// The minimal configuration, once built.
extern IoConfigConnector* g_pConnectorListMinimal;
// Communication cycles the runtime's main loop has run since the object
// registry exists.
extern volatile int32_t g_lCycleHookCount;
// Copy calls of the driver; its debug lines stop after five.
extern int32_t g_lFirst;
