#pragma once
// The main component's I/O driver as the runtime adapter reaches it: the
// one instance behind g_pCIoDrvOrim, made by the main component at its
// start, holding the runtime's interfaces, the I/O configuration's
// connectors and the task maps. Its operations here answer "nothing
// configured, no interface": the main component's instance overrides
// what it holds. Without an instance the adapter answers its own
// neutral values.

#include <cstdint>

#include "CmpIoMgr.h"
#include "CmpSchedule.h"
#include "Kel7LogicalAddress.h"
#include "SysTask.h"

struct ICmpOrim;
struct ICmpApp;
struct ICmpIecTask;
struct ICmpEventMgr;
struct ICmpIoMgr;
struct ICmpSettings;
struct ICmpLog;
struct ICM;

class CL_IoDrvOrim {
 public:
  // Stores itself in g_pCIoDrvOrim.
  CL_IoDrvOrim();
  virtual ~CL_IoDrvOrim();
  CL_IoDrvOrim(const CL_IoDrvOrim&) = delete;
  CL_IoDrvOrim& operator=(const CL_IoDrvOrim&) = delete;

  // The interfaces of the main component's import step.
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

  // The current I/O configuration.
  virtual IoConfigConnector* IGetConnentorList();
  virtual int IGetConnectorCount();
  virtual void* IGetExtendedConfigList();
  virtual int IGetExtendedConfigCount();
  virtual bool GetConnectorCountWithType(uint16_t usModuleType, int* plCount);
  virtual bool GetObjIndexFromConnector(IoConfigConnector* pConnector, uint32_t* pulIndex);
  virtual bool ConfigChangeNeedsReset();

  // Enumerations over the maker's connectors and their parameters; each
  // next-step returns whether a further one follows.
  virtual void ResetConnectorIndex();
  virtual bool GetObjAndParentObjWithStLogAdr(S_LogicalAddress* pstObj, S_LogicalAddress* pstParent);
  virtual bool GetObjNameWithStLogAdr(S_LogicalAddress* pstObj, char** ppcName, int* plLength);
  virtual void ResetReadParameterIndex();
  virtual bool GetParameterWithStLogAdr(S_LogicalAddress* pstPar, void** ppValue, uint16_t* pusSize,
                                        uint16_t* pusType);
  // 0, or -1 when no maker connector holds the parameter.
  virtual int GetParameterFromStLogAdr(S_LogicalAddress stPar, void** ppValue, uint16_t* pusSize,
                                       uint16_t* pusType);

  // The calling IEC task and the binding of external events.
  virtual int VezTaskGetCycleCountIec();
  virtual int VezTaskGetPriorityIec();
  virtual int VezTaskGetCurrentIntervalIec();
  virtual int VezTaskGetIntervalIec();
  virtual SYS_TASK_INFO* GetCurrentSysTaskInfo();
  virtual int SetExternalEvent(EVTPARAM_CmpSchedule* pEvent, int lTrigger, int lArgument);
  virtual void ReplaceExternVezEvents();

  // Read and written directly by the runtime adapter.
  int32_t m_lTaskMapListCount = 0;
  IoConfigTaskMap* m_pTaskMapListOrim = nullptr;
  uint32_t m_ulCrcConfigAll = 0;
  bool m_bResetRelevant = false;
};

extern CL_IoDrvOrim* g_pCIoDrvOrim;
// Communication cycles the runtime's main loop has run since the main
// component's start.
extern volatile int32_t g_lCycleHookCount;
