#pragma once
// The board's own records behind Board.h; only Platform/board includes
// this.

#include <cstdint>
#include <string>
#include <vector>

#include "Board.h"

struct Board::Region {
  uintptr_t begin;
  uint32_t bytes;
  RegionKind kind;
  const char* name;
  SimDevice* chip;  // Registers only
};

struct Board::Window {
  uintptr_t base;
  uint32_t bytes;
  bool fileMapped;  // the NVRAM file
  std::string label;  // "10ee:0302 BAR1"
  std::vector<Region> regions;  // sorted by begin; gaps answer nobody
};

struct Board::PciFunction {
  const PciFunctionEntry* entry;
  uint8_t cfg[256];
  uint32_t barBase[6];  // host address of the window, 0 when not implemented
  uint32_t barBytes[6];
};

struct Board::PortRange {
  uint16_t base;
  uint16_t count;
  SimDevice* chip;
};
