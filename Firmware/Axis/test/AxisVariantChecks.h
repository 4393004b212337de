#pragma once
// What the tests of the concrete axis types check alike: the diagnosis
// messages queued (code and text without its padding) and the rows an
// axis registered in its parameter table.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Axis.h"
#include "Diag.h"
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

}  // namespace axistest
