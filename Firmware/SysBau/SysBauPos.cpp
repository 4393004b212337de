// Positions, velocities, position exchange and master encoders of the
// encoder and axis objects, chosen by the type byte of the packed address.
#include "SysBauObj.h"

#include <cstdio>

#include "Axis.h"
#include "CmpOrimIecNeighbours.h"
#include "DriveOrim.h"
#include "GlobalSeams.h"
#include "Kel7Identifizierbar.h"
#include "LogGeb.h"
#include "LogGebContr.h"
#include "SercosDeviceStaticContr.h"
#include "SumEnc.h"
#include "SumEncContr.h"
#include "SumEncIn.h"
#include "SumEncInContr.h"

GLOBAL_SEAM_DEFINE(CL_SysBauObjNeighbours, m_pfnIncOutSetMasterEncoder, "incremental encoder outputs", 14,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauObjNeighbours, m_pfnSetMasterEncoderSyncDataOut, "controller synchronisation", 25,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SysBauObjNeighbours, m_pfnSyncDataOut, "position setting", 12, E_SeamNeed::WhenProviderBuilt);

namespace {

using K = CL_Kel7Identifizierbar;
using N = CL_SysBauObjNeighbours;

constexpr uint32_t kLogGeb = 0x0D;
constexpr uint32_t kSumEnc = 0x21;
constexpr uint32_t kSumEncIn = 0x22;
constexpr uint32_t kSyncDataOut = 0x70;
constexpr uint32_t kAxisTypes[] = {0x84, 0x97, 0x66};
// The single synchronisation data output.
constexpr int32_t kSyncDataOutAdr = 0x70010000;
constexpr uint32_t kSlaveLogGeb = 0x800D;
constexpr uint32_t kSlaveSyncDataOut = 0x8070;

uint32_t TypeByte(int32_t lLogAdr) { return static_cast<uint32_t>(lLogAdr) >> 24; }

bool IsAxis(uint32_t ulType) {
  for (uint32_t ul : kAxisTypes)
    if (ul == ulType) return true;
  return false;
}

CL_LogGeb* LogGebAt(int32_t lLogAdr) {
  if (TypeByte(lLogAdr) != kLogGeb || g_pLogGebContr == nullptr) return nullptr;
  return dynamic_cast<CL_LogGeb*>(g_pLogGebContr->ErmittleInstanzVonLogAdr(lLogAdr));
}

CL_SumEnc* SumEncAt(int32_t lLogAdr) {
  if (TypeByte(lLogAdr) != kSumEnc || g_pSumEncContr == nullptr) return nullptr;
  return dynamic_cast<CL_SumEnc*>(g_pSumEncContr->ErmittleInstanzVonLogAdr(lLogAdr));
}

// The input's entry in its sum encoder's buffer; null for an input
// without sum encoder or without slot.
double* SumEncInPositionAt(int32_t lLogAdr) {
  if (TypeByte(lLogAdr) != kSumEncIn || g_pSumEncInContr == nullptr) return nullptr;
  auto* pIn = dynamic_cast<CL_SumEncIn*>(g_pSumEncInContr->ErmittleInstanzVonLogAdr(lLogAdr));
  if (pIn == nullptr || pIn->m_lIndex < 0 || pIn->m_lIndex >= SENCIN_OBJ_ANZMAX) return nullptr;
  CL_SumEnc* pSum = pIn->GetSumEnc();
  return pSum != nullptr ? &pSum->m_adInPosition[pIn->m_lIndex] : nullptr;
}

// An axis may have no drive (yet): then it has no position either.
CL_DriveOrim* AxisDriveAt(int32_t lLogAdr) {
  if (!IsAxis(TypeByte(lLogAdr))) return nullptr;
  CL_Axis* pAxis = CL_SercosDeviceStaticContr::GetAxisInstanceFromAllSercosDevices(static_cast<int>(lLogAdr));
  return pAxis != nullptr ? dynamic_cast<CL_DriveOrim*>(pAxis->GetSercosSlaveRef()) : nullptr;
}

double* PositionRefAt(int32_t lLogAdr) {
  switch (TypeByte(lLogAdr)) {
    case kLogGeb: {
      CL_LogGeb* p = LogGebAt(lLogAdr);
      return p != nullptr ? p->GetPositionRef() : nullptr;
    }
    case kSumEnc: {
      CL_SumEnc* p = SumEncAt(lLogAdr);
      return p != nullptr ? p->GetPositionRef() : nullptr;
    }
    case kSumEncIn:
      return SumEncInPositionAt(lLogAdr);
    default: {
      CL_DriveOrim* p = AxisDriveAt(lLogAdr);
      return p != nullptr ? p->GetRefPositionRef() : nullptr;
    }
  }
}

int32_t Packed(S_LogicalAddress st) { return K::StLogicalAddressToLogAdr(st); }

}  // namespace

double GetPositionIec(int32_t lLogAdr) {
  // The drive's own read: it records the axis's last IEC call.
  if (CL_DriveOrim* p = AxisDriveAt(lLogAdr)) return p->GetRefPosition();
  const double* pd = PositionRefAt(lLogAdr);
  return pd != nullptr ? *pd : 0.0;
}

double GetPositionIec(S_LogicalAddress stLogAdr) { return GetPositionIec(Packed(stLogAdr)); }
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnGetPosition, static_cast<double (*)(S_LogicalAddress)>(&GetPositionIec));

double* GetPositionAddrIec(S_LogicalAddress stLogAdr) { return PositionRefAt(Packed(stLogAdr)); }
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnGetPositionAddr, &GetPositionAddrIec);

double GetVelocityIec(S_LogicalAddress stLogAdr) {
  const int32_t lLogAdr = Packed(stLogAdr);
  if (CL_LogGeb* p = LogGebAt(lLogAdr)) return p->GetVelocity();
  if (CL_SumEnc* p = SumEncAt(lLogAdr)) return static_cast<float>(p->m_dVelocity);
  if (CL_DriveOrim* p = AxisDriveAt(lLogAdr))
    return static_cast<float>(p->Velocity24_8ToUnitsSecNoDir(p->m_lVelocity24_8));
  return 0.0;
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnGetVelocity, &GetVelocityIec);

int32_t PosVelTimeGetIec(S_LogicalAddress stLogAdr, double* pdPos, double* pdVel, uint32_t* pulTsc, double* pdAgeUs) {
  const int32_t lLogAdr = Packed(stLogAdr);
  if (CL_LogGeb* p = LogGebAt(lLogAdr)) return p->GetPosVelTime(pdPos, pdVel, pulTsc, pdAgeUs);
  if (CL_DriveOrim* p = AxisDriveAt(lLogAdr)) return p->GetPosVelTime(pdPos, pdVel, pulTsc, pdAgeUs);
  return -99;
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnPosVelTimeGet, &PosVelTimeGetIec);

int32_t PosVelTimeEnableIec(S_LogicalAddress stLogAdr, uint8_t byEnable) {
  const int32_t lLogAdr = Packed(stLogAdr);
  const bool bOn = byEnable == 1;
  if (CL_LogGeb* p = LogGebAt(lLogAdr)) {
    p->GetPosVelTscXchg().SetUserEnable(bOn);
    return 0;
  }
  if (CL_DriveOrim* p = AxisDriveAt(lLogAdr)) {
    p->m_PosVelXchg.SetUserEnable(bOn);
    return 0;
  }
  return -99;
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnPosVelTimeEnable, &PosVelTimeEnableIec);

namespace {

CL_SyncDataOut* SyncDataOut() { return N::m_pfnSyncDataOut != nullptr ? N::m_pfnSyncDataOut() : nullptr; }

int32_t SyncDataOutMaster(int32_t lMasterAdr) {
  CL_SyncDataOut* pOut = SyncDataOut();
  if (pOut == nullptr || N::m_pfnSetMasterEncoderSyncDataOut == nullptr) return -1;
  return N::m_pfnSetMasterEncoderSyncDataOut(pOut, lMasterAdr);
}

int32_t IncOutMaster(S_LogicalAddress stSlave, S_LogicalAddress stMaster) {
  if (N::m_pfnIncOutSetMasterEncoder == nullptr) return -1;
  return N::m_pfnIncOutSetMasterEncoder(stSlave, stMaster);
}

}  // namespace

int32_t SetMasterEncoderIec(S_LogicalAddress stSlave, S_LogicalAddress stMaster) {
  switch (stSlave.ulModuleType) {
    case kSlaveLogGeb:
      if (g_pLogGebContr == nullptr) return -1;
      return g_pLogGebContr->SetMasterEncoder(Packed(stSlave), Packed(stMaster));
    case kSlaveSyncDataOut:
      return SyncDataOutMaster(Packed(stMaster));
    default:
      return IncOutMaster(stSlave, stMaster);
  }
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSetMasterEncoder, &SetMasterEncoderIec);

extern "C" int SetMasterEncoder2(int lSlaveAdr, int lMasterAdr, int lMode) {
  switch (TypeByte(lSlaveAdr)) {
    case kLogGeb:
      if (g_pLogGebContr == nullptr) return -1;
      return g_pLogGebContr->SetMasterEncoder2(lSlaveAdr, lMasterAdr, lMode);
    case kSyncDataOut:
      if (SyncDataOut() == nullptr || lSlaveAdr != kSyncDataOutAdr) return -1;
      return SyncDataOutMaster(lMasterAdr);
    default:
      return IncOutMaster(K::LogAdrToStLogicalAddress(lSlaveAdr), K::LogAdrToStLogicalAddress(lMasterAdr));
  }
}

extern "C" int ShowPosition(unsigned int ulModuleType, unsigned int ulInstance, unsigned int ulParameterId) {
  const S_LogicalAddress st{ulModuleType, ulInstance, ulParameterId};
  const double* pd = GetPositionAddrIec(st);
  printf("Position %f Velocity %f Address %p\n", GetPositionIec(st), GetVelocityIec(st), static_cast<const void*>(pd));
  return pd != nullptr ? 0 : -1;
}
