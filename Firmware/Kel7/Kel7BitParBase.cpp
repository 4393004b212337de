#include "Kel7BitParBase.h"

#include "intLib.h"
#include "regAccess.h"

namespace {

uint8_t Lese(const uint8_t* p) { return regRead8(p); }
uint16_t Lese(const uint16_t* p) { return regRead16(p); }
void Schreibe(uint8_t* p, uint8_t v) { regWrite8(p, v); }
void Schreibe(uint16_t* p, uint16_t v) { regWrite16(p, v); }

}  // namespace

template <class W>
W TC_Kel7BitParBase<W>::LeseWort() const {
  return Lese(m_pPar);
}

template <class W>
void TC_Kel7BitParBase<W>::SchreibBit(bool bSetzen) {
  W mask = Maske();
  if (mask == 0) return;
  int lKey = intCpuLock();
  const W w = Lese(m_pPar);
  Schreibe(m_pPar, static_cast<W>(bSetzen ? (w | mask) : (w & ~mask)));
  intCpuMicroUnlock(lKey);
}

template class TC_Kel7BitParBase<uint8_t>;
template class TC_Kel7BitParBase<uint16_t>;
