// The registry's queries by name and address, as members and as the free
// functions the IEC system library, the web data and the diagnosis call.
#include <cstring>

#include "GlobalDebug.h"
#include "IoDrvOrim.h"
#include "Kel7Name.h"
#include "ObjVerwObjektContr.h"
#include "Vez2.h"
#include "Vez2Connector.h"
#include "taskLib.h"

namespace {

constexpr int kDebugComponent = 44;
constexpr int kDebugModule = 2;
constexpr uint32_t kIecTaskModuleType = 0x8013;
constexpr uint32_t kSercosSlaveTypeByte = 0xFE;
constexpr size_t kParNameMax = 80;

#define OBJVERW_QUERY_DEBUG(...)                                                                          \
  do {                                                                                                    \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                   \
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 1, __LINE__, __VA_ARGS__);               \
  } while (0)

using K = CL_Kel7Identifizierbar;

// The fixed names for addresses no registry object covers; null for others.
struct S_FixedName {
  uint32_t ulModuleType;
  const char* pcObjName;
  const char* pcTypName;
};
constexpr S_FixedName kFixedNames[] = {
    {kIecTaskModuleType, nullptr, "IECPRG"}, {0x8012, "VEZ", "VEZ"},   {0x20, "PBM", "PBM"},
    {0x22, "PBS", "PBS"},                    {0x65, "EIPS", "EIPS"}, {0x78, "EIPS", "EIPS"},
};

const S_FixedName* FixedName(const S_LogicalAddress& st) {
  for (const S_FixedName& f : kFixedNames)
    if (f.ulModuleType == st.ulModuleType) return &f;
  return nullptr;
}

uint32_t TypeByte(int32_t lLogAdr) { return static_cast<uint32_t>(lLogAdr) >> 24; }

CL_Kel7ParZugriffe* DeviceObject(const S_LogicalAddress& st) {
  return K::m_pfnInstanzFromLogAddr != nullptr ? K::m_pfnInstanzFromLogAddr(st) : nullptr;
}

const char* OrEmpty(const char* pc) { return pc != nullptr ? pc : ""; }

}  // namespace

const char* CL_ObjVerwObjektContr::LeseObjTypName(S_LogicalAddress stLogAdr) const {
  if (const S_FixedName* f = FixedName(stLogAdr)) return f->pcTypName;
  IoConfigConnector* pConnector = CL_Vez2Connector::GetConnectorFromLogAddr(stLogAdr);
  if (pConnector == nullptr) pConnector = CL_Vez2Connector::GetConnectorFromLogAddrBaseType(stLogAdr);
  char* pcName = nullptr;
  if (pConnector != nullptr && g_pCIoDrvOrim != nullptr &&
      g_pCIoDrvOrim->GetObjTypeNameFromConnector(pConnector, &pcName) && pcName != nullptr)
    return pcName;
  const int32_t l = static_cast<int32_t>(static_cast<uint32_t>(K::StLogicalAddressToLogAdr(stLogAdr)) & 0xFF000000u);
  if (TypeByte(l) == kSercosSlaveTypeByte) return "SERC";
  if (l == 0) return GibName();
  CL_Kel7ParZugriffe* p = ErmittleInstanzVonIndexOT(GibIndex(l));
  if (p != nullptr) return p->LeseName(K::LogAdrToStLogicalAddress(l));
  // A type every configuration must hold (the controller itself) exists on
  // every board: its name stands in the type table also when the
  // application's configuration leaves it out.
  if (S_OBJVERW_TARGET_CONFIGABLE_OBJECTS* pTarget = Target()) {
    for (uint32_t i = 0; i < pTarget->ulConfigableObjectCount; i++) {
      const S_OBJVERW_CONFIGABLE_OBJECT& r = pTarget->arrConfigableObjects.get()[i];
      if (r.ulTypeCode == static_cast<uint32_t>(l) && r.ulCountMin > 0) return r.pcTypeName.get();
    }
  }
  return nullptr;
}

const char* CL_ObjVerwObjektContr::LeseObjIdName(S_LogicalAddress stLogAdr) const {
  OBJVERW_QUERY_DEBUG("LeseObjIdName ulModuleType 0x%x ulInstance 0x%x ulParameterId 0x%x\n", stLogAdr.ulModuleType,
                      stLogAdr.ulInstance, stLogAdr.ulParameterId);
  if (const S_FixedName* f = FixedName(stLogAdr)) {
    if (f->pcObjName != nullptr) return f->pcObjName;
    // The layer has no name for an id that names no task.
    return OrEmpty(taskName(static_cast<TASK_ID>(stLogAdr.ulInstance)));
  }
  S_LogicalAddress stObj = stLogAdr;
  stObj.ulParameterId = 0xFFFFFFFF;
  if (CL_Kel7ParZugriffe* pDevice = DeviceObject(stObj)) {
    OBJVERW_QUERY_DEBUG("device object 0x%x\n", static_cast<unsigned>(pDevice->GibLogAdr()));
    return OrEmpty(pDevice->LeseName(stObj));
  }
  const int32_t lLogAdr = K::StLogicalAddressToLogAdr(stLogAdr);
  if (TypeByte(lLogAdr) == kSercosSlaveTypeByte) {
    if (m_pSlaveName == nullptr) return "";
    char acName[16];
    snprintf(acName, sizeof acName, "SLAVE%u", (static_cast<uint32_t>(lLogAdr) >> 16) & 0xFF);
    m_pSlaveName->SchreibName(0, acName);
    return m_pSlaveName->GibName();
  }
  const int32_t lObj = static_cast<int32_t>(static_cast<uint32_t>(lLogAdr) & 0xFFFF0000u);
  OBJVERW_QUERY_DEBUG("lLogAdr 0x%x\n", static_cast<unsigned>(lObj));
  CL_Kel7ParZugriffe* p = ErmittleInstanzVonIndexOT(GibIndex(lObj));
  return p != nullptr ? OrEmpty(p->LeseName(lObj)) : "";
}

const char* CL_ObjVerwObjektContr::LeseParIdName(S_LogicalAddress stLogAdr) const {
  if (CL_Kel7ParZugriffe* pDevice = DeviceObject(stLogAdr)) return pDevice->LeseName(stLogAdr);
  CL_Kel7ParZugriffe* p = const_cast<CL_ObjVerwObjektContr*>(this)->ObjektVonLogAdr(K::StLogicalAddressToLogAdr(stLogAdr));
  return p != nullptr ? p->LeseName(stLogAdr) : nullptr;
}

int32_t CL_ObjVerwObjektContr::SysBauGetParNameByLogAdr(S_LogicalAddress stLogAdr, char* pcName) {
  if (pcName == nullptr) return -1;
  pcName[0] = '\0';
  if (stLogAdr.ulParameterId == 0 || stLogAdr.ulParameterId == 0xFFFFFFFF ||
      stLogAdr.ulInstance == MIDENT_LOG_ADDR_ALL_TYPE_OBJECTS || g_pObjVerwObjektContr == nullptr)
    return -1;
  const char* pc = g_pObjVerwObjektContr->LeseParIdName(stLogAdr);
  if (pc == nullptr) return -1;
  const size_t n = strlen(pc);
  if (n > kParNameMax) return -2;
  memcpy(pcName, pc, n + 1);
  return 0;
}

int32_t CL_ObjVerwObjektContr::SysBauGetObjInstanceNameByLogAdr(int32_t lLogAdr, int32_t lSize, char* pcName) {
  if (pcName == nullptr || lSize <= 0) return -2;
  pcName[0] = '\0';
  if (g_pObjVerwObjektContr == nullptr) return -1;
  const char* pc = g_pObjVerwObjektContr->LeseObjIdName(K::LogAdrToStLogicalAddress(lLogAdr));
  if (pc == nullptr) return -1;
  const size_t n = strlen(pc);
  if (n > static_cast<size_t>(lSize - 1)) return -2;
  memcpy(pcName, pc, n + 1);
  return 0;
}

int32_t CL_ObjVerwObjektContr::SysBauGetActualCountByLogAddr(S_LogicalAddress stLogAdr) {
  int lCount = 0;
  CL_Vez2::GetConnectorCountWithType(static_cast<uint16_t>(stLogAdr.ulModuleType), &lCount);
  if (lCount != 0) return lCount;
  if (g_pObjVerwObjektContr == nullptr) return -1;
  return g_pObjVerwObjektContr->GetActualCountByLogAddr(K::StLogicalAddressToLogAdr(stLogAdr));
}

int32_t CL_ObjVerwObjektContr::GetChildrenLogAdr(int32_t lLogAdr, int32_t* plChildren) {
  if (g_pObjVerwObjektContr == nullptr || plChildren == nullptr) return -1;
  CL_Kel7ParZugriffe* p = g_pObjVerwObjektContr->ObjektVonLogAdr(lLogAdr);
  if (p == nullptr) return -1;
  return p->GetObjChildrenLogAddr(plChildren);
}

S_LogicalAddress CL_ObjVerwObjektContr::GetParentLogAdr(S_LogicalAddress stLogAdr) {
  if (CL_Kel7ParZugriffe* pDevice = DeviceObject(stLogAdr)) {
    CL_Kel7ParZugriffe* pParent = pDevice->GetObjParent();
    if (pParent != nullptr && pParent->m_pstLogicalAddress != nullptr) return *pParent->m_pstLogicalAddress;
  }
  if (g_pObjVerwObjektContr == nullptr) return cstLogicalAddressInvalid;
  CL_Kel7ParZugriffe* p = g_pObjVerwObjektContr->ObjektVonLogAdr(K::StLogicalAddressToLogAdr(stLogAdr));
  if (p == nullptr || p->GetObjParent() == nullptr) return cstLogicalAddressInvalid;
  return K::LogAdrToStLogicalAddress(p->GetObjParent()->GibLogAdr());
}

// ---- the free functions ----------------------------------------------------------

S_LogicalAddress GetParLogAdrByNameIec(const char* pcName) {
  if (g_pObjVerwObjektContr == nullptr) return cstLogicalAddressInvalid;
  return g_pObjVerwObjektContr->GetParLogAdrByName(pcName);
}

S_LogicalAddress GetObjInstanceLogAdrByNameIec(const char* pcName) {
  if (g_pObjVerwObjektContr == nullptr) return cstLogicalAddressInvalid;
  return g_pObjVerwObjektContr->GetObjInstanceLogAdrByName(pcName);
}

int32_t GetParNameByLogAdrIec(S_LogicalAddress stLogAdr, char* pcName) {
  return CL_ObjVerwObjektContr::SysBauGetParNameByLogAdr(stLogAdr, pcName);
}

int32_t GetChildrenLogAdrIec(S_LogicalAddress stLogAdr, S_LogicalAddress* pstChildren) {
  if (pstChildren == nullptr) return -1;
  if (CL_Kel7ParZugriffe* pDevice = DeviceObject(stLogAdr)) return pDevice->GetObjChildrenLogAddr(pstChildren);
  int32_t alChildren[CL_Kel7ParZugriffe::kMaxChildrenLogAddr];
  const int32_t lCount = CL_ObjVerwObjektContr::GetChildrenLogAdr(K::StLogicalAddressToLogAdr(stLogAdr), alChildren);
  // The count may exceed what was written: never past the 255 entries.
  for (int32_t i = 0; i < lCount && i < CL_Kel7ParZugriffe::kMaxChildrenLogAddr; i++)
    pstChildren[i] = K::LogAdrToStLogicalAddress(alChildren[i]);
  return lCount;
}

S_LogicalAddress GetParentLogAdrIec(S_LogicalAddress stLogAdr) {
  return CL_ObjVerwObjektContr::GetParentLogAdr(stLogAdr);
}

int32_t GetActualCountByLogAddrIec(S_LogicalAddress stLogAdr) {
  return CL_ObjVerwObjektContr::SysBauGetActualCountByLogAddr(stLogAdr);
}
