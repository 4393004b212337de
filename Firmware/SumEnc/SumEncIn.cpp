#include "SumEncIn.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "Global.h"
#include "Kel7BoolPar.h"
#include "Kel7Identifizierbar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwObjektContr.h"
#include "SumEnc.h"
#include "SumEncContr.h"

namespace {

constexpr int32_t kTyp = 0x22000000;
constexpr unsigned kNameSize = 41;
constexpr uint32_t kTraceBit = 0x80;
constexpr int kParInPosition = 3;
constexpr int32_t par(int lNummer) { return kTyp | lNummer; }

bool Tracing() { return (g_ulKel7TestSwitch & kTraceBit) != 0; }

}  // namespace

CL_SumEncIn::CL_SumEncIn(int32_t lLogAdr, CL_ObjVerwIdContr* pContr) : CL_Kel7ObjMitPar(lLogAdr, kParAnzahl, pContr) {
  const Kel7ParMethode kNone = nullptr;
  Neu(new (std::nothrow) CL_Kel7BoolPar(true, par(1), "EF", "Enable", this, &m_bEnable, kNone,
                                        Kel7Methode(&CL_SumEncIn::SchreibParSencinEnable), nullptr, this));
  m_pInObjectPar = new (std::nothrow) CL_Kel7StringPar(kNameSize, par(2), "AD", "InObject", this, kNone, kNone,
                                                       nullptr, nullptr);
  Neu(m_pInObjectPar);
  Neu(new (std::nothrow) CL_Kel7StringPar(kNameSize, par(4), "ED", "Name", this, const_cast<char*>(GibName()), kNone,
                                          kNone, nullptr, nullptr));
}

CL_SumEncIn::~CL_SumEncIn() = default;

CL_SumEnc* CL_SumEncIn::GetSumEnc() const {
  // Only a parent that is one of the sum encoders counts: any other
  // father set from the configuration is not one.
  const CL_Kel7ParZugriffe* pParent = GetObjParent();
  if (pParent == nullptr) return nullptr;
  for (CL_SumEnc* p : g_pSumEnc)
    if (p != nullptr && static_cast<const CL_Kel7ParZugriffe*>(p) == pParent) return p;
  return nullptr;
}

void CL_SumEncIn::Init() {
  if (Tracing()) printf("CL_SumEncIn::Init   0x%x\n", static_cast<unsigned>(GibLogAdr()));
  if (m_lIndex >= 0) return;
  CL_SumEnc* pSumEnc = GetSumEnc();
  if (pSumEnc == nullptr) {
    if (Tracing()) printf("   *** GetSumEnc()==0\n");
    return;
  }
  const int32_t lIndex = pSumEnc->GetIndex();
  if (lIndex < 0) {
    printf("CL_SumEncIn: %s (0x%x): its sum encoder has no free slot: left out\n", GibName(),
           static_cast<unsigned>(GibLogAdr()));
    return;
  }
  m_lIndex = lIndex;
  // The configured "Enable" is in force from the start.
  pSumEnc->SetEnable(m_bEnable, m_lIndex);
  Neu(new (std::nothrow) CL_Kel7DFloatPar(2.2e-308, 1.7e+308, 0.0, par(kParInPosition), "AD", "InPosition", this,
                                          &pSumEnc->m_adInPosition[m_lIndex], nullptr, nullptr, nullptr, nullptr));
}

void CL_SumEncIn::SetEnable(uint8_t ucEnable) {
  if (Tracing()) printf("CL_SumEncIn::SetEnable   ucEnable = %u m_lIndex = %d\n", ucEnable, static_cast<int>(m_lIndex));
  CL_SumEnc* pSumEnc = GetSumEnc();
  if (pSumEnc != nullptr && m_lIndex >= 0) pSumEnc->SetEnable(ucEnable, m_lIndex);
}

void CL_SumEncIn::SetLEncInstanz(CL_LogGeb* pLogGeb, int32_t lLogAdr) {
  if (Tracing())
    printf("CL_SumEncIn::SetLEncInstanz   pLogGeb = %p lLogAdr = 0x%x\n", static_cast<void*>(pLogGeb),
           static_cast<unsigned>(lLogAdr));
  CL_SumEnc* pSumEnc = GetSumEnc();
  if (pSumEnc == nullptr || m_lIndex < 0) return;
  pSumEnc->SetLEncInstanz(pLogGeb, m_lIndex);
  const char* pcName = nullptr;
  if (g_pObjVerwObjektContr != nullptr)
    pcName = g_pObjVerwObjektContr->LeseObjIdName(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr));
  char acName[kNameSize] = {};
  if (pcName != nullptr) snprintf(acName, sizeof acName, "%s", pcName);
  if (m_pInObjectPar != nullptr) m_pInObjectPar->SchreibPar(acName);
}

int32_t CL_SumEncIn::SchreibParSencinEnable(void* pBuffer) {
  const uint8_t ucEnable = *static_cast<const uint8_t*>(pBuffer);
  if (Tracing()) printf("CL_SumEncIn::SchreibParSencinEnable   %u\n", ucEnable);
  m_bEnable = ucEnable;
  // Without a slot the value is only kept; Init applies it.
  SetEnable(ucEnable);
  return 0;
}

void CL_SumEncIn::Show() {
  printf("CL_SumEncIn:: Show\n");
  printf("--------------------------------------------------\n");
  printf("Log Addr      =0x%x\n", static_cast<unsigned>(GibLogAdr()));
  printf("Name      =%s\n", GibName());
  printf("m_lIndex      =%d\n", static_cast<int>(m_lIndex));
  CL_SumEnc* pSumEnc = GetSumEnc();
  printf("GetSumEnc()      =%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pSumEnc)));
  if (pSumEnc == nullptr) return;
  printf("Parent Log Addr      =0x%x\n", static_cast<unsigned>(pSumEnc->GibLogAdr()));
  printf("Parent Name      =%s\n", pSumEnc->GibName());
}
