#include "DiagLanguage.h"

#include <cstring>

#include "Diag.h"
#include "DiagNeighbours.h"
#include "GlobalDebug.h"

namespace {

constexpr int kDebugComponent = 46;
constexpr int kDebugModule = 4;
constexpr int kDebugLevel = 8;

}  // namespace

CL_DiagLanguage::CL_DiagLanguage() : CL_Kel7Int32Par(0, 1, 0) {}

CL_DiagLanguage::~CL_DiagLanguage() = default;

int32_t CL_DiagLanguage::SchreibPar(void* pBuffer) { return SchreibLanguage(pBuffer); }

int32_t CL_DiagLanguage::SchreibLanguage(void* pValue) {
  int32_t l;
  memcpy(&l, pValue, sizeof l);
  if (l < 0 || l > 1) {
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, kDebugLevel, __LINE__,
                             "CL_DiagLanguage::SchreibLanguage: Sprache mit ID '%d'liegt ausserhalb der gueltigen "
                             "Grenzen '%d' und '%d'\n",
                             l, 0, 1);
    return -103;
  }
  if (g_pDiag != nullptr) g_pDiag->SetDiagSprache(l);
  CL_Kel7Int32Par::SchreibPar(&l);
  if (CL_DiagNeighbours::m_pfnLcdIsLanguageAvailable == nullptr) return 0;
  int32_t r = CL_DiagNeighbours::m_pfnLcdIsLanguageAvailable(l);
  if (r != 0) return r;
  r = CL_DiagNeighbours::m_pfnLcdSetLanguage != nullptr ? CL_DiagNeighbours::m_pfnLcdSetLanguage(l) : 0;
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, kDebugLevel, __LINE__,
                           "CL_DiagLanguage::SchreibLanguage: Sprache mit ID '%d'gesetzt, Rueckgabewert von "
                           "g_pLcd->GetLanguageHandler()->SetLanguage: '%d'\n",
                           l, r);
  return r;
}
