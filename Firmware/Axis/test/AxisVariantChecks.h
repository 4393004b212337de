#pragma once
// What the axis tests check alike: the diagnosis messages queued (code
// and text without its padding), the rows an axis registered in its
// parameter table, and the debug lines written.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Axis.h"
#include "Diag.h"
#include "GlobalDebug.h"
#include "Kel7Par.h"
#include "msgQLib.h"

namespace axistest {

struct Msg {
  int32_t lCode;
  std::string sText;
};

// Every queued message, taken from the queue.
inline std::vector<Msg> TakeMessages() {
  std::vector<Msg> v;
  S_DiagMessage st;
  while (g_pDiag != nullptr && msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st,
                                           NO_WAIT) == static_cast<ssize_t>(sizeof st)) {
    std::string s(st.acText, strnlen(st.acText, sizeof st.acText));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    v.push_back({st.lCode, s});
  }
  return v;
}

struct Row {
  uint32_t ulNumber;  // type byte and parameter number
  const char* pcName;
};

// Each row is found in the axis's table under the axis's instance.
inline void ExpectRows(CL_Axis* pAxis, std::initializer_list<Row> rows) {
  const uint32_t ulInstance = static_cast<uint32_t>(pAxis->GibLogAdr()) & 0x00FF0000u;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.pcName);
    const int lAdr = static_cast<int>((r.ulNumber & 0xFF00FFFFu) | ulInstance);
    CL_Kel7Par* p = pAxis->ErmittleParInstanz(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lAdr));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(p->GibLogAdr()), static_cast<uint32_t>(lAdr));
  }
}

// The debug lines in a queue of the test's while the global flag is on.
class DebugCapture {
 public:
  DebugCapture() : m_pSaved(CL_GlobalDebug::m_pMsgQueue) {
    m_pQueue = msgQCreate(64, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
    CL_GlobalDebug::m_pMsgQueue = m_pQueue;
    CL_GlobalDebug::m_bGlobalDebug = true;
  }
  ~DebugCapture() {
    CL_GlobalDebug::m_bGlobalDebug = false;
    CL_GlobalDebug::m_pMsgQueue = m_pSaved;
    msgQDelete(m_pQueue);
  }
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

}  // namespace axistest
