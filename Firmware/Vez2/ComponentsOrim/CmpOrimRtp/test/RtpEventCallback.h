#pragma once
// A test subscriber of the real-time cycle events: owned by the test,
// answers every interface with itself. Keep it in static storage: the
// event manager keeps 32-bit pointers.

#include "CmpEventMgr.h"

struct RtpEventCallback : public ICmpEventCallback {
  RTS_I32 AddRef(IBase*) override { return 1; }
  RTS_I32 Release(IBase*) override { return 1; }
  void* QueryInterface(IBase*, ITFID, RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = ERR_OK;
    return this;
  }
};
