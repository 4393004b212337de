// Parameters and names by logical address.
#include "SysBauObj.h"

#include <cstdio>
#include <cstring>

#include "CmpOrim.h"
#include "CmpOrimBase.h"
#include "CmpOrimIecNeighbours.h"
#include "GlobalSeams.h"
#include "Kel7Identifizierbar.h"
#include "Kel7ObjMitPar.h"
#include "ObjVerwObjektContr.h"

namespace {

using K = CL_Kel7Identifizierbar;

constexpr int32_t kTooSmall = -1300;
// Parameter 4 of any logical encoder: a double that programs also read
// into a REAL.
constexpr uint32_t kEncoderDoubleMask = 0xFF00FFFFu;
constexpr uint32_t kEncoderDoubleAdr = 0x0D000004u;

int32_t ReadResult(int32_t r) {
  if (r == 0) return 0;
  return r == kTooSmall ? -1 : -99;
}

int32_t WriteResult(int32_t r) { return r == 0 ? 0 : -99; }

CL_Kel7ObjMitPar* ConfiguredObject(S_LogicalAddress stLogAdr) {
  return CL_CmpOrimBase::GetInstanzFromLogAddr(stLogAdr, false);
}

}  // namespace

int32_t GetParameterIec(S_LogicalAddress stLogAdr, void* pBuffer, int32_t lSize) {
  // A program's null buffer or negative size reaches no callee.
  if (pBuffer == nullptr || lSize < 0) return -99;
  int lLen = lSize;
  // The object's result is mapped as the registry's: a refused read must
  // not read as done.
  if (CL_Kel7ObjMitPar* pObj = ConfiguredObject(stLogAdr))
    return ReadResult(pObj->LeseParCom(static_cast<int>(stLogAdr.ulParameterId), pBuffer, &lLen));
  if (g_pObjVerwObjektContr == nullptr) return -99;
  const int32_t lLogAdr = K::StLogicalAddressToLogAdr(stLogAdr);
  if ((static_cast<uint32_t>(lLogAdr) & kEncoderDoubleMask) == kEncoderDoubleAdr && lSize == 4) {
    double d = 0.0;
    int lDouble = sizeof d;
    const int32_t r = g_pObjVerwObjektContr->LeseParCom(lLogAdr, &d, &lDouble);
    if (r != 0) return ReadResult(r);
    const auto f = static_cast<float>(d);
    memcpy(pBuffer, &f, sizeof f);
    return 0;
  }
  return ReadResult(g_pObjVerwObjektContr->LeseParCom(lLogAdr, pBuffer, &lLen));
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnGetParameter, &GetParameterIec);
GLOBAL_SEAM_LINK(CL_CmpOrimSaveParNeighbours, m_pfnGetParameter, &GetParameterIec);

int32_t SetParameterIec(S_LogicalAddress stLogAdr, void* pValue, int32_t lSize) {
  if (pValue == nullptr || lSize < 0) return -99;
  int lLen = lSize;
  if (CL_Kel7ObjMitPar* pObj = ConfiguredObject(stLogAdr))
    return WriteResult(pObj->SchreibParCom(static_cast<int>(stLogAdr.ulParameterId), pValue, &lLen));
  if (g_pObjVerwObjektContr == nullptr) return -99;
  return WriteResult(g_pObjVerwObjektContr->SchreibParCom(K::StLogicalAddressToLogAdr(stLogAdr), pValue, &lLen));
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSetParameter, &SetParameterIec);

S_LogicalAddress GetObjLogAdrByNameIec(const char* pcName) {
  if (g_pObjVerwObjektContr == nullptr || pcName == nullptr) return cstLogicalAddressInvalid;
  return g_pObjVerwObjektContr->GetObjLogAdrByName(pcName);
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnGetObjLogAdrByName, &GetObjLogAdrByNameIec);

int32_t GetObjNameByLogAdrIec(S_LogicalAddress stLogAdr, int32_t lSize, char* pcName) {
  if (pcName == nullptr || lSize < 1 || !K::IsLogicalAddressValid(stLogAdr)) return -99;
  pcName[0] = '\0';
  if (g_pObjVerwObjektContr == nullptr) return -99;
  const S_LogicalAddress st = K::LogAdrToStLogicalAddress(K::StLogicalAddressToLogAdr(stLogAdr));
  // The registry answers "" for an address it has no object for.
  const char* pc = g_pObjVerwObjektContr->LeseObjIdName(st);
  if (pc == nullptr || pc[0] == '\0') return -99;
  const size_t n = strlen(pc);
  if (static_cast<size_t>(lSize) <= n) return -2;
  memcpy(pcName, pc, n + 1);
  return 0;
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnGetObjNameByLogAdr, &GetObjNameByLogAdrIec);

extern "C" int SysSaveParameterIec(void) {
  if (g_pObjVerwObjektContr == nullptr) return -99;
  return g_pObjVerwObjektContr->SavePar() != 0 ? -99 : 0;
}
GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnSysSaveParameter, &SysSaveParameterIec);

extern "C" int SysBauGetParameter(unsigned int ulModuleType, unsigned int ulInstance, unsigned int ulParameterId,
                                  void* pBuffer, int lSize) {
  return GetParameterIec(S_LogicalAddress{ulModuleType, ulInstance, ulParameterId}, pBuffer, lSize);
}

extern "C" int SysBauSetParameter(unsigned int ulModuleType, unsigned int ulInstance, unsigned int ulParameterId,
                                  void* pValue, int lSize) {
  return SetParameterIec(S_LogicalAddress{ulModuleType, ulInstance, ulParameterId}, pValue, lSize);
}

extern "C" int SysBauGetObjName(unsigned int ulModuleType, unsigned int ulInstance, int lSize, char* pcName) {
  const int r = GetObjNameByLogAdrIec(S_LogicalAddress{ulModuleType, ulInstance, 0}, lSize, pcName);
  if (r == 0) printf("%s\n", pcName);
  return r;
}
