// The coefficient-file loader on arbitrary file contents. Properties: the
// result is the one a plain parse of the bytes predicts; the file is
// closed whatever the result; a refused file (also one with a coefficient
// that is no finite number) leaves the profile empty; a loaded one holds
// the file's coefficients and evaluates inside its arrays for every
// position, also one that is not a number.
#include <dirent.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "ProfilAnwender.h"
#include "card.h"

namespace {

std::string g_sDir, g_sFile;

void Check(bool ok) {
  if (!ok) abort();
}

int OpenFiles() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

int32_t Word(const uint8_t* p) {
  int32_t l;
  memcpy(&l, p, 4);
  return l;
}

// What the loader must answer, from the bytes alone.
int32_t Expected(const uint8_t* d, size_t size, size_t* pAt) {
  // The line: through the first line feed, at most 64 characters; it
  // counts up to its first zero byte.
  const size_t lMax = size < 64 ? size : 64;
  size_t lLine = lMax, at = lMax;
  for (size_t i = 0; i < lMax; ++i)
    if (d[i] == '\n') {
      lLine = i;
      at = i + 1;
      break;
    }
  for (size_t i = 0; i < lLine; ++i)
    if (d[i] == 0) lLine = i;
  if (lLine != 63) return -5;
  if (size < at + 8) return -7;
  const int32_t lN = Word(d + at + 4);
  if (lN < 2 || lN > 10000) return -6;
  *pAt = at + 8;
  const size_t end = at + 8 + 32 * static_cast<size_t>(lN - 1);
  if (size < end + 4 || Word(d + end) != kProfilAnwenderEndMark) return -7;
  for (size_t i = at + 8; i < end; i += 8) {
    double dValue;
    memcpy(&dValue, d + i, 8);
    if (!std::isfinite(dValue)) return -6;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/talo4-profilfuzz-XXXXXX";
  Check(mkdtemp(tmpl) != nullptr);
  Check(host::cardSetRoot(tmpl));
  g_sDir = tmpl;
  g_sFile = g_sDir + "/F.QVK";
  atexit([] {
    remove(g_sFile.c_str());
    remove(g_sDir.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_sFile.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
  FILE* f = fopen(g_sFile.c_str(), "wb");
  Check(f != nullptr);
  Check(size == 0 || fwrite(data, size, 1, f) == 1);
  fclose(f);

  size_t at = 0;
  const int32_t lExpected = Expected(data, size, &at);
  const int lOpen = OpenFiles();
  CL_ProfilAnwender p;
  char acPath[] = "ide0:\\f.qvk";
  const int32_t lResult = p.LoadProfilAnwender(acPath);
  Check(OpenFiles() == lOpen);
  Check(lResult == lExpected || lResult == ERR_PROFIL_NO_MEMORY);

  double y = 0.5;
  if (lResult != 0) {
    Check(p.m_pdY0 == nullptr && p.m_lNumberOfPoints == 0);
    Check(p.Compute(0.5, &y) == ERR_PROFIL_NOT_READY && y == 0.5);
    return 0;
  }
  const int32_t lN = p.m_lNumberOfPoints;
  Check(lN == Word(data + at - 4));
  Check(strlen(p.m_acHeader) == 63 && memcmp(p.m_acHeader, data, 63) == 0);
  double* apY[4] = {p.m_pdY0, p.m_pdY1, p.m_pdY2, p.m_pdY3};
  for (int32_t k = 0; k < lN - 1; ++k)
    for (int i = 0; i < 4; ++i) Check(memcmp(&apY[i][k], data + at + 32 * k + 8 * i, 8) == 0);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (double x : {-inf, -1.0, 0.0, nan, 1e-300, 0.3, 0.5, 0.9999999999999999, 1.0, 7.0, inf}) {
    Check(p.Compute(x, &y) == 0);
    if (!(x > 0.0)) Check(memcmp(&y, &p.m_pdY0[0], 8) == 0);
  }
  return 0;
}
