#pragma once
// The debug log's lines of one (component, module) pair, caught in a
// queue of the test's own while the object lives; the log's switches are
// off again afterwards.

#include <string>
#include <vector>

#include "GlobalDebug.h"
#include "msgQLib.h"

class DebugLogLines {
 public:
  DebugLogLines(unsigned char ucComponent, unsigned char ucModule, unsigned char ucLevel = 8)
      : m_ucComponent(ucComponent), m_ucModule(ucModule) {
    m_pSaved = CL_GlobalDebug::m_pMsgQueue;
    CL_GlobalDebug::m_pMsgQueue = m_pQueue = msgQCreate(64, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
    CL_GlobalDebug::SetModuleLevel(ucComponent, ucModule, ucLevel);
    CL_GlobalDebug::SetGlobalDebug(true);
  }
  ~DebugLogLines() {
    CL_GlobalDebug::SetGlobalDebug(false);
    CL_GlobalDebug::SetModuleLevel(m_ucComponent, m_ucModule, 0);
    CL_GlobalDebug::m_pMsgQueue = m_pSaved;
    msgQDelete(m_pQueue);
  }
  DebugLogLines(const DebugLogLines&) = delete;
  DebugLogLines& operator=(const DebugLogLines&) = delete;

  // The lines queued since the last call.
  std::vector<std::string> Lines() {
    std::vector<std::string> v;
    S_GlobalDebugMsg msg;
    while (msgQReceive(m_pQueue, reinterpret_cast<char*>(&msg), sizeof msg, NO_WAIT) ==
           static_cast<ssize_t>(sizeof msg))
      v.push_back(msg.acText);
    return v;
  }

 private:
  unsigned char m_ucComponent;
  unsigned char m_ucModule;
  MSG_Q_ID m_pQueue = nullptr;
  MSG_Q_ID m_pSaved = nullptr;
};
