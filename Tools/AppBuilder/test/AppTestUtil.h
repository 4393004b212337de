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

// An application laid out as a download lays it out: each area in low
// memory, the code area executable and known as IEC code, each
// external's cell filled with what resolve names (null: a function that
// does nothing). Runs in a layer task.
class LoadedApp {
 public:
  typedef void (*IecFn)(void*);
  LoadedApp(const appbuild::Image& img, IecFn (*resolve)(const std::string& name));
  ~LoadedApp();
  LoadedApp(const LoadedApp&) = delete;
  LoadedApp& operator=(const LoadedApp&) = delete;
  template <class T = uint8_t>
  T* At(const appbuild::Ref& r) {
    return reinterpret_cast<T*>(base_[r.area] + r.offset);
  }
  // A linked symbol of the image (null, and a failed expectation, when
  // there is none).
  template <class T = uint8_t>
  T* Sym(const std::string& name) {
    return reinterpret_cast<T*>(SymAddress(name));
  }
  // The relocation routine with the 16-byte block of the finish: the
  // link table's differences, or the area pointers themselves.
  void Relocate(bool bLinkTable);
  // A function whose entry a 32-bit cell holds, through the IEC call.
  static void CallCell(uint32_t cell, void* block, int size);
  // Relocated, initialised and its tasks set up, as a download ends.
  void Ready(bool bLinkTable = true);
  void InitAndSetup();

 private:
  uint8_t* SymAddress(const std::string& name);
  const appbuild::Image& img_;
  std::map<int, uint8_t*> base_;
  std::map<int, size_t> size_;
  uint32_t* table_ = nullptr;  // ten area pointers, then ten differences
};

inline uint32_t U32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace apptest
