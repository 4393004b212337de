#include "DiagProperties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "Kel7Identifizierbar.h"
#include "Kel7NumPar.h"
#include "Kel7ObjOhnePar.h"
#include "RWCollectable.h"

using namespace diagtest;

namespace {

S_DiagMessage Msg(int lCode, S_LogicalAddress st, int lKind = DIAG_KIND_EXTMSG, const char* pcText = "") {
  S_DiagMessage m{};
  m.lCode = lCode;
  m.stSource = st;
  m.lKind = lKind;
  m.eMsgType = GLOBAL_MSG_TYPE_DEFAULT;
  m.lObjectClass = kDiagNoObjectClass;
  strncpy(m.acText, pcText, kDiagTextArea - 1);
  return m;
}

constexpr S_LogicalAddress kInst0 = {0x8027, 0, 0};
constexpr S_LogicalAddress kInst1 = {0x8027, 1, 5};

// Names from the registry: type "Typ", instance "Inst01".
class Registry : public CL_Kel7ObjOhnePar {
 public:
  Registry() : CL_Kel7ObjOhnePar(0x7F010000) {}
  const char* LeseName(S_LogicalAddress st) const override {
    return st.ulInstance == MIDENT_LOG_ADDR_ALL_TYPE_OBJECTS ? "Typ" : "Inst01";
  }
};

}  // namespace

using DiagPropertiesTest = DiagFixture;

TEST_F(DiagPropertiesTest, TheMostSevereMessageOfTheObjectIsKept) {
  InTask([] {
    Owner o(0x27010000);
    Owner o2(0x27020000);
    CL_DiagProperties* p = NewProperties(&o);
    CL_DiagProperties* p2 = NewProperties(&o2);
    S_DiagMessage m3 = Msg(147, kInst0, DIAG_KIND_EXTMSG, "e1");
    S_DiagMessage m2 = Msg(37, kInst0);
    g_pDiagPropertiesContr->SetDiag(&m3);
    g_pDiagPropertiesContr->SetDiag(&m2);
    EXPECT_EQ(p->GetDiagCode(), 8200);
    EXPECT_EQ(p->GetDiagClass(), 3);
    // Cut to the parameter's 40 bytes.
    EXPECT_STREQ(p->GetDiagMsg(), "fehlerhafte logische Adresse des Parame");
    EXPECT_STREQ(p->GetDiagExtMsg(), "e1");
    EXPECT_EQ(adr(p->GetDiagSource()), adr(kInst0));
    S_DiagMessage m3b = Msg(148, kInst0);
    g_pDiagPropertiesContr->SetDiag(&m3b);
    EXPECT_EQ(p->GetDiagCode(), 8200);
    // Instance 2 of the type does not touch instance 1.
    EXPECT_EQ(p2->GetDiagCode(), 0);
    S_DiagMessage m4 = Msg(308, kInst1);
    g_pDiagPropertiesContr->SetDiag(&m4);
    EXPECT_EQ(p2->GetDiagCode(), 8904);
    EXPECT_EQ(p->GetDiagCode(), 8200);
    // Class 1 never reaches the objects.
    g_pDiagPropertiesContr->ResetDiag(&m4);
    S_DiagMessage m1 = Msg(2, kInst0);
    g_pDiagPropertiesContr->SetDiag(&m1);
    EXPECT_EQ(p->GetDiagCode(), 0);
    // An explicit mask other than the own takes any non-zero source.
    p->SetDiag(&m4, static_cast<int>(0xFF000000u));
    EXPECT_EQ(p->GetDiagCode(), 8904);
    delete p;
    delete p2;
  });
}

TEST_F(DiagPropertiesTest, UserMessagesShowTheirOwnNumberAndTexts) {
  InTask([] {
    Owner o(0x27010000);
    CL_DiagProperties* p = NewProperties(&o);
    S_DiagMessage m = Msg(202, kInst0, DIAG_KIND_IEC_USER, "user text");
    m.lUserCode = 8855;
    p->SetDiag(&m);
    EXPECT_EQ(p->GetDiagCode(), 8855);
    EXPECT_EQ(p->GetDiagClass(), 2);
    EXPECT_STREQ(p->GetDiagMsg(), "user text");
    EXPECT_STREQ(p->GetDiagExtMsg(), "");
    S_DiagMessage m3 = Msg(3, kInst0, DIAG_KIND_USER_CLASS, "text3");
    m3.lUserCode = 8860;
    strcpy(m3.acText + kDiagKind3ExtOffset, "ext3");
    p->SetDiag(&m3);
    EXPECT_EQ(p->GetDiagCode(), 8860);
    EXPECT_EQ(p->GetDiagClass(), 3);
    EXPECT_STREQ(p->GetDiagMsg(), "text3");
    EXPECT_STREQ(p->GetDiagExtMsg(), "ext3");
    delete p;
  });
}

TEST_F(DiagPropertiesTest, AFreeTextShowsOnlyWhereItFitsBesideTheNames) {
  InTask([] {
    Registry reg;
    CL_Kel7ParZugriffe* pOld = CL_Kel7Identifizierbar::m_pObjVerwRegistry;
    CL_Kel7Identifizierbar::m_pObjVerwRegistry = &reg;
    struct {
      int lMsgLen;
      size_t nText;
      bool bOwnText;
    } aCases[] = {{40, 30, false}, {40, 20, true}, {43, 30, true}, {42, 30, false}};
    for (auto& c : aCases) {
      Owner o(0x27010000);
      CL_DiagProperties* p = NewProperties(&o, c.lMsgLen);
      std::string s(c.nText, 't');
      S_DiagMessage m = Msg(147, kInst0, DIAG_KIND_TEXT, s.c_str());
      p->SetDiag(&m);
      std::string sCode = "fehlerhafte logische Adresse des Parameters";
      EXPECT_EQ(std::string(p->GetDiagMsg()), c.bOwnText ? s : sCode.substr(0, c.lMsgLen - 1))
          << c.lMsgLen << " " << c.nText;
      // A free text is also the extended message, cut to 14 characters.
      EXPECT_EQ(std::string(p->GetDiagExtMsg()), s.substr(0, 14));
      delete p;
    }
    CL_Kel7Identifizierbar::m_pObjVerwRegistry = pOld;
  });
}

TEST_F(DiagPropertiesTest, AcknowledgementResetsEveryObjectThenEndsEach) {
  static std::vector<std::string> s_vecOrder;
  s_vecOrder.clear();
  class Derived : public CL_DiagProperties {
   public:
    using CL_DiagProperties::CL_DiagProperties;
    void ResetDiag() override {
      s_vecOrder.push_back("reset " + std::to_string(GetLogAdr()));
      CL_DiagProperties::ResetDiag();
    }
    void ResetDiagEnd() override { s_vecOrder.push_back("end " + std::to_string(GetLogAdr())); }
  };
  InTask([] {
    Owner o(0x27010000);
    CL_DiagProperties* p = NewProperties(&o);
    auto* pA = new Derived(0x30010000, nullptr, true, 0, 0, 0, 0, "", "", 0, 0, 0, 0, "", "", 0, 0, "", "", "", 0, 0,
                           "", "", "", 0, "", "", static_cast<int>(0xFFFF0000u));
    auto* pB = new Derived(0x31010000, nullptr, false, 0, 0, 0, 0, "", "", 0, 0, 0, 0, "", "", 0, 0, "", "", "", 0,
                           0, "", "", "", 0, "", "", static_cast<int>(0xFFFF0000u));
    g_pDiag->InsertMsg(147, kInst0, "e");
    g_pDiag->ResetDiag(kInst0);
    Drain();
    EXPECT_EQ(p->GetDiagCode(), 0);
    EXPECT_EQ(p->GetDiagClass(), 0);
    EXPECT_STREQ(p->GetDiagExtMsg(), "");
    EXPECT_STREQ(p->GetDiagMsg(), "OK");
    EXPECT_EQ(adr(p->GetDiagSource()), "{ffffffff,ffffffff,ffffffff}");
    EXPECT_EQ(s_vecOrder, (std::vector<std::string>{"reset " + std::to_string(0x30010000),
                                                    "reset " + std::to_string(0x31010000),
                                                    "end " + std::to_string(0x30010000),
                                                    "end " + std::to_string(0x31010000)}));
    delete pA;
    delete pB;
    delete p;
  });
}

TEST_F(DiagPropertiesTest, TheRegisterKeepsEachObjectOnceInItsOrder) {
  InTask([this] {
    Owner o1(0x28010000);
    Owner o2(0x27010000);
    CL_DiagProperties* p1 = NewProperties(&o1);
    CL_DiagProperties* p2 = NewProperties(&o2);
    CL_DiagProperties* pNo = new CL_DiagProperties(0x20010000, nullptr, false, 0, 0, 0, 0, "", "", 0, 0, 0, 0, "", "",
                                                   0, 0, "", "", "", 0, 0, "", "", "", 0, "", "", 0);
    m_pContr->Register(p1);
    ASSERT_EQ(m_pContr->entries(), 3);
    // Flagged objects first, each group by address.
    EXPECT_EQ(m_pContr->at(0), p2);
    EXPECT_EQ(m_pContr->at(1), p1);
    EXPECT_EQ(m_pContr->at(2), pNo);
    EXPECT_EQ(m_pContr->m_lNumOfSetDiagObjects, 2);
    EXPECT_EQ(m_pContr->FindDiagProperties(0x27010000), p2);
    EXPECT_EQ(m_pContr->FindDiagProperties(0), nullptr);
    EXPECT_EQ(m_pContr->FindDiagProperties(0x29010000), nullptr);
    EXPECT_EQ(p1->compareTo(nullptr), 0);
    EXPECT_EQ(p1->isA(), 202);
    EXPECT_EQ(p1->hash(), 0x28010000u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ShowDiagProperties(), 0);
    std::string s = testing::internal::GetCapturedStdout();
    EXPECT_NE(s.find("Number of registered DiagProperties: 3\nNumber of SetDiagObjects : correct \n"
                     "Membervariable m_lNumOfSetDiagObjects : 2\nCheckMethod : 2\n"),
              std::string::npos);
    EXPECT_NE(s.find("DiagProperties Nr: 2\nObjectName: .\nLog Adr 0x20010000\nSetDiag-Info needed : false\n"
                     "FilterMasc 0x0\n"),
              std::string::npos);
    delete pNo;
    EXPECT_EQ(m_pContr->entries(), 2);
    // A factory-made object is a default one.
    RWCollectable* pNew = RWFactoryCreate(202);
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(static_cast<CL_DiagProperties*>(pNew)->GetLogAdr(), 0);
    EXPECT_TRUE(static_cast<CL_DiagProperties*>(pNew)->GetSetDiagInfo());
    delete pNew;
    delete p1;
    delete p2;
    EXPECT_EQ(m_pContr->entries(), 0);
    EXPECT_EQ(m_pContr->m_lNumOfSetDiagObjects, 0);
  });
}

TEST_F(DiagPropertiesTest, DiagCodeIsNeededForTheTexts) {
  InTask([] {
    Ticker t;
    if (CL_DiagProperties::m_spErrorController != nullptr) CL_DiagProperties::m_spErrorController->Reset();
    Owner o(0x27010000);
    CL_DiagProperties* p = NewProperties(&o, 40, 0);
    EXPECT_EQ(p->GetDiagCode(), 0);
    int32_t l = 0;
    // No parameter was made: the owner has nothing at DiagMsg's number.
    EXPECT_EQ(o.ErmittleParInstanz(0x11), nullptr);
    (void)l;
    ExpectOneMessage(307, DIAG_KIND_TEXT, "{8027,0,0}", "It is necessary to register the parameter DiagCode");
    delete p;
  });
}

TEST_F(DiagPropertiesTest, CoincidingParameterAddressesAreReported) {
  InTask([] {
    Ticker t;
    Owner o(0x27010000);
    CL_DiagProperties* p1 = NewProperties(&o);
    Owner o2(0x27010000);
    CL_DiagProperties* p2 = NewProperties(&o2);
    Owner o3(0x27020000);
    CL_DiagProperties* p3 = NewProperties(&o3);
    TakeMessages();
    CL_DiagProperties::m_spErrorController->Reset();
    EXPECT_TRUE(p1->CheckParLogAdr(p3));
    EXPECT_TRUE(p1->CheckParLogAdr(nullptr));
    EXPECT_FALSE(p1->CheckParLogAdr(p2));
    std::vector<S_DiagMessage> v = TakeMessages();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_STREQ(v[0].acText, "DplLogAdr 27010011 DiagMsg 27010000, DiagMsg 27010000");
    CL_DiagProperties::m_spErrorController->Reset();
    EXPECT_FALSE(p1->CheckParLogAdr(p1));
    v = TakeMessages();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_STREQ(v[0].acText, "DplRegister DiagProp 0x27010000");
    delete p1;
    delete p2;
    delete p3;
  });
}

TEST_F(DiagPropertiesTest, ResetParInitClearsOnlyTheTextsOfTheOwnAddress) {
  InTask([] {
    Owner o(0x3A010000);
    CL_DiagProperties* p = NewProperties(&o);
    S_DiagMessage m = Msg(147, S_LogicalAddress{0x803A, 0, 0}, DIAG_KIND_EXTMSG, "x");
    p->SetDiag(&m);
    p->ResetParInit(0x27010000);
    EXPECT_STREQ(p->GetDiagExtMsg(), "x");
    g_pDiag->Init();
    EXPECT_STREQ(p->GetDiagExtMsg(), "");
    EXPECT_STREQ(p->GetDiagMsg(), "OK");
    EXPECT_EQ(p->GetDiagCode(), 8200);
    delete p;
  });
}
