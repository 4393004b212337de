#pragma once
// The firmware's seams: hook pointers and provider links that stay null
// until the manager providing them exists. Each owner lists its seams
// with the provider's name and subsystem, so the shell can show which
// are set and tests can clear them all in one go.

#include <cstddef>
#include <span>

struct S_GlobalSeam {
  const char* pcName;      // "CL_Owner::m_pfnHook"
  const char* pcProvider;  // who sets it
  int lSubsystem;          // the provider's subsystem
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

// One seam: the static pointer cls::member, set by provider.
#define GLOBAL_SEAM(cls, member, provider, subsystem)                                  \
  S_GlobalSeam{#cls "::" #member, provider, subsystem, &GlobalSeamIsSet<&cls::member>, \
               &GlobalSeamClear<&cls::member>}

using GlobalSeamList = std::span<const S_GlobalSeam>;

// Nulls every seam of the list (tests).
void GlobalSeamsClear(GlobalSeamList seams);
// One line per seam: name, "set" or "null", provider and subsystem.
void GlobalSeamsShow(GlobalSeamList seams);
