#pragma once
// The maker's debug log as a device component test reads it.

#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "GlobalDebug.h"
#include "msgQLib.h"

namespace orimtest {

// The debug log's queue, read back by a test: only the lines of one
// (module, submodule) pair pass, up to the level given.
class DebugCapture {
 public:
  DebugCapture(int lModule, int lSubmodule, int lLevel = 5) {
    memcpy(m_aucLevels, CL_GlobalDebug::aDebugLevel, sizeof m_aucLevels);
    memcpy(m_aulMasks, CL_GlobalDebug::aDebugMask, sizeof m_aulMasks);
    m_pSaved = CL_GlobalDebug::m_pMsgQueue;
    CL_GlobalDebug::m_pMsgQueue = m_pQueue = msgQCreate(100, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
    m_bSavedOn = CL_GlobalDebug::m_bGlobalDebug;
    CL_GlobalDebug::SetLevel(0);
    CL_GlobalDebug::SetMask(0);
    CL_GlobalDebug::SetModuleLevel(static_cast<unsigned char>(lModule), static_cast<unsigned char>(lSubmodule),
                                  static_cast<unsigned char>(lLevel));
    CL_GlobalDebug::m_bGlobalDebug = true;
  }
  ~DebugCapture() {
    CL_GlobalDebug::m_bGlobalDebug = m_bSavedOn;
    CL_GlobalDebug::m_pMsgQueue = m_pSaved;
    msgQDelete(m_pQueue);
    memcpy(CL_GlobalDebug::aDebugLevel, m_aucLevels, sizeof m_aucLevels);
    memcpy(CL_GlobalDebug::aDebugMask, m_aulMasks, sizeof m_aulMasks);
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> v;
    S_GlobalDebugMsg m;
    while (msgQReceive(m_pQueue, reinterpret_cast<char*>(&m), sizeof m, NO_WAIT) == static_cast<ssize_t>(sizeof m))
      v.emplace_back(m.acText);
    return v;
  }

 private:
  unsigned char m_aucLevels[sizeof CL_GlobalDebug::aDebugLevel];
  uint32_t m_aulMasks[sizeof CL_GlobalDebug::aDebugMask / sizeof(uint32_t)];
  MSG_Q_ID m_pQueue = nullptr;
  MSG_Q_ID m_pSaved = nullptr;
  bool m_bSavedOn = false;
};

}  // namespace orimtest
