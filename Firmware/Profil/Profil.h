#pragma once
// The base of every cam profile: a map from a normalised master position
// to a normalised slave position. It holds the shape of a motion law (the
// curved share C and its asymmetry lambda), turns them into the
// coefficients of a three-range evaluation frame, and carries the name,
// the type bits and the two use counters the profile table keeps.
// Profiles are created, evaluated, changed and deleted only through the
// profile table; an operation a kind of profile does not support answers
// -20.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// IEC records of a segmented profile's segments (1 to 32).
struct __tProfilSegPar {
  double lrULimit;   // start of the segment on the normalised master axis
  double lrYOffset;  // added to the member's scaled result
  double lrYFactor;  // multiplies the member's result
};
static_assert(sizeof(__tProfilSegPar) == 24, "segment record is three doubles");
static_assert(offsetof(__tProfilSegPar, lrYFactor) == 16, "segment record order");
constexpr int kProfilMaxSegments = 32;
constexpr int kProfilSegNameSize = 21;  // 20 characters and the terminator
typedef __tProfilSegPar __taProfilSegPar[kProfilMaxSegments];
typedef int32_t __talProfilSegId[kProfilMaxSegments];
typedef char __tasProfileSegName[kProfilMaxSegments][kProfilSegNameSize];
static_assert(sizeof(__tasProfileSegName) == 32 * 21, "names at a stride of 21 bytes");

// Type bits of m_lProfileType.
constexpr int32_t PROFIL_TYPE_SINGLE = 1;
constexpr int32_t PROFIL_TYPE_SEG_BY_ID = 2;
constexpr int32_t PROFIL_TYPE_SEG_BY_NAME = 4;
constexpr int32_t PROFIL_TYPE_SEGMENT_ONLY = 8;
constexpr int32_t PROFIL_TYPE_NOT_DELETABLE = 16;

// The answer of an operation this kind of profile does not support.
constexpr int32_t ERR_PROFIL_NOT_SUPPORTED = -20;

class CL_Profil {
 public:
  // Counts itself in the profile table's live objects.
  CL_Profil();
  CL_Profil(const CL_Profil&) = delete;
  CL_Profil& operator=(const CL_Profil&) = delete;

  // The operations the profile table calls, in this order.
  virtual int32_t Compute(double dX, double* pdY) = 0;
  virtual void SetProfilLambda(double dLambda) = 0;
  virtual void ShowProfilLambda(double& dLambda) = 0;
  virtual int32_t LoadProfilAnwender(char* pcFileName) = 0;
  virtual int32_t SetProfilKoeff(double d0, double d1, double d2, double d3, double d4);
  virtual int32_t LoadProfilSegById(int32_t* plCount, __talProfilSegId* palIds, __taProfilSegPar* paPar);
  virtual int32_t LoadProfilSegByName(int32_t* plCount, __tasProfileSegName* pasNames, __taProfilSegPar* paPar);
  virtual int32_t ProfilSegSetData(int32_t* plCount, __taProfilSegPar* paPar);
  virtual int32_t ProfilSegDeleteAll();
  virtual int32_t ProfilSegFreeAll();
  // Prints the type bits, the shape, the limits and the coefficients.
  virtual int32_t Show(bool bAll);
  virtual int32_t SetProfilC(double dCurve);
  virtual int32_t SetProfilParam(int32_t lMirror, int32_t lParamCode, double* pd1, double* pd2, double* pd3,
                                 double* pd4, double* pd5, double* pd6, double* pd7);
  virtual int32_t SetMembers(int32_t lN, double* pdX, double* pdA, double* pdB, double* pdC, double* pdD);
  virtual ~CL_Profil();

  // Limits and coefficients from lambda, C and the law's slope. They are
  // computed aside and stored as one set under the task lock, so that an
  // evaluation never combines old and new coefficients. -1 (the limits
  // stored, the coefficients kept) when the scale's denominator is not
  // positive.
  int32_t CalcScalCoefficients();

  int32_t GetProfileType();
  void SetProfileNotDeletable();
  void SetProfileDeletable();
  void SetSingleProfileSegmentOnly();
  void SetProfileSegmentedProfileByName();
  void SetProfileSegmentedProfileById();

  double m_dLambda = 0.5;             // share of the curved range before the turning point
  double m_dCurve = 1.0;              // share of [0, 1] the curved parts take
  double m_dCv = 0.0;                 // the law's slope at its turning point
  double m_dXlim1 = 0.0;              // end of the first range
  double m_dXlim3 = 0.0;              // start of the third range
  double m_dC11 = 0.0, m_dC12 = 0.0;  // first range: output and input factor
  double m_dC21 = 0.0, m_dC22 = 0.0;  // middle range: offset and slope
  double m_dC31 = 0.0, m_dC32 = 0.0;  // third range: output offset and factor
  double m_dC33 = 0.0, m_dC34 = 0.0;  // third range: input factor and offset
  char m_szProfilName[25] = {};
  int32_t m_lComputeCount = 0;  // evaluations running through the table
  int32_t m_lAccessCount = 0;   // accesses held through the table
  int32_t m_lProfileType = PROFIL_TYPE_SINGLE;

 protected:
  // Steps of the laws with shape parameters, each with the ENTRY and EXIT
  // lines of the law's operation (its debug-log sub-module and signature)
  // while the global debug switch is on.
  // The law's name and slope, then its coefficients.
  void SetUpLaw(const char* pcName, double dCv, int lTraceModule, const char* pcFunction);
  void StoreLambda(double dLambda, int lTraceModule, const char* pcFunction);
  // Returns 0 whatever the coefficients report: the table has checked C.
  int32_t StoreCurve(double dCurve, int lTraceModule, const char* pcFunction);
  static void TraceLaw(bool bEntry, int lTraceModule, const char* pcFunction);
  // True when every value is a finite number: the laws with boundary values
  // take a parameter only when their curve stays finite with it.
  static bool AllFinite(std::initializer_list<double> values);
  // One formatted trace line of a law while the global debug switch is on.
  static void TraceLine(int lTraceModule, const char* pcFormat, ...) __attribute__((format(printf, 2, 3)));
  // The three-range frame around a normalised curve on [0, 1]; x outside
  // [0, 1] is clamped. Returns 0.
  int32_t ComputeInFrame(double dX, double* pdY, double (*pfnCurve)(double)) const;
};
