#include "AppTestUtil.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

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

}  // namespace apptest
