#pragma once
// The numeric parameters: a value of type V on a variable of the owner
// or in the parameter's own storage, written only inside [min, max] in
// V's own order (NaN never). Read and write allocate nothing, log
// nothing and run in constant time: cyclic and real-time paths call them.
//
// Constructor forms (V* the variable, lese/schreib the methods, li/si
// their instances; null methods and instances become the parameter's own):
//   1 (min, max, init, V*)        5 (min, max, init, lLogAdr, access, name, owner, V*, lese, schreib, li, si)
//   2 (min, max, init)            6 (min, max, init, lLogAdr, access, name, owner, lese, schreib, li, si)
//   3 (min, max, V*)              7 (min, max, lLogAdr, access, name, owner, V*, lese, schreib, li, si)
//   4 (min, max)                  8 (min, max, lLogAdr, access, name, owner, lese, schreib, li, si)
// The initial value is written unchecked and not remembered; own storage
// of forms 4 and 8 starts at 0. Forms 5 to 8 register with the owner.
// A 16-bit value may be moved onto a word of a board window (SetParAdr),
// where a raw access faults: it is read and written through the register
// layer, which on plain memory is a plain access.

#include <cstdint>
#include <cstring>

#include "Kel7Par.h"
#include "regAccess.h"

template <class V, int32_t TYP>
class TC_Kel7NumPar : public CL_Kel7Par {
 public:
  TC_Kel7NumPar(V min, V max, V init, V* pVar) : m_pPar(pVar), m_lMinPar(min), m_lMaxPar(max) { *m_pPar = init; }
  TC_Kel7NumPar(V min, V max, V init) : m_Own(init), m_pPar(&m_Own), m_lMinPar(min), m_lMaxPar(max) {}
  TC_Kel7NumPar(V min, V max, V* pVar) : m_pPar(pVar), m_lMinPar(min), m_lMaxPar(max) {}
  TC_Kel7NumPar(V min, V max) : m_pPar(&m_Own), m_lMinPar(min), m_lMaxPar(max) {}
  TC_Kel7NumPar(V min, V max, V init, int lLogAdr, const char* pcAccess, const char* pcName,
                CL_Kel7ObjMitPar* pOwner, V* pVar, Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib,
                CL_Kel7AnyObjekt* pLeseInst, CL_Kel7AnyObjekt* pSchreibInst)
      : TC_Kel7NumPar(min, max, init, pVar) {
    Registriere(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
  }
  TC_Kel7NumPar(V min, V max, V init, int lLogAdr, const char* pcAccess, const char* pcName,
                CL_Kel7ObjMitPar* pOwner, Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib,
                CL_Kel7AnyObjekt* pLeseInst, CL_Kel7AnyObjekt* pSchreibInst)
      : TC_Kel7NumPar(min, max, init) {
    Registriere(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
  }
  TC_Kel7NumPar(V min, V max, int lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner,
                V* pVar, Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst,
                CL_Kel7AnyObjekt* pSchreibInst)
      : TC_Kel7NumPar(min, max, pVar) {
    Registriere(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
  }
  TC_Kel7NumPar(V min, V max, int lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner,
                Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst,
                CL_Kel7AnyObjekt* pSchreibInst)
      : TC_Kel7NumPar(min, max) {
    Registriere(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
  }

  int32_t GibTypCode() const override { return TYP; }
  void* GibParAdr() const override { return m_pPar; }
  int32_t GibGroesse() const override { return sizeof(V); }
  int32_t LesePar(void* pBuffer) override {
    const V v = GibWert();
    std::memcpy(pBuffer, &v, sizeof(V));
    return 0;
  }
  int32_t SchreibPar(void* pBuffer) override {
    V v;
    std::memcpy(&v, pBuffer, sizeof(V));
    // Written so that a NaN, which compares neither way, fails.
    if (!(v >= m_lMinPar && v <= m_lMaxPar)) return -103;
    if constexpr (sizeof(V) == 2) {
      uint16_t uw;
      std::memcpy(&uw, &v, sizeof uw);
      regWrite16(m_pPar, uw);
    } else {
      *m_pPar = v;
    }
    return 0;
  }
  void SetParAdr(void* pVar) override { m_pPar = static_cast<V*>(pVar); }

  V GibWert() const {
    if constexpr (sizeof(V) == 2) {
      const uint16_t uw = regRead16(m_pPar);
      V v;
      std::memcpy(&v, &uw, sizeof v);
      return v;
    } else {
      return *m_pPar;
    }
  }
  V GibMin() const { return m_lMinPar; }
  V GibMax() const { return m_lMaxPar; }

 protected:
  V m_Own{};
  V* m_pPar;
  V m_lMinPar;
  V m_lMaxPar;
};

#define KEL7_NUMPAR(Name, V, TYP)                          \
  class Name : public TC_Kel7NumPar<V, TYP> {              \
   public:                                                 \
    using TC_Kel7NumPar<V, TYP>::TC_Kel7NumPar;            \
    void ShowProperties() override;                        \
  };

KEL7_NUMPAR(CL_Kel7Int8Par, int8_t, KEL7PAR_TYP_INT8)
KEL7_NUMPAR(CL_Kel7Uint8Par, uint8_t, KEL7PAR_TYP_UINT8)
KEL7_NUMPAR(CL_Kel7Int16Par, int16_t, KEL7PAR_TYP_INT16)
KEL7_NUMPAR(CL_Kel7Uint16Par, uint16_t, KEL7PAR_TYP_UINT16)
KEL7_NUMPAR(CL_Kel7Int32Par, int32_t, KEL7PAR_TYP_INT32)
KEL7_NUMPAR(CL_Kel7Uint32Par, uint32_t, KEL7PAR_TYP_INT32)
KEL7_NUMPAR(CL_Kel7FloatPar, float, KEL7PAR_TYP_FLOAT)
KEL7_NUMPAR(CL_Kel7DFloatPar, double, KEL7PAR_TYP_DFLOAT)
#undef KEL7_NUMPAR
