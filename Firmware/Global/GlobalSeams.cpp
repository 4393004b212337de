#include "GlobalSeams.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

// Weak: a test binary without any seam has no such section.
extern "C" const S_GlobalSeam* const __start_talo4_seams[] __attribute__((weak));
extern "C" const S_GlobalSeam* const __stop_talo4_seams[] __attribute__((weak));

extern "C" const S_GlobalSeamLink* const __start_talo4_seam_links[] __attribute__((weak));
extern "C" const S_GlobalSeamLink* const __stop_talo4_seam_links[] __attribute__((weak));

GlobalSeamList GlobalSeamsAll() {
  if (__start_talo4_seams == nullptr || +__stop_talo4_seams <= +__start_talo4_seams) return {};
  return {__start_talo4_seams, static_cast<size_t>(__stop_talo4_seams - __start_talo4_seams)};
}

GlobalSeamLinkList GlobalSeamLinksAll() {
  if (__start_talo4_seam_links == nullptr || +__stop_talo4_seam_links <= +__start_talo4_seam_links) return {};
  return {__start_talo4_seam_links, static_cast<size_t>(__stop_talo4_seam_links - __start_talo4_seam_links)};
}

void GlobalSeamsClear(GlobalSeamList seams) {
  for (const S_GlobalSeam* s : seams) s->pfnClear();
}

void GlobalSeamsClearOwner(const char* pcOwner) {
  const size_t n = strlen(pcOwner);
  for (const S_GlobalSeam* s : GlobalSeamsAll())
    if (strncmp(s->pcName, pcOwner, n) == 0 && strncmp(s->pcName + n, "::", 2) == 0) s->pfnClear();
}

namespace {

const char* NeedText(E_SeamNeed e) {
  switch (e) {
    case E_SeamNeed::AtBootEnd:
      return "AtBootEnd";
    case E_SeamNeed::WhenProviderBuilt:
      return "WhenProviderBuilt";
    case E_SeamNeed::HasDefault:
      return "HasDefault";
  }
  return "?";
}

}  // namespace

void GlobalSeamsShow(GlobalSeamList seams) {
  std::vector<const S_GlobalSeam*> v(seams.begin(), seams.end());
  std::sort(v.begin(), v.end(),
            [](const S_GlobalSeam* a, const S_GlobalSeam* b) { return strcmp(a->pcName, b->pcName) < 0; });
  for (const S_GlobalSeam* s : v) {
    printf("%-64s %-4s %-17s %s (%d)", s->pcName, s->pfnIsSet() ? "set" : "null", NeedText(s->eNeed), s->pcProvider,
           s->lSubsystem);
    if (s->pcDefault != nullptr) printf(", default %s", s->pcDefault);
    printf("\n");
  }
}

namespace {

// The first link made while the image started that names the seam.
const S_GlobalSeamLink* LinkOf(const S_GlobalSeam* s, GlobalSeamLinkList links) {
  for (const S_GlobalSeamLink* l : links)
    if (l != nullptr && strcmp(l->pcName, s->pcName) == 0) return l;
  return nullptr;
}

}  // namespace

int GlobalSeamsCheckBootEnd(GlobalSeamList seams, void (*pfnReport)(const char* pcLine), GlobalSeamLinkList links) {
  int lMissing = 0;
  char ac[256];
  for (const S_GlobalSeam* s : seams) {
    if (s->pfnIsSet()) continue;
    const S_GlobalSeamLink* pLink = LinkOf(s, links);
    if (s->eNeed == E_SeamNeed::WhenProviderBuilt && pLink == nullptr) continue;
    lMissing++;
    if (pLink != nullptr)
      snprintf(ac, sizeof ac, "unlinked seam %s: provider %s (%d), linked at %s:%d", s->pcName, s->pcProvider,
               s->lSubsystem, pLink->pcFile, pLink->lLine);
    else
      snprintf(ac, sizeof ac, "unlinked seam %s: provider %s (%d)", s->pcName, s->pcProvider, s->lSubsystem);
    pfnReport(ac);
  }
  if (lMissing > 0) {
    snprintf(ac, sizeof ac, "%d unlinked seams at the boot's end", lMissing);
    pfnReport(ac);
  }
  return lMissing;
}

// A test image replaces it to leave a seam of its choice unlinked; the
// image itself leaves every seam as the boot linked it.
__attribute__((weak)) void GlobalSeamsBeforeBootEndCheck() {}

int GlobalSeamsCheckImageAtBootEnd(void (*pfnReport)(const char* pcLine)) {
  GlobalSeamsBeforeBootEndCheck();
  return GlobalSeamsCheckBootEnd(GlobalSeamsAll(), pfnReport, GlobalSeamLinksAll());
}
