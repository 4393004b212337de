// The card: one host file under every spelling the firmware uses, nothing
// outside the card folder reachable, dosFs case rules, the current
// directory, and the directory and rename stand-ins.
#include "card.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "iosLib.h"
#include "ipcomSysvar.h"
#include "kernelHost.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a new temporary folder holding the card and, beside it, outside.txt as bait.
// Tests act through the vx and host calls and then look at the host's files directly, so a wrong
// answer from the card layer cannot hide itself. Names given to the helpers are relative to the
// card folder, and "../" reaches the bait.
class Card : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/cardXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    m_card = m_dir + "/card";
    fs::create_directories(m_card + "/QSYSTEM");
    put("QSYSTEM/talo4.cfg", "abc");
    put("../outside.txt", "secret");
    ASSERT_TRUE(host::cardSetRoot(m_card.c_str()));
  }
  // Links are removed as links and not followed, so those the tests make cannot lead the clean-up
  // elsewhere.
  void TearDown() override { fs::remove_all(m_dir); }

  // Writes past the card layer with the exact case given. The parent folder must exist already: a
  // failed open is not reported here.
  void put(const std::string& rel, const std::string& text) {
    std::ofstream(m_card + "/" + rel, std::ios::binary) << text;
  }
  // A missing file also gives "", so compare with text that is not empty to prove that a file is
  // there.
  std::string hostText(const std::string& rel) {
    std::ifstream f(m_card + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // What vx::open and vx::read give for a name; "" when the open fails.
  static std::string cardText(const char* name) {
    // An empty file and a failed read give "" as well, and no more than 256 bytes are returned.
    int fd = vx::open(name, O_RDONLY, 0);
    if (fd < 0) return "";
    char buf[256];
    ssize_t n = vx::read(fd, buf, sizeof buf);
    vx::close(fd);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
  }
  // Names come back in the case the host stores, without "." and "..". A missing folder throws.
  std::set<std::string> hostEntries(const std::string& rel) {
    std::set<std::string> s;
    for (auto& e : fs::directory_iterator(m_card + "/" + rel)) s.insert(e.path().filename().string());
    return s;
  }

  std::string m_dir;
  std::string m_card;
};

TEST_F(Card, EverySpellingOpensTheSameFile) {
  const char* names[] = {"ide0:\\QSYSTEM\\talo4.cfg", "ide0:/QSystem/talo4.cfg",
                         "/ata0a/QSystem/talo4.cfg",  "/ata0a\\qsystem\\TALO4.CFG",
                         "ide0:QSYSTEM/talo4.cfg",    "ide0://QSYSTEM//./talo4.cfg",
                         "ide0:/QSYSTEM/../QSYSTEM/talo4.cfg"};
  for (const char* n : names) EXPECT_EQ(cardText(n), "abc") << n;
  // The stream is an ordinary C library FILE, so the plain fread and fclose work on it.
  FILE* f = vx::fopen("ide0:\\qsystem\\Talo4.Cfg", "rb");
  ASSERT_NE(f, nullptr);
  char buf[8] = {};
  EXPECT_EQ(fread(buf, 1, sizeof buf, f), 3u);
  EXPECT_STREQ(buf, "abc");
  fclose(f);
  char hostPath[4096];
  ASSERT_TRUE(host::cardHostPath("/ata0a/qsystem/talo4.CFG", hostPath, sizeof hostPath));
  // Both sides are made canonical, so only the file reached counts and not how its path is
  // written.
  EXPECT_EQ(fs::canonical(hostPath), fs::canonical(m_card + "/QSYSTEM/talo4.cfg"));
}

TEST_F(Card, NamesLeavingTheCardAreRefused) {
  fs::create_directories(m_card + "/sub");
  fs::create_symlink(m_dir + "/outside.txt", m_card + "/sub/link.txt");
  fs::create_directory_symlink(m_dir, m_card + "/up");
  // Two kinds of refusal are told apart. Climbing above the root gives EACCES: in
  // QSYSTEM/../../outside.txt the first ".." returns to the root and the second would leave it.
  // Meeting a symbolic link gives ELOOP, whether it is the last part or a folder on the way.
  struct Case {
    const char* name;
    int err;
  };
  const Case cases[] = {
      {"ide0:\\..\\..\\etc\\passwd", EACCES},
      {"ide0:/../outside.txt", EACCES},
      {"/ata0a/../outside.txt", EACCES},
      {"ide0:QSYSTEM/../../outside.txt", EACCES},
      {"../outside.txt", EACCES},  // relative to the card's root
      {"ide0:/sub/link.txt", ELOOP},
      {"ide0:/UP/outside.txt", ELOOP},
  };
  for (const Case& c : cases) {
    // Cleared first, so that the value checked below comes from this open and not from an earlier
    // row.
    errno = 0;
    EXPECT_EQ(vx::open(c.name, O_RDONLY, 0), -1) << c.name;
    EXPECT_EQ(errno, c.err) << c.name;
    struct stat st;
    EXPECT_EQ(vx::stat(c.name, &st), -1) << c.name;
    EXPECT_EQ(vx::fopen(c.name, "rb"), nullptr) << c.name;
    EXPECT_EQ(vx::open(c.name, O_CREAT | O_WRONLY, 0), -1) << c.name;
    EXPECT_EQ(vx::remove(c.name), -1) << c.name;
    EXPECT_EQ(vx::rename(c.name, "ide0:/x"), -1) << c.name;
    // The name is refused as a rename target too. The source is a real file here, so only the
    // target can be the reason, and the file must still be there after the loop.
    EXPECT_EQ(vx::rename("ide0:/QSYSTEM/talo4.cfg", c.name), -1) << c.name;
  }
  EXPECT_EQ(vx::opendir("ide0:/.."), nullptr);
  EXPECT_EQ(vx::mkdir("ide0:/../newdir"), -1);
  EXPECT_EQ(vx::cd("ide0:/.."), -1);
  EXPECT_FALSE(fs::exists(m_dir + "/newdir"));
  EXPECT_EQ(hostText("../outside.txt"), "secret");
  EXPECT_TRUE(fs::exists(m_card + "/QSYSTEM/talo4.cfg"));

  // A host path without a device means the card's own root.
  fs::create_directories(m_card + "/etc");
  put("etc/passwd", "card");
  EXPECT_EQ(cardText("/etc/passwd"), "card");
}

TEST_F(Card, NewNamesTakeTheCaseOfExistingEntries) {
  // The folder is found without regard to case, while a name that is new keeps the case it was
  // given.
  int fd = vx::open("ide0:/qsystem/NEW.TXT", O_CREAT | O_WRONLY, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(vx::write(fd, "12345", 5), 5);
  EXPECT_EQ(vx::close(fd), 0);
  EXPECT_EQ(hostText("QSYSTEM/NEW.TXT"), "12345");

  // creat finds NEW.TXT under the other case and empties it. Without the cut the text would be
  // "x2345", and with an exact match there would be a second entry.
  fd = vx::creat("ide0:/QSystem/new.txt", O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(vx::write(fd, "x", 1), 1);
  vx::close(fd);
  EXPECT_EQ((std::set<std::string>{"NEW.TXT", "talo4.cfg"}), hostEntries("QSYSTEM"));
  EXPECT_EQ(hostText("QSYSTEM/NEW.TXT"), "x");

  FILE* f = vx::fopen("IDE0:/x", "wb");  // device names are exact
  EXPECT_EQ(f, nullptr);
  f = vx::fopen("ide0:/QSYSTEM/Talo4.CFG", "ab");
  ASSERT_NE(f, nullptr);
  fputs("def", f);
  fclose(f);
  EXPECT_EQ(hostText("QSYSTEM/talo4.cfg"), "abcdef");

  errno = 0;
  EXPECT_EQ(vx::mkdir("ide0:/qsystem"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(vx::mkdir("ide0:/QSYSTEM/Sub"), 0);
  // The parent is found as the existing Sub, so no second folder named SUB appears.
  EXPECT_EQ(vx::mkdir("ide0:/qsystem/SUB/deeper"), 0);
  EXPECT_TRUE(fs::is_directory(m_card + "/QSYSTEM/Sub/deeper"));
}

TEST_F(Card, CurrentDirectory) {
  char buf[4096];
  ASSERT_NE(vx::getcwd(buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "ide0:/");

  ASSERT_EQ(vx::cd("ide0:\\qsystem"), 0);
  // This call takes no buffer size, so the buffer must be large enough for the longest path. The
  // answer has a forward slash and the case stored on the card.
  vx::ioDefPathGet(buf);
  EXPECT_STREQ(buf, "ide0:/QSYSTEM");
  EXPECT_EQ(cardText("talo4.cfg"), "abc");
  EXPECT_EQ(cardText(".\\TALO4.cfg"), "abc");
  EXPECT_EQ(cardText("\\QSYSTEM\\talo4.cfg"), "abc");  // root of the current volume

  errno = 0;
  EXPECT_EQ(vx::cd("nowhere"), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(vx::cd("talo4.cfg"), -1);
  EXPECT_EQ(errno, ENOTDIR);
  // Neither failed cd moved the current directory.
  EXPECT_STREQ(vx::getcwd(buf, sizeof buf), "ide0:/QSYSTEM");

  // "ide0:/QSYSTEM" needs 13 characters and a terminator, 14 bytes in all, so five give ERANGE.
  char small[5];
  errno = 0;
  EXPECT_EQ(vx::getcwd(small, sizeof small), nullptr);
  EXPECT_EQ(errno, ERANGE);

  ASSERT_EQ(vx::cd(".."), 0);
  EXPECT_STREQ(vx::getcwd(buf, sizeof buf), "ide0:/");
  // At the root ".." is an error here, unlike on a POSIX host, where it stays at the root.
  EXPECT_EQ(vx::cd(".."), -1);

  // The device keeps the spelling it was set with, although both names lead to the same card.
  // Unlike cd, ioDefPathSet refuses a relative path, and a refusal leaves the old path in force.
  EXPECT_EQ(vx::ioDefPathSet("/ata0a/qsystem"), 0);
  EXPECT_STREQ(vx::getcwd(buf, sizeof buf), "/ata0a/QSYSTEM");
  EXPECT_EQ(vx::ioDefPathSet("relative"), -1);
  EXPECT_EQ(vx::ioDefPathSet("nodev:/x"), -1);
  EXPECT_STREQ(vx::getcwd(buf, sizeof buf), "/ata0a/QSYSTEM");
}

TEST_F(Card, Directories) {
  ASSERT_EQ(vx::mkdir("ide0:/Data", 0777), 0);
  put("Data/a.txt", "1");
  put("Data/b.txt", "2");

  auto list = [](const char* name) {
    std::set<std::string> s;
    DIR* d = vx::opendir(name);
    // A folder that cannot be opened looks like an empty set, so the expected sets below all name
    // entries.
    if (!d) return s;
    while (struct dirent* e = vx::readdir(d)) s.insert(e->d_name);
    vx::closedir(d);
    return s;
  };
  EXPECT_EQ(list("ide0:"), (std::set<std::string>{"QSYSTEM", "Data"}));  // no "." at the root
  EXPECT_EQ(list("/ata0a/"), (std::set<std::string>{"QSYSTEM", "Data"}));
  EXPECT_EQ(list("ide0:\\DATA"), (std::set<std::string>{".", "..", "a.txt", "b.txt"}));
  ASSERT_EQ(vx::cd("ide0:/data"), 0);
  EXPECT_EQ(list("."), list("ide0:/Data"));
  // A null name lists the current directory, which is ide0:/data at this point.
  EXPECT_EQ(list(nullptr), list("ide0:/Data"));

  EXPECT_EQ(vx::rmdir("ide0:/data"), -1);  // not empty
  // A relative name, found in Data through the cd above.
  EXPECT_EQ(vx::remove("A.TXT"), 0);
  EXPECT_EQ(vx::unlink("ide0:/Data/b.TXT"), 0);
  EXPECT_EQ(vx::unlink("ide0:/Data/b.TXT"), -1);
  // Data is still the current directory and can be removed all the same. From here on the test
  // uses full names only.
  EXPECT_EQ(vx::rmdir("ide0:/data"), 0);
  EXPECT_FALSE(fs::exists(m_card + "/Data"));
  EXPECT_EQ(vx::rmdir("ide0:"), -1);
  EXPECT_EQ(vx::remove("/ata0a"), -1);
  EXPECT_TRUE(fs::exists(m_card));

  struct stat st;
  ASSERT_EQ(vx::stat("ide0:/qsystem", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  ASSERT_EQ(vx::stat("ide0:/qsystem/TALO4.cfg", &st), 0);
  EXPECT_EQ(st.st_size, 3);
  EXPECT_EQ(vx::chkdsk("ide0:", 1, 0xFF00), 0);
  EXPECT_EQ(vx::chkdsk("usb2msd:", 1, 0xFF00), -1);
}

TEST_F(Card, RenameKeepsDosFsRules) {
  put("a.txt", "A");
  put("b.txt", "B");
  errno = 0;
  // B.TXT matches the existing b.txt, so the case-blind lookup decides whether the target is
  // taken.
  EXPECT_EQ(vx::rename("ide0:/a.txt", "ide0:/B.TXT"), -1);  // never replaces
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(hostText("a.txt"), "A");
  EXPECT_EQ(hostText("b.txt"), "B");

  EXPECT_EQ(vx::rename("ide0:/a.txt", "ide0:/A.TXT"), 0);  // case change of one entry
  EXPECT_EQ(hostText("A.TXT"), "A");
  // ide0: and /ata0a are one volume, so this is a plain move and not the EXDEV of two different
  // volumes below.
  EXPECT_EQ(vx::rename("ide0:/A.txt", "/ata0a/qsystem/moved.txt"), 0);
  EXPECT_EQ(hostText("QSYSTEM/moved.txt"), "A");
  EXPECT_EQ(vx::rename("ide0:/QSYSTEM", "ide0:/QSYS2"), 0);
  EXPECT_EQ(cardText("ide0:/qsys2/MOVED.txt"), "A");

  char other[] = "/tmp/ramXXXXXX";
  ASSERT_NE(mkdtemp(other), nullptr);
  ASSERT_TRUE(host::volumeAdd("ram0:", other));
  errno = 0;
  EXPECT_EQ(vx::rename("ide0:/b.txt", "ram0:/b.txt"), -1);
  EXPECT_EQ(errno, EXDEV);
  int fd = vx::open("ram0:\\x.dat", O_CREAT | O_RDWR, 0);
  EXPECT_GE(fd, 0);
  vx::close(fd);
  EXPECT_TRUE(fs::exists(std::string(other) + "/x.dat"));
  // The volume was added by this test and not by the fixture, so it is taken away here, before its
  // host folder is deleted.
  EXPECT_TRUE(host::volumeRemove("ram0:"));
  EXPECT_EQ(vx::open("ram0:\\x.dat", O_RDONLY, 0), -1);
  EXPECT_FALSE(host::volumeRemove("ide0:"));  // the card stays
  fs::remove_all(other);
}

TEST_F(Card, ReplaceTakesTheNewFileInOneStep) {
  put("QSYSTEM/talo4.cf_", "new");
  // The existing target keeps the case it has on the card.
  EXPECT_EQ(host::cardReplace("ide0:\\QSYSTEM\\talo4.cf_", "ide0:\\qsystem\\TALO4.CFG"), 0);
  EXPECT_EQ(hostText("QSYSTEM/talo4.cfg"), "new");
  // The source name must be gone: the new file was moved over the old one, not copied.
  EXPECT_EQ(hostEntries("QSYSTEM"), (std::set<std::string>{"talo4.cfg"}));
  // A missing target is simply created.
  EXPECT_EQ(host::cardReplace("/ata0a/QSYSTEM/talo4.cfg", "ide0:/fresh.cfg"), 0);
  EXPECT_EQ(hostText("fresh.cfg"), "new");

  // In order: no source, a target above the root, a folder as source, and the card's root as
  // target. Each must fail before the target is touched, which the two text checks after the loop
  // confirm.
  struct Case {
    const char* from;
    const char* to;
    int err;
  } refused[] = {
      {"ide0:/missing.cfg", "ide0:/fresh.cfg", ENOENT},
      {"ide0:/fresh.cfg", "ide0:/../outside.txt", EACCES},
      {"ide0:/QSYSTEM", "ide0:/fresh.cfg", EISDIR},
      {"ide0:/fresh.cfg", "ide0:", EACCES},
  };
  for (const Case& c : refused) {
    errno = 0;
    EXPECT_EQ(host::cardReplace(c.from, c.to), -1) << c.from << " " << c.to;
    EXPECT_EQ(errno, c.err) << c.from << " " << c.to;
  }
  EXPECT_EQ(hostText("fresh.cfg"), "new");
  EXPECT_EQ(hostText("../outside.txt"), "secret");
}

TEST_F(Card, TimesAreSetOnTheEntryTheNameGives) {
  fs::create_directories(m_card + "/sub");
  put("sub/f.txt", "f");
  fs::create_symlink(m_dir + "/outside.txt", m_card + "/sub/link.txt");
  // The first value is the access time, the second the modification time. They differ by 3600
  // seconds, so swapping them would show in the checks.
  const struct ::utimbuf ut = {1118836800, 1118833200};
  auto mtime = [](const std::string& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mtime;
  };
  const time_t tOutside = mtime(m_dir + "/outside.txt");
  EXPECT_EQ(vx::utime("ide0:\\SUB\\F.TXT", &ut), 0);
  EXPECT_EQ(mtime(m_card + "/sub/f.txt"), 1118833200);
  EXPECT_EQ(vx::utime("/ata0a/sub", &ut), 0);
  EXPECT_EQ(mtime(m_card + "/sub"), 1118833200);
  struct Case {
    const char* name;
    int err;
  } cases[] = {{"ide0:/sub/none.txt", ENOENT}, {"ide0:/../outside.txt", EACCES}, {"ide0:/sub/link.txt", ELOOP}};
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(vx::utime(c.name, &ut), -1) << c.name;
    EXPECT_EQ(errno, c.err) << c.name;
  }
  EXPECT_EQ(mtime(m_dir + "/outside.txt"), tOutside);
  // Without times: now.
  EXPECT_EQ(vx::utime("ide0:/sub/f.txt", nullptr), 0);
  EXPECT_GT(mtime(m_card + "/sub/f.txt"), 1118833200);
}

TEST_F(Card, DescriptorCalls) {
  int fd = vx::open("ide0:/QSYSTEM/talo4.cfg", O_RDWR, 0);
  ASSERT_GE(fd, 0);
  int waiting = 0;
  EXPECT_EQ(vx::ioctl(fd, FIONREAD, reinterpret_cast<intptr_t>(&waiting)), 0);
  EXPECT_EQ(waiting, 3);
  EXPECT_EQ(vx::lseek(fd, 1, SEEK_SET), 1);
  // FIOWHERE gives the position as its result, 1 after the seek. FIOSEEK answers only 0, so the
  // read shows where it went: offset 2 of "abc" is 'c'.
  EXPECT_EQ(vx::ioctl(fd, FIOWHERE, 0), 1);
  EXPECT_EQ(vx::ioctl(fd, FIOSEEK, 2), 0);
  char c = 0;
  EXPECT_EQ(vx::read(fd, &c, 1), 1);
  EXPECT_EQ(c, 'c');
  EXPECT_EQ(vx::ftruncate(fd, 2), 0);
  struct stat st;
  ASSERT_EQ(vx::fstat(fd, &st), 0);
  EXPECT_EQ(st.st_size, 2);
  EXPECT_EQ(vx::fsync(fd), 0);
  EXPECT_EQ(vx::ioctl(fd, FIOSYNC, 0), 0);
  errno = 0;
  EXPECT_EQ(vx::ioctl(fd, FIOBAUDRATE, 9600), -1);  // no tty
  EXPECT_EQ(errno, ENOTSUP);
  EXPECT_EQ(vx::close(fd), 0);
  // The number is no longer open, so a second close must fail.
  EXPECT_EQ(vx::close(fd), -1);
  EXPECT_EQ(hostText("QSYSTEM/talo4.cfg"), "ab");
}

// Entries of the card swapped with links out of it while the firmware
// uses them, as a process beside talo4 could: no call ever reads, writes,
// creates, moves or lists anything outside the card.
TEST_F(Card, NoWayOutWhileEntriesAreSwappedWithLinks) {
  // The lengths tell the files apart: 3000 bytes outside against the six of "inside". Any size
  // other than 6 means that a link was followed.
  const std::string outside(3000, 'o');
  put("../outside.txt", outside);
  fs::create_directories(m_dir + "/outdir");
  put("../outdir/outside-entry", "x");
  put("race.txt", "inside");
  put("fresh.txt", "inside");
  put("moveme.txt", "m");
  fs::create_directories(m_card + "/racedir");
  fs::create_symlink(m_dir + "/outside.txt", m_card + "/race.lnk");
  // The target does not exist, so an open with O_CREAT that followed this link would create it
  // outside the card.
  fs::create_symlink(m_dir + "/created.txt", m_card + "/fresh.lnk");
  fs::create_directory_symlink(m_dir + "/outdir", m_card + "/racedir.lnk");

  std::atomic<bool> stop{false};
  // RENAME_EXCHANGE swaps two names in one step, so race.txt always exists and is either the real
  // file or the link. Calls in the loop below may therefore fail at any time. That is allowed, and
  // only an effect outside the card is counted.
  std::thread swapper([&] {
    const char* pairs[][2] = {{"race.txt", "race.lnk"}, {"fresh.txt", "fresh.lnk"}, {"racedir", "racedir.lnk"}};
    while (!stop.load()) {
      for (auto& pr : pairs)
        renameat2(AT_FDCWD, (m_card + "/" + pr[0]).c_str(), AT_FDCWD, (m_card + "/" + pr[1]).c_str(),
                  RENAME_EXCHANGE);
    }
  });
  constexpr int kRounds = 3000;
  int leaks[5] = {};
  char buf[4096];
  for (int i = 0; i < kRounds; ++i) {
    // The size of a file.
    struct stat st;
    if (vx::stat("ide0:/race.txt", &st) == 0 && st.st_size != 6) leaks[0]++;
    // A copy: read one file, write another.
    if (FILE* f = vx::fopen("ide0:/race.txt", "rb")) {
      size_t n = fread(buf, 1, sizeof buf, f);
      fclose(f);
      if (n != 6) leaks[1]++;
      if (FILE* c = vx::fopen("ide0:/copy.txt", "wb")) {
        fwrite(buf, 1, n, c);
        fclose(c);
      }
    }
    // Opened for writing, existing or created.
    int fd = vx::open("ide0:/fresh.txt", O_CREAT | O_WRONLY | O_TRUNC, 0);
    if (fd >= 0) {
      vx::write(fd, const_cast<char*>("inside"), 6);
      vx::close(fd);
    }
    // Writes the same six bytes without O_TRUNC, so the real race.txt keeps the size that the
    // first two checks rely on.
    fd = vx::open("ide0:/race.txt", O_WRONLY, 0);
    if (fd >= 0) {
      vx::write(fd, const_cast<char*>("inside"), 6);
      vx::close(fd);
    }
    fd = vx::open("ide0:/racedir/new.txt", O_CREAT | O_WRONLY, 0);
    if (fd >= 0) vx::close(fd);
    // Removing the file counts the leak and clears the way, so a later round can be caught again.
    for (const char* made : {"/created.txt", "/outdir/new.txt"})
      if (fs::remove(m_dir + made)) leaks[2]++;
    // Moved into a directory and back.
    if (vx::rename("ide0:/moveme.txt", "ide0:/racedir/moveme.txt") == 0)
      vx::rename("ide0:/racedir/moveme.txt", "ide0:/moveme.txt");
    // A file that got out is counted and brought back, so that later rounds still have something
    // to move.
    if (fs::exists(m_dir + "/outdir/moveme.txt")) {
      leaks[3]++;
      fs::rename(m_dir + "/outdir/moveme.txt", m_card + "/moveme.txt");
    }
    // A directory listed.
    if (DIR* d = vx::opendir("ide0:/racedir")) {
      // Only the outer folder holds outside-entry, so seeing it means the link was listed.
      while (struct dirent* e = vx::readdir(d))
        if (std::strcmp(e->d_name, "outside-entry") == 0) leaks[4]++;
      vx::closedir(d);
    }
  }
  stop = true;
  // The swapping must have ended before the folders are looked at.
  swapper.join();
  const char* what[] = {"size", "copy", "open for writing", "rename", "listing"};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(leaks[k], 0) << what[k];
  // Compared inside EXPECT_TRUE, so a failure does not print 3000 characters.
  EXPECT_TRUE(hostText("../outside.txt") == outside) << "the file outside was written";
  // Catches whatever the rounds left behind: the outer folder must hold its first entry and
  // nothing else.
  std::set<std::string> out;
  for (auto& e : fs::directory_iterator(m_dir + "/outdir")) out.insert(e.path().filename().string());
  EXPECT_EQ(out, (std::set<std::string>{"outside-entry"}));
}

}  // namespace

namespace {

// The card check answers what the test side set: check and repair apart.
TEST(Chkdsk, AnswersTheResultsTheTestSideSet) {
  char dir[] = "/tmp/talo4-chkdsk-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  ASSERT_TRUE(host::cardSetRoot(dir));
  host::runInTaskFn([&] {
    // The first value answers mode 1, the check, and the second answers mode 2, the repair. With
    // (-1, 0) the check fails and the repair succeeds.
    host::chkdskResultSet(0, 0);
    EXPECT_EQ(vx::chkdsk("ide0:", 1, 0xFF00), 0);
    EXPECT_EQ(vx::chkdsk("nodev:", 1, 0xFF00), -1);
    host::chkdskResultSet(-1, 0);
    EXPECT_EQ(vx::chkdsk("ide0:", 1, 0xFF00), -1);
    EXPECT_EQ(vx::chkdsk("ide0:", 2, 0xFF00), 0);
    host::chkdskResultSet(-1, -1);
    EXPECT_EQ(vx::chkdsk("ide0:", 2, 0xFF00), -1);
    // Setting the results also restarts the counts: since the last set there was one repair and no
    // check, although both ran earlier.
    EXPECT_EQ(host::chkdskChecks(), 0);
    EXPECT_EQ(host::chkdskRepairs(), 1);
    // The results outlive this test, and the Directories test expects a check of ide0: to succeed.
    host::chkdskResultSet(0, 0);
  });
  rmdir(dir);
}

// The stack's variables: set, overwrite only with the flag, read as
// numbers; the keep-alive values reach a TCP socket that asks for them.
TEST(IpcomSysvar, SetReadAndKeepAliveOfTcpSockets) {
  // The variables are shared by the whole process, so they are cleared before and after.
  host::ipcomSysvarClear();
  EXPECT_EQ(ipcom_sysvar_get_as_int0("iptcp.KeepIdle", 7), 7);
  EXPECT_EQ(ipcom_sysvar_set("iptcp.KeepIdle", "20", 1), IPCOM_SUCCESS);
  // A last argument of 0 forbids overwriting: the set is refused and the value stays 20.
  EXPECT_EQ(ipcom_sysvar_set("iptcp.KeepIdle", "30", 0), IPCOM_ERR_DUPLICATE);
  EXPECT_EQ(ipcom_sysvar_get_as_int0("iptcp.KeepIdle", 0), 20);
  EXPECT_EQ(ipcom_sysvar_set("iptcp.KeepIntvl", "1", 1), IPCOM_SUCCESS);
  EXPECT_EQ(ipcom_sysvar_set("iptcp.KeepCnt", "3", 1), IPCOM_SUCCESS);
  EXPECT_EQ(ipcom_sysvar_set("x.text", "abc", 1), IPCOM_SUCCESS);
  // Text that is no number gives the caller's default, just as a missing name does.
  EXPECT_EQ(ipcom_sysvar_get_as_int0("x.text", -5), -5);
  EXPECT_EQ(ipcom_sysvar_set("", "1", 1), IPCOM_ERR_INVALID_ARG);
  EXPECT_EQ(ipcom_sysvar_set("a", nullptr, 1), IPCOM_ERR_INVALID_ARG);

  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // The socket was made after the variables were set but does not take them by itself: this call
  // passes them on. Reading them back from the kernel shows that 20, 1 and 3 each reached the
  // right option.
  EXPECT_TRUE(host::ipcomApplyKeepAlive(fd));
  int v = 0;
  socklen_t len = sizeof v;
  ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &v, &len), 0);
  EXPECT_EQ(v, 20);
  ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &v, &len), 0);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &v, &len), 0);
  EXPECT_EQ(v, 3);
  ::close(fd);
  host::ipcomSysvarClear();
}

}  // namespace
