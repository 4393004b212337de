// The master's run-up record and extended diagnosis join the master
// through its seams: it makes, initialises and deletes them, asks for the
// diagnosis output and saves the record.
#include <new>

#include "GlobalSeams.h"
#include "Sercos.h"
#include "SercosConfigInfo.h"
#include "SercosExtDiag.h"

namespace {

void Create(CL_Sercos* p) {
  try {
    if (p->m_pConfigInfo == nullptr) p->m_pConfigInfo = new CL_SercosConfigInfo(p);
  } catch (const std::bad_alloc&) {
    p->m_pConfigInfo = nullptr;
  }
  if (p->m_pExtDiag == nullptr) p->m_pExtDiag = new (std::nothrow) CL_SercosExtDiag();
}

void Delete(CL_Sercos* p) {
  delete p->m_pExtDiag;
  p->m_pExtDiag = nullptr;
  delete p->m_pConfigInfo;
  p->m_pConfigInfo = nullptr;
}

void ExtDiagInit(CL_Sercos* p) {
  if (p->m_pExtDiag != nullptr) p->m_pExtDiag->Init();
}

void ExtDiagToDiag(CL_Sercos* p, uint16_t uwDelay) {
  if (p->m_pExtDiag != nullptr) p->m_pExtDiag->CycleErrorScanDataToDiag(uwDelay);
}

int32_t ConfigInfoSave(CL_Sercos* p, const char* pszFile) {
  return p->m_pConfigInfo != nullptr ? p->m_pConfigInfo->Save(pszFile) : -2;
}

GLOBAL_SEAM_LINK(CL_SercosCompanionNeighbours, m_pfnCreate, &Create);
GLOBAL_SEAM_LINK(CL_SercosCompanionNeighbours, m_pfnDelete, &Delete);
GLOBAL_SEAM_LINK(CL_SercosCompanionNeighbours, m_pfnExtDiagInit, &ExtDiagInit);
GLOBAL_SEAM_LINK(CL_SercosCompanionNeighbours, m_pfnExtDiagToDiag, &ExtDiagToDiag);
GLOBAL_SEAM_LINK(CL_SercosCompanionNeighbours, m_pfnConfigInfoSave, &ConfigInfoSave);

}  // namespace
