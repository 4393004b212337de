#pragma once
// The bit layout of an encoder terminal's registers for input n (1 to 3):
// decoders of its status bytes and builders of its control words. A
// builder sets or clears the input's bit in the given copy and returns
// the bit's mask, so the service channel's read-modify-write changes that
// bit only. An n outside 1 to 3 decodes false and builds mask 0.

#include <cstdint>

class CL_TolbusProtocol {
 public:
  static bool GetEnc1PowerOk(uint8_t ucStatus1, int32_t n);
  // Always false for input 3.
  static bool GetEnc1SinCosDetected(uint8_t ucStatus1, int32_t n);
  static bool GetEnc1TrackError(uint8_t ucStatus1, int32_t n);
  static bool GetEnc1ZeroTrack(uint8_t ucStatus2, int32_t n);
  static bool GetEnc1Activ(uint16_t uwContr, int32_t n);
  // Status register 3: the A/D converter of input n failed.
  static bool GetEnc1ADConverterError(uint16_t uwStatus3, int32_t n);

  static uint16_t SetEnc1IncActiv(uint16_t& ruwContr, bool b, int32_t n);
  // Type 0 clears; input 3 has no type bit.
  static uint16_t SetEnc1IncType(uint16_t& ruwContr, int32_t lType, int32_t n);
  static uint16_t SetEnc1IncZeroTrackActiv(uint16_t& ruwContr, bool b, int32_t n);
  static uint16_t SetEnc1IncTrackErrorActiv(uint16_t& ruwContr, bool b, int32_t n);
  // The zero-track control word is inverted: true clears, false sets.
  static uint8_t SetEnc1ZeroTrackContr(uint8_t& rucContr, bool b, int32_t n);
  // The position-synchronisation bit of channel 1 or 2 in a copy of the
  // position-gathering register (bit 0, 1); 0xFF and the copy unchanged
  // for another channel.
  static uint8_t SetEnc1PosSync(uint8_t& rucGathering, bool b, int32_t n);
  // The incremental output's bits of the in/out control word: the output
  // on, input 2 copied to the output, the output counted on input 3.
  static uint16_t SetEnc1IncOutActiv(uint16_t& ruwContr, bool b);
  static uint16_t SetEnc1IncIn2ToIncOut(uint16_t& ruwContr, bool b);
  static uint16_t SetEnc1IncOutToIncIn3(uint16_t& ruwContr, bool b);
};
