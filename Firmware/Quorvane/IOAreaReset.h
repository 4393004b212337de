#pragma once
// An object whose I/O area is brought back to its reset state when an
// application is downloaded, reset or stopped: it owns the reset mode
// (parameter IOReset, 0 to 3, default 2) and its entry in the I/O-area
// reset registry, entered at construction while the registry exists and
// removed at destruction.

#include <cstdint>

class CL_Kel7ObjMitPar;
class CL_Kel7Int32Par;
class CL_IOAreaResetRefObject;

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
  // The object's reset part, as its Show prints it.
  virtual CL_IOAreaReset* GetIOAreaRef() { return this; }
  // Each derived class brings its own I/O area to its reset state. The
  // base's does nothing: a walk that meets an object still being built or
  // already half destroyed reaches this one, not a pure call.
  virtual void ResetIO();
  int32_t GetIOResetMode() const { return m_lIOReset; }

  bool TestModeNo() const { return m_lIOReset == 0; }
  bool TestModePrgDown() const { return m_lIOReset == 1; }
  bool TestModePrgDownReset() const { return m_lIOReset == 2; }
  bool TestModePrgDownResetStop() const { return m_lIOReset == 3; }
  // Logs "m_lIOReset %d\n".
  void ShowIOAreaReset() const;
  CL_IOAreaResetRefObject* GetIOAreaResetRefObject() const { return m_pIOAreaResetRefObject; }

 private:
  // 0 until the parameter sets its default.
  int32_t m_lIOReset = 0;
  CL_IOAreaResetRefObject* m_pIOAreaResetRefObject = nullptr;
  CL_Kel7Int32Par* m_pIOReset = nullptr;
};
