#include "CSpline.h"

#include <cmath>
#include <cstdio>

#include "CSplineFile.h"
#include "CSplineSolve.h"
#include "FileSys.h"
#include "card.h"

bool g_bTaskLock = true;

int32_t CL_CSpline::CSpline(char* pcInputName, char* pcOutputName) {
  int32_t r = readCSplineInDat(pcInputName);
  if (r == 0) r = CSplineKo();
  if (r == 0) r = writeCSplineOutDat(pcOutputName);
  return r;
}

int32_t CL_CSpline::readCSplineInDat(char* pcInputName) {
  if (pcInputName == nullptr) return ERR_CSPLINE_FILE;
  char acPath[CL_FileSys::kPathChars];
  CL_FileSys::PrepareFileName(pcInputName, ".DAT", acPath, sizeof acPath);
  FILE* pFile = vx::fopen(acPath, "rb");
  if (pFile == nullptr) return ERR_CSPLINE_FILE;

  int32_t r = 0;
  int32_t alWords[2] = {};
  double adSlopes[2] = {};
  if (fread(alWords, sizeof alWords, 1, pFile) != 1) r = ERR_CSPLINE_FILE;
  if (r == 0 && alWords[1] != 1) r = ERR_CSPLINE_TYPE;
  if (r == 0 && fread(adSlopes, sizeof adSlopes, 1, pFile) != 1) r = ERR_CSPLINE_FILE;
  if (r == 0 && !(std::isfinite(adSlopes[0]) && std::isfinite(adSlopes[1]))) r = ERR_CSPLINE_FILE;
  int32_t lCount = 0;
  if (r == 0) {
    // Stored only while the work area has room; counted to the end, so
    // that a longer file is refused instead of written past the arrays.
    double d;
    while (r == 0 && fread(&d, sizeof d, 1, pFile) == 1) {
      // As in a text file: an infinity or NaN would be carried into every
      // coefficient and give a file no profile loads.
      if (!std::isfinite(d)) r = ERR_CSPLINE_FILE;
      if (lCount < kMaxPoints) m_adY[lCount] = d;
      ++lCount;
    }
    if (ferror(pFile)) r = ERR_CSPLINE_FILE;
  }
  CSplineClose(pFile, g_bTaskLock);
  if (r != 0) return r;

  m_lHeaderWord = alWords[0];
  m_lSplineType = alWords[1];
  if (lCount < 3 || lCount > kMaxPoints) return ERR_CSPLINE_POINTS;
  m_lN = lCount;
  for (int32_t i = 0; i < m_lN; ++i) m_adX[i] = static_cast<double>(i) / (m_lN - 1);
  m_adB[0] = adSlopes[0];
  m_adB[m_lN - 1] = adSlopes[1];
  return 0;
}

int32_t CL_CSpline::CSplineKo() {
  if (m_lSplineType != 1) return ERR_CSPLINE_TYPE;
  if (m_lN <= 2 || m_lN > kMaxPoints) return ERR_CSPLINE_POINTS;
  const int32_t n = m_lN;
  const double h = 1.0 / (n - 1);
  // Unknowns: the slopes at points 1 … n − 2 (from 0). a, c and d hold
  // the three diagonals until the coefficients replace them; the right
  // side and then the solution sit in b.
  const int32_t lRows = n - 2;
  double* pdSub = m_adA + 1;
  double* pdDiag = m_adC + 1;
  double* pdSup = m_adD + 1;
  double* pdRhs = m_adB + 1;
  for (int32_t k = 0; k < lRows; ++k) {
    const int32_t i = k + 1;
    pdSub[k] = 1.0 / h;
    pdDiag[k] = 4.0 / h;
    pdSup[k] = 1.0 / h;
    pdRhs[k] = 3.0 * (m_adY[i + 1] - m_adY[i - 1]) / (h * h);
  }
  pdRhs[0] -= m_adB[0] / h;
  pdRhs[lRows - 1] -= m_adB[n - 1] / h;
  const int32_t r = CSplineSolveTridiag(lRows, pdSub, pdDiag, pdSup, pdRhs, m_dEpsilon);
  if (r != 0) return r;

  for (int32_t i = 0; i < n - 1; ++i) {
    const double dD = (m_adY[i + 1] - m_adY[i]) / h;
    m_adA[i] = m_adY[i];
    m_adC[i] = (3.0 * dD - 2.0 * m_adB[i] - m_adB[i + 1]) / h;
    m_adD[i] = (m_adB[i] + m_adB[i + 1] - 2.0 * dD) / (h * h);
  }
  return 0;
}

int32_t CL_CSpline::writeCSplineOutDat(char* pcOutputName) {
  return CSplineWriteFile(pcOutputName, m_lHeaderWord, m_lN, m_adA, m_adB, m_adC, m_adD, g_bTaskLock);
}
