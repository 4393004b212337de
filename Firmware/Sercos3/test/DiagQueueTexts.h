#pragma once
// The diagnosis texts queued for the diagnosis task, for tests that run
// the master without that task.
#include <cstring>
#include <string>
#include <vector>

#include "Diag.h"
#include "msgQLib.h"

// Takes the queued diagnosis texts (code and text, trailing blanks cut),
// oldest first.
inline std::vector<std::string> TakeQueuedDiagTexts() {
  std::vector<std::string> v;
  S_DiagMessage st;
  while (g_pDiag != nullptr && msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st,
                                           NO_WAIT) == static_cast<ssize_t>(sizeof st)) {
    std::string s(st.acText, strnlen(st.acText, sizeof st.acText));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    v.push_back(s);
  }
  return v;
}

// Whether one of the texts holds s.
inline bool AnyTextHas(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& m : v)
    if (m.find(s) != std::string::npos) return true;
  return false;
}
