// The task types on a temporary card: function calls by name through the
// settings' list, with number and text arguments; the flash EEPROM
// programmed, saved and erased on the simulated board; the FPGA image
// found by its pattern and deleted by its mode; the log lines they give.
#include "BatchTask.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BatchTaskFile.h"
#include "BatchTaskFunction.h"
#include "BatchTaskUpdate.h"
#include "BatchTestBench.h"
#include "Bios.h"
#include "CmpOrimImports.h"
#include "CmpSettings.h"
#include "CmpStubs.h"
#include "IoDrvOrim.h"
#include "SimBiosFlash.h"
#include "SysBauCallAllow.h"

using batchtest::Bench;

namespace {

using Bytes = std::vector<uint8_t>;

struct SettingsStub : public CmpStubObject<ICmpSettings, ITFID_ICmpSettings> {
  CMP_STUBS(CMPSETTINGS_API)
};
// The section [CmpOrim] with the keys given; any other key is missing.
struct SettingsDouble final : public SettingsStub {
  RTS_RESULT ISettgGetStringValue(const char* pszSection, const char* pszKey, char* pszValue, int* piLen,
                                  const char* pszDefault, int) override {
    auto it = m_mapKeys.find(pszKey);
    const bool bFound = std::string(pszSection) == "CmpOrim" && it != m_mapKeys.end();
    snprintf(pszValue, static_cast<size_t>(*piLen), "%s", bFound ? it->second.c_str() : pszDefault);
    return bFound ? ERR_OK : ERR_NO_OBJECT;
  }
  std::map<std::string, std::string> m_mapKeys;
};

// What the recording function got.
long s_alArgs[10];
std::string s_sText;
extern "C" int BatchTestRecord(long a0, long a1, long a2, long a3, long a4, long a5, long a6, long a7, long a8,
                               long a9) {
  const long a[10] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9};
  for (int i = 0; i < 10; i++) s_alArgs[i] = a[i];
  s_sText = a1 != 0 ? reinterpret_cast<const char*>(a1) : "";
  return 5;
}

class BatchTask : public Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    m_settings.m_mapKeys["ExternCall.Allow.1"] = "MyTestFunc";
    m_settings.m_mapKeys["ExternCall.Allow.2"] = "BatchTestRecord";
    InTask([this] { m_pDrv = std::make_unique<CL_IoDrvOrim>(); });
    cmporim::pICmpSettings = &m_settings;
    SysBauCallAllowForget();
    m_pChip = m_board->chip<SimBiosFlash>("BIOS flash");
    ASSERT_NE(m_pChip, nullptr);
  }
  void TearDown() override {
    cmporim::pICmpSettings = nullptr;
    SysBauCallAllowForget();
    InTask([this] { m_pDrv.reset(); });
    Bench::TearDown();
  }
  // Runs the task of the section as the manager does: result and the
  // log lines it gave.
  template <class T>
  int Execute(const std::string& sKeys, const std::string& sCommand, std::vector<std::string>* pLog = nullptr,
              T* pTask = nullptr) {
    Put("Q_Batch.ini", "[application.customer]\r\nlogging=true\r\n[task.t]\r\n" + sKeys);
    std::filesystem::remove(m_dir + "/Q_Batch.log");
    int r = -1;
    Run([&] {
      CL_BatchManager m;
      T own;
      T* p = pTask != nullptr ? pTask : &own;
      p->Init(m.m_strBatchFilename.c_str(), "t", sCommand.c_str(), &m);
      r = p->Execute();
    });
    if (pLog != nullptr) *pLog = LogLines();
    return r;
  }
  void Put(const std::string& sName, const Bytes& b) { CardTest::Put(sName, std::string(b.begin(), b.end())); }
  using CardTest::Put;
  static Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
  }

  SettingsDouble m_settings;
  std::unique_ptr<CL_IoDrvOrim> m_pDrv;
  SimBiosFlash* m_pChip = nullptr;
};

bool Has(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& l : v)
    if (l.find(s) != std::string::npos) return true;
  return false;
}

TEST_F(BatchTask, BaseSucceedsOnlyForDotrue) {
  for (const auto& [pc, r] : std::vector<std::pair<const char*, int>>{{"dotrue", 1}, {"none", 0}, {"other", 0}})
    EXPECT_EQ(Execute<CL_BatchTask>("", pc), r) << pc;
}

TEST_F(BatchTask, FunctionCallsOnlyListedNamesWithTheirResult) {
  struct Row {
    const char* pcWhat;
    std::string sKeys;
    const char* pcCommand;
    int lResult;
    const char* pcLine;
  } kRows[] = {
      {"the expected result", "externcfunctionname=MyTestFunc\r\narg_0=65\r\ntrueresult=66\r\n", "callexterncint", 1,
       nullptr},
      {"another result", "externcfunctionname=MyTestFunc\r\narg_0=65\r\ntrueresult=67\r\n", "callexterncint", 0,
       nullptr},
      {"any result", "externcfunctionname=MyTestFunc\r\narg_0=65\r\ntrueresult=67\r\n", "callexternc", 1, nullptr},
      {"a name not listed", "externcfunctionname=sysClkRateGet\r\n", "callexternc", 0,
       "ERROR: BatchTask 't': Function doesn't exist."},
      {"the list's refusal", "externcfunctionname=sysClkRateGet\r\n", "callexternc", 0,
       "ERROR: BatchTask 't': 'sysClkRateGet' refused: not listed as [CmpOrim] ExternCall.Allow.<n>"},
      {"a listed name of no function", "externcfunctionname=BatchTestNone\r\n", "callexternc", 0,
       "Function doesn't exist."},
      {"a text too long", "externcfunctionname=MyTestFunc\r\narg_0=\"" + std::string(300, 'x') + "\"\r\n",
       "callexternc", 0, "Argument text longer than 255 characters."},
      {"another command", "externcfunctionname=MyTestFunc\r\n", "dotrue", 0, nullptr},
  };
  m_settings.m_mapKeys["ExternCall.Allow.3"] = "BatchTestNone";
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.pcWhat);
    std::vector<std::string> vLog;
    EXPECT_EQ(Execute<CL_BatchTaskFunction>(r.sKeys, r.pcCommand, &vLog), r.lResult);
    if (r.pcLine != nullptr) { EXPECT_TRUE(Has(vLog, r.pcLine)) << ::testing::PrintToString(vLog); }
  }
}

TEST_F(BatchTask, ArgumentsStopAtTheFirstMissingOneAndTextsArePointers) {
  CL_BatchTaskFunction task;
  EXPECT_EQ(Execute<CL_BatchTaskFunction>(
                "externcfunctionname=BatchTestRecord\r\narg_0=12\r\narg_1=\"abc\"\r\narg_3=7\r\ntrueresult=5\r\n",
                "callexterncint", nullptr, &task),
            1);
  EXPECT_EQ(task.m_lNumberOfArguments, 2);
  EXPECT_EQ(s_alArgs[0], 12);
  EXPECT_EQ(s_sText, "abc");
  for (int i = 2; i < 10; ++i) EXPECT_EQ(s_alArgs[i], 0) << i;
  EXPECT_EQ(task.m_strArgument[1], "abc");
  // The name keeps its case; a lone quote is an empty text.
  EXPECT_EQ(task.m_strExternCFunctionname, "BatchTestRecord");
  EXPECT_EQ(Execute<CL_BatchTaskFunction>("externcfunctionname=BatchTestRecord\r\narg_0=0\r\narg_1=\"\r\n",
                                          "callexternc"),
            1);
  EXPECT_EQ(s_sText, "");
}

TEST_F(BatchTask, ProgrammingTheFlashFromAFile) {
  const Bytes kBefore(SimBiosFlash::kBytes, 0x5A);
  struct Row {
    const char* pcWhat;
    size_t nFile;  // 0: no file
    int lResult;
    const char* pcLine;
  } kRows[] = {
      {"a missing file", 0, 0, "ERROR: BatchTask 't': Couldn't find file."},
      {"one byte too many", SimBiosFlash::kBytes + 1, 0, "ERROR: BatchTask 't': File size is to big."},
      {"the flash's size", SimBiosFlash::kBytes, 1, nullptr},
      {"a part", 1000, 1, nullptr},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.pcWhat);
    m_pChip->setContents(kBefore);
    std::filesystem::remove(m_dir + "/flash.bin");
    const Bytes b = Pattern(r.nFile);
    if (r.nFile > 0) Put("flash.bin", b);
    std::vector<std::string> vLog;
    EXPECT_EQ(Execute<CL_BatchTaskFile>("filename=Flash.bin\r\n", "programflasheepromm210", &vLog), r.lResult);
    if (r.pcLine != nullptr) { EXPECT_TRUE(Has(vLog, r.pcLine)) << ::testing::PrintToString(vLog); }
    Bytes vExpected = kBefore;
    if (r.lResult == 1) std::copy(b.begin(), b.end(), vExpected.begin());
    EXPECT_TRUE(m_pChip->contents() == vExpected);
  }
}

TEST_F(BatchTask, SavingAndErasingTheWholeFlash) {
  const Bytes b = Pattern(SimBiosFlash::kBytes);
  m_pChip->setContents(b);
  EXPECT_EQ(Execute<CL_BatchTaskFile>("filename=saved.bin\r\n", "saveflasheepromm210"), 1);
  EXPECT_EQ(Get("saved.bin"), std::string(b.begin(), b.end()));
  EXPECT_EQ(Execute<CL_BatchTaskFile>("", "eraseflasheepromm210"), 1);
  EXPECT_TRUE(m_pChip->contents() == Bytes(SimBiosFlash::kBytes, 0xFF));
  // A name of the root alone cannot be written.
  std::vector<std::string> vLog;
  EXPECT_EQ(Execute<CL_BatchTaskFile>("", "saveflasheepromm210", &vLog), 0);
  EXPECT_TRUE(Has(vLog, "Error while writing to file."));
}

TEST_F(BatchTask, FpgaImageByPatternDeletedByItsMode) {
  struct Row {
    const char* pcWhat;
    size_t nFile;
    const char* pcMode;
    int lResult;
    bool bFileStays;
  } kRows[] = {
      {"success deletes on success", 4096, "deleteonsuccess", 1, false},
      {"failure keeps on success", SimBiosFlash::kBytes + 1, "deleteonsuccess", 0, true},
      {"failure deletes always", SimBiosFlash::kBytes + 1, "deletealways", 0, false},
      {"success keeps without mode", 4096, "none", 1, true},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.pcWhat);
    Put("FPGA_17.BIN", Pattern(r.nFile));
    CL_BatchTaskUpdate task;
    EXPECT_EQ(Execute<CL_BatchTaskUpdate>(std::string("updatefilename=^fpga_[0-9]+\\.bin$\r\ndeletemode=") +
                                              r.pcMode + "\r\n",
                                          "updatefpgam210", nullptr, &task),
              r.lResult);
    EXPECT_EQ(task.m_strUpdateFilename, "ide0:\\FPGA_17.BIN");
    EXPECT_EQ(There("FPGA_17.BIN"), r.bFileStays);
    std::filesystem::remove(m_dir + "/FPGA_17.BIN");
  }
  // No file matches: the root alone, and nothing is deleted.
  std::vector<std::string> vLog;
  CL_BatchTaskUpdate task;
  EXPECT_EQ(Execute<CL_BatchTaskUpdate>("updatefilename=^nothing$\r\ndeletemode=deletealways\r\n", "updatefpgam210",
                                        &vLog, &task),
            0);
  EXPECT_EQ(task.m_strUpdateFilename, "ide0:\\");
  EXPECT_TRUE(Has(vLog, "ERROR: BatchTask 't': Couldn't find file."));
  EXPECT_TRUE(There("Q_Batch.ini"));
}

TEST_F(BatchTask, BiosUpdateThroughTheBoardsBiosObject) {
  const Bytes kImage = Pattern(0x10000);
  Put("BIOS_2.BIN", kImage);
  struct Row {
    const char* pcWhat;
    bool bBios;
    const char* pcPattern;
    int lResult;
    const char* pcLine;
  } kRows[] = {
      {"no BIOS object", false, "^bios_[0-9]\\.bin$", 0, nullptr},
      {"no file matches", true, "^nothing$", 0, "ERROR: BatchTask 't': Couldn't read file."},
      {"the image found", true, "^bios_[0-9]\\.bin$", 1, nullptr},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.pcWhat);
    m_pChip->setContents(Bytes(SimBiosFlash::kBytes, 0x5A));
    std::unique_ptr<CL_BiosM210> pBios;
    if (r.bBios) InTask([&] { pBios = std::make_unique<CL_BiosM210>(); });
    std::vector<std::string> vLog;
    EXPECT_EQ(Execute<CL_BatchTaskUpdate>(std::string("updatefilename=") + r.pcPattern + "\r\n", "updatebiosm210",
                                          &vLog),
              r.lResult);
    if (r.pcLine != nullptr) { EXPECT_TRUE(Has(vLog, r.pcLine)) << ::testing::PrintToString(vLog); }
    const Bytes after = m_pChip->contents();
    if (r.lResult == 1) { EXPECT_TRUE(Bytes(after.end() - 0x10000, after.end()) == kImage); }
    InTask([&] { pBios.reset(); });
  }
  EXPECT_TRUE(There("BIOS_2.BIN"));
}

}  // namespace
