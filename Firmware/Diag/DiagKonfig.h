#pragma once
// The default diagnosis code table and its texts: one entry per code
// 0 to 338. The manager copies the four columns at start and changes
// its copies at run time; the texts stay constant.

#include <cstdint>

constexpr int kDiagNumCodes = 339;
constexpr int kDiagMaxCode = kDiagNumCodes - 1;

struct S_DiagKonfig {
  int32_t lClass;          // 0 to 4
  int32_t lDisplayNumber;  // 8000 to 8978; 0 for an unused code
  int32_t lObjectClass;    // 1: the reporting object chooses the class
  int32_t lNoQuit;         // 1: a message of this code cannot be acknowledged
};

extern const S_DiagKonfig Konfig[kDiagNumCodes];
extern const char* const sTexteDeutsch[kDiagNumCodes];
extern const char* const sTexteEnglisch[kDiagNumCodes];
