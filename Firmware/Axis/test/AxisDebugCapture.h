/*
 * Swaps the global debug queue for one of 64 messages as long as an object lives. Lines() drains
 * it without waiting and joins the texts with nothing in between.
 */
#pragma once
// The debug lines in a queue of the test's while the global flag is on.
#include <string>

#include "GlobalDebug.h"
#include "msgQLib.h"

class DebugCapture {
 public:
  DebugCapture() : m_pSaved(CL_GlobalDebug::m_pMsgQueue) {
    m_pQueue = msgQCreate(64, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
    CL_GlobalDebug::m_pMsgQueue = m_pQueue;
    CL_GlobalDebug::m_bGlobalDebug = true;
  }
  ~DebugCapture() {
    // The flag drops and the old queue returns first, so the global pointer never names a deleted
    // queue.
    CL_GlobalDebug::m_bGlobalDebug = false;
    CL_GlobalDebug::m_pMsgQueue = m_pSaved;
    msgQDelete(m_pQueue);
  }
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;
  std::string Lines() {
    std::string s;
    S_GlobalDebugMsg msg;
    while (msgQReceive(m_pQueue, reinterpret_cast<char*>(&msg), sizeof msg, NO_WAIT) == static_cast<int>(sizeof msg))
      s += msg.acText;
    return s;
  }

 private:
  MSG_Q_ID m_pSaved;
  MSG_Q_ID m_pQueue;
};
