#include "AppTestUtil.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>

#include "SysCpuHandling.h"
#include "kernelHost.h"
#include "lowmem.h"

namespace apptest {

namespace {
struct Built {
  appbuild::AppDesc desc;
  appbuild::Image img;
};
Built& Get(const std::string& name) {
  static std::map<std::string, Built> s_built;
  auto it = s_built.find(name);
  if (it != s_built.end()) return it->second;
  Built& b = s_built[name];
  std::string err;
  EXPECT_TRUE(appbuild::LoadDesc(appbuild::ExamplePath(name), &b.desc, &err)) << err;
  EXPECT_TRUE(appbuild::Build(b.desc, {}, &b.img, &err)) << err;
  return b;
}
}  // namespace

const appbuild::Image& Example(const std::string& name) { return Get(name).img; }
const appbuild::AppDesc& ExampleDesc(const std::string& name) { return Get(name).desc; }

TempDir::TempDir() {
  char tmpl[] = "/tmp/appbuild_test.XXXXXX";
  EXPECT_NE(nullptr, mkdtemp(tmpl));
  path = tmpl;
}
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

const Tag* Tag::Find(uint32_t want) const {
  for (const Tag& k : kids)
    if (k.id == want) return &k;
  return nullptr;
}

static bool Mbui(const uint8_t*& p, const uint8_t* end, uint32_t* v) {
  *v = 0;
  for (int i = 0; i < 5; i++) {
    if (p >= end) return false;
    uint8_t b = *p++;
    *v |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) return true;
  }
  return false;
}

bool ReadTags(const uint8_t* p, size_t n, std::vector<Tag>* pOut, size_t base) {
  const uint8_t* start = p;
  const uint8_t* end = p + n;
  while (p < end) {
    if ((p - start) % 4 != 0) return false;   // every tag starts aligned
    Tag t;
    uint32_t len;
    if (!Mbui(p, end, &t.id) || !Mbui(p, end, &len) || len > static_cast<size_t>(end - p)) return false;
    t.offset = static_cast<uint32_t>(base + (p - start));
    if (t.id & 0x80) {
      if (!ReadTags(p, len, &t.kids, t.offset)) return false;
    } else {
      t.data.assign(p, p + len);
    }
    p += len;
    pOut->push_back(std::move(t));
  }
  return true;
}

static uint32_t A32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
static RTS_VOID_FCTPTR Fn(uint32_t a) { return reinterpret_cast<RTS_VOID_FCTPTR>(static_cast<uintptr_t>(a)); }
static void DoNothing(void*) {}

LoadedApp::LoadedApp(const appbuild::Image& img, IecFn (*resolve)(const std::string& name)) : img_(img) {
  table_ = static_cast<uint32_t*>(lowmem::allocPages(4096));
  for (const appbuild::Area& a : img.areas) {
    size_t n = (a.size + 4095) / 4096 * 4096;
    auto* p = static_cast<uint8_t*>(lowmem::allocPages(n));
    memcpy(p, a.bytes.data(), a.bytes.size());
    base_[a.index] = p;
    size_[a.index] = n;
    table_[a.index] = A32(p);
    table_[10 + a.index] = A32(p) - a.link;  // the differences of a link table
    if (a.type & appbuild::kAreaCode) {
      lowmem::protectExec(p, n, true);
      host::iecCodeAreaRegister(p, n);
    }
  }
  for (const appbuild::LinkedExternal& e : img.externals) {
    IecFn pf = resolve(e.desc.name);
    *At<uint32_t>(e.cell) = A32(reinterpret_cast<void*>(pf != nullptr ? pf : DoNothing));
  }
}

LoadedApp::~LoadedApp() {
  for (const appbuild::Area& a : img_.areas) {
    if (a.type & appbuild::kAreaCode) {
      host::iecCodeAreaUnregister(base_[a.index]);
      lowmem::protectExec(base_[a.index], size_[a.index], false);
    }
    lowmem::freePages(base_[a.index], size_[a.index]);
  }
  lowmem::freePages(table_, 4096);
}

uint8_t* LoadedApp::SymAddress(const std::string& name) {
  auto it = img_.symbols.find(name);
  EXPECT_NE(img_.symbols.end(), it) << name;
  return it == img_.symbols.end() ? nullptr : At(it->second);
}

void LoadedApp::Relocate(bool bLinkTable) {
  uint32_t block[4] = {A32(table_), 0x03010000, A32(bLinkTable ? table_ + 10 : table_), 0};
  ASSERT_EQ(ERR_OK, SysCpuCallIecFuncWithParams(Fn(A32(At(img_.relocate))), block, 16));
}

void LoadedApp::CallCell(uint32_t cell, void* block, int size) {
  ASSERT_NE(0u, cell);
  uint32_t ulEntry = *reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(cell));
  ASSERT_NE(0u, ulEntry);
  ASSERT_EQ(ERR_OK, SysCpuCallIecFuncWithParams(Fn(ulEntry), block, size));
}

void LoadedApp::Ready(bool bLinkTable) {
  Relocate(bLinkTable);
  InitAndSetup();
}

void LoadedApp::InitAndSetup() {
  uint32_t retain = 0;
  CallCell(A32(At(*img_.globalInit)), &retain, 4);
  uint32_t none = 0;
  CallCell(A32(At(*img_.last)), &none, 4);
}

}  // namespace apptest
