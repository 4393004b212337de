#pragma once
// Doubles for the framework's tests: a 4-byte parameter on a variable
// and an object with 30 parameter slots whose parameters are made by a
// function the test gives.

#include <cstring>
#include <functional>

#include "Kel7ObjMitPar.h"
#include "Kel7Par.h"

class TestPar : public CL_Kel7Par {
 public:
  TestPar(int32_t lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner, int32_t* plVar,
          Kel7ParMethode pfnLese = nullptr, Kel7ParMethode pfnSchreib = nullptr,
          CL_Kel7AnyObjekt* pLeseInst = nullptr, CL_Kel7AnyObjekt* pSchreibInst = nullptr)
      : m_plVar(plVar) {
    Registriere(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
  }
  int32_t GibTypCode() const override { return KEL7PAR_TYP_INT32; }
  void* GibParAdr() const override { return m_plVar; }
  int32_t GibGroesse() const override { return 4; }
  int32_t LesePar(void* pBuffer) override {
    memcpy(pBuffer, m_plVar, 4);
    return m_lLeseResult;
  }
  int32_t SchreibPar(void* pBuffer) override {
    memcpy(m_plVar, pBuffer, 4);
    return 0;
  }
  void SetParAdr(void* p) override { m_plVar = static_cast<int32_t*>(p); }

  int32_t* m_plVar;
  int32_t m_lLeseResult = 0;
};

class TestObj : public CL_Kel7ObjMitPar {
 public:
  TestObj(int32_t lLogAdr, std::function<void(TestObj*)> fnRegister = {}, int32_t lMax = 30)
      : CL_Kel7ObjMitPar(lLogAdr, lMax, nullptr), m_fnRegister(std::move(fnRegister)) {
    RegisterParameter(0);
  }
  void RegisterBaseParameter() override {
    if (m_fnRegister) m_fnRegister(this);
  }
  using CL_Kel7ObjMitPar::Neu;
  // A read method of the object itself.
  int32_t LeseDoppelt(void* pBuffer) {
    int32_t l = 2 * m_alVar[0];
    memcpy(pBuffer, &l, 4);
    return 7;
  }
  void SetDiagCodeToChildren(int lDiagCode) override {
    m_lDiagCode = lDiagCode;
    CL_Kel7ObjMitPar::SetDiagCodeToChildren(lDiagCode);
  }

  std::function<void(TestObj*)> m_fnRegister;
  int32_t m_alVar[40] = {};
  int32_t m_lDiagCode = 0;
};
