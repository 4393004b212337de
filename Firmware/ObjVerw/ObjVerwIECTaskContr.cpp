/*
 * Keeps one named object per IEC task under type byte 0x13. AddTask enters an object first and
 * then gives it the address that the entry produced; ResetIECTab and the destructor delete the
 * objects again.
 */
#include "ObjVerwIECTaskContr.h"

#include <new>

#include "Kel7ObjOhnePar.h"

CL_ObjVerwIECTaskContr* g_pObjVerwIECTaskContr = nullptr;

namespace {

constexpr const char* kQuelle = "Firmware/ObjVerw/ObjVerwIECTaskContr";

}  // namespace

CL_ObjVerwIECTaskContr::CL_ObjVerwIECTaskContr() : CL_ObjVerwIdContr(kLogAdr, 0) {
  g_pObjVerwIECTaskContr = this;
  SchreibName(kLogAdr, "IECPRG");
}

CL_ObjVerwIECTaskContr::~CL_ObjVerwIECTaskContr() {
  for (int32_t i = 0; i <= m_lLetzteObjIndex; ++i) DelObjekt(i);
  if (g_pObjVerwIECTaskContr == this) g_pObjVerwIECTaskContr = nullptr;
}

int32_t CL_ObjVerwIECTaskContr::AddTask(const char* pcName) {
  // Built with address 0, because the real one follows from the table index: the object at index 0
  // gets 0x13010000.
  auto* pTask = new (std::nothrow) CL_Kel7ObjOhnePar(0);
  if (pTask == nullptr) return cstLogAdrInvalid;
  int32_t lLogAdr = AddObjekt(pTask);
  if (lLogAdr == cstLogAdrInvalid) {
    delete pTask;
    return cstLogAdrInvalid;
  }
  pTask->m_lLogAdr = lLogAdr;
  pTask->m_stLogicalAddress = LogAdrToStLogicalAddress(lLogAdr);
  pTask->SetzeKapazitaet(kNameKapazitaet);
  pTask->SchreibName(lLogAdr, pcName);
  return lLogAdr;
}

int32_t CL_ObjVerwIECTaskContr::ResetIECTab() {
  for (int32_t lIndex = 0; lIndex <= m_lLetzteObjIndex; ++lIndex) {
    if (ErmittleInstanzVonIndexOT(lIndex) == nullptr) {
      AssertionFailed("pZeiger = ErmittleInstanzVonIndexOT(lIndex)", kQuelle, 97);
      continue;
    }
    // Cleared as it goes: a walker over the table must not find the
    // deleted object.
    DelObjekt(lIndex);
  }
  // Comes after the loop, which still needs m_lLetzteObjIndex as its bound.
  ResetTab();
  return 0;
}
