#pragma once
// Reading an axis's record of its last IEC call in the axis tests, and
// the checks their tables run after a call.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Axis.h"

namespace axistest {

inline std::string LastCall(CL_Axis* p) {
  const char* pc = p->GetLastIecPouName();
  return pc != nullptr ? pc : "";
}
inline int32_t LastInt(CL_Axis* p) {
  int32_t l = 0;
  std::memcpy(&l, p->GetLastIecPouReturn(), sizeof l);
  return l;
}
// Before a call: a marker no operation records.
inline void MarkRecords(const std::vector<CL_Axis*>& v) {
  for (CL_Axis* p : v) p->SetLastIecPou("none", nullptr, 0);
}
// A check that the axis recorded pcName with l.
inline std::function<void()> Recorded(CL_Axis* p, const char* pcName, int32_t l) {
  return [=] {
    EXPECT_EQ(LastCall(p), pcName);
    if (LastCall(p) == pcName) { EXPECT_EQ(LastInt(p), l); }
  };
}
// A check that no axis recorded a call since the marker.
inline std::function<void()> NothingRecorded(std::vector<CL_Axis*> v) {
  return [v] {
    for (CL_Axis* p : v) EXPECT_EQ(LastCall(p), "none");
  };
}

}  // namespace axistest
