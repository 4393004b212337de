#pragma once
// The logger of the application manager's tests: the texts as
// "component/class/error/info text".
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "CmpLog.h"
#include "CmpStubs.h"

namespace applog {

struct LogStub : public CmpStubObject<ICmpLog, ITFID_ICmpLog> {
  CMP_STUBS(CMPLOG_API)
};
struct LogDouble final : public LogStub {
  RTS_RESULT ILogAddArg(RTS_HANDLE, CMPID CmpId, int iClass, RTS_RESULT iError, int iInfo, const char* pszInfo,
                        va_list ap) override {
    char sz[512];
    vsnprintf(sz, sizeof sz, pszInfo, ap);
    texts.push_back(std::to_string(CmpId) + "/" + std::to_string(iClass) + "/" + std::to_string(iError) + "/" +
                    std::to_string(iInfo) + " " + sz);
    return ERR_OK;
  }
  std::vector<std::string> texts;
};
inline LogDouble g_log;
inline IBase* CreateLog(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpLog*>(&g_log);
}

}  // namespace applog
