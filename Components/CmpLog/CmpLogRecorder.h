// Test double of the logger: every slot answers "not supported" but the
// two that add an entry, which format the text and hand it to Record.
// Tests derive from it and keep what they need of each entry.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "CmpLog.h"
#include "CmpStubs.h"

struct CmpLogStub : public CmpStubObject<ICmpLog, ITFID_ICmpLog> {
  CMP_STUBS(CMPLOG_API)
};

struct CmpLogRecorder : public CmpLogStub {
  RTS_RESULT ILogAdd(RTS_HANDLE h, CMPID id, int iClass, RTS_RESULT e, int iInfo, const char* f, ...) override {
    va_list a;
    va_start(a, f);
    RTS_RESULT r = ILogAddArg(h, id, iClass, e, iInfo, f, a);
    va_end(a);
    return r;
  }
  RTS_RESULT ILogAddArg(RTS_HANDLE h, CMPID id, int iClass, RTS_RESULT e, int iInfo, const char* f,
                        va_list a) override {
    char sz[512];
    vsnprintf(sz, sizeof(sz), f, a);
    Record(h, id, iClass, e, iInfo, sz);
    return ERR_OK;
  }
  virtual void Record(RTS_HANDLE h, CMPID id, int iClass, RTS_RESULT e, int iInfo, const char* pszText) = 0;
};
