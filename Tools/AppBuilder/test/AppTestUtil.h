#pragma once
// Shared by the builder's tests: the example applications, built once
// per test binary, and a tag tree read by an independent minimal reader.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AppBuilder.h"

namespace apptest {

// The example of that name (folder and description share it), built once.
const appbuild::Image& Example(const std::string& name);
const appbuild::AppDesc& ExampleDesc(const std::string& name);

struct Tag {
  uint32_t id = 0;
  uint32_t offset = 0;   // of the content, from the document start
  std::vector<uint8_t> data;
  std::vector<Tag> kids;
  const Tag* Find(uint32_t want) const;
};
// Containers are the ids with bit 7 of the value set. False on a fault.
bool ReadTags(const uint8_t* p, size_t n, std::vector<Tag>* pOut, size_t base = 0);

// A folder of its own for one test, removed at its end: test binaries of
// several worktrees may run at once.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
};

inline uint32_t U32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace apptest
