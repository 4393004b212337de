#include "RWCollectable.h"

#include <map>
#include <mutex>

namespace {

std::mutex& creatorLock() {
  static std::mutex s_lock;
  return s_lock;
}

// Built on first use: creators register from static objects of any file.
std::map<RWClassID, RWUserCreator>& creators() {
  static std::map<RWClassID, RWUserCreator> s_creators;
  return s_creators;
}

}  // namespace

RWCollectable::~RWCollectable() = default;

bool RWFactoryAddCreator(RWClassID id, RWUserCreator pfnCreator) {
  if (pfnCreator == nullptr) return false;
  std::lock_guard<std::mutex> g(creatorLock());
  return creators().emplace(id, pfnCreator).second;
}

void RWFactoryRemoveCreator(RWClassID id) {
  std::lock_guard<std::mutex> g(creatorLock());
  creators().erase(id);
}

RWCollectable* RWFactoryCreate(RWClassID id) {
  RWUserCreator pfn = nullptr;
  {
    std::lock_guard<std::mutex> g(creatorLock());
    auto it = creators().find(id);
    if (it != creators().end()) pfn = it->second;
  }
  return pfn != nullptr ? pfn() : nullptr;
}
