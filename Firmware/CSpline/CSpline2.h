#pragma once
// Natural, clamped or periodic cubic spline through equally spaced cam
// points: reads a binary or text point file (header word, type 0, 1 or 2,
// the two end slopes, then up to 10000 values y on [0, 1]) and writes the
// profile coefficient file that the profile table loads as a user table
// profile. One object per call.

#include <cstdint>

class CL_CSpline2 {
 public:
  static constexpr int32_t kMaxPoints = 10000;

  ~CL_CSpline2();

  // Reads, solves and writes; the first non-zero result, else 0.
  int32_t CSpline(char* pcInputName, char* pcOutputName);

  // A name ending in ".asc" or ".ASC" is a text file (a bare one in the
  // card's root), any other the card path with ".DAT", read as binary.
  // Creates the five arrays. 0; -3 (no file, not readable, or a slope or
  // value that is no finite number), -4 (type),
  // -1 (fewer than 3 or more than 10000 values), -9 (no memory).
  int32_t readCSplineInDat(char* pcInputName);
  // The second derivatives, then the interval coefficients. 0, -4, -1,
  // -2 (a pivot below m_dEpsilon) or -9.
  int32_t CSplineKo();
  // 0, -8 (base name longer than 12: no file), or -3.
  int32_t writeCSplineOutDat(char* pcOutputName);

  double m_dEpsilon = 1e-5;
  int32_t m_lSplineType = 0;
  int32_t m_lHeaderWord = 0;
  int32_t m_lM = 0;  // intervals, n − 1
  double m_dStartSlope = 0.0;
  double m_dEndSlope = 0.0;
  // m + 1 values each, created by readCSplineInDat.
  double* m_pdY = nullptr;
  double* m_pdA = nullptr;
  double* m_pdB = nullptr;
  double* m_pdC = nullptr;
  double* m_pdD = nullptr;

 private:
  void FreeArrays();
};
