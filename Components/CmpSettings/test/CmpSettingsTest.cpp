// The settings store and API over a card folder, and service group 6.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CmpBinTagUtil.h"
#include "CmpSettings.h"
#include "CmpSettingsIni.h"
#include "SettgTestEnv.h"
#include "TestCM.h"

using namespace settgtest;

// Both strings name one file: the first is the name the store is given, the second the path inside
// the card folder that PutFile, GetFile and DropFile take. Start writes through the second and
// loads through the first, so a change to one needs the same change to the other.
static const char* kMain = "ide0:\\QSYSTEM\\talo4.cfg";
static const char* kMainHost = "QSYSTEM/talo4.cfg";

// Each test gets its own card folder and a store that is not started. The helpers run every store
// call inside InTask, because the store lock counts its holder by task, and carry the result out
// through captured locals.
class Settg : public ::testing::Test {
 protected:
  // The split option and the loaded files belong to the store, not to this object, so they outlast
  // a test. Options go back to 0 and the exit hook runs once before the test body, which lets a
  // test rely on a store that is not started.
  void SetUp() override {
    NewCard();
    testcm::Reset();
    AddDoubles(true);
    ASSERT_EQ(testcm::Load({CmpBinTagUtil__Entry, CmpSettings__Entry}), ERR_OK);
    InTask([] {
      SettgSetOptions(0);
      testcm::CallHook(CH_EXIT_SYSTEM);
    });
  }
  void TearDown() override {
    InTask([] { testcm::CallHook(CH_EXIT_SYSTEM); });
  }
  // Starts the store on a main file with this text.
  RTS_RESULT Start(const std::string& text) {
    // The file has to be on the card before the store is asked to load it. A test may call this
    // several times: each call overwrites the file and loads it anew, dropping what memory held.
    PutFile(kMainHost, text);
    // Starts as a failure, so a lambda that never ran cannot pass for ERR_OK.
    RTS_RESULT r = 1;
    InTask([&] { r = SettgSetDatabaseName(kMain); });
    return r;
  }
  static std::string Str(const char* s, const char* k, const char* def = "<none>") {
    char buf[256] = "?";
    int len = sizeof(buf);
    RTS_RESULT r = 0;
    InTask([&] { r = SettgGetStringValue(s, k, buf, &len, def, 0); });
    return r == ERR_OK ? std::string(buf) : std::string("default:") + buf;
  }
  // The result code is dropped; a missing key shows only through the default. -99 is used because
  // texts without digits read as 0, so 0 would not tell "found" from "missing".
  static RTS_I32 Int(const char* s, const char* k, int def = -99) {
    RTS_I32 v = 0;
    InTask([&] { SettgGetIntValue(s, k, &v, def, 0); });
    return v;
  }
  // The length passed leaves out the terminating zero. An empty text therefore arrives with length
  // 0, which the API refuses with ERR_PARAMETER instead of storing an empty value.
  static RTS_RESULT SetStr(const char* s, const char* k, const char* v) {
    RTS_RESULT r = 1;
    InTask([&] { r = SettgSetStringValue(s, k, v, static_cast<int>(strlen(v))); });
    return r;
  }
};

// A lower-case x anywhere in the text selects base 16, not just a leading 0x: "10x" is hex 10, so
// 16. Without it reading is decimal and stops at the first character that is no digit: "1F" gives
// 1 and "0X1F" gives 0. "0xFFFFFFFF" fills all 32 bits and comes out as -1.
TEST_F(Settg, IntegerTextsReadAsHexOnlyWithLowerCaseX) {
  struct {
    const char* text;
    RTS_I32 value;
  } cases[] = {{"0x1F", 31}, {"1F", 1}, {"0X1F", 0}, {"10x", 16}, {"-5", -5},
               {" 7 ;c", 7}, {"\"12\"", 12}, {"0xFFFFFFFF", -1}, {"abc", 0}};
  std::string text = "[S]\r\n";
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    text += "K" + std::to_string(i) + "=" + cases[i].text + "\r\n";
  ASSERT_EQ(Start(text), ERR_OK);
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    EXPECT_EQ(Int("S", ("K" + std::to_string(i)).c_str()), cases[i].value) << cases[i].text;
}

TEST_F(Settg, KeyAndSectionRulesOfTheFormat) {
  // D=6 still belongs to S, since " ;[T]" is no header, while A=1 lies before the first header and
  // so belongs to no section. The lower-case [cmpsettings] has to answer to the mixed-case name
  // asked for below.
  ASSERT_EQ(Start("x=[Z]\r\nA=1\r\n[S]\r\n;B=2\r\n  C = 3 ;c\r\nLongKey=4\r\nKey=5\r\n"
                  " ;[T]\r\nD=6\r\n[cmpsettings]\r\nE=7\r\n"),
            ERR_OK);
  EXPECT_EQ(Str("S", "B"), "default:<none>");  // commented out
  EXPECT_EQ(Str("S", "C"), "3");               // blanks around "="
  EXPECT_EQ(Str("S", "Key"), "5");             // not the tail of LongKey
  EXPECT_EQ(Str("s", "key"), "5");             // case-blind
  EXPECT_EQ(Str("T", "D"), "default:<none>");  // header behind ";"
  EXPECT_EQ(Str("Z", "A"), "default:<none>");  // "[" after text on its line is data
  // The key x does exist in the file, but ahead of the [S] header; a lookup in S starts behind
  // that header.
  EXPECT_EQ(Str("S", "x"), "default:<none>");
  EXPECT_EQ(Str("CmpSettings", "E"), "7");
}

// As an editor on the host writes it: read like CR LF, written back with
// CR LF. Lines that had them keep theirs.
TEST_F(Settg, LfLineEndsAreReadLikeCrLf) {
  ASSERT_EQ(Start("[S]\nA=1\nB=2\r\n[T]\nC=x\n"), ERR_OK);
  // The defaults 42 and 43 differ from the stored values, so a line that was not recognised would
  // show up as its own default.
  EXPECT_EQ(Int("S", "A", 42), 1);
  EXPECT_EQ(Int("S", "B", 43), 2);
  EXPECT_EQ(Str("T", "C"), "x");
  // The new key touches only T, yet the whole text is written back. That is why the lines of S
  // also reach the file with CR LF.
  EXPECT_EQ(SetStr("T", "D", "y"), ERR_OK);
  EXPECT_EQ(GetFile(kMainHost), "[S]\r\nA=1\r\nB=2\r\n[T]\r\nC=x\r\nD=y\r\n");
}

// A "[" inside a line is data: it neither ends the section for the keys
// behind it nor takes a new key; only a line whose first non-blank
// character is "[" is a header.
TEST_F(Settg, BracketInsideALineIsDataAndOnlyAHeaderLineEndsTheSection) {
  struct {
    const char* text;
    const char* sec;  // written: key N=v into this section
    const char* after;
    const char* a;  // the value of A, before and after
  } cases[] = {
      {"[S]\r\nA=x[y\r\nB=2\r\n", "S", "[S]\r\nA=x[y\r\nB=2\r\nN=v\r\n", "x[y"},
      {"[S]\r\nA=x[\r\nB=2\r\n", "S", "[S]\r\nA=x[\r\nB=2\r\nN=v\r\n", "x["},
      {"[S]\r\nA=[T]\r\nB=2\r\n[T]\r\nC=3\r\n", "S", "[S]\r\nA=[T]\r\nB=2\r\nN=v\r\n[T]\r\nC=3\r\n", "[T]"},
      {"[S]\r\nA=[T]\r\nB=2\r\n[T]\r\nC=3\r\n", "T", "[S]\r\nA=[T]\r\nB=2\r\n[T]\r\nC=3\r\nN=v\r\n", "[T]"},
      {"[S]\r\nA=x[y\r\nB=2\r\n  [T]\r\nC=3\r\n", "S", "[S]\r\nA=x[y\r\nB=2\r\nN=v\r\n  [T]\r\nC=3\r\n", "x[y"},
      {"[S]\r\nA=x[y\r\nB=2\r\n\t[T]\r\nC=3\r\n", "T", "[S]\r\nA=x[y\r\nB=2\r\n\t[T]\r\nC=3\r\nN=v\r\n", "x[y"},
      {"[S]\r\nA=1 ;[T]\r\nB=2\r\n", "S", "[S]\r\nA=1 ;[T]\r\nB=2\r\nN=v\r\n", "1"},
      {"[S]\r\nA=x[y\r\nB=2\r\n[T]\r\nC=3\r\n", "S", "[S]\r\nA=x[y\r\nB=2\r\nN=v\r\n[T]\r\nC=3\r\n", "x[y"},
  };
  // Each row is checked three times: as loaded, after a new key was inserted and after B was
  // replaced. The lookups after each write also show that the index was renewed, as an insertion
  // moves the text behind it.
  for (auto& c : cases) {
    ASSERT_EQ(Start(c.text), ERR_OK);
    EXPECT_EQ(Str("S", "B"), "2") << c.text;
    EXPECT_EQ(Str("S", "A"), c.a) << c.text;
    // C exists only under [T] in these rows. Not finding it in S proves that a real header, also
    // one with blanks or a tab before it, still ends the section.
    EXPECT_EQ(Str("S", "C"), "default:<none>") << c.text;
    EXPECT_EQ(SetStr(c.sec, "N", "v"), ERR_OK) << c.text;
    EXPECT_EQ(GetFile(kMainHost), c.after) << c.text;
    EXPECT_EQ(Str(c.sec, "N"), "v") << c.text;
    EXPECT_EQ(Str("S", "B"), "2") << c.text;
    EXPECT_EQ(Str("S", "A"), c.a) << c.text;
    // A key behind the "[" is replaced in its place.
    EXPECT_EQ(SetStr("S", "B", "7"), ERR_OK) << c.text;
    EXPECT_EQ(Str("S", "B"), "7") << c.text;
    EXPECT_EQ(Str("S", "A"), c.a) << c.text;
    EXPECT_EQ(Str(c.sec, "N"), "v") << c.text;
  }
  // A value with a "[" is written and reads back; so does a key after it.
  ASSERT_EQ(Start("[S]\r\nA=1\r\n"), ERR_OK);
  EXPECT_EQ(SetStr("S", "A", "x[1]"), ERR_OK);
  // The line becomes "B=[y". Its first non-blank character is B, so it stays data even though the
  // value begins with "[", and C can still be added to S behind it.
  EXPECT_EQ(SetStr("S", "B", "[y"), ERR_OK);
  EXPECT_EQ(SetStr("S", "C", "3"), ERR_OK);
  EXPECT_EQ(Str("S", "A"), "x[1]");
  EXPECT_EQ(Str("S", "B"), "[y");
  EXPECT_EQ(Str("S", "C"), "3");
  EXPECT_EQ(GetFile(kMainHost), "[S]\r\nA=x[1]\r\nB=[y\r\nC=3\r\n");
}

// A new section is set off by one empty line, and only what is missing is added: "X=1" gets two CR
// LF, "X=1" with its line end gets one, and a text that already ends in an empty line gets none.
TEST_F(Settg, NewSectionKeepsCallersCaseAndTheSeparatorTheEndNeeds) {
  struct {
    const char* before;
    const char* after;
    const char* a;  // the value of A, before and after
  } cases[] = {
      {"[A]\r\nX=1", "[A]\r\nX=1\r\n\r\n[NewSect]\r\nK=5\r\n"},
      {"[A]\r\nX=1\r\n", "[A]\r\nX=1\r\n\r\n[NewSect]\r\nK=5\r\n"},
      {"[A]\r\nX=1\r\n\r\n", "[A]\r\nX=1\r\n\r\n[NewSect]\r\nK=5\r\n"},
  };
  for (auto& c : cases) {
    ASSERT_EQ(Start(c.before), ERR_OK);
    RTS_RESULT r = 1;
    InTask([&] { r = SettgSetIntValue("NewSect", "K", 5, 10); });
    EXPECT_EQ(r, ERR_OK);
    EXPECT_EQ(GetFile(kMainHost), c.after) << c.before;
    // Writing goes through a temporary copy with this name; after a successful change it must have
    // been renamed away.
    EXPECT_FALSE(HasFile("QSYSTEM/talo4.cf_"));
  }
}

TEST_F(Settg, InsertGoesToTheFirstEmptyLineOfTheSection) {
  // The empty line directly behind [S] is passed over: New lands behind A=1, in front of the next
  // empty line, and the note stays below. T has no empty line at all, so C goes to the end of the
  // section.
  ASSERT_EQ(Start("[S]\r\n\r\nA=1\r\n\r\n;note\r\n[T]\r\nB=2\r\n"), ERR_OK);
  EXPECT_EQ(SetStr("S", "New", "v"), ERR_OK);
  EXPECT_EQ(GetFile(kMainHost), "[S]\r\n\r\nA=1\r\nNew=v\r\n\r\n;note\r\n[T]\r\nB=2\r\n");
  EXPECT_EQ(SetStr("T", "C", "3"), ERR_OK);
  EXPECT_EQ(GetFile(kMainHost), "[S]\r\n\r\nA=1\r\nNew=v\r\n\r\n;note\r\n[T]\r\nB=2\r\nC=3\r\n");
}

TEST_F(Settg, ReplaceKeepsWhatFollowsTheValue) {
  ASSERT_EQ(Start("[S]\r\nA=1 ;keep\r\nB=long value\r\n"), ERR_OK);
  // Only the value's own characters are exchanged. A grows from one character to five and pushes "
  // ;keep" along; B shrinks from "long value" to "x" and must leave no rest of the old text.
  EXPECT_EQ(SetStr("S", "A", "12345"), ERR_OK);
  EXPECT_EQ(SetStr("S", "B", "x"), ERR_OK);
  EXPECT_EQ(GetFile(kMainHost), "[S]\r\nA=12345 ;keep\r\nB=x\r\n");
}

// The count is key length plus value length plus three, which for a plain line covers "=", CR and
// LF. With "A=1 ;x" it is 1 + 1 + 3 = 5, so "A=1 ;" goes and "x" with its line end stays behind.
TEST_F(Settg, RemoveTakesKeyValueAndThreeCharacters) {
  ASSERT_EQ(Start("[S]\r\nA=1 ;x\r\nB=2\r\n"), ERR_OK);
  RTS_RESULT r = 1;
  InTask([&] { r = SettgRemoveKey("S", "A"); });
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(GetFile(kMainHost), "[S]\r\nx\r\nB=2\r\n");
  InTask([&] { r = SettgRemoveKey("S", "A"); });
  EXPECT_EQ(r, ERR_NO_OBJECT);
  InTask([&] { r = SettgRemoveKey("Nope", "A"); });
  EXPECT_EQ(r, ERR_NO_OBJECT);
  // A last line without its CR LF: nothing beyond the text goes.
  ASSERT_EQ(Start("[S]\r\nA=1"), ERR_OK);
  // The count is 5 again, but only the three characters "A=1" are left in the text, so the removal
  // has to stop at its end.
  InTask([&] { r = SettgRemoveKey("S", "A"); });
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(GetFile(kMainHost), "[S]\r\n");
}

// The quotes take the places of the CR LF in the count: the line's CR LF
// stays whole and the key behind it is still found.
TEST_F(Settg, RemovingAQuotedValueKeepsTheNextKey) {
  ASSERT_EQ(Start("[S]\r\n"), ERR_OK);
  EXPECT_EQ(SetStr("S", "A", "\"q\""), ERR_OK);
  EXPECT_EQ(SetStr("S", "B", "5"), ERR_OK);
  EXPECT_EQ(Str("S", "A"), "q");
  RTS_RESULT r = 1;
  // The value is counted without its quotes: 1 + 1 + 3 = 5 covers exactly the five characters of
  // A="q". The CR LF remains as an empty line, and B keeps its line start.
  InTask([&] { r = SettgRemoveKey("S", "A"); });
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(Int("S", "B"), 5);
  EXPECT_EQ(Str("S", "A"), "default:<none>");
  EXPECT_EQ(GetFile(kMainHost), "[S]\r\n\r\nB=5\r\n");
  // Blanks before "=" would put the cut inside the CR LF: it takes the LF too.
  ASSERT_EQ(Start("[S]\r\nA =1\r\nB=2\r\n"), ERR_OK);
  // Here the five characters are "A =1" and the CR. Leaving the LF alone would put a stray line
  // end before B, so the removal is extended by one and the line disappears completely.
  InTask([&] { r = SettgRemoveKey("S", "A"); });
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(Int("S", "B"), 2);
  EXPECT_EQ(GetFile(kMainHost), "[S]\r\nB=2\r\n");
}

// The text rule of the format, written plainly as a model: a header is
// the first "[name]" whose line holds only blanks before it; the body
// ends at the next line whose first non-blank character is "["; a key is
// the first occurrence in the body with only blanks back to a CR LF and
// only blanks up to "=". Lookups must agree with it on any text.
static std::string ModelLookup(std::string t, const std::string& sec, const std::string& key) {
  // Every LF without a CR before it gets one first, as the store does on loading. The rule below
  // can then insist on CR LF in front of a key. A text that already has CR LF passes unchanged.
  std::string crlf;
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i] == '\n' && (i == 0 || t[i - 1] != '\r')) crlf += '\r';
    crlf += t[i];
  }
  t = crlf;
  auto lower = [](std::string s) {
    // tolower is undefined for negative values other than EOF, so a char above 127 has to pass
    // through unsigned char.
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
  };
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // Searching runs on the lower-cased copy, but the value is cut from t in its original case.
  // Positions are valid in both because lowering changes no length.
  std::string lt = lower(t), pat = lower("[" + sec + "]"), lk = lower(key);
  long h = -1;
  for (size_t p = lt.find(pat); p != std::string::npos; p = lt.find(pat, p + 1)) {
    // Walks back over blanks from the "[". The match is a header only if that reaches the start of
    // the text or a line end; otherwise the search goes on, so ";[S]" does not hide a later real
    // [S].
    long q = static_cast<long>(p) - 1;
    while (q >= 0 && blank(t[q])) q--;
    if (q < 0 || t[q] == '\n') {
      h = static_cast<long>(p);
      break;
    }
  }
  if (h < 0) return "default:<none>";
  // This is the position of the "]": for "[S]" at 0 it is 0 + 1 + 1 = 2. The key search begins one
  // behind it.
  long bs = h + static_cast<long>(sec.size()) + 1;
  size_t be = t.size();
  for (size_t i = t.find('\n', bs + 1); i != std::string::npos; i = t.find('\n', i + 1)) {
    size_t j = i + 1;
    while (j < t.size() && blank(t[j])) j++;
    if (j < t.size() && t[j] == '[') {
      // The body ends at the start of the header's line, not at its "[", so blanks before the next
      // header no longer belong to this section.
      be = i + 1;
      break;
    }
  }
  for (size_t p = lt.find(lk, bs + 1); p != std::string::npos && p + lk.size() <= be;
       p = lt.find(lk, p + 1)) {
    long q = static_cast<long>(p) - 1;
    while (q > bs && blank(t[q])) q--;
    // The walk back stops at the "]", so a key on the header's own line, as in "[S]K=1", never
    // meets a CR LF and is skipped. The same test rejects the tail of "KK" and a key behind ";".
    if (!(q >= 1 && t[q] == '\n' && t[q - 1] == '\r')) continue;
    size_t r = p + lk.size();
    while (r < be && blank(t[r])) r++;
    // Something other than "=" follows, as with K inside "KL=1". This is no end of the search: a
    // later occurrence in the same body may still be the key.
    if (r >= be || t[r] != '=') continue;
    size_t v = r + 1;
    while (v < t.size() && (blank(t[v]) || t[v] == '"')) v++;
    // The value runs to the first CR, LF, quote or semicolon, then loses trailing blanks. From "q"
    // in quotes followed by " ;c" the leading quote is skipped and the closing one ends it,
    // leaving q. A key with nothing behind "=" yields an empty value, not the default.
    size_t e = v;
    while (e < t.size() && std::string("\r\n\";").find(t[e]) == std::string::npos) e++;
    while (e > v && (blank(t[e - 1]) || t[e - 1] == '"')) e--;
    return t.substr(v, e - v);
  }
  return "default:<none>";
}

TEST_F(Settg, LookupsAgreeWithTheTextRuleOnOddTexts) {
  // Among the cases are duplicate keys and sections, where the first one counts, a header behind
  // other text, a key split from its "=" by a line end, and a last line that lacks its CR LF or
  // even its "=".
  const char* texts[] = {
      "[S]\r\nK=1\r\nK=2\r\n[s]\r\nK=3\r\n",
      ";[S]\r\nK=0\r\n [S]\r\n  K = 1\r\n",
      "x;y [S]\r\nk=1\r\n",
      "[S]\r\n;K=1\r\nKK=2\r\nK\t=3\r\n",
      "[S]K=1\r\n\r\n\tK=2\r\n",
      "[S]\r\nK=a[b\r\nL=2\r\n[S]\r\nL=3\r\n",
      "[S]\r\nK\r\n=1\r\nA B = 2\r\n",
      "[S]\r\n=1\r\nK==2\r\n",
      "[[S]]\r\nK=1\r\n[S]\r\nK=2\r\n",
      "[S]\nK=lf\n[T]\r\nK=\"q\" ;c\r\n",
      "[S]\r\nK=1",
      "[S]\r\nK",
  };
  // Some names hold brackets, blanks, "=" or whole line ends. The store answers from an index
  // while the model searches text, so these names check that both agree even where a name would
  // span several lines.
  const char* sections[] = {"S", "s", "T", "[S", "S]", "x", "S]\r\nK=1\r\n[S"};
  const char* keys[] = {"K", "k", "KK", "A B", "A", ";K", "K ", " K", "=1", "K\r\nK", "L", "K=", "\tK"};
  for (const char* text : texts) {
    ASSERT_EQ(Start(text), ERR_OK);
    for (const char* sec : sections)
      for (const char* key : keys)
        EXPECT_EQ(Str(sec, key), ModelLookup(text, sec, key))
            << testing::PrintToString(std::string(text)) << " " << sec << "/" << testing::PrintToString(std::string(key));
  }
}

// Random texts from the characters that carry the format.
TEST_F(Settg, LookupsAgreeWithTheTextRuleOnRandomTexts) {
  const char* pieces[] = {"[S]", "[s]", "[T]", "[", "]", "K", "k", "L", "=", " ", "\t",
                          ";", "\r\n", "\n", "x", "\"", "KL"};
  const char* keys[] = {"K", "L", "KL", "k", "x"};
  // A fixed seed gives the same 150 texts on every run, so a failure can be repeated. Unsigned
  // arithmetic makes the overflow in the generator well defined.
  unsigned seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the number is taken from the
    // higher ones.
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 150; round++) {
    std::string text = "\r\n";
    for (int n = 0; n < 40; n++) text += pieces[next() % (sizeof(pieces) / sizeof(pieces[0]))];
    ASSERT_EQ(Start(text), ERR_OK);
    for (const char* sec : {"S", "T"})
      for (const char* key : keys)
        ASSERT_EQ(Str(sec, key), ModelLookup(text, sec, key))
            << testing::PrintToString(text) << " " << sec << "/" << key;
  }
}

// The file after a sequence of changes, byte for byte as the text search
// wrote it; every change also renews what the next lookup finds.
TEST_F(Settg, SequenceOfWritesGivesTheSameFileBytes) {
  ASSERT_EQ(Start("; [S]\r\n[S]\r\n\r\nA=1 ;c\r\n  b = \"two\"\r\n\r\n;C=0\r\n[T]\r\nX=x[y\r\nZ=9\r\n"),
            ERR_OK);
  RTS_RESULT r = 1;
  // The key is found as "A" and only its value changes, so the file keeps the upper-case spelling.
  // C in the next step is new despite ";C=0", which is a comment, and goes before the empty line
  // that follows b.
  EXPECT_EQ(SetStr("S", "a", "11"), ERR_OK);
  EXPECT_EQ(SetStr("S", "C", "3"), ERR_OK);
  EXPECT_EQ(SetStr("s", "D", "4"), ERR_OK);
  EXPECT_EQ(Str("S", "d"), "4");
  EXPECT_EQ(SetStr("T", "Y", "y"), ERR_OK);
  // Key 1 + value 3 + 3 makes 7 characters, counted from the b: the blanks around "=", the opening
  // quote and "tw" use them up. What stays is the indentation and the rest of the value, seen as
  // the line with o and a quote in the expected bytes.
  InTask([&] { r = SettgRemoveKey("S", "B"); });
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(Str("S", "B"), "default:<none>");
  EXPECT_EQ(SetStr("New", "K", "v"), ERR_OK);
  InTask([&] { r = SettgSetIntValue("New", "N", 0x20, 16); });
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(SetStr("S", "A", "1234567"), ERR_OK);
  EXPECT_EQ(Str("T", "Z"), "9");
  EXPECT_EQ(Str("New", "N"), "0x20");
  EXPECT_EQ(GetFile(kMainHost), "; [S]\r\n[S]\r\n\r\nA=1234567 ;c\r\n  o\"\r\nC=3\r\nD=4\r\n\r\n;C=0\r\n[T]\r\n"
            "X=x[y\r\nZ=9\r\nY=y\r\n\r\n[New]\r\nK=v\r\nN=0x20\r\n");
}

// Each loaded file has a lock object of its own, gone with the file.
TEST_F(Settg, EveryLoadedFileHasItsOwnLock) {
  PutFile("QSYSTEM/one.cfg", "[One]\r\nK=1\r\n");
  ASSERT_EQ(Start("[CmpSettings]\r\nFileReference.0=ide0:/QSYSTEM/one.cfg\r\n"), ERR_OK);
  std::vector<RTS_HANDLE> locks;
  InTask([&] {
    for (tagINI_SERDEV* f = SettgBeFirstFile(); f != nullptr; f = f->pNext) locks.push_back(f->hSem);
  });
  // One entry is the main file, the other the file it refers to.
  ASSERT_EQ(locks.size(), 2u);
  EXPECT_NE(locks[0], RTS_INVALID_HANDLE);
  EXPECT_NE(locks[1], RTS_INVALID_HANDLE);
  EXPECT_NE(locks[0], locks[1]);
  EXPECT_EQ(SetStr("One", "K", "2"), ERR_OK);
  EXPECT_EQ(GetFile("QSYSTEM/one.cfg"), "[One]\r\nK=2\r\n");
}

TEST_F(Settg, FileReferencesAreReadUntilTheFirstGapAfterZero) {
  PutFile("QSYSTEM/one.cfg", "[One]\r\nK=1\r\n");
  PutFile("QSYSTEM/two.cfg", "[Two]\r\nK=2\r\n");
  // Number 0 may be missing, so reading goes on to 1 and loads one.cfg. Number 2 is missing as
  // well, and that gap ends the list: 3 is never looked at, and Two stays unknown.
  ASSERT_EQ(Start("[CmpSettings]\r\nFileReference.1=ide0:/QSYSTEM/one.cfg\r\n"
                  "FileReference.3=ide0:/QSYSTEM/two.cfg\r\n"),
            ERR_OK);
  EXPECT_EQ(Int("One", "K"), 1);
  EXPECT_EQ(Int("Two", "K"), -99);
}

TEST_F(Settg, FirstFileHoldingTheSectionWinsAndTakesNewKeys) {
  PutFile("QSYSTEM/ref.cfg", "[S]\r\nOnlyRef=9\r\n[R]\r\nK=1\r\n");
  // The reference has no extension and still finds ref.cfg.
  ASSERT_EQ(Start("[CmpSettings]\r\nFileReference.0=ide0:/QSYSTEM/ref\r\n[S]\r\nA=1\r\n"), ERR_OK);
  // S exists in the main file, so the search stays there even though the key is only in ref.cfg. A
  // referenced section is therefore hidden as a whole, not merged key by key.
  EXPECT_EQ(Int("S", "OnlyRef"), -99);
  EXPECT_EQ(Int("R", "K"), 1);
  InTask([] { SettgSetIntValue("S", "OnlyRef", 3, 10); });
  EXPECT_NE(GetFile(kMainHost).find("[S]\r\nA=1\r\nOnlyRef=3\r\n"), std::string::npos);
  EXPECT_EQ(GetFile("QSYSTEM/ref.cfg"), "[S]\r\nOnlyRef=9\r\n[R]\r\nK=1\r\n");
}

TEST_F(Settg, MissingMainFileStartsFromTheTemplate) {
  PutFile("Master.cfg", "[ComponentManager]\r\nComponent.1=CmpX\r\n");
  RTS_RESULT r = 1;
  InTask([&] { r = SettgSetDatabaseName(kMain); });
  ASSERT_EQ(r, ERR_OK);
  EXPECT_EQ(GetFile(kMainHost), "[ComponentManager]\r\nComponent.1=CmpX\r\n");
  EXPECT_EQ(Str("ComponentManager", "Component.1"), "CmpX");
  // With both the main file and the template gone there is nothing to start from. The failed start
  // also leaves no earlier content in use, as the write below gets ERR_NOTINITIALIZED.
  DropFile(kMainHost);
  DropFile("Master.cfg");
  InTask([&] { r = SettgSetDatabaseName(kMain); });
  EXPECT_EQ(r, ERR_NO_OBJECT);
  InTask([&] { r = SettgSetIntValue("S", "K", 1, 10); });
  EXPECT_EQ(r, ERR_NOTINITIALIZED);
}

// The file is replaced through a complete temporary copy: a start that
// finds only that copy (the power went between removing the old file and
// renaming the copy) takes it, not the template.
TEST_F(Settg, ReplacementLeavesACompleteCopyAtEveryStep) {
  // Each source holds its own value, "template", "one" or "two", so the value read tells which
  // file was taken.
  PutFile("Master.cfg", "[S]\r\nK=template\r\n");
  ASSERT_EQ(Start("[S]\r\nK=old\r\n"), ERR_OK);
  EXPECT_EQ(SetStr("S", "K", "one"), ERR_OK);
  EXPECT_EQ(GetFile(kMainHost), "[S]\r\nK=one\r\n");
  EXPECT_FALSE(HasFile("QSYSTEM/talo4.cf_"));
  DropFile(kMainHost);
  PutFile("QSYSTEM/talo4.cf_", "[S]\r\nK=two\r\n");
  RTS_RESULT r = 1;
  InTask([&] { r = SettgSetDatabaseName(kMain); });
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(Str("S", "K"), "two");
  EXPECT_EQ(GetFile(kMainHost), "[S]\r\nK=two\r\n");
  EXPECT_FALSE(HasFile("QSYSTEM/talo4.cf_"));
}

// Where a file must be written a folder stands: the card refuses it.
TEST_F(Settg, ProtectedFilesRefuseChangesAndTheFileStaysWhole) {
  ASSERT_EQ(Start("[S]\r\nA=1\r\n"), ERR_OK);
  // A folder under the temporary name keeps the copy from being written. The old file is only
  // removed once the copy is complete, so it must still have its former content.
  MakeFolder("QSYSTEM/talo4.cf_");
  EXPECT_EQ(SetStr("S", "A", "2"), ERR_WRITE_PROTECTED);
  EXPECT_EQ(GetFile(kMainHost), "[S]\r\nA=1\r\n");
  EXPECT_EQ(Str("S", "A"), "2");  // memory already holds the change
  // The loaded file itself can no longer be opened for writing.
  ASSERT_EQ(Start("[S]\r\nA=1\r\n"), ERR_OK);
  DropFile(kMainHost);
  MakeFolder(kMainHost);
  EXPECT_EQ(SetStr("S", "A", "3"), ERR_WRITE_PROTECTED);
  RTS_RESULT r = 0;
  InTask([&] { r = SettgRemoveKey("S", "A"); });
  EXPECT_EQ(r, ERR_WRITE_PROTECTED);
}

// Before the start a reader fails with ERR_FAILED but still delivers the caller's default, so its
// output can be used. Writers have nothing to fall back on and report ERR_NOTINITIALIZED.
TEST_F(Settg, ReadersAndWritersBeforeTheStoreStarts) {
  RTS_I32 v = 0;
  RTS_RESULT r[6];
  char buf[16] = "x";
  int len = sizeof(buf);
  RTS_WCHAR w[4] = {1, 0};
  int wlen = 4;
  const RTS_WCHAR wdef[] = {'d', 0};
  InTask([&] {
    r[0] = SettgGetIntValue("S", "K", &v, 7, 0);
    r[1] = SettgGetStringValue("S", "K", buf, &len, "def", 0);
    r[2] = SettgGetWStringValue("S", "K", w, &wlen, wdef, 0);
    r[3] = SettgSetIntValue("S", "K", 1, 10);
    r[4] = SettgSetStringValue("S", "K", "v", 1);
    r[5] = SettgRemoveKey("S", "K");
  });
  EXPECT_EQ(r[0], ERR_FAILED);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(r[1], ERR_FAILED);
  EXPECT_STREQ(buf, "def");
  EXPECT_EQ(r[2], ERR_FAILED);
  EXPECT_EQ(w[0], 'd');
  EXPECT_EQ(r[3], ERR_NOTINITIALIZED);
  EXPECT_EQ(r[4], ERR_NOTINITIALIZED);
  EXPECT_EQ(r[5], ERR_NOTINITIALIZED);
}

TEST_F(Settg, StringReaderLengthsDefaultsAndCutting) {
  ASSERT_EQ(Start("[S]\r\nK=abc\r\nLong=abcdefgh\r\n"), ERR_OK);
  char buf[256];
  int len = sizeof(buf);
  RTS_RESULT r = 9;
  InTask([&] { r = SettgGetStringValue("S", "Missing", buf, &len, "", 0); });
  EXPECT_EQ(r, ERR_FAILED);
  EXPECT_STREQ(buf, "");
  // A default's length includes the terminating zero, so the empty text gives 1. A value found in
  // the file is counted without it: "abc" gives 3 below.
  EXPECT_EQ(len, 1);
  // The length is the buffer size on the way in and the result on the way out, so it has to be set
  // again before each call.
  len = sizeof(buf);
  InTask([&] { r = SettgGetStringValue("S", "K", buf, &len, "", 0); });
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(len, 3);
  char small[4];
  len = sizeof(small);
  InTask([&] { r = SettgGetStringValue("S", "Long", small, &len, nullptr, 0); });
  // Cutting is not reported: four bytes hold three characters and the zero, and the result is
  // still ERR_OK. A caller that needs the whole value can ask for the length with a null buffer
  // first, as below, which gives 8.
  EXPECT_EQ(r, ERR_OK);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(len, 3);
  len = 0;
  InTask([&] { r = SettgGetStringValue("S", "Long", nullptr, &len, nullptr, 0); });
  EXPECT_EQ(len, 8);
  InTask([&] { r = SettgGetStringValue(nullptr, "K", buf, &len, nullptr, 0); });
  EXPECT_EQ(r, ERR_PARAMETER);
}

TEST_F(Settg, WritersFormatsAndRefusals) {
  ASSERT_EQ(Start("[S]\r\n"), ERR_OK);
  struct {
    RTS_I32 v;
    int base;
    // Only base 2 and base 16 change the form; 8 writes decimal just like 10, so 31 stays "31".
    // Hex gets the lower-case 0x that the integer reader needs to recognise it.
    const char* text;
  } ints[] = {{31, 8, "31"}, {31, 16, "0x1F"}, {5, 2, "101"}, {-7, 10, "-7"}};
  for (auto& c : ints) {
    InTask([&] { SettgSetIntValue("S", "I", c.v, c.base); });
    EXPECT_EQ(Str("S", "I"), c.text);
  }
  RTS_RESULT r = 9;
  InTask([&] { r = SettgSetStringValue("S", "T", "abc", 4); });  // length counts the zero
  EXPECT_EQ(r, ERR_OK);
  EXPECT_NE(GetFile(kMainHost).find("T=abc\r\n"), std::string::npos);
  // Texts that would break the file's lines or sections are refused.
  const char* bad[][2] = {{"S", "a\r\nB=1"}, {"S", "\n"}};
  for (auto& b : bad) EXPECT_EQ(SetStr(b[0], "V", b[1]), ERR_PARAMETER) << b[1];
  // Stored as it stands, the line "K=1=v" would read back as key K, and a line beginning "[K"
  // would count as a header and end the section. A "]" in a section name would close the header
  // too early.
  EXPECT_EQ(SetStr("S", "K=1", "v"), ERR_PARAMETER);
  EXPECT_EQ(SetStr("S", "[K", "v"), ERR_PARAMETER);
  EXPECT_EQ(SetStr("S]x", "K", "v"), ERR_PARAMETER);
  InTask([&] { r = SettgSetStringValue("S", "K", "v", 0); });
  EXPECT_EQ(r, ERR_PARAMETER);
}

TEST_F(Settg, WideStringsRoundTripThroughTheEscapedForm) {
  ASSERT_EQ(Start("[S]\r\n"), ERR_OK);
  const RTS_WCHAR ab[] = {'A', 'B', 0};
  InTask([&] { SettgSetWStringValue("S", "W", ab, 10); });
  // Each character is written as its low byte and then its high byte, a zero byte as \00, and one
  // more \00 closes the text. So A and B become A\00B\00\00.
  EXPECT_NE(GetFile(kMainHost).find("W=A\\00B\\00\\00\r\n"), std::string::npos);
  // Characters the text form cannot hold as themselves come back whole.
  const RTS_WCHAR odd[] = {'a', ';', '"', '\\', '[', 0x20AC, 'z', 0};
  RTS_WCHAR out[16];
  int len = 16;
  RTS_RESULT r = 9;
  InTask([&] {
    SettgSetWStringValue("S", "Odd", odd, 100);
    r = SettgGetWStringValue("S", "Odd", out, &len, nullptr, 0);
  });
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(len, 7);
  // The size compared includes the terminator, so this also checks the zero behind the seven
  // characters.
  EXPECT_EQ(memcmp(out, odd, sizeof(odd)), 0);
  // Three characters into a buffer of two: 6 and a terminated string.
  const RTS_WCHAR abc[] = {'A', 'B', 'C', 0};
  // Filled with 9 so that the zero checked below must have been written by the call.
  RTS_WCHAR two[2] = {9, 9};
  len = 2;
  InTask([&] {
    SettgSetWStringValue("S", "Three", abc, 100);
    r = SettgGetWStringValue("S", "Three", two, &len, nullptr, 0);
  });
  EXPECT_EQ(r, ERR_NOBUFFER);
  EXPECT_EQ(two[0], 'A');
  EXPECT_EQ(two[1], 0);
  // The maximum length cuts what is written.
  len = 16;
  InTask([&] {
    SettgSetWStringValue("S", "Cut", abc, 2);
    r = SettgGetWStringValue("S", "Cut", out, &len, nullptr, 0);
  });
  EXPECT_EQ(len, 2);
}

TEST_F(Settg, SplitDatabasesUseFilesNamedAfterSections) {
  PutFile("CmpAppBP.cfg", "[CmpApp]\r\nK=bp\r\n");
  ASSERT_EQ(Start("[CmpSettings]\r\nFileReference.0=CmpAppBP.cfg\r\n"), ERR_OK);
  InTask([] { SettgSetOptions(1); });
  // CmpApp is found in the referenced CmpAppBP.cfg although split mode would name its file
  // CmpApp.cfg, and reading it must not create that file.
  EXPECT_EQ(Str("CmpApp", "K"), "bp");
  EXPECT_FALSE(HasFile("CmpApp.cfg"));
  // No loaded file holds MySect, so the write creates a file for it. The header stands at the very
  // start, as an empty text needs no separating line.
  EXPECT_EQ(SetStr("MySect", "K", "v"), ERR_OK);
  EXPECT_EQ(GetFile("MySect.cfg"), "[MySect]\r\nK=v\r\n");
  EXPECT_EQ(Str("MySect", "K"), "v");
  EXPECT_EQ(GetFile(kMainHost).find("MySect"), std::string::npos);
  // The component manager's sections always stay in the main file.
  EXPECT_EQ(SetStr("ComponentManager", "X", "1"), ERR_OK);
  EXPECT_NE(GetFile(kMainHost).find("[ComponentManager]\r\nX=1\r\n"), std::string::npos);
  InTask([] { SettgSetOptions(0); });
}

/* ---- service group 6 ---- */

static std::vector<RTS_UI8> Req(const char* s, const char* k) {
  // Tag 0x81 encloses the request, 0x10 holds the section and 0x11 the key. A null argument leaves
  // its tag out, which is how the tests build incomplete requests.
  Request q;
  q.Open(0x81);
  if (s != nullptr) q.Text(0x10, s);
  if (k != nullptr) q.Text(0x11, k);
  q.Close(0x81);
  return q.Done();
}

TEST_F(Settg, ServiceReadsAndWritesValues) {
  ASSERT_EQ(Start("[S]\r\nI=42\r\nT=abc\r\n"), ERR_OK);
  Reply rep = CallService(SettingsServiceHandler, 1, Req("S", "I"));
  ASSERT_EQ(rep.result, ERR_OK);
  auto tags = ParseReply(rep.content);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].id, 1u);
  // The content starts with a 16 bit result. At an offset of 2 modulo 4 the value behind it lands
  // on a multiple of 4.
  EXPECT_EQ(tags[0].contentOffset % 4, 2u);
  EXPECT_EQ(U16At(tags[0].content, 0), 0);
  EXPECT_EQ(U32At(tags[0].content, 2), 42u);

  rep = CallService(SettingsServiceHandler, 3, Req("S", "T"));
  tags = ParseReply(rep.content);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(U16At(tags[0].content, 0), 0);
  EXPECT_EQ(std::string(tags[0].content.begin() + 2, tags[0].content.begin() + 5), "abc");
  // For the same reason the length is 2 modulo 4: starting at 2 modulo 4, the content then ends on
  // a 4 byte boundary.
  EXPECT_EQ(tags[0].content.size() % 4, 2u);  // filled up behind the text

  Request set;
  // 0xFFFFFFF9 is -7 as a 32 bit two's complement number.
  set.Open(0x81).Text(0x10, "S").Text(0x11, "N").U32(0x12, 0xFFFFFFF9).Close(0x81);
  rep = CallService(SettingsServiceHandler, 2, set.Done());
  EXPECT_EQ(U16At(ParseReply(rep.content)[0].content, 0), 0);
  EXPECT_EQ(Int("S", "N"), -7);

  Request str;
  // The string ends at its first zero byte; the z behind it must not reach the file.
  str.Open(0x81).Text(0x10, "S").Text(0x11, "T").Bytes(0x13, {'x', 'y', 0, 'z'}).Close(0x81);
  rep = CallService(SettingsServiceHandler, 4, str.Done());
  EXPECT_EQ(U16At(ParseReply(rep.content)[0].content, 0), 0);
  EXPECT_EQ(Str("S", "T"), "xy");

  rep = CallService(SettingsServiceHandler, 5, Req("S", "T"));
  EXPECT_EQ(U16At(ParseReply(rep.content)[0].content, 0), 0);
  EXPECT_EQ(Str("S", "T"), "default:<none>");
  rep = CallService(SettingsServiceHandler, 1, Req("S", "Missing"));
  EXPECT_EQ(U16At(ParseReply(rep.content)[0].content, 0), ERR_FAILED);
}

TEST_F(Settg, ServiceRefusesIncompleteRequests) {
  ASSERT_EQ(Start("[S]\r\nI=42\r\n"), ERR_OK);
  struct {
    RTS_UI16 service;
    std::vector<RTS_UI8> content;
  } cases[] = {
      {1, Req("S", nullptr)},
      {3, Req(nullptr, "I")},
      {2, Request().Open(0x81).Text(0x10, "S").Text(0x11, "I").Bytes(0x12, {1, 0}).Close(0x81).Done()},
      {4, Req("S", "I")},
      // An empty string is no value: nothing behind the tag is taken.
      {4, Request().Open(0x81).Text(0x10, "S").Text(0x11, "I").Bytes(0x13, {}).Close(0x81).Done()},
      {4, Request().Open(0x81).Text(0x10, "S").Text(0x11, "I").Bytes(0x13, {0, '7'}).Close(0x81).Done()},
      // A text tag without its terminator is no text.
      {1, Request().Open(0x81).Text(0x10, "S").Bytes(0x11, {'I'}).Close(0x81).Done()},
  };
  for (auto& c : cases) {
    Reply rep = CallService(SettingsServiceHandler, c.service, c.content);
    auto tags = ParseReply(rep.content);
    ASSERT_EQ(tags.size(), 1u);
    // A request that is well formed but lacks a usable value is answered inside the normal reply,
    // with the error in the result field. The checks after the loop make sure that none of the
    // refused writes changed the file.
    EXPECT_EQ(U16At(tags[0].content, 0), ERR_PARAMETER) << c.service;
  }
  EXPECT_EQ(Int("S", "I"), 42);
  EXPECT_EQ(GetFile(kMainHost), "[S]\r\nI=42\r\n");
  // An unknown service is refused by the handler's own result, with an empty reply.
  Reply rep = CallService(SettingsServiceHandler, 9, Req("S", "I"));
  EXPECT_EQ(rep.result, ERR_NO_APPLICATION_SERVICE);
  EXPECT_TRUE(rep.content.empty());
  // Here the section tag stands outside the enclosing 0x81. That is an error of the request
  // itself, reported in a tag 0x14 rather than in a service's reply.
  rep = CallService(SettingsServiceHandler, 1, Request().Text(0x10, "S").Done());
  auto tags = ParseReply(rep.content);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].id, 0x14u);
  EXPECT_EQ(U16At(tags[0].content, 0), 0x300);
}

TEST_F(Settg, ServiceChecksRightsAndReportsATooSmallReply) {
  ASSERT_EQ(Start("[S]\r\nT=a rather long value for a small reply\r\n"), ERR_OK);
  UserMgr().rightsResult = 0x16;
  // The request has no value tag, yet the answer is the access error and not ERR_PARAMETER: rights
  // are checked before the content is judged. Writing asks for right 2, reading for right 1.
  Reply rep = CallService(SettingsServiceHandler, 4, Req("S", "T"));
  auto tags = ParseReply(rep.content);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].id, 0x7Fu);
  EXPECT_EQ(UserMgr().lastObject, "Device.Settings");
  EXPECT_EQ(UserMgr().lastRights, 2u);
  CallService(SettingsServiceHandler, 3, Req("S", "T"));
  EXPECT_EQ(UserMgr().lastRights, 1u);
  UserMgr().rightsResult = ERR_OK;
  // The text has 37 characters and does not fit beside the reply's other parts in 48 bytes. The
  // half-built answer is dropped, leaving the error tag alone.
  rep = CallService(SettingsServiceHandler, 3, Req("S", "T"), 48);
  tags = ParseReply(rep.content);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].id, 0x14u);
  EXPECT_EQ(U16At(tags[0].content, 0), ERR_BUFFERSIZE);
  HEADER_TAG h = {};
  // The header claims 100 bytes of content while the buffer holds 8, so the handler must refuse
  // before reading any of it.
  h.ulContentSize = 100;
  RTS_UI8 b[8] = {};
  RTS_RESULT r = 0;
  InTask([&] { r = SettingsServiceHandler(1, &h, {b, 8}, {b, 8}); });
  EXPECT_EQ(r, ERR_PARAMETER);
}

TEST_F(Settg, HooksRegisterTheGroupAndTheUserObject) {
  ASSERT_EQ(Start("[S]\r\n"), ERR_OK);
  InTask([] {
    testcm::CallHook(CH_INIT);
    testcm::CallHook(CH_INIT2);
    testcm::CallHook(CH_INIT3);
  });
  EXPECT_EQ(Srv().registeredGroup, 6u);
  EXPECT_EQ(Srv().registeredHandler, reinterpret_cast<void*>(SettingsServiceHandler));
  ASSERT_EQ(UserMgr().objects.size(), 1u);
  EXPECT_EQ(UserMgr().objects[0], "Device.Settings");
  // The exit hooks run in the reverse order of the init hooks and have to undo both registrations.
  InTask([] {
    testcm::CallHook(CH_EXIT3);
    testcm::CallHook(CH_EXIT2);
  });
  EXPECT_EQ(UserMgr().objects[0], "");
  EXPECT_EQ(Srv().registeredHandler, nullptr);
}

TEST_F(Settg, IecFunctionsAreOfferedInOrder) {
  RTS_RESULT r = 1;
  auto offers = testcm::Exports(CMPID_CmpSettings, &r);
  EXPECT_EQ(r, ERR_OK);
  const char* names[] = {"settgremovekey",      "settgsetwstringvalue", "settggetwstringvalue",
                         "settgsetstringvalue", "settggetstringvalue",  "settgsetintvalue",
                         "settggetintvalue"};
  ASSERT_EQ(offers.size(), 7u);
  // The position counts as well as the name, so a function added or moved in the export table
  // needs the same change here.
  for (size_t i = 0; i < 7; i++) EXPECT_EQ(offers[i].name, names[i]);
  ASSERT_EQ(Start("[S]\r\nK=0x10\r\n"), ERR_OK);
  // The record and what it points to lie in firmware memory.
  RTS_I32& v = *new RTS_I32(0);
  settggetintvalue_struct& rec = *new settggetintvalue_struct();
  rec.pszSection.set("S");
  rec.pszKey.set("K");
  ASSERT_TRUE(rec.piValue.set(&v));
  // An exported function takes a single record that carries the arguments in and the result out;
  // the result is in the field named after the function.
  auto fn = reinterpret_cast<void (*)(settggetintvalue_struct*)>(
      testcm::Export(CMPID_CmpSettings, "settggetintvalue"));
  ASSERT_NE(fn, nullptr);
  InTask([&] { fn(&rec); });
  EXPECT_EQ(rec.SettgGetIntValue, ERR_OK);
  EXPECT_EQ(v, 16);
  delete &rec;
  delete &v;
}

static std::string Template(const char* name) {
  std::string path = std::string(TALO4_CARD_DIR) + "/" + name;
  // Opened as binary so that CR LF arrives unchanged for the byte comparisons. A missing file
  // fails the test and returns an empty text instead of reading through a null pointer.
  FILE* f = fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr) << path;
  std::string s;
  if (f == nullptr) return s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

// The default card: its settings file reads as written (CR LF lines), and
// "Master.cfg" lies where the bare name resolves at start.
TEST_F(Settg, DefaultCardTemplateIsReadable) {
  std::string cfg = Template("QSYSTEM/talo4.cfg");
  // Both templates must be identical, so that a card that lost its settings file comes back with
  // the same settings it was delivered with.
  EXPECT_EQ(cfg, Template("Master.cfg"));
  PutFile("Master.cfg", cfg);
  RTS_RESULT r = 1;
  InTask([&] { r = SettgSetDatabaseName(kMain); });
  ASSERT_EQ(r, ERR_OK);
  EXPECT_EQ(Str("ComponentManager", "Component.1"), "CmpEventMgr");
  EXPECT_EQ(Str("CmpLog", "Logger.0.Name"), "PlcLog");
  EXPECT_EQ(Int("CmpLog", "Logger.0.Backend.0.ClassId"), 267);
  // The main file was created from Master.cfg by the start alone; copying, loading and the lookups
  // must not have altered a byte.
  EXPECT_EQ(GetFile(kMainHost), cfg);
}
