// The IP channel's diagnostics: the outcome records and their show, the
// port-table listings, the register, topology and event texts, the byte
// dumps and their suppression, and the test functions on the simulated
// core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GlobalDebug.h"
#include "NrtChannelFixture.h"
#include "QSMD.h"
#include "Sercos3NrtDiag.h"
#include "Sercos3NrtLog.h"

namespace {

// Splits at newlines without adding an empty piece after a final one: "a\nb\n" gives two lines and
// so does "a\nb". An empty line in the middle is kept.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> v;
  size_t at = 0;
  while (at < s.size()) {
    const size_t e = s.find('\n', at);
    v.push_back(s.substr(at, e == std::string::npos ? std::string::npos : e - at));
    if (e == std::string::npos) break;
    at = e + 1;
  }
  return v;
}

// Returns what f prints to standard output. Google Test allows one capture at a time, so calls
// must not be nested.
template <class F>
std::string Console(F&& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// The order in which the show prints its first block of records. The fresh test compares by
// position, so a record added to that block has to be added at the same place here.
const char* const kShownOrder[] = {
    "Sercos3NrtShowTest",          "Sercos3NrtRegister",          "Sercos3NrtInstInit",
    "Sercos3NrtInstInit2",         "Sercos3NrtInstConnect",       "Sercos3NrtMuxConnect",
    "Sercos3NrtEndLoad",           "Sercos3NrtEndStart",          "Sercos3NrtEndStop",
    "Sercos3NrtEndUnload",         "Sercos3NrtEndIntHandle",      "Sercos3NrtEndRxHandle",
    "Sercos3NrtEndTxHandle",       "Sercos3NrtEndInt",            "Sercos3NrtEndLinkHandle",
    "Sercos3NrtEndSend",           "Sercos3NrtEndPollSend",       "Sercos3NrtEndPollReceive",
    "Sercos3NrtSERCONInitialize",  "Sercos3NrtSERCONReadPackets", "Sercos3NrtSERCONPutPacketSimple",
};

std::string NotSet(const char* pc) { return std::string("Function ") + pc + "() ERRNO = NOT_SET (0);"; }

// Runs first, before any test has touched the driver.
TEST(NrtDiagFresh, TheShowPrintsEveryRecordNotSetAndNothingOfAChannel) {
  // Uses no fixture, because a fixture's set-up would already fill the records. It holds only
  // while no earlier test in the process has called the driver.
  const std::vector<std::string> v = Lines(Console([] { EXPECT_EQ(Sercos3NrtShow(), 0); }));
  // Three ruler lines, the 21 records of the first block and the two event records make 26.
  ASSERT_EQ(v.size(), 26u);
  EXPECT_EQ(v[0].find_first_not_of('='), std::string::npos);
  for (size_t i = 0; i < 21; ++i) EXPECT_EQ(v[1 + i], NotSet(kShownOrder[i]));
  EXPECT_EQ(v[22], v[0]);
  EXPECT_EQ(v[23], NotSet("Sercos3NrtTalveraS3Event"));
  EXPECT_EQ(v[24], NotSet("Sercos3NrtTalveraS3EventFromISR"));
  EXPECT_EQ(v[25], v[0]);

  // Without table, channel or device: the listed results, nothing printed.
  const std::string s = Console([] {
    EXPECT_EQ(Sercos3NrtShowPortTblNodes(0, nullptr), SERCOS3NRT_PORTTBL_ERR_NO_TABLE);
    EXPECT_EQ(Sercos3NrtShowPortTblNodesCount(0), SERCOS3NRT_PORTTBL_ERR_NO_TABLE);
    EXPECT_EQ(Sercos3NrtLogControlRegisters(0, 0x1), SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED);
    EXPECT_EQ(Sercos3NrtLogTalveraCounters(0), SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED);
    EXPECT_EQ(Sercos3NrtLogIPTXS(1), SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED);
    EXPECT_EQ(Sercos3NrtLogVxbDev(nullptr), SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED);
    EXPECT_EQ(Sercos3NrtLogEndObj(nullptr), SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED);
    // These two report success without a channel, unlike the calls above, but they print nothing
    // either.
    EXPECT_EQ(Sercos3NrtLogHAL(), 0);
    EXPECT_EQ(Sercos3NrtLogRamInfo(), 0);
    EXPECT_EQ(Sercos3NrtTestSERCONPutPacketExt(10, 1), SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED);
  });
  EXPECT_EQ(s, "");
}

// The debug log of the channel's module, gathered in a queue of its own.
class NrtDiag : public NrtChannel {
 protected:
  // The base class brings the channel up first, while the old queue is still in place, so the log
  // of a test starts without the bring-up's messages.
  void SetUp() override {
    NrtChannel::SetUp();
    m_pSaved = CL_GlobalDebug::m_pMsgQueue;
    CL_GlobalDebug::m_pMsgQueue = m_pQueue = msgQCreate(400, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
    m_bSavedOn = CL_GlobalDebug::m_bGlobalDebug;
    CL_GlobalDebug::m_bGlobalDebug = true;
    Level(8, 0);
  }
  // The old queue is put back before the test's own is deleted, so nothing logged during the base
  // class's tear-down can reach a deleted queue.
  void TearDown() override {
    Level(0, 0);
    CL_GlobalDebug::m_bGlobalDebug = m_bSavedOn;
    CL_GlobalDebug::m_pMsgQueue = m_pSaved;
    msgQDelete(m_pQueue);
    NrtChannel::TearDown();
  }
  // The level sets how much is logged, while a bit set in the mask suppresses its category. A mask
  // of 0 therefore suppresses nothing.
  static void Level(int iLevel, uint32_t ulMask) {
    CL_GlobalDebug::SetModuleLevel(SERCOS3NRT_DEBUG_COMPONENT, SERCOS3NRT_DEBUG_MODULE, static_cast<uint8_t>(iLevel));
    CL_GlobalDebug::SetModuleMask(SERCOS3NRT_DEBUG_COMPONENT, SERCOS3NRT_DEBUG_MODULE, ulMask);
  }
  // Joins the waiting messages and empties the queue without blocking. The loop ends at the first
  // receive that does not return a whole message. Calling it and ignoring the result discards
  // earlier output.
  std::string Log() {
    std::string s;
    S_GlobalDebugMsg m;
    while (msgQReceive(m_pQueue, reinterpret_cast<char*>(&m), sizeof m, NO_WAIT) == static_cast<ssize_t>(sizeof m))
      s += m.acText;
    return s;
  }
  MSG_Q_ID m_pQueue = nullptr;
  MSG_Q_ID m_pSaved = nullptr;
  bool m_bSavedOn = false;
};

// Builds a frame in a single block, so the block length and the packet length are the same. The
// result is null when the pool has no buffer, and the caller has to expect that.
M_BLK_ID Frame(int n) {
  M_BLK_ID m = netTupleGet(g_pSercos3NrtDrvCtrl->Sercos3NrtEndObj.pNetPool, n, M_DONTWAIT, MT_DATA, 1);
  if (m != nullptr) {
    std::memset(m->mBlkHdr.mData, 0x11, static_cast<size_t>(n));
    m->mBlkHdr.mLen = n;
    m->mBlkPktHdr.len = n;
  }
  return m;
}

// Works on the board fixture and starts the bring-up itself, so that a send can be tried before
// the channel is configured.
TEST_F(NrtBoard, RecordsFollowTheSendBeforeAndAfterConfiguration) {
  InTask([] {
    M_BLK_ID m = Frame(60);
    ASSERT_NE(m, nullptr);
    // Clearing the state makes the driver look uninitialised, and it also ensures that the bit
    // checked below was set by this send.
    g_ulSercos3NrtState = 0;
    EXPECT_EQ(Sercos3NrtEndSend(End(), m), ERROR);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtEndSend, SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED);
    EXPECT_STREQ(g_szSercos3NrtErrnoDesc_Sercos3NrtEndSend, "SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED");
    // The code goes to three places: the record, its text and the task's errno. A later success
    // sets all three back.
    EXPECT_EQ(errnoGet(), SERCOS3NRT_ERR_NRTDRIVER_NOT_INITIALIZED);
    EXPECT_EQ(g_ulSercos3NrtState & 0x100000, 0x100000u);
  });
  // Both links are up before the bring-up starts.
  m_core->setLink(1, true);
  m_core->setLink(2, true);
  ASSERT_EQ(Sercos3BringUpOnVirtualClock(m_pMaster.get()), 0);
  EXPECT_EQ(g_ulSercos3NrtDriverOk, 0x7u);
  InTask([] {
    EXPECT_EQ(Sercos3NrtEndSend(End(), Frame(60)), OK);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtEndSend, 0);
    EXPECT_STREQ(g_szSercos3NrtErrnoDesc_Sercos3NrtEndSend, "SERCOS3NRT_ERR_OK");
    EXPECT_EQ(errnoGet(), 0);
    uint16_t uw = 0;
    EXPECT_EQ(Sercos3NrtEndGetMTU(&uw), 0);
    EXPECT_EQ(uw, 576);
    // For this function the description holds the text of an expression, not the name of a code,
    // so a reader cannot rely on finding a code name there.
    EXPECT_STREQ(g_szSercos3NrtErrnoDesc_Sercos3NrtEndGetMTU, "lRet");
  });
  // Every code has its name, which fits the record with its terminator.
  for (int32_t l = 0; l >= -62; --l) {
    if (const char* pc = Sercos3NrtErrName(l)) {
      // At most 49 characters and the terminator fill 50 bytes. The name checked next has 48,
      // close to the limit.
      EXPECT_LT(std::strlen(pc), 50u) << pc;
    }
  }
  EXPECT_STREQ(Sercos3NrtErrName(SERCOS3NRT_ERR_READ_COPY_PACKET_FROM_MBLK_FAILED),
               "SERCOS3NRT_ERR_READ_COPY_PACKET_FROM_MBLK_FAILED");
  EXPECT_EQ(Sercos3NrtErrName(-5), nullptr);
}

TEST_F(NrtDiag, AfterABringUpTheShowAddsRegistersMtuAndCount) {
  std::string s;
  // The capture runs inside the task, around the show itself, and the text is handed out through
  // s.
  InTask([&] { s = Console([] { Sercos3NrtShowTest(); }); });
  // __XSTRING expands a macro before quoting it and __STRING does not. Both give the name here, so
  // the level is not a macro with a number behind it.
  EXPECT_NE(s.find("__XSTRING(SERCOS3NRT_DEBUGLEVEL_COMMON)=\"SERCOS3NRT_DEBUGLEVEL_COMMON\";\n"), std::string::npos);
  EXPECT_NE(s.find("__STRING(SERCOS3NRT_DEBUGLEVEL_COMMON)=\"SERCOS3NRT_DEBUGLEVEL_COMMON\";\n"), std::string::npos);
  // The show prints its own record too, and that one reads PARAMETER while the set-up's record
  // reads OK.
  EXPECT_NE(s.find("Function Sercos3NrtShowTest() ERRNO = SERCOS3NRT_ERR_PARAMETER (-2);\n"), std::string::npos);
  EXPECT_NE(s.find("Function Sercos3NrtSERCONInitialize() ERRNO = SERCOS3NRT_ERR_OK (0);\n"), std::string::npos);
  EXPECT_NE(s.find("Sercos3NrtLogControlRegister(): PORT1="), std::string::npos) << s;
  EXPECT_NE(s.find("Sercos3NrtLogControlRegister(): PORT2="), std::string::npos);
  EXPECT_NE(s.find("NRTChannelMTU=576;\n"), std::string::npos);
  EXPECT_NE(s.find("Sercos3NrtShowPortTblNodesCount(): g_pSercos3NrtPortTbl NodesCount=0;\n"), std::string::npos);
  const std::string log = Log();
  // The entry and exit lines go to the debug log and not to the console, so they are searched for
  // in the queue.
  EXPECT_NE(log.find("ENTRY Sercos3NrtShowTest"), std::string::npos) << log;
  EXPECT_NE(log.find("EXIT  Sercos3NrtShow"), std::string::npos);
}

TEST_F(NrtDiag, ThePortTableIsListedAndTheScriptLeavesNoTable) {
  std::string s;
  InTask([&] {
    EXPECT_EQ(Sercos3NrtPortTblInsert(g_pSercos3NrtPortTbl, "02:aa:00:00:00:01", 2), 0);
    EXPECT_EQ(Sercos3NrtPortTblInsert(g_pSercos3NrtPortTbl, "02:aa:00:00:00:02", 2), 0);
    s = Console([] { EXPECT_EQ(Sercos3NrtShowPortTblNodes(0, "x:"), 0); });
  });
  // The listing leaves the number of entries it counted in this global.
  EXPECT_EQ(g_lSercos3NrtPortTblNodesCount, 2);
  std::vector<std::string> v = Lines(s);
  ASSERT_EQ(v.size(), 4u) << s;
  EXPECT_EQ(v[0], "======= x:g_pSercos3NrtPortTbl Show START ========;");
  EXPECT_EQ(v[3], "======= x:g_pSercos3NrtPortTbl Show END (count=2) ========;");
  // The order of the entries within the table is not promised, so the two lines between header and
  // footer are sorted before they are compared.
  std::sort(v.begin() + 1, v.begin() + 3);
  EXPECT_EQ(v[1], "MAC=02:aa:00:00:00:01\tPort=2;");
  EXPECT_EQ(v[2], "MAC=02:aa:00:00:00:02\tPort=2;");
  // Into the log with the port table's category; suppressed with it.
  InTask([] { Sercos3NrtShowPortTblNodesCount(1); });
  // A first argument of 1 sends the text to the debug log, where 0 sent it to the console.
  EXPECT_EQ(Log(), "Sercos3NrtShowPortTblNodesCount(): g_pSercos3NrtPortTbl NodesCount=2;\n");
  // The level stays at 8, so it is the mask bit alone that silences the listing.
  Level(8, 0x20000000);
  InTask([] { Sercos3NrtShowPortTblNodes(1, nullptr); });
  EXPECT_EQ(Log(), "");

  InTask([&] { s = Console([] { Sercos3NrtPortTblTest(); }); });
  // The test script deletes the table when it ends. Code that runs after it must expect a null
  // pointer here, and the listing below reports that there is no table.
  EXPECT_EQ(g_pSercos3NrtPortTbl, nullptr);
  for (int i = 1; i <= 12; ++i)
    EXPECT_NE(s.find("Sercos3NrtPortTblTest() " + std::to_string(i) + ": "), std::string::npos) << i << s;
  // Keys are compared as text and need not be valid addresses.
  EXPECT_NE(s.find("MAC=02:xx:xx:xx:xx:xx\tPort=1;"), std::string::npos) << s;
  EXPECT_NE(s.find("(count=3)"), std::string::npos);
  // An unknown key is no error: the result is 0, and port 0 stands for both ports.
  EXPECT_NE(s.find("Sercos3NrtPortTblFind(00:xx:xx:xx:xx:xx) lRet=0, Port=0;"), std::string::npos);
  // Cuts the output after its last colon and blank, which leaves only the final message of the
  // script.
  EXPECT_EQ(s.substr(s.rfind(": ") + 2), "g_pSercos3NrtPortTbl DOES NOT EXIST\n");
  EXPECT_EQ(Sercos3NrtShowPortTblNodes(0, nullptr), SERCOS3NRT_PORTTBL_ERR_NO_TABLE);
}

TEST_F(NrtDiag, RegisterTopologyAndEventTexts) {
  // Takes one status word for each port and prints a line for each.
  InTask([] { Sercos3NrtLogStatusRegister(0x1, 0x4); });
  EXPECT_EQ(Log(),
            "Sercos3NrtLogStatusRegister(): PORT1=QSMD_IP_RX_BUFFER_READY ;\n"
            "Sercos3NrtLogStatusRegister(): PORT2=QSMD_IP_TX_BUFFER_READY ;\n");
  // 0x523 has five bits set and gives five names.
  InTask([] { Sercos3NrtLogControlRegister(1, 0x523, 1, 0x1); });
  EXPECT_EQ(Log(), "Sercos3NrtLogControlRegister(): PORT1=IpTxBuffRdyIntEn IpRxRdyIntEn ColBufDisable IPRxEn IPTxEn ;\n");
  // Every bit at once stays within one line.
  InTask([] { Sercos3NrtLogControlRegister(2, 0xFFFF, 1, 0x1); });
  // Of the 16 bits only ten have a name, and the others print nothing. The line still has to fit
  // into one log message with all of them set.
  EXPECT_EQ(Log(),
            "Sercos3NrtLogControlRegister(): PORT2=IpTxBuffEmptyIntEn IpTxBuffRdyIntEn IpRxBuffFullIntEn "
            "IpRxRdyIntEn Promiscous ColBufDisable MulticastDisable szBroadcastDisable IPRxEn IPTxEn ;\n");

  struct Case {
    std::function<void()> f;
    const char* pcText;
  };
  // 17 has no name in the event list, so the text falls back to the number. The cases below hold
  // references to both events, which must therefore live as long as the cases do.
  QSMD_SIII_EVENT e17{static_cast<QSMD_SIII_EVENT_NBR>(17)}, e4{QSMD_SIII_RING_CLOSED};
  // A null prefix and an empty one both print nothing in front. "(nil)" is how glibc prints a null
  // pointer with %p, so these texts depend on that library.
  const Case cases[] = {
      {[] { Sercos3NrtTopologyShow(5, "a:", 0, 0); }, "a:Topology=unknown(value=5);\n"},
      {[] { Sercos3NrtTopologyShow(4, nullptr, 0, 0); }, "Topology=QSMD_TOPOLOGY_RING;\n"},
      {[] { Sercos3NrtTopologyShow(8, "", 0, 0); }, "Topology=QSMD_TOPOLOGY_DEFECT_RING;\n"},
      {[&] { Sercos3NrtS3EventShow(nullptr, &e17, "", 0, 0); }, "S3Event: pvCB_Info=(nil), Event=(value=17);\n"},
      {[&] { Sercos3NrtS3EventShow(nullptr, &e4, "p:", 0, 0); }, "p:S3Event: pvCB_Info=(nil), Event=QSMD_SIII_RING_CLOSED;\n"},
      {[] { Sercos3NrtS3EventShow(nullptr, nullptr, "", 0, 0); }, "S3Event: Eventpointer=(nil);\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Console(c.f), c.pcText);

  // Counters, RAM and registers go to the log only.
  InTask([] { EXPECT_EQ(Sercos3NrtLogTalveraCounters(0), 0); });
  std::string log = Log();
  // The number of lines is fixed here, so a counter added to the output changes this test as well.
  EXPECT_EQ(Lines(log).size(), 10u) << log;
  EXPECT_NE(log.find("\tulFramesTxOK=0x"), std::string::npos);
  InTask([] { Sercos3NrtLogRamInfo(); });
  log = Log();
  EXPECT_NE(log.find("\tSercos3NrtLogRamInfo(): QSMD_HAL_IP_RAM_SEG_SIZE=0x100;\n"), std::string::npos);
  EXPECT_NE(log.find("usIPRxRamP1Start=0x"), std::string::npos);
  EXPECT_NE(log.find("usIPTxRamP2End=0x"), std::string::npos);
  InTask([] {
    Sercos3NrtLogHAL();
    Sercos3NrtLogIPTXS(2);
    EXPECT_EQ(Sercos3NrtLogEndObj(g_pSercos3NrtDev), 0);
    EXPECT_EQ(Sercos3NrtLogVxbDev(g_pSercos3NrtDev), 0);
  });
  log = Log();
  EXPECT_NE(log.find("IP_TXSTACK_P1=0x"), std::string::npos);
  EXPECT_NE(log.find("Sercos3NrtLogIPTXS(): 2: "), std::string::npos);
  EXPECT_NE(log.find("devObject.name=serc, unit=0"), std::string::npos) << log;
}

TEST_F(NrtDiag, DumpsAndReceptionLinesFollowLevelAndMask) {
  const uint8_t kSrc[6] = {0x02, 0xAA, 0, 0, 0, 0x01};
  // 14 bytes of header and 46 of payload, with the check sequence added on injection, make the 64
  // bytes in the reception dump. That dump therefore includes the check sequence.
  const std::vector<uint8_t> f = Eth(kChannelMac, kSrc, 0x88B5, std::vector<uint8_t>(46, 0x42));
  struct Case {
    int iLevel;
    uint32_t ulMask;
    bool bRxLines, bRxDump, bTxDump;
  };
  // Bit 0x8 silences the reception lines and leaves the dumps. 0x10 and 0x4 together silence both
  // dumps and leave the lines. One level lower, at 7, all three are gone without any mask.
  const Case cases[] = {
      {8, 0, true, true, true},
      {8, 0x8, false, true, true},      // reception lines off, reception goes on
      {8, 0x10 | 0x4, true, false, false},
      {7, 0, false, false, false},
  };
  for (const Case& c : cases) {
    Level(c.iLevel, c.ulMask);
    // Throws away what the previous case left in the queue.
    Log();
    m_core->inject(1, WithFcs(f));
    Interrupt();
    // The frame has to arrive in every case: the settings may change what is logged, never what is
    // received.
    EXPECT_EQ(host::ipIfTaken("serc0").size(), 1u);
    const std::string rx = Log();
    EXPECT_EQ(rx.find("Sercos3NrtSERCONReadPackets(): PORT1") != std::string::npos, c.bRxLines) << rx;
    EXPECT_EQ(rx.find("received frame: length=64;") != std::string::npos, c.bRxDump) << rx;
    InTask([] { Sercos3NrtTestSERCONPutPacketExt(10, 1); });
    const std::string tx = Log();
    // The argument 10 is the payload, and the 14 bytes of header make it 24.
    const size_t at = tx.find("transmitted frame: length=24;");
    EXPECT_EQ(at != std::string::npos, c.bTxDump) << tx;
    if (c.bTxDump) {
      // A row shows 16 bytes behind a hexadecimal offset. The first has the header and data bytes
      // 00 and 01, and the second, at 0010, goes on with 02. Searching from at keeps rows of other
      // dumps from matching.
      EXPECT_NE(tx.find("\t0000: 02 00 00 00 00 01 00 11 22 33 44 00 08 00 00 01;\n", at), std::string::npos) << tx;
      EXPECT_NE(tx.find("\t0010: 02 03 04 05 06 07 08 09;\n", at), std::string::npos);
      EXPECT_NE(tx.find("\tulFramesTxOK=0x", at), std::string::npos);
    }
  }
  // The global switch off: nothing at all.
  CL_GlobalDebug::m_bGlobalDebug = false;
  // Level and mask would let everything through, so only the global switch can keep the log empty.
  Level(8, 0);
  m_core->inject(1, WithFcs(f));
  Interrupt();
  InTask([] { Sercos3NrtTestSERCONPutPacketExt(10, 1); });
  CL_GlobalDebug::m_bGlobalDebug = true;
  EXPECT_EQ(Log(), "");
}

TEST_F(NrtDiag, TestFunctionsPutFramesAndPlayRingEvents) {
  using Frames = std::vector<std::vector<uint8_t>>;
  // Empties both ports, so that the frames counted below come from the test functions alone.
  m_core->takeSent(1), m_core->takeSent(2);
  InTask([] { EXPECT_EQ(Sercos3NrtTestSERCONPutPacketExt(10, 1), 0); });
  Frames s1 = m_core->takeSent(1), s2 = m_core->takeSent(2);
  ASSERT_EQ(s1.size(), 1u);
  EXPECT_TRUE(s2.empty());
  ASSERT_GE(s1[0].size(), 24u);
  const std::vector<uint8_t> head(s1[0].begin(), s1[0].begin() + 24);
  // The destination, then the channel's own address as source, the type 0x0800 and data counting
  // up from 0. Only 24 bytes are compared, since the sent frame may be longer.
  std::vector<uint8_t> want = {0x02, 0, 0, 0, 0, 0x01};
  want.insert(want.end(), kChannelMac, kChannelMac + 6);
  want.insert(want.end(), {0x08, 0x00, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(head, want);
  EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtSERCONPutPacketSimple, 0);

  InTask([] {
    // This function takes the length of the whole frame, so 13 is too short for the header and 14
    // is a header without data. The Ext variant takes the payload length instead.
    EXPECT_EQ(Sercos3NrtTestSERCONPutPacketSimple(13), SERCOS3NRT_ERR_PARAMETER);
    EXPECT_EQ(Sercos3NrtTestSERCONPutPacketSimple(14), 0);
    // Longer than any frame: refused, nothing written.
    EXPECT_EQ(Sercos3NrtTestSERCONPutPacketSimple(14 + 1501), SERCOS3NRT_ERR_PARAMETER);
    EXPECT_EQ(Sercos3NrtTestSERCONPutPacketExt(10, 3), SERCOS3NRT_ERR_PARAMETER);
  });
  // One frame on each port: the accepted one went out on both, and the three refused calls sent
  // nothing.
  EXPECT_EQ(m_core->takeSent(1).size(), 1u);
  EXPECT_EQ(m_core->takeSent(2).size(), 1u);

  InTask([] {
    // The first argument becomes the first byte of the destination, and the last selects the port,
    // with 0 for both. Port 2 therefore gets two frames and port 1 only one.
    EXPECT_EQ(Sercos3NrtTestSERCONPutPacketPort(0x02, 20, 2), 0);
    EXPECT_EQ(Sercos3NrtTestSERCONPutPacketPort(0x02, 20, 0), 0);
  });
  s1 = m_core->takeSent(1), s2 = m_core->takeSent(2);
  EXPECT_EQ(s1.size(), 1u);
  ASSERT_EQ(s2.size(), 2u);
  EXPECT_EQ(std::vector<uint8_t>(s2[0].begin(), s2[0].begin() + 6), (std::vector<uint8_t>{0x02, 0, 0, 0, 0, 0}));

  char acKey[18];
  Sercos3NrtMacToKey(kChannelMac, acKey);
  m_pMaster->m_lRecognizedDevices = 2;
  InTask([&] {
    // A closed ring sets bit 0x800 in both device control words, and the break below clears it
    // again.
    EXPECT_EQ(Sercos3NrtTestEventRingClosed(), 0);
    EXPECT_EQ(m_pMaster->m_QSMD_Instance.arDevControl[0] & 0x800, 0x800);
    EXPECT_EQ(m_pMaster->m_QSMD_Instance.arDevControl[1] & 0x800, 0x800);
    // Inserted after the first event, because closing the ring empties the table as well. The
    // count of 0 below then belongs to the break.
    EXPECT_EQ(Sercos3NrtPortTblInsert(g_pSercos3NrtPortTbl, acKey, 2), 0);
    EXPECT_EQ(Sercos3NrtTestEventRingBreak(), 0);
    EXPECT_EQ(Sercos3NrtPortTblCount(), 0);
    EXPECT_EQ(m_pMaster->m_QSMD_Instance.arDevControl[0] & 0x800, 0);
    EXPECT_EQ(m_pMaster->m_QSMD_Instance.arDevControl[1] & 0x800, 0);
    EXPECT_EQ(g_lSercos3NrtErrno_Sercos3NrtTalveraS3EventFromISR, 0);
  });
}

}  // namespace
