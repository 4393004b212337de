#pragma once
// Handles in 32-bit fields (IEC records, channel buffers, tag readers
// and writers): all bits set stands for the invalid handle.

#include "Addr32.h"
#include "CmpStd.h"

#define RTS_IEC_INVALID_HANDLE 0xFFFFFFFFu

// A handle that cannot be named in 32 bits becomes the invalid handle:
// cut short it would name some other object.
inline RTS_UI32 ToIecHandle(RTS_HANDLE h) {
  RTS_UI32 ul = 0;
  if (h == RTS_INVALID_HANDLE || !Addr32From(h, &ul)) return RTS_IEC_INVALID_HANDLE;
  return ul;
}

inline RTS_HANDLE FromIecHandle(RTS_UI32 ul) {
  if (ul == RTS_IEC_INVALID_HANDLE) return RTS_INVALID_HANDLE;
  return reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(ul));
}

// A new object whose handle cannot be named in the record is given back
// through undo, and the call fails with rFail: IEC code could never close
// it.
template <class Undo>
inline RTS_UI32 ToIecHandleOrUndo(RTS_HANDLE h, Undo undo, RTS_RESULT* pResult, RTS_RESULT rFail = ERR_FAILED) {
  RTS_UI32 ul = ToIecHandle(h);
  if (ul == RTS_IEC_INVALID_HANDLE && h != RTS_INVALID_HANDLE) {
    undo(h);
    if (pResult != nullptr) *pResult = rFail;
  }
  return ul;
}
