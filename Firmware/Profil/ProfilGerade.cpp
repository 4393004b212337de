/*
 * Hands x through as y, held at 0 below and 1 above.
 */
#include "ProfilGerade.h"

#include <cstring>

CL_ProfilGerade::CL_ProfilGerade() { strncpy(m_szProfilName, "straight", sizeof m_szProfilName - 1); }

int32_t CL_ProfilGerade::Compute(double dX, double* pdY) {
  *pdY = dX < 0.0 ? 0.0 : (dX > 1.0 ? 1.0 : dX);
  return 0;
}
