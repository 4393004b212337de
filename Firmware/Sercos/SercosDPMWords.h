#pragma once
// The dual-port memory of the Sercos II ring master's chip, as the slaves
// see it: each slave has an AT and an MDT block in it. Every word access
// is checked against its block; a missing memory or an index past the
// block is reported on the block's error controller and the access is
// dropped (a read gives 0), never passed on to the memory.

#include <cstdint>

class CL_ErrorController;

// One slave's block: the memory, its first word there, its length in
// words and where its faults are reported.
struct S_SercosDPMBlock {
  uint16_t* m_puwDPM;
  uint32_t m_ulStart;
  uint32_t m_ulLength;
  CL_ErrorController* m_pErrorContr;
};

class CL_SercosDPMWords {
 public:
  static constexpr int kErrIndex = -475;

  static uint16_t Read(const S_SercosDPMBlock& rBlock, uint32_t ulIndex);
  static void Write(const S_SercosDPMBlock& rBlock, uint32_t ulIndex, uint16_t uwValue);
  // Writes ulCount words from puwWords into the block from ulFirst on;
  // nothing when any of them would lie past the block.
  static void WriteBlock(const S_SercosDPMBlock& rBlock, uint32_t ulFirst, const uint16_t* puwWords,
                         uint32_t ulCount);
  // The block's first word as an index in the whole memory; -1 without memory.
  static int32_t DPMBlockToIndex(const S_SercosDPMBlock& rBlock);
  // True when word ulIndex lies in the block; else reports it (with the
  // index when bShowIndex and there is memory) and gives false.
  static bool Check(const S_SercosDPMBlock& rBlock, uint32_t ulIndex, bool bShowIndex);
};

// The AT block of a slave: word 0 the header, word 7 the drive status
// word (bits 0 to 2 and 5 carry the service-channel status), word 8 the
// service info.
enum : uint32_t {
  SERCOS_AT_HEADER = 0,
  SERCOS_AT_STATUS = 7,
  SERCOS_AT_SERVICE_INFO = 8,
};
// AT header bits: address in bits 0..7.
enum : uint16_t {
  SERCOS_AT_HDR_DMA = 0x100,
  SERCOS_AT_HDR_DBUF = 0x200,
  SERCOS_AT_HDR_VAL = 0x400,
  SERCOS_AT_HDR_ACHK = 0x800,
  SERCOS_AT_HDR_TCHK = 0x1000,
  SERCOS_AT_HDR_RERR = 0x2000,
};
// In the MDT block a slave's drive control word lies at its data offset
// + 5 (bits 0 to 5 carry the service-channel control), its service info
// at + 6.
constexpr uint32_t SERCOS_MDT_CONTROL = 5;
constexpr uint32_t SERCOS_MDT_SERVICE_INFO = 6;
