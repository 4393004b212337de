#pragma once
// A symbol configuration written in C++ for the tests: an instance with
// the method tables a compiled one has (word 0 the reference's offset,
// then one cell per method), its methods plain functions called through
// the IEC call, over a small node tree. It notes the names it is asked
// for and the list calls it gets.
#include <cstdint>
#include <string>
#include <vector>

#include "CmpStd.h"

namespace symcfg {

struct Node {
  std::string name;
  uint32_t parent = 0, child = 0, next = 0;
  uint32_t kind = 0, cls = 0, size = 0, rights = 1;
  uint8_t* addr = nullptr;
};

// The entry points a configuration can be registered through.
enum Kind { kPlain18, kPlain22, kPlain24, kBase };

class Cfg {
 public:
  // Node 1 is the root, named root.
  Cfg(const std::string& root, Kind kind);
  ~Cfg();
  Cfg(const Cfg&) = delete;
  Cfg& operator=(const Cfg&) = delete;
  // A child of parent (0: the root); returns the node handle.
  uint32_t Struct(uint32_t parent, const std::string& name);
  uint32_t Var(uint32_t parent, const std::string& name, uint32_t cls, uint32_t size, void* addr,
               uint32_t rights = 3);
  // The reference the registration function gets.
  uint32_t Ref() const;
  // Registers through the entry point of its kind: the handle (32 bits),
  // the result in *pResult.
  uint32_t Register(RTS_RESULT* pResult);
  RTS_RESULT Unregister(uint32_t h);

  std::vector<std::string> asked;   // names asked of GetNode/GetNode3
  std::vector<std::string> calls;   // "begin", "append <n>", "remove <n>", "end"
  bool bRefuse72 = false;           // the query for interface 72 answers 0
  bool bNoExt = false;              // no interface 79
  uint32_t typeDesc[11] = {};       // what GetTypeDesc fills (class in the low half of word 0)

  // Used by the methods.
  struct Inst;
  Inst* inst;
  std::vector<Node> nodes;
  Kind kind;
};

// The component's export of that name (null when none).
void* Export(const char* pszName);

}  // namespace symcfg
