// The main component's parameter interfaces: the I/O manager's access
// by id and by descriptor, the enumeration and look-up the registry uses,
// and the IEC entries to parameter data and methods.
#include <cstring>

#include "CmpOrimBase.h"
#include "IoDrvOrim.h"
#include "Kel7Par.h"
#include "Kel7ParZugriffe.h"
#include "ObjVerwObjektContr.h"
#include "Quorvane.h"
#include "SysCpuHandling.h"
#include "Vez2.h"
#include "taskLib.h"

uint8_t g_DummyArrayForNotResovedParAdr[1000];
std::vector<S_ParameterFBAddr> g_vecParameterFBAddr;

namespace {

constexpr RTS_UI32 kParIdLogAdrPacked = CL_CmpOrimBase::kParIdLogAdrPacked;
constexpr RTS_UI32 kParIdLogAdr = CL_CmpOrimBase::kParIdLogAdr;
constexpr RTS_UI16 kTypeElements = 26;
constexpr int32_t kErrNoRegistry = -204;

// The registry's object access: the registry, or the framework's
// reference to one where only that was set.
CL_Kel7ParZugriffe* Registry() {
  if (g_pObjVerwObjektContr != nullptr) return g_pObjVerwObjektContr;
  return CL_Kel7Identifizierbar::m_pObjVerwRegistry;
}

IoConfigParameter* ParameterOf(IoConfigConnector* pConnector, RTS_UI32 dwId) {
  if (pConnector == nullptr || pConnector->pParameterList.get() == nullptr) return nullptr;
  IoConfigParameter* p = pConnector->pParameterList.get();
  for (RTS_UI32 i = 0; i < pConnector->dwNumOfParameters; i++)
    if (p[i].dwParameterId == dwId) return &p[i];
  return nullptr;
}

// The packed address of the connector's object, from parameter 0x10000000.
bool PackedAddress(IoConfigConnector* pConnector, uint32_t* pulLogAdr) {
  IoConfigParameter* p = ParameterOf(pConnector, kParIdLogAdrPacked);
  void* pValue = CL_CmpOrimBase::ParameterValue(p);
  if (pValue == nullptr) return false;
  memcpy(pulLogAdr, pValue, sizeof *pulLogAdr);
  return true;
}

// The connector's object address, from parameter 0x10000003.
bool ObjectAddress(IoConfigConnector* pConnector, S_LogicalAddress* pst) {
  IoConfigParameter* p = ParameterOf(pConnector, kParIdLogAdr);
  void* pValue = CL_CmpOrimBase::ParameterValue(p);
  if (!CL_IoDrvOrim::IsOrimConnector(pConnector) || pValue == nullptr || CL_CmpOrimBase::ParameterValueBytes(p) < sizeof(S_LogicalAddress)) return false;
  memcpy(pst, pValue, sizeof *pst);
  return true;
}

}  // namespace

// ---- by id ------------------------------------------------------------------------

RTS_RESULT CL_IoDrvOrim::IIoDrvReadParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId, void* pData,
                                                 RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) {
  uint32_t ulLogAdr = 0;
  if (dwParameterId >= kParIdLogAdrPacked || !PackedAddress(pConnector, &ulLogAdr))
    return CL_CmpOrimBase::CopyParameterValue(ParameterOf(pConnector, dwParameterId), pData, dwBitSize, dwBitOffset, true);
  CL_Kel7ParZugriffe* pRegistry = Registry();
  if (pRegistry == nullptr) return ERR_OK;
  const uint32_t ulPacked = ulLogAdr | dwParameterId;
  const int lBytes = static_cast<int>(dwBitSize / 8u);
  int lLen = lBytes;
  int32_t r = pRegistry->LeseParCom(static_cast<int>(ulPacked), pData, &lLen);
  IoConfigParameter* pPar = ParameterOf(pConnector, dwParameterId);
  // An element length of 0 reads nothing more.
  if (pPar == nullptr || pPar->wType != kTypeElements || lLen <= 0) return static_cast<RTS_RESULT>(r);
  const int lElement = lLen;
  const int n = lBytes / lElement;
  for (int i = 1; i < n; i++) {
    lLen = lElement;
    r = pRegistry->LeseParCom(static_cast<int>(ulPacked + static_cast<uint32_t>(i)),
                              static_cast<uint8_t*>(pData) + i * lElement, &lLen);
  }
  return static_cast<RTS_RESULT>(r);
}

RTS_RESULT CL_IoDrvOrim::IIoDrvWriteParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId, void* pData,
                                                  RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) {
  uint32_t ulLogAdr = 0;
  IoConfigParameter* pPar = ParameterOf(pConnector, dwParameterId);
  if (dwParameterId >= kParIdLogAdrPacked || !PackedAddress(pConnector, &ulLogAdr))
    return CL_CmpOrimBase::CopyParameterValue(pPar, pData, dwBitSize, dwBitOffset, false);
  CL_Kel7ParZugriffe* pRegistry = Registry();
  if (pRegistry == nullptr) {
    if (pPar != nullptr) CL_CmpOrimBase::CopyParameterValue(pPar, pData, dwBitSize, dwBitOffset, false);
    return static_cast<RTS_RESULT>(kErrNoRegistry);
  }
  const uint32_t ulPacked = ulLogAdr | dwParameterId;
  const int lBytes = static_cast<int>(dwBitSize / 8u);
  int lLen = lBytes;
  int32_t r = pRegistry->SchreibParCom(static_cast<int>(ulPacked), pData, &lLen);
  if (pPar == nullptr || pPar->wType != kTypeElements) return static_cast<RTS_RESULT>(r);
  CL_Kel7Par* pElement = pRegistry->ErmittleParInstanz(static_cast<int>(ulPacked));
  const int lElement = pElement != nullptr ? pElement->GibGroesse() : 0;
  if (lElement <= 0) return static_cast<RTS_RESULT>(r);
  const int n = lBytes / lElement;
  for (int i = 0; i < n; i++) {
    lLen = lElement;
    r = pRegistry->SchreibParCom(static_cast<int>(ulPacked + static_cast<uint32_t>(i)),
                                 static_cast<uint8_t*>(pData) + i * lElement, &lLen);
  }
  return static_cast<RTS_RESULT>(r);
}

// ---- by descriptor --------------------------------------------------------------------

// The registry's result is passed on: a refused value must not look
// written. The client's buffer must hold the descriptor's whole value.
RTS_RESULT CL_IoDrvOrim::IIoDrvReadParameter(IoConfigConnector* pConnector, IoConfigParameter* pParameter, void* pData,
                                             RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) {
  if (pParameter == nullptr) return ERR_PARAMETER;
  uint32_t ulLogAdr = 0;
  if (pParameter->dwParameterId >= kParIdLogAdrPacked || !PackedAddress(pConnector, &ulLogAdr))
    return CL_CmpOrimBase::CopyParameterValue(pParameter, pData, dwBitSize, dwBitOffset, true);
  CL_Kel7ParZugriffe* pRegistry = Registry();
  if (pRegistry == nullptr) return ERR_OK;
  int lLen = pParameter->wLen / 8;
  if (dwBitSize / 8u < static_cast<RTS_UI32>(lLen)) return ERR_PARAMETER;
  return static_cast<RTS_RESULT>(
      pRegistry->LeseParCom(static_cast<int>(ulLogAdr | pParameter->dwParameterId), pData, &lLen));
}

RTS_RESULT CL_IoDrvOrim::IIoDrvWriteParameter(IoConfigConnector* pConnector, IoConfigParameter* pParameter,
                                              void* pData, RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) {
  if (pParameter == nullptr) return ERR_PARAMETER;
  uint32_t ulLogAdr = 0;
  if (pParameter->dwParameterId >= kParIdLogAdrPacked || !PackedAddress(pConnector, &ulLogAdr))
    return CL_CmpOrimBase::CopyParameterValue(pParameter, pData, dwBitSize, dwBitOffset, false);
  CL_Kel7ParZugriffe* pRegistry = Registry();
  if (pRegistry == nullptr) {
    CL_CmpOrimBase::CopyParameterValue(pParameter, pData, dwBitSize, dwBitOffset, false);
    return static_cast<RTS_RESULT>(kErrNoRegistry);
  }
  int lLen = pParameter->wLen / 8;
  if (dwBitSize / 8u < static_cast<RTS_UI32>(lLen)) return ERR_PARAMETER;
  return static_cast<RTS_RESULT>(
      pRegistry->SchreibParCom(static_cast<int>(ulLogAdr | pParameter->dwParameterId), pData, &lLen));
}

// ---- enumeration and look-up --------------------------------------------------------------

bool CL_IoDrvOrim::GetConfigParameter(int32_t& rlConnector, int32_t& rlParameter, IoConfigConnector** ppConnector,
                                      IoConfigParameter** ppParameter) {
  IoConfigConnector* pList = IGetConnentorList();
  const int n = pList != nullptr ? IGetConnectorCount() : 0;
  for (; rlConnector < n; rlConnector++, rlParameter = 0) {
    IoConfigConnector* pC = &pList[rlConnector];
    S_LogicalAddress st;
    if (!ObjectAddress(pC, &st) || pC->pParameterList.get() == nullptr) continue;
    IoConfigParameter* pPar = pC->pParameterList.get();
    for (; rlParameter >= 0 && static_cast<RTS_UI32>(rlParameter) < pC->dwNumOfParameters; rlParameter++)
      if (pPar[rlParameter].dwParameterId < kParIdLogAdrPacked) {
        *ppConnector = pC;
        *ppParameter = &pPar[rlParameter];
        return true;
      }
  }
  return false;
}

void CL_IoDrvOrim::ResetReadParameterIndex() {
  m_lParameterConnectorIndex = 0;
  m_lParameterIndex = 0;
}

bool CL_IoDrvOrim::GetParameterWithStLogAdr(S_LogicalAddress* pstPar, void** ppValue, uint16_t* pusSize,
                                            uint16_t* pusType) {
  IoConfigConnector* pC = nullptr;
  IoConfigParameter* pPar = nullptr;
  if (!GetConfigParameter(m_lParameterConnectorIndex, m_lParameterIndex, &pC, &pPar)) return false;
  S_LogicalAddress st{};
  ObjectAddress(pC, &st);
  if (pstPar != nullptr) *pstPar = {st.ulModuleType, st.ulInstance, pPar->dwParameterId};
  if (ppValue != nullptr) *ppValue = CL_CmpOrimBase::ParameterValue(pPar);
  if (pusSize != nullptr) *pusSize = static_cast<uint16_t>(pPar->wLen / 8);
  if (pusType != nullptr) *pusType = pPar->wType;
  if (static_cast<RTS_UI32>(++m_lParameterIndex) >= pC->dwNumOfParameters) {
    m_lParameterConnectorIndex++;
    m_lParameterIndex = 0;
  }
  int32_t lConnector = m_lParameterConnectorIndex;
  int32_t lParameter = m_lParameterIndex;
  return GetConfigParameter(lConnector, lParameter, &pC, &pPar);
}

int CL_IoDrvOrim::GetParameterFromStLogAdr(S_LogicalAddress stPar, void** ppValue, uint16_t* pusSize,
                                           uint16_t* pusType) {
  IoConfigConnector* pList = IGetConnentorList();
  const int n = pList != nullptr ? IGetConnectorCount() : 0;
  for (int i = 0; i < n; i++) {
    S_LogicalAddress st;
    if (!ObjectAddress(&pList[i], &st) || st.ulModuleType != stPar.ulModuleType || st.ulInstance != stPar.ulInstance)
      continue;
    IoConfigParameter* pPar = ParameterOf(&pList[i], stPar.ulParameterId);
    if (pPar == nullptr || ppValue == nullptr || pusSize == nullptr || pusType == nullptr) continue;
    *ppValue = CL_CmpOrimBase::ParameterValue(pPar);
    *pusSize = static_cast<uint16_t>(pPar->wLen / 8);
    *pusType = pPar->wType;
    return 0;
  }
  return -1;
}

// ---- IEC entries ---------------------------------------------------------------------------

namespace {

// The object or type controller that answers for the address.
CL_Kel7ParZugriffe* ControllerOf(S_LogicalAddress stLogAdr, int32_t* plPacked) {
  *plPacked = CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr);
  S_LogicalAddress st = stLogAdr;
  if (CL_Kel7ObjMitPar* pObj = CL_CmpOrimBase::GetInstanzFromLogAddr(st, false)) return pObj;
  CL_Kel7ParZugriffe* pRegistry = Registry();
  return pRegistry != nullptr ? pRegistry->ErmittleInstanzVonLogAdr(*plPacked) : nullptr;
}

// IEC code receives a method as a handle into this table, never as an
// address: a call then reaches only a method the entries handed out, on
// the instance it was handed out with. Index 1 is the dummy method.
struct S_MethEntry {
  Kel7ParMethode pfn;
  CL_Kel7AnyObjekt* pInst;
};
constexpr uint32_t kMethTableLen = 4096;
S_MethEntry s_aMethTable[kMethTableLen];
volatile uint32_t s_ulMethCount = CL_IoDrvOrim::kMethAddrDummy;

// The handle of the pair, entered once; the dummy's when the table is full.
uint32_t MethHandle(Kel7ParMethode pfn, CL_Kel7AnyObjekt* pInst) {
  taskCpuLock();
  uint32_t ul = CL_IoDrvOrim::kMethAddrDummy;
  for (uint32_t i = CL_IoDrvOrim::kMethAddrDummy; i < s_ulMethCount; i++)
    if (s_aMethTable[i].pfn == pfn && s_aMethTable[i].pInst == pInst) ul = i + 1;
  if (ul == CL_IoDrvOrim::kMethAddrDummy && s_ulMethCount < kMethTableLen) {
    s_aMethTable[s_ulMethCount] = {pfn, pInst};
    s_ulMethCount = s_ulMethCount + 1;
    ul = s_ulMethCount;
  }
  taskCpuUnlock();
  return ul;
}

int MethAddr(S_LogicalAddress stLogAdr, uint32_t* pulMethAddr, uint32_t* pulInstAddr, bool bWrite) {
  int32_t lPacked = 0;
  CL_Kel7ParZugriffe* pContr = ControllerOf(stLogAdr, &lPacked);
  Kel7ParMethode pfn = nullptr;
  CL_Kel7AnyObjekt* pInst = nullptr;
  if (pContr != nullptr) {
    pfn = bWrite ? pContr->ErmittleSchreibParMethAdr(lPacked) : pContr->ErmittleLeseParMethAdr(lPacked);
    pInst = bWrite ? pContr->ErmittleSchreibMethInstanz(lPacked) : pContr->ErmittleLeseMethInstanz(lPacked);
  }
  uint32_t ulInst = 0;
  uint32_t ulMeth = CL_IoDrvOrim::kMethAddrDummy;
  if (pfn != nullptr && pInst != nullptr && Addr32From(pInst, &ulInst)) ulMeth = MethHandle(pfn, pInst);
  if (ulMeth == CL_IoDrvOrim::kMethAddrDummy) ulInst = 0;
  if (pulMethAddr != nullptr) *pulMethAddr = ulMeth;
  if (pulInstAddr != nullptr) *pulInstAddr = ulInst;
  return 0;
}

}  // namespace

int32_t CL_IoDrvOrim::ReadWriteDummyData(void*) { return 0; }

int CL_IoDrvOrim::GetParameterDataAddrIec(S_LogicalAddress stLogAdr, void** ppDataAddr, int32_t* plBitNr) {
  int32_t lPacked = 0;
  CL_Kel7ParZugriffe* pContr = ControllerOf(stLogAdr, &lPacked);
  void* pData = pContr != nullptr ? pContr->ErmittleParAdr(lPacked) : nullptr;
  if (pData == nullptr) {
    if (ppDataAddr != nullptr) *ppDataAddr = g_DummyArrayForNotResovedParAdr;
    return 0;
  }
  if (ppDataAddr != nullptr) *ppDataAddr = pData;
  if (plBitNr != nullptr) *plBitNr = pContr->ErmittleBitnummer(lPacked);
  return 0;
}

int CL_IoDrvOrim::GetParameterReadMethAddrIec(S_LogicalAddress stLogAdr, uint32_t* pulMethAddr,
                                              uint32_t* pulInstAddr) {
  return MethAddr(stLogAdr, pulMethAddr, pulInstAddr, false);
}

int CL_IoDrvOrim::GetParameterWriteMethAddrIec(S_LogicalAddress stLogAdr, uint32_t* pulMethAddr,
                                               uint32_t* pulInstAddr) {
  return MethAddr(stLogAdr, pulMethAddr, pulInstAddr, true);
}

int32_t CL_IoDrvOrim::GetSetParameterWithAddrIec(uint32_t ulMethAddr, uint32_t ulInstAddr, void* pArgument) {
  if (ulMethAddr == kMethAddrDummy) return ulInstAddr == 0 ? ReadWriteDummyData(pArgument) : -1;
  if (ulMethAddr <= kMethAddrDummy || ulMethAddr > s_ulMethCount) return -1;
  const S_MethEntry& e = s_aMethTable[ulMethAddr - 1];
  uint32_t ulInst = 0;
  if (!Addr32From(e.pInst, &ulInst) || ulInst != ulInstAddr) return -1;
  return (e.pInst->*e.pfn)(pArgument);
}

int CL_IoDrvOrim::SetParameterReferenzPointerMethIec(void* pRecord, uint32_t ulArgument) {
  const bool bReady = g_pQuorvane != nullptr && g_pQuorvane->m_bInitAfterSetParDone &&
                      CL_Vez2::GetConnectorCount() != 0 && CL_Vez2::GetConnentorList() != nullptr;
  if (bReady && pRecord != nullptr) {
    uint32_t ulMethod = 0;
    memcpy(&ulMethod, pRecord, sizeof ulMethod);
    uint32_t ulArg = ulArgument;
    SysCpuCallIecFuncWithParams(reinterpret_cast<RTS_VOID_FCTPTR>(static_cast<uintptr_t>(ulMethod)), &ulArg,
                                sizeof ulArg);
    return 0;
  }
  taskCpuLock();
  bool bKnown = false;
  for (const S_ParameterFBAddr& st : g_vecParameterFBAddr)
    bKnown = bKnown || (st.pRecord == pRecord && st.ulArgument == ulArgument);
  if (!bKnown) g_vecParameterFBAddr.push_back({pRecord, ulArgument});
  taskCpuUnlock();
  return kErrObjectsNotReady;
}

void CL_IoDrvOrim::SetParameterReferenzPointerMeth() {
  taskCpuLock();
  const std::vector<S_ParameterFBAddr> v = g_vecParameterFBAddr;
  taskCpuUnlock();
  bool bWaiting = false;
  for (const S_ParameterFBAddr& st : v)
    bWaiting = SetParameterReferenzPointerMethIec(st.pRecord, st.ulArgument) == kErrObjectsNotReady || bWaiting;
  if (bWaiting) return;
  // Pairs stored while the replay ran stay for the next one.
  taskCpuLock();
  std::vector<S_ParameterFBAddr> vRest;
  for (size_t i = v.size(); i < g_vecParameterFBAddr.size(); i++) vRest.push_back(g_vecParameterFBAddr[i]);
  g_vecParameterFBAddr.swap(vRest);
  taskCpuUnlock();
}
