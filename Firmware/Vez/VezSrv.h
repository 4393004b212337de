#pragma once
// The legacy programming-system server's class-wide state. So far only
// the marker-area write window: the bytes of the marker area (the legacy
// program's segment 0, 64 KiB) that writes with window check may change.
// IEC programs and the runtime adapter set and read it; the runtime
// adapter's checked marker write keeps inside it.

#include <cstdint>

class CL_VezSrv {
 public:
  static constexpr uint32_t kMAreaBytes = 0x10000;

  // -1 (window unchanged) when the window reaches past the marker area,
  // else 0.
  static int MAreaWriteAccessParSet(unsigned ulStart, unsigned ulByteCount);
  // Always 0.
  static int MAreaWriteAccessParGet(unsigned& ulStart, unsigned& ulByteCount);
  // The whole marker area; 0.
  static int MAreaWriteAccessParReset();

  static uint32_t m_ulCstServiceMAreaWriteAddr;
  static uint32_t m_ulCstServiceMAreaWriteByteCount;
};
