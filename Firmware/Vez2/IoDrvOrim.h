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
#include <set>
#include <string>

#include "CmpOrim.h"
#include "CmpSchedule.h"
#include "GlobalSeams.h"
#include "Kel7LogicalAddress.h"
#include "SysTask.h"

struct ICmpApp;
struct tagTask_Desc;
struct ICmpIecTask;
struct ICmpEventMgr;
struct ICmpIoMgr;
struct ICmpSettings;
struct ICmpLog;
struct ICM;

// One IEC task bound to a trigger source. pCSysEvent is the cell of the
// scheduler's record holding the semaphore the task waits on.
struct Vez2EventConnectionTag {
  RTS_HANDLE* pCSysEvent = nullptr;
  int32_t lTriggerEnum = 0;
  int32_t lTaskId = 0;
  int32_t lTriggerArgument = 0;
  RTS_HANDLE semidOld = RTS_INVALID_HANDLE;  // invalid while not bound
};
// Larger event cells first; one entry per cell.
struct CL_CompareVez2EventConnection {
  bool operator()(const Vez2EventConnectionTag& a, const Vez2EventConnectionTag& b) const {
    return reinterpret_cast<uintptr_t>(a.pCSysEvent) > reinterpret_cast<uintptr_t>(b.pCSysEvent);
  }
};

// The task class of the fieldbus card's driver adaptation.
class CL_CmpOrimTask {
 public:
  CL_CmpOrimTask() {}
  // Waits one tick of the system clock; the operating system's result.
  int SysTaskWaitSleepOneTick();
};
extern "C" int OrimSysTaskWaitSleepOneTick(void);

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
  // The card's settings name the node, not a configuration.
  bool CardNamedNode();

  // ---- parameters by logical address (the parameter interfaces) -----------
  virtual void ResetReadParameterIndex();
  virtual bool GetParameterWithStLogAdr(S_LogicalAddress* pstPar, void** ppValue, uint16_t* pusSize,
                                        uint16_t* pusType);
  // 0, or -1 when no maker connector holds the parameter.
  virtual int GetParameterFromStLogAdr(S_LogicalAddress stPar, void** ppValue, uint16_t* pusSize,
                                       uint16_t* pusType);
  // The I/O manager's access to a connector's parameters: by id through
  // the object registry (-219 for a configuration parameter that neither
  // the connector has; 2 for a range beyond the connector's value), and
  // by descriptor; the registry's answer is passed on.
  RTS_RESULT IIoDrvReadParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId, void* pData,
                                     RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) override;
  RTS_RESULT IIoDrvWriteParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId, void* pData,
                                      RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) override;
  RTS_RESULT IIoDrvReadParameter(IoConfigConnector* pConnector, IoConfigParameter* pParameter, void* pData,
                                 RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) override;
  RTS_RESULT IIoDrvWriteParameter(IoConfigConnector* pConnector, IoConfigParameter* pParameter, void* pData,
                                  RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) override;

  // IEC entries: a parameter's data address (the dummy area when nothing
  // resolves it) and its read or write method as a handle of the method
  // table, the call of such a handle, and the function blocks whose
  // reference method waits for the objects.
  static int GetParameterDataAddrIec(S_LogicalAddress stLogAdr, void** ppDataAddr, int32_t* plBitNr);
  static int GetParameterReadMethAddrIec(S_LogicalAddress stLogAdr, uint32_t* pulMethAddr, uint32_t* pulInstAddr);
  static int GetParameterWriteMethAddrIec(S_LogicalAddress stLogAdr, uint32_t* pulMethAddr, uint32_t* pulInstAddr);
  // The method's result; -1, nothing called, for a handle or instance
  // the two entries above did not hand out together.
  static int32_t GetSetParameterWithAddrIec(uint32_t ulMethAddr, uint32_t ulInstAddr, void* pArgument);
  // 0 once called; -5000 while the objects do not exist (kept for later).
  static int SetParameterReferenzPointerMethIec(void* pRecord, uint32_t ulArgument);
  // Calls the kept function blocks again; the list goes when all ran.
  static void SetParameterReferenzPointerMeth();
  // Does nothing: the method of a parameter nothing resolves.
  static int32_t ReadWriteDummyData(void* pBuffer);
  static constexpr uint32_t kMethAddrDummy = 1;
  static constexpr int kErrObjectsNotReady = -5000;

  // The calling IEC task: its handle and description (null outside an
  // IEC task), and a task of the configuration application by name.
  RTS_HANDLE GetCurrentIecTask();
  tagTask_Desc* GetCurrentIecTaskDesc();
  tagTask_Desc* GetIecTaskDescByName(const char* pcName);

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
  // A boot application the runtime starts while the boot's object
  // registry has not made its objects yet is held: true, and the
  // registry's release starts it, so that its first cycle finds the
  // objects it reaches by address. False once released.
  bool HoldBootproject(const char* pcName);
  void StartHeldBootprojects();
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
  int ReplaceExternVezEvent(Vez2EventConnectionTag* pTag);
  void ResetExternSysEvent(Vez2EventConnectionTag* pTag);
  // The trigger number of an external event's name; -1 for none.
  static int TriggerOfExternalEvent(const char* pcName);
  static void CmpOrimBaseResetOverrunDiag();
  // Diagnosis 26 with the code, then an exception that records the
  // calling IEC task's call stack; 0.
  static int SysUserCallStackIec(int32_t lCode);
  static int UpdateIoExtendedConfigurationIec(IoExtendedConfiguration* pList, int32_t lCount);
  void Show();

  // ---- events ---------------------------------------------------------------------
  void IEventCallback(EventParam* pEventParam) override;
  void IEventCallbackCmpApp(EventParam* pEventParam);
  void IEventCallbackCmpSchedule(EventParam* pEventParam);
  // Takes the maker's parameters out of every trace; the last removal's
  // result.
  static int deleteAllPropertiesfromTrace();

  // The trigger sources' binding: (task id, 0, the task's current event,
  // out: the trigger's semaphore, trigger number, argument, 0) -> 0 when
  // the trigger now flushes that semaphore for the task. Null until the
  // trigger sources exist: every binding then fails.
  static int (*m_pfnSetFastSyncTask)(int lTaskId, int lZero, RTS_HANDLE hSemCurrent, RTS_HANDLE* phSem,
                                     int lTrigger, int lArgument, int lZero2);
  // Cam-switch group 0 or 1: its cycle in system ticks; false while that
  // group does not exist.
  static bool (*m_pfnCamSwitchGroupTicks)(int lGroup, int32_t* plTicks);
  // The I/O-area reset registry's reaction to a stop, reset or download;
  // null until the registry exists.
  enum { kIOAreaStopIECPrgEnd = 1, kIOAreaResetIO = 2, kIOAreaDownloadIECPrg = 3 };
  static void (*m_pfnIOAreaResetController)(int lOperation);
  // The cell of the scheduler's record that holds the task's event;
  // null before the task has its record.
  static RTS_HANDLE* EventCellOf(EVTPARAM_CmpSchedule* pRec);
  static int32_t m_lOnlineChangeCounter;
  std::set<Vez2EventConnectionTag, CL_CompareVez2EventConnection> m_setEventConnection;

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
  std::list<std::string> m_listHeldApps;
  bool m_bBootprojectsReleased = false;
 private:
  // The next maker parameter from the position on; false at the end.
  bool GetConfigParameter(int32_t& rlConnector, int32_t& rlParameter, IoConfigConnector** ppConnector,
                          IoConfigParameter** ppParameter);
};

// An IEC function block whose parameter references are still to be set,
// with the argument of its method.
struct S_ParameterFBAddr {
  void* pRecord;
  uint32_t ulArgument;
};
// Handed out as the data of a parameter nothing resolves.
extern uint8_t g_DummyArrayForNotResovedParAdr[1000];
// Function blocks whose reference method is still to be called.
extern std::vector<S_ParameterFBAddr> g_vecParameterFBAddr;

extern CL_IoDrvOrim* g_pCIoDrvOrim;
// The minimal configuration, once built.
extern IoConfigConnector* g_pConnectorListMinimal;
// Communication cycles the runtime's main loop has run since the object
// registry exists.
extern volatile int32_t g_lCycleHookCount;
// Copy calls of the driver; its debug lines stop after five.
extern int32_t g_lFirst;
