// The start-up unpack of the firmware archive on a fresh card: a sound
// archive replaces the card's files, anything else leaves the card as it
// was and sets the archive aside with diagnosis 183.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diag.h"
#include "DiagTestDoubles.h"
#include "FileSys.h"
#include "FileSysTestCard.h"
#include "InfoZip.h"
#include "ZipWriter.h"
#include "card.h"

namespace {

using ziptest::ZipArchive;
using ziptest::ZipMember;

class InfoZipBoot : public filesystest::CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    InTask([] {
      CL_Diag::Create();
      new CL_FileSys();
    });
  }
  void TearDown() override {
    host::cardLimitFileSize(-1);
    InTask([] {
      delete g_pInfoZip;
      g_pInfoZip = nullptr;
      delete g_pFileSys;
      delete g_pDiag;
    });
    CardTest::TearDown();
  }
  // Runs the start-up unpack; the codes and texts of the diagnosis
  // messages it entered, other than the file removals' 39.
  std::vector<std::string> Unpack() {
    std::vector<std::string> v;
    InTask([&] {
      new CL_InfoZip();
      for (const S_DiagMessage& st : diagtest::TakeMessages())
        if (st.lCode != CL_FileSys::kDiagFileRemoved) v.push_back(std::to_string(st.lCode) + " " + st.acText);
    });
    return v;
  }
  // The card's old state, which every failed unpack must leave.
  void OldCard() {
    Put("REPLACED.TXT", "old contents");
    MakeDir("QSYSTEM");
    Put("QSYSTEM/BOOTK8.SYS", "loader");
  }
  void ExpectOldCard() {
    EXPECT_EQ(Get("REPLACED.TXT"), "old contents");
    EXPECT_EQ(Get("QSYSTEM/BOOTK8.SYS"), "loader");
    EXPECT_FALSE(There("NEW.TXT"));
    EXPECT_FALSE(There("bootfsub.stg"));
    EXPECT_FALSE(There("bootfsub.qvp"));
    EXPECT_TRUE(There("bootfdam.qvp"));
  }
  std::vector<ZipMember> Sound() {
    return {{"BOOTK6.SYS", "boot file"},
            {"NEW.TXT", "new file"},
            {"REPLACED.TXT", std::string(3000, 'r')},
            {"QSYSTEM/languages/german.xml", "<de/>"}};
  }
};

// The extended text keeps the first 14 characters of the name.
const std::vector<std::string> kDamaged{"183 ide0:\\bootfsub"};

TEST_F(InfoZipBoot, WithoutAnArchiveNothingHappens) {
  OldCard();
  EXPECT_TRUE(Unpack().empty());
  EXPECT_NE(g_pInfoZip, nullptr);
  EXPECT_EQ(Get("REPLACED.TXT"), "old contents");
  EXPECT_FALSE(There("bootfdam.qvp"));
}

TEST_F(InfoZipBoot, ASoundArchiveIsUnpackedOverTheCardAndRemoved) {
  OldCard();
  Put("bootfdam.qvp", "an old damaged archive");
  Put("bootfsub.qvp", ZipArchive(Sound()));
  EXPECT_TRUE(Unpack().empty());
  EXPECT_EQ(Get("NEW.TXT"), "new file");
  EXPECT_EQ(Get("REPLACED.TXT"), std::string(3000, 'r'));
  EXPECT_EQ(Get("QSYSTEM/languages/german.xml"), "<de/>");
  EXPECT_EQ(Get("QSYSTEM/BOOTK8.SYS"), "loader");
  // The boot files never come from the archive, in whatever case.
  EXPECT_FALSE(There("BOOTK6.SYS"));
  EXPECT_FALSE(There("bootfsub.qvp"));
  EXPECT_FALSE(There("bootfdam.qvp"));
  EXPECT_FALSE(There("bootfsub.stg"));
}

TEST_F(InfoZipBoot, ADamagedArchiveIsSetAsideAndTheCardStaysAsItWas) {
  std::vector<ZipMember> badCrc = Sound();
  badCrc[2].bBadCrc = true;
  std::vector<ZipMember> encrypted = Sound();
  encrypted[1].sPassword = "secret";  // nobody is asked at the start
  std::vector<ZipMember> protectedFile = Sound();
  protectedFile.push_back({"QSYSTEM/BOOTK8.SYS", "another loader"});
  struct Case {
    const char* pcWhat;
    std::string sArchive;
  } cases[] = {
      {"one bad CRC", ZipArchive(badCrc)},
      {"bytes in front", ZipArchive(Sound(), std::string(100, 'x'))},
      {"no archive at all", "not an archive"},
      {"the boot loader inside", ZipArchive(protectedFile)},
      {"an encrypted member", ZipArchive(encrypted)},
  };
  for (const Case& c : cases) {
    OldCard();
    // A set-aside archive of an earlier start makes room for this one.
    Put("bootfdam.qvp", "older");
    Put("bootfsub.qvp", c.sArchive);
    EXPECT_EQ(Unpack(), kDamaged) << c.pcWhat;
    ExpectOldCard();
    EXPECT_EQ(Get("bootfdam.qvp"), c.sArchive) << c.pcWhat;
    std::filesystem::remove(m_dir + "/bootfdam.qvp");
  }
}

TEST_F(InfoZipBoot, AnUnpackThatRunsOutOfSpaceChangesNothing) {
  OldCard();
  // Room for the small members only: the large one fails to be written
  // after the test of the archive has passed.
  std::vector<ZipMember> members = Sound();
  members.push_back({"LARGE.BIN", std::string(300000, 'L')});
  Put("bootfsub.qvp", ZipArchive(members));
  host::cardLimitFileSize(100000);
  EXPECT_EQ(Unpack(), kDamaged);
  host::cardLimitFileSize(-1);
  ExpectOldCard();
  EXPECT_FALSE(There("LARGE.BIN"));
  EXPECT_FALSE(There("QSYSTEM/languages/german.xml"));
}

TEST_F(InfoZipBoot, AStagingFolderLeftBehindIsClearedFirst) {
  OldCard();
  MakeDir("bootfsub.stg/STALE");
  Put("bootfsub.stg/STALE/OLD.TXT", "stale");
  Put("bootfsub.qvp", ZipArchive(Sound()));
  EXPECT_TRUE(Unpack().empty());
  EXPECT_FALSE(There("STALE"));
  EXPECT_FALSE(There("bootfsub.stg"));
  EXPECT_EQ(Get("NEW.TXT"), "new file");
}

TEST_F(InfoZipBoot, AWriteFileMessageIsDiagnosis10OfTheController) {
  InTask([] {
    SetDiagWriteFile("FILE 100%s");
    std::vector<S_DiagMessage> v = diagtest::TakeMessages();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].lCode, CL_InfoZip::kDiagWriteFile);
    EXPECT_EQ(v[0].eMsgType, static_cast<uint32_t>(GLOBAL_MSG_TYPE_0X1000));
    EXPECT_EQ(diagtest::adr(v[0].stSource), diagtest::adr(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(
                                                CL_InfoZip::kLogAdr)));
    EXPECT_STREQ(v[0].acText, "FILE 100%s");
  });
}

}  // namespace
