#pragma once
// A drive value as the drive holds it (raw, factor, decimal exponent) and
// as the controller uses it (normalised: raw x factor x 10^-exponent).

#include <cstdint>

struct S_SercParameterUINT32 {
  uint32_t ulSerc3Value = 0;
  uint32_t ulFactor = 1;
  int32_t lExponent = 0;
  double dNormValue = 0.0;
};

struct S_SercParameterUINT16 {
  uint16_t uwSerc3Value = 0;
  uint32_t ulFactor = 1;
  int32_t lExponent = 0;
  double dNormValue = 0.0;
};
