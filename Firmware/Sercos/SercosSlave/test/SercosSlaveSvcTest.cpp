// The Sercos II handshake engine against scripted drives on the test
// master's dual-port memory: one engine step and one drive step per
// simulated cycle, through the master's cycle end and the slave list.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SercosScriptedRing.h"
#include "kernelHost.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"

using namespace slavetest;

namespace {

constexpr uint16_t kS0047 = 47;
// The value is 32768 + 160 = 32928, so a request for this command reads "IDN:32928" in the
// sequences below.
constexpr uint16_t kCommandIDN = 0x8000 | 160;  // a procedure command of the drive

// A drive's request in short: "IDN:<info>", "close", "W<element>:<info>"
// or "R<element>", with "*" for the last-transfer bit.
std::string Describe(const CL_SercosScriptedDrive::Request& r) {
  // The element number sits in bits 3 to 5 of the control word and the write flag in bit 1. For
  // example 0x0039 gives element 7 without the write flag, "R7", and 0x000E gives element 1, the
  // IDN.
  const int lElement = (r.uwControl >> 3) & 7;
  const bool bWrite = (r.uwControl & 2) != 0;
  std::string s;
  if (lElement == 1)
    s = "IDN:" + std::to_string(r.uwInfo);
  else if (lElement == 0)
    s = "close";
  else
    s = (bWrite ? "W" : "R") + std::to_string(lElement) + (bWrite ? ":" + std::to_string(r.uwInfo) : "");
  // The IDN and close requests also carry bit 2 (0x000E and 0x0007 both have it), so the star is
  // kept to the other elements, where it tells the last word from those before it.
  if (lElement != 0 && lElement != 1 && (r.uwControl & 4) != 0) s += "*";
  return s;
}

// Covers what the drive has logged since the last ClearLog, so a test that compares whole
// sequences has to clear the log before the transfer it looks at.
std::vector<std::string> Sequence(const CL_SercosScriptedDrive& d) {
  std::vector<std::string> v;
  for (const CL_SercosScriptedDrive::Request& r : d.Requests()) v.push_back(Describe(r));
  return v;
}

// Read and Write queue a request and hand the record to Run, which steps cycles until the engine
// is idle. Tests that need the data or the lengths of a read make the request themselves and
// finish it with ServiceTransferRequestReadDone.
class SercosEngine : public ScriptedRing {
 protected:
  // A transfer from request to end: its result.
  int32_t Read(CL_SercosSlave& s, uint16_t uwIDN, int32_t lType, uint16_t uwLength, int* plCalls = nullptr) {
    return Run(s, s.ServiceTransferRequestReadInit(uwIDN, lType, uwLength), plCalls);
  }
  // The words are taken by value and live until Run has finished, so the pointer given to the
  // request stays valid for the whole transfer. The length is in bytes: two words give 4.
  int32_t Write(CL_SercosSlave& s, uint16_t uwIDN, int32_t lType, std::vector<uint16_t> auw, int* plCalls = nullptr) {
    return Run(s, s.ServiceTransferRequestWriteInit(uwIDN, lType, auw.data(), static_cast<uint16_t>(2 * auw.size())),
               plCalls);
  }
  int32_t Run(CL_SercosSlave& s, CL_ServiceTransfer* p, int* plCalls) {
    EXPECT_NE(p, nullptr);
    // A refused request gives 1. The tests expect 0 or a negative code, so this value cannot pass
    // for a real result.
    if (p == nullptr) return 1;
    const int n = RunUntilIdle(s);
    if (plCalls != nullptr) *plCalls = n;
    // Waiting with time 0 succeeds only if the end was signalled before the engine went idle. It
    // also takes the signal away, so none is left for the next transfer on the same record.
    EXPECT_EQ(p->Wait(0), OK) << "the waiter is released";
    return p->m_lError;
  }
};

TEST_F(SercosEngine, AFixedLengthReadTakesTwoWordsAndClosesTheChannel) {
  InTask([this] {
    CL_SercosSlave& s = AddDrive(5, 1);
    CL_SercosScriptedDrive::Param p;
    p.auwData = {0x1234, 0x5678};
    Drive().SetParam(kS0047, p);
    int lCalls = 0;
    // The request is made directly and not through Read, because the record is needed again below
    // to fetch the data and the length.
    CL_ServiceTransfer* pRecord = s.ServiceTransferRequestReadInit(kS0047, CL_SercosSlave::TYPE_DATA, 4);
    ASSERT_NE(pRecord, nullptr);
    lCalls = RunUntilIdle(s);
    // A request sent in call n is acknowledged in call n + 1. The four requests go out in calls 1
    // to 4, and the fifth takes the acknowledgement of the close.
    EXPECT_EQ(lCalls, 5) << "IDN, two data words, close, each acknowledged in the next cycle";
    std::vector<uint16_t> auwControl;
    for (const CL_SercosScriptedDrive::Request& r : Drive().Requests()) {
      // The low six bits belong to the service channel. The rest are drive control bits in the
      // same word, which the engine has to leave alone while it writes its own part.
      auwControl.push_back(static_cast<uint16_t>(r.uwControl & 0x3F));
      EXPECT_EQ(r.uwControl & 0xFFC0, kDriveBits) << "the drive control bits stay as found";
    }
    // Bit 0 is the handshake and changes with each request: 0, 1, 0, 1. The elements are 1 for the
    // IDN, 7 twice for the data and 0 for the close; bit 2 marks 0x003C as the last data word.
    EXPECT_EQ(auwControl, (std::vector<uint16_t>{0x000E, 0x0039, 0x003C, 0x0007}));
    EXPECT_EQ(Drive().Requests()[0].uwInfo, kS0047);
    uint16_t auw[2] = {};
    uint16_t uwAct = 0;
    // Starts at 1 so that the 0 expected below must have been written by the call.
    int32_t lError = 1;
    s.ServiceTransferRequestReadDone(pRecord, auw, &uwAct, nullptr, &lError);
    EXPECT_EQ(lError, 0);
    EXPECT_EQ(uwAct, 4);
    EXPECT_EQ(auw[0], 0x1234);
    EXPECT_EQ(auw[1], 0x5678);
    // Once idle, the engine must have let go of the record, since the next request uses it again.
    EXPECT_EQ(s.m_FSM.pServiceTransfer, nullptr);
    EXPECT_TRUE(Texts().empty());

    // A write of the same parameter: the words in order, the last marked.
    Drive().ClearLog();
    EXPECT_EQ(Write(s, kS0047, CL_SercosSlave::TYPE_DATA, {7, 8}), 0);
    EXPECT_EQ(Sequence(Drive()), (std::vector<std::string>{"IDN:47", "W7:7", "W7:8*", "close"}));
    EXPECT_EQ(Drive().GetParam(kS0047)->auwData, (std::vector<uint16_t>{7, 8}));
  });
}

TEST_F(SercosEngine, VariableLengthsComeFromTheDriveWithinTheBuffer) {
  InTask([this] {
    CL_SercosSlave& s = AddDrive(5, 1);
    CL_SercosScriptedDrive::Param p;
    p.bVariable = true;
    p.auwData = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    p.lReportLength = 6;
    p.uwMaxLength = 40;
    Drive().SetParam(274, p);
    // Each case reads parameter 274 into 20 bytes. The sequence holds two length words before the
    // data: 6 reported bytes give 2 + 3 = 5 reads, and a full buffer gives 2 + 10 = 12. With 2000
    // bytes reported, uwAct still shows 2000 although only 10 words were moved, so a caller must
    // not take the actual length as the number of words in its buffer.
    struct Case {
      bool bIgnoreLength;
      int lReportLength;
      std::vector<std::string> sequence;
      uint16_t uwAct, uwMax, uwWords;
    } cases[] = {
        {false, 6, {"IDN:274", "R7", "R7", "R7", "R7", "R7*", "close"}, 6, 40, 3},
        {true, 6, {"IDN:274", "R7", "R7", "R7", "R7", "R7", "R7", "R7", "R7", "R7", "R7", "R7", "R7*", "close"}, 20, 40, 10},
        // The drive reports more than the buffer holds: still only 20 bytes.
        {false, 2000, {"IDN:274", "R7", "R7", "R7", "R7", "R7", "R7", "R7", "R7", "R7", "R7", "R7", "R7*", "close"}, 2000, 40, 10},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.lReportLength);
      Drive().ClearLog();
      Drive().GetParam(274)->lReportLength = c.lReportLength;
      // With the flag set, the drive's actual length is passed over and the size asked for counts:
      // the same report of 6 bytes then leads to 20 bytes read and an actual length of 20.
      s.bIgnoreIDNTransActualLengthFromSlave = c.bIgnoreLength;
      CL_ServiceTransfer* pRecord = s.ServiceTransferRequestReadInit(274, CL_SercosSlave::TYPE_VARIABLE, 20);
      ASSERT_NE(pRecord, nullptr);
      RunUntilIdle(s);
      EXPECT_EQ(Sequence(Drive()), c.sequence);
      // Two words more than the 10 asked for. They keep the fill pattern unless the copy runs past
      // the requested length.
      uint16_t auwBuffer[12];
      for (uint16_t& uw : auwBuffer) uw = 0xCCCC;
      uint16_t uwAct = 0, uwMax = 0;
      int32_t lError = 1;
      s.ServiceTransferRequestReadDone(pRecord, auwBuffer, &uwAct, &uwMax, &lError);
      EXPECT_EQ(lError, 0);
      EXPECT_EQ(uwAct, c.uwAct);
      EXPECT_EQ(uwMax, c.uwMax);
      // The drive's list counts up from 1, so word i must be i + 1. This also shows that the two
      // length words read first do not end up in the caller's data.
      for (uint16_t i = 0; i < c.uwWords; ++i) EXPECT_EQ(auwBuffer[i], i + 1);
      EXPECT_EQ(auwBuffer[10], 0xCCCC) << "nothing past the 20 bytes asked for";
    }
    s.bIgnoreIDNTransActualLengthFromSlave = false;

    // A list written: its length twice, then the words.
    Drive().ClearLog();
    EXPECT_EQ(Write(s, 274, CL_SercosSlave::TYPE_VARIABLE, {4, 5, 6}), 0);
    // The first two "W7:6" are the length of 6 bytes; the starred one is the data word 6. Only
    // that last data word carries the mark, not the length words.
    EXPECT_EQ(Sequence(Drive()), (std::vector<std::string>{"IDN:274", "W7:6", "W7:6", "W7:4", "W7:5", "W7:6*", "close"}));
    // The list shrinks from twelve words to the three written.
    EXPECT_EQ(Drive().GetParam(274)->auwData, (std::vector<uint16_t>{4, 5, 6}));
  });
}

// How a transfer ends when the drive does not answer as it should.
TEST_F(SercosEngine, LimitsAndDriveErrorsEndTheTransferWithTheirCodes) {
  InTask([this] {
    CL_SercosSlave& s = AddDrive(5, 1);
    CL_SercosScriptedDrive::Param p;
    p.auwData = {1, 2};
    Drive().SetParam(kS0047, p);
    // lCalls is the sum of the waiting stages. A missing answer ends on the 11th waiting call and
    // a busy drive on the 101st, one past the limit of 100. "busy 150 cycles" therefore takes 1
    // call for the IDN, 101 until the limit, and 101 more because the close meets the same busy
    // drive: 203 calls. The write cases count their requests plus one.
    struct Case {
      const char* pcName;
      std::function<void(CL_SercosScriptedDrive&)> script;
      bool bWrite;
      int32_t lResult;
      int lCalls;
      std::vector<std::string> sequence;
    } cases[] = {
        // 11th waiting call: time-out, close; VAL stays clear for the busy limit.
        {"no VAL", [](CL_SercosScriptedDrive& d) { d.WithholdVAL(true); }, false, -445, 1 + 11 + 101,
         {"IDN:47", "close"}},
        // The drive's handshake stays where it was, which the close then matches.
        {"no handshake", [](CL_SercosScriptedDrive& d) { d.WithholdHandshake(true); }, false, -427, 1 + 11 + 1,
         {"IDN:47", "close"}},
        {"busy 150 cycles", [](CL_SercosScriptedDrive& d) { d.BusyCycles(150); }, false, -445, 1 + 101 + 101,
         {"IDN:47", "close"}},
        {"error 0x7007 on the data", [](CL_SercosScriptedDrive& d) { d.FailElement(7, 0x7007); }, true, -444, 4,
         {"IDN:47", "W7:1", "close"}},
        {"error on closing", [](CL_SercosScriptedDrive& d) { d.FailElement(0, 0x0009); }, true, -426, 5,
         {"IDN:47", "W7:1", "W7:2*", "close"}},
        // An error bit with code 0 is still a failure.
        {"error without code", [](CL_SercosScriptedDrive& d) { d.FailElement(1, 0x0000); }, false, -1, 3,
         {"IDN:47", "close"}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.pcName);
      Drive().ClearLog();
      // The fault has to be in place before the request, since the first engine step already sends
      // the IDN.
      c.script(Drive());
      int lCalls = 0;
      const int32_t lResult = c.bWrite ? Write(s, kS0047, CL_SercosSlave::TYPE_DATA, {1, 2}, &lCalls)
                                       : Read(s, kS0047, CL_SercosSlave::TYPE_DATA, 4, &lCalls);
      EXPECT_EQ(lResult, c.lResult);
      EXPECT_EQ(lCalls, c.lCalls);
      // Whatever the fault, the sequence ends with a close, so that the channel is not left in the
      // middle of an element.
      EXPECT_EQ(Sequence(Drive()), c.sequence);
      EXPECT_EQ(s.m_FSM.lState, CL_SercosSlave::FSMSTATE_IDLE);
      // All four scripted faults are taken back, because the cases share one drive and the read
      // below must succeed.
      Drive().WithholdVAL(false);
      Drive().WithholdHandshake(false);
      Drive().BusyCycles(0);
      Drive().FailElement(-1, 0);
      // The channel works again for the next transfer.
      for (int i = 0; i < 12; ++i) Cycle();
      // A plain read after each fault shows that neither the handshake bit nor the engine's
      // counters are left in a state that spoils the next transfer.
      EXPECT_EQ(Read(s, kS0047, CL_SercosSlave::TYPE_DATA, 4), 0);
    }
    Drive().ClearLog();
    EXPECT_EQ(Read(s, 99, CL_SercosSlave::TYPE_DATA, 4), -436) << "the drive has no S-0-0099";
    EXPECT_TRUE(Texts().empty()) << "drive errors are results, not diagnosis messages";
  });
}

TEST_F(SercosEngine, ProcedureCommandsBySetWaitAndClear) {
  InTask([this] {
    CL_SercosSlave& s = AddDrive(5, 1);
    CL_SercosScriptedDrive::Param cmd;
    cmd.bCommand = true;
    cmd.lCommandCycles = 4;
    cmd.uwCommandAck = 0x0003;
    cmd.lClearCycles = 3;
    Drive().SetParam(kCommandIDN, cmd);
    const std::string sIdn = "IDN:" + std::to_string(kCommandIDN);
    // Type 7 runs a command from start to end: it sets it, asks for the acknowledgement by sending
    // the IDN again, clears it and closes. Type 8 stops after setting and type 10 only clears. For
    // types 7 and 8 the engine sends the value 3 although the caller hands over 0. After type 8
    // there is no close, because the command goes on running.
    struct Case {
      const char* pcName;
      int32_t lType;
      int lCommandCycles;
      uint16_t uwAck;
      int32_t lResult;
      std::vector<std::string> sequence;
    } cases[] = {
        {"execute", 7, 4, 0x0003, 0, {sIdn, "W7:3*", sIdn, "W7:0*", "close"}},
        {"acknowledged with an error", 7, 4, 0x000F, -1, {sIdn, "W7:3*", sIdn, "close"}},
        {"no change bit", 7, -1, 0x0003, -445, {sIdn, "W7:3*", "close"}},
        {"set only", 8, 4, 0x0003, 0, {sIdn, "W7:3*"}},
        {"clear", 10, 4, 0x0003, 0, {sIdn, "W7:0*", "close"}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.pcName);
      // The case before may have left a command running or being cleared. Eight cycles outlast the
      // scripted 4 and 3, so the drive has settled before its log is emptied.
      for (int i = 0; i < 8; ++i) Cycle();
      Drive().ClearLog();
      Drive().GetParam(kCommandIDN)->lCommandCycles = c.lCommandCycles;
      Drive().GetParam(kCommandIDN)->uwCommandAck = c.uwAck;
      int lCalls = 0;
      EXPECT_EQ(Write(s, kCommandIDN, c.lType, {0}, &lCalls), c.lResult);
      EXPECT_EQ(Sequence(Drive()), c.sequence);
      // A negative cycle count means the drive never reports the command's change. The -445 must
      // then come from the execution limit of 100 cycles and not from an early end, hence more
      // than 100 calls.
      if (c.lCommandCycles < 0) {
        EXPECT_GT(lCalls, 100);
      }
    }
    // Type 9 reads the acknowledgement of a command left running by type 8.
    EXPECT_EQ(Write(s, kCommandIDN, 8, {0}), 0);
    for (int i = 0; i < 8; ++i) Cycle();
    Drive().ClearLog();
    // The table's last case left the drive with 4 command cycles and acknowledgement 0x0003. The
    // single request expected below shows that the acknowledgement comes with the answer to the
    // IDN: no data element is read, and the channel is not closed.
    CL_ServiceTransfer* pRecord = s.ServiceTransferRequestReadInit(kCommandIDN, 9, 2);
    ASSERT_NE(pRecord, nullptr);
    RunUntilIdle(s);
    EXPECT_EQ(Sequence(Drive()), (std::vector<std::string>{sIdn}));
    uint16_t uwAck = 0;
    int32_t lError = 1;
    s.ServiceTransferRequestReadDone(pRecord, &uwAck, nullptr, nullptr, &lError);
    EXPECT_EQ(lError, 0);
    EXPECT_EQ(uwAck, 0x0003);
  });
}

TEST_F(SercosEngine, InternalFaultsAreReportedAndEndTheTransfer) {
  InTask([this] {
    CL_SercosSlave& s = AddDrive(5, 1);
    CL_SercosScriptedDrive::Param p;
    p.auwData = {1, 2};
    Drive().SetParam(kS0047, p);

    // Out of phases 2 to 4: ended at once, never executed.
    s.m_lPhase = 1;
    EXPECT_EQ(Read(s, kS0047, CL_SercosSlave::TYPE_DATA, 4), CL_SercosSlave::ERR_PHASE);
    for (int i = 0; i < 3; ++i) Cycle();
    // The further cycles show that the record was really dropped and not merely put off: the drive
    // has seen no request at all.
    EXPECT_TRUE(Drive().Requests().empty());
    s.m_lPhase = 3;

    // An unknown type: reported, the channel closed, -467.
    EXPECT_EQ(Read(s, kS0047, 12, 4), CL_SercosSlave::ERR_INTERNAL);
    // The type is looked at only after the IDN has been acknowledged, so the drive sees the IDN
    // and needs a close even though no data follow.
    EXPECT_EQ(Sequence(Drive()), (std::vector<std::string>{"IDN:47", "close"}));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -463", "213:Unhand Sl Type11"}));
    // A message that has been passed is held back until the diagnosis is reset, so each fault
    // below starts with a reset behind it.
    s.ResetDiag();

    // An unknown state.
    ASSERT_NE(s.ServiceTransferRequestReadInit(kS0047, CL_SercosSlave::TYPE_DATA, 4), nullptr);
    // One cycle takes the record from the queue and sends the IDN. The state is then overwritten
    // with a number the engine does not handle, while a record is still attached.
    Cycle();
    s.m_FSM.lState = 2;
    Cycle();
    EXPECT_EQ(s.m_FSM.lState, CL_SercosSlave::FSMSTATE_IDLE);
    EXPECT_EQ(s.m_pServiceTransfer->m_lError, CL_SercosSlave::ERR_INTERNAL);
    // The waiter has to be woken on this path too, or a requester would sit out its whole time-out
    // after an internal fault.
    EXPECT_EQ(s.m_pServiceTransfer->Wait(0), OK);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -464", "213:Sl 5,FSM7 "}));
    s.ResetDiag();

    // A state without a record: reported, and the engine serves the queue again.
    s.m_FSM.lState = CL_SercosSlave::FSMSTATE_DATA;
    Cycle();
    // The code -468 stands for a missing object, and the second text names which one. The slave
    // without AT below gives the same code with another name.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -468", "213:pServiceTransfer"}));
    s.ResetDiag();
    for (int i = 0; i < 3; ++i) Cycle();
    EXPECT_EQ(Read(s, kS0047, CL_SercosSlave::TYPE_DATA, 4), 0);

    // A slave without AT.
    auto pBare = NewSlave(&m_dev);
    // Called directly, because the slave list steps drives only and would never reach a slave
    // without telegrams.
    pBare->ProcessServiceTransfer();
    const std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "213:Err -468");
    EXPECT_EQ(texts[2], "213:m_pAT==NULL");
  });
}

// Only the drives of the list are stepped, each on its own words.
TEST_F(SercosEngine, TheListStepsEveryDriveAndNothingElse) {
  InTask([this] {
    CL_SercosSlave& a = AddDrive(5, 1);
    CL_SercosSlave& b = AddDrive(7, 2);
    // A virtual slave (no AT): stepping it would report its missing telegram.
    std::unique_ptr<CL_SercosSlave> pVirtual = NewSlave(&m_dev);
    // Address 150 lies in the virtual range of 100 to 199, which the drive mask used below has to
    // pass over.
    pVirtual->m_ulUserAddress = 150;
    ASSERT_EQ(pVirtual->InitSlave(&m_pMaster->HAL(), nullptr, m_pMaster.get()), 0);
    // release() ends the test's ownership: pVirtual is empty from here on, and the list holds the
    // slave.
    ASSERT_TRUE(m_pList->Add(pVirtual.release()));
    EXPECT_EQ(m_pList->Count(), 3);
    EXPECT_EQ(m_pList->Find(7), &b);
    EXPECT_EQ(m_pList->Examine(CL_SercosAddSlaveList::kTypeMaskDrives), &a);
    // Behind b only the virtual slave follows, so the drive mask finds nothing more, while mask 0
    // in the next call accepts any type and returns it.
    EXPECT_EQ(m_pList->ExNext(CL_SercosAddSlaveList::kTypeMaskDrives, &b), nullptr);
    EXPECT_EQ(m_pList->ExNext(0, &b)->m_ulAddress, 150u);
    CL_SercosScriptedDrive::Param p;
    p.auwData = {0xA};
    Drive(0).SetParam(kS0047, p);
    p.auwData = {0xB};
    Drive(1).SetParam(kS0047, p);
    // Both requests wait before the first cycle, so the two transfers run side by side. They read
    // the same IDN with different contents, 0xA and 0xB, which would expose words taken from the
    // wrong drive.
    CL_ServiceTransfer* pa = a.ServiceTransferRequestReadInit(kS0047, CL_SercosSlave::TYPE_DATA, 2);
    CL_ServiceTransfer* pb = b.ServiceTransferRequestReadInit(kS0047, CL_SercosSlave::TYPE_DATA, 2);
    // One data word needs the IDN, the word and the close, with the last acknowledgement in the
    // fourth cycle.
    for (int i = 0; i < 4; ++i) Cycle();
    EXPECT_EQ(a.m_FSM.lState, 0);
    EXPECT_EQ(b.m_FSM.lState, 0);
    EXPECT_EQ(pa->m_auwData[0], 0xA);
    EXPECT_EQ(pb->m_auwData[0], 0xB);
    EXPECT_TRUE(Texts().empty());

    // The master steps nothing while its telegram processing is stopped;
    // a transfer under way waits in its state.
    ASSERT_NE(a.ServiceTransferRequestReadInit(kS0047, CL_SercosSlave::TYPE_DATA, 2), nullptr);
    Cycle();
    const int32_t lState = a.m_FSM.lState;
    m_pMaster->SercosPhase2StopTelegramProcessing();
    for (int i = 0; i < 20; ++i) Cycle();
    // Twenty cycles are more than the 11 waiting calls that end a transfer with a missing answer,
    // so neither the state nor a time-out may advance while the processing is stopped.
    EXPECT_EQ(a.m_FSM.lState, lState);
    m_pMaster->StartTelegramProcessing();
    // A one-word read takes four calls and one was made before the stop. The transfer resumes
    // where it was and does not start again.
    EXPECT_LT(RunUntilIdle(a), 5);
    EXPECT_EQ(a.m_pServiceTransfer->m_lError, 0);

    // Closing the channels takes every drive's gate.
    EXPECT_EQ(m_pMaster->ServiceChannelDisable(), 0);
    // Closing the channels holds every drive's gate, so a reservation that does not wait must fail
    // on both until the channels are enabled again.
    EXPECT_NE(a.ServiceChannelReserve(NO_WAIT), OK);
    EXPECT_NE(b.ServiceChannelReserve(NO_WAIT), OK);
    m_pMaster->ServiceChannelEnable();
    EXPECT_EQ(b.ServiceChannelReserve(NO_WAIT), OK);
    // The reservation made by the check itself has to be given back, or the gate would stay taken.
    b.ServiceChannelRelease();
  });
}

// The service-data calls of a drive on the ring run through the engine.
TEST_F(SercosEngine, ServiceDataOfADriveRunThroughTheEngine) {
  InTask([this] {
    CL_SercosSlave& s = AddDrive(5, 1);
    CL_SercosScriptedDrive::Param p;
    p.auwData = {1000, 0};
    Drive().SetParam(1002, p);
    uint32_t ulValue = 0;
    // The call blocks until its transfer ends, so it runs in a task of its own while this one
    // supplies the cycles. Ten are ample for the five that two words need.
    Requester rd{[&] { return s.ServiceDataReadUser4(1002, &ulValue, 1000, false); }};
    rd.Spawn();
    for (int i = 0; i < 10 && !rd.bDone; ++i) Cycle();
    ASSERT_TRUE(rd.bDone);
    EXPECT_EQ(rd.lResult, 0);
    EXPECT_EQ(ulValue, 1000u);
    Requester wr{[&] { return s.ServiceDataWriteUser4(1002, 0x00020001, 1000); }};
    wr.Spawn();
    for (int i = 0; i < 10 && !wr.bDone; ++i) Cycle();
    ASSERT_TRUE(wr.bDone);
    EXPECT_EQ(wr.lResult, 0);
    // A 4-byte value goes out low word first: 0x00020001 becomes the words 1 and 2. The read above
    // joins {1000, 0} to 1000 in the same order.
    EXPECT_EQ(Drive().GetParam(1002)->auwData, (std::vector<uint16_t>{1, 2}));
  });
}

// A requester that gave up leaves its record with the engine; the next
// request reuses it. The engine must neither mix the two requests nor wake
// the new requester with the old result, nor run a record queued twice
// twice.
TEST_F(SercosEngine, ARecordReusedAfterATimeOutIsNeverMixedUp) {
  InTask([this] {
    CL_SercosSlave& s = AddDrive(5, 1);
    CL_SercosScriptedDrive::Param p;
    p.auwData = {0x1111, 0x2222};
    Drive().SetParam(kS0047, p);
    CL_SercosScriptedDrive::Param q;
    q.auwData = {0};
    Drive().SetParam(36, q);

    // In execution: the drive is busy; the requester gives up.
    Drive().BusyCycles(30);
    uint32_t ulValue = 0;
    Requester late{[&] { return s.ServiceDataReadUser4(kS0047, &ulValue, 1, false); }};
    late.Spawn();
    for (int i = 0; i < 5; ++i) Cycle();
    // The requester waits its own 1 ms plus the engine's longest busy time of 100 cycles. Only the
    // clock moves here, not the engine, so the requester times out while its transfer is still in
    // execution.
    host::vclockAdvance(static_cast<uint64_t>(2 + sysClkRateGet() * 100 / 1000));
    ASSERT_TRUE(late.bDone);
    EXPECT_EQ(late.lResult, CL_SercosSlave::ERR_TIMEOUT);
    // The case depends on this: the engine must still hold the record when the next request fills
    // it anew.
    ASSERT_TRUE(s.ServiceTransferRunning());
    // The next request writes S-0-0036 in the same record.
    Drive().BusyCycles(0);
    Drive().ClearLog();
    Requester next{[&] { return s.ServiceDataWriteUser4(36, 0x00090008, 1000); }};
    next.Spawn();
    for (int i = 0; i < 60 && !next.bDone; ++i) Cycle();
    ASSERT_TRUE(next.bDone);
    EXPECT_EQ(next.lResult, 0);
    // The old read was closed first; nothing of it reached the new write.
    EXPECT_EQ(Sequence(Drive()),
              (std::vector<std::string>{"close", "IDN:36", "W7:8", "W7:9*", "close"}));
    // 0x00090008 splits into 8 and 9. The values of the abandoned read, 0x1111 and 0x2222, must
    // not show up here.
    EXPECT_EQ(Drive().GetParam(36)->auwData, (std::vector<uint16_t>{8, 9}));
    EXPECT_EQ(s.m_pServiceTransfer->Wait(0), ERROR) << "no stale signal left";

    // Queued while the telegram processing stands: asked again, run once.
    m_pMaster->SercosPhase2StopTelegramProcessing();
    Requester gaveUp{[&] { return s.ServiceDataWriteUser4(36, 0x00030002, 1); }};
    gaveUp.Spawn();
    host::vclockAdvance(static_cast<uint64_t>(2 + sysClkRateGet() * 100 / 1000));
    ASSERT_TRUE(gaveUp.bDone);
    EXPECT_EQ(gaveUp.lResult, CL_SercosSlave::ERR_TIMEOUT);
    Requester again{[&] { return s.ServiceDataWriteUser4(36, 0x00050004, 1000); }};
    again.Spawn();
    m_pMaster->StartTelegramProcessing();
    // No cycle has run since the start, so clearing the log here loses nothing.
    Drive().ClearLog();
    for (int i = 0; i < 20; ++i) Cycle();
    ASSERT_TRUE(again.bDone);
    EXPECT_EQ(again.lResult, 0);
    // One transfer only, with the later values: 0x00050004 gives 4 and 5. The abandoned 2 and 3
    // never reach the drive.
    EXPECT_EQ(Sequence(Drive()), (std::vector<std::string>{"IDN:36", "W7:4", "W7:5*", "close"}));
    // A second message for the same record must have been taken from the queue as well, or it
    // would start a transfer nobody asked for.
    EXPECT_EQ(msgQNumMsgs(s.m_pServiceTransferMsgQueue), 0);
  });
}

TEST_F(SercosEngine, TheTraceNamesEveryStepOnlyWhileDebugIsOn) {
  InTask([this] {
    CL_SercosSlave& s = AddDrive(5, 1);
    CL_SercosScriptedDrive::Param p;
    p.auwData = {0x1234, 0x5678};
    Drive().SetParam(kS0047, p);
    {
      DebugLines dbg;
      // The module level alone is not enough: with the global switch off, level 11 must still
      // print nothing.
      CL_GlobalDebug::m_bGlobalDebug = false;
      CL_GlobalDebug::SetModuleLevel(5, 2, 11);
      EXPECT_EQ(Read(s, kS0047, CL_SercosSlave::TYPE_DATA, 4), 0);
      EXPECT_TRUE(dbg.Lines().empty());
      CL_GlobalDebug::m_bGlobalDebug = true;
      EXPECT_EQ(Read(s, kS0047, CL_SercosSlave::TYPE_DATA, 4), 0);
      // Lines() hands over what was printed so far and starts afresh; the check for an empty trace
      // at the end relies on that.
      const std::vector<std::string> lines = dbg.Lines();
      // Compares whole lines, the line end included, so a changed number or an extra word in the
      // trace fails the check.
      auto has = [&](const std::string& t) {
        for (const std::string& l : lines)
          if (l == t) return true;
        return false;
      };
      EXPECT_TRUE(has("FSMSTATE_START  5: service transfer start\n"));
      EXPECT_TRUE(has("FSMSTATE_SEND_IDN  5: service transfer send IDN S47\n"));
      // 0xe40e is the drive's own control bits 0xe400 with the IDN request 0x000e, and 0x002f is
      // 47.
      EXPECT_TRUE(has("FSMSTATE_SEND_IDN  5: MDT control 0xe40e, MDT info 0x002f\n"));
      EXPECT_TRUE(has("FSMSTATE_SEND_IDN_ACK  5: service transfer send IDN acknowledge, AT status 0x0000, AT info 0x0000\n"));
      // The counts in brackets are bytes: after the second word, 4 of 4 have been read.
      EXPECT_TRUE(has("FSMSTATE_DATA_ACK  5: service transfer read data 0x5678 (4/4)\n"));
      EXPECT_TRUE(has("FSMSTATE_END  5: end\n"));
      // Level 10 keeps the trace out.
      CL_GlobalDebug::SetModuleLevel(5, 2, 10);
      EXPECT_EQ(Read(s, kS0047, CL_SercosSlave::TYPE_DATA, 4), 0);
      EXPECT_TRUE(dbg.Lines().empty());
    }
  });
}

}  // namespace
