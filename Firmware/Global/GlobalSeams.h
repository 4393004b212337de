#pragma once
// The firmware's seams: hook pointers and provider links that stay null
// until the manager providing them exists. A seam is declared once, where
// its pointer is defined, with the provider's name, its subsystem and
// whether the boot must have linked it; the declaration puts a record in
// one linker section, so the shell lists every seam of the image, the
// boot's end names each one it still needs and tests clear them all.
// The provider links it with one line of its own, so grep finds every link.

#include <cstddef>
#include <span>

// When the seam must be linked: by the boot's end, or only once its
// provider is built (a subsystem that may be missing from the image or
// the card, or a link made later than the boot).
enum class E_SeamNeed { AtBootEnd, WhenProviderBuilt };

struct S_GlobalSeam {
  const char* pcName;      // "CL_Owner::m_pfnHook"
  const char* pcProvider;  // who sets it
  int lSubsystem;          // the provider's subsystem
  E_SeamNeed eNeed;
  bool (*pfnIsSet)();
  void (*pfnClear)();
};

template <auto* pp>
bool GlobalSeamIsSet() {
  return *pp != nullptr;
}
template <auto* pp>
void GlobalSeamClear() {
  *pp = nullptr;
}
template <class T, class F>
bool GlobalSeamSet(T& r, F&& fn) {
  r = fn;
  return true;
}

#define GLOBAL_SEAM_CAT2(a, b) a##b
#define GLOBAL_SEAM_CAT(a, b) GLOBAL_SEAM_CAT2(a, b)

// The linker keeps a record even where nothing else refers to it.
#if defined(__has_attribute) && __has_attribute(retain)
#define GLOBAL_SEAM_KEEP __attribute__((used, retain, section("talo4_seams")))
#else
#define GLOBAL_SEAM_KEEP __attribute__((used, section("talo4_seams")))
#endif

// Defines the static pointer cls::member (null) and records it, at
// namespace scope of the owner's source. The section holds pointers to
// the records: the compiler may pad a record itself to a wider alignment.
#define GLOBAL_SEAM_DEFINE(cls, member, provider, subsystem, need)                                                   \
  decltype(cls::member) cls::member = nullptr;                                                                       \
  static constexpr S_GlobalSeam GLOBAL_SEAM_CAT(s_stGlobalSeam, __LINE__) = {                                        \
      #cls "::" #member, provider, subsystem, need, &GlobalSeamIsSet<&cls::member>, &GlobalSeamClear<&cls::member>}; \
  GLOBAL_SEAM_KEEP static const S_GlobalSeam* const GLOBAL_SEAM_CAT(s_pGlobalSeam, __LINE__) =                       \
      &GLOBAL_SEAM_CAT(s_stGlobalSeam, __LINE__)

// The provider's link of cls::member to fn (nullptr unlinks). In a
// function it links each time the line runs; at namespace scope once,
// while the image starts.
#define GLOBAL_SEAM_LINK(cls, member, ...) \
  [[maybe_unused]] const bool GLOBAL_SEAM_CAT(bGlobalSeamLinked, __LINE__) = GlobalSeamSet(cls::member, __VA_ARGS__)

using GlobalSeamList = std::span<const S_GlobalSeam* const>;

// Every seam of the image, in link order.
GlobalSeamList GlobalSeamsAll();
// Nulls every seam of the list (tests).
void GlobalSeamsClear(GlobalSeamList seams);
// Nulls every seam of one owner ("CL_Owner") of the image (tests).
void GlobalSeamsClearOwner(const char* pcOwner);
// One line per seam, by name: name, "set" or "null", need, provider and
// subsystem.
void GlobalSeamsShow(GlobalSeamList seams);
// Reports each seam of the list that the boot must have linked and that
// is still null, one line each with name, provider and subsystem, then a
// count line; nothing when all are linked. Returns the count.
int GlobalSeamsCheckBootEnd(GlobalSeamList seams, void (*pfnReport)(const char* pcLine));
