#pragma once
// An incremental input on a counter word of the test: the hardware
// operations are recorded, the zero track is what the test says.

#include <cstdint>

#include "IncIn.h"
#include "Kel7LogicalAddress.h"

class TestIncIn final : public CL_IncIn {
 public:
  TestIncIn() : CL_IncIn(S_LogicalAddress{0x8027, 0, 0}) {}
  int32_t SetCheckOff(bool b) override {
    m_bCheckOff = b;
    m_nCheckOff++;
    return 0;
  }
  int32_t SetCheckOffZeroTrack(bool b) override {
    m_bCheckOffZeroTrack = b;
    m_nCheckOffZeroTrack++;
    return 0;
  }
  int32_t SetZeroTrackStart(bool b) override {
    m_bZeroTrackStart = b;
    if (!b) {
      m_bZeroTrackDetected = 0;
      m_ucOldStatusZeroTrak = 0;
    }
    return 0;
  }
  bool GetZeroTrackDetected() override {
    if (m_bIndex) m_bZeroTrackDetected = 1;
    return m_bZeroTrackDetected != 0;
  }

  bool m_bIndex = false;
  int m_nCheckOff = 0;
  int m_nCheckOffZeroTrack = 0;
};
