/*
 * Acts as the I/O manager's driver for the maker's connectors and lets the rest of the firmware
 * look into the configuration. IIoDrvUpdateConfiguration is the centre: it keeps the connector
 * list, computes the checksums, sets the node name and claims the connectors for this driver. The
 * getters then read that list through ParameterOf, ValueAt and OrimValue, while IIoDrvReadInputs
 * and IIoDrvWriteOutputs copy channel bytes. The address lookups share the cursor
 * m_lConnectorIndex, so a walk starts with ResetConnectorIndex.
 */
#include "IoDrvOrim.h"

#include <cstdio>
#include <cstring>

#include "CmpOrimImports.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7Parameter.h"
#include "Kel7ParameterNeighbours.h"
#include "ObjVerwBootStatus.h"
#include "Quorvane.h"
#include "SysMem.h"
#include "Vez2.h"
#include "ifLib.h"

CL_IoDrvOrim* g_pCIoDrvOrim = nullptr;
volatile int32_t g_lCycleHookCount = 0;
// Completed copy passes, inputs and outputs together; CopyChannels writes debug lines only while
// it is below 5.
int32_t g_lFirst = 0;

namespace {

constexpr uint16_t kModuleTypeController = 0x1000;
constexpr uint16_t kModuleTypeControllerChild = 0x100;
constexpr uint16_t kModuleTypeOrimMin = 0x8000;
constexpr uint16_t kOptionNotOrim = 0x2000;
// Children that carry the flags but no driver, nor visit their own.
constexpr uint16_t kChildNoDriver[] = {0x22, 0x101};
constexpr RTS_RESULT kResultNoInstance = 17;
constexpr int kDebugComponent = 73;
constexpr int kDebugModule = 1;

uint32_t DriverHandle(IBase* pIoDrv) {
  uint32_t ul = 0;
  Addr32From(pIoDrv, &ul);
  return ul;
}

// Sets the claim flags through the I/O manager, or directly in the connector when there is none.
// Without bDriver the connector gets the flags but keeps its driver handle.
void Claim(IoConfigConnector* pConnector, IBase* pIoDrv, bool bDriver) {
  ICmpIoMgr* pIoMgr = pICmpIoMgr;
  for (RTS_UI32 ulFlag : CL_IoDrvOrim::kClaimFlags) {
    if (pIoMgr != nullptr)
      pIoMgr->IIoMgrConfigSetDiagnosis(pConnector, ulFlag);
    else
      pConnector->dwFlags |= ulFlag;
  }
  if (bDriver) pConnector->hIoDrv = DriverHandle(pIoDrv);
}

// Accepts a null connector or a missing parameter list, so callers may pass a father unchecked.
// Without the I/O manager the first entry with the id wins.
IoConfigParameter* ParameterOf(IoConfigConnector* pConnector, RTS_UI32 ulId) {
  if (pConnector == nullptr || !pConnector->pParameterList) return nullptr;
  if (pICmpIoMgr != nullptr) return pICmpIoMgr->IIoMgrConfigGetParameter(pConnector, ulId);
  for (RTS_UI32 i = 0; i < pConnector->dwNumOfParameters; i++)
    if (pConnector->pParameterList.get()[i].dwParameterId == ulId) return &pConnector->pParameterList.get()[i];
  return nullptr;
}

// Where ulBytes bytes of a parameter's value lie: a value given by value
// lies in the record itself and is never taken for an address. With
// bProbe a pointer from the downloaded configuration is used only where
// those bytes can be read. Null otherwise.
const void* ValueAt(const IoConfigParameter& p, RTS_UI32 ulBytes, bool bProbe = false) {
  if ((p.dwFlags & PVF_VALUE) != 0) return ulBytes <= sizeof p.dwValue ? &p.dwValue : nullptr;
  void* pValue = reinterpret_cast<void*>(static_cast<uintptr_t>(p.dwValue));
  // Checking the pointer costs a system call, so it is done only on request and only when there
  // are bytes to read.
  if (pValue == nullptr || (bProbe && ulBytes > 0 && SysMemIsValidPointer(pValue, ulBytes, 0) != ERR_OK))
    return nullptr;
  return pValue;
}

// The bytes of a parameter's value: its length, at most the record's
// value field for a value given by value.
RTS_UI32 ValueBytes(const IoConfigParameter& p) {
  // wLen counts bits: 32 gives 4 bytes, and a single bit gives 0. Because of the limit below,
  // ValueAt does not refuse a value given by value for its size when asked for this many bytes.
  RTS_UI32 ul = p.wLen / 8u;
  return (p.dwFlags & PVF_VALUE) != 0 && ul > sizeof p.dwValue ? sizeof p.dwValue : ul;
}

// The value of a maker connector's identifying parameter, of which the
// caller reads ulBytes (0: a text); null when the connector is not the
// maker's or the parameter has no such value.
void* OrimValue(IoConfigConnector* pConnector, RTS_UI32 ulId, RTS_UI32 ulBytes) {
  if (!CL_IoDrvOrim::IsOrimConnector(pConnector)) return nullptr;
  IoConfigParameter* p = ParameterOf(pConnector, ulId);
  // A text has no length to check and is read through a pointer, so one given by value is refused.
  if (p == nullptr || (ulBytes == 0 && (p->dwFlags & PVF_VALUE) != 0)) return nullptr;
  return const_cast<void*>(ValueAt(*p, ulBytes));
}

// The runtime's CRC-32, called directly as every caller does.
uint32_t Crc32Update(uint32_t ulCrc, const void* p, uint32_t ulSize) {
  return CRC32Update2(ulCrc, static_cast<const RTS_UI8*>(p), ulSize);
}

// Plain byte copies from precomputed addresses: the inputs (bToIec) or
// the outputs of each channel.
RTS_RESULT CopyChannels(IoConfigConnectorMap* pMaps, int nCount, bool bToIec) {
  // A missing map list is an error, but an incomplete channel is merely skipped, so one unmapped
  // channel does not stop the others.
  if (pMaps == nullptr) return ERR_PARAMETER;
  for (int i = 0; i < nCount; i++) {
    IoConfigChannelMap* pChannels = pMaps[i].pChannelMapList.get();
    for (RTS_UI32 c = 0; pChannels != nullptr && c < pMaps[i].dwNumOfChannels; c++) {
      IoConfigChannelMap& ch = pChannels[c];
      // Size and offset are in bits and are rounded down to bytes. A channel of 16 bits at bit
      // offset 24 copies 2 bytes from the third byte after the device address; one of less than 8
      // bits is skipped.
      const RTS_UI32 ulBytes = ch.wSize / 8u;
      IoConfigParameter* pPar = ch.pParameter.get();
      if (ulBytes == 0 || pPar == nullptr || ch.pbyIecAddress.get() == nullptr) continue;
      auto* pDevice =
          reinterpret_cast<RTS_UI8*>(static_cast<uintptr_t>(pPar->dwDriverSpecific)) + ch.wParameterBitOffset / 8u;
      // dwDriverSpecific holds the device address of the parameter, and 0 means none. The pointer
      // computed above is not used before this test.
      if (pPar->dwDriverSpecific == 0) continue;
      if (CL_GlobalDebug::m_bGlobalDebug && g_lFirst < 5)
        CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 7, 0x200, __LINE__, "%s par 0x%x bytes %u\n",
                                bToIec ? "in" : "out", static_cast<unsigned>(pPar->dwParameterId),
                                static_cast<unsigned>(ulBytes));
      if (bToIec)
        memcpy(ch.pbyIecAddress.get(), pDevice, ulBytes);
      else
        memcpy(pDevice, ch.pbyIecAddress.get(), ulBytes);
    }
  }
  g_lFirst++;
  return ERR_OK;
}

// After an address change: the node name from the configuration's
// first entry while the runtime has connectors, else the empty one.
void UpdateNodeName() {
  // With connectors but no extended configuration, the present name stays as it is.
  CL_IoDrvOrim* p = g_pCIoDrvOrim;
  if (p == nullptr) return;
  if (p->IGetConnectorCount() == 0)
    p->SetNodeName("");
  else if (s_pCmpOrimExtendedConfig != nullptr && s_diCmpOrimExtendedConfigCount != 0)
    p->SetNodeName(s_pCmpOrimExtendedConfig[0].szName);
}

}  // namespace

CL_IoDrvOrim::CL_IoDrvOrim() {
  // Publishes the object for UpdateNodeName and other users. The links below let other classes
  // call into this driver through function pointers.
  g_pCIoDrvOrim = this;
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnCmpOrimBaseResetOverrunDiag, CmpOrimBaseResetOverrunDiag);
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnOnlineChangeCounterRef,
                   [] { return &CL_IoDrvOrim::m_lOnlineChangeCounter; });
  GLOBAL_SEAM_LINK(CL_Kel7ParameterNeighbours, m_pfnUpdateNodeName, UpdateNodeName);
}

CL_IoDrvOrim::~CL_IoDrvOrim() {
  m_listLoadableApps.clear();
  // Only the object that is currently published withdraws itself, so deleting an older one does
  // not cut off its successor.
  if (g_pCIoDrvOrim == this) {
    g_pCIoDrvOrim = nullptr;
    GLOBAL_SEAM_LINK(CL_Kel7ParameterNeighbours, m_pfnUpdateNodeName, nullptr);
  }
}

// ---- the I/O driver ------------------------------------------------------------

RTS_HANDLE CL_IoDrvOrim::IIoDrvCreate(RTS_HANDLE, CLASSID, int iId, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  IoDrvInfo* pInfo = nullptr;
  // Ids above 1 are refused in the same way as a failed allocation, with kResultNoInstance.
  if (iId <= 1 && pISysMem != nullptr)
    pInfo = static_cast<IoDrvInfo*>(pISysMem->ISysMemAllocData(CMPORIM_COMPONENT_NAME, sizeof(IoDrvInfo), nullptr));
  if (pInfo == nullptr) {
    if (pResult != nullptr) *pResult = kResultNoInstance;
    return RTS_INVALID_HANDLE;
  }
  memset(pInfo, 0, sizeof(*pInfo));
  pInfo->wId = static_cast<RTS_UI16>(iId);
  pInfo->wModuleType = kModuleTypeController;
  snprintf(pInfo->szDriverName, sizeof pInfo->szDriverName, "IoDrvOrim");
  snprintf(pInfo->szVendorName, sizeof pInfo->szVendorName, "Marbleton Vizurudi");
  snprintf(pInfo->szDeviceName, sizeof pInfo->szDeviceName, "Quorvane3 Controller");
  // The version's eight characters fill their field; the zeroed field
  // behind it ends the text.
  memcpy(pInfo->szFirmwareVersion, "00.22.80", sizeof pInfo->szFirmwareVersion);
  pInfo->dwVersion = 1;
  // Each call replaces the kept info.
  if (hCmpOrim != RTS_INVALID_HANDLE && pISysMem != nullptr)
    pISysMem->ISysMemFreeData(CMPORIM_COMPONENT_NAME, reinterpret_cast<void*>(hCmpOrim));
  // Stored only after the new info is complete, so a failed call keeps the previous one. A pointer
  // handed out earlier by IIoDrvGetInfo is no longer valid after this.
  hCmpOrim = reinterpret_cast<RTS_HANDLE>(pInfo);
  // The handle is the driver object itself, not the info block.
  return reinterpret_cast<RTS_HANDLE>(static_cast<ICmpOrim*>(this));
}

RTS_RESULT CL_IoDrvOrim::IIoDrvGetInfo(IoDrvInfo** ppInfo) {
  // hCmpOrim is the info stored by IIoDrvCreate, so that call has to come first.
  if (ppInfo == nullptr || hCmpOrim == RTS_INVALID_HANDLE) return ERR_PARAMETER;
  *ppInfo = reinterpret_cast<IoDrvInfo*>(hCmpOrim);
  return ERR_OK;
}

RTS_RESULT CL_IoDrvOrim::IIoDrvUpdateMapping(IoConfigTaskMap* pTaskMapList, int nCount) {
  // Keeps the caller's pointer and copies nothing, so the list must stay alive as long as it is
  // used.
  m_pTaskMapListOrim = pTaskMapList;
  m_lTaskMapListCount = nCount;
  return ERR_OK;
}

RTS_RESULT CL_IoDrvOrim::IIoDrvReadInputs(IoConfigConnectorMap* pConnectorMapList, int nCount) {
  return CopyChannels(pConnectorMapList, nCount, true);
}

RTS_RESULT CL_IoDrvOrim::IIoDrvWriteOutputs(IoConfigConnectorMap* pConnectorMapList, int nCount) {
  return CopyChannels(pConnectorMapList, nCount, false);
}

RTS_RESULT CL_IoDrvOrim::IIoDrvScanModules(IoConfigConnector*, IoConfigConnector** ppConnectorList, int* pnCount) {
  // Reports the connectors of the last configuration instead of searching for modules. Either
  // output may be null.
  if (ppConnectorList != nullptr) *ppConnectorList = m_pConnectorList;
  if (pnCount != nullptr) *pnCount = m_lConnectorCount;
  return ERR_OK;
}

RTS_RESULT CL_IoDrvOrim::IIoDrvUpdateConfiguration(IoConfigConnector* pConnectorList, int nCount) {
  // The list is kept by pointer, and the later getters read it in place. A null list takes the
  // configuration away: the count becomes 0 whatever nCount says, and the parameters are deleted.
  m_pConnectorList = pConnectorList;
  m_lConnectorCount = pConnectorList != nullptr ? nCount : 0;
  if (pConnectorList == nullptr) {
    DeleteParameters();
  } else {
    // The I/O manager has settled the owner before the drivers see its
    // configuration.
    char szOwner[64] = "";
    int iLen = sizeof szOwner;
    // If the owner cannot be found out, the parameters get an empty owner name and not a partly
    // filled buffer.
    if (pICmpIoMgr == nullptr || pICmpIoMgr->IIoMgrGetConfigApplication(szOwner, &iLen) != ERR_OK) szOwner[0] = 0;
    CmpOrimSetParameterOwner(szOwner);
  }
  // Has to run before the connectors are claimed below: one checksum covers the raw connector
  // records, including the flags and driver handle that Claim writes.
  ICalcCrcConfigAll(pConnectorList, nCount);
  ICmpIoMgr* pIoMgr = pICmpIoMgr;
  int n = nCount;
  IoConfigConnector* pController = nullptr;
  if (pIoMgr != nullptr && pConnectorList != nullptr)
    pController = pIoMgr->IIoMgrConfigGetFirstConnector(pConnectorList, &n, kModuleTypeController);
  // The driver has several interfaces built on IBase, so the cast picks one path. Every connector
  // claimed below gets the handle of this same pointer.
  IBase* pIoDrv = static_cast<IBase*>(static_cast<ICmpLogBackend*>(this));
  if (s_pCmpOrimExtendedConfig != nullptr && s_diCmpOrimExtendedConfigCount != 0 && pController != nullptr &&
      nCount != 0) {
    // The minimal configuration stands in for a missing application: it
    // leaves a name the card gave the node, which peers find it by.
    if (pConnectorList != g_pConnectorListMinimal || !CardNamedNode()) SetNodeName(s_pCmpOrimExtendedConfig[0].szName);
    Claim(pController, pIoDrv, true);
    // The search takes the count by address, so it is loaded again before the next search over the
    // full list.
    n = nCount;
    IoConfigConnector* pChild = pIoMgr->IIoMgrConfigGetFirstConnector(pConnectorList, &n, kModuleTypeControllerChild);
    // Only the first connector of this type is looked at, and it is claimed only when it hangs
    // directly below the controller.
    if (pChild != nullptr && pChild->pFather.get() == pController) Claim(pChild, pIoDrv, true);
  } else {
    // Without a controller or an extended configuration the name consists of the address alone.
    SetNodeName("");
  }
  if (pConnectorList != nullptr) {
    SetPojectInfoData();
    for (int i = 0; i < nCount; i++) {
      IoConfigConnector* c = &pConnectorList[i];
      // Type 0x8010 is claimed; 0xA010 also lies above the minimum but carries the 0x2000 bit and
      // is skipped.
      if (c->wType < kModuleTypeOrimMin || (c->wType & kOptionNotOrim) != 0) continue;
      Claim(c, pIoDrv, true);
      ISetChildConnectorIoDriver(c, pIoDrv);
    }
  }
  // Unless the boot state is 1, the old checksum is marked invalid, which makes
  // ConfigChangeNeedsReset answer false for this configuration.
  if (!(g_pObjVerwBootStatus != nullptr && g_pObjVerwBootStatus->GetQuorvaneBootState() == 1) && nCount > 0)
    m_ulCrcConfigResetRelevantOld = kInvalidCrc;
  // Comes last, when the connectors are stored and claimed.
  if (m_pfnRestoreDeviceDiagState != nullptr) m_pfnRestoreDeviceDiagState();
  return ERR_OK;
}

// ---- the maker's view of the configuration ---------------------------------------

IoConfigConnector* CL_IoDrvOrim::IGetConnentorList() { return m_pConnectorList; }
int CL_IoDrvOrim::IGetConnectorCount() { return m_lConnectorCount; }
IoExtendedConfiguration* CL_IoDrvOrim::IGetExtendedConfigList() { return s_pCmpOrimExtendedConfig; }
int CL_IoDrvOrim::IGetExtendedConfigCount() { return s_diCmpOrimExtendedConfigCount; }

// Claims everything below the connector, but not the connector itself. A child of a kChildNoDriver
// type gets the flags only and its own children are not visited. The recursion ends at connectors
// without children, so the father links must not form a circle.
RTS_RESULT CL_IoDrvOrim::ISetChildConnectorIoDriver(IoConfigConnector* pConnector, IBase* pIoDrv) {
  std::vector<IoConfigConnector*> children;
  IGetChildConnectorList(pConnector, &children);
  for (IoConfigConnector* pChild : children) {
    bool bNoDriver = false;
    for (uint16_t us : kChildNoDriver) bNoDriver = bNoDriver || pChild->wType == us;
    Claim(pChild, pIoDrv, !bNoDriver);
    if (bNoDriver) continue;
    std::vector<IoConfigConnector*> grandChildren;
    IGetChildConnectorList(pChild, &grandChildren);
    if (!grandChildren.empty()) ISetChildConnectorIoDriver(pChild, pIoDrv);
  }
  return ERR_OK;
}

RTS_RESULT CL_IoDrvOrim::IGetParametersFromConnector(IoConfigConnector* pConnector,
                                                     std::vector<Parameter_Struct>* pList) {
  if (pConnector == nullptr || pList == nullptr || !pConnector->pParameterList) return ERR_OK;
  for (RTS_UI32 i = 0; i < pConnector->dwNumOfParameters; i++) {
    const IoConfigParameter& p = pConnector->pParameterList.get()[i];
    Parameter_Struct s;
    s.dwParameterId = p.dwParameterId;
    const auto* pValue = static_cast<const RTS_UI8*>(ValueAt(p, ValueBytes(p), true));
    // An unreadable value still produces an entry, with empty bytes, so each parameter of the
    // connector appears in the list. Entries are appended to what the caller already has.
    if (pValue != nullptr) s.value.assign(pValue, pValue + ValueBytes(p));
    s.wType = p.wType;
    s.wLen = p.wLen;
    s.dwFlags = p.dwFlags;
    s.dwDriverSpecific = p.dwDriverSpecific;
    pList->push_back(std::move(s));
  }
  return ERR_OK;
}

// Builds three checksums: over the raw connector records, over the connector types alone, and over
// the parameter values. The present ones become the old ones first, so each call compares with the
// one before. An empty list returns early and shifts nothing.
void CL_IoDrvOrim::ICalcCrcConfigAll(IoConfigConnector* pConnectorList, int nCount) {
  if (pConnectorList == nullptr || nCount < 1) return;
  m_ulCrcConfigAllOld = m_ulCrcConfigAll;
  m_ulCrcConfigResetRelevantOld = m_ulCrcConfigResetRelevant;
  m_ulCrcConfigParaAllOld = m_ulCrcConfigParaAll;
  uint32_t ulAll = CRC32Init(), ulTypes = CRC32Init(), ulPara = CRC32Init();
  for (int i = 0; i < nCount; i++) {
    const IoConfigConnector& c = pConnectorList[i];
    ulAll = Crc32Update(ulAll, &c, sizeof c);
    ulTypes = Crc32Update(ulTypes, &c.wType, sizeof c.wType);
    for (RTS_UI32 k = 0; c.pParameterList && k < c.dwNumOfParameters; k++) {
      const IoConfigParameter& p = c.pParameterList.get()[k];
      const void* pValue = ValueAt(p, ValueBytes(p), true);
      // Values that cannot be read are left out of the checksum instead of being followed.
      if (pValue != nullptr) ulPara = Crc32Update(ulPara, pValue, ValueBytes(p));
    }
  }
  m_ulCrcConfigAll = CRC32Finish2(ulAll);
  m_ulCrcConfigResetRelevant = CRC32Finish2(ulTypes);
  m_ulCrcConfigParaAll = CRC32Finish2(ulPara);
}

// Compares only the connector types, unless m_bResetRelevant forces a yes. A changed parameter
// value alone gives false; a connector of another type changes the type checksum and gives true.
bool CL_IoDrvOrim::ConfigChangeNeedsReset() {
  if (m_ulCrcConfigResetRelevantOld == kInvalidCrc) return false;
  // The combined value is 0 only when all six checksums are 0, in which case there is nothing to
  // compare.
  if ((m_ulCrcConfigAll | m_ulCrcConfigResetRelevant | m_ulCrcConfigAllOld | m_ulCrcConfigResetRelevantOld |
       m_ulCrcConfigParaAll | m_ulCrcConfigParaAllOld) == 0)
    return false;
  if (m_bResetRelevant) return true;
  return m_ulCrcConfigResetRelevantOld != m_ulCrcConfigResetRelevant;
}

bool CL_IoDrvOrim::IsOrimConnector(const IoConfigConnector* pConnector) {
  return pConnector != nullptr &&
         (pConnector->wType == kModuleTypeController || pConnector->wType >= kModuleTypeOrimMin);
}

// Hands out a pointer into the configuration, not a copy, so the name is good only as long as the
// configuration is.
bool CL_IoDrvOrim::GetObjTypeNameFromConnector(IoConfigConnector* pConnector, char** ppcName) {
  void* p = OrimValue(pConnector, CMPORIM_PAR_TYPENAME, 0);
  if (p == nullptr || ppcName == nullptr) return false;
  *ppcName = static_cast<char*>(p);
  return true;
}

bool CL_IoDrvOrim::GetStLogigalAddressFromConnector(IoConfigConnector* pConnector, S_LogicalAddress* pstLogAdr) {
  // sizeof does not evaluate its operand, so a null pstLogAdr does no harm here and is rejected on
  // the next line.
  void* p = OrimValue(pConnector, CMPORIM_PAR_STLOGADR, sizeof *pstLogAdr);
  if (p == nullptr || pstLogAdr == nullptr) return false;
  // Copied bytewise, so the value in the configuration may lie at any alignment.
  memcpy(pstLogAdr, p, sizeof *pstLogAdr);
  return true;
}

bool CL_IoDrvOrim::GetLogAdrFromConnector(IoConfigConnector* pConnector, uint32_t* pulLogAdr) {
  void* p = OrimValue(pConnector, CMPORIM_PAR_LOGADR, sizeof *pulLogAdr);
  if (p == nullptr || pulLogAdr == nullptr) return false;
  memcpy(pulLogAdr, p, sizeof *pulLogAdr);
  return true;
}

bool CL_IoDrvOrim::GetObjIndexFromConnector(IoConfigConnector* pConnector, uint32_t* pulIndex) {
  S_LogicalAddress st{};
  // The index of an object is the instance part of its logical address.
  if (pulIndex == nullptr || !GetStLogigalAddressFromConnector(pConnector, &st)) return false;
  *pulIndex = st.ulInstance;
  return true;
}

bool CL_IoDrvOrim::GetConnectorCountWithType(uint16_t usModuleType, int* plCount) {
  int n = 0;
  for (int i = 0; m_pConnectorList != nullptr && i < m_lConnectorCount; i++)
    n += m_pConnectorList[i].wType == usModuleType;
  if (plCount != nullptr) *plCount = n;
  // False means that there is no configuration. A type that does not occur gives true with a count
  // of 0.
  return m_pConnectorList != nullptr;
}

void CL_IoDrvOrim::ResetConnectorIndex() { m_lConnectorIndex = 0; }

// Steps through the maker's connectors that have an address. With bLookAhead it reports the next
// one and leaves the cursor. Otherwise it moves the cursor, and the result says whether another
// one follows. With addresses at indexes 0 and 3 of 4 connectors, the first call returns true with
// the cursor at 1, the second finds index 3 but returns false. Callers must therefore tell a hit
// by the connector pointer, which is not written when nothing is found.
bool CL_IoDrvOrim::GetConnectorWithStLogicalAddress(S_LogicalAddress* pstLogAdr, IoConfigConnector** ppConnector,
                                                    bool bLookAhead, S_LogicalAddress* pstNext) {
  if (pstLogAdr == nullptr || ppConnector == nullptr) return false;
  int32_t lIndex = m_lConnectorIndex;
  // The next maker connector with an address from lIndex on, or null.
  auto next = [this](int32_t& l) -> IoConfigConnector* {
    for (; m_pConnectorList != nullptr && l < m_lConnectorCount; l++)
      if (OrimValue(&m_pConnectorList[l], CMPORIM_PAR_STLOGADR, sizeof(S_LogicalAddress)) != nullptr)
        return &m_pConnectorList[l++];
    return nullptr;
  };
  IoConfigConnector* c = next(lIndex);
  if (c == nullptr) {
    // The cursor now stands at the end, so further calls find nothing until ResetConnectorIndex.
    if (!bLookAhead) m_lConnectorIndex = lIndex;
    return false;
  }
  GetStLogigalAddressFromConnector(c, pstLogAdr);
  *ppConnector = c;
  if (bLookAhead) return true;
  // Stored before the search below, which moves only the local index, so the following connector
  // is still delivered by the next call.
  m_lConnectorIndex = lIndex;
  S_LogicalAddress stScratch{};
  IoConfigConnector* pNext = next(lIndex);
  if (pNext != nullptr) GetStLogigalAddressFromConnector(pNext, pstNext != nullptr ? pstNext : &stScratch);
  return pNext != nullptr;
}

bool CL_IoDrvOrim::GetObjAndParentObjWithStLogAdr(S_LogicalAddress* pstObj, S_LogicalAddress* pstParent) {
  // Must start as null: the result is also false for the last connector, and only this pointer
  // shows that one was found.
  IoConfigConnector* c = nullptr;
  const bool bMore = GetConnectorWithStLogicalAddress(pstObj, &c, false, nullptr);
  if (c != nullptr && pstParent != nullptr) {
    IoConfigConnector* pFather = c->pFather.get();
    // Reads the father without asking whether it is one of the maker's connectors. A missing
    // father or address gives the zero address.
    IoConfigParameter* p = ParameterOf(pFather, CMPORIM_PAR_STLOGADR);
    const void* pValue = p != nullptr ? ValueAt(*p, sizeof *pstParent) : nullptr;
    if (pValue != nullptr)
      memcpy(pstParent, pValue, sizeof *pstParent);
    else
      *pstParent = S_LogicalAddress{0, 0, 0};
  }
  return bMore;
}

bool CL_IoDrvOrim::GetObjNameWithStLogAdr(S_LogicalAddress* pstObj, char** ppcName, int* plLength) {
  IoConfigConnector* c = nullptr;
  // Moves the same cursor as GetObjAndParentObjWithStLogAdr, so mixing both in one walk makes each
  // skip what the other has taken.
  const bool bMore = GetConnectorWithStLogicalAddress(pstObj, &c, false, nullptr);
  if (c != nullptr) {
    char* pcName = nullptr;
    GetObjNameFromConnector(c, &pcName);
    if (ppcName != nullptr) *ppcName = pcName;
    // A connector without a name gives a null name and length 0, not an error.
    if (plLength != nullptr) *plLength = pcName != nullptr ? static_cast<int>(strlen(pcName)) : 0;
  }
  return bMore;
}

// Device components name their connectors; until one names this one it
// has no name.
GLOBAL_SEAM_DEFINE(CL_IoDrvOrim, m_pfnGetNameFromConnector, "device component base", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_IoDrvOrim, m_pfnRestoreDeviceDiagState, "device component base", 8, E_SeamNeed::AtBootEnd);

bool CL_IoDrvOrim::GetObjNameFromConnector(IoConfigConnector* pConnector, char** ppcName) {
  if (ppcName == nullptr) return false;
  *ppcName = m_pfnGetNameFromConnector != nullptr ? m_pfnGetNameFromConnector(pConnector) : nullptr;
  return *ppcName != nullptr;
}

bool CL_IoDrvOrim::CardNamedNode() {
  ICmpSettings* pSettings = GetICmpSettingsRef();
  // One byte more than the size given to the settings, and zeroed, so strlen finds an end.
  char ac[kNodeNameSize + 1] = "";
  int lSize = kNodeNameSize;
  if (pSettings == nullptr || pSettings->ISettgGetStringValue("SysTarget", "NodeName", ac, &lSize, "", 0) != ERR_OK)
    return false;
  // Names this driver gives end in the address in brackets.
  const size_t n = strlen(ac);
  // "Press3" counts as named by the card, "Press3 (x)" as a name SetNodeName has written. A
  // missing or empty entry counts as not named.
  return n != 0 && !(ac[n - 1] == ')' && strstr(ac, " (") != nullptr);
}

void CL_IoDrvOrim::SetNodeName(const char* pcName) {
  // Null changes nothing, while an empty text is a valid request for a name made of the address
  // alone.
  if (pcName == nullptr) return;
  char acAddr[32] = "";
  // Without an address the name is still written, with empty brackets, so CardNamedNode goes on
  // recognising it.
  if (ifAddrGet(g_pcEthernetContrName, acAddr) != OK) acAddr[0] = '\0';
  char acNew[kNodeNameSize + 1];
  snprintf(acNew, sizeof acNew, "%s (%s)", pcName, acAddr);
  ICmpSettings* pSettings = GetICmpSettingsRef();
  if (pSettings == nullptr) return;
  char acOld[kNodeNameSize + 1] = "";
  int lSize = kNodeNameSize;
  const RTS_RESULT r = pSettings->ISettgGetStringValue("SysTarget", "NodeName", acOld, &lSize, "", 0);
  // Writes only when the stored name differs or could not be read, which spares the settings a
  // write at each configuration. The comparison stops at kNodeNameSize, the length snprintf cuts
  // the new name to.
  if (r != ERR_OK || strncmp(acOld, acNew, kNodeNameSize) != 0)
    pSettings->ISettgSetStringValue("SysTarget", "NodeName", acNew, static_cast<int>(strlen(acNew)));
}

// ---- settings ------------------------------------------------------------------------

int CL_IoDrvOrim::GetCmpOrimKey(const char* pcKey, char* pcValue, int* plSize, const char* pcDefault,
                                int lDefaultSize) {
  ICmpSettings* pSettings = GetICmpSettingsRef();
  // Reports missing settings as an error and does not fill in pcDefault; only the settings
  // interface applies the default.
  if (pSettings == nullptr) return ERR_NOTINITIALIZED;
  return pSettings->ISettgGetStringValue(CMPORIM_SETTINGS_SECTION, pcKey, pcValue, plSize, pcDefault, lDefaultSize);
}

int CL_IoDrvOrim::SetCmpOrimKey(const char* pcKey, int lSize, const char* pcValue) {
  ICmpSettings* pSettings = GetICmpSettingsRef();
  if (pSettings == nullptr) return ERR_NOTINITIALIZED;
  // The length comes before the value in this method but after it in the settings interface, so
  // the arguments change places here.
  return pSettings->ISettgSetStringValue(CMPORIM_SETTINGS_SECTION, pcKey, pcValue, lSize);
}
