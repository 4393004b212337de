/*
 * Computes a cubic spline through equally spaced points on [0, 1] and writes its coefficients for
 * each interval. CSpline reads, solves and writes, and stops at the first non-zero result. A read
 * replaces the object's arrays only after the whole file was accepted. CSplineKo first uses the b,
 * c and d arrays for its equations and then overwrites them with coefficients, so writing makes
 * sense only after it returned 0.
 */
#include "CSpline2.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "CSplineFile.h"
#include "CSplineSolve.h"
#include "FileSys.h"
#include "card.h"

namespace {

// Gives null instead of throwing when memory runs out, so callers must test the result. The
// elements start at zero.
std::unique_ptr<double[]> NewArray(int32_t lCount) {
  return std::unique_ptr<double[]>(new (std::nothrow) double[lCount]());
}

bool IsTextName(const char* pcName) {
  // Only these two spellings count, with at least one character in front; ".Asc" is taken for a
  // binary name.
  const size_t len = strlen(pcName);
  return len > 4 && (strcmp(pcName + len - 4, ".asc") == 0 || strcmp(pcName + len - 4, ".ASC") == 0);
}

struct S_Points {
  int32_t lHeaderWord = 0, lType = 0;
  double dStartSlope = 0.0, dEndSlope = 0.0;
  int32_t lCount = 0;  // values in the file, also those past the work area
};

// The values are stored while pdY has room and counted to the end.
int32_t ReadBinary(FILE* pFile, S_Points* p, double* pdY) {
  int32_t alWords[2];
  if (fread(alWords, sizeof alWords, 1, pFile) != 1) return ERR_CSPLINE_FILE;
  p->lHeaderWord = alWords[0];
  p->lType = alWords[1];
  if (p->lType < 0 || p->lType > 2) return ERR_CSPLINE_TYPE;
  double adSlopes[2];
  if (fread(adSlopes, sizeof adSlopes, 1, pFile) != 1) return ERR_CSPLINE_FILE;
  if (!(std::isfinite(adSlopes[0]) && std::isfinite(adSlopes[1]))) return ERR_CSPLINE_FILE;
  p->dStartSlope = adSlopes[0];
  p->dEndSlope = adSlopes[1];
  double d;
  while (fread(&d, sizeof d, 1, pFile) == 1) {
    // As in a text file: an infinity or NaN would be carried into every
    // coefficient and give a file no profile loads.
    if (!std::isfinite(d)) return ERR_CSPLINE_FILE;
    if (p->lCount < CL_CSpline2::kMaxPoints) pdY[p->lCount] = d;
    ++p->lCount;
  }
  // fread stops the same way at the end and on a read error; ferror tells them apart.
  return ferror(pFile) ? ERR_CSPLINE_FILE : 0;
}

int32_t ReadText(FILE* pFile, S_Points* p, double* pdY) {
  if (CSplineReadInt(pFile, &p->lHeaderWord) != E_CSplineToken::Number) return ERR_CSPLINE_FILE;
  if (CSplineReadInt(pFile, &p->lType) != E_CSplineToken::Number) return ERR_CSPLINE_FILE;
  if (p->lType < 0 || p->lType > 2) return ERR_CSPLINE_TYPE;
  if (CSplineReadDouble(pFile, &p->dStartSlope) != E_CSplineToken::Number) return ERR_CSPLINE_FILE;
  if (CSplineReadDouble(pFile, &p->dEndSlope) != E_CSplineToken::Number) return ERR_CSPLINE_FILE;
  for (;;) {
    double d;
    const E_CSplineToken e = CSplineReadDouble(pFile, &d);
    // The end of the file is a normal finish only here; within the four header numbers it is an
    // error.
    if (e == E_CSplineToken::End) return 0;
    if (e == E_CSplineToken::Error) return ERR_CSPLINE_FILE;
    if (p->lCount < CL_CSpline2::kMaxPoints) pdY[p->lCount] = d;
    ++p->lCount;
  }
}

}  // namespace

CL_CSpline2::~CL_CSpline2() { FreeArrays(); }

void CL_CSpline2::FreeArrays() {
  // The pointers are cleared as well, because both a new read and the destructor come through
  // here.
  for (double** pp : {&m_pdY, &m_pdA, &m_pdB, &m_pdC, &m_pdD}) {
    delete[] *pp;
    *pp = nullptr;
  }
}

int32_t CL_CSpline2::CSpline(char* pcInputName, char* pcOutputName) {
  int32_t r = readCSplineInDat(pcInputName);
  if (r == 0) r = CSplineKo();
  if (r == 0) r = writeCSplineOutDat(pcOutputName);
  return r;
}

int32_t CL_CSpline2::readCSplineInDat(char* pcInputName) {
  if (pcInputName == nullptr) return ERR_CSPLINE_FILE;
  char acPath[CL_FileSys::kPathChars];
  const bool bText = IsTextName(pcInputName);
  if (!bText) {
    CL_FileSys::PrepareFileName(pcInputName, ".DAT", acPath, sizeof acPath);
  } else if (strpbrk(pcInputName, ":\\/") != nullptr) {
    // A text name with a drive or directory is used as it stands; a plain one is placed under the
    // file system's root.
    snprintf(acPath, sizeof acPath, "%s", pcInputName);
  } else {
    snprintf(acPath, sizeof acPath, "%s\\%s", g_pFileSys != nullptr ? g_pFileSys->GibRoot() : "ide0:",
             pcInputName);
  }
  FILE* pFile = vx::fopen(acPath, bText ? "r" : "rb");
  if (pFile == nullptr) return ERR_CSPLINE_FILE;
  // Read into a scratch area of the largest size: the arrays are made
  // for the count only once it is known to be allowed.
  std::unique_ptr<double[]> pdScratch = NewArray(kMaxPoints);
  S_Points pts;
  // Stays in force when the scratch area could not be made, and the file is still closed below.
  int32_t r = ERR_CSPLINE_NO_MEMORY;
  if (pdScratch) r = bText ? ReadText(pFile, &pts, pdScratch.get()) : ReadBinary(pFile, &pts, pdScratch.get());
  fclose(pFile);
  if (r != 0) return r;
  if (pts.lCount < 3 || pts.lCount > kMaxPoints) return ERR_CSPLINE_POINTS;

  const int32_t n = pts.lCount;
  // All five are made before the old arrays go: if one fails, the object keeps its earlier points
  // and the new arrays free themselves.
  std::unique_ptr<double[]> ap[5] = {NewArray(n), NewArray(n), NewArray(n), NewArray(n), NewArray(n)};
  for (const auto& p : ap)
    if (!p) return ERR_CSPLINE_NO_MEMORY;
  memcpy(ap[0].get(), pdScratch.get(), sizeof(double) * n);
  FreeArrays();
  m_pdY = ap[0].release();
  m_pdA = ap[1].release();
  m_pdB = ap[2].release();
  m_pdC = ap[3].release();
  m_pdD = ap[4].release();
  m_lHeaderWord = pts.lHeaderWord;
  m_lSplineType = pts.lType;
  m_dStartSlope = pts.dStartSlope;
  m_dEndSlope = pts.dEndSlope;
  // Number of intervals and also the index of the last point: 5 points give 4.
  m_lM = n - 1;
  return 0;
}

int32_t CL_CSpline2::CSplineKo() {
  const int32_t m = m_lM;
  if (m_pdY == nullptr || m < 2) return ERR_CSPLINE_POINTS;
  if (m_lSplineType < 0 || m_lSplineType > 2) return ERR_CSPLINE_TYPE;
  // The right side becomes the second derivatives M_0 … M_m; b, c and d
  // hold the diagonals until the coefficients replace them.
  std::unique_ptr<double[]> pdM = NewArray(m + 1), pdCol = NewArray(m + 1), pdRow = NewArray(m + 1);
  if (!pdM || !pdCol || !pdRow) return ERR_CSPLINE_NO_MEMORY;
  const double* y = m_pdY;
  double* pdSub = m_pdB;
  double* pdDiag = m_pdC;
  double* pdSup = m_pdD;
  double* pdRhs = pdM.get();
  const double h = 1.0 / m;
  auto delta = [y](int32_t i) { return y[i + 1] - y[i]; };
  // Row i asks for equal slopes on both sides of point i, scaled so that the diagonal is 2.
  // Example with type 0 and y = 0, 1, 0: h is 0.5, the right side 3 * (-1 - 1) / 0.25 = -24, and
  // M_1 = -12.
  for (int32_t i = 1; i < m; ++i) {
    pdSub[i] = 0.5;
    pdDiag[i] = 2.0;
    pdSup[i] = 0.5;
    pdRhs[i] = 3.0 * (delta(i) - delta(i - 1)) / (h * h);
  }
  int32_t r;
  if (m_lSplineType == 2) {
    // M_0 = M_m; the row of point m wraps around to M_1.
    pdSub[m] = 0.5;
    pdDiag[m] = 2.0;
    pdSup[m] = 0.5;
    pdRhs[m] = 3.0 * (delta(0) - delta(m - 1)) / (h * h);
    // The unknowns are M_1 to M_m, hence the shift by one; M_0 is copied from M_m afterwards for
    // the first interval.
    r = CSplineSolveCyclic(m, pdSub + 1, pdDiag + 1, pdSup + 1, pdRhs + 1, pdCol.get(), pdRow.get(), m_dEpsilon);
    pdRhs[0] = pdRhs[m];
  } else {
    pdSub[0] = 0.0;
    pdSup[m] = 0.0;
    pdDiag[0] = pdDiag[m] = 2.0;
    if (m_lSplineType == 0) {
      // Type 0: both end rows read 2 * M = 0, so the curvature vanishes at the ends.
      pdSup[0] = pdSub[m] = 0.0;
      pdRhs[0] = pdRhs[m] = 0.0;
    } else {
      // Type 1: the end rows make the first and last slopes equal to the two read from the file.
      pdSup[0] = pdSub[m] = 1.0;
      pdRhs[0] = 6.0 * (delta(0) / h - m_dStartSlope) / h;
      pdRhs[m] = 6.0 * (m_dEndSlope - delta(m - 1) / h) / h;
    }
    r = CSplineSolveTridiag(m + 1, pdSub, pdDiag, pdSup, pdRhs, m_dEpsilon);
  }
  if (r != 0) return r;

  const double* M = pdRhs;
  // Overwrites the diagonals, which the solver no longer needs; M lies in its own array. In the
  // example above interval 0 gets a = 0, b = 2 + 1 = 3, c = 0 and d = -12 / 3 = -4, and at its end
  // 3 * 0.5 - 4 * 0.125 = 1 meets the next point.
  for (int32_t i = 0; i < m; ++i) {
    m_pdA[i] = y[i];
    m_pdB[i] = delta(i) / h - h * (2.0 * M[i] + M[i + 1]) / 6.0;
    m_pdC[i] = M[i] / 2.0;
    m_pdD[i] = (M[i + 1] - M[i]) / (6.0 * h);
  }
  return 0;
}

int32_t CL_CSpline2::writeCSplineOutDat(char* pcOutputName) {
  // Shows only that points were read, not that the coefficients have been computed.
  if (m_pdY == nullptr) return ERR_CSPLINE_POINTS;
  return CSplineWriteFile(pcOutputName, m_lHeaderWord, m_lM + 1, m_pdA, m_pdB, m_pdC, m_pdD, false);
}
