#pragma once
// The test object (type byte 0x0E, "TEST"): one parameter of each class
// and access code, arrays of parameters over shared value arrays,
// read-only views of writable values and one text registered under three
// numbers, so the parameter machinery can be exercised from outside by
// logical address.

#include <cstdint>

#include "Kel7ObjMitPar.h"

class CL_Kel7Par;
class CL_ObjVerwIdContr;

class CL_ObjVerwTestObj : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kParAnzahl = 60;
  static constexpr int kArrayLen = 5;
  static constexpr int kMaxObjekte = 16;

  // Creates the 60 parameters with the owner's address; the array
  // parameters pick their entries by the instance byte. With a type
  // controller, objects after the first share its parameter-name table.
  explicit CL_ObjVerwTestObj(int32_t lLogAdr, CL_ObjVerwIdContr* pContr = nullptr);
  // Deletes the parameters.
  ~CL_ObjVerwTestObj() override;
  CL_ObjVerwTestObj(const CL_ObjVerwTestObj&) = delete;
  CL_ObjVerwTestObj& operator=(const CL_ObjVerwTestObj&) = delete;

  void ShowVarContent();
  // Index of element i in the shared arrays.
  int ArrayIndex(int i) const;

  uint8_t m_ucBoolValue = 0;
  int32_t m_lIntValue = 0;
  float m_fFloatValue = 0;
  double m_dDfloatValue = 0;
  uint32_t m_ulDateTime = 0;
  int32_t m_lIntValueF = 0;
  float m_fFloatValueF = 0;
  double m_dDfloatValueF = 0;
  int32_t m_lDummyF = 0;

 private:
};

// Five entries per test object: element i of instance byte k is entry
// (k - 1) * 5 + i.
extern uint8_t g_bBoolValueArray[CL_ObjVerwTestObj::kMaxObjekte * CL_ObjVerwTestObj::kArrayLen];
extern int32_t g_lIntValueDArray[CL_ObjVerwTestObj::kMaxObjekte * CL_ObjVerwTestObj::kArrayLen];
extern float g_fFloatValueDArray[CL_ObjVerwTestObj::kMaxObjekte * CL_ObjVerwTestObj::kArrayLen];
extern double g_dDfloatValueDArray[CL_ObjVerwTestObj::kMaxObjekte * CL_ObjVerwTestObj::kArrayLen];
extern CL_ObjVerwTestObj* g_pObjVerwTestObj[CL_ObjVerwTestObj::kMaxObjekte];
