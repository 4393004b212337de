#pragma once
// The write methods of the six parameters whose writes reach a setter of
// the input. Each parameter registers itself as the instance of its own
// write method.

#include <cstdint>

#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"

class CL_IncIn;

class CL_IncInParEnable : public CL_Kel7BoolPar {
 public:
  CL_IncInParEnable(CL_IncIn* pIncIn, int lLogAdr);
  int32_t SchreibePar(void* pBuffer);
  CL_IncIn* m_pIncIn;
};

class CL_IncInParFeedConstant : public CL_Kel7FloatPar {
 public:
  CL_IncInParFeedConstant(CL_IncIn* pIncIn, int lLogAdr);
  // -103, nothing changed, outside 0.01 to 1000000.0.
  int32_t SchreibePar1(void* pBuffer);
  CL_IncIn* m_pIncIn;
};

class CL_IncInParDirection : public CL_Kel7BoolPar {
 public:
  CL_IncInParDirection(CL_IncIn* pIncIn, int lLogAdr);
  int32_t SchreibePar(void* pBuffer);
  CL_IncIn* m_pIncIn;
};

class CL_IncInParCheckOff : public CL_Kel7BoolPar {
 public:
  CL_IncInParCheckOff(CL_IncIn* pIncIn, int lLogAdr);
  int32_t SchreibePar(void* pBuffer);
  CL_IncIn* m_pIncIn;
};

class CL_IncInParResolution : public CL_Kel7Int32Par {
 public:
  CL_IncInParResolution(CL_IncIn* pIncIn, int lLogAdr);
  // -103, nothing changed, outside 10 to 250000.
  int32_t SchreibePar(void* pBuffer);
  CL_IncIn* m_pIncIn;
};

class CL_IncInParZeroTrackStart : public CL_Kel7BoolPar {
 public:
  CL_IncInParZeroTrackStart(CL_IncIn* pIncIn, int lLogAdr);
  int32_t SchreibePar(void* pBuffer);
  CL_IncIn* m_pIncIn;
};
