#pragma once
// The main component's I/O driver as the runtime adapter reaches it: the
// one instance behind g_pCIoDrvOrim, made by the main component at its
// start, holding the runtime's interfaces, the I/O configuration's
// connectors and the task maps. Its operations here answer "nothing
// configured, no interface": the main component's instance overrides
// what it holds. Without an instance the adapter answers its own
// neutral values.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "CmpIoMgr.h"
#include "CmpSchedule.h"
#include "Kel7LogicalAddress.h"
#include "SysTask.h"

struct ICmpOrim;
struct tagTask_Desc;
class CL_Kel7AnyObjekt;
class CL_Kel7ParZugriffe;

// One entry of the extended configuration an application hands over.
struct IoExtendedConfiguration {
  char szName[81];
  char szText2[81];
  uint16_t usWord;
  char szVendorDevice[81];
  char szVersion[81];
  uint8_t abyReserved[2];
  Ptr32<IoConfigConnector> pConnector;
};
static_assert(sizeof(IoExtendedConfiguration) == 332, "extended configuration entry");
static_assert(offsetof(IoExtendedConfiguration, usWord) == 162, "extended configuration entry");
static_assert(offsetof(IoExtendedConfiguration, szVendorDevice) == 164, "extended configuration entry");
static_assert(offsetof(IoExtendedConfiguration, pConnector) == 328, "extended configuration entry");

// An IEC function block whose parameter references are still to be set,
// with the argument of its method.
struct S_ParameterFBAddr {
  void* pRecord;
  uint32_t ulArgument;
};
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
  // The text of parameter 0x10000001 and the address of parameter
  // 0x10000003 of a maker connector; false when it has none.
  virtual bool GetObjTypeNameFromConnector(IoConfigConnector* pConnector, char** ppcName);
  virtual bool GetStLogigalAddressFromConnector(IoConfigConnector* pConnector, S_LogicalAddress* pstLogAdr);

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

  // The I/O manager's access to a connector's parameters: by id through
  // the object registry (-219 for a configuration parameter that neither
  // the connector has; 2 for a range beyond the connector's value), and
  // by descriptor.
  RTS_RESULT IIoDrvReadParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId, void* pData,
                                     RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset);
  RTS_RESULT IIoDrvWriteParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId, void* pData,
                                      RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset);
  RTS_RESULT IIoDrvReadParameter(IoConfigConnector* pConnector, IoConfigParameter* pParameter, void* pData,
                                 RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset);
  RTS_RESULT IIoDrvWriteParameter(IoConfigConnector* pConnector, IoConfigParameter* pParameter, void* pData,
                                  RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset);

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
  // Position of the parameter enumeration.
  int m_lReadConnectorIndex = 0;
  int m_lReadParameterIndex = 0;

 private:
  // The next maker parameter from the position on; false at the end.
  bool GetConfigParameter(int& rlConnector, int& rlParameter, IoConfigConnector** ppConnector,
                          IoConfigParameter** ppParameter);
};

// Handed out as the data of a parameter nothing resolves.
extern uint8_t g_DummyArrayForNotResovedParAdr[1000];
// Function blocks whose reference method is still to be called.
extern std::vector<S_ParameterFBAddr> g_vecParameterFBAddr;

extern CL_IoDrvOrim* g_pCIoDrvOrim;
// Communication cycles the runtime's main loop has run since the main
// component's start.
extern volatile int32_t g_lCycleHookCount;
