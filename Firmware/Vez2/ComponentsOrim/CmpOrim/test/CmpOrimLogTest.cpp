// The main component as a log back end: warnings, errors and exceptions
// become diagnosis messages; info, debug and print entries do not.
#include <gtest/gtest.h>

#include <cstring>

#include "CmpOrimImports.h"
#include "CmpStubs.h"
#include "DiagTestDoubles.h"
#include "IoDrvOrim.h"

using namespace diagtest;

namespace {

struct CMStub : public CmpStubObject<ICM, ITFID_ICM> {
  CMP_STUBS(ICM_SLOTS)
};
// Knows the main component's name only.
struct CMNames final : public CMStub {
  RTS_RESULT ICMGetCmpName(CMPID CmpId, char* pszName, RTS_SIZE nLen) override {
    if (CmpId != CMPID_CmpOrim) return ERR_FAILED;
    snprintf(pszName, nLen, "CmpOrim");
    return ERR_OK;
  }
};

class CmpOrimLogTest : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    cmporim::pICM = &m_cm;
  }
  void TearDown() override {
    cmporim::pICM = nullptr;
    delete m_pDrv;
    DiagFixture::TearDown();
  }
  void Add(CMPID cmpId, RTS_I32 lClass, RTS_UI32 ulError, RTS_I32 lInfo, const char* pcText) {
    LogEntry e{};
    e.CmpId = cmpId;
    e.iClassId = lClass;
    e.iErrorId = ulError;
    e.iInfoId = lInfo;
    snprintf(e.szInfo, sizeof e.szInfo, "%s", pcText);
    RTS_RESULT r = -1;
    InTask([&] { EXPECT_EQ(static_cast<ICmpLogBackend*>(m_pDrv), m_pDrv->ILogBackendAdd(nullptr, &e, &r)); });
    EXPECT_EQ(ERR_OK, r);
  }
  CMNames m_cm;
  CL_IoDrvOrim* m_pDrv = new CL_IoDrvOrim();
};

TEST_F(CmpOrimLogTest, ErrorBecomesAGenericDiagnosisMessage) {
  Add(CMPID_CmpOrim, LOG_ERROR, 17, 5, "<b>bad</b> thing");
  std::vector<S_DiagMessage> v = TakeMessages();
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(0x43200005, v[0].lUserCode);
  EXPECT_EQ("{8012,0,0}", adr(v[0].stSource));
  EXPECT_EQ(2u, v[0].eMsgType);
  EXPECT_EQ(0, strncmp(v[0].acText, "CmpOrim: bad thing", 18)) << v[0].acText;
}

TEST_F(CmpOrimLogTest, ClassesAndComponentsWithoutName) {
  struct Case {
    RTS_I32 lClass;
    size_t nMessages;
  } cases[] = {{LOG_INFO, 0}, {16, 0}, {32, 0}, {LOG_WARNING, 1}, {LOG_EXCEPTION, 1}};
  for (const Case& c : cases) {
    Add(0x77, c.lClass, 1, 2, "x");
    std::vector<S_DiagMessage> v = TakeMessages();
    ASSERT_EQ(c.nMessages, v.size()) << c.lClass;
    if (c.nMessages == 1) { EXPECT_EQ(0, strncmp(v[0].acText, "???: x", 6)) << v[0].acText; }
  }
}

TEST_F(CmpOrimLogTest, FixedMessagesForTheRuntimesOwnInfoIds) {
  Add(0x77, LOG_WARNING, 1, 11110000, "w");
  std::vector<S_DiagMessage> v = TakeMessages();
  ASSERT_EQ(2u, v.size());
  EXPECT_EQ(233, v[0].lCode);
  EXPECT_EQ("{20,0,0}", adr(v[0].stSource));
  EXPECT_EQ("{8012,0,0}", adr(v[1].stSource));
  Add(0x77, LOG_WARNING, 1, 11110001, "w");
  v = TakeMessages();
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(233, v[0].lCode);
  EXPECT_EQ("{22,0,0}", adr(v[0].stSource));
}

}  // namespace
