#include "ObjVerwParNameContr.h"

#include <cstdio>
#include <new>

#include "Kel7Name.h"
#include "Kel7Identifizierbar.h"
#include "Kel7Par.h"

CL_ObjVerwParNameContr::CL_ObjVerwParNameContr(int32_t lAnzahl) : m_lAnzahl(lAnzahl > 0 ? lAnzahl : 0) {
  if (m_lAnzahl == 0) return;
  m_ppName = new (std::nothrow) CL_Kel7Name*[m_lAnzahl]();
  if (m_ppName == nullptr) {
    m_lAnzahl = 0;
    return;
  }
  for (int32_t i = 0; i < m_lAnzahl; ++i) m_ppName[i] = new (std::nothrow) CL_Kel7Name();
}

CL_ObjVerwParNameContr::~CL_ObjVerwParNameContr() {
  for (int32_t i = 0; i < m_lAnzahl; ++i) delete m_ppName[i];
  delete[] m_ppName;
}

int32_t CL_ObjVerwParNameContr::SchreibName(int32_t lLogAdr, const char* pcName) {
  uint32_t ul = static_cast<uint32_t>(lLogAdr);
  if (((ul >> 16) & 0xFF) > 1) return 0;
  uint32_t n = ul & 0xFFFF;
  if (n == 0 || n > static_cast<uint32_t>(m_lAnzahl)) {
    CL_Kel7Par::Report(static_cast<int32_t>(ul & 0xFFFF0000u), "too much Parameters LgAdr 0x%lX",
                       static_cast<unsigned long>(ul));
    return -219;
  }
  CL_Kel7Name* pName = m_ppName[n - 1];
  if (pName == nullptr) return 0;
  if (pName->GibName()[0] != '\0') {
    CL_Kel7Par::Report(static_cast<int32_t>(ul & 0xFFFF0000u), "dbl Writing ParName 0x%lX",
                       static_cast<unsigned long>(ul));
    return -1191;
  }
  if (pName->SchreibName(lLogAdr, pcName) != 0) {
    CL_Kel7Par::Report(static_cast<int32_t>(ul & 0xFFFF0000u), "ParName too long %s LgAdr 0x%lX",
                       pcName != nullptr ? pcName : "NULL", static_cast<unsigned long>(ul));
    return -1190;
  }
  return 0;
}

const char* CL_ObjVerwParNameContr::LeseName(S_LogicalAddress stLogAdr) const {
  uint32_t n = stLogAdr.ulParameterId;
  if (n == 0 || n > static_cast<uint32_t>(m_lAnzahl)) {
    CL_Kel7Par::Report(0, "too much Parameters LgAdr 0x%lX",
                       static_cast<unsigned long>(static_cast<uint32_t>(
                           CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr))));
    return nullptr;
  }
  return m_ppName[n - 1] != nullptr ? m_ppName[n - 1]->GibName() : nullptr;
}

int32_t CL_ObjVerwParNameContr::GetParIdByName(const char* pcName) const {
  // Entries without a name are empty: an empty name names no parameter.
  if (pcName == nullptr || pcName[0] == '\0') return 0;
  for (int32_t i = 0; i < m_lAnzahl; ++i)
    if (m_ppName[i] != nullptr && m_ppName[i]->CompareName(pcName)) return i + 1;
  return 0;
}

void CL_ObjVerwParNameContr::ShowProperties() const {
  for (int32_t i = 0; i < m_lAnzahl; ++i) {
    printf("ParameterNr : %d\n", i);
    if (m_ppName[i] != nullptr) m_ppName[i]->ShowProperties(0);
  }
}

void CL_ObjVerwParNameContr::ShowParameterName(int32_t lLogAdr) const {
  uint32_t n = static_cast<uint32_t>(lLogAdr) & 0xFFFF;
  if (n == 0 || n > static_cast<uint32_t>(m_lAnzahl) || m_ppName[n - 1] == nullptr) {
    printf("unknown Parameter\n");
    return;
  }
  printf("Parameter : 0x%x\n", static_cast<unsigned>(lLogAdr));
  m_ppName[n - 1]->ShowProperties(0);
}
