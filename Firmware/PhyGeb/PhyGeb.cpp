#include "PhyGeb.h"

#include <new>

#include "Global.h"
#include "Kel7NumPar.h"
#include "ObjVerwParNameContr.h"
#include "PhyGebMemory.h"
#include "PhyGebProtocol.h"

namespace {
const Kel7ParMethode kNone = nullptr;
}

CL_PhyGeb::CL_PhyGeb(S_LogicalAddress stLogAdr) : CL_Kel7ObjMitPar(stLogAdr, kParAnzahl) {
  // Made by its device component without a type controller: the names of
  // its parameters go to a table of its own.
  if (m_pObjVerwParNameContr == nullptr) {
    m_pObjVerwParNameContr = new (std::nothrow) CL_ObjVerwParNameContr(kParAnzahl);
    m_pOwnNameContr = m_pObjVerwParNameContr;
  }
  SchreibName(kTyp, "P_ENC");
  m_pSerial = new (std::nothrow) CL_PhyGebProtocol(this);
  if (m_pSerial == nullptr) _assert_suspend("CL_PhyGeb: no memory for the serial channel\n");
}

CL_PhyGeb::~CL_PhyGeb() {
  delete m_pPhyGebMemory;
  delete m_pSerial;
  for (int i = 0; i < m_nPar; i++) delete m_apPar[i];
  if (m_pObjVerwParNameContr == m_pOwnNameContr) m_pObjVerwParNameContr = nullptr;
  delete m_pOwnNameContr;
}

void CL_PhyGeb::Neu(CL_Kel7Par* pPar) {
  if (pPar == nullptr) {
    _assert_suspend("CL_PhyGeb: no memory for a parameter\n");
    return;
  }
  if (m_nPar < static_cast<int>(sizeof m_apPar / sizeof m_apPar[0]))
    m_apPar[m_nPar++] = pPar;
  else
    _assert_suspend("CL_PhyGeb: parameter list full\n");
}

int32_t CL_PhyGeb::InitAfterNewObject() {
  InitObjPars();
  return 0;
}

void CL_PhyGeb::InitObjPars() {
  if (m_pSignalQualityLimitPar != nullptr) return;
  m_pSignalQualityLimitPar =
      new (std::nothrow) CL_Kel7Int32Par(0, 100, 50, par(0x21), "EF", "SignalQualityLimit", this,
                                         &m_lSignalQualityLimit, kNone,
                                         Kel7Methode(&CL_PhyGeb::SetParSignalQualityLimit), nullptr, this);
  Neu(m_pSignalQualityLimitPar);
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, 13, 0, par(0x24), "AD", "State", this, &m_lState, kNone, kNone,
                                         nullptr, nullptr));
}

int32_t CL_PhyGeb::SetParSignalQualityLimit(void* pBuffer) {
  if (m_pSignalQualityLimitPar == nullptr) return -101;
  const int32_t lResult = m_pSignalQualityLimitPar->SchreibPar(pBuffer);
  if (lResult != 0) return lResult;
  const int32_t r = (m_lADWValueMax - m_lADWValueMin) / 2;
  m_lSignalQualityMinLimitInternal = (r * m_lSignalQualityLimit * r) / 100;
  m_lSignalQualityMaxLimitInternal = 2 * r * r - m_lSignalQualityMinLimitInternal;
  return 0;
}
