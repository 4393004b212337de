#include "Kel7BitParBase.h"

#include "intLib.h"

template <class W>
void TC_Kel7BitParBase<W>::SchreibBit(bool bSetzen) {
  W mask = Maske();
  if (mask == 0) return;
  int lKey = intCpuLock();
  if (bSetzen)
    *m_pPar = static_cast<W>(*m_pPar | mask);
  else
    *m_pPar = static_cast<W>(*m_pPar & ~mask);
  intCpuMicroUnlock(lKey);
}

template class TC_Kel7BitParBase<uint8_t>;
template class TC_Kel7BitParBase<uint16_t>;
