// The base service handler: which ids it serves, the rights it checks,
// and how every failure (a bad frame, a reply too big, an exception of
// any kind) becomes one error envelope inside the reply buffer.
#include <gtest/gtest.h>

#include <new>
#include <set>

#include "CmpOrim.h"
#include "CmpSrv.h"
#include "GlobalException.h"
#include "Vez2ComBinTagWriterWrapper.h"
#include "Vez2ComOrimBaseServiceDispatcher.h"
#include "Vez2ComTestBench.h"

using namespace vez2comtest;

namespace {

// A service of the test binary alone at id 77: it fails as the test asks.
int s_lThrow = 0;
// Writes a value before it fails, so that in each failing case a started reply has to give way to
// the error envelope. With s_lThrow at 0 it returns normally, and the value stays as an ordinary
// reply.
void ThrowingMarshaller(CL_Vez2ComBinTagReaderWrapper*, CL_Vez2ComBinTagWriterWrapper* pWriter) {
  pWriter->OrimWrite(static_cast<INT32>(1));
  if (s_lThrow == 1) throw std::bad_alloc();
  if (s_lThrow == 2) throw CL_GlobalException();
  if (s_lThrow == 3) throw 42;
}
// The id must stay below 100 and differ from the id of each other record, because
// EachServiceIdHasOneRecord walks this row together with the product's own.
const S_Vez2ComServiceRecord s_rowThrowing{77, "Throwing", &ThrowingMarshaller, "Device", USERDB_RIGHT_VIEW, false};
// Nothing else here names this pointer: the tests reach the service by its id 77 alone.
const S_Vez2ComServiceRecord* const s_pRowThrowing VEZ2COM_SERVICE_KEEP = &s_rowThrowing;

class Vez2ComHandler : public ::testing::Test {
 protected:
  // s_lThrow is global and outlives the fixture. Without this reset, an ASSERT that leaves a test
  // early would let service 77 go on throwing in later tests.
  void TearDown() override { s_lThrow = 0; }
  Bench m_bench;
};

// The ids lie next to served ones (34 after 33, 98 and 100 around 99) and at the top of the 16-bit
// range. The last row takes 99, which group 1 serves, and asks for it in group 2, so the group has
// to count as well as the id.
TEST_F(Vez2ComHandler, IdsWithoutAServiceAreNotServed) {
  struct Case {
    uint16_t usGroup, usId;
  } cases[] = {{1, 34}, {1, 98}, {1, 100}, {1, 0xFFFF}, {2, 99}};
  for (const Case& c : cases) {
    Reply r = m_bench.Handle(c.usId, SelfTestRequest(SelfTestFields({})), 4096, 7, c.usGroup);
    EXPECT_FALSE(r.bServed) << c.usGroup << "/" << c.usId;
  }
  // Nobody was asked for a right of a service that does not exist.
  EXPECT_TRUE(m_bench.m_users.m_vChecks.empty());
}

TEST_F(Vez2ComHandler, EachServiceIdHasOneRecord) {
  std::set<uint16_t> ids;
  for (const S_Vez2ComServiceRecord* p : CL_Vez2ComOrimBaseServiceDispatcher::Records()) {
    // An ASSERT, since the lines below read through the pointer.
    ASSERT_NE(nullptr, p);
    EXPECT_LT(p->usServiceId, 100) << p->pcName;
    // insert() reports false in second for an id already in the set, and this is what finds
    // duplicates. The count() check further down can only show that an id is present.
    EXPECT_TRUE(ids.insert(p->usServiceId).second) << p->pcName;
  }
  for (uint16_t id : {1, 16, 17, 33, 99}) EXPECT_EQ(1u, ids.count(id)) << id;
}

// In each row the message and the description carry the same text. The code is -1 for a malformed
// frame and 1025 where a tag runs past the buffer.
TEST_F(Vez2ComHandler, FrameFailuresBecomeTheErrorEnvelope) {
  struct Case {
    const char* pcName;
    Bytes content;
    int32_t lCode;
    std::string sMessage, sDescription;
  } cases[] = {
      {"structure in place of the envelope", Tag(0x85, {}), -1, "Envelope not found!!\n Found Tag:133",
       "Envelope not found!!\n Found Tag:133"},
      {"empty content", {}, -1, "ORIM:syntax error", "ORIM:syntax error"},
      {"empty envelope", Request({}), -1, "ORIM:syntax error", "ORIM:syntax error"},
      {"length past the content", Bytes{0x80, 0x01, 0x7F, 0}, 1025, "6QA tag reaches beyond the end of the buffer",
       "6QA tag reaches beyond the end of the buffer"},
  };
  for (const Case& c : cases) {
    Reply r = m_bench.Handle(99, c.content);
    // Error() is meaningful only for a served reply, so an unserved one ends the test here.
    ASSERT_TRUE(r.bServed) << c.pcName;
    ErrorReply e = r.Error();
    EXPECT_EQ(c.lCode, e.lCode) << c.pcName;
    EXPECT_EQ(c.sMessage, e.sMessage) << c.pcName;
    EXPECT_EQ(c.sDescription, e.sDescription) << c.pcName;
    // The envelope also tells where the failure arose. Only the class prefix and a positive line
    // are checked, so that moving code does not break the test.
    EXPECT_NE(std::string::npos, e.sFunction.find("CL_Vez2Com")) << e.sFunction;
    EXPECT_GT(e.lLine, 0) << c.pcName;
  }
}

// The self-test's 2000 bytes cannot fit into a reply buffer of 1024, so the failure comes while
// the reply is being written and not while the request is read.
TEST_F(Vez2ComHandler, ReplyOutgrowingTheBufferIsOnlyTheErrorEnvelope) {
  Reply r = m_bench.Handle(99, SelfTestRequest(SelfTestFields(Bytes(2000, 0x5A))), 1024);
  ASSERT_TRUE(r.bServed);
  std::vector<RTag> t = Parse(r.content);
  // A rest of the abandoned reply in front of the error envelope would show up as a second
  // top-level tag.
  ASSERT_EQ(1u, t.size());
  ErrorReply e = r.Error();
  EXPECT_EQ(1025, e.lCode);
  // Two spellings of the text are accepted, so the test does not fix which of them reports the
  // overflow.
  EXPECT_TRUE(e.sDescription == "6QA tag reaches beyond the end of the buffer" ||
              e.sDescription == "6Q:A tag reaches beyond the end of the buffer")
      << e.sDescription;
  EXPECT_TRUE(m_bench.ReplyBufferTailUntouched());
}

// A buffer of 200 bytes holds neither the reply nor the error envelope that would replace it. The
// request then counts as not served, and still no byte behind the buffer may change.
TEST_F(Vez2ComHandler, ErrorEnvelopeThatDoesNotFitEndsTheRequestUnanswered) {
  Reply r = m_bench.Handle(99, SelfTestRequest(SelfTestFields(Bytes(2000, 0x5A))), 200);
  EXPECT_FALSE(r.bServed);
  EXPECT_TRUE(m_bench.ReplyBufferTailUntouched());
}

// An exception of the project's own type keeps its code and texts, here the defaults of an empty
// one: 0, "NO MESSAGE" and "NO DESCRIPTION". A standard exception and a thrown int both end as -1
// with the same general text.
TEST_F(Vez2ComHandler, EveryExceptionIsAnsweredAndTheTaskServesOn) {
  struct Case {
    int lThrow;
    int32_t lCode;
    std::string sMessage, sDescription;
  } cases[] = {
      {1, -1, "ORIM:internal error", "ORIM:internal error"},
      {2, 0, "NO MESSAGE", "NO DESCRIPTION"},
      {3, -1, "ORIM:internal error", "ORIM:internal error"},
  };
  for (const Case& c : cases) {
    s_lThrow = c.lThrow;
    Reply r = m_bench.Handle(77, Request({}));
    ASSERT_TRUE(r.bServed) << c.lThrow;
    ErrorReply e = r.Error();
    EXPECT_EQ(c.lCode, e.lCode) << c.lThrow;
    EXPECT_EQ(c.sMessage, e.sMessage) << c.lThrow;
    EXPECT_EQ(c.sDescription, e.sDescription) << c.lThrow;
  }
  // The same bench now gets a request that does not fail. Envelope 0x81 instead of the error's
  // 0x82 shows that the three exceptions left nothing behind.
  s_lThrow = 0;
  Reply r = m_bench.Handle(77, Request({}));
  ASSERT_TRUE(r.bServed);
  EXPECT_EQ(0x81u, r.Envelope());
}

// Without the utility not even an error envelope comes back. The second half shows that the
// failure is not remembered: as soon as the utility is there again, the same request is served.
TEST_F(Vez2ComHandler, WithoutTheBinaryTagUtilityNothingIsAnswered) {
  m_bench.m_cm.m_bBinTagUtil = false;
  EXPECT_FALSE(m_bench.Handle(99, SelfTestRequest(SelfTestFields({}))).bServed);
  m_bench.m_cm.m_bBinTagUtil = true;
  EXPECT_TRUE(m_bench.Handle(99, SelfTestRequest(SelfTestFields({}))).bServed);
}

// Each expected text ends in the right asked for: 1 for services 99 and 16, 2 for 17, 1 and 33.
// Services 16 and 17 ask for the application's own object and take its name as the request spells
// it, so "app" and "APP" give different objects.
TEST_F(Vez2ComHandler, EachServiceAsksForItsRight) {
  struct Case {
    uint16_t usId;
    Bytes content;
    std::string sCheck;
  } cases[] = {
      {99, SelfTestRequest(SelfTestFields({})), "Device 7 1"},
      {16, Request({S("app"), U64(0), U32(1)}), "Device.PlcLogic.app 7 1"},
      {17, Request({S("APP"), Tag(3, {1}), U64(0)}), "Device.PlcLogic.APP 7 2"},
      {1, Request({S("LOG1"), Tag(12, {0})}), "Device 7 2"},
      {33, Request({S("SLC"), U32(0)}), "Device 7 2"},
      // A name that cannot be read: the parent object, and the frame fails.
      {16, Request({U32(0)}), "Device.PlcLogic 7 1"},
  };
  for (const Case& c : cases) {
    // The list grows with every request. Emptied here, it must equal a list of one entry below,
    // which also rules out a second check for the same request.
    m_bench.m_users.m_vChecks.clear();
    // The reply is ignored on purpose: the last row fails, yet the right must have been asked for
    // by then.
    m_bench.Handle(c.usId, c.content);
    EXPECT_EQ(std::vector<std::string>{c.sCheck}, m_bench.m_users.m_vChecks) << c.usId;
  }
}

// The refusal's own code, 0x18 or 0x19, becomes the code of the error envelope, and the message
// names the refused object. The two values differ, so a code taken from the wrong object would be
// noticed.
TEST_F(Vez2ComHandler, RefusedRightIsAnAccessErrorAndNothingIsDone) {
  m_bench.m_users.m_mapRefused["Device.PlcLogic.APP"] = 0x18;
  m_bench.m_users.m_mapRefused["Device"] = 0x19;
  Reply r = m_bench.Handle(17, Request({S("APP"), Tag(3, {1, 2}), U64(0)}));
  ASSERT_TRUE(r.bServed);
  ErrorReply e = r.Error();
  EXPECT_EQ(0x18, e.lCode);
  EXPECT_EQ("ORIM:access denied: Device.PlcLogic.APP\n", e.sMessage);
  // The refused request carried the bytes 1 and 2 for the marker memory. All 64 bytes still being
  // zero shows that the right is checked before the write.
  EXPECT_EQ(Bytes(64, 0), m_bench.m_merker);
  e = m_bench.Handle(99, SelfTestRequest(SelfTestFields({}))).Error();
  EXPECT_EQ(0x19, e.lCode);
  EXPECT_EQ("ORIM:access denied: Device\n", e.sMessage);
}

// The service server's side of the group's handler.
struct SrvStub : public CmpStubObject<ICmpSrv, ITFID_ICmpSrv> {
  CMP_STUBS(CMPSRV_API)
};
struct SrvDouble final : public SrvStub {
  RTS_RESULT IServerFinishRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pdu) override {
    m_ulChannel = ulChannelId;
    // Copies the reply, since pdu only points into the caller's buffer, which later calls in the
    // test use again.
    m_content.assign(pdu.pData, pdu.pData + pdu.ulCount);
    m_nFinished++;
    return ERR_OK;
  }
  RTS_UI32 m_ulChannel = 0;
  Bytes m_content;
  int m_nFinished = 0;
};

TEST_F(Vez2ComHandler, GroupHandlerFinishesServedRequestsAndRefusesTheRest) {
  SrvDouble srv;
  // srv is a local of this test, so the global pointer has to be cleared again before the test
  // ends.
  cmporim::pICmpSrv = &srv;
  alignas(4) static uint8_t s_acIn[512], s_acOut[512];
  const Bytes req = SelfTestRequest(SelfTestFields({9}));
  memcpy(s_acIn, req.data(), req.size());
  HEADER_TAG h{};
  h.usServiceGroup = 1;
  h.usServiceId = 99;
  h.ulContentSize = static_cast<RTS_UI32>(req.size());
  // Starts at a value other than ERR_OK, so a call that never ran cannot pass for a success.
  RTS_RESULT r = -1;
  testcm::InTask([&] {
    r = TempServiceHandler(5, &h, PROTOCOL_DATA_UNIT{s_acIn, h.ulContentSize}, PROTOCOL_DATA_UNIT{s_acOut, 512});
  });
  EXPECT_EQ(ERR_OK, r);
  EXPECT_EQ(1, srv.m_nFinished);
  EXPECT_EQ(5u, srv.m_ulChannel);
  EXPECT_EQ(0x81u, Parse(srv.m_content).at(0).ulId);

  // Only the id changes. The handler returns ERR_FAILED, and the finish count checked at the end
  // stays at 1.
  h.usServiceId = 34;
  testcm::InTask([&] {
    r = TempServiceHandler(5, &h, PROTOCOL_DATA_UNIT{s_acIn, h.ulContentSize}, PROTOCOL_DATA_UNIT{s_acOut, 512});
  });
  EXPECT_EQ(ERR_FAILED, r);
  // Content beyond the bytes received: refused before anything reads it.
  h.usServiceId = 99;
  m_bench.m_users.m_vChecks.clear();
  testcm::InTask([&] {
    // The header still announces the full size while the data is one byte shorter. The empty list
    // of checks shows that the refusal comes even before the rights are asked for.
    r = TempServiceHandler(5, &h, PROTOCOL_DATA_UNIT{s_acIn, h.ulContentSize - 1},
                           PROTOCOL_DATA_UNIT{s_acOut, 512});
  });
  EXPECT_EQ(ERR_PARAMETER, r);
  EXPECT_TRUE(m_bench.m_users.m_vChecks.empty());
  EXPECT_EQ(1, srv.m_nFinished);
  cmporim::pICmpSrv = nullptr;
}

}  // namespace
