/*
 * Supplies what the cam profiles share: default answers for operations a kind does not support,
 * the type bits, and the scaling of a normalised curve into a three-range frame. A law sets its
 * name and slope through SetUpLaw and changes its shape through StoreLambda and StoreCurve; each
 * stores its input first and then has CalcScalCoefficients derive the coefficients. These are
 * published together under the task lock, because ComputeInFrame reads them without taking it.
 * Until they have been calculated once they are zero, and ComputeInFrame gives 0 for a finite
 * curve. Tracing depends on the global debug switch and does not affect results.
 */
#include "Profil.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "GlobalDebug.h"
#include "ProfilContr.h"
#include "taskLib.h"

namespace {

constexpr int kDebugModule = 55;
constexpr int kDebugLevel = 5;
constexpr int kDebugMask = static_cast<int>(0x80000000u);

}  // namespace

// The counter lives in the profile table, so a profile built while no table exists is simply not
// counted.
CL_Profil::CL_Profil() {
  if (g_pProfilContr) ++g_pProfilContr->m_lInstanzZaehler;
}

CL_Profil::~CL_Profil() {
  if (g_pProfilContr) --g_pProfilContr->m_lInstanzZaehler;
}

int32_t CL_Profil::SetProfilKoeff(double, double, double, double, double) { return ERR_PROFIL_NOT_SUPPORTED; }

int32_t CL_Profil::LoadProfilSegById(int32_t*, __talProfilSegId*, __taProfilSegPar*) {
  return ERR_PROFIL_NOT_SUPPORTED;
}

int32_t CL_Profil::LoadProfilSegByName(int32_t*, __tasProfileSegName*, __taProfilSegPar*) {
  return ERR_PROFIL_NOT_SUPPORTED;
}

int32_t CL_Profil::ProfilSegSetData(int32_t*, __taProfilSegPar*) { return ERR_PROFIL_NOT_SUPPORTED; }

int32_t CL_Profil::ProfilSegDeleteAll() { return ERR_PROFIL_NOT_SUPPORTED; }

int32_t CL_Profil::ProfilSegFreeAll() { return ERR_PROFIL_NOT_SUPPORTED; }

int32_t CL_Profil::Show(bool) {
  printf("m_lProfileType = %d\n", static_cast<int>(m_lProfileType));
  const struct {
    const char* pcName;
    double dValue;
  } fields[] = {{"m_dLambda", m_dLambda}, {"m_dCurve", m_dCurve}, {"m_dCv", m_dCv},   {"m_dXlim1", m_dXlim1},
                {"m_dXlim3", m_dXlim3},   {"m_dC11", m_dC11},     {"m_dC12", m_dC12}, {"m_dC21", m_dC21},
                {"m_dC22", m_dC22},       {"m_dC31", m_dC31},     {"m_dC32", m_dC32}, {"m_dC33", m_dC33},
                {"m_dC34", m_dC34}};
  for (const auto& f : fields) printf("%s = %.15g\n", f.pcName, f.dValue);
  return 0;
}

int32_t CL_Profil::SetProfilC(double) { return ERR_PROFIL_NOT_SUPPORTED; }

int32_t CL_Profil::SetProfilParam(int32_t, int32_t, double*, double*, double*, double*, double*, double*, double*) {
  return ERR_PROFIL_NOT_SUPPORTED;
}

int32_t CL_Profil::SetMembers(int32_t, double*, double*, double*, double*, double*) { return ERR_PROFIL_NOT_SUPPORTED; }

// Example with lambda 0.5, C 0.5 and slope 2: the limits are 0.25 and 0.75, N is 1.5, and the
// middle line is 4/3 * x - 1/6. For a curve with f(0.5) = 0.5, the first range ends at 1/3 * 0.5 =
// 1/6, where the line begins, and the third starts at 5/6, where it ends. With C = 1, N is 1
// whatever the slope.
int32_t CL_Profil::CalcScalCoefficients() {
  const double l = m_dLambda, C = m_dCurve, V = m_dCv;
  const double dXlim1 = l * C;
  const double Q = (1.0 - l) * C;
  const double dXlim3 = 1.0 - Q;
  const double N = (1.0 - C) * V + C;
  // Written as a negated comparison so that NaN is caught as well. C = 0 with slope 0 gives N = 0,
  // which would otherwise divide by zero.
  if (!(N > 0.0)) {
    taskLock();
    m_dXlim1 = dXlim1;
    m_dXlim3 = dXlim3;
    taskUnlock();
    return -1;
  }
  const double dC11 = 2.0 * dXlim1 / N;
  // With lambda or C at 0 the first range shrinks to x = 0. The factor 0 avoids 0 times infinity
  // there, and dC11 is 0 too, so the result is 0.
  const double dC12 = dXlim1 > 0.0 ? 0.5 / dXlim1 : 0.0;
  const double dC21 = (1.0 - V) * dXlim1 / N;
  const double dC22 = V / N;
  const double dC31 = ((2.0 * l - 1.0) * C + (1.0 - C) * V) / N;
  const double dC32 = 2.0 * Q / N;
  // Q is 0 when lambda is 1 or C is 0. The third range is then only x = 1, where dC32 is 0 and
  // dC31 is 1, so the profile still ends at 1.
  const double dC33 = Q > 0.0 ? 0.5 / Q : 1.0;
  const double dC34 = Q > 0.0 ? 0.5 * (2.0 * Q - 1.0) / Q : 0.0;
  // One set: the real-time task evaluates without a lock of its own.
  taskLock();
  m_dXlim1 = dXlim1;
  m_dXlim3 = dXlim3;
  m_dC11 = dC11;
  m_dC12 = dC12;
  m_dC21 = dC21;
  m_dC22 = dC22;
  m_dC31 = dC31;
  m_dC32 = dC32;
  m_dC33 = dC33;
  m_dC34 = dC34;
  taskUnlock();
  return 0;
}

int32_t CL_Profil::GetProfileType() {
  taskLock();
  const int32_t lType = m_lProfileType;
  taskUnlock();
  return lType;
}

void CL_Profil::SetProfileNotDeletable() {
  taskLock();
  // Adds the bit to those already set; the lock keeps another task from changing the word between
  // the read and the write.
  m_lProfileType |= PROFIL_TYPE_NOT_DELETABLE;
  taskUnlock();
}

void CL_Profil::SetProfileDeletable() { m_lProfileType &= ~PROFIL_TYPE_NOT_DELETABLE; }

void CL_Profil::SetSingleProfileSegmentOnly() {
  taskLock();
  // Assigns the whole word, so the bit for a single profile is dropped.
  m_lProfileType = PROFIL_TYPE_SEGMENT_ONLY | PROFIL_TYPE_NOT_DELETABLE;
  taskUnlock();
}

void CL_Profil::SetProfileSegmentedProfileByName() {
  taskLock();
  // This assignment also clears the not-deletable bit, so a profile to be protected must be marked
  // after this call. The same holds for the variant by id.
  m_lProfileType = PROFIL_TYPE_SEG_BY_NAME;
  taskUnlock();
}

void CL_Profil::SetProfileSegmentedProfileById() {
  taskLock();
  m_lProfileType = PROFIL_TYPE_SEG_BY_ID;
  taskUnlock();
}

void CL_Profil::SetUpLaw(const char* pcName, double dCv, int lTraceModule, const char* pcFunction) {
  TraceLaw(true, lTraceModule, pcFunction);
  // Copies at most 24 characters; the last byte of the zero-initialised array is not written and
  // ends the name.
  strncpy(m_szProfilName, pcName, sizeof m_szProfilName - 1);
  m_dCv = dCv;
  CalcScalCoefficients();
  TraceLaw(false, lTraceModule, pcFunction);
}

void CL_Profil::StoreLambda(double dLambda, int lTraceModule, const char* pcFunction) {
  TraceLaw(true, lTraceModule, pcFunction);
  m_dLambda = dLambda;
  CalcScalCoefficients();
  TraceLaw(false, lTraceModule, pcFunction);
}

int32_t CL_Profil::StoreCurve(double dCurve, int lTraceModule, const char* pcFunction) {
  TraceLaw(true, lTraceModule, pcFunction);
  m_dCurve = dCurve;
  CalcScalCoefficients();
  TraceLaw(false, lTraceModule, pcFunction);
  return 0;
}

void CL_Profil::TraceLaw(bool bEntry, int lTraceModule, const char* pcFunction) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugModule, lTraceModule, kDebugLevel, kDebugMask, __LINE__, "%s %s\n",
                            bEntry ? "ENTRY" : "EXIT ", pcFunction);
}

bool CL_Profil::AllFinite(std::initializer_list<double> values) {
  // An empty list counts as finite.
  for (double d : values)
    if (!std::isfinite(d)) return false;
  return true;
}

void CL_Profil::TraceLine(int lTraceModule, const char* pcFormat, ...) {
  // Tested before formatting, so a disabled trace costs only this comparison.
  if (!CL_GlobalDebug::m_bGlobalDebug) return;
  char acLine[256];
  va_list args;
  va_start(args, pcFormat);
  vsnprintf(acLine, sizeof acLine, pcFormat, args);
  va_end(args);
  // The finished text, cut to 255 characters, is passed as an argument and not as the format, so a
  // percent sign in it is not interpreted again.
  CL_GlobalDebug::InsertM(kDebugModule, lTraceModule, kDebugLevel, kDebugMask, __LINE__, "%s", acLine);
}

// The first range feeds the curve inputs from 0 to 0.5 and the third from 0.5 to 1, so one curve
// serves both ends with its turning point at 0.5. When C is 1 the limits meet and the middle line
// is not used.
int32_t CL_Profil::ComputeInFrame(double dX, double* pdY, double (*pfnCurve)(double)) const {
  if (dX < 0.0) dX = 0.0;
  if (dX > 1.0) dX = 1.0;
  if (dX <= m_dXlim1)
    *pdY = m_dC11 * pfnCurve(dX * m_dC12);
  else if (dX >= m_dXlim3)
    *pdY = m_dC32 * pfnCurve(dX * m_dC33 + m_dC34) + m_dC31;
  else
    *pdY = m_dC22 * dX + m_dC21;
  return 0;
}
