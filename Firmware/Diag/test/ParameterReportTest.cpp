// Registration errors of parameters reach the diagnosis list through the
// parameters' shared error controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "Kel7NumPar.h"
#include "ObjVerwParNameContr.h"

using namespace diagtest;

using ParameterReportTest = DiagFixture;

TEST_F(ParameterReportTest, EachRegistrationErrorIsOne307FromTheOwner) {
  InTask([] {
    Ticker t;
    // The first parameter made while the manager exists makes the
    // controller.
    { CL_Kel7Int32Par p(0, 1, 0); }
    // A failed ASSERT returns from the lambda at once, so the loop below does not go on with a
    // null controller.
    ASSERT_NE(CL_Kel7Par::m_spErrorController, nullptr);
    Owner o(0x3C010000);
    struct {
      int lAdr;
      const char* pcAccess;
      const char* pcText;
    } aCases[] = {
        {0x3C000005, "ES", "No spec SchreibMeth 0x3C000005"},
        {0x3C000006, "A", "Accesslen is not 2 LgAdr 0x3C000006"},
        {0x3C000007, "XD", "Access XD no E or no A LgAdr 0x3C000007"},
        {0x3C000008, "EK", "wr AccessCode EK LgAdr 0x3C000008"},
        {0x3C010017, "ED", "WrgAdr 3C010017 OBJID is not 0"},
    };
    // The first four addresses begin with 0x3C00 and the last with 0x3C01, yet all five cases
    // expect the same source, as the name manager's message does further down.
    for (auto& c : aCases) {
      SCOPED_TRACE(c.pcText);
      CL_Kel7Par::m_spErrorController->Reset();
      CL_Kel7Int32Par p(0, 10, 0, c.lAdr, c.pcAccess, "P", &o, nullptr, nullptr, nullptr, nullptr);
      ExpectOneMessage(307, DIAG_KIND_TEXT, "{803c,0,0}", c.pcText);
    }
    CL_ObjVerwParNameContr names(10);
    // The address ends in 0x20, which is 32, while the manager was made with 10: the name is
    // refused with -219 and exactly one message.
    EXPECT_EQ(names.SchreibName(0x3C010020, "x"), -219);
    std::vector<S_DiagMessage> v = TakeMessages();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_STREQ(v[0].acText, "too much Parameters LgAdr 0x3C010020");
    EXPECT_EQ(adr(v[0].stSource), "{803c,0,0}");
  });
}

TEST_F(ParameterReportTest, NothingIsReportedBeforeTheControllerExists) {
  InTask([] {
    // The pointer is static and shared by all parameters, so it is saved and put back; left null,
    // it would stay null for whatever runs next in this process.
    CL_ErrorController* pSaved = CL_Kel7Par::m_spErrorController;
    CL_Kel7Par::m_spErrorController = nullptr;
    CL_Kel7Par::Report(0x3C010000, "too much Parameters LgAdr 0x%lX", 5ul);
    EXPECT_TRUE(TakeMessages().empty());
    CL_Kel7Par::m_spErrorController = pSaved;
  });
}

TEST_F(ParameterReportTest, WithoutManagerReportsNeitherQueueNorWait) {
  InTask([] {
    { CL_Kel7Int32Par p(0, 1, 0); }
    // With a null controller nothing would be reported for that reason alone, and the missing
    // manager would not be tested.
    ASSERT_NE(CL_Kel7Par::m_spErrorController, nullptr);
    delete g_pDiag;
    // No ticker runs: a wait here would never end on the virtual clock.
    CL_Kel7Par::Report(0x3C010000, "too much Parameters LgAdr 0x%lX", 5ul);
    // A new manager gives TakeMessages a list to read; finding it empty shows that the text was
    // not kept for later either.
    CL_Diag::Create();
    EXPECT_TRUE(TakeMessages().empty());
  });
}
