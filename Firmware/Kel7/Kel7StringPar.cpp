#include "Kel7StringPar.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Global.h"

namespace {

uint32_t maxLen(unsigned int ulSize) { return ulSize > 0 ? ulSize - 1 : 0; }

}  // namespace

CL_Kel7StringPar::CL_Kel7StringPar(unsigned int ulSize, char* pcBuffer)
    : m_ulMaxLen(maxLen(ulSize)), m_pcPar(pcBuffer) {}

CL_Kel7StringPar::CL_Kel7StringPar(unsigned int ulSize)
    : m_ulMaxLen(maxLen(ulSize)), m_pcPar(new (std::nothrow) char[maxLen(ulSize) + 1]()) {
  if (m_pcPar == nullptr) _assert_suspend("CL_Kel7StringPar: no memory for the text\n");
  m_pcOwn = m_pcPar;
}

CL_Kel7StringPar::CL_Kel7StringPar(unsigned int ulSize, int lLogAdr, const char* pcAccess, const char* pcName,
                                   CL_Kel7ObjMitPar* pOwner, char* pcBuffer, Kel7ParMethode pfnLese,
                                   Kel7ParMethode pfnSchreib, CL_Kel7AnyObjekt* pLeseInst,
                                   CL_Kel7AnyObjekt* pSchreibInst)
    : CL_Kel7StringPar(ulSize, pcBuffer) {
  Registriere(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
}

CL_Kel7StringPar::CL_Kel7StringPar(unsigned int ulSize, int lLogAdr, const char* pcAccess, const char* pcName,
                                   CL_Kel7ObjMitPar* pOwner, Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib,
                                   CL_Kel7AnyObjekt* pLeseInst, CL_Kel7AnyObjekt* pSchreibInst)
    : CL_Kel7StringPar(ulSize) {
  Registriere(lLogAdr, pcAccess, pcName, pOwner, pfnLese, pfnSchreib, pLeseInst, pSchreibInst);
}

CL_Kel7StringPar::~CL_Kel7StringPar() { delete[] m_pcOwn; }

int32_t CL_Kel7StringPar::LesePar(void* pBuffer) {
  memcpy(pBuffer, m_pcPar, m_ulMaxLen + 1);
  return 0;
}

int32_t CL_Kel7StringPar::SchreibPar(void* pText) {
  const char* pc = static_cast<const char*>(pText);
  // Never looks further than one character past what fits.
  size_t len = strnlen(pc, m_ulMaxLen + 1);
  if (len > m_ulMaxLen) {
    memcpy(m_pcPar, pc, m_ulMaxLen);
    m_pcPar[m_ulMaxLen] = '\0';
    return -103;
  }
  memcpy(m_pcPar, pc, len);
  memset(m_pcPar + len, 0, m_ulMaxLen + 1 - len);
  return 0;
}

void CL_Kel7StringPar::ShowProperties() {
  ShowKopf("CL_Kel7StringPar ");
  printf("Par content %.*s\n", static_cast<int>(m_ulMaxLen), m_pcPar);
}
