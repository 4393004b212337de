#include "QuorvanePCTpHwCounter.h"

#include <new>

#include "Kel7NumPar.h"
#include "Kel7ObjMitPar.h"
#include "ObjVerwObjektContr.h"

CL_QuorvanePCTpHwCounter::CL_QuorvanePCTpHwCounter(CL_Kel7ObjMitPar* pOwner) {
  if (pOwner == nullptr) return;
  // The parameter belongs to the generic input type's table: the owner
  // takes that type byte for the time of the registration.
  const int32_t lOwn = pOwner->m_lLogAdr;
  pOwner->m_lLogAdr = static_cast<int32_t>((static_cast<uint32_t>(lOwn) & 0x00FFFFFFu) |
                                           (static_cast<uint32_t>(kParCounterHW) & 0xFF000000u));
  m_pParCounterHW = new (std::nothrow) CL_Kel7Uint16Par(0, 65535, 0, kParCounterHW, "AD", "CounterHW", pOwner,
                                                        &m_uwCounterHWRegister, nullptr, nullptr, nullptr, nullptr);
  pOwner->m_lLogAdr = lOwn;
}

CL_QuorvanePCTpHwCounter::~CL_QuorvanePCTpHwCounter() { delete m_pParCounterHW; }

int CL_QuorvanePCTpHwCounter::GetAlignedCounter(uint16_t uwRaw) {
  m_uwCounterHWRegister = uwRaw;
  // An owner that set no resolution has no counter to align.
  if (m_uwCounterResolutionUs == 0) return 0;
  const uint32_t ulCycleUs =
      g_pObjVerwObjektContr == nullptr ? 1000u : static_cast<uint32_t>(CL_ObjVerwObjektContr::s_lSercosCycleTime) * 1000u;
  const auto wD = static_cast<int16_t>(static_cast<uint16_t>(ulCycleUs / m_uwCounterResolutionUs - uwRaw));
  return wD < 0 ? 0 : wD;
}
