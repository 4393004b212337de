// Seams: the declaration records each seam in the image's list, the link
// line fills it at either scope, a test puts an owner's seams back (null,
// or a seam's default), and the boot's end names each seam it needs, or
// that lost its default, that is still null.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GlobalSeams.h"

namespace {

int One() { return 1; }
int Two() { return 2; }
int Four() { return 4; }

}  // namespace

// A small owner: one seam linked while the image starts, one the boot
// needs, one whose provider may be missing, one with a default, and one
// whose provider may be missing but is here, linking it while the image
// starts.
struct CL_SeamsTestOwner {
  static int (*m_pfnStartLinked)();
  static int (*m_pfnNeeded)();
  static int (*m_pfnOptional)();
  static int (*m_pfnWithDefault)();
  static int (*m_pfnProviderHere)();
};

GLOBAL_SEAM_DEFINE(CL_SeamsTestOwner, m_pfnStartLinked, "test provider", 7, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SeamsTestOwner, m_pfnNeeded, "needed provider", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_SeamsTestOwner, m_pfnOptional, "optional provider", 23, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SeamsTestOwner, m_pfnProviderHere, "present provider", 24, E_SeamNeed::WhenProviderBuilt);

GLOBAL_SEAM_DEFINE_DEFAULT(CL_SeamsTestOwner, m_pfnWithDefault, Four, "default provider", 11);

GLOBAL_SEAM_LINK(CL_SeamsTestOwner, m_pfnStartLinked, &One);
constexpr int kProviderHereLine = __LINE__ + 1;
GLOBAL_SEAM_LINK(CL_SeamsTestOwner, m_pfnProviderHere, &Two);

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

// The links made while the image starts and only those: one record each,
// with the provider's file and line.
TEST(GlobalSeams, ALinkWhileTheImageStartsRecordsWhereItIs) {
  std::vector<std::string> v;
  for (const S_GlobalSeamLink* l : GlobalSeamLinksAll()) {
    if (l == nullptr || std::string(l->pcName).rfind("CL_SeamsTestOwner::", 0) != 0) continue;
    v.push_back(std::string(l->pcName) + " " + l->pcFile + ":" + std::to_string(l->lLine));
  }
  EXPECT_EQ(v.size(), 2u);
  EXPECT_EQ(std::count(v.begin(), v.end(),
                       "CL_SeamsTestOwner::m_pfnProviderHere GlobalSeamsTest.cpp:" + std::to_string(kProviderHereLine)),
            1);
  EXPECT_EQ(std::count_if(v.begin(), v.end(),
                          [](const std::string& s) { return s.rfind("CL_SeamsTestOwner::m_pfnStartLinked ", 0) == 0; }),
            1);
  // LinkNeeded's line in a function: no record, whether it ran or not.
  LinkNeeded();
  for (const S_GlobalSeamLink* l : GlobalSeamLinksAll())
    EXPECT_FALSE(l != nullptr && std::string(l->pcName) == "CL_SeamsTestOwner::m_pfnNeeded");
}

// A seam whose provider may be missing must be linked by the boot's end
// once that provider's link is in the image; without such a link it may
// stay null. The link's record says where it is.
TEST(GlobalSeams, TheBootEndNamesASeamItsProviderLinkedWhileTheImageStarted) {
  const S_GlobalSeam* pHere = Find("CL_SeamsTestOwner::m_pfnProviderHere");
  const S_GlobalSeam* pOptional = Find("CL_SeamsTestOwner::m_pfnOptional");
  ASSERT_TRUE(pHere != nullptr && pOptional != nullptr);
  const S_GlobalSeam* const list[] = {pHere, pOptional};
  CL_SeamsTestOwner::m_pfnOptional = nullptr;
  struct Case {
    const char* pcWhat;
    int (*pfnHere)();
    bool bWithLinks;
    std::vector<std::string> vLines;
  } cases[] = {
      {"linked", &Two, true, {}},
      {"lost its link", nullptr, true,
       {"unlinked seam CL_SeamsTestOwner::m_pfnProviderHere: provider present provider (24), linked at "
        "GlobalSeamsTest.cpp:" +
            std::to_string(kProviderHereLine),
        "1 unlinked seams at the boot's end"}},
      // Without the links the declared need alone decides, as before.
      {"links not given", nullptr, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcWhat);
    CL_SeamsTestOwner::m_pfnProviderHere = c.pfnHere;
    s_vLines.clear();
    const int n = c.bWithLinks ? GlobalSeamsCheckBootEnd(list, Collect, GlobalSeamLinksAll())
                               : GlobalSeamsCheckBootEnd(list, Collect);
    EXPECT_EQ(n, c.vLines.empty() ? 0 : 1);
    EXPECT_EQ(s_vLines, c.vLines);
  }
  CL_SeamsTestOwner::m_pfnProviderHere = &Two;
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
