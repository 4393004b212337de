#pragma once
// An object whose I/O areas are reset together with all others of the
// register: it owns the reset mode (parameter IOReset, 0 to 3, default 2)
// and answers ResetIO. Until the register exists the base only keeps the
// mode.

#include <cstdint>

class CL_Kel7ObjMitPar;
class CL_Kel7Int32Par;

class CL_IOAreaReset {
 public:
  static constexpr int32_t kIOResetMin = 0;
  static constexpr int32_t kIOResetMax = 3;
  static constexpr int32_t kIOResetInit = 2;

  CL_IOAreaReset();
  virtual ~CL_IOAreaReset();
  CL_IOAreaReset(const CL_IOAreaReset&) = delete;
  CL_IOAreaReset& operator=(const CL_IOAreaReset&) = delete;

  // Registers IOReset ("EF") in the owner's table under the address.
  void RegisterIOReset(int lLogAdr, CL_Kel7ObjMitPar* pOwner);
  CL_IOAreaReset* GetIOAreaRef() { return this; }
  virtual void ResetIO();
  int32_t GetIOResetMode() const { return m_lIOReset; }

 private:
  int32_t m_lIOReset = kIOResetInit;
  CL_Kel7Int32Par* m_pIOReset = nullptr;
};
