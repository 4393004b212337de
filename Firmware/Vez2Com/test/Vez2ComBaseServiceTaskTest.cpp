// The base-service task: a service whose record asks for it is served in
// "TskBaseSrv" while the group handler returns at once (pending), so a
// slow one holds only its own channel; a second request on that channel
// is answered busy; the finished reply goes into the channel's reply
// buffer from the communication cycle, and a channel closed meanwhile
// drops it.
#include <gtest/gtest.h>

#include <cstring>

#include "CmpChannelServer.h"
#include "CmpOrim.h"
#include "CmpSrv.h"
#include "Vez2ComBaseServiceTask.h"
#include "Vez2ComBinTagReaderWrapper.h"
#include "Vez2ComBinTagWriterWrapper.h"
#include "Vez2ComFrame.h"
#include "Vez2ComOrimBaseServiceDispatcher.h"
#include "Vez2ComTestBench.h"
#include "semLib.h"
#include "taskLib.h"

using namespace vez2comtest;

namespace {

// A service of the test binary alone at id 78, served in the task: it
// waits at the gate, then echoes its UINT32.
SEM_ID s_pGate = nullptr;
TASK_ID s_tidServed = TASK_ID_ERROR;
void SlowMarshaller(CL_Vez2ComBinTagReaderWrapper* pReader, CL_Vez2ComBinTagWriterWrapper* pWriter) {
  CL_Vez2ComFrame::EnterRequest(pReader);
  UINT32 ul = 0;
  pReader->OrimRead(&ul);
  CL_Vez2ComFrame::LeaveRequest(pReader);
  s_tidServed = taskIdSelf();
  semTake(s_pGate, WAIT_FOREVER);
  pWriter->OrimWrite(ul);
}
const S_Vez2ComServiceRecord s_rowSlow{78, "Slow", &SlowMarshaller, "Device", USERDB_RIGHT_VIEW, false, true};
const S_Vez2ComServiceRecord* const s_pRowSlow VEZ2COM_SERVICE_KEEP = &s_rowSlow;

struct SrvStub : public CmpStubObject<ICmpSrv, ITFID_ICmpSrv> {
  CMP_STUBS(CMPSRV_API)
};
struct SrvDouble final : public SrvStub {
  RTS_RESULT IServerFinishRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pdu) override {
    m_vChannels.push_back(ulChannelId);
    m_vContents.emplace_back(pdu.pData, pdu.pData + pdu.ulCount);
    return ERR_OK;
  }
  std::vector<RTS_UI32> m_vChannels;
  std::vector<Bytes> m_vContents;
};

struct ChannelsStub : public CmpStubObject<ICmpChannelServer, ITFID_ICmpChannelServer> {
  CMP_STUBS(CMPCHANNELSERVER_API)
};
// Channel 5's buffers, while it is open.
struct ChannelsDouble final : public ChannelsStub {
  RTS_RESULT INetServerGetRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT* pduRequest,
                                  PROTOCOL_DATA_UNIT* pduReply) override {
    if (ulChannelId != 5 || !m_bOpen) return ERR_FAILED;
    *pduRequest = PROTOCOL_DATA_UNIT{m_pIn, 512};
    *pduReply = PROTOCOL_DATA_UNIT{m_pOut, 512 + BTAG_HEADER_SIZE};
    return ERR_OK;
  }
  bool m_bOpen = true;
  uint8_t* m_pIn = nullptr;
  uint8_t* m_pOut = nullptr;
};

class Vez2ComBaseServiceTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cmporim::pICmpSrv = &m_srv;
    m_channels.m_pIn = m_acIn;
    m_channels.m_pOut = m_acOut;
    testcm::InTask([&] {
      if (s_pGate == nullptr) s_pGate = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    });
  }
  void TearDown() override {
    testcm::InTask([&] {
      // Nothing left held for the next case.
      for (int i = 0; i < 200 && CL_Vez2ComBaseServiceTask::Held() > 0; i++) {
        semGive(s_pGate);
        taskDelay(0);
        CL_Vez2ComBaseServiceTask::SendFinished(&m_srv, &m_channels);
      }
    });
    cmporim::pICmpSrv = nullptr;
  }
  // The group handler on the channel with the request; its result.
  RTS_RESULT Handle(RTS_UI32 ulChannelId, uint16_t usServiceId, const Bytes& request) {
    memcpy(m_acIn, request.data(), request.size());
    HEADER_TAG h{};
    h.usServiceGroup = 1;
    h.usServiceId = usServiceId;
    h.ulContentSize = static_cast<RTS_UI32>(request.size());
    RTS_RESULT r = -1;
    testcm::InTask([&] {
      r = TempServiceHandler(ulChannelId, &h, PROTOCOL_DATA_UNIT{m_acIn, h.ulContentSize},
                             PROTOCOL_DATA_UNIT{m_acOut + BTAG_HEADER_SIZE, 512});
    });
    return r;
  }
  // Lets the task run and the cycle send, until n replies went out.
  bool SentAfterCycles(size_t n) {
    bool b = false;
    testcm::InTask([&] {
      for (int i = 0; i < 200 && !b; i++) {
        taskDelay(0);
        CL_Vez2ComBaseServiceTask::SendFinished(&m_srv, &m_channels);
        b = m_srv.m_vChannels.size() >= n;
      }
    });
    return b;
  }

  Bench m_bench;
  SrvDouble m_srv;
  ChannelsDouble m_channels;
  alignas(4) uint8_t m_acIn[512] = {};
  alignas(4) uint8_t m_acOut[512 + BTAG_HEADER_SIZE] = {};
};

TEST_F(Vez2ComBaseServiceTaskTest, ASlowServiceHoldsOnlyItsChannel) {
  EXPECT_EQ(ERR_PENDING, Handle(5, 78, Request({U32(0x12345678)})));
  EXPECT_TRUE(m_srv.m_vChannels.empty());
  // Served in the task of its own name, not in the asking task.
  ASSERT_TRUE(SentAfterCycles(0));
  EXPECT_EQ(s_tidServed, taskNameToId(CL_Vez2ComBaseServiceTask::kTaskName));

  // Another client is answered meanwhile, in its own task.
  EXPECT_EQ(ERR_OK, Handle(6, 99, SelfTestRequest(SelfTestFields({1}))));
  ASSERT_EQ(1u, m_srv.m_vChannels.size());
  EXPECT_EQ(6u, m_srv.m_vChannels[0]);
  EXPECT_EQ(0x81u, Parse(m_srv.m_vContents[0]).at(0).ulId);

  // The same channel again: busy at once, the first request goes on.
  EXPECT_EQ(ERR_OK, Handle(5, 78, Request({U32(1)})));
  ASSERT_EQ(2u, m_srv.m_vChannels.size());
  Reply busy{true, m_srv.m_vContents[1]};
  EXPECT_EQ(-1, busy.Error().lCode);
  EXPECT_EQ("ORIM:busy\n", busy.Error().sDescription);
  EXPECT_EQ(1, CL_Vez2ComBaseServiceTask::Held());

  // Released: the finished reply goes into channel 5's buffer.
  testcm::InTask([] { semGive(s_pGate); });
  ASSERT_TRUE(SentAfterCycles(3));
  EXPECT_EQ(5u, m_srv.m_vChannels[2]);
  Reply done{true, m_srv.m_vContents[2]};
  ASSERT_EQ(0x81u, done.Envelope());
  ASSERT_EQ(1u, done.Values().size());
  EXPECT_EQ(Le<uint32_t>(0x12345678), done.Values()[0].content);
  EXPECT_EQ(0, memcmp(m_acOut + BTAG_HEADER_SIZE, m_srv.m_vContents[2].data(), m_srv.m_vContents[2].size()));
  EXPECT_EQ(0, CL_Vez2ComBaseServiceTask::Held());
}

TEST_F(Vez2ComBaseServiceTaskTest, AReplyForAChannelClosedMeanwhileIsDropped) {
  EXPECT_EQ(ERR_PENDING, Handle(5, 78, Request({U32(7)})));
  m_channels.m_bOpen = false;
  memset(m_acOut, 0xA5, sizeof m_acOut);
  testcm::InTask([] { semGive(s_pGate); });
  bool bFreed = false;
  testcm::InTask([&] {
    for (int i = 0; i < 200 && !bFreed; i++) {
      taskDelay(0);
      CL_Vez2ComBaseServiceTask::SendFinished(&m_srv, &m_channels);
      bFreed = CL_Vez2ComBaseServiceTask::Held() == 0;
    }
  });
  EXPECT_TRUE(bFreed);
  EXPECT_TRUE(m_srv.m_vChannels.empty());
  // Nothing was written into the closed channel's buffer.
  for (uint8_t b : m_acOut) ASSERT_EQ(0xA5, b);
  // The channel is free again for the next request.
  m_channels.m_bOpen = true;
  EXPECT_EQ(ERR_PENDING, Handle(5, 78, Request({U32(8)})));
  testcm::InTask([] { semGive(s_pGate); });
  ASSERT_TRUE(SentAfterCycles(1));
}

}  // namespace
