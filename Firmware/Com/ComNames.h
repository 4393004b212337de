#pragma once
// The parameter names of a serial port object the I/O configuration
// makes: without a type object to lend its table the object keeps one of
// its own, or naming a parameter would fail.

#include <cstdint>

class CL_Kel7ObjMitPar;
class CL_ObjVerwParNameContr;

class CL_ComNames {
 public:
  CL_ComNames(CL_Kel7ObjMitPar& rObj, int32_t lParAnzahl);
  ~CL_ComNames();
  CL_ComNames(const CL_ComNames&) = delete;
  CL_ComNames& operator=(const CL_ComNames&) = delete;

 private:
  CL_Kel7ObjMitPar& m_rObj;
  CL_ObjVerwParNameContr* m_pOwn = nullptr;
};
