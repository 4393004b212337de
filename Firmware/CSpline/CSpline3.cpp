/*
 * Turns a point list into cubic spline coefficients and installs them as a new profile in the
 * global profile table. The arguments are checked before memory is taken. Positions are scaled to
 * a span of 1, then a linear system for the second derivatives M is built in the diagonals, solved
 * in place and turned into a, b, c, d in the same arrays. The table comes last: a profile is
 * created by key, given the coefficients, and deleted again if it refuses them. The order matters,
 * since solving and converting overwrite their own input.
 */
#include "CSpline3.h"

#include <cmath>
#include <memory>
#include <new>

#include "CSplineSolve.h"
#include "GlobalDebug.h"
#include "ProfilAnwender.h"
#include "ProfilContr.h"

namespace {

// The debug log's component of the cubic splines.
constexpr int kDebugComponent = 54;
constexpr int kDebugModule = 3;
constexpr int kDebugLevel = 5;
constexpr int kDebugMask = static_cast<int>(0x80000000u);

#define CSPLINE3_TRACE(...)                                                                                      \
  do {                                                                                                          \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                         \
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, kDebugLevel, kDebugMask, __LINE__, __VA_ARGS__); \
  } while (0)

// The trailing () zeroes the array; a failed allocation comes back as a null pointer, not as an
// exception.
std::unique_ptr<double[]> NewArray(int32_t lCount) {
  return std::unique_ptr<double[]>(new (std::nothrow) double[lCount]());
}

}  // namespace

int32_t CL_CSpline3::CSpline(int32_t lType, int32_t lN, double dStartSlope, double dEndSlope, double* pdX,
                             double* pdY) {
  if (lType < 0 || lType > 2) return ERR_CSPLINE_TYPE;
  if (lN < 3 || lN > kMaxPoints) return ERR_CSPLINE_POINTS;
  // An infinite position would pass the order test but leave no span to
  // normalise over.
  if (pdX != nullptr)
    for (int32_t i = 0; i < lN; ++i)
      if (!std::isfinite(pdX[i]) || (i > 0 && !(pdX[i] > pdX[i - 1]))) return ERR_CSPLINE3_X_ORDER;
  if (pdY == nullptr) return ERR_CSPLINE3_NO_Y;

  // M, h, the fill-in column, Δ, then the three diagonals and the right
  // side, which take the coefficients a, b, c, d at the end. M also holds
  // the periodic system's last row while it is solved.
  std::unique_ptr<double[]> ap[8];
  for (auto& p : ap) {
    p = NewArray(lN);
    if (!p) return ERR_CSPLINE_NO_MEMORY;
  }
  double* M = ap[0].get();
  double* h = ap[1].get();
  double* pdCol = ap[2].get();
  double* pdDelta = ap[3].get();
  double* pdSub = ap[4].get();
  double* pdDiag = ap[5].get();
  double* pdSup = ap[6].get();
  double* pdRhs = ap[7].get();

  const int32_t n = lN;
  // Without positions the grid already spans 1, so the end slopes then count per unit of u.
  const double L = pdX != nullptr ? pdX[n - 1] - pdX[0] : 1.0;
  // h[i], i = 1 … n − 1: the length of the interval ending at point i.
  for (int32_t i = 1; i < n; ++i) h[i] = pdX != nullptr ? (pdX[i] - pdX[i - 1]) / L : 1.0 / (n - 1);
  for (int32_t i = 0; i < n - 1; ++i) pdDelta[i] = pdY[i + 1] - pdY[i];
  // The two outer factors of a row add up to 1 against a diagonal of 2. For x = 10, 20, 40 the
  // lengths are 1/3 and 2/3, and so are the factors.
  for (int32_t i = 1; i < n - 1; ++i) {
    const double s = h[i] + h[i + 1];
    pdSub[i] = h[i] / s;
    pdDiag[i] = 2.0;
    pdSup[i] = h[i + 1] / s;
    pdRhs[i] = 6.0 * (pdDelta[i] / h[i + 1] - pdDelta[i - 1] / h[i]) / s;
  }

  int32_t r;
  if (lType == 2) {
    // M_0 = M_{n−1}; the points continue periodically past the end.
    const double s = h[n - 1] + h[1];
    pdSub[n - 1] = h[n - 1] / s;
    pdDiag[n - 1] = 2.0;
    pdSup[n - 1] = h[1] / s;
    pdRhs[n - 1] = 6.0 * (pdDelta[0] / h[1] - pdDelta[n - 2] / h[n - 1]) / s;
    // The unknowns are M[1] to M[n − 1], hence the pointers shifted by one and the size n − 1.
    r = CSplineSolveCyclic(n - 1, pdSub + 1, pdDiag + 1, pdSup + 1, pdRhs + 1, pdCol, M, kEpsilon);
    pdRhs[0] = pdRhs[n - 1];
  } else {
    pdSub[0] = pdSup[n - 1] = 0.0;
    pdDiag[0] = pdDiag[n - 1] = 2.0;
    if (lType == 0) {
      pdSup[0] = pdSub[n - 1] = 0.0;
      pdRhs[0] = pdRhs[n - 1] = 0.0;
    } else {
      pdSup[0] = pdSub[n - 1] = 1.0;
      // L turns dy/dx into dy/du: a slope of 0.1 over a span of 30 becomes 3.
      pdRhs[0] = 6.0 * (pdDelta[0] / h[1] - dStartSlope * L) / h[1];
      pdRhs[n - 1] = 6.0 * (dEndSlope * L - pdDelta[n - 2] / h[n - 1]) / h[n - 1];
    }
    r = CSplineSolveTridiag(n, pdSub, pdDiag, pdSup, pdRhs, kEpsilon);
  }
  if (r != 0) return r;

  // pdRhs becomes pdD below, and an interval needs both M[i] and M[i + 1], so M is copied out
  // first.
  for (int32_t i = 0; i < n; ++i) M[i] = pdRhs[i];
  double* pdA = pdSub;
  double* pdB = pdDiag;
  double* pdC = pdSup;
  double* pdD = pdRhs;
  for (int32_t i = 0; i < n - 1; ++i) {
    const double hi = h[i + 1];
    pdA[i] = pdY[i];
    pdB[i] = pdDelta[i] / hi - hi * (2.0 * M[i] + M[i + 1]) / 6.0;
    pdC[i] = M[i] / 2.0;
    pdD[i] = (M[i + 1] - M[i]) / (6.0 * hi);
  }

  if (g_pProfilContr == nullptr) return ERR_CSPLINE3_NO_TABLE;
  char acKey[] = "anwenderext";
  int32_t lProfilId = g_pProfilContr->ProfilLoadIEC(acKey);
  if (lProfilId < 0) {
    CSPLINE3_TRACE("Fehler ProfilLoadIEC: Result = %d\n", lProfilId);
    lProfilId = lProfilId == ERR_PROFIL_NO_MEMORY ? ERR_CSPLINE_NO_MEMORY : ERR_CSPLINE3_TABLE_REFUSED;
  } else {
    r = g_pProfilContr->SetMembers(lProfilId, n - 1, pdX, pdA, pdB, pdC, pdD);
    if (r != 0) {
      CSPLINE3_TRACE("Fehler SetMembers: Result = %d\n", r);
      // Without this the refused profile would keep its place in the table.
      g_pProfilContr->ProfilDeleteIEC(lProfilId);
      lProfilId = ERR_CSPLINE_NO_MEMORY;
    }
  }
  CSPLINE3_TRACE("CL_CSpline3::CSpline() -> lProfilId = %d\n", lProfilId);
  return lProfilId;
}
