// Touch probes and the user data of controller synchronisation.
#include "SysBauCtrl.h"

#include "CmpOrimBase.h"
#include "CmpOrimIecNeighbours.h"
#include "GlobalSeams.h"
#include "Kel7Identifizierbar.h"
#include "Kel7ObjMitPar.h"
#include "QuorvaneMInContr.h"
#include "SercosIOMIn.h"
#include "SyncDataIn.h"
#include "SyncMaster.h"
#include "SyncSlave.h"
#include "SysBauObj.h"
#include "Tb6MInContr.h"

GLOBAL_SEAM_DEFINE(CL_SysBauCtrlNeighbours, m_pfnSyncReadSlaveUserData, "controller synchronisation", 25,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauCtrlNeighbours, m_pfnWriteDataOutUserData, "controller synchronisation", 25,
                   E_SeamNeed::WhenProviderBuilt);

namespace {

// A touch probe of a Sercos drive, kept by the I/O configuration.
constexpr uint32_t kSercosProbeType = 0x8093;

// The probe offered to the field bus's container, then to the board's,
// then, for a drive's probe, to its input by instance number: the first
// answer other than -1.
template <class FContainer, class FInput>
int32_t OfferProbe(S_LogicalAddress stProbe, FContainer&& fContainer, FInput&& fInput) {
  const int32_t lProbe = CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stProbe);
  CL_IOMInContrBase* const apContainers[] = {g_pTb6MInContr, g_pQuorvaneMInContr};
  for (CL_IOMInContrBase* p : apContainers) {
    if (p == nullptr) continue;
    const int32_t r = fContainer(*p, lProbe);
    if (r != -1) return r;
  }
  if (stProbe.ulModuleType != kSercosProbeType) return -1;
  S_LogicalAddress st = stProbe;
  auto* pInput = dynamic_cast<CL_SercosIOMIn*>(CL_CmpOrimBase::GetInstanzFromLogAddr(st, false));
  return pInput != nullptr ? fInput(*pInput, static_cast<int32_t>(stProbe.ulInstance)) : -1;
}

}  // namespace

int32_t TPEdgeIec(S_LogicalAddress stProbe, S_LogicalAddress stSource, int32_t lEdge, uint8_t byVariant, double dLow,
                  double dHigh) {
  const int32_t lSource = CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stSource);
  const bool bVariant = byVariant != 0;
  return OfferProbe(
      stProbe,
      [&](CL_IOMInContrBase& c, int32_t lProbe) { return c.TPEdge(lProbe, lSource, lEdge, bVariant, dLow, dHigh); },
      [&](CL_SercosIOMIn& in, int32_t lInstance) {
        return in.TPEdge(lInstance, lSource, lEdge, bVariant, dLow, dHigh);
      });
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnTPEdge, &TPEdgeIec);

int32_t TPResetIec(S_LogicalAddress stProbe) {
  return OfferProbe(
      stProbe, [](CL_IOMInContrBase& c, int32_t lProbe) { return c.TPReset(lProbe); },
      [](CL_SercosIOMIn& in, int32_t lInstance) { return in.TPReset(lInstance); });
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnTPReset, &TPResetIec);

int32_t TPOffIec(S_LogicalAddress stProbe) {
  return OfferProbe(
      stProbe, [](CL_IOMInContrBase& c, int32_t lProbe) { return c.TPOff(lProbe); },
      [](CL_SercosIOMIn& in, int32_t lInstance) { return in.TPOff(lInstance); });
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnTPOff, &TPOffIec);

int32_t TPPulse(S_LogicalAddress, S_LogicalAddress, int32_t, uint8_t, double, double) { return -1; }

/* ---- controller synchronisation ---- */

int32_t SyncReadSlaveUserDataIec(S_LogicalAddress stModule, void* pBuffer, uint16_t usLength) {
  const auto pfn = CL_SysBauCtrlNeighbours::m_pfnSyncReadSlaveUserData;
  return pfn != nullptr ? pfn(stModule, pBuffer, usLength) : -1;
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSyncReadSlaveUserData, &SyncReadSlaveUserDataIec);

namespace {

// The object's operation on the program's buffer; -1 without the object.
template <class T>
int32_t UserData(T* p, int32_t (T::*pfn)(void*, uint16_t), void* pBuffer, uint16_t usLength) {
  return p != nullptr ? (p->*pfn)(pBuffer, usLength) : -1;
}

}  // namespace

int32_t SyncWriteSlaveUserDataIec(void* pBuffer, uint16_t usLength) {
  return UserData(g_pSyncSlave, &CL_SyncSlaveHandOver::WriteSlaveUserData, pBuffer, usLength);
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSyncWriteSlaveUserData, &SyncWriteSlaveUserDataIec);

int32_t SyncReadMasterUserDataIec(void* pBuffer, uint16_t usLength) {
  return UserData(g_pSyncSlave, &CL_SyncSlaveHandOver::ReadMasterUserData, pBuffer, usLength);
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSyncReadMasterUserData, &SyncReadMasterUserDataIec);

int32_t SyncWriteMasterUserDataIec(void* pBuffer, uint16_t usLength) {
  return UserData(g_pSyncMaster, &CL_SyncMaster::WriteMasterUserData, pBuffer, usLength);
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSyncWriteMasterUserData, &SyncWriteMasterUserDataIec);

int32_t SyncReadDataInUserDataIec(void* pBuffer, uint16_t usLength) {
  return UserData(g_pSyncDataIn, &CL_SyncDataIn::ReadDataInUserData, pBuffer, usLength);
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSyncReadDataInUserData, &SyncReadDataInUserDataIec);

int32_t SyncWriteDataOutUserDataIec(void* pBuffer, uint16_t usLength) {
  const auto pfnOut = CL_SysBauObjNeighbours::m_pfnSyncDataOut;
  const auto pfnWrite = CL_SysBauCtrlNeighbours::m_pfnWriteDataOutUserData;
  CL_SyncDataOut* p = pfnOut != nullptr ? pfnOut() : nullptr;
  return p != nullptr && pfnWrite != nullptr ? pfnWrite(p, pBuffer, usLength) : -1;
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSyncWriteDataOutUserData, &SyncWriteDataOutUserDataIec);
