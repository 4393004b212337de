#pragma once
// A cam profile read from a profile coefficient file on the card: N
// points dividing [0, 1] into N - 1 equal intervals, each a cubic
// polynomial in t, the distance from the interval's start.
//
// File layout, little-endian:
//   0    64 bytes   header line: 63 characters and a line feed
//   64   int32      header word (kept, not used)
//   68   int32      N, 2 to 10000
//   72   N - 1 records of four doubles: a0, a1, a2, a3 of each interval
//   ...  int32      end mark 0x5A5A5A5A

#include "Profil.h"

constexpr int32_t kProfilAnwenderMaxPoints = 10000;
constexpr int32_t kProfilAnwenderEndMark = 0x5A5A5A5A;
constexpr int kProfilAnwenderHeaderLength = 63;

// Results of the loader.
constexpr int32_t ERR_PROFIL_NO_MEMORY = -3;
constexpr int32_t ERR_PROFIL_FILE_OPEN = -4;
constexpr int32_t ERR_PROFIL_FILE_HEADER = -5;
constexpr int32_t ERR_PROFIL_FILE_POINTS = -6;
constexpr int32_t ERR_PROFIL_FILE_END_MARK = -7;
constexpr int32_t ERR_PROFIL_FILE_READ = -8;
// Coefficients refused by a spline profile.
constexpr int32_t ERR_PROFIL_BAD_MEMBERS = -3;
// An evaluation before the profile has its coefficients.
constexpr int32_t ERR_PROFIL_NOT_READY = -30;

class CL_ProfilAnwender : public CL_Profil {
 public:
  CL_ProfilAnwender();
  ~CL_ProfilAnwender() override;

  // -30 until a file has been loaded.
  int32_t Compute(double dX, double* pdY) override;
  void SetProfilLambda(double) override {}
  void ShowProfilLambda(double&) override {}
  // Reads the file at the full path; 0, or -3 to -8 (-6 also for a
  // coefficient that is not finite). The file is closed on every path,
  // and a refused file leaves the profile as it was.
  int32_t LoadProfilAnwender(char* pcPath) override;

  double* m_pdY0 = nullptr;  // a0 .. a3 of every interval; N elements,
  double* m_pdY1 = nullptr;  // the last one unused
  double* m_pdY2 = nullptr;
  double* m_pdY3 = nullptr;
  char m_acHeader[65] = {};
  int32_t m_lHeaderWord = 0;
  int32_t m_lNumberOfPoints = 0;
  int32_t m_lEndMark = 0;
};
