#include "TolbusProtocol.h"

namespace {

// The bit of input n among three, 0 outside 1 to 3.
uint32_t Bit(const uint32_t (&aul)[3], int32_t n) { return n >= 1 && n <= 3 ? aul[n - 1] : 0; }

template <class W>
W Apply(W& rw, uint32_t ulMask, bool bSet) {
  rw = static_cast<W>(bSet ? (rw | ulMask) : (rw & ~ulMask));
  return static_cast<W>(ulMask);
}

}  // namespace

bool CL_TolbusProtocol::GetEnc1PowerOk(uint8_t uc, int32_t n) { return (uc & Bit({0x20, 0x40, 0x80}, n)) != 0; }
bool CL_TolbusProtocol::GetEnc1SinCosDetected(uint8_t uc, int32_t n) { return (uc & Bit({0x02, 0x08, 0}, n)) != 0; }
bool CL_TolbusProtocol::GetEnc1TrackError(uint8_t uc, int32_t n) { return (uc & Bit({0x01, 0x04, 0x10}, n)) != 0; }
bool CL_TolbusProtocol::GetEnc1ZeroTrack(uint8_t uc, int32_t n) { return (uc & Bit({0x20, 0x40, 0x80}, n)) != 0; }
bool CL_TolbusProtocol::GetEnc1Activ(uint16_t uw, int32_t n) { return (uw & Bit({0x1, 0x2, 0x4}, n)) != 0; }
bool CL_TolbusProtocol::GetEnc1ADConverterError(uint16_t uw, int32_t n) {
  return (uw & Bit({0x1, 0x2, 0x4}, n)) != 0;
}

uint16_t CL_TolbusProtocol::SetEnc1IncActiv(uint16_t& ruw, bool b, int32_t n) {
  return Apply(ruw, Bit({0x1, 0x2, 0x4}, n), b);
}
uint16_t CL_TolbusProtocol::SetEnc1IncType(uint16_t& ruw, int32_t lType, int32_t n) {
  return Apply(ruw, Bit({0x40, 0x80, 0}, n), lType != 0);
}
uint16_t CL_TolbusProtocol::SetEnc1IncZeroTrackActiv(uint16_t& ruw, bool b, int32_t n) {
  return Apply(ruw, Bit({0x8, 0x10, 0x20}, n), b);
}
uint16_t CL_TolbusProtocol::SetEnc1IncTrackErrorActiv(uint16_t& ruw, bool b, int32_t n) {
  return Apply(ruw, Bit({0x1000, 0x2000, 0x4000}, n), b);
}
uint8_t CL_TolbusProtocol::SetEnc1ZeroTrackContr(uint8_t& ruc, bool b, int32_t n) {
  return Apply(ruc, Bit({0x20, 0x40, 0x80}, n), !b);
}
uint8_t CL_TolbusProtocol::SetEnc1PosSync(uint8_t& ruc, bool b, int32_t n) {
  if (n != 1 && n != 2) return 0xFF;
  return Apply(ruc, n == 1 ? 0x1u : 0x2u, b);
}
uint16_t CL_TolbusProtocol::SetEnc1IncOutActiv(uint16_t& ruw, bool b) { return Apply(ruw, 0x400, b); }
uint16_t CL_TolbusProtocol::SetEnc1IncIn2ToIncOut(uint16_t& ruw, bool b) { return Apply(ruw, 0x200, b); }
uint16_t CL_TolbusProtocol::SetEnc1IncOutToIncIn3(uint16_t& ruw, bool b) { return Apply(ruw, 0x800, b); }
