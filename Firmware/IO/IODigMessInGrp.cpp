#include "IODigMessInGrp.h"

#include <cstring>
#include <new>

#include "Global.h"
#include "Kel7NumPar.h"
#include "regAccess.h"

CL_IODigMessInGrp* g_pIODigMessInGrp = nullptr;

namespace {

// The word's registers; a board without the window reads 0.
template <class V>
int32_t Lese(void* pBuffer, uint32_t ulOff) {
  V v = 0;
  if (g_lHwAdrBaseKel7 != 0) {
    const RegWindow win(g_lHwAdrBaseKel7);
    if constexpr (sizeof(V) == 1)
      v = win.read8(ulOff);
    else
      v = win.read16(ulOff);
  }
  std::memcpy(pBuffer, &v, sizeof v);
  return 0;
}

}  // namespace

CL_IODigMessInGrp::CL_IODigMessInGrp() : CL_IOGInGrp(kLogAdr, kParAnzahl, nullptr) {
  SchreibName(kTyp, "M_ING");
  const Kel7ParMethode kNone = nullptr;
  m_pBit07 = new (std::nothrow) CL_Kel7Uint8Par(0, 255, 0, kTyp | kParBit07, "AF", "Bit0_7", this,
                                                Kel7Methode(&CL_IODigMessInGrp::LeseInGrpParBit07), kNone, this,
                                                nullptr);
  m_pBit815 = new (std::nothrow) CL_Kel7Uint8Par(0, 255, 0, kTyp | kParBit815, "AF", "Bit8_15", this,
                                                 Kel7Methode(&CL_IODigMessInGrp::LeseInGrpParBit815), kNone, this,
                                                 nullptr);
  m_pBit015 = new (std::nothrow) CL_Kel7Uint16Par(0, 65535, 0, kTyp | kParBit015, "AF", "Bit0_15", this,
                                                  Kel7Methode(&CL_IODigMessInGrp::LeseInGrpParBit015), kNone, this,
                                                  nullptr);
  if (m_pBit07 == nullptr || m_pBit815 == nullptr || m_pBit015 == nullptr)
    _assert_suspend("CL_IODigMessInGrp: no memory for a parameter\n");
  g_pIODigMessInGrp = this;
}

CL_IODigMessInGrp::~CL_IODigMessInGrp() {
  if (g_pIODigMessInGrp == this) g_pIODigMessInGrp = nullptr;
  delete m_pBit07;
  delete m_pBit815;
  delete m_pBit015;
}

int32_t CL_IODigMessInGrp::LeseInGrpParBit07(void* pBuffer) { return Lese<uint8_t>(pBuffer, kRegMessIn); }

int32_t CL_IODigMessInGrp::LeseInGrpParBit815(void* pBuffer) { return Lese<uint8_t>(pBuffer, kRegMessIn + 1); }

int32_t CL_IODigMessInGrp::LeseInGrpParBit015(void* pBuffer) { return Lese<uint16_t>(pBuffer, kRegMessIn); }
