#include "ObjVerwTyp.h"

// Weak: an image without type records has no such section.
extern "C" const S_ObjVerwTyp* const __start_talo4_objverw_types[] __attribute__((weak));
extern "C" const S_ObjVerwTyp* const __stop_talo4_objverw_types[] __attribute__((weak));

std::span<const S_ObjVerwTyp* const> ObjVerwTypen() {
  if (__start_talo4_objverw_types == nullptr || +__stop_talo4_objverw_types <= +__start_talo4_objverw_types) return {};
  return {__start_talo4_objverw_types, static_cast<size_t>(__stop_talo4_objverw_types - __start_talo4_objverw_types)};
}

const S_ObjVerwTyp* ObjVerwTypVonCode(uint32_t ulTypeCode) {
  for (const S_ObjVerwTyp* p : ObjVerwTypen())
    if (p != nullptr && p->ulTypeCode == ulTypeCode) return p;
  return nullptr;
}
