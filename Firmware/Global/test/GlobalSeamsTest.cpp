// Seams: the declaration records each seam in the image's list, the link
// line fills it at either scope, a test puts an owner's seams back (null,
// or a seam's default), and the boot's end names each seam it needs, or
// that lost its default, that is still null.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlobalSeams.h"

namespace {

int One() { return 1; }
int Two() { return 2; }
int Four() { return 4; }

}  // namespace

// A small owner: one seam linked while the image starts, one the boot
// needs, one whose provider may be missing, one with a default.
struct CL_SeamsTestOwner {
  static int (*m_pfnStartLinked)();
  static int (*m_pfnNeeded)();
  static int (*m_pfnOptional)();
  static int (*m_pfnWithDefault)();
};

GLOBAL_SEAM_DEFINE(CL_SeamsTestOwner, m_pfnStartLinked, "test provider", 7, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SeamsTestOwner, m_pfnNeeded, "needed provider", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SeamsTestOwner, m_pfnOptional, "optional provider", 23, E_SeamNeed::WhenProviderBuilt);

GLOBAL_SEAM_DEFINE_DEFAULT(CL_SeamsTestOwner, m_pfnWithDefault, Four, "default provider", 11);

GLOBAL_SEAM_LINK(CL_SeamsTestOwner, m_pfnStartLinked, &One);

namespace {

const S_GlobalSeam* Find(const char* pcName) {
  for (const S_GlobalSeam* s : GlobalSeamsAll())
    if (std::string(s->pcName) == pcName) return s;
  return nullptr;
}

std::vector<std::string> s_vLines;
void Collect(const char* pcLine) { s_vLines.emplace_back(pcLine); }

void LinkNeeded() {
  GLOBAL_SEAM_LINK(CL_SeamsTestOwner, m_pfnNeeded, [] { return 3; });
}

TEST(GlobalSeams, EachDeclarationIsInTheImagesListOnce) {
  for (const char* pc :
       {"CL_SeamsTestOwner::m_pfnStartLinked", "CL_SeamsTestOwner::m_pfnNeeded", "CL_SeamsTestOwner::m_pfnOptional"}) {
    int n = 0;
    for (const S_GlobalSeam* s : GlobalSeamsAll()) n += std::string(s->pcName) == pc;
    EXPECT_EQ(n, 1) << pc;
  }
  const S_GlobalSeam* p = Find("CL_SeamsTestOwner::m_pfnOptional");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->pcProvider, "optional provider");
  EXPECT_EQ(p->lSubsystem, 23);
  EXPECT_EQ(p->eNeed, E_SeamNeed::WhenProviderBuilt);
  EXPECT_EQ(p->pcDefault, nullptr);
  p = Find("CL_SeamsTestOwner::m_pfnWithDefault");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->eNeed, E_SeamNeed::HasDefault);
  EXPECT_STREQ(p->pcDefault, "Four");
  EXPECT_STREQ(p->pcProvider, "default provider");
}

TEST(GlobalSeams, ASeamWithADefaultStartsAtItAndIsPutBackToIt) {
  ASSERT_EQ(CL_SeamsTestOwner::m_pfnWithDefault, &Four);
  const S_GlobalSeam* p = Find("CL_SeamsTestOwner::m_pfnWithDefault");
  ASSERT_NE(p, nullptr);
  // A test's double, then the reset: the default again, never null (the
  // image's callers rely on it being there).
  CL_SeamsTestOwner::m_pfnWithDefault = &Two;
  const S_GlobalSeam* const list[] = {p};
  GlobalSeamsClear(list);
  EXPECT_EQ(CL_SeamsTestOwner::m_pfnWithDefault, &Four);
  CL_SeamsTestOwner::m_pfnWithDefault = nullptr;
  GlobalSeamsClearOwner("CL_SeamsTestOwner");
  EXPECT_EQ(CL_SeamsTestOwner::m_pfnWithDefault, &Four);
  CL_SeamsTestOwner::m_pfnStartLinked = &One;
}

TEST(GlobalSeams, TheLinkLineFillsTheSeamAtEitherScope) {
  // Linked while the image started, before any test ran.
  ASSERT_NE(CL_SeamsTestOwner::m_pfnStartLinked, nullptr);
  EXPECT_EQ(CL_SeamsTestOwner::m_pfnStartLinked(), 1);
  // In a function each time the line runs: after a clear as well.
  CL_SeamsTestOwner::m_pfnNeeded = &Two;
  LinkNeeded();
  EXPECT_EQ(CL_SeamsTestOwner::m_pfnNeeded(), 3);
  CL_SeamsTestOwner::m_pfnNeeded = nullptr;
  LinkNeeded();
  ASSERT_NE(CL_SeamsTestOwner::m_pfnNeeded, nullptr);
  EXPECT_TRUE(Find("CL_SeamsTestOwner::m_pfnNeeded")->pfnIsSet());
}

TEST(GlobalSeams, ClearingAnOwnerNullsItsSeamsOnly) {
  CL_SeamsTestOwner::m_pfnStartLinked = &One;
  CL_SeamsTestOwner::m_pfnNeeded = &Two;
  CL_SeamsTestOwner::m_pfnOptional = &Two;
  // A name that only begins like the owner's is another owner.
  GlobalSeamsClearOwner("CL_SeamsTest");
  EXPECT_NE(CL_SeamsTestOwner::m_pfnNeeded, nullptr);
  GlobalSeamsClearOwner("CL_SeamsTestOwner");
  EXPECT_EQ(CL_SeamsTestOwner::m_pfnStartLinked, nullptr);
  EXPECT_EQ(CL_SeamsTestOwner::m_pfnNeeded, nullptr);
  EXPECT_EQ(CL_SeamsTestOwner::m_pfnOptional, nullptr);
  EXPECT_EQ(CL_SeamsTestOwner::m_pfnWithDefault, &Four);
  CL_SeamsTestOwner::m_pfnStartLinked = &One;
}

TEST(GlobalSeams, TheBootEndNamesEachNeededSeamStillNull) {
  // A list of its own: the image's other seams are not this test's.
  const S_GlobalSeam* pNeeded = Find("CL_SeamsTestOwner::m_pfnNeeded");
  const S_GlobalSeam* pOptional = Find("CL_SeamsTestOwner::m_pfnOptional");
  const S_GlobalSeam* pLinked = Find("CL_SeamsTestOwner::m_pfnStartLinked");
  const S_GlobalSeam* pDefault = Find("CL_SeamsTestOwner::m_pfnWithDefault");
  ASSERT_TRUE(pNeeded != nullptr && pOptional != nullptr && pLinked != nullptr && pDefault != nullptr);
  const S_GlobalSeam* const list[] = {pLinked, pNeeded, pOptional, pDefault};
  CL_SeamsTestOwner::m_pfnStartLinked = &One;
  CL_SeamsTestOwner::m_pfnNeeded = nullptr;
  CL_SeamsTestOwner::m_pfnOptional = nullptr;
  CL_SeamsTestOwner::m_pfnWithDefault = &Four;
  s_vLines.clear();
  EXPECT_EQ(GlobalSeamsCheckBootEnd(list, Collect), 1);
  EXPECT_EQ(s_vLines, (std::vector<std::string>{
                          "unlinked seam CL_SeamsTestOwner::m_pfnNeeded: provider needed provider (9)",
                          "1 unlinked seams at the boot's end",
                      }));
  // A seam whose default something took away is named as well.
  CL_SeamsTestOwner::m_pfnWithDefault = nullptr;
  s_vLines.clear();
  EXPECT_EQ(GlobalSeamsCheckBootEnd(list, Collect), 2);
  EXPECT_EQ(s_vLines, (std::vector<std::string>{
                          "unlinked seam CL_SeamsTestOwner::m_pfnNeeded: provider needed provider (9)",
                          "unlinked seam CL_SeamsTestOwner::m_pfnWithDefault: provider default provider (11)",
                          "2 unlinked seams at the boot's end",
                      }));
  CL_SeamsTestOwner::m_pfnWithDefault = &Four;
  // All linked: not a line.
  LinkNeeded();
  s_vLines.clear();
  EXPECT_EQ(GlobalSeamsCheckBootEnd(list, Collect), 0);
  EXPECT_TRUE(s_vLines.empty());
  // An empty list (an image without seams).
  EXPECT_EQ(GlobalSeamsCheckBootEnd({}, Collect), 0);
}

TEST(GlobalSeams, ShowListsEachSeamWithStateNeedProviderAndDefault) {
  CL_SeamsTestOwner::m_pfnOptional = nullptr;
  LinkNeeded();
  testing::internal::CaptureStdout();
  GlobalSeamsShow(GlobalSeamsAll());
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_NE(s.find("CL_SeamsTestOwner::m_pfnNeeded                                   set  AtBootEnd         needed "
                   "provider (9)\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("CL_SeamsTestOwner::m_pfnOptional                                 null WhenProviderBuilt optional "
                   "provider (23)\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("CL_SeamsTestOwner::m_pfnWithDefault                              set  HasDefault        default "
                   "provider (11), default Four\n"),
            std::string::npos)
      << s;
}

}  // namespace
