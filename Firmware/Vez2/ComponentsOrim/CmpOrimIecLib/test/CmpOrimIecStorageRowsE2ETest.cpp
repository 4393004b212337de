// The storage rows in a booted talo4 on the default card: an application
// writes a card file through the operating system's file functions and
// reads it back, asks for the board's window bases, checks a directory
// and saves a retain image, all by name; a name that climbs above the
// card opens nothing. Another writes a data file through the IEC file
// object's handles.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "IecLibE2E.h"
#include "OnlineController.h"

using namespace ieclibtest;

namespace {

namespace fs = std::filesystem;

// The external lines name the calls that the source below declares with TALO4_EXTERNAL, so the two
// lists have to stay in step. In a symbol line the first name is the one read from outside, the
// second is the C variable in the source and the third its type. A result added to the program
// needs a line here before the test can read it.
const char kDesc[] =
    "application Storage\n"
    "area 0 code\n"
    "area 1 data\n"
    "source storage.c\n"
    "external vxworksopen\n"
    "external vxworkswrite\n"
    "external vxworksread\n"
    "external vxworksclose\n"
    "external getquorvanepcfpgaaddr\n"
    "external getquorvanenvramaddr\n"
    "external retainimagesave\n"
    "external existsdir\n"
    "task Main kind=cyclic interval=10000 priority=5 watchdog=1000000 body=storage_cycle\n"
    "init storage_init\n"
    "symbol PLC_PRG.done done DINT ro\n"
    "symbol PLC_PRG.written written DINT ro\n"
    "symbol PLC_PRG.nread nread DINT ro\n"
    "symbol PLC_PRG.equal equal DINT ro\n"
    "symbol PLC_PRG.fpga fpga DINT ro\n"
    "symbol PLC_PRG.nvram nvram DINT ro\n"
    "symbol PLC_PRG.save_r save_r DINT ro\n"
    "symbol PLC_PRG.escape_r escape_r DINT ro\n"
    "symbol PLC_PRG.dir_r dir_r DINT ro\n"
    "symbol PLC_PRG.nodir_r nodir_r DINT ro\n";

// Each parameter record ends in a result field preset to 99, a value the test accepts for none of
// the file results, so a call that leaves it untouched shows up. The asserted sizes include
// padding: SAVE is 81 + 256 = 337 bytes, rounded up to 340 for the int32_t, then 4 more, giving
// 344; NAME is 81, rounded to 84, plus 4, giving 88. The cycle body runs once, guarded by first,
// and sets done last, so done = 1 means that the other results are already stored.
const char kSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(vxworksopen);\n"
    "TALO4_EXTERNAL(vxworkswrite);\n"
    "TALO4_EXTERNAL(vxworksread);\n"
    "TALO4_EXTERNAL(vxworksclose);\n"
    "TALO4_EXTERNAL(getquorvanepcfpgaaddr);\n"
    "TALO4_EXTERNAL(getquorvanenvramaddr);\n"
    "TALO4_EXTERNAL(retainimagesave);\n"
    "TALO4_EXTERNAL(existsdir);\n"
    "typedef struct { uint32_t name; int32_t flags; int32_t mode; int32_t result; } OPEN;\n"
    "typedef struct { int32_t fd; uint32_t buffer; int32_t length; int32_t result; } RW;\n"
    "typedef struct { int32_t fd; int32_t result; } CLOSE;\n"
    "typedef struct { int32_t result; } RESULT;\n"
    "typedef struct { char name[81]; char user[256]; int32_t result; } SAVE;\n"
    "typedef struct { char name[81]; int32_t result; } NAME;\n"
    "TALO4_STATIC_ASSERT(sizeof(SAVE) == 344, \"retain save record\");\n"
    "TALO4_STATIC_ASSERT(sizeof(NAME) == 88, \"name record\");\n"
    "char path[] = \"ide0:/D7D.TXT\";\n"
    "char escape[] = \"ide0:/../D7D.TXT\";\n"
    "char out[] = \"hello\";\n"
    "char in[8];\n"
    "int32_t first, done, written, nread, equal, fpga, nvram, save_r, escape_r, dir_r, nodir_r;\n"
    "static void name(char* d, const char* s) { while ((*d++ = *s++) != 0) {} }\n"
    "static int32_t exists(const char* s) { NAME n; name(n.name, s); n.result = 99;\n"
    "  TALO4_CALL(existsdir, &n); return n.result; }\n"
    "void storage_init(void) { first = 1; done = 0; }\n"
    "void storage_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  if (!first) return;\n"
    "  first = 0;\n"
    "  OPEN o = {TALO4_A32(path), 0x202, 0, 99}; TALO4_CALL(vxworksopen, &o);\n"
    "  RW w = {o.result, TALO4_A32(out), 5, 99}; TALO4_CALL(vxworkswrite, &w); written = w.result;\n"
    "  CLOSE c = {o.result, 99}; TALO4_CALL(vxworksclose, &c);\n"
    "  o.flags = 0; o.result = 99; TALO4_CALL(vxworksopen, &o);\n"
    "  RW r = {o.result, TALO4_A32(in), 8, 99}; TALO4_CALL(vxworksread, &r); nread = r.result;\n"
    "  c.fd = o.result; c.result = 99; TALO4_CALL(vxworksclose, &c);\n"
    "  equal = 1; for (int i = 0; i < 5; i++) if (in[i] != out[i]) equal = 0;\n"
    "  RESULT a = {99}; TALO4_CALL(getquorvanepcfpgaaddr, &a); fpga = a.result;\n"
    "  a.result = 99; TALO4_CALL(getquorvanenvramaddr, &a); nvram = a.result;\n"
    "  SAVE s; name(s.name, \"R1\"); name(s.user, \"user\"); s.result = 99;\n"
    "  TALO4_CALL(retainimagesave, &s); save_r = s.result;\n"
    "  OPEN e = {TALO4_A32(escape), 0x202, 0, 99}; TALO4_CALL(vxworksopen, &e); escape_r = e.result;\n"
    "  dir_r = exists(\"ide0:/QSYSTEM\"); nodir_r = exists(\"ide0:/NODIR\");\n"
    "  done = 1;\n"
    "}\n";

// Writes a data file through the file object's handles, tries the
// controller's image, which is no program's to write, and leaves a file
// open for the reset to close.
const char kFileDesc[] =
    "application FileRow\n"
    "area 0 code\n"
    "area 1 data\n"
    "source filerow.c\n"
    "external open_writefile\n"
    "external writetofile\n"
    "external closefile\n"
    "task Main kind=cyclic interval=10000 priority=5 watchdog=1000000 body=file_cycle\n"
    "init file_init\n"
    "symbol PLC_PRG.done done DINT ro\n"
    "symbol PLC_PRG.h h DINT ro\n"
    "symbol PLC_PRG.w w DINT ro\n"
    "symbol PLC_PRG.c c DINT ro\n"
    "symbol PLC_PRG.sys sys DINT ro\n"
    "symbol PLC_PRG.kept kept DINT ro\n";

// Backslashes are unescaped twice, once by the compiler of this test and once by that of the
// application, so four here become one in the name the call receives. The order of the opens
// matters: APP.DAT is closed before the other two are tried, which lets the value of kept show
// whether its handle was given back. KEPT is left open on purpose.
const char kFileSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(open_writefile);\n"
    "TALO4_EXTERNAL(writetofile);\n"
    "TALO4_EXTERNAL(closefile);\n"
    "typedef struct { char name[81]; int32_t result; } OPENW;\n"
    "typedef struct { int32_t handle; uint32_t buffer; int32_t length; int32_t result; } RW;\n"
    "typedef struct { int32_t handle; int32_t result; } CLOSE;\n"
    "char data[] = \"app data\";\n"
    "int32_t first, done, h, w, c, sys, kept;\n"
    "static void name(char* d, const char* s) { while ((*d++ = *s++) != 0) {} }\n"
    "void file_init(void) { first = 1; done = 0; }\n"
    "void file_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  if (!first) return;\n"
    "  first = 0;\n"
    "  OPENW o; name(o.name, \"ide0:\\\\APP.DAT\"); o.result = 99; TALO4_CALL(open_writefile, &o); h = o.result;\n"
    "  RW x = {h, TALO4_A32(data), 8, 99}; TALO4_CALL(writetofile, &x); w = x.result;\n"
    "  CLOSE k = {h, 99}; TALO4_CALL(closefile, &k); c = k.result;\n"
    "  name(o.name, \"ide0:\\\\QSystem\\\\talo4.sys\"); o.result = 99; TALO4_CALL(open_writefile, &o); sys = o.result;\n"
    "  name(o.name, \"KEPT\"); o.result = 99; TALO4_CALL(open_writefile, &o); kept = o.result;\n"
    "  done = 1;\n"
    "}\n";

// A file that can't be opened reads as an empty string, so a missing file fails the caller's
// comparison instead of throwing. Binary mode keeps the bytes as they are on disk.
std::string Read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

TEST(CmpOrimIecStorageRowsE2E, AnApplicationWritesACardFileReadsItBackAndSavesARetainImage) {
  std::unique_ptr<Talo4Process> p;
  std::string port;
  // A fatal assertion inside StartServed only returns from that helper. The wrapper ends the test
  // as well; otherwise the next line could dereference a null p.
  ASSERT_NO_FATAL_FAILURE(StartServed({}, UserCard(), &p, &port));
  Talo4Process& t = *p;

  // mkdtemp overwrites the X characters in place, so the template has to be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/talo4-storage-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  // The name must match the source line of the descriptor, which sits in the same folder. Both
  // streams are temporaries, closed and flushed at the end of their statements, so the tool finds
  // complete files.
  std::ofstream(work / "storage.c") << kSource;
  std::ofstream(work / "storage.app") << kDesc;
  std::string out;
  ASSERT_EQ(0, RunTool(port + "app-create Storage app-login Storage app-download " + (work / "storage.app").string() +
                           " app-start app-logout",
                       &out))
      << out << t.output();

  // These are the symbol names of the descriptor without the PLC_PRG. prefix.
  const char* const apcNames[] = {"done",   "written", "nread",    "equal", "fpga",
                                  "nvram",  "save_r",  "escape_r", "dir_r", "nodir_r"};
  int32_t lDone = 0;
  out = ReadUntilDone(port, apcNames, &lDone);
  // The test stops here if the cycle hasn't finished, since the remaining values would mean
  // nothing yet.
  ASSERT_EQ(1, lDone) << out << t.output();
  std::map<std::string, int32_t> v;
  // v[pc] creates an entry of 0, which is also the expected value of save_r and dir_r. A name
  // missing from the output must therefore end the test and not pass as a zero.
  for (const char* pc : apcNames) ASSERT_TRUE(Value(out, pc, &v[pc])) << pc << "\n" << out;
  // The read asks for 8 bytes but the file holds 5, so nread is 5, the same as written. The
  // directory check answers 0 for a folder that exists and -1 for one that doesn't.
  struct Case {
    const char* pcName;
    int32_t lExpected;
  } const aCases[] = {{"written", 5}, {"nread", 5},   {"equal", 1},   {"save_r", 0},
                      {"escape_r", -1}, {"dir_r", 0}, {"nodir_r", -1}};
  for (const Case& c : aCases) EXPECT_EQ(c.lExpected, v[c.pcName]) << c.pcName;
  // The addresses themselves are not pinned, only that neither window is reported at zero.
  EXPECT_NE(0, v["fpga"]) << "the board FPGA's window";
  EXPECT_NE(0, v["nvram"]) << "the NVRAM window";

  const fs::path card = t.cardDir();
  // From here the card is examined through the host's file system, independently of what the
  // program reported about its own calls.
  EXPECT_EQ("hello", Read(card / "D7D.TXT"));
  // The escape name, ide0:/../D7D.TXT, would land in the card's parent folder. The -1 alone would
  // not prove that no file was created there.
  EXPECT_FALSE(fs::exists(card.parent_path() / "D7D.TXT")) << "outside the card";
  // The program passes the bare name R1, and the image appears on the card as R1.ret. The search
  // only asks that the user text is somewhere inside, and the failure message is cut to 400
  // characters.
  const std::string sImage = Read(card / "R1.ret");
  EXPECT_NE(std::string::npos, sImage.find("user")) << sImage.substr(0, 400);

  fs::remove_all(work);
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

TEST(CmpOrimIecStorageRowsE2E, AnApplicationWritesADataFileThroughTheIecFileHandles) {
  std::unique_ptr<Talo4Process> p;
  std::string port;
  ASSERT_NO_FATAL_FAILURE(StartServed({}, UserCard(), &p, &port));
  Talo4Process& t = *p;
  const fs::path card = t.cardDir();

  char tmpl[] = "/tmp/talo4-filerow-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  std::ofstream(work / "filerow.c") << kFileSource;
  std::ofstream(work / "filerow.app") << kFileDesc;
  std::string out;
  ASSERT_EQ(0, RunTool(port + "app-create FileRow app-login FileRow app-download " + (work / "filerow.app").string() +
                           " app-start app-logout",
                       &out))
      << out << t.output();
  const char* const apcNames[] = {"done", "h", "w", "c", "sys", "kept"};
  int32_t lDone = 0;
  out = ReadUntilDone(port, apcNames, &lDone);
  ASSERT_EQ(1, lDone) << out << t.output();
  std::map<std::string, int32_t> v;
  for (const char* pc : apcNames) ASSERT_TRUE(Value(out, pc, &v[pc])) << pc << "\n" << out;
  // Handles are numbered from 1000000, so the first open gets exactly that.
  EXPECT_EQ(1000000, v["h"]);
  // This write reports 0 for success and not a byte count, unlike vxworkswrite in the first test;
  // the 8 bytes are confirmed by reading APP.DAT below.
  EXPECT_EQ(0, v["w"]);
  EXPECT_EQ(0, v["c"]);
  EXPECT_EQ(-5, v["sys"]);
  // Closing APP.DAT freed the first slot and the refused open took none, so KEPT gets 1000000
  // again. A slot still held by either would have made this 1000001.
  EXPECT_EQ(1000000, v["kept"]);
  EXPECT_EQ("app data", Read(card / "APP.DAT"));
  // The program gave the name without an extension, and the file on the card carries .DAT.
  EXPECT_TRUE(fs::exists(card / "KEPT.DAT"));
  EXPECT_FALSE(fs::exists(card / "QSYSTEM" / "talo4.sys")) << "the refused open made nothing";
  // The program's file holds the first slot until a reset closes it.
  EXPECT_EQ("value = 1000001 = 0xf4241\n", t.shell("IecOpen_ReadFile \"ide0:\\\\APP.DAT\""));
  // The shell's open drew on the same slots as the program and got the second one. Giving it back
  // leaves KEPT as the one file this test still holds open.
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("IecCloseFile 1000001"));
  EXPECT_EQ(0, RunTool(port + "app-login FileRow app-stop app-reset cold app-logout", &out)) << out;
  // The same open that gave 1000001 before the reset now gives 1000000, which shows that the reset
  // closed the file the program had left open.
  EXPECT_EQ("value = 1000000 = 0xf4240\n", t.shell("IecOpen_ReadFile \"ide0:\\\\APP.DAT\""));
  fs::remove_all(work);
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

namespace {

// Lists the card's root and a folder of three files by name.
const char kDirDesc[] =
    "application DirList\n"
    "area 0 code\n"
    "area 1 data\n"
    "source dirlist.c\n"
    "external dirlistcreate\n"
    "task Main kind=cyclic interval=10000 priority=5 watchdog=1000000 body=dirlist_cycle\n"
    "init dirlist_init\n"
    "symbol PLC_PRG.done done DINT ro\n"
    "symbol PLC_PRG.root root DINT ro\n"
    "symbol PLC_PRG.three three DINT ro\n"
    "symbol PLC_PRG.none none DINT ro\n";

// The call takes a pattern ending in an asterisk and returns a number of entries in the record's
// result field, again preset to 99. The three listings run once, in the first cycle, so the
// folders must be in place before the application starts.
const char kDirSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(dirlistcreate);\n"
    "typedef struct { char name[81]; int32_t result; } NAME;\n"
    "int32_t first, done, root, three, none;\n"
    "static void name(char* d, const char* s) { while ((*d++ = *s++) != 0) {} }\n"
    "static int32_t list(const char* s) { NAME n; name(n.name, s); n.result = 99;\n"
    "  TALO4_CALL(dirlistcreate, &n); return n.result; }\n"
    "void dirlist_init(void) { first = 1; done = 0; }\n"
    "void dirlist_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  if (!first) return;\n"
    "  first = 0;\n"
    "  root = list(\"ide0:\\\\*\"); three = list(\"ide0:\\\\DL\\\\*\"); none = list(\"ide0:\\\\NODIR\\\\*\");\n"
    "  done = 1;\n"
    "}\n";

}  // namespace

TEST(CmpOrimIecStorageRowsE2E, AnApplicationListsTheCardsDirectories) {
  std::unique_ptr<Talo4Process> p;
  std::string port;
  ASSERT_NO_FATAL_FAILURE(StartServed({}, UserCard(), &p, &port));
  Talo4Process& t = *p;
  const fs::path card = t.cardDir();
  fs::create_directories(card / "DL");
  // Each file holds its own name as content; only the number of files matters to the listing.
  for (const char* pc : {"a.txt", "b.txt", "c.dat"}) std::ofstream(card / "DL" / pc) << pc;

  char tmpl[] = "/tmp/talo4-dirlist-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  std::ofstream(work / "dirlist.c") << kDirSource;
  std::ofstream(work / "dirlist.app") << kDirDesc;
  std::string out;
  ASSERT_EQ(0, RunTool(port + "app-create DirList app-login DirList app-download " + (work / "dirlist.app").string() +
                           " app-start app-logout",
                       &out))
      << out << t.output();
  const char* const apcNames[] = {"done", "root", "three", "none"};
  int32_t lDone = 0;
  out = ReadUntilDone(port, apcNames, &lDone);
  ASSERT_EQ(1, lDone) << out << t.output();
  std::map<std::string, int32_t> v;
  for (const char* pc : apcNames) ASSERT_TRUE(Value(out, pc, &v[pc])) << pc << "\n" << out;
  // The three files and, as in every sub-directory, "." and "..".
  EXPECT_EQ(5, v["three"]);
  // A folder that doesn't exist gives -1, which keeps it apart from a count of zero.
  EXPECT_EQ(-1, v["none"]);
  // The root holds at least the system directory and DL.
  EXPECT_GE(v["root"], 2);
  // The host's iterator skips "." and "..", so a root listing that added them to a full count
  // would exceed this bound. The host count is taken after the program's, so an entry created in
  // between raises the limit and does no harm.
  EXPECT_LE(v["root"], static_cast<int32_t>(std::distance(fs::directory_iterator(card), fs::directory_iterator())));
  fs::remove_all(work);
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
