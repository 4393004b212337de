#pragma once
// The maker's main runtime component: obtains the runtime's interfaces
// for the firmware, owns the one I/O driver instance (CL_IoDrvOrim, which
// is also its parameter, event-callback and log back-end object), plays
// the main loop's side of the object start-up handshake, keeps the I/O
// parameter store "IoConfig.par" and, in minimal boot, the boot
// applications.

#include <vector>

#include "Addr32.h"
#include "CmpEventMgr.h"
#include "CmpIoMgr.h"
#include "CmpItf.h"
#include "CmpLog.h"
#include "CmpSrv.h"
#include "Kel7LogicalAddress.h"

#define CMPID_CmpOrim 0x10032000
#define CLASSID_CCmpOrim 0x2000
#define ITFID_ICmpOrim 0x2000
#define CMP_VERSION_CmpOrim 1
#define CMPORIM_COMPONENT_NAME "CmpOrim"
#define CMPORIM_SETTINGS_SECTION "CmpOrim"
// The maker's base service group of the online services.
#define CMPORIM_SERVICE_GROUP 0x10030001

// The object life-cycle events of the main component (class 0x2000), in
// the order of the start-up phases.
#define EVT_ORIM_AfterCreateObject 0x00010001
#define EVT_ORIM_AfterSetFatherObject 0x00010002
#define EVT_ORIM_SetFatherObject 0x00010003
#define EVT_ORIM_SetPar 0x00010004
#define EVT_ORIM_AfterSetParFirst 0x00010005
#define EVT_ORIM_AfterSetPar 0x00010006
#define EVT_ORIM_AfterSetParEnd 0x00010007
#define EVTVERSION_CmpOrim 1

// Parameters of a maker connector that identify its object.
#define CMPORIM_PAR_LOGADR 0x10000000u
#define CMPORIM_PAR_TYPENAME 0x10000001u
#define CMPORIM_PAR_STLOGADR 0x10000003u

// One entry of the extended configuration; the first entry's name is the
// device's node name.
typedef struct tagIoExtendedConfiguration {
  char szName[81];
  char szName2[81];
  RTS_UI16 wType;
  char szVendorDevice[81];
  char szVersion[81];
  RTS_UI16 wReserved;
  Ptr32<IoConfigConnector> pConnector;
} IoExtendedConfiguration;
static_assert(sizeof(IoExtendedConfiguration) == 332, "extended configuration entry");
static_assert(offsetof(IoExtendedConfiguration, wType) == 162, "extended configuration entry");
static_assert(offsetof(IoExtendedConfiguration, szVendorDevice) == 164, "extended configuration entry");
static_assert(offsetof(IoExtendedConfiguration, szVersion) == 245, "extended configuration entry");
static_assert(offsetof(IoExtendedConfiguration, pConnector) == 328, "extended configuration entry");

// One connector parameter as the children of a device read them: its
// value copied out of the configuration.
struct Parameter_Struct {
  RTS_UI32 dwParameterId = 0;
  std::vector<RTS_UI8> value;
  RTS_UI16 wType = 0;
  RTS_UI16 wLen = 0;  // bits
  RTS_UI32 dwFlags = 0;
  RTS_UI32 dwDriverSpecific = 0;
};

// The maker's view of the I/O configuration, in slot order behind IBase.
struct ICmpOrim : public IBase {
  virtual IoConfigConnector* IGetConnentorList() = 0;
  virtual int IGetConnectorCount() = 0;
  virtual RTS_UI32 IGetComponentId() = 0;
  virtual RTS_RESULT ISetChildConnectorIoDriver(IoConfigConnector* pConnector, IBase* pIoDrv) = 0;
  // -1 for a null list; otherwise the father's children appended, 0.
  virtual RTS_RESULT IGetChildConnectorList(IoConfigConnector* pFather,
                                            std::vector<IoConfigConnector*>* pList) = 0;
  virtual RTS_RESULT IGetParametersFromConnector(IoConfigConnector* pConnector,
                                                 std::vector<Parameter_Struct>* pList) = 0;
  virtual void ICalcCrcConfigAll(IoConfigConnector* pConnectorList, int nCount) = 0;
  virtual IoExtendedConfiguration* IGetExtendedConfigList() = 0;
  virtual int IGetExtendedConfigCount() = 0;
};

// The component's object: a log back end first, then the I/O driver, its
// parameter interfaces, the event callback and the maker's view. The
// operations here are neutral; CL_IoDrvOrim gives them their behaviour.
class CCmpOrim : public ICmpLogBackend,
                 public ICmpIoDrv,
                 public ICmpIoDrvParameter,
                 public ICmpEventCallback,
                 public ICmpIoDrvParameter2,
                 public ICmpOrim {
 public:
  CCmpOrim() = default;
  ~CCmpOrim() override = default;
  CCmpOrim(const CCmpOrim&) = delete;
  CCmpOrim& operator=(const CCmpOrim&) = delete;

  RTS_I32 AddRef(IBase* pIBase) override;
  RTS_I32 Release(IBase* pIBase) override;
  void* QueryInterface(IBase* pIBase, ITFID iid, RTS_RESULT* pResult) override;

  RTS_HANDLE ILogBackendCreate(IBase* pIBase, CLASSID ClassId, LogOptions* pOptions) override;
  RTS_RESULT ILogBackendDelete(void) override;
  RTS_HANDLE ILogBackendAdd(LogOptions* pOptions, LogEntry* pEntry, RTS_RESULT* pResult) override;

  IoConfigConnector* IGetConnentorList() override { return nullptr; }
  int IGetConnectorCount() override { return 0; }
  RTS_UI32 IGetComponentId() override { return CMPID_CmpOrim; }
  RTS_RESULT ISetChildConnectorIoDriver(IoConfigConnector*, IBase*) override { return 0; }
  RTS_RESULT IGetChildConnectorList(IoConfigConnector* pFather, std::vector<IoConfigConnector*>* pList) override;
  RTS_RESULT IGetParametersFromConnector(IoConfigConnector*, std::vector<Parameter_Struct>*) override { return 0; }
  void ICalcCrcConfigAll(IoConfigConnector*, int) override {}
  IoExtendedConfiguration* IGetExtendedConfigList() override { return nullptr; }
  int IGetExtendedConfigCount() override { return 0; }

  RTS_RESULT IIoDrvReadParameterById(IoConfigConnector*, RTS_UI32, void*, RTS_UI32, RTS_UI32) override { return 0; }
  RTS_RESULT IIoDrvWriteParameterById(IoConfigConnector*, RTS_UI32, void*, RTS_UI32, RTS_UI32) override { return 0; }
  void IEventCallback(EventParam*) override {}
  RTS_RESULT IIoDrvReadParameter(IoConfigConnector*, IoConfigParameter*, void*, RTS_UI32, RTS_UI32) override {
    return 0;
  }
  RTS_RESULT IIoDrvWriteParameter(IoConfigConnector*, IoConfigParameter*, void*, RTS_UI32, RTS_UI32) override {
    return 0;
  }
  RTS_HANDLE IIoDrvCreate(RTS_HANDLE, CLASSID, int, RTS_RESULT* pResult) override;
  RTS_RESULT IIoDrvDelete(RTS_HANDLE) override { return 0; }
  RTS_RESULT IIoDrvGetInfo(IoDrvInfo**) override { return ERR_PARAMETER; }
  RTS_RESULT IIoDrvGetModuleDiagnosis(IoConfigConnector*) override { return 0; }
  RTS_RESULT IIoDrvIdentify(IoConfigConnector*) override { return 0; }
  RTS_RESULT IIoDrvScanModules(IoConfigConnector*, IoConfigConnector**, int*) override { return 0; }
  RTS_RESULT IIoDrvUpdateConfiguration(IoConfigConnector*, int) override { return 0; }
  RTS_RESULT IIoDrvUpdateMapping(IoConfigTaskMap*, int) override { return 0; }
  RTS_RESULT IIoDrvReadInputs(IoConfigConnectorMap*, int) override { return 0; }
  RTS_RESULT IIoDrvWriteOutputs(IoConfigConnectorMap*, int) override { return 0; }
  RTS_RESULT IIoDrvStartBusCycle(IoConfigConnector*) override { return 0; }
  RTS_RESULT IIoDrvWatchdogTrigger(IoConfigConnector*) override { return 0; }

  RTS_I32 iRefCount = 0;
};

// The component's functions beside its object.
CMP_DECLARE_ENTRY(CmpOrim)
extern "C" {
// Non-zero: every hook step prints a progress line.
extern int g_CmpOrimHookPrintFState;
}
// The extended configuration the application (or the minimal
// configuration) gave; the first entry's name is the node name.
extern IoExtendedConfiguration* s_pCmpOrimExtendedConfig;
extern RTS_I32 s_diCmpOrimExtendedConfigCount;

// The component's service handler of group 0x10030001.
RTS_RESULT TempServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag, PROTOCOL_DATA_UNIT pduData,
                              PROTOCOL_DATA_UNIT pduSendBuffer);

// I/O parameter storage: records keyed by logical address in a pool, the
// file "IoConfig.par" on the card.
void CmpOrimSaveParameterInit(void);
void CmpOrimSaveParameterReset(void);
// 0, 17 when the pool is full and cannot grow, ERR_PARAMETER for a record
// whose size or offset leaves its field; with bStore the store's result.
RTS_RESULT AddParameter(RTS_UI32 ulModuleType, RTS_UI32 ulInstance, RTS_UI32 ulParameterId, const void* pValue,
                        RTS_I32 lBitSize, RTS_I32 lBitOffset, bool bStore);
RTS_RESULT StoreParameters(void);
RTS_RESULT RestoreParameters(void);
RTS_RESULT WriteParameters(void);
// Empties the pool and deletes the file, which stays at an orderly exit
// while the boot project of the owner of the I/O configuration does.
RTS_RESULT DeleteParameters(void);
// Remembers the application that owns the I/O configuration given to
// the driver (none: null or empty).
void CmpOrimSetParameterOwner(const char* pszApplication);
// The records held, for tests and the shell.
int CmpOrimParameterCount(void);
// Stores the parameter's current value, read as programs read it; -1 when
// the parameter has no size, else the read's or the store's result.
RTS_I32 SysSaveParByLogAddrIec(const S_LogicalAddress* pstLogAdr);
// The system functions' parameter read (I/O-configuration objects, then
// the registry); until they are linked the registry's read serves.
struct CL_CmpOrimSaveParNeighbours {
  static int32_t (*m_pfnGetParameter)(S_LogicalAddress stLogAdr, void* pBuffer, int32_t lSize);
};
