#pragma once
// Position setting of a group of objects (encoders, drives) at once: an
// IEC program's request names up to eight objects with a mode and a
// value each; it is prepared into a job list of the objects found, which
// a cam job keeps until its master cam starts and applies it.

#include <cstdint>

#include "Kel7LogicalAddress.h"
#include "SetposBasis.h"
#include "seams.h"

// One entry of a request, as the IEC program lays it out (24 bytes).
struct __SetposInfo {
  S_LogicalAddress stEncoderId;
  int16_t SetPosMode;  // E_SetPosMode
  double Value;
};
static_assert(sizeof(__SetposInfo) == 24, "a request entry is 24 bytes");

struct __EncoderList {
  __SetposInfo Encoder[8];
};
static_assert(sizeof(__EncoderList) == 192, "a request is eight entries");

// A prepared request: the objects found (an entry may be empty), their
// modes and values, and the entries in use (1..8).
struct tSETPOS_JOB_LIST {
  CL_SetposBasis* pDevice[8];
  int16_t Mode[8];
  double Value[8];
  int32_t lCount;
};

class CL_Setpos {
 public:
  virtual ~CL_Setpos() = default;

  // Prepares lCount entries of the request into *pJob: 0; -3 a count
  // outside 1..8; -2 a mode above 8.
  static int32_t SetposGroupPrep(__EncoderList* pList, int32_t lCount, tSETPOS_JOB_LIST* pJob);

  // The preparation of the position-setting layer; until that layer is
  // built a default refuses every request as having no entries.
  static int32_t (*m_pfnSetposGroupPrep)(__EncoderList* pList, int32_t lCount, tSETPOS_JOB_LIST* pJob);
};
