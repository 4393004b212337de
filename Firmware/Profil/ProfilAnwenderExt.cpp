#include "ProfilAnwenderExt.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "ProfilAnwender.h"
#include "taskLib.h"

namespace {

void FreeArrays(double* const (&apArrays)[5]) {
  for (double* p : apArrays) delete[] p;
}

}  // namespace

CL_ProfilAnwenderExt::CL_ProfilAnwenderExt() { strncpy(m_szProfilName, "anwenderext", sizeof m_szProfilName - 1); }

CL_ProfilAnwenderExt::~CL_ProfilAnwenderExt() { FreeArrays({m_pdX, m_pdA, m_pdB, m_pdC, m_pdD}); }

int32_t CL_ProfilAnwenderExt::SetMembers(int32_t lN, double* pdX, double* pdA, double* pdB, double* pdC, double* pdD) {
  if (lN < 1 || !pdA || !pdB || !pdC || !pdD) return ERR_PROFIL_BAD_MEMBERS;
  double dRange = 0.0;
  if (pdX) {
    dRange = pdX[lN] - pdX[0];
    if (!(dRange > 0.0)) return ERR_PROFIL_BAD_MEMBERS;
  }
  const size_t n = static_cast<size_t>(lN);
  std::unique_ptr<double[]> apNew[5];
  if (pdX) apNew[0].reset(new (std::nothrow) double[n + 1]);
  const double* apSource[5] = {pdX, pdA, pdB, pdC, pdD};
  for (int i = 1; i < 5; ++i) apNew[i].reset(new (std::nothrow) double[n]);
  for (int i = 0; i < 5; ++i)
    if (apSource[i] && !apNew[i]) return ERR_PROFIL_BAD_MEMBERS;
  for (int i = 1; i < 5; ++i) memcpy(apNew[i].get(), apSource[i], n * sizeof(double));
  if (pdX)
    for (size_t i = 0; i <= n; ++i) apNew[0][i] = (pdX[i] - pdX[0]) / dRange;
  // As for a coefficient file: a value that is no finite number would
  // hand the cams NaN or infinite positions.
  for (int i = 0; i < 5; ++i)
    if (apNew[i])
      for (size_t k = 0; k < (i == 0 ? n + 1 : n); ++k)
        if (!std::isfinite(apNew[i][k])) return ERR_PROFIL_BAD_MEMBERS;

  // The real-time task evaluates without a lock: it sees the old set or
  // the new one, never a mix.
  double* const apOld[5] = {m_pdX, m_pdA, m_pdB, m_pdC, m_pdD};
  taskLock();
  m_lN = lN;
  m_bEquiDistantX = pdX == nullptr;
  m_pdX = apNew[0].release();
  m_pdA = apNew[1].release();
  m_pdB = apNew[2].release();
  m_pdC = apNew[3].release();
  m_pdD = apNew[4].release();
  taskUnlock();
  FreeArrays(apOld);
  return 0;
}

int32_t CL_ProfilAnwenderExt::Compute(double dX, double* pdY) {
  if (m_pdA == nullptr) return ERR_PROFIL_NOT_READY;
  const int32_t n = m_lN;
  int32_t k = 0;
  double t = 0.0;
  if (m_bEquiDistantX) {
    // Not a number evaluates as the start: truncating it has no defined
    // interval.
    if (!(dX > 0.0)) {
      *pdY = m_pdA[0];
      return 0;
    }
    if (dX >= 1.0) {
      k = n - 1;
      t = 1.0 - static_cast<double>(k) / n;
    } else {
      k = static_cast<int32_t>(dX * n);
      if (k > n - 1) k = n - 1;
      t = dX - static_cast<double>(k) / n;
    }
  } else if (dX <= m_pdX[0]) {
    k = 0;
    t = 0.0;
  } else if (dX >= m_pdX[n]) {
    k = n - 1;
    t = m_pdX[n] - m_pdX[n - 1];
  } else {
    // Indexes stay in [0, n]: halving them unsigned is exact and short.
    uint32_t lo = 0, hi = static_cast<uint32_t>(n);
    int lSteps = 0;
    while (hi - lo >= 2 && lSteps < kMaxBisectionSteps) {
      const uint32_t mid = (lo + hi) >> 1;
      if (m_pdX[mid] > dX)
        hi = mid;
      else
        lo = mid;
      ++lSteps;
    }
    if (hi - lo < 2) {
      k = static_cast<int32_t>(lo);
      t = dX - m_pdX[lo];
    }
  }
  *pdY = ((m_pdD[k] * t + m_pdC[k]) * t + m_pdB[k]) * t + m_pdA[k];
  return 0;
}
