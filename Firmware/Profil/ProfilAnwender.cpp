#include "ProfilAnwender.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "card.h"
#include "taskLib.h"

namespace {

struct FileCloser {
  void operator()(FILE* pFile) const { fclose(pFile); }
};

std::unique_ptr<double[]> NewArray(int32_t lCount) {
  return std::unique_ptr<double[]>(new (std::nothrow) double[lCount]());
}

}  // namespace

CL_ProfilAnwender::CL_ProfilAnwender() { strncpy(m_szProfilName, "profile_user", sizeof m_szProfilName - 1); }

CL_ProfilAnwender::~CL_ProfilAnwender() {
  delete[] m_pdY0;
  delete[] m_pdY1;
  delete[] m_pdY2;
  delete[] m_pdY3;
}

int32_t CL_ProfilAnwender::LoadProfilAnwender(char* pcPath) {
  if (pcPath == nullptr) return ERR_PROFIL_FILE_OPEN;
  std::unique_ptr<FILE, FileCloser> pFile(vx::fopen(pcPath, "rb"));
  if (!pFile) return ERR_PROFIL_FILE_OPEN;

  // The line feed ends the line; a carriage return before it counts as a
  // character, so a CR LF line is one too long.
  char acLine[kProfilAnwenderHeaderLength + 2] = {};
  if (fgets(acLine, sizeof acLine, pFile.get()) == nullptr) return ERR_PROFIL_FILE_HEADER;
  size_t len = strlen(acLine);
  if (len > 0 && acLine[len - 1] == '\n') acLine[--len] = '\0';
  if (len != static_cast<size_t>(kProfilAnwenderHeaderLength)) return ERR_PROFIL_FILE_HEADER;

  int32_t alWords[2] = {};
  if (fread(alWords, sizeof alWords, 1, pFile.get()) != 1) return ERR_PROFIL_FILE_END_MARK;
  const int32_t lHeaderWord = alWords[0], lN = alWords[1];
  // Fewer than two points hold no interval: the evaluation would index
  // before the arrays.
  if (lN < 2 || lN > kProfilAnwenderMaxPoints) return ERR_PROFIL_FILE_POINTS;

  std::unique_ptr<double[]> apY[4] = {NewArray(lN), NewArray(lN), NewArray(lN), NewArray(lN)};
  for (const auto& p : apY)
    if (!p) return ERR_PROFIL_NO_MEMORY;

  bool bShort = false;
  for (int32_t k = 0; k < lN - 1 && !bShort; ++k) {
    double adRecord[4];
    bShort = fread(adRecord, sizeof adRecord, 1, pFile.get()) != 1;
    for (int i = 0; i < 4 && !bShort; ++i) apY[i][k] = adRecord[i];
  }
  int32_t lEndMark = 0;
  if (bShort || fread(&lEndMark, sizeof lEndMark, 1, pFile.get()) != 1 || lEndMark != kProfilAnwenderEndMark)
    return ERR_PROFIL_FILE_END_MARK;
  if (ferror(pFile.get())) return ERR_PROFIL_FILE_READ;
  // A coefficient that is no finite number would hand the cams NaN or
  // infinity as a position with a result of 0.
  for (const auto& p : apY)
    for (int32_t k = 0; k < lN - 1; ++k)
      if (!std::isfinite(p[k])) return ERR_PROFIL_FILE_POINTS;

  double* apOld[4] = {m_pdY0, m_pdY1, m_pdY2, m_pdY3};
  taskLock();
  memcpy(m_acHeader, acLine, sizeof acLine);
  m_lHeaderWord = lHeaderWord;
  m_lNumberOfPoints = lN;
  m_lEndMark = lEndMark;
  m_pdY0 = apY[0].release();
  m_pdY1 = apY[1].release();
  m_pdY2 = apY[2].release();
  m_pdY3 = apY[3].release();
  taskUnlock();
  for (double* p : apOld) delete[] p;
  return 0;
}

int32_t CL_ProfilAnwender::Compute(double dX, double* pdY) {
  if (m_pdY0 == nullptr) return ERR_PROFIL_NOT_READY;
  // Not a number evaluates as the start: truncating it has no defined
  // interval.
  if (!(dX > 0.0)) {
    *pdY = m_pdY0[0];
    return 0;
  }
  const int32_t lIntervals = m_lNumberOfPoints - 1;
  int32_t k;
  double t;
  if (dX >= 1.0) {
    k = lIntervals - 1;
    t = 1.0 - static_cast<double>(k) / lIntervals;
  } else {
    k = static_cast<int32_t>(dX * lIntervals);
    if (k > lIntervals - 1) k = lIntervals - 1;  // x just below 1 may round up
    t = dX - static_cast<double>(k) / lIntervals;
  }
  *pdY = ((m_pdY3[k] * t + m_pdY2[k]) * t + m_pdY1[k]) * t + m_pdY0[k];
  return 0;
}
