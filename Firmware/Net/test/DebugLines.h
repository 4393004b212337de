#pragma once
// The debug log's lines, taken from a queue of the test's own while it
// lives; the switch and the levels it set go back at the end.
#include <string>

#include "GlobalDebug.h"
#include "msgQLib.h"

class DebugLines {
 public:
  DebugLines(unsigned char ucComponent, unsigned char ucModule, unsigned char ucLevel)
      : m_ucComponent(ucComponent), m_ucModule(ucModule), m_pSaved(CL_GlobalDebug::m_pMsgQueue) {
    m_pQueue = msgQCreate(64, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
    CL_GlobalDebug::m_pMsgQueue = m_pQueue;
    CL_GlobalDebug::SetModuleLevel(ucComponent, ucModule, ucLevel);
    CL_GlobalDebug::SetModuleMask(ucComponent, ucModule, 0);
    CL_GlobalDebug::SetGlobalDebug(true);
  }
  ~DebugLines() {
    CL_GlobalDebug::SetGlobalDebug(false);
    CL_GlobalDebug::SetModuleLevel(m_ucComponent, m_ucModule, 0);
    CL_GlobalDebug::m_pMsgQueue = m_pSaved;
    msgQDelete(m_pQueue);
  }
  DebugLines(const DebugLines&) = delete;
  DebugLines& operator=(const DebugLines&) = delete;
  // The lines queued since the last call.
  std::string Take() {
    std::string s;
    S_GlobalDebugMsg msg;
    while (msgQReceive(m_pQueue, reinterpret_cast<char*>(&msg), sizeof msg, NO_WAIT) == static_cast<int>(sizeof msg))
      s += msg.acText;
    return s;
  }

 private:
  unsigned char m_ucComponent, m_ucModule;
  MSG_Q_ID m_pSaved, m_pQueue;
};
