#pragma once
// Elimination without row exchange for the spline calculators' systems.
// Their matrices are diagonally dominant, so no pivot search is needed;
// a pivot below the threshold still ends the solve rather than dividing
// by (almost) zero.

#include <cstdint>

constexpr int32_t ERR_CSPLINE_POINTS = -1;
constexpr int32_t ERR_CSPLINE_PIVOT = -2;
constexpr int32_t ERR_CSPLINE_FILE = -3;
constexpr int32_t ERR_CSPLINE_TYPE = -4;
constexpr int32_t ERR_CSPLINE_NAME = -8;
constexpr int32_t ERR_CSPLINE_NO_MEMORY = -9;

// Row k: pdSub[k]·x[k−1] + pdDiag[k]·x[k] + pdSup[k]·x[k+1] = pdRhs[k],
// k = 0 … lN − 1 (pdSub[0] and pdSup[lN − 1] are not used). pdDiag and
// pdRhs are overwritten; the solution is left in pdRhs. 0, or
// ERR_CSPLINE_PIVOT when a pivot's magnitude is below dEpsilon.
int32_t CSplineSolveTridiag(int32_t lN, const double* pdSub, double* pdDiag, const double* pdSup, double* pdRhs,
                            double dEpsilon);

// The cyclic form for lN >= 2: pdSub[0] couples row 0 with x[lN − 1] and
// pdSup[lN − 1] couples row lN − 1 with x[0]. The wrap-around terms are
// carried in the extra column pdCol and the last row's pdRow (lN values
// each, overwritten); pdDiag and pdRhs are overwritten, the solution is
// left in pdRhs. 0, or ERR_CSPLINE_PIVOT.
int32_t CSplineSolveCyclic(int32_t lN, const double* pdSub, double* pdDiag, const double* pdSup, double* pdRhs,
                           double* pdCol, double* pdRow, double dEpsilon);
