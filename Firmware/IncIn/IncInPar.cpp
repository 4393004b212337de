#include "IncInPar.h"

#include <cstring>

#include "IncIn.h"

namespace {
const Kel7ParMethode kNone = nullptr;
bool Byte(const void* pBuffer) { return *static_cast<const uint8_t*>(pBuffer) != 0; }
}  // namespace

CL_IncInParEnable::CL_IncInParEnable(CL_IncIn* pIncIn, int lLogAdr)
    : CL_Kel7BoolPar(true, lLogAdr, "EF", "Enable", pIncIn, &pIncIn->m_bEnable, kNone,
                     Kel7Methode(&CL_IncInParEnable::SchreibePar), nullptr, this),
      m_pIncIn(pIncIn) {}

int32_t CL_IncInParEnable::SchreibePar(void* pBuffer) {
  m_pIncIn->SetEnable(Byte(pBuffer));
  return 0;
}

CL_IncInParFeedConstant::CL_IncInParFeedConstant(CL_IncIn* pIncIn, int lLogAdr)
    : CL_Kel7FloatPar(0.01f, 1000000.0f, 360.0f, lLogAdr, "EF", "FeedConstant", pIncIn, &pIncIn->m_fFeedConstant,
                      kNone, Kel7Methode(&CL_IncInParFeedConstant::SchreibePar1), nullptr, this),
      m_pIncIn(pIncIn) {}

int32_t CL_IncInParFeedConstant::SchreibePar1(void* pBuffer) {
  float f;
  std::memcpy(&f, pBuffer, sizeof f);
  // A refused value must say so: the caller would otherwise believe a
  // feed constant that the input does not use. NaN fails both sides.
  if (!(f >= 0.01f && f <= 1000000.0f)) return -103;
  return m_pIncIn->SetFeedConstant(f);
}

CL_IncInParDirection::CL_IncInParDirection(CL_IncIn* pIncIn, int lLogAdr)
    : CL_Kel7BoolPar(true, lLogAdr, "EF", "Direction", pIncIn, &pIncIn->m_bDirection, kNone,
                     Kel7Methode(&CL_IncInParDirection::SchreibePar), nullptr, this),
      m_pIncIn(pIncIn) {}

int32_t CL_IncInParDirection::SchreibePar(void* pBuffer) { return m_pIncIn->SetDirection(Byte(pBuffer)); }

CL_IncInParCheckOff::CL_IncInParCheckOff(CL_IncIn* pIncIn, int lLogAdr)
    : CL_Kel7BoolPar(false, lLogAdr, "EF", "CheckOff", pIncIn, &pIncIn->m_bCheckOff, kNone,
                     Kel7Methode(&CL_IncInParCheckOff::SchreibePar), nullptr, this),
      m_pIncIn(pIncIn) {}

int32_t CL_IncInParCheckOff::SchreibePar(void* pBuffer) {
  m_pIncIn->SetCheckOff(Byte(pBuffer));
  return 0;
}

CL_IncInParResolution::CL_IncInParResolution(CL_IncIn* pIncIn, int lLogAdr)
    : CL_Kel7Int32Par(10, 250000, 8192, lLogAdr, "EF", "Resolution", pIncIn, &pIncIn->m_lResolution, kNone,
                      Kel7Methode(&CL_IncInParResolution::SchreibePar), nullptr, this),
      m_pIncIn(pIncIn) {}

int32_t CL_IncInParResolution::SchreibePar(void* pBuffer) {
  int32_t l;
  std::memcpy(&l, pBuffer, sizeof l);
  if (l < 10 || l > 250000) return -103;
  return m_pIncIn->SetResolution(l);
}

CL_IncInParZeroTrackStart::CL_IncInParZeroTrackStart(CL_IncIn* pIncIn, int lLogAdr)
    : CL_Kel7BoolPar(false, lLogAdr, "EF", "ZeroTrackStart", pIncIn, &pIncIn->m_bZeroTrackStart, kNone,
                     Kel7Methode(&CL_IncInParZeroTrackStart::SchreibePar), nullptr, this),
      m_pIncIn(pIncIn) {}

int32_t CL_IncInParZeroTrackStart::SchreibePar(void* pBuffer) {
  m_pIncIn->SetZeroTrackStart(Byte(pBuffer));
  return 0;
}
