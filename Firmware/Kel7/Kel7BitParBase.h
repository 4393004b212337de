#pragma once
// One bit of an 8- or 16-bit word of the owner (or its own), seen from
// outside as one byte of 0 or 1. The write is a read-modify-write with
// interrupts locked, so bits of one status word can be written while
// the real-time task or an interrupt changes others. A bit number
// outside the word reads 0 and writes nothing.
//
// Forms: (bit, def, var), (bit, def), (bit, var), (bit), and the
// registering forms with lLogAdr, access, name, owner before the
// variable and the methods. With a default, form 1 sets or clears the
// bit in the variable, form 2 makes the own word the bit alone or 0.
//
// The word may be moved onto a word of a board window (SetParAdr), where
// a raw access faults: every read and write of the word, also the
// display's, goes through the register layer, which on plain memory is
// a plain access.

#include <cstdint>

#include "Kel7Par.h"

template <class W>
class TC_Kel7BitParBase : public CL_Kel7Par {
 public:
  TC_Kel7BitParBase(int lBit, bool bDefault, W* pVar) : m_pPar(pVar), m_lBitnummer(lBit) {
    if (bDefault)
      *m_pPar = static_cast<W>(*m_pPar | Maske());
    else
      *m_pPar = static_cast<W>(*m_pPar & ~Maske());
  }
  TC_Kel7BitParBase(int lBit, bool bDefault) : m_Own(bDefault ? Maske(lBit) : 0), m_lBitnummer(lBit) {}
  TC_Kel7BitParBase(int lBit, W* pVar) : m_pPar(pVar), m_lBitnummer(lBit) {}
  explicit TC_Kel7BitParBase(int lBit) : m_lBitnummer(lBit) {}
  TC_Kel7BitParBase(int lBit, bool bDefault, int lLogAdr, const char* pcAccess, const char* pcName,
                    CL_Kel7ObjMitPar* pOwner, W* pVar, Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib,
                    CL_Kel7AnyObjekt* pLeseInst, CL_Kel7AnyObjekt* pSchreibInst)
      : TC_Kel7BitParBase(lBit, bDefault, pVar) {
    Registriere(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
  }
  TC_Kel7BitParBase(int lBit, bool bDefault, int lLogAdr, const char* pcAccess, const char* pcName,
                    CL_Kel7ObjMitPar* pOwner, Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib,
                    CL_Kel7AnyObjekt* pLeseInst, CL_Kel7AnyObjekt* pSchreibInst)
      : TC_Kel7BitParBase(lBit, bDefault) {
    Registriere(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
  }
  TC_Kel7BitParBase(int lBit, int lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner,
                    W* pVar, Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst,
                    CL_Kel7AnyObjekt* pSchreibInst)
      : TC_Kel7BitParBase(lBit, pVar) {
    Registriere(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
  }
  TC_Kel7BitParBase(int lBit, int lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner,
                    Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst,
                    CL_Kel7AnyObjekt* pSchreibInst)
      : TC_Kel7BitParBase(lBit) {
    Registriere(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
  }

  int32_t GibTypCode() const override { return KEL7PAR_TYP_BOOL; }
  void* GibParAdr() const override { return m_pPar; }
  int32_t GibGroesse() const override { return 1; }
  int32_t GibBitnummer() const override { return m_lBitnummer; }
  int32_t SetBitnummer(int lBit) override {
    m_lBitnummer = lBit;
    return 0;
  }
  void SetParAdr(void* pVar) override { m_pPar = static_cast<W*>(pVar); }

 protected:
  // The bit's mask; 0 for a number outside the word.
  static W Maske(int lBit) {
    return lBit >= 0 && lBit < static_cast<int>(8 * sizeof(W)) ? static_cast<W>(1u << lBit) : 0;
  }
  W Maske() const { return Maske(m_lBitnummer); }
  uint8_t LeseBit() const { return (LeseWort() & Maske()) != 0 ? 1 : 0; }
  void SchreibBit(bool bSetzen);
  // The whole word, through the register layer.
  W LeseWort() const;

  W m_Own = 0;
  W* m_pPar = &m_Own;
  int32_t m_lBitnummer;
};

extern template class TC_Kel7BitParBase<uint8_t>;
extern template class TC_Kel7BitParBase<uint16_t>;
