// The boot line: set from a start option, kept low, and parsed into its
// fields, cut to the field sizes, stopping where it cannot go on.
#include "bootLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Addr32.h"

namespace {

// Holds a copy of the boot line for one scope and puts it back on the way out, also when a failed
// ASSERT returns early. DefaultLineParses needs this, since it reads sysBootLine as it stands.
struct Restore {
  ~Restore() { host::bootLineSet(saved.c_str()); }
  std::string saved = sysBootLine;
};

TEST(BootLine, DefaultLineParses) {
  BOOT_PARAMS b;
  char* end = bootStringToStruct(sysBootLine, &b);
  // The returned pointer is the first character not read, so the terminator means the whole line
  // was taken.
  EXPECT_EQ(*end, '\0');
  EXPECT_STREQ(b.bootDev, "ata");
  EXPECT_STREQ(b.hostName, "host");
  EXPECT_STREQ(b.bootFile, "/ata0a/TALO4.SYS");
  EXPECT_STREQ(b.ead, "127.0.0.1:ff000000");
  EXPECT_STREQ(b.had, "127.0.0.1");
  EXPECT_STREQ(b.targetName, "talo4");
  EXPECT_STREQ(b.other, "fei0");
  EXPECT_TRUE(Addr32Fits(sysBootLine));
}

// Each row parses its line afresh and looks at one field, so a long line appears once for each
// field checked.
TEST(BootLine, FieldsTable) {
  struct Case {
    const char* line;
    const char* field;  // which field to look at
    const char* want;
  };
  const Case cases[] = {
      {"fei(0,0)pc:c:/vx e=192.168.1.10:ffffff00 o=fei0;noStart", "ead", "192.168.1.10:ffffff00"},
      {"fei(0,0)pc:c:/vx e=192.168.1.10:ffffff00 o=fei0;noStart", "other", "fei0;noStart"},
      {"fei(0,0)pc:c:/vx e=192.168.1.10:ffffff00 o=fei0;noStart", "bootFile", "c:/vx"},
      {"ata(0,0)h:/f b=10.0.0.1 g=10.0.0.254 u=target pw=secret s=ide0:/s.txt", "bad", "10.0.0.1"},
      {"ata(0,0)h:/f b=10.0.0.1 g=10.0.0.254 u=target pw=secret s=ide0:/s.txt", "gad", "10.0.0.254"},
      {"ata(0,0)h:/f b=10.0.0.1 g=10.0.0.254 u=target pw=secret s=ide0:/s.txt", "usr", "target"},
      {"ata(0,0)h:/f b=10.0.0.1 g=10.0.0.254 u=target pw=secret s=ide0:/s.txt", "passwd", "secret"},
      {"ata(0,0)h:/f b=10.0.0.1 g=10.0.0.254 u=target pw=secret s=ide0:/s.txt", "startupScript",
       "ide0:/s.txt"},
      {"ata:/f o=x", "bootDev", "ata"},
      {"ata:/f o=x", "bootFile", "/f"},
      {"   ata(0,0)h:/f    o=x   ", "other", "x"},
      {"", "other", ""},
  };
  for (const Case& c : cases) {
    char line[BOOT_LINE_SIZE + 1];
    std::strcpy(line, c.line);
    BOOT_PARAMS b;
    std::memset(&b, 0x55, sizeof b);  // everything not parsed must be zero
    char* end = bootStringToStruct(line, &b);
    EXPECT_EQ(*end, '\0') << c.line;
    const std::string f = c.field;
    // A name missing from this chain falls through to bootDev, so a row for a new field needs its
    // own branch here.
    const char* got = f == "ead"             ? b.ead
                      : f == "other"         ? b.other
                      : f == "bootFile"      ? b.bootFile
                      : f == "bad"           ? b.bad
                      : f == "gad"           ? b.gad
                      : f == "usr"           ? b.usr
                      : f == "passwd"        ? b.passwd
                      : f == "startupScript" ? b.startupScript
                                             : b.bootDev;
    EXPECT_STREQ(got, c.want) << c.line << " " << c.field;
    // No row names a target or flags. Both would still hold 0x55 bytes if the parser filled only
    // the fields it met.
    EXPECT_STREQ(b.targetName, "") << c.line;
    EXPECT_EQ(b.flags, 0) << c.line;
  }
}

TEST(BootLine, NumbersFlagsAndCutFields) {
  std::string longOther(200, 'x');
  // The line has 24 + 200 = 224 characters, which is why it gets a roomy buffer of its own.
  std::string line = "fei(2,3)host:/f f=0x8 o=" + longOther;
  char buf[512];
  std::strcpy(buf, line.c_str());
  BOOT_PARAMS b;
  char* end = bootStringToStruct(buf, &b);
  EXPECT_EQ(*end, '\0');
  EXPECT_EQ(b.unitNum, 2);
  EXPECT_EQ(b.procNum, 3);
  EXPECT_EQ(b.flags, 8);
  // An overlong value loses its tail but does not stop the parser: end is still the terminator,
  // and one byte of the field is kept for its zero.
  EXPECT_EQ(std::strlen(b.other), static_cast<size_t>(BOOT_OTHER_LEN - 1));
}

// The result points to the start of the item that failed, not to the character inside it:
// "f=nonsense" is handed back whole, and a bad unit number gives back its bracket. Fields read
// before that keep their values.
TEST(BootLine, ParsingStopsAtWhatItCannotRead) {
  struct Case {
    const char* line;
    const char* stopsAt;
  };
  const Case cases[] = {
      {"fei(0,0)h:/f e=1.2.3.4 zz=1 o=late", "zz=1 o=late"},
      {"fei(0,0)h:/f e=1.2.3.4 junk o=late", "junk o=late"},
      {"fei(0,0)h:/f f=nonsense o=late", "f=nonsense o=late"},
      {"fei(x,0)h:/f o=late", "(x,0)h:/f o=late"},
  };
  for (const Case& c : cases) {
    char line[BOOT_LINE_SIZE + 1];
    std::strcpy(line, c.line);
    BOOT_PARAMS b;
    char* end = bootStringToStruct(line, &b);
    EXPECT_STREQ(end, c.stopsAt) << c.line;
    EXPECT_STREQ(b.other, "") << c.line;  // nothing after the stop
    EXPECT_STREQ(b.bootDev, "fei") << c.line;
  }
  // With no line at all the result is null, yet the structure is still cleared: bootDev goes from
  // 0x55 to 0.
  BOOT_PARAMS b;
  std::memset(&b, 0x55, sizeof b);
  EXPECT_EQ(bootStringToStruct(nullptr, &b), nullptr);
  EXPECT_EQ(b.bootDev[0], 0);
}

TEST(BootLine, SetFromTheHost) {
  Restore restore;
  EXPECT_TRUE(host::bootLineSet("ata(0,0)host:/f o=fei0;noStart"));
  EXPECT_STREQ(sysBootLine, "ata(0,0)host:/f o=fei0;noStart");
  BOOT_PARAMS b;
  bootStringToStruct(sysBootLine, &b);
  EXPECT_STREQ(b.other, "fei0;noStart");

  // The limit counts characters without the terminator: BOOT_LINE_SIZE of them fit, one more is
  // refused. A refused line leaves the earlier one in place.
  std::string tooLong(BOOT_LINE_SIZE + 1, 'a');
  EXPECT_FALSE(host::bootLineSet(tooLong.c_str()));
  EXPECT_FALSE(host::bootLineSet(nullptr));
  EXPECT_STREQ(sysBootLine, "ata(0,0)host:/f o=fei0;noStart");
  std::string longest(BOOT_LINE_SIZE, 'b');
  EXPECT_TRUE(host::bootLineSet(longest.c_str()));
  EXPECT_EQ(std::strlen(sysBootLine), static_cast<size_t>(BOOT_LINE_SIZE));
}

}  // namespace
