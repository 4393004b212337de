#include "Sercos3IODevice.h"
#include "Sercos3SafePLC.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CmpOrimSercos3ProcessData.h"

#include <cstring>

#include "CmpOrimBase.h"
#include "GlobalDebug.h"
#include "Vez2.h"

namespace {

constexpr RTS_UI32 kNoPlace = 0xFFFFFFFFu;
constexpr RTS_RESULT kErrChannelWithoutParameter = 0x14;

// The driver information's object, when it is one of Device.
template <class Device>
Device* ObjectOfInfo(IoDrvInfo* pInfo) {
  if (pInfo == nullptr || pInfo == reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE)) return nullptr;
  auto* pObj = reinterpret_cast<CL_Kel7ObjMitPar*>(static_cast<uintptr_t>(pInfo->hSpecific));
  return pObj != nullptr ? dynamic_cast<Device*>(pObj) : nullptr;
}

// The device of a map's own connector: its driver's information's
// object, when it is one of Device. One driver look-up, no allocation.
template <class Device>
Device* DeviceOfConnector(IoConfigConnector* pConnector) {
  if (pConnector == nullptr || pConnector->hIoDrv == 0 || pConnector->hIoDrv == 0xFFFFFFFFu) return nullptr;
  auto* pDrv = reinterpret_cast<IBase*>(static_cast<uintptr_t>(pConnector->hIoDrv));
  auto* pIoDrv = static_cast<ICmpIoDrv*>(pDrv->QueryInterface(pDrv, ITFID_ICmpIoDrv, nullptr));
  if (pIoDrv == nullptr) return nullptr;
  IoDrvInfo* pInfo = nullptr;
  const RTS_RESULT r = pIoDrv->IIoDrvGetInfo(&pInfo);
  pIoDrv->Release(pIoDrv);
  return r == ERR_OK ? ObjectOfInfo<Device>(pInfo) : nullptr;
}

void ReportOutside(CL_Sercos3ProcessData* pData, const IoConfigParameter* pPar, RTS_UI16 uwDeviceBit, RTS_UI16 uwBits,
                   bool bInputs, int iDebugModule) {
  if (pData->m_bOutsideDataReported || !CL_GlobalDebug::m_bGlobalDebug) return;
  pData->m_bOutsideDataReported = true;
  CL_GlobalDebug::InsertM(iDebugModule, 1, 1, 0x10, __LINE__,
                          "channel of parameter 0x%x not copied: device bits %u to %u lie outside the %s data (%u "
                          "bytes)\n",
                          static_cast<unsigned>(pPar->dwParameterId), static_cast<unsigned>(uwDeviceBit),
                          static_cast<unsigned>(uwDeviceBit) + uwBits - 1u, bInputs ? "input" : "output",
                          static_cast<unsigned>(bInputs ? pData->m_ulATDataBytes : pData->m_ulMDTDataBytes));
}

template <class Device, bool bStation>
RTS_RESULT Copy(IoConfigConnectorMap* pMaps, int nCount, bool bInputs, int iDebugModule) {
  if (pMaps == nullptr || nCount == 0) return ERR_PARAMETER;
  if (nCount < 0) return ERR_OK;
  for (int i = 0; i < nCount; i++) {
    const IoConfigConnectorMap& rMap = pMaps[i];
    Device* pDevice = DeviceOfConnector<Device>(rMap.pConnector.get());
    if (pDevice == nullptr) continue;
    IoConfigChannelMap* pChannels = rMap.pChannelMapList.get();
    if (pChannels == nullptr) continue;
    for (RTS_UI32 c = 0; c < rMap.dwNumOfChannels; c++) {
      const IoConfigChannelMap& rChannel = pChannels[c];
      const IoConfigParameter* pPar = rChannel.pParameter.get();
      if (pPar == nullptr) {
        if constexpr (bStation) return kErrChannelWithoutParameter;
        continue;
      }
      if (!bStation && pPar->dwDriverSpecific == kNoPlace) continue;
      const auto uwDeviceBit = static_cast<RTS_UI16>((pPar->dwDriverSpecific & 0xFFFFu) + rChannel.wParameterBitOffset);
      const int32_t r = bInputs ? pDevice->InBitCopy(rChannel.pbyIecAddress.get(), rChannel.wIecAddressBitOffset,
                                                     uwDeviceBit, rChannel.wSize)
                                : pDevice->OutBitCopy(rChannel.pbyIecAddress.get(), rChannel.wIecAddressBitOffset,
                                                      uwDeviceBit, rChannel.wSize);
      if (r != 0) ReportOutside(pDevice, pPar, uwDeviceBit, rChannel.wSize, bInputs, iDebugModule);
    }
  }
  return ERR_OK;
}

template <class Device>
void UpdateConfiguration(IoDrvInfo* pInfo, IoConfigConnector* pList, int nCount) {
  Device* pDevice = ObjectOfInfo<Device>(pInfo);
  if (pDevice == nullptr) return;
  pDevice->m_bOutsideDataReported = false;
  if (pList != nullptr && nCount > 0) pDevice->UpdateConfiguration();
}

// One count parameter: at most its width, and never more than the
// parameter's value holds; missing, 0.
RTS_UI32 Count(ICmpIoMgr* pICmpIoMgr, IoConfigConnector* pConnector, RTS_UI32 ulId, RTS_UI32 ulWidthBytes) {
  IoConfigParameter* pPar = pICmpIoMgr->IIoMgrConfigGetParameter(pConnector, ulId);
  const void* pValue = CL_CmpOrimBase::ParameterValue(pPar);
  if (pValue == nullptr) return 0;
  RTS_UI32 ulBytes = CL_CmpOrimBase::ParameterValueBytes(pPar);
  if (ulBytes > ulWidthBytes) ulBytes = ulWidthBytes;
  RTS_UI32 ul = 0;
  std::memcpy(&ul, pValue, ulBytes);
  return ul;
}

struct S_Group {
  int iFirstK;  // the first position of the group in its block
  RTS_UI32 ulWidthBits;
  RTS_UI32 ulCountBytes;  // the width of its count parameter
};
constexpr S_Group kGroups[5] = {{0, 8, 4}, {12, 8, 4}, {44, 16, 2}, {74, 16, 2}, {104, 32, 2}};
constexpr int kIdsPerBlock = 119;

int GroupOf(int k) {
  int g = 0;
  while (g + 1 < 5 && k >= kGroups[g + 1].iFirstK) g++;
  return g;
}

void AssignBlock(ICmpIoMgr* pICmpIoMgr, IoConfigConnector* pConnector, RTS_UI32 ulFirstCountId,
                 RTS_UI32 ulFirstChannelId) {
  RTS_UI32 aulCount[5];
  for (int g = 0; g < 5; g++)
    aulCount[g] = Count(pICmpIoMgr, pConnector, ulFirstCountId + static_cast<RTS_UI32>(g), kGroups[g].ulCountBytes);
  RTS_UI32 ulOffset = 0;
  for (int k = 0; k < kIdsPerBlock; k++) {
    IoConfigParameter* pPar =
        pICmpIoMgr->IIoMgrConfigGetParameter(pConnector, ulFirstChannelId + static_cast<RTS_UI32>(k));
    if (pPar == nullptr) continue;
    const int g = GroupOf(k);
    if (aulCount[g] > 0) {
      pPar->dwDriverSpecific = ulOffset;
      ulOffset += kGroups[g].ulWidthBits;
      aulCount[g]--;
    } else {
      pPar->dwDriverSpecific = kNoPlace;
    }
  }
}

}  // namespace

RTS_RESULT CmpOrimSercos3IODeviceCopy(IoConfigConnectorMap* pMaps, int nCount, bool bInputs, int iDebugModule) {
  return Copy<CL_Sercos3IODevice, true>(pMaps, nCount, bInputs, iDebugModule);
}

RTS_RESULT CmpOrimSercos3SafePLCCopy(IoConfigConnectorMap* pMaps, int nCount, bool bInputs, int iDebugModule) {
  return Copy<CL_Sercos3SafePLC, false>(pMaps, nCount, bInputs, iDebugModule);
}

void CmpOrimSercos3IODeviceUpdateConfiguration(IoDrvInfo* pInfo, IoConfigConnector* pList, int nCount) {
  UpdateConfiguration<CL_Sercos3IODevice>(pInfo, pList, nCount);
}

void CmpOrimSercos3SafePLCUpdateConfiguration(ICmpIoMgr* pICmpIoMgr, IoDrvInfo* pInfo, IoConfigConnector* pList,
                                              int nCount) {
  UpdateConfiguration<CL_Sercos3SafePLC>(pInfo, pList, nCount);
  CmpOrimSercos3SafePLCAssignOffsets(pICmpIoMgr, pList, nCount);
}

void CmpOrimSercos3SafePLCAssignOffsets(ICmpIoMgr* pICmpIoMgr, IoConfigConnector* pList, int nCount) {
  if (pICmpIoMgr == nullptr) return;
  int n = nCount;
  for (IoConfigConnector* p = pICmpIoMgr->IIoMgrConfigGetFirstConnector(pList, &n, 0x8094); p != nullptr;
       p = pICmpIoMgr->IIoMgrConfigGetNextConnector(p, &n, 0x8094)) {
    // A connector another driver serves keeps its parameters' words: that
    // driver may hold its own places there (the ORIM driver an address).
    if (DeviceOfConnector<CL_Sercos3SafePLC>(p) == nullptr) continue;
    AssignBlock(pICmpIoMgr, p, 220, 0x2000001);
    AssignBlock(pICmpIoMgr, p, 225, 0x2000078);
  }
}

void CmpOrimSercos3UpdateMapping(RTS_UI32 ulHook) {
  if (ulHook == CH_INIT_COMM)
    CL_CmpOrimBase::IoMgrUpdateMapping(CL_Vez2::GetTaskMapList(), CL_Vez2::GetTaskMapListCount());
}
