// The archive extractor on a fresh card, over archives the tests write:
// the command line, the members and their checks, and what reaches the
// card.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "FileSysTestCard.h"
#include "Unzip.h"
#include "Deflate64Writer.h"
#include "ImplodeWriter.h"
#include "ShrinkWriter.h"
#include "ZipWriter.h"
#include "card.h"
#include "InfoZip.h"
#include "envLib.h"
#include "semLib.h"
#include "taskLib.h"
#include "timeLib.h"

namespace {

using ziptest::ZipArchive;
using ziptest::ZipMember;

// What a run said and answered, with scripted input lines and passwords.
struct Console {
  // Output adds up over runs that share a Console, so a test that compares it as a whole needs a
  // fresh one for each run.
  std::string sOut;
  // Answers are taken from the front, one for each question. An empty list acts as end of input,
  // which the extractor treats differently from an empty line.
  std::vector<std::string> input;
  std::vector<std::string> passwords;
  // Steers only the Password callback. The terminal flag that turns the pager on is a separate
  // member of unzip::Callbacks, so setting this one does not start paging.
  bool bTerminal = false;
  // A prompt is recorded even when no password is left to answer it, so the size counts questions,
  // not answers.
  std::vector<std::string> prompts;
};

// The text comes as pointer and length, so it is appended by count and may hold null bytes. The
// last argument is ignored, which keeps all output in one string in the order it was sent.
void Message(void* pCtx, const char* pc, size_t n, bool) { static_cast<Console*>(pCtx)->sOut.append(pc, n); }
bool Input(void* pCtx, char* pcBuf, size_t ulSize) {
  auto* c = static_cast<Console*>(pCtx);
  // False tells the caller that no line could be read. The tests for the overwrite question and
  // the pager rely on this to play an end of input.
  if (c->input.empty()) return false;
  // snprintf cuts a long line to ulSize - 1 characters and terminates it, so a scripted line
  // cannot run over the caller's buffer.
  snprintf(pcBuf, ulSize, "%s", c->input.front().c_str());
  c->input.erase(c->input.begin());
  return true;
}
bool Password(void* pCtx, const char* pcPrompt, char* pcBuf, size_t ulSize) {
  auto* c = static_cast<Console*>(pCtx);
  // Without a terminal the callback refuses before it records the prompt. A test that wants to
  // prove that nothing was asked must therefore set bTerminal, or prompts would be empty in any
  // case.
  if (!c->bTerminal) return false;
  c->prompts.push_back(pcPrompt);
  if (c->passwords.empty()) return false;
  snprintf(pcBuf, ulSize, "%s", c->passwords.front().c_str());
  c->passwords.erase(c->passwords.begin());
  return true;
}

// One run of the command words with the callbacks, in the calling task.
int RunWords(std::vector<std::string> words, const unzip::Callbacks& cb) {
  // The pointers lead into the strings of words, which is taken by value. The run may thus write
  // into its arguments without touching the caller's list, and the strings live until the call
  // returns.
  std::vector<char*> argv;
  for (std::string& s : words) argv.push_back(s.data());
  // The closing null is not in the count handed over, as with main's argv. Adding to words after
  // this loop would leave the pointers dangling.
  argv.push_back(nullptr);
  return unzip::unzip_run(static_cast<int>(words.size()), argv.data(), cb, {});
}

// Each test gets its card directory from CardTest, puts archives on it and looks at three things:
// the result code, the collected text and the files left behind.
class UnzipTest : public filesystest::CardTest {
 protected:
  void TearDown() override {
    // Setting the variables to nothing keeps options of one test out of the next one. LINES and
    // ZIPINFO are not in this list, so the tests that set them clear them themselves.
    for (const char* pc : {"UNZIP=", "UNZIPOPT="}) vx::putenv(const_cast<char*>(pc));
    // The hook is global to the process. Left set, it would shift the file times in every later
    // test by an hour.
    unzip::g_pfnLocaltime = nullptr;
    filesystest::CardTest::TearDown();
  }
  // Runs the command words in a task; the result code.
  int Run(std::vector<std::string> words, Console* pc = nullptr) {
    Console own;
    // Callers that need no script may pass no Console. The run then meets end of input at its
    // first question and gets no password.
    Console& c = pc != nullptr ? *pc : own;
    const unzip::Callbacks cb{&Message, &Input, &Password, false, &c};
    // No result code expected here is negative, so a -1 in a failure message means that the run
    // never delivered one.
    int r = -1;
    // The lambda works on locals by reference, so InTask has to wait for the task's end before it
    // returns.
    InTask([&] { r = RunWords(std::move(words), cb); });
    // Takes the Console's whole text, not just what this run added. A Console used for two runs
    // would show both.
    m_sOut = c.sOut;
    return r;
  }
  time_t MTime(const std::string& sName) {
    // Zeroed first, so that a failed stat records a failure and returns 0 instead of an undefined
    // time.
    struct stat st {};
    EXPECT_EQ(::stat((m_dir + "/" + sName).c_str(), &st), 0) << sName;
    return st.st_mtime;
  }
  void SetMTime(const std::string& sName, time_t t) {
    // The file clock may count from another epoch than time_t, so the time is set as a distance
    // from now on both clocks. Fractions of a second are lost on one side, so the result can be
    // off by up to about a second; callers should keep a wide margin.
    std::filesystem::last_write_time(m_dir + "/" + sName,
                                     std::filesystem::file_time_type::clock::now() +
                                         std::chrono::seconds(t - ::time(nullptr)));
  }
  // The text of the latest Run only; each call replaces it. Tests that call RunWords directly must
  // look at their own Console instead.
  std::string m_sOut;
};

bool Has(const std::string& s, const std::string& sPart) { return s.find(sPart) != std::string::npos; }

// ---- the command line -----------------------------------------------------

TEST_F(UnzipTest, CommandLinesWithoutAnArchive) {
  // The archive is sound, so an error in a case that names it comes from the options alone.
  Put("A.ZIP", ZipArchive({{"x.txt", "x"}}));
  // sSays is only a part of the expected text, so a short beginning such as "Usage: unzip" stands
  // for the whole help.
  struct Case {
    std::vector<std::string> words;
    int iCode;
    std::string sSays;
  } cases[] = {
      {{"unzip"}, 0, "Usage: unzip [-Z] [-opts[modifiers]] file[.zip] [list] [-x xlist] [-d exdir]"},
      {{"unzip", "-q"}, 10, "Usage: unzip"},
      {{"unzip", "-h"}, 0, "Usage: unzip"},
      {{"unzip", "-h", "A.ZIP"}, 0, "Usage: unzip"},
      {{"unzip", "-v"}, 0, "UnZip special compilation options:"},
      {{"unzip", "-t", "-u", "A.ZIP"}, 10, "error:  -fn or any combination of -c, -l, -p, -t, -u and -v options invalid\n"},
      {{"unzip", "-fn", "A.ZIP"}, 10, "error:  -fn or any combination"},
      {{"unzip", "-Y", "A.ZIP"}, 10, "Usage: unzip"},
      {{"unzip", "A.ZIP", "-d"}, 10, "error:  must specify directory to which to extract with -d option\n"},
      {{"unzip", "-d", "-q", "A.ZIP"}, 10, "error:  must specify directory to which to extract with -d option\n"},
      {{"unzip", "-dX", "-dY", "A.ZIP"}, 10, "error:  -d option used more than once (only one exdir allowed)\n"},
      {{"unzip", "-P"}, 10, "error:  must give decryption password with -P option\n"},
  };
  // Many cases share this loop, so the joined words go into each failure message to tell which
  // line failed.
  for (const Case& c : cases) {
    std::string sLine;
    for (const std::string& s : c.words) sLine += s + " ";
    EXPECT_EQ(Run(c.words), c.iCode) << sLine;
    EXPECT_TRUE(Has(m_sOut, c.sSays)) << sLine << "\n" << m_sOut;
  }
  // Checked once after the loop: none of the lines above may have extracted, not even those with a
  // valid archive name.
  EXPECT_FALSE(There("x.txt"));
  // The version number alone at the highest quiet level.
  EXPECT_EQ(Run({"unzip", "-qqqqv"}), 0);
  // Compared as a whole, since a heading or a blank line beside the number would be wrong at this
  // quiet level.
  EXPECT_EQ(m_sOut, "552\n");
}

TEST_F(UnzipTest, ACountPastTheVectorsEndIsNotFollowed) {
  Put("A.ZIP", ZipArchive({{"x.txt", "x"}}));
  char acCmd[] = "unzip", acT[] = "-t", acName[] = "A.ZIP";
  // The vector ends at index 3, but the count of 5 passed below also covers index 4. The value
  // there is no valid address, so a run that trusts the count over the null would fault when it
  // reads that word.
  char* argv[] = {acCmd, acT, acName, nullptr, reinterpret_cast<char*>(8)};
  Console c;
  const unzip::Callbacks cb{&Message, &Input, &Password, false, &c};
  int r = -1;
  // Calls unzip_run directly because RunWords always passes a count that fits its vector.
  InTask([&] { r = unzip::unzip_run(5, argv, cb, {}); });
  EXPECT_EQ(r, 0) << c.sOut;
}

TEST_F(UnzipTest, NeverBeatsOverwriteWithACaution) {
  Put("A.ZIP", ZipArchive({{"x.txt", "new"}}));
  Put("x.txt", "old");
  // The contradiction gives a caution but leaves the result at 0.
  EXPECT_EQ(Run({"unzip", "-n", "-o", "A.ZIP"}), 0);
  EXPECT_TRUE(Has(m_sOut, "caution:  both -n and -o specified; ignoring -o\n")) << m_sOut;
  EXPECT_EQ(Get("x.txt"), "old");
}

TEST_F(UnzipTest, MemberListsAndExclusions) {
  Put("A.ZIP", ZipArchive({{"a.txt", "a"}, {"b.txt", "b"}, {"c.dat", "c"}}));
  // tail is what follows the archive name. sWritten lists the expected files in the order in which
  // the loop below looks for them, not in the order of extraction.
  struct Case {
    std::vector<std::string> tail;
    std::string sWritten;
  } cases[] = {
      {{"-x"}, "a.txt b.txt c.dat"},
      {{"*.txt"}, "a.txt b.txt"},
      {{"-x", "*.txt"}, "c.dat"},
      {{"*", "-x", "b*"}, "a.txt c.dat"},
      {{"-d", "OUT"}, "OUT/a.txt OUT/b.txt OUT/c.dat"},
      {{"c.dat", "-d", "OUT", "a.txt"}, "OUT/c.dat"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words{"unzip", "-o", "A.ZIP"};
    words.insert(words.end(), c.tail.begin(), c.tail.end());
    // Up to 1 is accepted, so a case may also end with a warning. What counts here is which files
    // were written.
    EXPECT_LE(Run(words), 1) << c.sWritten << "\n" << m_sOut;
    std::string sGot;
    // Looking for a fixed list of names makes the result independent of directory order. A new
    // member in the archive has to be added here too, or it would go unnoticed.
    for (const char* pc : {"a.txt", "b.txt", "c.dat", "OUT/a.txt", "OUT/b.txt", "OUT/c.dat"})
      if (There(pc)) sGot += std::string(sGot.empty() ? "" : " ") + pc;
    EXPECT_EQ(sGot, c.sWritten);
    // Each case starts from an empty card, otherwise files of the case before would count as
    // written. Removing a name that does not exist is no error for std::filesystem::remove.
    for (const char* pc : {"a.txt", "b.txt", "c.dat"}) std::filesystem::remove(m_dir + "/" + pc);
    std::filesystem::remove_all(m_dir + "/OUT");
  }
}

TEST_F(UnzipTest, OptionsFromTheEnvironmentComeBeforeTheCommandLine) {
  Put("A.ZIP", ZipArchive({{"x.txt", "new"}}));
  Put("x.txt", "old");
  // Two options in one value: the run has to split it at the blank.
  ASSERT_EQ(vx::putenv(const_cast<char*>("UNZIP=-o -q")), 0);
  // Without -o from the variable, the run would ask about x.txt, find no input and keep the old
  // file. The new content therefore proves that the variable was read.
  EXPECT_EQ(Run({"unzip", "A.ZIP"}), 0);
  EXPECT_EQ(Get("x.txt"), "new");
  EXPECT_EQ(m_sOut, "");  // quiet: not even the archive's name

  // An empty UNZIP hands over to UNZIPOPT; the command line still wins.
  Put("x.txt", "old");
  ASSERT_EQ(vx::putenv(const_cast<char*>("UNZIP=  ")), 0);
  // The quotes are part of the value, so the run has to strip them before -n is recognised.
  ASSERT_EQ(vx::putenv(const_cast<char*>("UNZIPOPT=\"-n\"")), 0);
  EXPECT_EQ(Run({"unzip", "A.ZIP"}), 0);
  EXPECT_EQ(Get("x.txt"), "old");
  // The caution needs both options at once, -n from the variable and -o from the command line. It
  // shows that the two sources are joined into one set.
  EXPECT_EQ(Run({"unzip", "-o", "A.ZIP"}), 0);
  EXPECT_TRUE(Has(m_sOut, "caution:  both -n and -o specified; ignoring -o\n")) << m_sOut;
}

TEST_F(UnzipTest, AnArchiveNameMayLackItsSuffix) {
  // One suffix in each case. The two names differ in their first letter, so each bare name can
  // find only its own archive.
  for (const char* pcFile : {"a.zip", "b.ZIP"}) {
    Put(pcFile, ZipArchive({{std::string(pcFile) + ".txt", "x"}}));
    // This constructor takes the first character only, so "a.zip" becomes "a".
    const std::string sBare(pcFile, 1);
    EXPECT_EQ(Run({"unzip", "-t", sBare}), 0) << pcFile << "\n" << m_sOut;
    EXPECT_TRUE(Has(m_sOut, "No errors detected in compressed data of")) << m_sOut;
  }
  // No file of that name exists with or without a suffix. The message lists the three names that
  // were tried, and the result is 9.
  EXPECT_EQ(Run({"unzip", "-t", "c"}), 9);
  EXPECT_TRUE(Has(m_sOut, "unzip:  cannot find or open c, c.zip or c.ZIP.\n")) << m_sOut;
  // Wildcards name every archive that matches.
  EXPECT_EQ(Run({"unzip", "-t", "*.zip"}), 0) << m_sOut;
  EXPECT_TRUE(Has(m_sOut, "Archive:  a.zip")) << m_sOut;
}

// ---- members ----------------------------------------------------------------

std::string Pseudo(size_t n, unsigned seed, int iAlphabet) {
  // The same length, seed and alphabet always give the same text, so a failure can be repeated. A
  // small alphabet packs well; one of 200 or more hardly packs at all.
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of this generator repeat after short periods, so the bits from 16 up are used.
    // An alphabet of 4 gives the letters a to d; larger ones wrap around in the char, and 256
    // reaches all byte values.
    s[i] = static_cast<char>('a' + (seed >> 16) % iAlphabet);
  }
  return s;
}

TEST_F(UnzipTest, StoredAndDeflatedMembersExtractByteExact) {
  // The large member is many times the output buffer.
  const std::string sBig = Pseudo(1 << 20, 7, 4);
  std::string sBinary;
  // Since 7 and 256 share no factor, 256 steps in a row produce each byte value once. The member
  // thus holds nulls, CR, LF and 0x1A, which must all come through unchanged without -a.
  for (int i = 0; i < 5000; ++i) sBinary.push_back(static_cast<char>(i * 7));
  ZipMember stored{"dir/stored.bin", sBinary};
  stored.iMethod = 0;
  // The set covers a stored member in a directory that has to be created, a short and a large
  // deflated one, and one without any data.
  Put("A.ZIP", ZipArchive({stored, {"deflated.txt", "hello hello hello"}, {"big.dat", sBig}, {"empty", ""}}));
  EXPECT_EQ(Run({"unzip", "A.ZIP"}), 0) << m_sOut;
  EXPECT_EQ(Get("dir/stored.bin"), sBinary);
  EXPECT_EQ(Get("deflated.txt"), "hello hello hello");
  EXPECT_EQ(Get("big.dat"), sBig);
  // Existence is checked apart from the content, because a member without data must still create
  // its file.
  EXPECT_TRUE(There("empty"));
  EXPECT_EQ(Get("empty"), "");
  EXPECT_TRUE(Has(m_sOut, "Archive:  A.ZIP\n")) << m_sOut;
  // The verb depends on the method: "extracting" for the stored member, "inflating" for the
  // deflated one.
  EXPECT_TRUE(Has(m_sOut, " extracting: dir/stored.bin")) << m_sOut;
  EXPECT_TRUE(Has(m_sOut, "  inflating: big.dat")) << m_sOut;
}

TEST_F(UnzipTest, UnsupportedMembersAreSkipped) {
  struct Case {
    // The values in the cases are name, data, method and, where given, the version needed to
    // extract. 45 stands for version 4.5, so the last case fails on its version although method 8
    // itself is supported.
    ZipMember m;
    std::string sLine;
  } cases[] = {
      {{"m12", "x", 12}, "   skipping: m12                     unsupported compression method 12\n"},
      {{"m11", "x", 11}, "   skipping: m11                     unsupported compression method 11\n"},
      {{"reduced4", "x", 5}, "   skipping: reduced4                `reduce' method not supported\n"},
      {{"dcl", "x", 10}, "   skipping: dcl                     `DCL implode' method not supported\n"},
      {{"tokens", "x", 7}, "   skipping: tokens                  `tokenize' method not supported\n"},
      {{"reduced", "x", 3}, "   skipping: reduced                 `reduce' method not supported\n"},
      {{"zip64", "x", 8, 45}, "   skipping: zip64                   need PK compat. v4.5 (can do v2.1)\n"},
  };
  for (const Case& c : cases) {
    Put("A.ZIP", ZipArchive({c.m}));
    // The archive holds nothing but the unsupported member, and the result is 81.
    EXPECT_EQ(Run({"unzip", "A.ZIP"}), 81) << c.m.sName;
    EXPECT_TRUE(Has(m_sOut, c.sLine)) << m_sOut;
    EXPECT_FALSE(There(c.m.sName));
  }
  // Beside a sound member, the test counts the skipped one.
  ZipMember m12{"m12", "x", 12};
  // The sound member comes second, so the run has to go on after the skipped one. The result stays
  // 81 all the same.
  Put("A.ZIP", ZipArchive({m12, {"ok", "fine"}}));
  EXPECT_EQ(Run({"unzip", "-t", "A.ZIP"}), 81);
  EXPECT_TRUE(Has(m_sOut, "1 file skipped because of unsupported compression or encoding.\n")) << m_sOut;
}

TEST_F(UnzipTest, NoArchiveAndDamagedArchives) {
  // Bytes of all values, always the same for this seed, and long enough for a search for the end
  // record to have something to go through.
  Put("RANDOM.BIN", Pseudo(3000, 3, 256));
  EXPECT_EQ(Run({"unzip", "-t", "RANDOM.BIN"}), 9);
  EXPECT_TRUE(Has(m_sOut, "  End-of-central-directory signature not found.  Either this file is not\n")) << m_sOut;

  ZipMember bad{"bad.txt", "some text", 8};
  // The data decode correctly and only the recorded CRC is wrong, so nothing but the comparison at
  // the end can find it.
  bad.bBadCrc = true;
  Put("A.ZIP", ZipArchive({{"good.txt", "good"}, bad}));
  EXPECT_EQ(Run({"unzip", "-t", "A.ZIP"}), 2);
  EXPECT_TRUE(Has(m_sOut, " bad CRC ")) << m_sOut;
  EXPECT_TRUE(Has(m_sOut, "At least one error was detected in A.ZIP.\n")) << m_sOut;

  // The archive cut inside its directory.
  const std::string sWhole = ZipArchive({{"a", "aaaa"}, {"b", "bbbb"}});
  // Without a comment the end record takes 22 bytes. Cutting 30 removes it and the last 8 bytes of
  // the directory, so the archive is refused with 9 as one without an end record.
  Put("CUT.ZIP", sWhole.substr(0, sWhole.size() - 30));
  EXPECT_EQ(Run({"unzip", "-t", "CUT.ZIP"}), 9) << m_sOut;
}

TEST_F(UnzipTest, TestModeReportsEachMember) {
  Put("A.ZIP", ZipArchive({{"one.txt", "1"}, {"two.txt", "22"}, {"three.dat", "333"}}));
  EXPECT_EQ(Run({"unzip", "-t", "A.ZIP"}), 0);
  // The whole output is compared, so a change in column widths, in the order of members or in the
  // closing line shows up here.
  EXPECT_EQ(m_sOut,
            "Archive:  A.ZIP\n"
            "    testing: one.txt                  OK\n"
            "    testing: two.txt                  OK\n"
            "    testing: three.dat                OK\n"
            "No errors detected in compressed data of A.ZIP.\n");
  // With a member list the closing line counts the files tested instead of vouching for the whole
  // archive: one.txt and two.txt make 2.
  EXPECT_EQ(Run({"unzip", "-t", "A.ZIP", "*.txt"}), 0);
  EXPECT_TRUE(Has(m_sOut, "No errors detected in A.ZIP for the 2 files tested.\n")) << m_sOut;
  // A pattern without a match gives a caution, and as nothing else matched, the result is 11.
  EXPECT_EQ(Run({"unzip", "-t", "A.ZIP", "nothing*"}), 11);
  EXPECT_TRUE(Has(m_sOut, "caution: filename not matched:  nothing*\n")) << m_sOut;
  EXPECT_FALSE(There("one.txt"));
}

TEST_F(UnzipTest, EncryptedMembers) {
  ZipMember secret{"secret.txt", "the secret text"};
  secret.sPassword = "geheim";
  // The copy keeps text and password and changes only name and method, so decryption is tried in
  // front of both the inflating and the copying path.
  ZipMember stored = secret;
  stored.sName = "stored.txt";
  stored.iMethod = 0;
  Put("A.ZIP", ZipArchive({secret, stored}));

  EXPECT_EQ(Run({"unzip", "-P", "geheim", "A.ZIP"}), 0) << m_sOut;
  EXPECT_EQ(Get("secret.txt"), "the secret text");
  EXPECT_EQ(Get("stored.txt"), "the secret text");
  // Both files go away so that the later checks see what those runs wrote, and no overwrite
  // question gets between.
  std::filesystem::remove(m_dir + "/secret.txt");
  std::filesystem::remove(m_dir + "/stored.txt");

  Console c;
  // The terminal is on here so that an unwanted password question would be recorded and caught by
  // the check on prompts.
  c.bTerminal = true;
  // The password is attached to -P here, while the first run gave it as a word of its own. Both
  // forms have to work.
  EXPECT_EQ(Run({"unzip", "-Pwrong", "A.ZIP"}, &c), 82);
  EXPECT_TRUE(Has(m_sOut, "   skipping: secret.txt              incorrect password\n")) << m_sOut;
  EXPECT_TRUE(c.prompts.empty());  // -P is never asked for
  EXPECT_FALSE(There("secret.txt"));

  // The Console of this run has no terminal, so the password callback refuses. That gives 5,
  // distinct from the 82 for a wrong password.
  EXPECT_EQ(Run({"unzip", "A.ZIP"}), 5);
  EXPECT_TRUE(Has(m_sOut, "   skipping: secret.txt              unable to get password\n")) << m_sOut;

  // From a terminal: asked once for the archive, the answer kept for the
  // next member.
  Console t;
  t.bTerminal = true;
  // secret.txt rejects the first answer and takes the second, and stored.txt then uses it without
  // a question. Two prompts for two members therefore prove both the retry and the reuse.
  t.passwords = {"bad", "geheim"};
  EXPECT_EQ(Run({"unzip", "A.ZIP"}, &t), 0) << m_sOut;
  // Has to be an ASSERT, as the next lines index into the vector.
  ASSERT_EQ(t.prompts.size(), 2u);
  EXPECT_EQ(t.prompts[0], "[A.ZIP] secret.txt password: ");
  EXPECT_EQ(t.prompts[1], "password incorrect--reenter: ");
  EXPECT_EQ(Get("stored.txt"), "the secret text");
  // The password never shows in the output.
  EXPECT_FALSE(Has(m_sOut, "geheim")) << m_sOut;

  // An empty answer gives up on every encrypted member of the run.
  Console e;
  e.bTerminal = true;
  e.passwords = {""};
  // The files of the previous run are still there, so -o keeps overwrite questions out of this
  // one.
  EXPECT_EQ(Run({"unzip", "-o", "A.ZIP"}, &e), 82);
  // One prompt for two encrypted members: after giving up on the first, the run must skip the
  // second without asking again.
  EXPECT_EQ(e.prompts.size(), 1u);
  EXPECT_TRUE(Has(m_sOut, "   skipping: stored.txt              incorrect password\n")) << m_sOut;
}

TEST_F(UnzipTest, NamesAndPasswordsOfCodePage850Hosts) {
  // "\x81ber" is "über" in code page 850, "\xFCber" in Latin-1.
  ZipMember dos{"\x81" "ber\xC4.txt", "u"};
  // Host 0 is MS-DOS. Only members from there have their names translated; the second member shows
  // that a name from another host keeps its byte 0x81.
  dos.ucHost = 0;
  dos.sPassword = "p\x84";  // "pä" as the MS-DOS archiver stored it
  ZipMember unx{"\x81.txt", "x"};
  Put("A.ZIP", ZipArchive({dos, unx}));
  // The user types ä as 0xE4 in Latin-1, while the member was encrypted with 0x84. The run
  // succeeds only if it also tries the password in the archive's code page.
  EXPECT_EQ(Run({"unzip", "-P", "p\xE4", "A.ZIP"}), 0) << m_sOut;
  EXPECT_EQ(Get("\xFC" "ber-.txt"), "u");
  EXPECT_EQ(Get("\x81.txt"), "x");
}

TEST_F(UnzipTest, ExtraBytesInFrontAreAWarning) {
  // The second argument puts 100 bytes in front of the archive, so the members lie 100 bytes
  // further on than the directory says.
  Put("A.ZIP", ZipArchive({{"a.txt", "aaa"}, {"b.txt", "bbb"}}, std::string(100, 'P')));
  // Result 1 is a warning only: the shift is worked out and both members must still come out
  // whole.
  EXPECT_EQ(Run({"unzip", "A.ZIP"}), 1);
  EXPECT_TRUE(Has(m_sOut, "warning [A.ZIP]:  100 extra bytes at beginning or within zipfile\n")) << m_sOut;
  EXPECT_EQ(Get("a.txt"), "aaa");
  EXPECT_EQ(Get("b.txt"), "bbb");
}

TEST_F(UnzipTest, AMemberLargerThanDeclaredIsBadDataAndNotWrittenPastItsSize) {
  ZipMember m{"grow.txt", std::string(10000, 'g')};
  // The compressed data give 10000 bytes while the headers promise 100, so the surplus shows only
  // during decoding.
  m.llDeclaredSize = 100;
  Put("A.ZIP", ZipArchive({m}));
  EXPECT_EQ(Run({"unzip", "A.ZIP"}), 2);
  EXPECT_TRUE(Has(m_sOut, "  error:  invalid compressed data to inflate grow.txt\n")) << m_sOut;
  // An upper limit, not an exact size: it leaves open how much of a failed member stays on the
  // card.
  EXPECT_LE(Get("grow.txt").size(), 100u);
  EXPECT_EQ(Run({"unzip", "-t", "A.ZIP"}), 2);
}

TEST_F(UnzipTest, AnArchiveLargerThanTheFreeSpaceIsRefusedBeforeWriting) {
  // Declared sizes far beyond any card; the data itself is small.
  std::vector<ZipMember> members{{"first.txt", "1"}};
  // 40 times 0xFFFFFFF0 is about 160 GiB. The sum does not fit into 32 bits, so the total has to
  // be kept in a wider type.
  for (int i = 0; i < 40; ++i) {
    ZipMember m{"huge" + std::to_string(i), "x", 0};
    m.llDeclaredSize = 0xFFFFFFF0ll;
    members.push_back(m);
  }
  Put("A.ZIP", ZipArchive(members));
  EXPECT_EQ(Run({"unzip", "-o", "A.ZIP"}), 50);
  // The first member would fit easily. Its absence shows that the space is checked for the whole
  // archive before the first file is created.
  EXPECT_FALSE(There("first.txt"));
  // The same check with a target given by device name and backslash, a form in which the free
  // space also has to be found.
  EXPECT_EQ(Run({"unzip", "-o", "A.ZIP", "-d", "ide0:\\OUT"}), 50);
  EXPECT_FALSE(There("OUT/first.txt"));
}

// ---- the card side --------------------------------------------------------

TEST_F(UnzipTest, NamesStayInsideTheExtractionDirectory) {
  // Backslashes count as separators here, so this name holds two ".." steps and must end up as
  // a/up.txt below the target.
  ZipMember backslash{"a\\..\\..\\up.txt", "u"};
  Put("A.ZIP", ZipArchive({{"../x.txt", "x"},
                           {"/abs.txt", "a"},
                           {"sub/../../y.txt", "y"},
                           backslash,
                           {"ide0:/QSYSTEM/dev.txt", "d"},
                           {"ctl\x01name.txt", "c"}}));
  // Altered names bring the result to 1, but each member is still written under its cleaned name.
  EXPECT_EQ(Run({"unzip", "-o", "A.ZIP", "-d", "OUT"}), 1);
  EXPECT_TRUE(Has(m_sOut, "warning:  skipped \"../\" path component(s) in ../x.txt\n")) << m_sOut;
  EXPECT_TRUE(Has(m_sOut, "warning:  stripped absolute path spec from /abs.txt\n")) << m_sOut;
  EXPECT_EQ(Get("OUT/x.txt"), "x");
  EXPECT_EQ(Get("OUT/abs.txt"), "a");
  // The ".." parts are dropped, not resolved: sub/../../y.txt becomes sub/y.txt and keeps its
  // first directory.
  EXPECT_EQ(Get("OUT/sub/y.txt"), "y");
  EXPECT_EQ(Get("OUT/a/up.txt"), "u");
  // The colon turns into an underscore, so a device prefix becomes a plain directory name instead
  // of leading to the device's root.
  EXPECT_EQ(Get("OUT/ide0_/QSYSTEM/dev.txt"), "d");
  // The control character is removed without a replacement.
  EXPECT_EQ(Get("OUT/ctlname.txt"), "c");
  // The same names beside OUT must not exist, as a file there would mean that a member had left
  // the target directory.
  for (const char* pc : {"x.txt", "abs.txt", "y.txt", "up.txt", "QSYSTEM/dev.txt"}) EXPECT_FALSE(There(pc)) << pc;
}

TEST_F(UnzipTest, ProtectedSystemFilesAndOverLongNamesAreSkipped) {
  MakeDir("QSYSTEM");
  // The existing content lets the test tell a skipped file from a replaced one.
  Put("QSYSTEM/BOOTK8.SYS", "loader");
  // The second name is in lower case to show that the protection ignores case. The last one lies
  // in the same directory and must be written, since single files are protected and not the
  // directory.
  Put("A.ZIP", ZipArchive({{"QSYSTEM/BOOTK8.SYS", "bad loader"},
                           {"qsystem/talo4.sys", "bad image"},
                           {std::string(1100, 'n'), "long"},
                           {"QSYSTEM/languages/german.xml", "<de/>"}}));
  // -o answers the overwrite question but does not lift the protection. Skipped members count as a
  // warning.
  EXPECT_EQ(Run({"unzip", "-o", "A.ZIP"}), 1);
  EXPECT_TRUE(Has(m_sOut, "warning:  QSYSTEM/BOOTK8.SYS is a protected system file; skipped\n")) << m_sOut;
  EXPECT_TRUE(Has(m_sOut, "filename too long")) << m_sOut;
  EXPECT_EQ(Get("QSYSTEM/BOOTK8.SYS"), "loader");
  EXPECT_FALSE(There("QSYSTEM/talo4.sys"));
  EXPECT_EQ(Get("QSYSTEM/languages/german.xml"), "<de/>");
}

TEST_F(UnzipTest, TextConversionAlsoAcrossBlockBoundaries) {
  // A CR as the last byte of one block and its LF first in the next: the
  // stored member's blocks are the input buffer's, the deflated one's the
  // output buffer's.
  std::string sStored(unzip::kInBufSize - 1, 's');
  // With kInBufSize - 1 letters in front, the CR has the last index of the first block and the LF
  // index 0 of the second. The converter must remember the CR across the refill. The 0x1A at the
  // end is the DOS end-of-file mark and is expected to vanish.
  sStored += "\r\nnext\r\nline\x1a";
  std::string sDeflated(unzip::kOutBufSize - 1, 'd');
  // The same placement for the output buffer, and also a CR without an LF, which must become a
  // newline of its own.
  sDeflated += "\r\nend\rlone";
  ZipMember stored{"s.txt", sStored, 0};
  ZipMember deflated{"d.txt", sDeflated};
  deflated.bText = true;
  stored.bText = true;
  // The contents of bin.dat would convert if it were treated as text. Plain -a leaves it alone
  // because the member is not marked.
  Put("A.ZIP", ZipArchive({stored, deflated, {"bin.dat", "a\r\nb"}}));
  EXPECT_EQ(Run({"unzip", "-a", "A.ZIP"}), 0) << m_sOut;
  EXPECT_EQ(Get("s.txt"), std::string(unzip::kInBufSize - 1, 's') + "\nnext\nline");
  EXPECT_EQ(Get("d.txt"), std::string(unzip::kOutBufSize - 1, 'd') + "\nend\nlone");
  // Not marked as text: only -aa converts it.
  EXPECT_EQ(Get("bin.dat"), "a\r\nb");
  EXPECT_TRUE(Has(m_sOut, "[text]  ")) << m_sOut;
  EXPECT_EQ(Run({"unzip", "-aa", "-o", "A.ZIP", "bin.dat"}), 0);
  EXPECT_EQ(Get("bin.dat"), "a\nb");
}

struct tm* DaylightSaving(const time_t* pt, struct tm* ptm) {
  vx::gmtime_r(pt, ptm);
  // The fields stay in UTC and only the flag is set, so the one effect a test can see is the hour
  // taken off for daylight saving.
  ptm->tm_isdst = 1;
  return ptm;
}

TEST_F(UnzipTest, DosTimesAreTakenAsUtcLessAnHourInDaylightSaving) {
  // A DOS time holds the year less 1980 from bit 25, the month from 21, the day from 16 and the
  // hour from 11. 25, 6, 15 and 12 thus mean 2005-06-15 12:00.
  EXPECT_EQ(unzip::dos_to_unix_time((25u << 25) | (6u << 21) | (15u << 16) | (12u << 11)), 1118836800);
  // Leap days: 2000 is one, 2100 is none.
  EXPECT_EQ(unzip::dos_to_unix_time((20u << 25) | (3u << 21) | (1u << 16)), 951868800);
  // 120 stands for 2100. The result is above 2147483647, so it also shows that the time does not
  // pass through a signed 32-bit value.
  EXPECT_EQ(unzip::dos_to_unix_time((120u << 25) | (3u << 21) | (1u << 16)), 4107542400);

  // The directory entry stands before its file. Writing d/f.txt changes the time of d, so the run
  // has to set directory times late.
  Put("A.ZIP", ZipArchive({{"t.txt", "t"}, {"d/", ""}, {"d/f.txt", "f"}}));
  EXPECT_EQ(Run({"unzip", "A.ZIP"}), 0) << m_sOut;
  EXPECT_EQ(MTime("t.txt"), 1118836800);
  EXPECT_EQ(MTime("d/f.txt"), 1118836800);
  // The directory's time is set after its files were written into it.
  EXPECT_EQ(MTime("d"), 1118836800);
  EXPECT_TRUE(Has(m_sOut, "   creating: d\n")) << m_sOut;

  // Takes effect for the next run and is reset in TearDown, also when a check in between fails.
  unzip::g_pfnLocaltime = &DaylightSaving;
  // The expected time is one hour less: 1118836800 - 3600 = 1118833200.
  EXPECT_EQ(Run({"unzip", "-o", "A.ZIP", "-d", "SUB"}), 0) << m_sOut;
  // The time goes on the file written, below the extraction directory.
  EXPECT_EQ(MTime("SUB/t.txt"), 1118833200);
  // The file of the first run, of the same name but outside SUB, must keep its time.
  EXPECT_EQ(MTime("t.txt"), 1118836800);
}

// An extra-field block: its id, its length and the bytes.
std::string Block(unsigned uId, const std::string& sData, int iLen = -1) {
  std::string s;
  ziptest::Put16(s, uId);
  // Without iLen the true size is written. Another value makes the block lie about itself, such as
  // 40 for a block of 3 bytes.
  ziptest::Put16(s, iLen >= 0 ? static_cast<unsigned>(iLen) : static_cast<unsigned>(sData.size()));
  return s + sData;
}
// A compressed attribute block: size, [the byte], method, CRC, data.
std::string Attributes(const std::string& sPlain, int iMethod, const std::string& sByte = "", bool bBadCrc = false) {
  std::string s;
  // The first field is the uncompressed size, whatever the method. With method and CRC the fixed
  // part takes 4 + 2 + 4 = 10 bytes, plus sByte where it is given.
  ziptest::Put32(s, static_cast<uint32_t>(sPlain.size()));
  s += sByte;
  ziptest::Put16(s, static_cast<unsigned>(iMethod));
  uint32_t ulCrc = static_cast<uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(sPlain.data()), static_cast<uInt>(sPlain.size())));
  // The complement differs from the right value in every bit, so the bad case cannot match by
  // chance.
  ziptest::Put32(s, bBadCrc ? ~ulCrc : ulCrc);
  // Only method 8 is packed. Any other number is just declared and the data follow as they are,
  // which gives the case with method 5 its unknown method.
  return s + (iMethod == 8 ? ziptest::Deflate(sPlain) : sPlain);
}

TEST_F(UnzipTest, TheTestChecksCompressedAttributeBlocks) {
  const std::string sEa(300, 'e');
  std::string sHuge;
  // A declared size of nearly 4 GiB with only 8 bytes behind it. The run must report that it has
  // no memory for it, as result 4, rather than go on.
  ziptest::Put32(sHuge, 0xFFFFFFFFu);
  sHuge += std::string(8, '\0');
  std::string sPlainBe;
  ziptest::Put32(sPlainBe, 3);
  // The byte is kept apart from the text because a, b and c are hex digits and "\x01abc" would be
  // read as one escape. The block then holds size 3, the byte 1 and three plain bytes.
  sPlainBe += std::string("\x01") + "abc";
  // Text from 200 symbols packs badly, so cutting 5 bytes off the end takes real compressed data
  // away. Block later writes the shortened length, and so only the data are bad, not the frame.
  const std::string sCut = Attributes(Pseudo(300, 5, 200), 8);
  // In the case cut to 7 bytes, 4 are the size and 3 remain of the 6 needed for method and CRC.
  // That is where the "(3 bytes)" in its message comes from.
  struct Case {
    std::string sExtra;
    int iCode;
    std::string sLine;
  } cases[] = {
      {Block(0x0009, Attributes(sEa, 0)), 0, " OK\n"},
      {Block(0x0009, Attributes(sEa, 8)) + Block(0x4C41, Attributes("acl", 8)), 0, " OK\n"},
      {Block(0x6542, sPlainBe), 0, " OK\n"},
      {Block(0x4453, Attributes("sd", 8, std::string(1, '\0'))), 0, " OK\n"},
      {Block(0x0009, Attributes(sEa, 8, "", true)), 2, " bad CRC for extended attributes\n"},
      {Block(0x0009, Attributes(sEa, 0).substr(0, 7)), 2, " compressed EA data missing (3 bytes)\n"},
      {Block(0x0009, Attributes(sEa, 5)), 2, " unknown compression method for EAs (5)\n"},
      {Block(0x0009, sCut.substr(0, sCut.size() - 5)), 2, " invalid compressed data for EAs\n"},
      {Block(0x4453, Attributes("sd", 8, std::string(1, '\1'))), 1, " unsupported NTSD EAs version 1\n"},
      {Block(0x0009, "abc", 40), 2,
       "bad extra-field entry:\n      EF block length (40 bytes) exceeds remaining EF data (3 bytes)\n"},
      {Block(0x0009, sHuge), 4, " out of memory while inflating EAs\n"},
  };
  for (const Case& c : cases) {
    ZipMember m{"ea.txt", "data"};
    // The member's own data are sound in all cases, so the result code comes from the extra field
    // alone.
    m.sExtra = c.sExtra;
    Put("A.ZIP", ZipArchive({m}));
    EXPECT_EQ(Run({"unzip", "-t", "A.ZIP"}), c.iCode) << c.sLine << m_sOut;
    EXPECT_TRUE(Has(m_sOut, "    testing: ea.txt                  " + c.sLine)) << c.sLine << m_sOut;
  }
}

TEST_F(UnzipTest, ExtendedTimeStampsWin) {
  std::string sUT;
  ziptest::Put16(sUT, 0x5455);
  // Length 5 is one flag byte and four bytes of time. Bit 0 of the flags says that a modification
  // time follows.
  ziptest::Put16(sUT, 5);
  sUT.push_back(1);
  // This is 2017, while the member's DOS time is in 2005, so the file's time tells which of the
  // two was used.
  ziptest::Put32(sUT, 1500000000);
  ZipMember m{"ut.txt", "u"};
  m.sExtra = sUT;
  Put("A.ZIP", ZipArchive({m}));
  EXPECT_EQ(Run({"unzip", "A.ZIP"}), 0) << m_sOut;
  EXPECT_EQ(MTime("ut.txt"), 1500000000);
}

TEST_F(UnzipTest, OverwriteRules) {
  Put("A.ZIP", ZipArchive({{"x.txt", "new"}, {"y.txt", "new"}}));
  // sX and sY are the contents expected afterwards. input holds the answers in the order of the
  // questions, so a question too many or too few moves them to the wrong file and shows up in the
  // contents.
  struct Case {
    std::vector<std::string> opts;
    std::vector<std::string> input;
    std::string sX, sY;
    int iCode;
  } cases[] = {
      {{"-o"}, {}, "new", "new", 0},
      {{"-n"}, {}, "old", "old", 0},
      // x is newer than the member, y older: -u replaces only y, asking
      // unless -o is given.
      {{"-uo"}, {}, "old", "new", 0},
      {{"-u"}, {"y"}, "old", "new", 0},
      {{}, {}, "old", "old", 1},       // end of input: None
      {{}, {"y", "n"}, "new", "old", 0},
      {{}, {"A"}, "new", "new", 0},
      {{}, {"?", "N"}, "old", "old", 0},
      {{}, {"r", "RENAMED.TXT", "n"}, "old", "old", 0},
  };
  for (const Case& c : cases) {
    // Both files are rewritten first because the case before may have replaced them. The times
    // must be set after that, as writing changes them.
    Put("x.txt", "old");
    Put("y.txt", "old");
    // A day in either direction is far more than the rounding in SetMTime, so newer and older are
    // never in doubt.
    SetMTime("x.txt", 1118836800 + 86400);
    SetMTime("y.txt", 1118836800 - 86400);
    // A new Console for each case, so that neither answers nor output carry over.
    Console con;
    con.input = c.input;
    std::vector<std::string> words{"unzip"};
    words.insert(words.end(), c.opts.begin(), c.opts.end());
    words.push_back("A.ZIP");
    EXPECT_EQ(Run(words, &con), c.iCode) << m_sOut;
    EXPECT_EQ(Get("x.txt"), c.sX) << m_sOut;
    EXPECT_EQ(Get("y.txt"), c.sY) << m_sOut;
  }
  // Left by the last case: "r" took the next line as the new name, x.txt stayed as it was, and "n"
  // then answered for y.txt.
  EXPECT_EQ(Get("RENAMED.TXT"), "new");
  Put("x.txt", "old");
  // The result was already checked in the table. This run is only for the text of the question at
  // end of input.
  Run({"unzip", "A.ZIP"});
  EXPECT_TRUE(Has(m_sOut, "replace x.txt? [y]es, [n]o, [A]ll, [N]one, [r]ename:  NULL\n(assuming [N]one)\n"))
      << m_sOut;
  // None for the rest of the run: the second file is not asked about.
  EXPECT_FALSE(Has(m_sOut, "replace y.txt?")) << m_sOut;
}

TEST_F(UnzipTest, AFullCardStopsTheMemberWithResult50) {
  // Letters from 200 symbols need over 7 bits each, so the archive takes well over 50000 bytes
  // too. It therefore has to be written before the limit is set.
  Put("A.ZIP", ZipArchive({{"small.txt", "s"}, {"large.bin", Pseudo(200000, 1, 200)}}));
  host::cardLimitFileSize(50000);
  const int r = Run({"unzip", "A.ZIP"});
  // The limit comes off before the first check, so that nothing after the run, the clean-up
  // included, meets it.
  host::cardLimitFileSize(-1);
  EXPECT_EQ(r, 50) << m_sOut;
  // No answer is scripted for this question, so the run ends with 50. The small file written
  // before stays.
  EXPECT_TRUE(Has(m_sOut, "large.bin:  write error (disk full?).  Continue? (y/n/^C) ")) << m_sOut;
  EXPECT_EQ(Get("small.txt"), "s");
}

TEST_F(UnzipTest, ThePagerStopsTwoLinesShortOfTheScreen) {
  std::vector<ZipMember> members;
  // The names are numbered so that the last one tested tells how many lines were shown.
  for (int i = 0; i < 20; ++i) members.push_back({"f" + std::to_string(i), "x"});
  Put("A.ZIP", ZipArchive(members));
  // Ten lines less two leave eight for each page: the archive's name and f0 to f6.
  ASSERT_EQ(vx::putenv(const_cast<char*>("LINES=10")), 0);
  struct Case {
    bool bTerminal;
    std::vector<std::string> keys;
    // The blank at the end matters, because "f1" would also be found in "f15".
    std::string sLastTested;
  } cases[] = {
      {true, {"q"}, "f6 "},                      // eight lines, then the prompt: quit
      {true, {" ", "\n", "q"}, "f15 "},         // a page, one line more
      {true, {}, "f19 "},                         // no key to read: paging ends
      {false, {}, "f19 "},                        // not a terminal: no pager
  };
  for (const Case& c : cases) {
    Console con;
    con.input = c.keys;
    // Run always passes false for the terminal flag, so this test builds its own callbacks.
    const unzip::Callbacks cb{&Message, &Input, &Password, c.bTerminal, &con};
    int r = -1;
    InTask([&] { r = RunWords({"unzip", "-M", "-t", "A.ZIP"}, cb); });
    EXPECT_EQ(r, 0) << con.sOut;
    EXPECT_EQ(Has(con.sOut, "--More--(8)"), c.bTerminal) << con.sOut;
    EXPECT_TRUE(Has(con.sOut, "testing: " + c.sLastTested)) << con.sOut;
    // stoi stops at the blank, so "f6 " gives 6 and the name that must be missing is "f7 ". For
    // f19 no next member exists, and the check holds by itself.
    const std::string sNext = "f" + std::to_string(std::stoi(c.sLastTested.substr(1)) + 1) + " ";
    EXPECT_FALSE(Has(con.sOut, "testing: " + sNext)) << con.sOut;
  }
  // TearDown does not clear this variable, so it is done here.
  vx::putenv(const_cast<char*>("LINES="));
}

TEST_F(UnzipTest, ToTheConsoleAndTheComment) {
  Put("A.ZIP", ZipArchive({{"a.txt", "alpha"}, {"b.txt", "beta"}}, "", "the comment"));
  EXPECT_EQ(Run({"unzip", "-p", "A.ZIP", "b.txt"}), 0);
  // The whole output must be the member's data, since any heading or verb would spoil them for a
  // reader of the output.
  EXPECT_EQ(m_sOut, "beta");
  EXPECT_FALSE(There("b.txt"));
  EXPECT_EQ(Run({"unzip", "-z", "A.ZIP"}), 0);
  EXPECT_TRUE(Has(m_sOut, "the comment\n")) << m_sOut;
  // -d has no meaning for a test. It is reported, the result stays 0 and the directory is not
  // created.
  EXPECT_EQ(Run({"unzip", "-t", "-d", "X", "A.ZIP"}), 0);
  EXPECT_TRUE(Has(m_sOut, "caution:  not extracting; -d ignored\n")) << m_sOut;
  EXPECT_FALSE(There("X"));
}

// An input callback that asks the runs to stop while one waits for its
// answer: the run ends at its next step with 80.
bool StopAndAnswerYes(void* pCtx, char* pcBuf, size_t ulSize) {
  // The request comes while the run waits in its own callback, and the question still gets its
  // answer. What ends the run is thus the request and not a missing line.
  unzip_stop();
  return Input(pCtx, pcBuf, ulSize);
}

TEST_F(UnzipTest, AStopFromTheShellEndsTheRunWith80) {
  Put("A.ZIP", ZipArchive({{"x.txt", "new"}, {"y.txt", "new"}}));
  Put("x.txt", "old");
  Console c;
  // One answer is enough: x.txt exists and is asked about, y.txt does not exist yet.
  c.input = {"y"};
  const unzip::Callbacks cb{&Message, &StopAndAnswerYes, &Password, false, &c};
  int r = -1;
  InTask([&] { r = RunWords({"unzip", "A.ZIP"}, cb); });
  EXPECT_EQ(r, 80) << c.sOut;
  // y.txt would have been written without a question, so its absence shows that the stop took
  // effect before the second member.
  EXPECT_FALSE(There("y.txt"));
  // The next run is not stopped by the old request.
  EXPECT_EQ(Run({"unzip", "-o", "A.ZIP"}), 0);
  EXPECT_EQ(Get("y.txt"), "new");
}

TEST_F(UnzipTest, LowerCaseNamesAndVolumeLabels) {
  // Host 0 marks a name from a system without lower case. -L changes only such names, while the
  // Unix member keeps its spelling.
  ZipMember dos{"DOS.TXT", "d"};
  dos.ucHost = 0;
  ZipMember unx{"UNIX.TXT", "u"};
  // A FAT label is stored like a file name of 8 and 3 characters. The dot after the eighth one is
  // no part of it, so the label is shown as cardlabelx.
  ZipMember label{"CARDLABE.LX", ""};
  label.ucHost = 0;
  // Bit 3 of the DOS attributes marks a volume label, which is not a file and must not create one.
  label.ulExtAttr = 0x08;
  Put("A.ZIP", ZipArchive({dos, unx, label}));
  EXPECT_EQ(Run({"unzip", "-L", "A.ZIP"}), 0) << m_sOut;
  // Asks the host's file system for the exact spelling, as the case of the name is what is tested
  // here.
  EXPECT_TRUE(std::filesystem::exists(m_dir + "/dos.txt"));
  EXPECT_TRUE(std::filesystem::exists(m_dir + "/UNIX.TXT"));
  EXPECT_TRUE(Has(m_sOut, "   skipping: cardlabelx              volume label\n")) << m_sOut;
  EXPECT_FALSE(There("CARDLABE.LX"));
  EXPECT_FALSE(There("cardlabelx"));
  std::filesystem::remove(m_dir + "/UNIX.TXT");
  // -LL lowers names from any host. The member list is given in lower case and still has to find
  // UNIX.TXT.
  EXPECT_EQ(Run({"unzip", "-LL", "A.ZIP", "unix.txt"}), 0) << m_sOut;
  EXPECT_TRUE(std::filesystem::exists(m_dir + "/unix.txt"));
}

// A second run in another task, started while the first waits for its
// answer: each keeps its own options, archive and counts.
struct SecondRun {
  // Given by the second task when its run is over and taken by the first run's input callback.
  SEM_ID semDone;
  // Written before the semaphore is given, so it is complete for whoever has taken it.
  int iResult;
  Console con;
};
// The task's entry takes no arguments, so it finds its data here. The pointer leads to an object
// on the test's stack and must be set before the first run starts.
SecondRun* s_pSecond;

int SecondRunTask() {
  const unzip::Callbacks cb{&Message, &Input, &Password, false, &s_pSecond->con};
  s_pSecond->iResult = RunWords({"unzip", "-q", "-o", "-d", "OUTB", "B.ZIP"}, cb);
  // The last access to the shared object. Once it is given, the first task may go on and delete
  // the semaphore.
  semGive(s_pSecond->semDone);
  return 0;
}

bool AnswerAfterTheSecondRun(void* pCtx, char* pcBuf, size_t ulSize) {
  // Waits only if the task was really started; otherwise nobody would give the semaphore. In that
  // case iResult stays 0 and the test fails on the expected 1 instead of hanging.
  if (taskSpawn("tUnzipB", 100, 0, 0x10000, reinterpret_cast<FUNCPTR>(&SecondRunTask)) != TASK_ID_ERROR)
    semTake(s_pSecond->semDone, WAIT_FOREVER);
  return Input(pCtx, pcBuf, ulSize);
}

TEST_F(UnzipTest, TwoRunsInTwoTasksDoNotMeet) {
  Put("A.ZIP", ZipArchive({{"x.txt", "new x"}, {"y.txt", "new y"}}));
  // The 10 bytes in front give the second run a warning and result 1. The first must end with 0,
  // so a shared error count would be seen.
  Put("B.ZIP", ZipArchive({{"b1.txt", "b1"}, {"b2.txt", "b2"}}, std::string(10, 'z')));
  Put("x.txt", "old");
  SecondRun second{};
  s_pSecond = &second;
  Console c;
  // Only x.txt exists, so there is one question. The second run happens entirely within it, while
  // the first has its archive open.
  c.input = {"y"};
  const unzip::Callbacks cb{&Message, &AnswerAfterTheSecondRun, &Password, false, &c};
  int r = -1;
  InTask([&] {
    // Created empty, so the take blocks until the second run is over. It has to exist before
    // RunWords, whose question starts the second task.
    second.semDone = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    r = RunWords({"unzip", "A.ZIP"}, cb);
    semDelete(second.semDone);
  });
  // The first run goes on after the other one has opened and closed its own archive, and y.txt
  // must still come from A.ZIP.
  EXPECT_EQ(r, 0) << c.sOut;
  EXPECT_EQ(second.iResult, 1) << second.con.sOut;  // its bytes in front
  EXPECT_EQ(Get("x.txt"), "new x");
  EXPECT_EQ(Get("y.txt"), "new y");
  EXPECT_EQ(Get("OUTB/b1.txt"), "b1");
  EXPECT_EQ(Get("OUTB/b2.txt"), "b2");
  // The quiet second run said nothing but its warning; the first showed
  // its own lines only.
  EXPECT_FALSE(Has(c.sOut, "b1.txt")) << c.sOut;
  EXPECT_TRUE(Has(c.sOut, "  inflating: y.txt")) << c.sOut;
  // The target OUTB belongs to the second run only, and its files must not appear in the common
  // directory.
  EXPECT_FALSE(There("b1.txt"));
}

// The console's password dialogue on a terminal: the answer is read with
// the echo off, and the echo is back on afterwards.
TEST(UnzipConsole, APasswordIsReadWithoutEcho) {
  int master = -1, slave = -1;
  // The pair gives the test a real terminal without a user: the slave becomes standard input and
  // the master plays keyboard and screen.
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Kept so that the process gets its own standard input back for the tests that follow.
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(dup2(slave, STDIN_FILENO), 0);
  // The answer is typed only once the echo is off, as a user types after
  // the prompt.
  std::thread typist([master] {
    // After ten seconds the thread types anyway. If the echo is never switched off, the test then
    // fails on the shown password instead of waiting without end.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct termios t {};
    // Settings read through the master are those of the slave, so the thread sees when the reader
    // has switched the echo off.
    while (std::chrono::steady_clock::now() < end && tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO))
      std::this_thread::yield();
    // Six letters and the newline that completes the line for the reader, 7 bytes in all.
    ASSERT_EQ(write(master, "geheim\n", 7), 7);
  });
  char acPwd[81] = {};
  const bool bOk = unzip::DefaultCallbacks().pfnPassword(nullptr, "password: ", acPwd, sizeof acPwd);
  // The thread still uses master, and a std::thread destroyed without a join would end the
  // program.
  typist.join();
  struct termios after {};
  // Read while standard input is still the slave; after the dup2 below it would describe another
  // device.
  tcgetattr(STDIN_FILENO, &after);
  // Standard input is restored before the checks, so a failed one cannot leave the slave in its
  // place.
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_TRUE(bOk);
  EXPECT_STREQ(acPwd, "geheim");
  EXPECT_TRUE(after.c_lflag & ECHO);
  // What the terminal showed: not the password.
  fcntl(master, F_SETFL, O_NONBLOCK);
  char acShown[256];
  // The master is set not to block, so read returns -1 if nothing was shown. The length is checked
  // below before it is used as a size.
  const ssize_t n = read(master, acShown, sizeof acShown);
  EXPECT_EQ(std::string(acShown, n > 0 ? static_cast<size_t>(n) : 0).find("geheim"), std::string::npos);
  close(slave);
  close(master);
}

TEST(UnzipMatch, Wildcards) {
  // bIc means that case is ignored. The cases also fix that a star crosses a slash, that a
  // backslash makes the star a plain character, and that an unclosed bracket matches nothing.
  struct Case {
    const char* pcName;
    const char* pcPattern;
    bool bIc;
    bool bMatch;
  } cases[] = {
      {"a.txt", "*.txt", false, true},     {"dir/a.txt", "*.txt", false, true}, {"a.TXT", "*.txt", false, false},
      {"a.TXT", "*.txt", true, true},      {"b", "[a-c]", false, true},         {"d", "[a-c]", false, false},
      {"d", "[!a-c]", false, true},        {"*", "\\*", false, true},           {"x", "\\*", false, false},
      {"abc", "a?c", false, true},         {"ac", "a?c", false, false},         {"a", "[a", false, false},
      {"BOOTK6.SYS", "bootk6.sys", true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(unzip::match(c.pcName, c.pcPattern, c.bIc), c.bMatch) << c.pcName << " " << c.pcPattern;
  // Many stars against a long name that almost matches: bounded work.
  const std::string sName(1000, 'a');
  // The name has no b, so the match must fail. A matcher that went back to every star in turn
  // would try a vast number of splits of the 1000 letters first.
  EXPECT_FALSE(unzip::match(sName.c_str(), "*a*a*a*a*a*a*a*a*a*a*a*a*b", false));
}

// ---- listings ---------------------------------------------------------------

// Members that are only listed: method 12 is declared but never decoded,
// so the compressed size is the one the test wants.
ZipMember Listed(std::string sName, size_t ulSize, size_t ulCsize, int iMethod = 12) {
  // The data length serves as the compressed size, and the bytes themselves do not matter.
  ZipMember m{std::move(sName), std::string(ulCsize, 'c'), iMethod};
  // Replaces the size that would otherwise follow from the data. Listed("packed.bin", 1000, 250)
  // thus shows 1000 bytes packed to 250.
  m.llDeclaredSize = static_cast<int64_t>(ulSize);
  return m;
}

TEST(UnzipRatio, TenthsOfAPercentWithTheSignOfGrowth) {
  // Sizes 10 and 12 give (10 - 12) * 1000 / 10 = -200, or 20 percent of growth. With an
  // uncompressed size of 0 the answer is 0 and no division takes place. For 3000000 and 4000000000
  // the difference is divided by 3000, which gives -1332333.
  struct Case {
    uint32_t ulUc, ulC;
    int iTenths;
  } cases[] = {
      {1000, 1000, 0}, {1000, 250, 750}, {10, 12, -200}, {0, 0, 0}, {0, 5, 0}, {3, 2, 333},
      // Above two million the thousandths keep the product in range.
      {4000000000u, 1000000000u, 750}, {3000000, 4000000000u, -1332333},
  };
  for (const Case& c : cases) EXPECT_EQ(unzip::ratio(c.ulUc, c.ulC), c.iTenths) << c.ulUc << " " << c.ulC;
}

TEST_F(UnzipTest, ExtractModeListsShortAndVerbose) {
  ZipMember stored{"stored.bin", std::string(1000, 's'), 0};
  // One member each for no saving, a good saving and growth, so that all forms of the ratio column
  // appear.
  Put("A.ZIP", ZipArchive({stored, Listed("packed.bin", 1000, 250), Listed("grown.bin", 10, 12)}));
  EXPECT_EQ(Run({"unzip", "-l", "A.ZIP"}), 0) << m_sOut;
  EXPECT_TRUE(Has(m_sOut,
                  "  Length     Date   Time    Name\n"
                  " --------    ----   ----    ----\n"
                  "     1000  06-15-05 12:00   stored.bin\n"
                  "     1000  06-15-05 12:00   packed.bin\n"
                  "       10  06-15-05 12:00   grown.bin\n"
                  " --------                   -------\n"
                  "     2010                   3 files\n"))
      << m_sOut;
  EXPECT_EQ(Run({"unzip", "-v", "A.ZIP"}), 0) << m_sOut;
  char acCrc[16];
  // The CRC is computed from the member's own data, so the listing is compared with an independent
  // value. zlib returns an unsigned long, hence the l in the format.
  snprintf(acCrc, sizeof acCrc, "%08lx", crc32(0, reinterpret_cast<const Bytef*>(stored.sData.data()), 1000));
  EXPECT_TRUE(Has(m_sOut, std::string("    1000  Stored     1000   0%  06-15-05 12:00  ") + acCrc + "  stored.bin\n"))
      << m_sOut;
  EXPECT_TRUE(Has(m_sOut, "    1000  BZip2       250  75%  06-15-05 12:00  ")) << m_sOut;
  EXPECT_TRUE(Has(m_sOut, "      10  BZip2        12 -20%  06-15-05 12:00  ")) << m_sOut;
  // The ratio comes from the sums and is no average of the lines: 1000 + 250 + 12 = 1262 of 2010
  // bytes leaves a saving of 748, or 37 percent.
  EXPECT_TRUE(Has(m_sOut, "    2010             1262  37%                            3 files\n")) << m_sOut;
  // Nothing was extracted, and a pattern nothing matches lists nothing.
  EXPECT_FALSE(There("stored.bin"));
  EXPECT_EQ(Run({"unzip", "-l", "A.ZIP", "none*"}), 11) << m_sOut;
  EXPECT_TRUE(Has(m_sOut, "caution: filename not matched:  none*\n")) << m_sOut;
}

TEST_F(UnzipTest, ListedNamesAndCommentsAreEscapedAndWhole) {
  // A bell in the name and, in the comment, the escape sequence that clears a terminal. Neither
  // may reach the console as it is.
  ZipMember m{"bad\x07name", "x", 0};
  Put("A.ZIP", ZipArchive({m}, "", "note\x1b[2J"));
  // Every line reaches the console in one piece.
  struct Lines {
    // One element for each call of the message callback, which shows how the output was divided.
    // The joined string of Console could not tell.
    std::vector<std::string> pieces;
  } lines;
  const unzip::Callbacks cb{[](void* p, const char* pc, size_t n, bool) {
                              static_cast<Lines*>(p)->pieces.emplace_back(pc, n);
                            },
                            &Input, &Password, false, &lines};
  int r = -1;
  InTask([&] { r = RunWords({"unzip", "-l", "A.ZIP"}, cb); });
  EXPECT_EQ(r, 0);
  std::string sAll;
  for (const std::string& s : lines.pieces) {
    // A line sent in several calls would have pieces without a newline at the end.
    EXPECT_EQ(s.back(), '\n') << s;
    sAll += s;
  }
  // A control character is shown as a caret and the character 0x40 above it: 0x07 becomes ^G, and
  // 0x1B becomes ^[ in front of the bracket that was there already.
  EXPECT_TRUE(Has(sAll, "  bad^Gname\n")) << sAll;
  EXPECT_TRUE(Has(sAll, "note^[[2J")) << sAll;
  EXPECT_FALSE(Has(sAll, "\x07")) << sAll;
  EXPECT_FALSE(Has(sAll, "\x1b")) << sAll;
  // The information mode must escape the comment too.
  EXPECT_EQ(Run({"zipinfo", "-z", "A.ZIP"}), 0);
  EXPECT_TRUE(Has(m_sOut, "note^[[2J\n")) << m_sOut;
  EXPECT_FALSE(Has(m_sOut, "\x1b")) << m_sOut;
}

TEST_F(UnzipTest, TheArchiveTakesTheTimeOfItsNewestFile) {
  ZipMember older{"old.txt", "o", 0}, newer{"new.txt", "n", 0}, dir{"late/", "", 0};
  // A DOS date holds the year less 1980 from bit 9, the month from bit 5 and the day from bit 0.
  older.usDosDate = (20u << 9) | (1u << 5) | 1u;  // 2000-01-01
  dir.usDosDate = (40u << 9) | (1u << 5) | 1u;    // 2020-01-01, a directory: ignored
  // new.txt keeps the writer's default date of 2005. It is neither the first nor the latest entry,
  // so taking either of those would give another time.
  Put("A.ZIP", ZipArchive({older, newer, dir}));
  EXPECT_EQ(Run({"unzip", "-T", "A.ZIP"}), 0) << m_sOut;
  EXPECT_EQ(MTime("A.ZIP"), 1118836800) << m_sOut;  // 2005-06-15 12:00 UTC
  EXPECT_FALSE(There("new.txt"));
  // An archive with a directory only has no file to take a time from. The result is 11 and its own
  // time stays as it was.
  Put("D.ZIP", ZipArchive({dir}));
  const time_t tBefore = MTime("D.ZIP");
  EXPECT_EQ(Run({"unzip", "-T", "D.ZIP"}), 11) << m_sOut;
  EXPECT_EQ(MTime("D.ZIP"), tBefore);
}

TEST_F(UnzipTest, InformationModeFormats) {
  ZipMember a{"a.txt", std::string(100, 'a'), 0}, d{"dir/", "", 0};
  // A Unix host puts the file mode in the upper 16 bits of the attributes. 0100644 in octal is a
  // regular file with rw-r--r--.
  a.ulExtAttr = 0100644u << 16;
  a.bText = true;
  d.ulExtAttr = 040755u << 16;
  ZipMember b = Listed("b.bin", 1000, 250, 9);
  b.ucHost = 0;
  // From a DOS host the attributes are in the low byte: 0x20 for archive and 0x01 for read-only,
  // shown as "-r--a--".
  b.ulExtAttr = 0x21;  // read-only, archive
  Put("A.ZIP", ZipArchive({a, b, d}));
  // Taken from the file just written, as the size depends on the writer's headers.
  const std::string sSize = std::to_string(std::filesystem::file_size(m_dir + "/A.ZIP"));
  const std::string sHeader = "Archive:  A.ZIP   " + sSize + " bytes   3 files\n";
  const std::string sLines =
      "-rw-r--r-- unx      100 t- stor 15-Jun-05 12:00 a.txt\n"
      "-r--a--    fat     1000 b- d64N 15-Jun-05 12:00 b.bin\n"
      "drwxr-xr-x unx        0 b- stor 15-Jun-05 12:00 dir/\n";
  // 1000 + 100 + 0 = 1100 bytes packed to 250 + 100 = 350, a saving of 750 / 1100, which is 68.2
  // percent.
  const std::string sTotals = "3 files, 1100 bytes uncompressed, 350 bytes compressed:  68.2%\n";
  // The cases also fix how the options combine: -1 prints names alone even with -h and -t, while
  // -2 adds the totals when asked. -C lets A.TXT find a.txt.
  struct Case {
    std::vector<std::string> words;
    std::string sOut;
  } cases[] = {
      {{"zipinfo", "A.ZIP"}, sHeader + sLines + sTotals},
      {{"unzip", "-Z", "A.ZIP"}, sHeader + sLines + sTotals},
      {{"iinfo", "-s", "A.ZIP"}, sHeader + sLines + sTotals},
      // A pattern: the header and the totals only on request.
      {{"zipinfo", "A.ZIP", "*.txt"}, "-rw-r--r-- unx      100 t- stor 15-Jun-05 12:00 a.txt\n"},
      {{"zipinfo", "-h", "-t", "A.ZIP", "*.txt"},
       sHeader + "-rw-r--r-- unx      100 t- stor 15-Jun-05 12:00 a.txt\n" +
           "1 file, 100 bytes uncompressed, 100 bytes compressed:  0.0%\n"},
      {{"zipinfo", "-1", "-h", "-t", "A.ZIP"}, "a.txt\nb.bin\ndir/\n"},
      {{"zipinfo", "-2", "A.ZIP"}, "a.txt\nb.bin\ndir/\n"},
      {{"zipinfo", "-2t", "A.ZIP"}, "a.txt\nb.bin\ndir/\n" + sTotals},
      // Only -h or -t: no member lines.
      {{"zipinfo", "-h", "A.ZIP"}, sHeader},
      {{"zipinfo", "-t", "A.ZIP"}, sTotals},
      {{"zipinfo", "-m", "A.ZIP", "b.bin"}, "-r--a--    fat     1000 b-  75% d64N 15-Jun-05 12:00 b.bin\n"},
      {{"zipinfo", "-l", "A.ZIP", "b.bin"}, "-r--a--    fat     1000 b-      250 d64N 15-Jun-05 12:00 b.bin\n"},
      {{"zipinfo", "-T", "A.ZIP", "a*"}, "-rw-r--r-- unx      100 t- stor 20050615.120000 a.txt\n"},
      {{"zipinfo", "-C", "A.ZIP", "A.TXT"}, "-rw-r--r-- unx      100 t- stor 15-Jun-05 12:00 a.txt\n"},
  };
  for (const Case& c : cases) {
    std::string sLine;
    for (const std::string& s : c.words) sLine += s + " ";
    EXPECT_EQ(Run(c.words), 0) << sLine;
    // The whole text is compared, so a header or totals line that was not asked for fails the
    // case.
    EXPECT_EQ(m_sOut, c.sOut) << sLine;
  }
}

TEST_F(UnzipTest, InformationModeHeaderOptionsAndEnvironment) {
  const std::string sLong = "an-archive-name-of-forty-characters.ZIP";
  // The name must be long for this test: the header then drops the words and shows only size and
  // count, as the next check expects. A shorter name here would test the ordinary header instead.
  ASSERT_GE(sLong.size(), 39u);
  Put(sLong, ZipArchive({{"x.txt", "x", 0}}));
  EXPECT_EQ(Run({"zipinfo", "-h", sLong}), 0);
  EXPECT_EQ(m_sOut, "Archive:  " + sLong + "   " + std::to_string(std::filesystem::file_size(m_dir + "/" + sLong)) +
                        "   1\n");
  // A letter the mode does not know, or no archive: the help text.
  EXPECT_EQ(Run({"zipinfo", "-q", sLong}), 10);
  EXPECT_TRUE(Has(m_sOut, "   usage:  zipinfo [-12smlvChMtTz] file[.zip] [list...] [-x xlist...]\n")) << m_sOut;
  EXPECT_EQ(Run({"zipinfo"}), 0);
  EXPECT_TRUE(Has(m_sOut, "miscellaneous options:")) << m_sOut;
  // Options of the mode's own variable come first; a negated format is
  // the short one.
  vx::putenv(const_cast<char*>("ZIPINFO=-1"));
  // No option on the command line, so the bare name can only come from the variable.
  EXPECT_EQ(Run({"zipinfo", sLong}), 0);
  EXPECT_EQ(m_sOut, "x.txt\n");
  // The second minus takes back the -1 from the variable, and the short format returns.
  EXPECT_EQ(Run({"zipinfo", "--1", sLong, "x.txt"}), 0);
  EXPECT_TRUE(Has(m_sOut, " stor 15-Jun-05 12:00 x.txt\n")) << m_sOut;
  // Cleared here because TearDown does not reset this variable.
  vx::putenv(const_cast<char*>("ZIPINFO="));
  // An archive without members.
  Put("E.ZIP", ZipArchive({}));
  EXPECT_EQ(Run({"zipinfo", "E.ZIP"}), 1);
  EXPECT_EQ(m_sOut, "E.ZIP:  Empty zipfile.\n");
  // The format with names alone leaves the archive's name out of the message too.
  EXPECT_EQ(Run({"zipinfo", "-1", "E.ZIP"}), 1);
  EXPECT_EQ(m_sOut, "Empty zipfile.\n");
  // A pattern nothing matches: the caution and 11.
  EXPECT_EQ(Run({"zipinfo", sLong, "y*"}), 11);
  EXPECT_TRUE(Has(m_sOut, "caution: filename not matched:  y*\n")) << m_sOut;
}

TEST_F(UnzipTest, InformationModeVerboseReport) {
  ZipMember a{"a.txt", "alpha", 0}, b{"b.exe", "beta", 0};
  ziptest::Put16(a.sExtra, 0x5455);
  ziptest::Put16(a.sExtra, 5);
  // Flag byte 1 says that the modification time follows. The entry then has two times, and the
  // report must show both on separate lines.
  a.sExtra.push_back(1);
  ziptest::Put32(a.sExtra, 1500000000);  // 2017-07-14 02:40:00 UTC
  a.ulExtAttr = 0100640u << 16;
  b.ucHost = 0;
  // 0x20, 0x02 and 0x01 together: archive, hidden and read-only.
  b.ulExtAttr = 0x23;
  // A block that claims more bytes than the field holds.
  ziptest::Put16(b.sExtra, 0x6666);
  // Claims 40 bytes where 2 follow. The report must say so, cut the block to the 2 bytes and show
  // them instead of reading on.
  ziptest::Put16(b.sExtra, 40);
  b.sExtra += "\x01\x02";
  Put("A.ZIP", ZipArchive({a, b}, "", "hello"));
  EXPECT_EQ(Run({"zipinfo", "-v", "A.ZIP"}), 0) << m_sOut;
  // Only parts are compared, since the whole report also holds values that depend on the writer.
  const char* const says[] = {
      "\nEnd-of-central-directory record:\n-------------------------------\n\n",
      "  This zipfile constitutes the sole disk of a single-part archive; its\n"
      "  central directory contains 2 entries.",
      "  The zipfile comment is 5 bytes long and contains the following text:\n\n"
      "======================== zipfile comment begins ==========================\nhello\n"
      "========================= zipfile comment ends ===========================\n",
      "\nCentral directory entry #1:\n---------------------------\n\n  a.txt\n\n",
      "  offset of local header from start of archive:     0 (00000000h) bytes\n",
      "  file system or operating system of origin:        Unix\n",
      "  compression method:                               none (stored)\n",
      "  file last modified on (DOS date/time):            2005 Jun 15 12:00:00\n",
      "  file last modified on (UT extra field modtime):   2017 Jul 14 02:40:00 local\n",
      "  Unix file attributes (100640 octal):              -rw-r-----\n",
      "\n  - A subfield with ID 0x5455 (universal time) and 5 data bytes",
      "\nCentral directory entry #2:\n",
      "  MS-DOS file attributes (23 hex):                  read-only hidden archive\n",
      "\n  - A subfield with ID 0x6666 (unknown) and 40 data bytes"
      "\n  error: EF data block (type 0x6666) size 40 exceeds remaining extra field\n"
      "         space 2; block length has been truncated.\n:\n    0102",
      "\n  There is no file comment.\n",
  };
  for (const char* pc : says) EXPECT_TRUE(Has(m_sOut, pc)) << pc << "\n----\n" << m_sOut;
  // The verbose format: the header line by default, the totals on request.
  EXPECT_TRUE(Has(m_sOut, "Archive:  A.ZIP   ")) << m_sOut;
  EXPECT_FALSE(Has(m_sOut, "bytes uncompressed")) << m_sOut;
  // Entries keep their place in the directory as their number: b.exe is the only match and is
  // still shown as entry 2.
  EXPECT_EQ(Run({"zipinfo", "-vt", "A.ZIP", "b.exe"}), 0);
  EXPECT_TRUE(Has(m_sOut, "\nCentral directory entry #2:\n")) << m_sOut;
  EXPECT_FALSE(Has(m_sOut, "entry #1")) << m_sOut;
  EXPECT_TRUE(Has(m_sOut, "1 file, 4 bytes uncompressed, 4 bytes compressed:  0.0%\n")) << m_sOut;
  // The short lists take the extra field's time too.
  EXPECT_EQ(Run({"zipinfo", "-T", "A.ZIP", "a.txt"}), 0);
  EXPECT_TRUE(Has(m_sOut, " stor 20170714.024000 a.txt\n")) << m_sOut;
  EXPECT_EQ(Run({"unzip", "-l", "A.ZIP", "a.txt"}), 0);
  EXPECT_TRUE(Has(m_sOut, "        5  07-14-17 02:40   a.txt\n")) << m_sOut;
}

// ---- Deflate64 --------------------------------------------------------------

// Bytes no match can shorten much.
std::string Varied(size_t n, uint32_t ulSeed = 1) {
  // Pseudo can be given an alphabet; this one always uses all byte values. The same seed gives the
  // same bytes again.
  std::string s(n, '\0');
  for (char& c : s) {
    ulSeed = ulSeed * 1103515245u + 12345u;
    c = static_cast<char>(ulSeed >> 16);
  }
  return s;
}

ZipMember Deflated64(std::string sName, std::string sData, std::string sBody, int iMethod = 9) {
  // sData is what decoding should give, and sBody is stored as the compressed data. A test can
  // pair the two wrongly on purpose.
  ZipMember m{std::move(sName), std::move(sData), iMethod};
  m.sBody = std::move(sBody);
  return m;
}

TEST_F(UnzipTest, Deflate64MembersExtractAndTestByteExact) {
  using ziptest::Lit;
  using ziptest::Match;
  std::vector<ZipMember> members;
  {
    // A match at the window's largest distance.
    const std::string sHead = Varied(65535);
    // 65535 bytes are the most a stored block can hold. The literal z makes it 65536, so a
    // distance of 65536 reaches exactly the first byte of the output.
    ziptest::Deflate64Writer w;
    w.Stored(sHead);
    w.Fixed({Lit('z'), Match(100, 65536)}, true);
    members.push_back(Deflated64("far.bin", sHead + "z" + sHead.substr(0, 100), w.Done()));
  }
  {
    // The longest match: code 285 with its 16 extra bits all set.
    ziptest::Deflate64Writer w;
    // The longest match is 3 + 65535 = 65538 bytes. At distance 1 it repeats the letter a, which
    // makes 65539 with the literal.
    w.Fixed({Lit('a'), Match(65538, 1)}, true);
    members.push_back(Deflated64("long.bin", std::string(65539, 'a'), w.Done()));
  }
  {
    // Stored, fixed and dynamic blocks in one member.
    ziptest::Deflate64Writer w;
    w.Stored("stored ");
    w.Fixed({Lit('f'), Lit('i'), Lit('x'), Match(7, 10)});
    w.Dynamic({Lit('-'), Match(20, 15), Lit('!')}, true);
    const std::string s1 = "stored fix";
    std::string s2 = s1;
    // Copies byte by byte, as the decoder must. The second loop has a length of 20 at distance 15,
    // so its last 5 bytes come from what the same match has just written.
    for (int i = 0; i < 7; ++i) s2.push_back(s2[s2.size() - 10]);
    s2 += "-";
    for (int i = 0; i < 20; ++i) s2.push_back(s2[s2.size() - 15]);
    s2 += "!";
    members.push_back(Deflated64("mixed.txt", s2, w.Done()));
  }
  std::vector<ZipMember> all = members;
  // The same data stored without compression serve as the reference in the extraction below.
  for (const ZipMember& m : members) all.push_back(ZipMember{"stored-" + m.sName, m.sData, 0});
  Put("A.ZIP", ZipArchive(all));
  EXPECT_EQ(Run({"unzip", "-t", "A.ZIP"}), 0) << m_sOut;
  for (const ZipMember& m : members) EXPECT_TRUE(Has(m_sOut, "    testing: " + m.sName)) << m_sOut;
  EXPECT_TRUE(Has(m_sOut, "No errors detected in compressed data of A.ZIP.\n")) << m_sOut;
  EXPECT_EQ(Run({"unzip", "A.ZIP"}), 0) << m_sOut;
  EXPECT_TRUE(Has(m_sOut, "  inflating: far.bin")) << m_sOut;
  for (const ZipMember& m : members) {
    EXPECT_EQ(Get(m.sName), Get("stored-" + m.sName)) << m.sName;
    // The size is compared with the source data as well, so two files that failed in the same way
    // cannot pass as equal.
    EXPECT_EQ(Get(m.sName).size(), m.sData.size()) << m.sName;
  }
}

TEST_F(UnzipTest, BadDeflate64DataFailsOnlyItsMember) {
  using ziptest::Lit;
  using ziptest::Match;
  // Writes one dynamic block whose code tables have the given defect, so that the decoder fails on
  // the tables before any data.
  auto dynamic = [](ziptest::Deflate64Writer::Broken e) {
    ziptest::Deflate64Writer w;
    w.Dynamic({Lit('a')}, true, e);
    return w.Done();
  };
  ziptest::Deflate64Writer before;
  // One byte has been written when the match asks for distance 2, which is in front of the
  // output's start. Deflate64 must refuse that.
  before.Fixed({Lit('a'), Match(5, 2)}, true);
  ziptest::Deflate64Writer cut;
  cut.Fixed({Lit('a'), Lit('b'), Match(200, 2)}, true);
  std::string sCut = cut.Done();
  // 16 bits remain: 3 for the block header, 8 for the letter a and 5 of the 8 for b. The data end
  // in the middle of a code.
  sCut.resize(2);
  ziptest::Deflate64Writer noLast;
  // The block itself is complete but not marked as the last, so the decoder looks for another one
  // and finds no data.
  noLast.Fixed({Lit('a')}, false);
  // Distance code 30 is Deflate64's, not deflate's: zlib refuses it.
  const std::string sFar = Varied(40000, 7);
  ziptest::Deflate64Writer far;
  far.Stored(sFar);
  // Distance 40000 is beyond the 32768 of plain deflate. The same bytes would be valid as method
  // 9, but the case declares method 8.
  far.Fixed({Match(3, 40000)}, true);
  struct Case {
    ZipMember m;
    std::string sSays;
  } cases[] = {
      {Deflated64("l.bin", "a", dynamic(ziptest::Deflate64Writer::kIncompleteLiterals)), "(incomplete l-tree)  "},
      {Deflated64("d.bin", "a", dynamic(ziptest::Deflate64Writer::kIncompleteDistances)), "(incomplete d-tree)  "},
      {Deflated64("before.bin", "aaaaaa", before.Done()), "invalid compressed data to inflate before.bin"},
      {Deflated64("cut.bin", std::string(202, 'a'), sCut), "invalid compressed data to inflate cut.bin"},
      {Deflated64("nolast.bin", "a", noLast.Done()), "invalid compressed data to inflate nolast.bin"},
      {Deflated64("m8.bin", sFar + sFar.substr(0, 3), far.Done(), 8), "invalid compressed data to inflate m8.bin"},
  };
  for (const Case& c : cases) {
    // The sound member follows the bad one, so it is reached only if the run finds its place again
    // after the error.
    Put("A.ZIP", ZipArchive({c.m, {"ok.txt", "fine"}}));
    EXPECT_EQ(Run({"unzip", "-o", "A.ZIP"}), 2) << c.m.sName;
    EXPECT_TRUE(Has(m_sOut, c.sSays)) << m_sOut;
    EXPECT_EQ(Get("ok.txt"), "fine") << c.m.sName;
    EXPECT_LE(Get(c.m.sName).size(), c.m.sData.size()) << c.m.sName;
    // With -q the tests show the result code only; the detail about the tables must not appear.
    EXPECT_EQ(Run({"unzip", "-qt", "A.ZIP"}), 2) << c.m.sName;
    EXPECT_FALSE(Has(m_sOut, "incomplete")) << m_sOut;
  }
}

TEST_F(UnzipTest, Deflate64OutputStopsAtTheDeclaredSize) {
  ziptest::Deflate64Writer w;
  // Yields 1 + 2 * 65538 = 131077 bytes where 1000 are declared. The first match alone goes past
  // the limit, so the decoder has to stop within it.
  w.Fixed({ziptest::Lit('a'), ziptest::Match(65538, 1), ziptest::Match(65538, 1)}, true);
  ZipMember m = Deflated64("big.bin", std::string(1000, 'a'), w.Done());
  Put("A.ZIP", ZipArchive({m, {"ok.txt", "fine"}}));
  EXPECT_EQ(Run({"unzip", "A.ZIP"}), 2) << m_sOut;
  EXPECT_LE(Get("big.bin").size(), 1000u);
  EXPECT_EQ(Get("ok.txt"), "fine");
}


// ---- shrink -------------------------------------------------------------------

// Text of many different words: the table fills and the codes grow.
std::string Words(size_t n) {
  std::string s;
  uint32_t ul = 5;
  while (s.size() < n) {
    ul = ul * 1103515245u + 12345u;
    // Words of 2 to 8 letters.
    const unsigned uLen = 2 + (ul >> 16) % 7;
    // The length is tested for each letter and again before the separator, so the text has exactly
    // n bytes even if a word is cut.
    for (unsigned i = 0; i < uLen && s.size() < n; ++i) {
      ul = ul * 1103515245u + 12345u;
      s.push_back(static_cast<char>('a' + (ul >> 16) % 26));
    }
    if (s.size() < n) s.push_back(" \n,."[(ul >> 8) % 4]);
  }
  return s;
}

ZipMember Shrunk(std::string sName, std::string sData, std::string sBody) {
  ZipMember m{std::move(sName), std::move(sData), 1};
  m.sBody = std::move(sBody);
  return m;
}

TEST_F(UnzipTest, ShrunkMembersExtractAndTestByteExact) {
  std::vector<ZipMember> members;
  {
    ziptest::Shrinker sh;
    const std::string s = Words(20000);
    members.push_back(Shrunk("grow.txt", s, sh.Shrink(s)));
    // Checks the test itself: the text must be long enough to bring the codes to their largest
    // size of 13 bits, or that path would go untested.
    EXPECT_EQ(sh.MaxSize(), 13);
  }
  {
    ziptest::Shrinker sh({4000});
    const std::string s = Words(9000);
    members.push_back(Shrunk("clear.txt", s, sh.Shrink(s)));
    // Also a check of the input: codes must really have been freed and used again, or the member
    // would prove nothing about clearing.
    EXPECT_TRUE(sh.Reused());
  }
  {
    ziptest::Shrinker sh;
    // In a run of one letter, each new code is used at once, before the decoder has completed its
    // entry. It must build the string from the previous one.
    members.push_back(Shrunk("kwk.txt", "aaaaaaaaaa", sh.Shrink("aaaaaaaaaa")));
  }
  std::vector<ZipMember> all = members;
  for (const ZipMember& m : members) all.push_back(ZipMember{"stored-" + m.sName, m.sData, 0});
  Put("A.ZIP", ZipArchive(all));
  EXPECT_EQ(Run({"unzip", "-t", "A.ZIP"}), 0) << m_sOut;
  EXPECT_TRUE(Has(m_sOut, "No errors detected in compressed data of A.ZIP.\n")) << m_sOut;
  EXPECT_EQ(Run({"unzip", "A.ZIP"}), 0) << m_sOut;
  EXPECT_TRUE(Has(m_sOut, "unshrinking: grow.txt")) << m_sOut;
  for (const ZipMember& m : members) EXPECT_EQ(Get(m.sName), Get("stored-" + m.sName)) << m.sName;
}

TEST_F(UnzipTest, BadShrunkDataFailsOnlyItsMember) {
  ziptest::BitWriter at13;
  // Code 256 announces a command, and 1 after it makes the codes one bit longer. Four rounds lead
  // from 9 to 13 bits, each written at the size then valid.
  for (int sz = 9; sz < 13; ++sz) {
    at13.Bits(256, sz);
    at13.Bits(1, sz);
  }
  at13.Bits('a', 13);
  // One more request at 13 bits, the largest size. The decoder must refuse it rather than go on
  // with 14.
  at13.Bits(256, 13);
  at13.Bits(1, 13);
  at13.Bits('b', 14);
  ziptest::BitWriter three;
  three.Bits('a', 9);
  three.Bits(256, 9);
  // After 256 only 1, for longer codes, and 2, for a partial clearing, have a meaning. 3 must be
  // an error.
  three.Bits(3, 9);
  three.Bits('b', 9);
  ziptest::BitWriter above;
  above.Bits('a', 9);
  // After the first letter the next code to be assigned is 257, so 258 refers to an entry that
  // cannot exist yet.
  above.Bits(258, 9);
  ziptest::Shrinker sh;
  const std::string sText = Words(3000);
  std::string sCut = sh.Shrink(sText);
  // Half of the codes are missing, so the data end long before the declared size.
  sCut.resize(sCut.size() / 2);
  const ZipMember cases[] = {
      Shrunk("at13.bin", "ab", at13.Done()),
      Shrunk("three.bin", "ab", three.Done()),
      Shrunk("above.bin", "aaaa", above.Done()),
      Shrunk("cut.txt", sText, sCut),
  };
  for (const ZipMember& m : cases) {
    Put("A.ZIP", ZipArchive({m, {"ok.txt", "fine"}}));
    EXPECT_EQ(Run({"unzip", "-o", "A.ZIP"}), 2) << m.sName;
    EXPECT_TRUE(Has(m_sOut, "  error:  invalid compressed data to unshrink " + m.sName)) << m_sOut;
    EXPECT_EQ(Get("ok.txt"), "fine") << m.sName;
    EXPECT_LE(Get(m.sName).size(), m.sData.size()) << m.sName;
  }
}

// ---- implode ------------------------------------------------------------------

ZipMember Imploded(std::string sName, std::string sData, ziptest::ImplodeWriter& w) {
  ZipMember m{std::move(sName), std::move(sData), 6};
  // The flags carry the window size and the number of trees. They have to come from the same
  // writer as the body, because the data do not repeat them.
  m.usFlags = w.Flags();
  m.sBody = w.Done();
  return m;
}

TEST_F(UnzipTest, ImplodedMembersExtractAndTestByteExact) {
  std::vector<ZipMember> members;
  // Window size and literal tree are independent, so all four combinations are built, each with
  // its own seed and file name.
  for (const bool b8k : {false, true})
    for (const bool bLit : {false, true}) {
      // Literals, then a match at the window's largest distance.
      ziptest::ImplodeWriter w(b8k, bLit);
      const uint32_t ulWin = b8k ? 8192 : 4096;
      std::string s = Varied(ulWin, b8k * 2 + bLit + 3);
      for (char c : s) w.Literal(static_cast<uint8_t>(c));
      // The output is exactly one window long at this point, so the distance leads back to its
      // first byte.
      w.Copy(40, ulWin);
      s += s.substr(0, 40);
      // The longest length code with its extra byte.
      w.Copy(63 + 255 + w.MinLen(), 1);
      // Distance 1 repeats the last byte. The shortest match depends on the shape, so the length
      // is derived from MinLen and not fixed.
      s += std::string(63 + 255 + w.MinLen(), s.back());
      members.push_back(Imploded(std::string("w") + (b8k ? "8" : "4") + (bLit ? "t3" : "t2") + ".bin", s, w));
    }
  {
    // A match before the output's start reads the window's zeros.
    ziptest::ImplodeWriter w(false, false);
    const std::string sTen = "0123456789";
    for (char c : sTen) w.Literal(static_cast<uint8_t>(c));
    // After 10 bytes a distance of 100 starts 90 bytes before the output. Those read as zeros, and
    // the last 10 bytes of the match are the digits again. Deflate64 treats the same situation as
    // an error.
    w.Copy(100, 100);
    members.push_back(Imploded("zeros.bin", sTen + std::string(90, '\0') + sTen, w));
  }
  std::vector<ZipMember> all = members;
  for (const ZipMember& m : members) all.push_back(ZipMember{"stored-" + m.sName, m.sData, 0});
  Put("A.ZIP", ZipArchive(all));
  EXPECT_EQ(Run({"unzip", "-t", "A.ZIP"}), 0) << m_sOut;
  EXPECT_TRUE(Has(m_sOut, "No errors detected in compressed data of A.ZIP.\n")) << m_sOut;
  EXPECT_EQ(Run({"unzip", "A.ZIP"}), 0) << m_sOut;
  EXPECT_TRUE(Has(m_sOut, "  exploding: w4t2.bin")) << m_sOut;
  for (const ZipMember& m : members) EXPECT_EQ(Get(m.sName), Get("stored-" + m.sName)) << m.sName;
}

TEST_F(UnzipTest, BadImplodedDataFailsOnlyItsMember) {
  ziptest::ImplodeWriter sound(false, true);
  for (char c : std::string("imploded text")) sound.Literal(static_cast<uint8_t>(c));
  const std::string sBody = sound.Done();
  // Too few values in the literal tree's description: one length byte
  // for 16 values where 256 are needed.
  const std::string sFew = std::string("\x00\x07", 2) + sBody.substr(sBody.size() / 2);
  // Too many: 17 bytes of 16 values each.
  std::string sMany(1, '\x10');
  // The description starts with its number of bytes less one, so 0x10 means 17. In each byte the
  // upper half is the number of values less one and the lower half their bits less one: 0xF7 gives
  // 16 values of 8 bits, and 17 * 16 = 272 is more than 256.
  sMany += std::string(17, '\xF7');
  // Lengths whose codes do not fit: 256 values of one bit.
  std::string sOver(1, '\x0F');
  // 16 bytes of 16 values give the right number of 256, but 0xF0 declares a single bit for each,
  // and one bit can tell only two values apart.
  sOver += std::string(16, '\xF0');
  ZipMember cut = Imploded("cut.txt", "imploded text", sound);
  cut.sBody = sBody.substr(0, sBody.size() - 3);
  struct Case {
    std::string sName, sBody;
  } cases[] = {{"few.bin", sFew}, {"many.bin", sMany}, {"over.bin", sOver}, {"cut.txt", cut.sBody}};
  for (const Case& c : cases) {
    ZipMember m{c.sName, "imploded text", 6};
    // Flag bit 2 announces a literal tree. All the bodies here are read with it, which is what
    // makes the first tree in the data the one for the literals.
    m.usFlags = 4;
    m.sBody = c.sBody;
    Put("A.ZIP", ZipArchive({m, {"ok.txt", "fine"}}));
    EXPECT_EQ(Run({"unzip", "-o", "A.ZIP"}), 2) << c.sName;
    EXPECT_TRUE(Has(m_sOut, "  error:  invalid compressed data to explode " + c.sName)) << m_sOut;
    EXPECT_EQ(Get("ok.txt"), "fine") << c.sName;
  }
}

TEST_F(UnzipTest, DecodersWithoutMemoryForTheirTablesGiveResult4) {
  ziptest::Deflate64Writer w;
  w.Fixed({ziptest::Lit('a')}, true);
  ziptest::Shrinker sh;
  ziptest::ImplodeWriter iw(true, true);
  iw.Literal('a');
  // The order must match verbs below, as both are read with the same index.
  const ZipMember cases[] = {Deflated64("a.bin", "a", w.Done()), Shrunk("s.bin", "a", sh.Shrink("a")),
                             Imploded("i.bin", "a", iw)};
  const char* const verbs[] = {"inflate", "unshrink", "explode"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    Put("A.ZIP", ZipArchive({cases[i], {"ok.txt", "fine"}}));
    // Limits the decoders to 1000 bytes for their tables, too little for any of the three. The
    // lambda captures nothing, so it converts to the plain function pointer of the hook.
    unzip::g_pfnDecoderAllocLimit = [] { return size_t{1000}; };
    const int r = Run({"unzip", "-o", "A.ZIP"});
    // Reset right after the run and before the checks. TearDown does not do it, and the test run
    // below needs the memory.
    unzip::g_pfnDecoderAllocLimit = nullptr;
    EXPECT_EQ(r, 4) << m_sOut;
    EXPECT_TRUE(Has(m_sOut, std::string("  error:  not enough memory to ") + verbs[i] + " " + cases[i].sName + "\n"))
        << m_sOut;
    // The lack of memory ends only the member that needed it; the next one is still extracted
    // although the run returns 4.
    EXPECT_EQ(Get("ok.txt"), "fine");
    // With the memory, the same member is sound.
    EXPECT_EQ(Run({"unzip", "-t", "A.ZIP"}), 0) << m_sOut;
  }
}

}  // namespace
