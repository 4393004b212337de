#include "ObjVerwTestObjContr.h"

#include <cstdio>
#include <new>

#include "ObjVerwTestObj.h"
#include "ObjVerwTyp.h"

CL_ObjVerwTestObjContr* g_pObjVerwTestObjContr = nullptr;

namespace {

constexpr const char* kQuelle = "Firmware/ObjVerw/ObjVerwTestObjContr";
constexpr int kAssertLine = 59;

int32_t anzahl(int32_t l) {
  if (l < 0) return 0;
  return l > CL_ObjVerwTestObj::kMaxObjekte ? CL_ObjVerwTestObj::kMaxObjekte : l;
}

}  // namespace

OBJVERW_TYPE(CL_ObjVerwTestObjContr, CL_ObjVerwTestObjContr::kLogAdr);

CL_ObjVerwTestObjContr::CL_ObjVerwTestObjContr(int32_t lAnzahl) : CL_ObjVerwIdContr(kLogAdr, anzahl(lAnzahl)) {
  g_pObjVerwTestObjContr = this;
  SchreibName(kLogAdr, "TEST");
  for (int32_t l = 0; l < m_lMaxAnzahl; l++) {
    auto* p = new (std::nothrow) CL_ObjVerwTestObj(kLogAdr | ((l + 1) << 16), this);
    if (p == nullptr) {
      AssertionFailed("pObjVerwTestObj = new CL_ObjVerwTestObj( LOG_ADR_OBJ_TYPE_ID(QRV_CONFIG_DEFS_GH_TYPE_TEST, l + 1))",
                      kQuelle, kAssertLine);
      return;
    }
    AddObjekt(p);
    g_pObjVerwTestObj[l] = p;
  }
}

CL_ObjVerwTestObjContr::~CL_ObjVerwTestObjContr() {
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) {
    if (i < CL_ObjVerwTestObj::kMaxObjekte) g_pObjVerwTestObj[i] = nullptr;
    DelObjekt(i);
  }
  if (g_pObjVerwTestObjContr == this) g_pObjVerwTestObjContr = nullptr;
}

void CL_ObjVerwTestObjContr::ShowVarContent() {
  printf("CL_ObjVerwTestObjContr::ShowVarContent()\n");
  printf("shows Content of Variables of the TestObjects \n\n");
  for (CL_ObjVerwTestObj* p : g_pObjVerwTestObj)
    if (p != nullptr) p->ShowVarContent();
}

int ShowTestObjectContent(void) {
  if (g_pObjVerwTestObjContr != nullptr) g_pObjVerwTestObjContr->ShowVarContent();
  return 0;
}
