#include "Kel7Name.h"

#include <cstdio>
#include <cstring>

CL_Kel7Name::CL_Kel7Name() : m_ucKapazitaet(kKapazitaet) { m_acName[0] = '\0'; }

int32_t CL_Kel7Name::SchreibName(int, const char* pcName) {
  if (pcName == nullptr) pcName = "";
  size_t len = strlen(pcName);
  if (len <= m_ucKapazitaet) {
    memcpy(m_acName, pcName, len + 1);
    return 0;
  }
  memcpy(m_acName, pcName, m_ucKapazitaet - 2);
  memcpy(m_acName + m_ucKapazitaet - 2, "..", 3);
  return -100;
}

const char* CL_Kel7Name::LeseName(int) const { return m_acName; }

void CL_Kel7Name::ShowProperties(int) { printf("Name : %s\n", m_acName); }

void CL_Kel7Name::SetzeKapazitaet(unsigned char ucKapazitaet) {
  // Below 2 the shortened form ("..") would not fit.
  m_ucKapazitaet = ucKapazitaet < 2 ? 2 : ucKapazitaet > kMaxKapazitaet ? kMaxKapazitaet : ucKapazitaet;
}

bool CL_Kel7Name::CompareName(const char* pcText) const { return pcText != nullptr && strcmp(pcText, m_acName) == 0; }
