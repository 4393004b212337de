#pragma once
// A collectable pair of signed 32-bit values, class id 12209.

#include <cstdint>

#include "RWCollectable.h"

#define CLASSID_GLOBAL_COLLECTABLE_TWO_INT32 12209

class CL_GlobalCollectableTwoInt32 : public RWCollectable {
 public:
  CL_GlobalCollectableTwoInt32() = default;
  CL_GlobalCollectableTwoInt32(int32_t lFirst, int32_t lSecond) : m_lFirst(lFirst), m_lSecond(lSecond) {}

  RWClassID isA() const override;
  RWCollectable* newSpecies() const override;
  RWCollectable* copy() const override;
  // -3 when the other is no pair; else the other's comparison with this
  // pair's values.
  int compareTo(const RWCollectable* pOther) const override;
  bool isEqual(const RWCollectable* pOther) const override;
  unsigned hash() const override;

  // 0 when both equal; -1 when the first is below a or the second below b;
  // 1 otherwise.
  int compareTo(int32_t a, int32_t b) const;

  int32_t GetFirst() const { return m_lFirst; }
  int32_t GetSecond() const { return m_lSecond; }

 private:
  int32_t m_lFirst = 0;
  int32_t m_lSecond = 0;
};
