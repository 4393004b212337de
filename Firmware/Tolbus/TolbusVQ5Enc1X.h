#pragma once
// The encoder terminal's connectors X2, X3 and X4 (module types 0x8073 to
// 0x8075, connector numbers 1 to 3): small named objects that give the
// connector node of the I/O configuration a logical address, a name and
// its number, and hang below their terminal, so that the encoder objects
// wired to a connector find the terminal as their parent's parent. They
// carry no bus data.
//
// Their type controllers exist for completeness only: the device
// components create the connectors, found through the I/O configuration.

#include <cstdint>

#include "Kel7ObjMitPar.h"
#include "ObjVerwIdContr.h"

class CL_TolbusVQ5Enc1X : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kParAnzahl = 173;
  static constexpr int kParName = 0xAD;
  static constexpr unsigned kNameSize = 41;

  CL_TolbusVQ5Enc1X(S_LogicalAddress stLogAdr, int32_t lConNumber);
  CL_Kel7ParZugriffe* GetParent() const { return GetObjParent(); }
  int32_t InitAfterNewObject() override { return 0; }
  void Cycle() override {}
  void ResetDiag() {}
  void Show() override;

  int32_t m_lEnc1ConNumber;

 protected:
  // Registers "Name" under the connector's type byte.
  void RegisterName(uint32_t ulTypeByte);
};

template <uint32_t ModuleType>
class TC_TolbusVQ5Enc1Xn : public CL_TolbusVQ5Enc1X {
 public:
  static constexpr uint32_t kModuleType = ModuleType;
  static constexpr int32_t kTyp = static_cast<int32_t>((ModuleType & 0xFFu) << 24);
  static constexpr int32_t kConNumber = static_cast<int32_t>((ModuleType & 0xFFu) - 0x72u);

  explicit TC_TolbusVQ5Enc1Xn(S_LogicalAddress stLogAdr) : CL_TolbusVQ5Enc1X(stLogAdr, kConNumber) {
    RegisterParameter(0);
  }
  void RegisterBaseParameter() override { RegisterName(ModuleType & 0xFFu); }
  void Show() override;
};

using CL_TolbusVQ5Enc1X2 = TC_TolbusVQ5Enc1Xn<0x8073>;
using CL_TolbusVQ5Enc1X3 = TC_TolbusVQ5Enc1Xn<0x8074>;
using CL_TolbusVQ5Enc1X4 = TC_TolbusVQ5Enc1Xn<0x8075>;

// The type controller of one connector class.
template <class X>
class TC_TolbusVQ5Enc1XContr : public CL_ObjVerwIdContr {
 public:
  TC_TolbusVQ5Enc1XContr(int32_t lMaxAnzahl, TC_TolbusVQ5Enc1XContr** ppGlobal);
  ~TC_TolbusVQ5Enc1XContr() override;
  TC_TolbusVQ5Enc1XContr(const TC_TolbusVQ5Enc1XContr&) = delete;
  TC_TolbusVQ5Enc1XContr& operator=(const TC_TolbusVQ5Enc1XContr&) = delete;

  // The first non-zero answer, 0 when all succeed.
  int32_t InitAfterNewObject() override;
  void Cycle() override;
  void ResetDiag();
  void Show();

 private:
  X* Object(int i) const { return dynamic_cast<X*>(ErmittleInstanzVonIndexOT(i)); }
  TC_TolbusVQ5Enc1XContr** m_ppGlobal;
};

using CL_TolbusVQ5Enc1X2Contr = TC_TolbusVQ5Enc1XContr<CL_TolbusVQ5Enc1X2>;
using CL_TolbusVQ5Enc1X3Contr = TC_TolbusVQ5Enc1XContr<CL_TolbusVQ5Enc1X3>;
using CL_TolbusVQ5Enc1X4Contr = TC_TolbusVQ5Enc1XContr<CL_TolbusVQ5Enc1X4>;

extern CL_TolbusVQ5Enc1X2Contr* g_pTolbusVQ5Enc1X2Contr;
extern CL_TolbusVQ5Enc1X3Contr* g_pTolbusVQ5Enc1X3Contr;
extern CL_TolbusVQ5Enc1X4Contr* g_pTolbusVQ5Enc1X4Contr;

extern "C" {
// Shell: the controller of the connector type, or "No g_pTolbusVQ5Enc1X2Contr!"
// (X3, X4 likewise).
int ShowTolbusVQ5Enc1X2(void);
int ShowTolbusVQ5Enc1X3(void);
int ShowTolbusVQ5Enc1X4(void);
}
