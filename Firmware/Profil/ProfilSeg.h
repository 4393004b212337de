#pragma once
// A cam profile that chains up to 32 profiles of the profile table: the
// master range [0, 1] is cut into consecutive segments, each served by
// one member evaluated on its own [0, 1] and scaled and shifted by the
// segment's factor and offset. Built from profiles already in the table
// (by id: the members stay independent) or from names it loads itself
// (by name: the members are its own, marked segment-only, and go with
// it).

#include "Profil.h"

// Refusals of the segmented profile.
constexpr int32_t ERR_PROFIL_SEG_LIMIT = -9;   // a start below the previous one or above its end
constexpr int32_t ERR_PROFIL_SEG_COUNT = -10;  // count outside 1..32, or not the number of segments

class CL_ProfilSeg : public CL_Profil {
 public:
  CL_ProfilSeg();
  ~CL_ProfilSeg() override;

  // Evaluates the member of the segment x lies in (x clamped to [0, 1])
  // inside the member's evaluation bracket. -30 or -1 (y untouched) when
  // the member's entry refuses; otherwise the member's result.
  int32_t Compute(double dX, double* pdY) override;
  void SetProfilLambda(double) override {}
  void ShowProfilLambda(double&) override {}
  int32_t LoadProfilAnwender(char*) override { return ERR_PROFIL_NOT_SUPPORTED; }
  // 0, -10 (count), -1 (an id that names no profile of the table) or -9.
  int32_t LoadProfilSegById(int32_t* plCount, __talProfilSegId* palIds, __taProfilSegPar* paPar) override;
  // 0, -10, -9, or the result of the first member that failed to load
  // (the members loaded before it are deleted again).
  int32_t LoadProfilSegByName(int32_t* plCount, __tasProfileSegName* pasNames, __taProfilSegPar* paPar) override;
  // Replaces the parameters of every segment as one set, or none: 0,
  // -10, -9, or the refusal (-30, -1) of the first member whose access
  // bracket cannot be opened.
  int32_t ProfilSegSetData(int32_t* plCount, __taProfilSegPar* paPar) override;
  // Deletes the members, last first; each is tried. 0, or the result of
  // the failed deletion with the lowest segment index.
  int32_t ProfilSegDeleteAll() override;
  // Makes every member still in the table deletable again. 0.
  int32_t ProfilSegFreeAll() override;
  // With bAll, the segment count and the base dump; then one line per
  // segment from its member's table entry.
  int32_t Show(bool bAll) override;

  int32_t m_lNoOfSeg = -1;  // index of the last segment; -1 until loaded
  int32_t m_lProfilId[kProfilMaxSegments] = {};
  __tProfilSegPar m_aSegPar[kProfilMaxSegments] = {};

 private:
  // Tests a new set of starts against each other and [0, 1]; 0 or -9.
  static int32_t TestLimits(int32_t lCount, const __tProfilSegPar* pPar);
  // Takes a tested set, announced in the trace.
  void TakeLimits(int32_t lCount, const __tProfilSegPar* pPar);
};
