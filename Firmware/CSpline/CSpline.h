#pragma once
// Clamped cubic spline through equally spaced cam points: reads a binary
// point file (header word, type 1, the two end slopes, then up to 361
// values y on [0, 1]) and writes the profile coefficient file that the
// profile table loads as a user table profile. One object per call; it
// keeps nothing between calls.

#include <cstdint>

// Streams of the point file calculator are closed and destroyed under the
// task lock while this is set; it is set from start-up.
extern bool g_bTaskLock;

class CL_CSpline {
 public:
  static constexpr int32_t kMaxPoints = 361;

  // Reads, solves and writes; the first non-zero result, else 0.
  int32_t CSpline(char* pcInputName, char* pcOutputName);

  // The card path of pcInputName with ".DAT". 0; -3 (no file, a header
  // cut short, or a slope or value that is no finite number), -4 (type
  // not 1), -1 (fewer than 3 or more than 361 values).
  int32_t readCSplineInDat(char* pcInputName);
  // The slopes at the inner points, then the interval coefficients. 0,
  // -4, -1, or -2 (a pivot below m_dEpsilon).
  int32_t CSplineKo();
  // 0, -8 (base name longer than 12: no file), or -3.
  int32_t writeCSplineOutDat(char* pcOutputName);

  double m_dEpsilon = 1e-5;
  int32_t m_lSplineType = 0;
  int32_t m_lHeaderWord = 0;
  int32_t m_lN = 0;
  double m_adX[kMaxPoints] = {};
  double m_adY[kMaxPoints] = {};
  double m_adA[kMaxPoints] = {};
  double m_adB[kMaxPoints] = {};  // b_1 and b_n hold the end slopes
  double m_adC[kMaxPoints] = {};
  double m_adD[kMaxPoints] = {};
};
