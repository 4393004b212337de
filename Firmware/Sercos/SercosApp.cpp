/*
 * Keeps a registry of Sercos slaves and writes their extended diagnosis to a file.
 * SlaveExtDiagSave writes the frame itself and hands each registered slave to the function behind
 * the seam, which adds the slave's element; without that function the file holds the frame only.
 */
#include "SercosApp.h"

#include "GlobalSeams.h"
#include "card.h"
#include "taskLib.h"

CL_SercosApp* g_pSercosApp = nullptr;
GLOBAL_SEAM_DEFINE(CL_SercosApp, m_pfnSaveSlaveExtDiag, "Sercos slave diagnosis", 9, E_SeamNeed::AtBootEnd);

namespace {
constexpr int kSavePriority = 254;
}  // namespace

int CL_SercosApp::SlaveExtDiagSave(const char* pcFileName) {
  // Written in the background: the caller runs at a low priority meanwhile.
  int lPriority = 0;
  taskPriorityGet(0, &lPriority);
  // The priority stays 0 when none could be read; the task is then neither lowered nor set back.
  const bool bLowered = lPriority != 0;
  if (bLowered) taskPrioritySet(0, kSavePriority);
  int lResult = 0;
  FILE* pFile = pcFileName != nullptr ? vx::fopen(pcFileName, "wb") : nullptr;
  if (pFile == nullptr) {
    lResult = kErrFile;
  } else {
    fputs("<SERCOS_SLAVE_EXT_DIAG_VERSION1>\n", pFile);
    fputs("<SSED", pFile);
    fputs(">\n", pFile);
    for (int i = 0; i < m_RegisteredSlaves.lCount; ++i) {
      bool bWritten = false;
      CL_SercosSlave* pSlave = m_RegisteredSlaves[i];
      if (pSlave != nullptr && m_pfnSaveSlaveExtDiag != nullptr) m_pfnSaveSlaveExtDiag(pSlave, pFile, &bWritten);
    }
    fputs("</SSED>\n", pFile);
    fputs("</SERCOS_SLAVE_EXT_DIAG_VERSION1>\n", pFile);
    // Closing flushes what is still buffered, so a write that fails only here still gives
    // kErrFile.
    if (fclose(pFile) != 0) lResult = kErrFile;
  }
  if (bLowered) taskPrioritySet(0, lPriority);
  return lResult;
}

int CL_SercosApp::RegisterSlave(CL_SercosSlave* pSlave) {
  S_RegisteredSlaves& r = m_RegisteredSlaves;
  if (pSlave == nullptr) return -1;
  // Registering a slave again succeeds even with a full registry, as this search comes before the
  // limit.
  for (int i = 0; i < r.lCount; ++i)
    if (r.apSlave[i] == pSlave) return 0;
  if (r.lCount >= kMaxSlaves) return -1;
  r.apSlave[r.lCount++] = pSlave;
  return 0;
}

int CL_SercosApp::ReadApplicationStatePar(int32_t* plValue) const {
  if (plValue == nullptr) return -1;
  *plValue = m_lApplicationState;
  return 0;
}

int CL_SercosApp::WritePhaseSetPar(int32_t lValue) {
  m_lPhaseSet = lValue;
  return 0;
}
