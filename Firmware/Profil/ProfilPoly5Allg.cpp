#include "ProfilPoly5Allg.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Diag.h"
#include "intLib.h"

namespace {

constexpr uint32_t kTestSwitchKoeff = 0x2000;
// Out of range, as the other laws answer a parameter they cannot take.
constexpr int32_t kErrNotFinite = -2;

unsigned Hex(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

CL_ProfilPoly5Allg::CL_ProfilPoly5Allg() { strncpy(m_szProfilName, "poly5allg", sizeof m_szProfilName - 1); }

int32_t CL_ProfilPoly5Allg::Compute(double dX, double* pdY) {
  const double x = dX < 0.0 ? 0.0 : (dX > 1.0 ? 1.0 : dX);
  *pdY = x * (m_dA1 + x * (m_dA2 + x * (m_dA3 + x * (m_dA4 + x * m_dA5))));
  return 0;
}

int32_t CL_ProfilPoly5Allg::SetProfilKoeff(double dY1, double dM0, double dM1, double dK0, double dK1) {
  const double a3 = 10.0 * dY1 - 6.0 * dM0 - 4.0 * dM1 - 1.5 * dK0 + 0.5 * dK1;
  const double a4 = -15.0 * dY1 + 8.0 * dM0 + 7.0 * dM1 + 1.5 * dK0 - dK1;
  const double a5 = 6.0 * dY1 - 3.0 * dM0 - 3.0 * dM1 - 0.5 * dK0 + 0.5 * dK1;
  // On [0, 1] the curve stays below the sum of the coefficients' sizes.
  if (!AllFinite({std::fabs(dM0) + std::fabs(dK0 / 2.0) + std::fabs(a3) + std::fabs(a4) + std::fabs(a5)}))
    return kErrNotFinite;
  const int lKey = intLock();
  m_dA1 = dM0;
  m_dA2 = dK0 / 2.0;
  m_dA3 = a3;
  m_dA4 = a4;
  m_dA5 = a5;
  intUnlock(lKey);
  if ((g_ulKel7TestSwitch & kTestSwitchKoeff) != 0) {
    printf("K1 = %G\n", m_dA1);
    printf("K2 = %G\n", m_dA2);
    printf("K3 = %G\n", m_dA3);
    printf("K4 = %G\n", m_dA4);
    printf("K5 = %G\n", m_dA5);
  }
  return 0;
}

void CL_ProfilPoly5Allg::Show() {
  printf("void CL_ProfilPoly5Allg::Show()\n");
  printf("A5=%G &A5=0x%X\n", m_dA5, Hex(&m_dA5));
  printf("A4=%G &A4=0x%X\n", m_dA4, Hex(&m_dA4));
  printf("A3=%G &A3=0x%X\n", m_dA3, Hex(&m_dA3));
  printf("A2=%G &A2=0x%X\n", m_dA2, Hex(&m_dA2));
  printf("A1=%G &A1=0x%X\n", m_dA1, Hex(&m_dA1));
  printf("this=0x%X sizeof=%u\n", Hex(this), static_cast<unsigned>(sizeof *this));
  CL_Profil::Show(true);
}
