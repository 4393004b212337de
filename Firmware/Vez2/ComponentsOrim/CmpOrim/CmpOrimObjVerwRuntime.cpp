// The registry's view of the runtime: the adapter's and the main
// component's answers, linked while the image starts.
#include <cstring>

#include "CmpOrim.h"
#include "GlobalSeams.h"
#include "ObjVerwRuntime.h"
#include "Vez2.h"
#include "Vez2Connector.h"

namespace {

// Each answer is fetched from the static members of the adapter at the moment of the call, and the
// object keeps no state of its own. That is why one shared instance is enough, and why a component
// reference that is set or cleared later is seen without linking again.
class CL_Vez2ObjVerwRuntime final : public CL_ObjVerwRuntime {
 public:
  bool IsStarted() override { return CL_Vez2::m_bIsStarted; }
  bool IsConfigOK() override { return CL_Vez2::m_bIsConfigOK; }
  int WaitOnVezReady() override { return CL_Vez2::WaitOnVezReady(); }
  ICM* GetIComponentManagerRef() override { return CL_Vez2::GetIComponentManagerRef(); }
  ICmpApp* GetICmpAppRef() override { return CL_Vez2::GetICmpAppRef(); }
  ICmpIoMgr* GetICmpIoMgrRef() override { return CL_Vez2::GetICmpIoMgrRef(); }
  ICmpLog* GetICmpLogOrimRef() override { return CL_Vez2::GetICmpLogOrimRef(); }
  // Without a component reference the compiled-in id is given, so a caller gets an id in either
  // case.
  uint32_t GetOrimComponentId() override {
    ICmpOrim* pOrim = CL_Vez2::GetICmpOrimRef();
    return pOrim != nullptr ? pOrim->IGetComponentId() : CMPID_CmpOrim;
  }
  // Gives 0 when the component or its list is absent, so a loop over the count never starts on a
  // null list.
  int GetExtendedConfigCount() override {
    ICmpOrim* pOrim = CL_Vez2::GetICmpOrimRef();
    return pOrim != nullptr && pOrim->IGetExtendedConfigList() != nullptr ? pOrim->IGetExtendedConfigCount() : 0;
  }
  // Valid indexes run from 0 to count - 1. On false neither output has been written, so the caller
  // must test the result before using the connector or the name.
  bool GetExtendedConfigEntry(int i, tagIoConfigConnector** ppConnector,
                              char (&acName)[kExtendedConfigNameSize + 1]) override {
    ICmpOrim* pOrim = CL_Vez2::GetICmpOrimRef();
    IoExtendedConfiguration* pList = pOrim != nullptr ? pOrim->IGetExtendedConfigList() : nullptr;
    if (pList == nullptr || i < 0 || i >= pOrim->IGetExtendedConfigCount()) return false;
    // Ties the size of the caller's array to the record: if the name field grew, the copy below
    // would overrun acName, so the build stops instead.
    static_assert(sizeof pList[i].szName == kExtendedConfigNameSize, "the record's name field");
    *ppConnector = pList[i].pConnector.get();
    // The record's name field need not be terminated.
    memcpy(acName, pList[i].szName, sizeof pList[i].szName);
    // The copy filled indexes 0 to kExtendedConfigNameSize - 1; the array's one extra byte takes
    // the terminator, even when the name uses its whole field.
    acName[kExtendedConfigNameSize] = '\0';
    return true;
  }
  void ReplaceExternVezEvents() override { CL_Vez2::ReplaceExternVezEvents(); }
  int GetParameterFromLogAdr(S_LogicalAddress stPar, void* pBuffer, uint32_t ulBufferSize, uint16_t* pusSize,
                             uint16_t* pusType) override {
    return CL_Vez2::GetParameterFromLogAdr(stPar, pBuffer, ulBufferSize, pusSize, pusType);
  }
  void ResetReadObjAndParentObjIndex() override { CL_Vez2::ResetReadObjAndParentObjIndex(); }
  bool GetObjAndParentObjWithLogAdr(S_LogicalAddress* pstObj, S_LogicalAddress* pstParent) override {
    return CL_Vez2::GetObjAndParentObjWithLogAdr(pstObj, pstParent);
  }
  void ResetReadObjNameIndex() override { CL_Vez2::ResetReadObjNameIndex(); }
  bool GetObjNameWithLogAdr(S_LogicalAddress* pstObj, char** ppcName, int* plLength) override {
    return CL_Vez2::GetObjNameWithLogAdr(pstObj, ppcName, plLength);
  }
  void ResetReadParameterIndex() override { CL_Vez2::ResetReadParameterIndex(); }
  int GetParameterWithLogAdr(S_LogicalAddress* pstPar, void** ppValue, uint16_t* pusSize, uint16_t* pusType) override {
    return CL_Vez2::GetParameterWithLogAdr(pstPar, ppValue, pusSize, pusType);
  }
  bool GetConnectorCountWithType(uint16_t usModuleType, int* plCount) override {
    return CL_Vez2::GetConnectorCountWithType(usModuleType, plCount);
  }
  // The leading :: selects the free function of the parameter store; without it the call would
  // find this method again and recurse without end. The store takes lFlags as its bit offset, so a
  // value of 0 means the start of the value.
  int32_t AddParameter(uint32_t ulModuleType, uint32_t ulInstance, uint32_t ulParameterId, const void* pValue,
                       int32_t lBitSize, int32_t lFlags, bool bStore) override {
    return ::AddParameter(ulModuleType, ulInstance, ulParameterId, pValue, lBitSize, lFlags, bStore);
  }
  // Qualified for the same reason as AddParameter: the unqualified name would call this method
  // itself.
  int32_t StoreParameters() override { return ::StoreParameters(); }
  tagIoConfigConnector* GetConnectorFromLogAddr(S_LogicalAddress stLogAdr) override {
    return CL_Vez2Connector::GetConnectorFromLogAddr(stLogAdr);
  }
  tagIoConfigConnector* GetConnectorFromLogAddrBaseType(S_LogicalAddress stLogAdr) override {
    return CL_Vez2Connector::GetConnectorFromLogAddrBaseType(stLogAdr);
  }
  S_LogicalAddress GetLogicalAddrFromConnector(tagIoConfigConnector* pConnector) override {
    return CL_Vez2Connector::GetLogicalAddrFromConnector(pConnector);
  }
  bool GetObjTypeNameFromConnector(tagIoConfigConnector* pConnector, char** ppcName) override {
    return CL_Vez2::GetObjTypeNameFromConnector(pConnector, ppcName);
  }
};

// Has static storage, so the pointer linked below stays valid for as long as the image runs.
CL_Vez2ObjVerwRuntime s_stRuntime;

}  // namespace

GLOBAL_SEAM_LINK(CL_ObjVerwRuntime, m_pAdapter, &s_stRuntime);
