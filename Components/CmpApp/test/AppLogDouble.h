#pragma once
// The logger of the application manager's tests: the texts as
// "component/class/error/info text".
#include <string>
#include <vector>

#include "CmpLogRecorder.h"

namespace applog {

struct LogDouble final : public CmpLogRecorder {
  void Record(RTS_HANDLE, CMPID CmpId, int iClass, RTS_RESULT iError, int iInfo, const char* sz) override {
    texts.push_back(std::to_string(CmpId) + "/" + std::to_string(iClass) + "/" + std::to_string(iError) + "/" +
                    std::to_string(iInfo) + " " + sz);
  }
  std::vector<std::string> texts;
};
inline LogDouble g_log;
inline IBase* CreateLog(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpLog*>(&g_log);
}

}  // namespace applog
