#pragma once
// Seams: hook pointers and provider links between modules. A seam is
// declared once, where its pointer is defined, with its provider, its
// subsystem and when it must be linked; the declaration puts a record in
// one linker section ("talo4_seams") that the firmware walks to list every
// seam of the image, to name each one the boot still needs and to reset
// them in tests. The provider links it with one line of its own, so grep
// finds every link. It lives in the host layer so that the runtime's
// components declare their seams the same way as the firmware, into the
// same section.

// When the seam must be linked: by the boot's end, only once its
// provider is built (a subsystem that may be missing from the image or
// the card, or a link made later than the boot), or never, because it
// starts linked to a default of its own (a test may put another in).
enum class E_SeamNeed { AtBootEnd, WhenProviderBuilt, HasDefault };

struct S_GlobalSeam {
  const char* pcName;      // "CL_Owner::m_pfnHook"
  const char* pcProvider;  // who sets it
  int lSubsystem;          // the provider's subsystem
  E_SeamNeed eNeed;
  const char* pcDefault;  // the default it starts with; nullptr for none
  bool (*pfnIsSet)();
  // Back to how the image starts: null, or the default.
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
template <auto* pp, auto pfDefault>
void GlobalSeamReset() {
  *pp = pfDefault;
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

// The section holds pointers to the records: the compiler may pad a
// record itself to a wider alignment.
#define GLOBAL_SEAM_RECORD(cls, member, provider, subsystem, need, defaultName, clear)                          \
  static constexpr S_GlobalSeam GLOBAL_SEAM_CAT(s_stGlobalSeam, __LINE__) = {                                   \
      #cls "::" #member, provider, subsystem, need, defaultName, &GlobalSeamIsSet<&cls::member>, clear};        \
  GLOBAL_SEAM_KEEP static const S_GlobalSeam* const GLOBAL_SEAM_CAT(s_pGlobalSeam, __LINE__) =                  \
      &GLOBAL_SEAM_CAT(s_stGlobalSeam, __LINE__)

// Defines the static pointer cls::member (null) and records it, at
// namespace scope of the owner's source.
#define GLOBAL_SEAM_DEFINE(cls, member, provider, subsystem, need) \
  decltype(cls::member) cls::member = nullptr;                     \
  GLOBAL_SEAM_RECORD(cls, member, provider, subsystem, need, nullptr, &GlobalSeamClear<&cls::member>)

// Defines cls::member linked to its default, a function of the image
// named by itself (no lambda: the record shows the name), and records
// it: the boot's end names it only when something left it null.
#define GLOBAL_SEAM_DEFINE_DEFAULT(cls, member, dflt, provider, subsystem)                \
  decltype(cls::member) cls::member = dflt;                                               \
  GLOBAL_SEAM_RECORD(cls, member, provider, subsystem, E_SeamNeed::HasDefault, #dflt,     \
                     (&GlobalSeamReset<&cls::member, static_cast<decltype(cls::member)>(dflt)>))

// A provider's link made while the image starts: its seam must be set
// by the boot's end whatever the seam's need says, since the provider is
// in the image. The records lie in their own section
// ("talo4_seam_links"); a link made in a function leaves a null there.
struct S_GlobalSeamLink {
  const char* pcName;  // "CL_Owner::m_pfnHook"
  const char* pcFile;  // the provider's source, without its folder
  int lLine;
  bool (*pfnIsSet)();
};

#if defined(__has_attribute) && __has_attribute(retain)
#define GLOBAL_SEAM_LINK_KEEP __attribute__((used, retain, section("talo4_seam_links")))
#else
#define GLOBAL_SEAM_LINK_KEEP __attribute__((used, section("talo4_seam_links")))
#endif

// Only at namespace scope does the compiler name no function: there the
// record is kept, in a function the section gets a null instead.
#define GLOBAL_SEAM_LINK_RECORD(cls, member)                                                              \
  static constexpr S_GlobalSeamLink GLOBAL_SEAM_CAT(s_stGlobalSeamLink, __LINE__) = {                       \
      #cls "::" #member, __FILE_NAME__, __LINE__, &GlobalSeamIsSet<&cls::member>};                          \
  GLOBAL_SEAM_LINK_KEEP static const S_GlobalSeamLink* const GLOBAL_SEAM_CAT(s_pGlobalSeamLink, __LINE__) = \
      __builtin_FUNCTION()[0] == '\0' ? &GLOBAL_SEAM_CAT(s_stGlobalSeamLink, __LINE__) : nullptr

// The provider's link of cls::member to fn (nullptr unlinks). In a
// function it links each time the line runs; at namespace scope once,
// while the image starts, and records where.
#define GLOBAL_SEAM_LINK(cls, member, ...)                                                                      \
  [[maybe_unused]] const bool GLOBAL_SEAM_CAT(bGlobalSeamLinked, __LINE__) = GlobalSeamSet(cls::member, __VA_ARGS__); \
  GLOBAL_SEAM_LINK_RECORD(cls, member)
