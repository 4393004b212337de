#include "ObjVerwTestObj.h"

#include <cstdio>
#include <new>

#include "Global.h"
#include "Kel7BitPar.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"

uint8_t g_bBoolValueArray[CL_ObjVerwTestObj::kMaxObjekte * CL_ObjVerwTestObj::kArrayLen] = {};
int32_t g_lIntValueDArray[CL_ObjVerwTestObj::kMaxObjekte * CL_ObjVerwTestObj::kArrayLen] = {};
float g_fFloatValueDArray[CL_ObjVerwTestObj::kMaxObjekte * CL_ObjVerwTestObj::kArrayLen] = {};
double g_dDfloatValueDArray[CL_ObjVerwTestObj::kMaxObjekte * CL_ObjVerwTestObj::kArrayLen] = {};
CL_ObjVerwTestObj* g_pObjVerwTestObj[CL_ObjVerwTestObj::kMaxObjekte] = {};

namespace {

constexpr int32_t kTyp = 0x0E000000;
constexpr int kBit = 3;
constexpr int32_t kIntMin = INT32_MIN;
constexpr int32_t kIntMax = INT32_MAX;
constexpr float kFloatLimit = 1000000.0f;
constexpr double kDoubleLimit = 999999.999;
constexpr unsigned kStringSize = 81;
constexpr unsigned kNameSize = 41;

int32_t par(int lNummer) { return kTyp | lNummer; }

}  // namespace

CL_ObjVerwTestObj::CL_ObjVerwTestObj(int32_t lLogAdr, CL_ObjVerwIdContr* pContr)
    : CL_Kel7ObjMitPar(lLogAdr, kParAnzahl, pContr) {
  const Kel7ParMethode kNone = nullptr;
  Neu(new (std::nothrow) CL_Kel7BitPar(kBit, false, par(0x01), "ED", "BoolValueD", this, &m_ucBoolValue, kNone, kNone,
                                       nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(kIntMin, kIntMax, 255, par(0x02), "ED", "DIntValueD", this, &m_lIntValue,
                                         kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7FloatPar(-kFloatLimit, kFloatLimit, 1.1f, par(0x03), "ED", "RealValueD", this,
                                         &m_fFloatValue, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(-kDoubleLimit, kDoubleLimit, 2.2, par(0x04), "ED", "LRealValueD", this,
                                          &m_dDfloatValue, kNone, kNone, nullptr, nullptr));
  auto* pString = new (std::nothrow)
      CL_Kel7StringPar(kStringSize, par(0x05), "ED", "StringValueD", this, kNone, kNone, nullptr, nullptr);
  Neu(pString);
  Neu(new (std::nothrow) CL_Kel7BoolPar(true, par(0x06), "EF", "BoolValueF", this, &m_ucBoolValue, kNone, kNone,
                                        nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(kIntMin, kIntMax, 1000, par(0x07), "EF", "DIntValueF", this, &m_lIntValueF,
                                         kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7FloatPar(-kFloatLimit, kFloatLimit, 11.1f, par(0x08), "EF", "RealValueF", this,
                                         &m_fFloatValueF, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(-kDoubleLimit, kDoubleLimit, 22.2, par(0x09), "EF", "LRealValueF", this,
                                          &m_dDfloatValueF, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow)
          CL_Kel7StringPar(kStringSize, par(0x0A), "EF", "StringValueF", this, kNone, kNone, nullptr, nullptr));
  // The read-only views take no default: it would overwrite the value
  // they show.
  Neu(new (std::nothrow) CL_Kel7BitPar(kBit, par(0x0B), "AD", "BoolValueA", this, &m_ucBoolValue, kNone, kNone,
                                       nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(kIntMin, kIntMax, par(0x0C), "AD", "DIntValueA", this, &m_lIntValue, kNone,
                                         kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7FloatPar(1.17e-38f, 3.4e38f, par(0x0D), "AD", "RealValueA", this, &m_fFloatValue,
                                         kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(2.2e-308, 1.7e308, par(0x0E), "AD", "LRealValueA", this, &m_dDfloatValue,
                                          kNone, kNone, nullptr, nullptr));
  if (pString != nullptr) {
    // The text of 0x05 again, read through that parameter's own method.
    const Kel7ParMethode pfnLese = Kel7Methode(&CL_Kel7Par::LesePar);
    const Kel7ParMethode pfnSchreib = Kel7Methode(&CL_Kel7Par::SchreibPar);
    pString->RegisterParameter(par(0x0F), "AD", "StringValueA", this, pfnLese, pfnSchreib, false, true, pString,
                               pString);
    pString->RegisterParameter(par(0x10), "AK", "StringValueAK", this, pfnLese, pfnSchreib, false, true, pString,
                               pString);
  }
  Neu(new (std::nothrow)
          CL_Kel7StringPar(kStringSize, par(0x11), "ER", "StringValueRESET", this, kNone, kNone, nullptr, nullptr));
  for (int i = 0; i < kArrayLen; i++) {
    const int n = ArrayIndex(i);
    Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(0x12 + i), "ED", "BoolArrayD", this, &g_bBoolValueArray[n],
                                          kNone, kNone, nullptr, nullptr));
    Neu(new (std::nothrow) CL_Kel7Int32Par(kIntMin, kIntMax, 0, par(0x17 + i), "ED", "DIntArrayD", this,
                                           &g_lIntValueDArray[n], kNone, kNone, nullptr, nullptr));
    Neu(new (std::nothrow) CL_Kel7FloatPar(-kFloatLimit, kFloatLimit, 0.0f, par(0x1C + i), "ED", "RealArrayD", this,
                                           &g_fFloatValueDArray[n], kNone, kNone, nullptr, nullptr));
    Neu(new (std::nothrow) CL_Kel7DFloatPar(-kDoubleLimit, kDoubleLimit, 0.0, par(0x21 + i), "ED", "LRealArrayD",
                                            this, &g_dDfloatValueDArray[n], kNone, kNone, nullptr, nullptr));
    Neu(new (std::nothrow) CL_Kel7BoolPar(par(0x26 + i), "AD", "BoolArrayA", this, &g_bBoolValueArray[n], kNone,
                                          kNone, nullptr, nullptr));
    Neu(new (std::nothrow) CL_Kel7Int32Par(0, 0, par(0x2B + i), "AD", "DIntArrayA", this, &g_lIntValueDArray[n],
                                           kNone, kNone, nullptr, nullptr));
    Neu(new (std::nothrow) CL_Kel7FloatPar(0.0f, 0.0f, par(0x30 + i), "AD", "RealArrayA", this,
                                           &g_fFloatValueDArray[n], kNone, kNone, nullptr, nullptr));
    Neu(new (std::nothrow) CL_Kel7DFloatPar(0.0, 0.0, par(0x35 + i), "AD", "LRealArrayA", this,
                                            &g_dDfloatValueDArray[n], kNone, kNone, nullptr, nullptr));
  }
  Neu(new (std::nothrow) CL_Kel7Uint32Par(0u, 0xFFFFFFFFu, 0u, par(0x3A), "ED", "DateTime", this, &m_ulDateTime, kNone,
                                          kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint32Par(0u, 0xFFFFFFFFu, par(0x3B), "AD", "DateTimeOut", this, &m_ulDateTime, kNone,
                                          kNone, nullptr, nullptr));
  // The object's own name, written in place.
  Neu(new (std::nothrow) CL_Kel7StringPar(kNameSize, par(0x3C), "ED", "Name", this, const_cast<char*>(GibName()),
                                          kNone, kNone, nullptr, nullptr));
}

CL_ObjVerwTestObj::~CL_ObjVerwTestObj() = default;

int CL_ObjVerwTestObj::ArrayIndex(int i) const {
  int k = static_cast<int>((static_cast<uint32_t>(m_lLogAdr) >> 16) & 0xFF);
  // Beyond the 16 objects the arrays hold, the last object's entries.
  if (k < 1) k = 1;
  if (k > kMaxObjekte) k = kMaxObjekte;
  return (k - 1) * kArrayLen + i;
}

void CL_ObjVerwTestObj::ShowVarContent() {
  printf("-------------------------------------------------------------------\n");
  printf("Log. Address of the TestObject : 0x%x\n", static_cast<unsigned>(m_lLogAdr));
  printf("DfloatArray \n");
  for (int i = 0; i < kArrayLen; i++)
    printf("g_dDfloatValueDArray[%d] : %f\n", ArrayIndex(i), g_dDfloatValueDArray[ArrayIndex(i)]);
  printf("INtArray\n");
  for (int i = 0; i < kArrayLen; i++)
    printf("g_lIntValueDArray[%d] : %d\n", ArrayIndex(i), g_lIntValueDArray[ArrayIndex(i)]);
}
