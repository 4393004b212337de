#include "CSplineSolve.h"

#include <cmath>

int32_t CSplineSolveTridiag(int32_t lN, const double* pdSub, double* pdDiag, const double* pdSup, double* pdRhs,
                            double dEpsilon) {
  if (lN < 1) return ERR_CSPLINE_POINTS;
  for (int32_t k = 0; k < lN - 1; ++k) {
    if (!(std::fabs(pdDiag[k]) >= dEpsilon)) return ERR_CSPLINE_PIVOT;
    const double f = pdSub[k + 1] / pdDiag[k];
    pdDiag[k + 1] -= f * pdSup[k];
    pdRhs[k + 1] -= f * pdRhs[k];
  }
  if (!(std::fabs(pdDiag[lN - 1]) >= dEpsilon)) return ERR_CSPLINE_PIVOT;
  pdRhs[lN - 1] /= pdDiag[lN - 1];
  for (int32_t k = lN - 2; k >= 0; --k) pdRhs[k] = (pdRhs[k] - pdSup[k] * pdRhs[k + 1]) / pdDiag[k];
  return 0;
}

int32_t CSplineSolveCyclic(int32_t lN, const double* pdSub, double* pdDiag, const double* pdSup, double* pdRhs,
                           double* pdCol, double* pdRow, double dEpsilon) {
  if (lN < 2) return ERR_CSPLINE_POINTS;
  const int32_t lLast = lN - 1;
  // pdCol[k]: row k's coefficient of x[last]; pdRow[j]: the last row's
  // coefficient of x[j]. With two unknowns both couplings of a row fall
  // on the same neighbour and add up.
  for (int32_t k = 0; k < lN; ++k) pdCol[k] = pdRow[k] = 0.0;
  pdCol[0] += pdSub[0];
  pdCol[lLast - 1] += pdSup[lLast - 1];
  pdRow[0] += pdSup[lLast];
  pdRow[lLast - 1] += pdSub[lLast];

  for (int32_t k = 0; k < lLast; ++k) {
    if (!(std::fabs(pdDiag[k]) >= dEpsilon)) return ERR_CSPLINE_PIVOT;
    // Row k's neighbour to the right is x[k + 1] unless that is x[last],
    // which lives in the column.
    const double dSup = k + 1 < lLast ? pdSup[k] : 0.0;
    if (k + 1 < lLast) {
      const double f = pdSub[k + 1] / pdDiag[k];
      pdDiag[k + 1] -= f * dSup;
      pdCol[k + 1] -= f * pdCol[k];
      pdRhs[k + 1] -= f * pdRhs[k];
    }
    const double g = pdRow[k] / pdDiag[k];
    if (k + 1 < lLast) pdRow[k + 1] -= g * dSup;
    pdDiag[lLast] -= g * pdCol[k];
    pdRhs[lLast] -= g * pdRhs[k];
  }
  if (!(std::fabs(pdDiag[lLast]) >= dEpsilon)) return ERR_CSPLINE_PIVOT;
  const double dXLast = pdRhs[lLast] / pdDiag[lLast];
  pdRhs[lLast] = dXLast;
  for (int32_t k = lLast - 1; k >= 0; --k) {
    const double dRight = k + 1 < lLast ? pdSup[k] * pdRhs[k + 1] : 0.0;
    pdRhs[k] = (pdRhs[k] - dRight - pdCol[k] * dXLast) / pdDiag[k];
  }
  return 0;
}
