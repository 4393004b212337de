// Frames on the 20 × 4 display: output lines from the language file,
// wrapping and cutting, the selector and the scroll column, scrolling,
// entering and returning, the frame handler's register.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Frame.h"
#include "FrameTestDisplay.h"
#include "Lcd.h"
#include "XmlLanguageReader.h"

namespace {

using frametest::FrameFixture;

// Wrapped at the full width of 20 this gives 20, 20 and 5 characters.
const std::string k45(45, 'w');
// One character more than the 18 that are left beside the scroll column, so it is the shortest
// text that has to be wrapped or cut there.
const std::string k19 = "nineteen characters";

// The texts go into the XML without escaping, so they must not hold characters such as < or &.
std::string Info(const std::vector<std::string>& v) {
  std::string s = "<infoText>";
  for (const std::string& l : v) s += "<line>" + l + "</line>";
  return s + "</infoText>";
}
// The id of each entry is given by hand, so that a list can have a gap, as frame 17 has with 0 and
// 2.
std::string Sel(const std::vector<std::pair<int, std::string>>& v) {
  std::string s = "<selectionText>";
  for (const auto& [i, l] : v) s += "<line id=\"" + std::to_string(i) + "\">" + l + "</line>";
  return s + "</selectionText>";
}
// A null name leaves the attribute out altogether, which is how frame 15 comes to have none.
std::string Fr(int lId, const std::string& sBody, const char* pcName = "name") {
  std::string s = "<frame id=\"" + std::to_string(lId) + "\"";
  if (pcName != nullptr) s += std::string(" name=\"") + pcName + "\"";
  return s + "><hardware type=\"all\">" + sBody + "</hardware></frame>";
}

// An information block that asks its frame to wrap.
class WrapInfo : public CL_InfoText {
 public:
  // Keeps the wish to wrap; the texts themselves come from the base class.
  WrapInfo(CL_Lcd* p, bool bWrap) : CL_InfoText(p), m_bWrap(bWrap) {}
  int GetText(int32_t lLang, int32_t lFrame, std::vector<std::string>* pv, BOOL& bWrap, BOOL bKeep) override {
    const int r = CL_InfoText::GetText(lLang, lFrame, pv, bWrap, bKeep);
    // Set after the base call, so the test's choice stands whatever the base class put there.
    bWrap = m_bWrap;
    return r;
  }

 private:
  bool m_bWrap;
};

// A selection list with the given entry values.
class Entries : public CL_Selection {
 public:
  // Fills the list directly. SetSelectionEntry refuses a frame id of 0, which most of these tests
  // need.
  Entries(CL_Lcd* p, CL_FrameHandler* pH, std::vector<int32_t> v) : CL_Selection(p, pH) {
    m_vectorOfSelectionEntries = std::move(v);
  }
};

class FrameTest : public FrameFixture {
 protected:
  // One frame per situation. Id 30 is left out on purpose, so a frame registered under it finds no
  // text, and frame 17 has no line for its middle entry.
  std::string LanguageFile() const override {
    return "<language id=\"1\" name=\"T\"><display>" + Fr(10, Info({k45})) +
           Fr(11, Info({"i1", "i2", k19}) + Sel({{0, "e0"}, {1, "e1"}, {2, "e2"}, {3, "e3"}})) +
           Fr(12, Info({std::string(25, 'x')})) +
           Fr(13, Info({"l1", "l2", "l3", "l4", "l5", "l6"}) + Sel({{0, "only"}})) +
           Fr(14, Info({"top"}) + Sel({{0, "s0"}, {1, "s1"}, {2, "s2"}})) + Fr(15, Info({"target"}), nullptr) +
           Fr(16, Info({"x"}) + Sel({{0, "e0"}})) + Fr(17, Info({"t"}) + Sel({{0, "a"}, {2, "c"}})) +
           Fr(18, Info({"back here"})) + "</display></language>";
  }
  // A frame of the id with its own block and list (values of the entries;
  // none: no list), registered.
  CL_Frame* Make(int32_t lId, bool bWrap, const std::vector<int32_t>* pEntries) {
    // The vectors own the objects through unique_ptr, so the plain pointers given to the frames
    // stay good when a vector grows.
    m_infos.push_back(std::make_unique<WrapInfo>(m_pLcd, bWrap));
    CL_Selection* pSel = nullptr;
    if (pEntries != nullptr) {
      m_sels.push_back(std::make_unique<Entries>(m_pLcd, m_pLcd->GetFrameHandler(), *pEntries));
      pSel = m_sels.back().get();
    }
    m_frames.push_back(std::make_unique<CL_Frame>(m_infos.back().get(), pSel, nullptr, m_pLcd));
    // Checked here because a frame that was not registered would make the later results of the
    // test meaningless.
    EXPECT_EQ(m_pLcd->GetFrameHandler()->AddFrame(lId, m_frames.back().get()), 0);
    return m_frames.back().get();
  }
  // Puts the frame on the display from its first line. The result of the show is returned and not
  // checked, as some tests expect an error.
  int Current(CL_Frame* p) {
    m_pLcd->SetCurrentFrame(p);
    p->ResetViewPosition();
    return Do([this] { return m_pLcd->ShowCurrentFrame(); });
  }
  // A copy, so the lines stay comparable after the frame has been shown again.
  static std::vector<std::string> Out(CL_Frame* p) { return *p->GetOutput(); }
  // The text must not be longer than n: the difference is unsigned and would become a huge count.
  static std::string Pad(std::string s, size_t n = 20) { return s.append(n - s.size(), ' '); }

  std::vector<std::unique_ptr<WrapInfo>> m_infos;
  std::vector<std::unique_ptr<Entries>> m_sels;
  std::vector<std::unique_ptr<CL_Frame>> m_frames;
  // The number of values is the number of entries. A value of 0 leads to no frame and the text
  // comes from the language file; with a frame's id the entry shows that frame's name instead, as
  // in EnterAndReturn.
  const std::vector<int32_t> k4 = {0, 0, 0, 0}, k1 = {0}, k3 = {0, 0, 0};
};

// Three lines fit on the display, so no scroll column is needed and the full width of 20 is used.
TEST_F(FrameTest, WrapsOneLongLineToTheWidth) {
  CL_Frame* p = Make(10, true, nullptr);
  EXPECT_EQ(Current(p), 0);
  EXPECT_EQ(Out(p), (std::vector<std::string>{std::string(20, 'w'), std::string(20, 'w'), Pad("wwwww")}));
  EXPECT_EQ(m_pLcd->Screen()[2], Pad("wwwww"));
}

// Three information lines and four entries do not fit on four lines, so two columns go to the
// scroll marks and the text wraps at 18. The wrapping itself adds a line, which makes 8.
TEST_F(FrameTest, WrapsBesideTheScrollColumnWhenThePageIsLonger) {
  CL_Frame* p = Make(11, true, &k4);
  EXPECT_EQ(Current(p), 0);
  const std::vector<std::string> v = Out(p);
  ASSERT_EQ(v.size(), 8u);  // the 19 characters became two lines of 18 and 1
  EXPECT_EQ(v[2], "nineteen character |");
  // The single character left over stands in the window's last line, where the mark for more text
  // below belongs.
  EXPECT_EQ(v[3], Pad("s", 18) + " v");
  for (const std::string& s : v) EXPECT_EQ(s.size(), 20u) << s;
  EXPECT_EQ(m_pLcd->Screen(), (std::vector<std::string>{Pad("i1"), Pad("i2"), v[2], v[3]}));
}

// One line needs no scroll column, so the cut is at 20: 18 characters and two dots.
TEST_F(FrameTest, CutsADecoratedLineThatIsTooLong) {
  CL_Frame* p = Make(12, false, nullptr);
  EXPECT_EQ(Current(p), 0);
  EXPECT_EQ(m_pLcd->Screen()[0], std::string(18, 'x') + "..");
  // Undecorated the line stays whole.
  EXPECT_EQ(Do([p] { return p->Show(0, 0, 0); }), 0);
  EXPECT_EQ(Out(p)[0], std::string(25, 'x'));
}

// Three information lines and four entries: seven lines on four.
TEST_F(FrameTest, ScrollColumnAndSelectorOnALongPage) {
  struct Step {
    int lView;
    std::vector<std::string> screen;
  } steps[] = {
      {0,
       {Pad("i1", 18) + "  ", Pad("i2", 18) + "  ", Pad(k19.substr(0, 16) + "..", 18) + " |", Pad("> e0", 18) + " v"}},
      {1,
       {Pad("i2", 18) + " ^", Pad(k19.substr(0, 16) + "..", 18) + " |", Pad("  e0", 18) + " |",
        Pad("> e1", 18) + " v"}},
      {2,
       {Pad(k19.substr(0, 16) + "..", 18) + " ^", Pad("  e0", 18) + " |", Pad("  e1", 18) + " |",
        Pad("> e2", 18) + " v"}},
      {3, {Pad("  e0", 18) + " ^", Pad("  e1", 18) + " |", Pad("  e2", 18) + "  ", Pad("> e3", 18) + "  "}},
      {3, {Pad("  e0", 18) + " ^", Pad("  e1", 18) + " |", Pad("  e2", 18) + "  ", Pad("> e3", 18) + "  "}},
  };
  CL_Frame* p = Make(11, false, &k4);
  EXPECT_EQ(Current(p), 0);
  // Step 0 is the page as first shown, each later one follows a key press. The last step repeats
  // view 3, since 7 lines less 4 leave 3 as the end and a further press changes nothing.
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    if (i > 0) {
      EXPECT_EQ(Do([p] { return p->ScrollDown(); }), 0);
    }
    EXPECT_EQ(p->GetViewPosition(), steps[i].lView) << i;
    EXPECT_EQ(m_pLcd->Screen(), steps[i].screen) << i;
    EXPECT_EQ(p->GetSelection()->GetSelectorPosition(), steps[i].lView) << i;
  }
  // Up scrolls back to the top and stops there.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Do([p] { return p->ScrollUp(); }), 0);
  // Three presses would do; the two beyond them must not move the view below 0.
  EXPECT_EQ(p->GetViewPosition(), 0);
  EXPECT_EQ(m_pLcd->Screen(), steps[0].screen);
}

// One information line and three entries fill the four lines exactly. The view cannot move, so the
// keys move the mark among the entries.
TEST_F(FrameTest, OnAPageThatFitsTheKeysMoveTheMark) {
  CL_Frame* p = Make(14, false, &k3);
  EXPECT_EQ(Current(p), 0);
  // The last two rows are equal: the third press finds the mark on the last entry and leaves it
  // there.
  const std::vector<std::vector<std::string>> marks = {
      {"> s0", "  s1", "  s2"}, {"  s0", "> s1", "  s2"}, {"  s0", "  s1", "> s2"}, {"  s0", "  s1", "> s2"}};
  for (size_t i = 0; i < marks.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(Do([p] { return p->ScrollDown(); }), 0);
    }
    EXPECT_EQ(m_pLcd->Screen(),
              (std::vector<std::string>{Pad("top"), Pad(marks[i][0]), Pad(marks[i][1]), Pad(marks[i][2])}))
        << i;
  }
  // Two presses reach the first entry, the other two must have no effect.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Do([p] { return p->ScrollUp(); }), 0);
  EXPECT_EQ(m_pLcd->Screen()[1], Pad("> s0"));
  // The offset is what the mark has moved within a page that fits; back at the top it is 0 again.
  EXPECT_EQ(p->GetSelectorOffset(), 0);
}

// Six information lines and one entry: the entry is selected only on the
// window's last line.
TEST_F(FrameTest, NoSelectionUntilTheEntryReachesTheLastLine) {
  CL_Frame* p = Make(13, false, &k1);
  EXPECT_EQ(Current(p), 0);
  for (int lView = 0; lView < 3; ++lView) {
    EXPECT_EQ(p->GetViewPosition(), lView);
    // As long as only information lines are visible there is no current selection, and enter says
    // so instead of taking the hidden entry.
    EXPECT_EQ(Do([p] { return p->Enter(); }), ERR_LCD_SELECTION_NOCURRENTSELECTION) << lView;
    EXPECT_EQ(Do([p] { return p->ScrollDown(); }), 0);
  }
  // Now the entry is marked, and the blank last column shows that nothing follows.
  EXPECT_EQ(m_pLcd->Screen()[3], Pad("> only", 18) + "  ");
  // The entry is handled by its list's class: nothing to enter here.
  EXPECT_EQ(Do([p] { return p->Enter(); }), ERR_LCD_FRAME_NO_SELECTION_TO_ENTER);
}

// Enter makes the entry's frame current and notes where it came from; Return uses that note to go
// back.
TEST_F(FrameTest, EnterAndReturn) {
  CL_Frame* pTarget = Make(18, false, nullptr);
  const std::vector<int32_t> vTo = {18};
  CL_Frame* p = Make(16, false, &vTo);
  // Asked before anything has been entered, so there is no frame to go back to.
  EXPECT_EQ(Do([pTarget] { return pTarget->Return(); }), ERR_LCD_FRAME_NO_PREVIOUS_FRAME);
  EXPECT_EQ(Current(p), 0);
  EXPECT_EQ(m_pLcd->Screen()[1], Pad("> name"));  // the name of frame 18
  EXPECT_EQ(Do([p] { return p->Enter(); }), 0);
  EXPECT_EQ(m_pLcd->GetCurrentFrame(), pTarget);
  EXPECT_EQ(pTarget->GetPreviousFrame(), p);
  EXPECT_EQ(m_pLcd->Screen()[0], Pad("back here"));
  EXPECT_EQ(Do([pTarget] { return pTarget->Return(); }), 0);
  EXPECT_EQ(m_pLcd->GetCurrentFrame(), p);
  EXPECT_EQ(m_pLcd->Screen()[0], Pad("x"));
  // A frame without a selection list has nothing to enter.
  EXPECT_EQ(Do([pTarget] { return pTarget->Enter(); }), ERR_LCD_FRAME_NO_SELECTION_TO_ENTER);
  // An entry that leads to a frame not registered.
  const std::vector<int32_t> vNowhere = {99};
  // The list accepts the id when it is filled directly; that no such frame is registered comes out
  // only on enter.
  CL_Frame* q = Make(19, false, &vNowhere);
  EXPECT_EQ(Do([q] { return q->Enter(); }), ERR_LCD_SELECTION_INVALID_ENTRY);
  // Position 1 lies outside a list of one entry and gives the same error as an unknown frame.
  q->GetSelection()->SetSelectorPosition(1);
  EXPECT_EQ(Do([q] { return q->Enter(); }), ERR_LCD_SELECTION_INVALID_ENTRY);
}

// Three ways in which the text cannot be had: an entry's frame without a name, a missing entry
// line, and an unknown frame. Each time the error is returned and the old screen stays.
TEST_F(FrameTest, ATextThatCannotBeReadKeepsTheScreen) {
  CL_Frame* p = Make(14, false, &k3);
  EXPECT_EQ(Current(p), 0);
  const std::vector<std::string> before = m_pLcd->Screen();
  // An entry leading to a frame without name.
  Make(15, false, nullptr);
  const std::vector<int32_t> vTo = {15};
  CL_Frame* q = Make(16, false, &vTo);
  // The entry should show the name of frame 15, which has none, so the whole frame is refused.
  EXPECT_EQ(Current(q), -1);
  EXPECT_EQ(m_pLcd->Screen(), before);
  // A missing line: an empty entry with its mark, the others still there.
  CL_Frame* r = Make(17, false, &k3);
  EXPECT_EQ(Current(r), ERR_LANGUAGE_LINE_NOT_FOUND);
  // The output is still built, with an empty text for the missing id 1, so the entries after it
  // keep their places. Only the display is not touched.
  EXPECT_EQ(Out(r), (std::vector<std::string>{"t", "> a", "  ", "  c"}));
  EXPECT_EQ(m_pLcd->Screen(), before);
  // A frame the language file does not know.
  CL_Frame* s = Make(30, false, nullptr);
  EXPECT_EQ(Current(s), ERR_LANGUAGE_SECTION_NOT_FOUND);
  EXPECT_EQ(m_pLcd->Screen(), before);
}

// Registering and looking up by id, with the refused cases, and then the limits of a selection
// list.
TEST_F(FrameTest, TheHandlersRegister) {
  CL_FrameHandler* pH = m_pLcd->GetFrameHandler();
  CL_Frame* p = Make(40, false, nullptr);
  CL_Frame other(nullptr, nullptr, nullptr, m_pLcd);
  EXPECT_EQ(pH->AddFrame(40, &other), ERR_LCD_FRAME_ALREADY_REGISTERED);
  // A refused registration must not give the frame an id.
  EXPECT_EQ(other.GetFrameId(), 0);
  CL_Frame* pGot = nullptr;
  EXPECT_EQ(pH->GetFrame(40, &pGot), 0);
  EXPECT_EQ(pGot, p);
  EXPECT_EQ(p->GetFrameId(), 40);
  pGot = &other;
  EXPECT_EQ(pH->GetFrame(41, &pGot), ERR_LCD_FRAME_NOT_FOUND);
  // A failed search leaves the caller's pointer as it was, here on the frame put in before.
  EXPECT_EQ(pGot, &other);
  EXPECT_EQ(pH->AddFrame(0, &other), ERR_LCD_WRONG_PARAMETER);
  EXPECT_EQ(pH->AddFrame(41, nullptr), ERR_LCD_WRONG_PARAMETER);
  EXPECT_EQ(pH->GetFrame(-1, &pGot), ERR_LCD_WRONG_PARAMETER);
  // Starts with a foreign value to show that GetFrameIds replaces the content instead of adding to
  // it. Frames 101 to 104 were registered along with the display.
  std::vector<int32_t> ids = {7};
  EXPECT_EQ(pH->GetFrameIds(&ids, 1), 0);
  EXPECT_EQ(ids, (std::vector<int32_t>{40, 101, 102, 103, 104}));

  Entries sel(m_pLcd, pH, {0, 0});
  // Two entries allow the indices 0 and 1; the positions just outside on both sides are refused.
  EXPECT_EQ(sel.SetSelectionEntry(2, 40), ERR_LCD_SELECTION_INVALID_ENTRY);
  EXPECT_EQ(sel.SetSelectionEntry(-1, 40), ERR_LCD_SELECTION_INVALID_ENTRY);
  EXPECT_EQ(sel.SetSelectionEntry(1, 0), ERR_LCD_WRONG_PARAMETER);
  EXPECT_EQ(sel.SetSelectionEntry(1, 40), 0);
  EXPECT_EQ(sel.GetSelectionEntryCount(), 2);
  sel.SetSelectorPosition(-5);
  // Values below -1 become -1, which means no selection; Up and Down then report that instead of
  // moving.
  EXPECT_EQ(sel.GetSelectorPosition(), -1);
  EXPECT_EQ(sel.Down(), ERR_LCD_SELECTION_NOCURRENTSELECTION);
  EXPECT_EQ(sel.Up(), ERR_LCD_SELECTION_NOCURRENTSELECTION);
}

// The shell's service show: a frame made current and shown, 0 back to the
// status screen; a frame that cannot be shown, or a running replacement,
// leaves everything as it was.
TEST_F(FrameTest, AFrameShownForService) {
  CL_Frame* p = Make(14, false, &k3);
  CL_Frame* pBroken = Make(30, false, nullptr);
  (void)pBroken;
  // The service show uses the same flag as the replacement dialogs, so it has to be clear for the
  // first part.
  m_pLcd->SetFDRInProgress(false);
  CL_Frame* pBefore = m_pLcd->GetCurrentFrame();
  // Frame 30 is registered but has no text, while 31 is not registered at all; the errors differ,
  // and neither may change the flag or the current frame.
  EXPECT_EQ(Do([this] { return m_pLcd->ShowFrameForService(30); }), ERR_LANGUAGE_SECTION_NOT_FOUND);
  EXPECT_FALSE(m_pLcd->GetFDRInProgress());
  EXPECT_EQ(m_pLcd->GetCurrentFrame(), pBefore);
  EXPECT_EQ(Do([this] { return m_pLcd->ShowFrameForService(31); }), ERR_LCD_FRAME_NOT_FOUND);

  EXPECT_EQ(Do([this] { return m_pLcd->ShowFrameForService(14); }), 0);
  // With the flag set the keys go to the frame, as the next press shows.
  EXPECT_TRUE(m_pLcd->GetFDRInProgress());
  EXPECT_EQ(m_pLcd->GetCurrentFrame(), p);
  EXPECT_EQ(m_pLcd->Screen()[1], Pad("> s0"));
  // The keys work it; without a manager nothing else happens.
  EXPECT_EQ(Do([this] { return m_pLcd->ButtonDownClick(); }), 0);
  EXPECT_EQ(m_pLcd->Screen()[2], Pad("> s1"));
  EXPECT_EQ(Do([this] { return m_pLcd->ShowFrameForService(0); }), 0);
  EXPECT_FALSE(m_pLcd->GetFDRInProgress());
  // The status screen's first line carries the firmware release, which tells that the display is
  // really back there.
  EXPECT_NE(m_pLcd->Screen()[0].find("V1.34.1.4"), std::string::npos) << m_pLcd->Screen()[0];

  // A dialog of the replacement manager keeps the screen: 0 shows its
  // frame again.
  m_pLcd->SetFDRInProgress(true);
  // The flag set this way counts as the manager's dialog and not as a service show, so the display
  // refuses frame 14, and 0 must not end the dialog.
  m_pLcd->SetCurrentFrame(p);
  EXPECT_EQ(Do([this] { return m_pLcd->ShowFrameForService(14); }), -1);
  EXPECT_EQ(Do([this] { return m_pLcd->ShowFrameForService(0); }), 0);
  EXPECT_TRUE(m_pLcd->GetFDRInProgress());
  EXPECT_EQ(m_pLcd->GetCurrentFrame(), p);
  EXPECT_EQ(m_pLcd->Screen()[0], Pad("top"));
}

// Wrapping works on the vector itself and needs no display.
TEST(FrameWrap, LinesAndCounts) {
  struct Case {
    std::vector<std::string> in;
    uint32_t ulWidth;
    std::vector<std::string> out;
    int lCount;
  } cases[] = {
      {{"abcdefg", "", "ab"}, 3, {"abc", "def", "g", "", "ab"}, 4},
      {{"abc"}, 3, {"abc"}, 1},
      {{}, 5, {}, 0},
      {{"abcdef", "xyz1234"}, 2, {"ab", "cd", "ef", "xy", "z1", "23", "4"}, 7},
  };
  for (Case& c : cases) {
    // Counted first, as WrapLines1 then changes the same vector.
    EXPECT_EQ(CL_Frame::GetWrappedLinesCount(&c.in, c.ulWidth), c.lCount);
    EXPECT_EQ(CL_Frame::WrapLines1(&c.in, c.ulWidth), 0);
    EXPECT_EQ(c.in, c.out);
  }
  std::vector<std::string> v = {"a", "abcd"};
  EXPECT_EQ(CL_Frame::GetLongestLineWidth(&v), 4);
  // A width of 0 could never use up a text, so it is refused, as is a missing vector.
  EXPECT_EQ(CL_Frame::WrapLines1(&v, 0), ERR_LCD_WRONG_PARAMETER);
  EXPECT_EQ(CL_Frame::WrapLines1(nullptr, 3), ERR_LCD_WRONG_PARAMETER);
  EXPECT_EQ(CL_Frame::GetWrappedLinesCount(&v, 0), ERR_LCD_WRONG_PARAMETER);
  EXPECT_EQ(CL_Frame::GetLongestLineWidth(nullptr), ERR_LCD_WRONG_PARAMETER);
}

}  // namespace
