// The Sercos II run-up of the slaves on the test master's ring: the phase
// change of a slave and of the list, the telegram preparation, the timing
// and telegram values through scripted drives, and the per-slave tasks of
// a phase run in parallel.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SercosScriptedRing.h"
#include "kernelHost.h"
#include "kernelHostClocked.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

using namespace slavetest;

namespace {

// Matches by substring, so a code such as "Err -461" is found inside a longer message line. An
// empty list gives false, so a negative check on it also passes when nothing was logged at all.
bool HasText(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& l : v)
    if (l.find(s) != std::string::npos) return true;
  return false;
}

// Adds to the scripted ring the helpers for looking at one drive's write log. The index i counts
// drives from 0 in the order the tests add them, so Drive(1) answers for the second AddDrive.
class SercosRunUp : public ScriptedRing {
 protected:
  // Runs fn in a requester task while the ring cycles; its result.
  int32_t OnRing(std::function<int32_t()> fn) {
    // A service transfer advances only while the ring cycles, so fn gets a task of its own and
    // this one does the cycling. fn may capture locals by reference, because the caller stays in
    // OnRing until the request has ended.
    Requester r{std::move(fn)};
    r.Spawn();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and would not compile in a
    // function that returns int32_t. When the request does not end in time, the test is marked
    // failed and the code below still runs.
    EXPECT_TRUE(CycleUntil(r.bDone)) << "the request ended";
    return r.lResult;
  }
  // The values the drive took for an IDN, in the order written.
  std::vector<uint16_t> Written(uint16_t uwIDN, size_t i = 0) {
    std::vector<uint16_t> v;
    // Takes the first word of each write and skips writes without data, so a list parameter shows
    // up as its first element. The log is filtered by IDN but keeps its order, so a value written
    // twice appears twice.
    for (const CL_SercosScriptedDrive::Write& w : Drive(i).Writes())
      if (w.uwIDN == uwIDN && !w.auwWords.empty()) v.push_back(w.auwWords[0]);
    return v;
  }
  std::vector<uint16_t> WrittenIDNs(size_t i = 0) {
    std::vector<uint16_t> v;
    // Unlike Written, this also counts writes without data, so the result is the full order of
    // writes across IDNs.
    for (const CL_SercosScriptedDrive::Write& w : Drive(i).Writes()) v.push_back(w.uwIDN);
    return v;
  }
  void HoldWord(uint16_t uwIDN, uint16_t uwValue, size_t i = 0) {
    CL_SercosScriptedDrive::Param p;
    // Gives the drive a parameter of one word. An IDN that was not set up this way is refused by
    // the drive with 0x1001, and the tests of refused values rely on leaving IDNs out.
    p.auwData = {uwValue};
    Drive(i).SetParam(uwIDN, p);
  }
};

// ---- Phase change of one slave ----------------------------------------------------

TEST_F(SercosRunUp, ThePhaseDecidesATTimeMDTOffsetAndContainers) {
  InTask([this] {
    CL_SercosSlave& s = AddDrive(5, 1);
    CL_SercosAT& at = *s.GetTelegram();
    // The values set here are only planned ones. They take effect when ChangePhase copies them
    // into the AT and into the fields ending in Act, which is what the checks below tell apart.
    s.SetT_1(250);
    s.SetDataContainerSize(6);
    s.SetMDTDataContainerSize(4);
    s.SetMDT(&m_pMaster->MDT(), 7, 120, 10);

    // An ASSERT inside the lambda leaves only the lambda, not the test body around InTask.
    ASSERT_EQ(s.ChangePhase(3), 0);
    EXPECT_EQ(s.m_lPhase, 3);
    EXPECT_EQ(at.GetTime(), 250) << "phase 3: the AT is due at t_1";
    EXPECT_EQ(s.m_uwMDTMemoryOffsetAct, 120);
    EXPECT_EQ(s.m_uwMDTDataOffsetAct, 7);
    EXPECT_EQ(s.m_uwATDataContainerSizeAct, 6);
    EXPECT_EQ(s.m_uwMDTDataContainerSizeAct, 4);
    EXPECT_EQ(at.GetDataContainerList().Count(), 1);
    EXPECT_EQ(at.GetDataContainerList().GetSize(0, 0), 6);
    // The telegram grows with its container: the fixed part up to SERCOS_AT_DATA plus the 6 words
    // set above.
    EXPECT_EQ(at.GetSize(), SERCOS_AT_DATA + 6);

    // Phase 4 touches no telegram data.
    s.SetT_1(300);
    // A new t_1 of 300 and a new size of 2 are planned before phase 4. The old 250 and 6 must
    // survive that change, and the size of 2 first appears in the phases of the table below.
    s.SetDataContainerSize(2);
    ASSERT_EQ(s.ChangePhase(4), 0);
    EXPECT_EQ(s.m_lPhase, 4);
    EXPECT_EQ(at.GetTime(), 250);
    EXPECT_EQ(at.GetDataContainerList().GetSize(0, 0), 6);
    EXPECT_EQ(s.m_uwATDataContainerSizeAct, 6);
    EXPECT_EQ(s.m_uwMDTMemoryOffsetAct, 120);

    struct Case {
      int lPhase;
      // The expected AT time does not depend on t_1, which is 300 by now: phases 1 and 2 give 100,
      // phases 5 and 6 give 70.
      uint16_t uwATTime;
    } cases[] = {{1, 100}, {2, 100}, {5, 70}, {6, 70}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.lPhase);
      ASSERT_EQ(s.ChangePhase(c.lPhase), 0);
      EXPECT_EQ(s.m_lPhase, c.lPhase);
      EXPECT_EQ(at.GetTime(), c.uwATTime);
      // Outside phases 3 and 4 the slave falls back to the start of the MDT, although 120 is still
      // the planned offset.
      EXPECT_EQ(s.m_uwMDTMemoryOffsetAct, 0);
      EXPECT_EQ(at.GetDataContainerList().GetSize(0, 0), 2) << "the containers follow the size set";
    }
    EXPECT_TRUE(Texts().empty());

    // Phase 0 forgets every value of the last run-up.
    s.SetT_1(250);
    // Each value gets something other than zero first, otherwise the loop below could not tell a
    // cleared field from one that was never set. The MDT offset, position and length still come
    // from SetMDT at the top.
    s.SetT_2(1);
    s.SetT_3(2);
    s.SetT_4(3);
    s.SetT_Ncyc(1000);
    s.SetT_Scyc(1000);
    s.SetRealTimeDataSize(8);
    s.SetMDTRealTimeDataSize(9);
    ASSERT_EQ(s.ChangePhase(0), 0);
    EXPECT_EQ(s.m_lPhase, 0);
    EXPECT_EQ(at.GetTime(), 100);
    for (uint16_t uw : {s.T_Ncyc, s.T_Scyc, s.t_1, s.t_2, s.t_3, s.t_4, s.m_uwATDataContainerSize,
                        s.m_uwMDTDataContainerSize, s.m_uwMDTDataOffset, s.m_uwMDTMemoryOffset, s.m_uwMDTLength,
                        s.m_uwATRealTimeDataSize, s.m_uwMDTRealTimeDataSize, s.m_uwATDataContainerSizeAct,
                        s.m_uwMDTDataOffsetAct, s.m_uwMDTMemoryOffsetAct})
      EXPECT_EQ(uw, 0);
    // With the container size back at zero the AT shrinks to its fixed part.
    EXPECT_EQ(at.GetSize(), SERCOS_AT_DATA);
  });
}

TEST_F(SercosRunUp, PhaseChangeByAddressClassAndItsFailures) {
  InTask([this] {
    CL_SercosSlave& s = AddDrive(5, 1);
    // Texts() hands out the messages collected so far and empties the log. Calling it without
    // using the result drops older messages, so that later checks see just what follows.
    Texts();
    // An unknown phase is reported and handled like one.
    s.SetDataContainerSize(3);
    // The call returns 0 although the error is logged, and both the phase number and the container
    // size are taken over. A caller cannot detect an unknown phase from the result.
    EXPECT_EQ(s.ChangePhase(7), 0);
    EXPECT_EQ(s.m_lPhase, 7);
    EXPECT_EQ(s.m_uwATDataContainerSizeAct, 3);
    auto v = Texts();
    EXPECT_TRUE(HasText(v, "Err -461"));
    EXPECT_TRUE(HasText(v, "Unhand Phase7"));

    // Containers that do not fit the dual-port RAM: the code, the phase stays.
    s.SetDataContainerSize(1000);
    // The allocation fails before anything is taken over, so the slave keeps phase 7 and the
    // container size of 3 from the call before.
    EXPECT_EQ(s.ChangePhase(2), CL_SercosTelegram::kErrAlloc);
    EXPECT_EQ(s.m_lPhase, 7);
    EXPECT_EQ(s.m_uwATDataContainerSizeAct, 3);
    Texts();

    // Other address classes.
    struct Case {
      // An lPhaseAfter of -1 is the phase a newly built slave starts with, so it means that
      // ChangePhase left the slave alone. A null pcText means that no message may appear.
      int32_t lType;
      int32_t lPhaseAfter;
      const char* pcText;
    } cases[] = {
        {0, -1, nullptr},
        {CL_SercosSlave::SLAVETYPE_DISABLED, -1, nullptr},
        {CL_SercosSlave::SLAVETYPE_VIRTUAL, 3, nullptr},
        {3, -1, "Unhand Sl Type6"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.lType);
      // A new slave for each case, so that a phase set by one case cannot pass for the result of
      // the next. The type is set directly, without InitSlave, so the slave has no AT, and the
      // classes tested here must manage without one.
      CL_SercosSlave o(kLogAdr, false, "X", 1, false, false, CL_SercosSlave::DEVICE_SERCOS_DRIVE, nullptr);
      o.m_lType = c.lType;
      EXPECT_EQ(o.ChangePhase(3), 0);
      EXPECT_EQ(o.m_lPhase, c.lPhaseAfter);
      v = Texts();
      // The class 3 is reported under its code and its text, yet the call above still returns 0.
      if (c.pcText != nullptr)
        EXPECT_TRUE(HasText(v, c.pcText) && HasText(v, "Err -463"));
      else
        EXPECT_TRUE(v.empty());
    }

    // A drive without its AT.
    CL_SercosSlave o(kLogAdr, false, "X", 1, false, false, CL_SercosSlave::DEVICE_SERCOS_DRIVE, nullptr);
    // The active type is the one that needs an AT. Without InitSlave there is none, so the change
    // ends with ERR_NULL and the phase stays at its starting value.
    o.m_lType = CL_SercosSlave::SLAVETYPE_ACTIVE;
    EXPECT_EQ(o.ChangePhase(3), CL_SercosSlave::ERR_NULL);
    EXPECT_EQ(o.m_lPhase, -1);
    v = Texts();
    EXPECT_TRUE(HasText(v, "Err -468"));
    EXPECT_TRUE(HasText(v, "ChangePhase"));
    EXPECT_TRUE(HasText(v, "m_pAT==NULL iPhase=3"));
  });
}

// ---- Telegram preparation --------------------------------------------------------

TEST_F(SercosRunUp, ThePreparationClearsTheATAndClosesTheServiceChannel) {
  InTask([this] {
    CL_SercosSlave& s = AddDrive(5, 1);
    const CL_SercosAT& at = *s.GetTelegram();
    s.SetMDT(&m_pMaster->MDT(), 7, 120, 10);
    // Phase 3 is needed here because it makes the MDT offset 120 the active one. In phase 2 the
    // active offset would be 0, and the preparation would clear other words than the ones filled
    // below.
    ASSERT_EQ(s.ChangePhase(3), 0);
    // Fills the whole telegram with ones, so that a word the preparation fails to clear stands
    // out.
    for (uint16_t w = 0; w < at.GetSize(); ++w) at.WriteWord(w, 0xFFFF);
    m_pMaster->MDT().SetControlWord(120, 0xFFFF);
    m_pMaster->MDT().SetServiceInfo(120, 0x1234);
    // The engine's handshake as the last transfer left it.
    s.m_FSM.uwHandshake = 0;
    // The preparation returns the AT's index through this variable, and it is the caller that
    // links the telegrams into a chain with it.
    uint16_t uwSize = 0;
    ASSERT_EQ(s.PrepareTelegramProcessing(&m_pMaster->MDT(), &uwSize), 0);
    EXPECT_EQ(uwSize, at.GetIndex()) << "the AT's place in the dual-port RAM";
    EXPECT_EQ(at.ReadWord(3), m_pMaster->MDT().GetIndex()) << "linked to the next telegram";
    // Of the header word, the two receive flags are cleared while the low byte with the slave's
    // address must survive. The AT was filled with 0xFFFF, so the address 5 checked next has been
    // written anew.
    EXPECT_EQ(at.ReadWord(SERCOS_AT_HEADER) & (SERCOS_AT_HDR_VAL | SERCOS_AT_HDR_RERR), 0);
    EXPECT_EQ(at.ReadWord(SERCOS_AT_HEADER) & 0xFF, 5) << "the address stays";
    EXPECT_EQ(at.ReadWord(4), 0);
    EXPECT_EQ(at.ReadWord(SERCOS_AT_STATUS), 0);
    EXPECT_EQ(at.ReadWord(SERCOS_AT_SERVICE_INFO), 0);
    EXPECT_EQ(m_pMaster->MDT().GetControlWord(120), 0x0000);
    EXPECT_EQ(m_pMaster->MDT().GetServiceInfo(120), 0);
    // The handshake of the service channel is carried over as bit 0 of the control word: 0 gave
    // 0x0000 above, 1 gives 0x0001. The other bits are cleared in both cases, so a preparation
    // does not flip the handshake the drive last saw.
    s.m_FSM.uwHandshake = 1;
    ASSERT_EQ(s.PrepareTelegramProcessing(&m_pMaster->MDT(), &uwSize), 0);
    EXPECT_EQ(m_pMaster->MDT().GetControlWord(120), 0x0001);
    EXPECT_TRUE(Texts().empty());

    CL_SercosSlave o(kLogAdr, false, "X", 1, false, false, CL_SercosSlave::DEVICE_SERCOS_DRIVE, nullptr);
    EXPECT_EQ(o.PrepareTelegramProcessing(&m_pMaster->MDT(), &uwSize), CL_SercosSlave::ERR_NULL);
    const auto v = Texts();
    EXPECT_TRUE(HasText(v, "Err -468"));
    EXPECT_TRUE(HasText(v, "m_pAT==NULL"));
  });
}

// ---- Timing and telegram values over the service channel ------------------------

TEST_F(SercosRunUp, ValuesAreWrittenInOrderAsTheDriveCountsThem) {
  InTask([this] {
    CL_SercosSlave& s = AddDrive(5, 1);
    // The drive must hold all eight IDNs before the writes, because it refuses an IDN it does not
    // know.
    for (uint16_t uw : {1, 2, 6, 7, 8, 9, 10, 89}) HoldWord(uw, 0);
    s.SetMDT(&m_pMaster->MDT(), 7, 120, 10);
    s.SetT_Ncyc(1000);
    s.SetT_Scyc(2000);
    // Four different values, so that a time written to the wrong IDN shows up. The mapping is not
    // in numeric order: t_1 goes to 6, t_2 to 89, t_3 to 8 and t_4 to 7.
    s.SetT_1(11);
    s.SetT_2(22);
    s.SetT_3(33);
    s.SetT_4(44);
    EXPECT_EQ(OnRing([&] { return s.SetTelegramParameters(); }), 0);
    EXPECT_EQ(OnRing([&] { return s.SetCycleTimeParameters(); }), 0);
    EXPECT_EQ(OnRing([&] { return s.SetTimingParameters(); }), 0);
    // Comparing the complete list checks the order and also that each value is written exactly
    // once.
    EXPECT_EQ(WrittenIDNs(), (std::vector<uint16_t>{9, 10, 1, 2, 6, 89, 8, 7}));
    // The MDT position is counted in words from 0 on the master's side, but in bytes from 1 on the
    // drive's side: word 7 becomes byte 2 x 7 + 1 = 15. The length has no such offset, so 10 words
    // become 20 bytes.
    EXPECT_EQ(Written(9), (std::vector<uint16_t>{15})) << "position 2 x 7 + 1";
    EXPECT_EQ(Written(10), (std::vector<uint16_t>{20}));
    EXPECT_EQ(Written(1), (std::vector<uint16_t>{1000}));
    EXPECT_EQ(Written(2), (std::vector<uint16_t>{2000}));
    EXPECT_EQ(Written(6), (std::vector<uint16_t>{11}));
    EXPECT_EQ(Written(89), (std::vector<uint16_t>{22}));
    EXPECT_EQ(Written(8), (std::vector<uint16_t>{33}));
    EXPECT_EQ(Written(7), (std::vector<uint16_t>{44}));
    EXPECT_TRUE(Texts().empty());
  });
}

// Each of the three calls writes several values, and the drive here holds the first of each group
// but not the second. So every case gets past one write and then fails at a known IDN.
TEST_F(SercosRunUp, ARefusedValueIsTriedElevenTimesThenReported) {
  InTask([this] {
    CL_SercosSlave& s = AddDrive(5, 1);
    // No S-0-0010, S-0-0002, S-0-0089 on this drive.
    for (uint16_t uw : {1, 6, 9}) HoldWord(uw, 0);
    s.SetMDT(&m_pMaster->MDT(), 7, 120, 10);
    // The drive's refusal as the transfer functions return it. The cycle time and timing calls
    // pass this code on unchanged, while SetTelegramParameters replaces it with ERR_TELEGRAM.
    const int32_t lNoIDN = CL_SercosSlave::ServiceTransferErrorcode(0x1001);
    struct Case {
      std::function<int32_t()> fn;
      uint16_t uwMissing;
      int32_t lResult;
      const char* pcText;
    } cases[] = {
        {[&] { return s.SetTelegramParameters(); }, 10, CL_SercosSlave::ERR_TELEGRAM, "W S0010 e"},
        {[&] { return s.SetCycleTimeParameters(); }, 2, lNoIDN, "W S0002 e"},
        {[&] { return s.SetTimingParameters(); }, 89, lNoIDN, "W S0089 e"},
    };
    Texts();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.pcText);
      // Selections counts over the whole log, so it is emptied before each case.
      Drive().ClearLog();
      EXPECT_EQ(OnRing(c.fn), c.lResult);
      EXPECT_EQ(Drive().Selections(c.uwMissing), 11);
      char acCode[8];
      // The message ends in the low 16 bits of the code as four hex digits. The mask keeps a
      // negative code from printing eight digits, which would not fit the buffer. The text carries
      // the transfer code even where the call returns ERR_TELEGRAM.
      std::snprintf(acCode, sizeof acCode, "%04x", static_cast<unsigned>(lNoIDN) & 0xFFFFu);
      EXPECT_TRUE(HasText(Texts(), std::string(c.pcText) + acCode));
    }
    // The log still holds the last case only, the timing parameters. They go out as 6, 89, 8, 7,
    // so the refusal of 89 must keep 8 from being selected.
    EXPECT_EQ(Drive().Selections(8), 0) << "the values after a failure are not written";
  });
}

TEST_F(SercosRunUp, TimingLimitsAreReadAndTheOptionalOneMayBeMissing) {
  InTask([this] {
    CL_SercosSlave& s = AddDrive(5, 1);
    HoldWord(3, 30);
    HoldWord(4, 40);
    HoldWord(88, 880);
    HoldWord(5, 50);
    // A leftover value, to show that a limit the drive does not have is set to 0 and not left as
    // it was.
    s.t_mtsg = 99;
    EXPECT_EQ(OnRing([&] { return s.GetTimingParameters(); }), 0);
    EXPECT_EQ(s.t_1min, 30);
    EXPECT_EQ(s.t_atmt, 40);
    EXPECT_EQ(s.t_mtsy, 880);
    EXPECT_EQ(s.t_mtsg, 0) << "no S-0-0090 on this drive";
    EXPECT_EQ(s.t_5, 50) << "read after the missing one";
    // The optional limit gets the same eleven tries as a required one before it counts as missing.
    // A limit that is there takes a single selection.
    EXPECT_EQ(Drive().Selections(90), 11);
    EXPECT_EQ(Drive().Selections(3), 1);
    // A missing optional limit leaves no message, unlike a required one.
    EXPECT_TRUE(Texts().empty());

    HoldWord(90, 900);
    // The same slave is read again with the optional limit now present, so the 0 from the first
    // reading is replaced.
    EXPECT_EQ(OnRing([&] { return s.GetTimingParameters(); }), 0);
    EXPECT_EQ(s.t_mtsg, 900);

    // One refusal is tried again.
    Drive().FailSelection(88, 1, 0x1001);
    // The first selection is refused and the second succeeds, so the caller sees 0 and nothing is
    // logged.
    EXPECT_EQ(OnRing([&] { return s.GetTimingParameters(); }), 0);
    EXPECT_TRUE(Texts().empty());

    // A required limit missing ends the reading with its code.
    CL_SercosSlave& o = AddDrive(6, 2);
    // The second drive holds 3 and 88 but not 4. The limits are read in the order 3, 4, 88, 90, 5,
    // so the reading ends at its second step.
    HoldWord(3, 30, 1);
    HoldWord(88, 880, 1);
    const int32_t lResult = OnRing([&] { return o.GetTimingParameters(); });
    EXPECT_EQ(lResult, CL_SercosSlave::ServiceTransferErrorcode(0x1001));
    // What was read before the failure stays in the slave. After an error the limits are therefore
    // partly new and partly old.
    EXPECT_EQ(o.t_1min, 30);
    EXPECT_EQ(Drive(1).Selections(4), 11);
    EXPECT_EQ(Drive(1).Selections(88), 0) << "nothing is read after the failure";
    EXPECT_TRUE(HasText(Texts(), "R S0004 e"));
  });
}

TEST_F(SercosRunUp, OnlyDrivesExchangeTimingValues) {
  InTask([this] {
    CL_SercosSlave& s = AddDrive(5, 1);
    const int32_t alTypes[] = {0, CL_SercosSlave::SLAVETYPE_INACTIVE, CL_SercosSlave::SLAVETYPE_VIRTUAL,
                               CL_SercosSlave::SLAVETYPE_DISABLED};
    for (int32_t lType : alTypes) {
      SCOPED_TRACE(lType);
      // Only the type changes. The slave keeps the AT and the drive behind it, so it is the type
      // alone that stops the transfers.
      s.m_lType = lType;
      // These are called directly and not through OnRing: nothing cycles here, so a call that did
      // start a transfer would have nobody to complete it.
      EXPECT_EQ(s.SetCycleTimeParameters(), 0);
      EXPECT_EQ(s.SetTimingParameters(), 0);
      EXPECT_EQ(s.SetTelegramParameters(), 0);
      EXPECT_EQ(s.GetTimingParameters(), 0);
    }
    // The queue may not have been created yet. If it exists, it must be empty, which shows that no
    // request was left waiting in it.
    EXPECT_TRUE(s.m_pServiceTransferMsgQueue == nullptr || msgQNumMsgs(s.m_pServiceTransferMsgQueue) == 0);
    EXPECT_TRUE(Texts().empty());
    // A class the code does not know is reported but still returns 0, like the known classes that
    // have no values to exchange.
    s.m_lType = 3;
    EXPECT_EQ(s.GetTimingParameters(), 0);
    const auto v = Texts();
    EXPECT_TRUE(HasText(v, "Err -463"));
    EXPECT_TRUE(HasText(v, "Unhand Sl Type7"));
  });
}

// ---- The list --------------------------------------------------------------------

// A slave of the ring that is not a drive: bound to the master at this
// address (virtual 100..199, disabled 200..299) and added to the list.
CL_SercosSlave& AddBound(CL_SercosAddSlaveList& rList, CL_SercosTestMaster& rMaster, uint32_t ulAddress) {
  auto* p = new CL_SercosSlave(kLogAdr, false, "X", 1, false, false, CL_SercosSlave::DEVICE_SERCOS_DRIVE, nullptr);
  // The address must be set before InitSlave, because InitSlave derives the slave's type from it:
  // 150 makes a virtual slave, 250 a disabled one.
  p->m_ulUserAddress = ulAddress;
  EXPECT_EQ(p->InitSlave(&rMaster.HAL(), nullptr, &rMaster), 0);
  EXPECT_TRUE(rList.Add(p));
  return *p;
}

TEST_F(SercosRunUp, TheListChangesItsSlavesInOrderAndStopsAtAFailure) {
  InTask([this] {
    // The virtual slave is added first and the disabled one last, so the list order is v, a, b, c,
    // d. The checks on how far a failed walk came depend on that order.
    CL_SercosSlave& v = AddBound(*m_pList, *m_pMaster, 150);
    CL_SercosSlave& a = AddDrive(5, 1);
    CL_SercosSlave& b = AddDrive(6, 2);
    CL_SercosSlave& c = AddDrive(7, 3);
    CL_SercosSlave& d = AddBound(*m_pList, *m_pMaster, 250);
    EXPECT_EQ(m_pList->ChangePhase(2), 0);
    for (CL_SercosSlave* p : {&v, &a, &b, &c}) EXPECT_EQ(p->m_lPhase, 2);
    EXPECT_EQ(d.m_lPhase, -1) << "a disabled slave keeps out of the run-up";

    b.SetDataContainerSize(1000);
    // The slaves ahead of the failure are not taken back: v and a stay in phase 3 while b and c
    // remain in phase 2. After an error the list can hold slaves in different phases.
    EXPECT_EQ(m_pList->ChangePhase(3), CL_SercosTelegram::kErrAlloc);
    EXPECT_EQ(v.m_lPhase, 3);
    EXPECT_EQ(a.m_lPhase, 3);
    EXPECT_EQ(b.m_lPhase, 2);
    EXPECT_EQ(c.m_lPhase, 2) << "the walk ends at the failure";

    // The MDT data of the drives and inactive slaves, not of the others.
    a.SetMDTRealTimeDataSize(3);
    b.SetMDTRealTimeDataSize(4);
    c.SetMDTRealTimeDataSize(5);
    c.m_lType = CL_SercosSlave::SLAVETYPE_INACTIVE;
    v.SetMDTRealTimeDataSize(100);
    d.SetMDTRealTimeDataSize(100);
    // 3 + 4 + 5 = 12: c still counts although it is inactive now. The virtual and the disabled
    // slave each hold 100, so counting either by mistake would be obvious.
    EXPECT_EQ(m_pList->GetTotalMDTRealTimeDataSize(), 12u);
  });
}

// Google Test allows one capture of stdout at a time, so f must not call Captured itself.
std::string Captured(const std::function<void()>& f) {
  ::testing::internal::CaptureStdout();
  f();
  return ::testing::internal::GetCapturedStdout();
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& s, const std::string& sPart) {
  size_t n = 0;
  for (size_t i = s.find(sPart); i != std::string::npos; i = s.find(sPart, i + 1)) ++n;
  return n;
}

TEST_F(SercosRunUp, TheListShowsEverySlaveInListOrder) {
  InTask([this] {
    // Address 6 is added before 150 and 5, so that list order differs from both ascending and
    // descending address order.
    AddDrive(6, 1);
    AddBound(*m_pList, *m_pMaster, 150);
    AddDrive(5, 2);
    std::string out = Captured([&] { EXPECT_EQ(m_pList->Show(), 0); });
    const size_t a = out.find(" Address         : 6\n");
    const size_t b = out.find(" Address         : 150\n");
    const size_t c = out.find(" Address         : 5\n");
    EXPECT_TRUE(a != std::string::npos && b != std::string::npos && c != std::string::npos);
    EXPECT_TRUE(a < b && b < c) << out;
    // The virtual slave has no AT: the drives' telegrams only.
    ASSERT_EQ(m_pMaster->CL_Sercos::PrepareTelegramProcessing(), 0);
    out = Captured([&] { EXPECT_EQ(m_pList->ATShow(), 0); });
    // Three slaves but two headers. The two drives must also appear in list order, 6 before 5.
    EXPECT_EQ(Count(out, "AT header: "), 2u);
    EXPECT_LT(out.find("ADR=6"), out.find("ADR=5"));
    // Only the return value is checked for this one; its output is captured to keep it out of the
    // test log.
    out = Captured([&] { EXPECT_EQ(m_pList->DataContainerListShow(), 0); });
    out = Captured([&] { EXPECT_EQ(m_pList->BugfixShow(), 0); });
    // Unlike the telegram output, this one includes the virtual slave, hence three.
    EXPECT_EQ(Count(out, "SlaveBugfixShow\n"), 3u);
  });
}

// The ring master hands the slaves' share of its run-up to its list.
TEST_F(SercosRunUp, TheMasterRunsTheSlavesShareThroughItsList) {
  InTask([this] {
    CL_SercosSlave& a = AddDrive(5, 1);
    CL_SercosSlave& v = AddBound(*m_pList, *m_pMaster, 150);
    HoldWord(9, 0);
    HoldWord(10, 0);
    // Its MDT part stays where its drive reads it.
    a.SetMDT(&m_pMaster->MDT(), 7, 43, 10);
    EXPECT_EQ(m_pMaster->ChangePhase(3), 0);
    EXPECT_EQ(a.m_lPhase, 3);
    EXPECT_EQ(v.m_lPhase, 3);
    // Both service words are filled with leftovers first. The zeros checked below then prove that
    // the master's call reached the slave's own preparation, at MDT offset 43 and in its AT.
    m_pMaster->MDT().SetServiceInfo(43, 0x1234);
    a.GetTelegram()->WriteWord(SERCOS_AT_SERVICE_INFO, 0x4321);
    // The qualified name calls the implementation in CL_Sercos directly, bypassing virtual
    // dispatch to the test master. With a slave it prepares that one, without an argument the
    // whole list.
    EXPECT_EQ(m_pMaster->CL_Sercos::PrepareTelegramProcessing(&a), 0);
    EXPECT_EQ(m_pMaster->MDT().GetServiceInfo(43), 0);
    EXPECT_EQ(a.GetTelegram()->ReadWord(SERCOS_AT_SERVICE_INFO), 0);
    EXPECT_EQ(m_pMaster->CL_Sercos::PrepareTelegramProcessing(), 0) << "the virtual slave has no telegram words";
    EXPECT_EQ(OnRing([this] { return m_pMaster->SetTelegramParameters(); }), 0);
    EXPECT_EQ(Written(9), (std::vector<uint16_t>{15}));
    EXPECT_EQ(OnRing([this] { return m_pMaster->SetTimingParameters(); }), CL_SercosSlave::ServiceTransferErrorcode(0x1001))
        << "the drive has no S-0-0006";
    // Without a list the master reports kErrNoRing instead of changing the phase. The master holds
    // a plain pointer, while m_pList stays the owner, so the pointer can be taken away and put
    // back afterwards.
    m_pMaster->m_pAddSlaveList = nullptr;
    EXPECT_EQ(m_pMaster->ChangePhase(2), CL_Sercos::kErrNoRing);
    m_pMaster->m_pAddSlaveList = m_pList.get();
  });
}

TEST_F(SercosRunUp, TheMasterBindsTheSlavesOfItsList) {
  InTask([this] {
    for (uint32_t ul : {5u, 150u}) {
      // Added without InitSlave, unlike in AddBound, because binding the slaves is the step under
      // test here.
      auto* p = new CL_SercosSlave(kLogAdr, false, "X", 1, false, false, CL_SercosSlave::DEVICE_SERCOS_DRIVE, nullptr);
      p->m_ulUserAddress = ul;
      ASSERT_TRUE(m_pList->Add(p));
    }
    EXPECT_EQ(m_pMaster->InitSlave(), 0);
    CL_SercosSlave* pDrive = m_pList->Find(5);
    CL_SercosSlave* pVirtual = m_pList->Find(150);
    ASSERT_TRUE(pDrive != nullptr && pVirtual != nullptr);
    EXPECT_EQ(pDrive->m_lType, CL_SercosSlave::SLAVETYPE_ACTIVE);
    EXPECT_NE(pDrive->GetTelegram(), nullptr);
    // Binding also gives the slave the master's HAL. The address alone decides between the two
    // kinds: 5 becomes an active drive with an AT, 150 a virtual slave without one.
    EXPECT_EQ(pDrive->m_pHAL, &m_pMaster->HAL());
    EXPECT_EQ(pVirtual->m_lType, CL_SercosSlave::SLAVETYPE_VIRTUAL);
    EXPECT_EQ(pVirtual->GetTelegram(), nullptr);
  });
}

// ---- The phase dispatch of one slave ----------------------------------------------

// A slave that notes which of its phase tasks ran.
class NotingSlave : public CL_SercosSlave {
 public:
  explicit NotingSlave(CL_SercosDevice* pDevice)
      : CL_SercosSlave(kLogAdr, false, "DRIVE-X", 5, true, false, DEVICE_SERCOS_DRIVE, pDevice) {}
  int32_t TasksBeforePhase0(int lOld) override { return Note("B" + std::to_string(lOld)); }
  int32_t TasksPhase0(int lOld) override { return Note("0/" + std::to_string(lOld)); }
  int32_t TasksPhase1() override { return Note("1"); }
  // Runs the base's task as well, so that its calls to the device can be counted. The two results
  // are added, so the sum is the base's own result only while m_lResult is 0.
  int32_t TasksPhase2() override { return Note("2") + CL_SercosSlave::TasksPhase2(); }
  int32_t TasksPhase3() override { return Note("3"); }
  int32_t TasksPhase4() override { return Note("4"); }
  int32_t TasksPhase5() override { return Note("5"); }
  int32_t TasksPhase6() override { return Note("6"); }
  // Records the task's name and returns the chosen result, so one field makes whichever task runs
  // succeed or fail.
  int32_t Note(const std::string& s) {
    m_ran.push_back(s);
    return m_lResult;
  }
  std::vector<std::string> m_ran;
  int32_t m_lResult = 0;
};

TEST_F(SercosRunUp, ThePhaseDecidesTheTasksThatRun) {
  InTask([this] {
    NotingSlave s(&m_dev);
    // Virtual, so that the tasks which run ahead of the slave's own need no drive and no bus.
    s.m_lSlaveType = CL_SercosSlave::SLAVETYPE_VIRTUAL;
    struct Case {
      int lPrevious, lPhase;
      // The name contains the old phase where the task receives it: a change from 5 to 0 gives
      // "0/5", and phase 10 runs the task before phase 0 with the old phase 7 as "B7". Phases 7, 9
      // and 11 run none.
      const char* pcRan;  // "" for none
    } cases[] = {{5, 0, "0/5"}, {0, 1, "1"}, {1, 2, "2"}, {2, 3, "3"}, {3, 4, "4"},
                 {4, 5, "5"},   {5, 6, "6"}, {7, 10, "B7"}, {3, 7, ""}, {3, 9, ""}, {3, 11, ""}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.lPhase);
      s.m_ran.clear();
      // A value that none of the tasks returns. If it is still there afterwards, no task has
      // stored a result.
      s.m_lTaskResult = -77;
      s.m_lResult = 0;
      s.ExecuteAdditionalTasks(c.lPrevious, c.lPhase);
      EXPECT_EQ(s.m_ran, std::string(c.pcRan).empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.pcRan});
      EXPECT_EQ(s.GetTaskResult(), std::string(c.pcRan).empty() ? -77 : 0) << "nothing run keeps the last result";
      s.m_lSlaveType = CL_SercosSlave::SLAVETYPE_VIRTUAL;  // phase 0 forgets it
    }
    // A failure of the task is the result.
    s.m_lResult = -12;
    s.ExecuteAdditionalTasks(3, 4);
    EXPECT_EQ(s.GetTaskResult(), -12);

    // A refused phase-2 share skips the slave's own phase-2 task.
    s.m_ran.clear();
    s.m_lResult = 0;
    s.m_lSlaveType = CL_SercosSlave::SLAVETYPE_ACTIVE;  // but on no Sercos III bus
    // The counter has gone up in the phase 2 case of the table, where the base's task ran. It is
    // reset so that 0 below means this run did not ask the device.
    m_dev.m_lIdentCalls = 0;
    Texts();
    s.ExecuteAdditionalTasks(1, 2);
    // The driver's share of phase 2 runs first and is refused. Its code becomes the task result,
    // and neither the overridden TasksPhase2 nor the base's version behind it is reached.
    EXPECT_EQ(s.GetTaskResult(), CL_SercosSlave::ERR_FIRMWARE);
    EXPECT_TRUE(s.m_ran.empty());
    EXPECT_EQ(m_dev.m_lIdentCalls, 0);
    EXPECT_TRUE(HasText(Texts(), "int. 1"));
  });
}

TEST_F(SercosRunUp, SlavesOffTheBusShowTheControllersVersionMarked) {
  InTask([this] {
    NotingSlave s(&m_dev);
    // Inactive slaves and slaves without a type are shown as virtual; only the disabled type has a
    // mark of its own.
    struct Case {
      int32_t lSlaveType;
      const char* pcBoot;
      const char* pcId;
      const char* pcMark;
    } cases[] = {
        {CL_SercosSlave::SLAVETYPE_DISABLED, "DRIVE_DISABLED", "DRIVE-X disabled", "disabled"},
        {CL_SercosSlave::SLAVETYPE_VIRTUAL, "DRIVE_VIRTUAL", "DRIVE-X virtual", "virtual"},
        {CL_SercosSlave::SLAVETYPE_INACTIVE, "DRIVE_VIRTUAL", "DRIVE-X virtual", "virtual"},
        {CL_SercosSlave::SLAVETYPE_NONE, "DRIVE_VIRTUAL", "DRIVE-X virtual", "virtual"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.pcMark);
      s.m_lSlaveType = c.lSlaveType;
      EXPECT_EQ(s.SercosDriverTasksPhase2(), 0);
      EXPECT_STREQ(s.m_szBootloaderVersion, c.pcBoot);
      EXPECT_STREQ(s.m_szControllerType, c.pcId);
      EXPECT_STREQ(s.m_szVendorDeviceId, c.pcId);
      const std::string sVersion = s.m_szFW_Version;
      // Ten characters of version come before the mark, so "virtual" gives a length of 17 and
      // "disabled" 18. The ASSERT has to come first, because substr(10) throws on a shorter
      // string.
      ASSERT_EQ(sVersion.size(), 10 + std::strlen(c.pcMark));
      EXPECT_EQ(sVersion.substr(10), c.pcMark) << "from the eleventh character on";
    }
  });
}

// ---- Per-slave tasks of a phase ---------------------------------------------------

struct SpawnLog {
  // The four vectors run in parallel: the same index in each belongs to the same spawn.
  std::vector<std::string> names;
  std::vector<int> priorities;
  std::vector<int> options;
  std::vector<size_t> stacks;
  int lFailAt = -1;  // the spawn that fails, counted from 0
};
// The list takes a plain function pointer for spawning, which can carry no context, so the log has
// to be reached through a global. It is valid from SetUp to TearDown of SercosPhaseTasks.
SpawnLog* g_pSpawnLog = nullptr;

TASK_ID RecordingSpawn(const char* pcName, int iPriority, int iOptions, size_t uStack, FUNCPTR pEntry,
                       _Vx_usr_arg_t a1, _Vx_usr_arg_t a2, _Vx_usr_arg_t a3, _Vx_usr_arg_t a4) {
  // The number of this spawn, taken before its name is added. The spawn chosen to fail is logged
  // like the others, but no task is created and its entry function never runs.
  const int i = static_cast<int>(g_pSpawnLog->names.size());
  g_pSpawnLog->names.push_back(pcName);
  g_pSpawnLog->priorities.push_back(iPriority);
  g_pSpawnLog->options.push_back(iOptions);
  g_pSpawnLog->stacks.push_back(uStack);
  if (i == g_pSpawnLog->lFailAt) return TASK_ID_ERROR;
  // The layer's threads want more room than the task asks for.
  return taskSpawn(pcName, iPriority, iOptions, uStack < 65536 ? 65536 : uStack, pEntry, a1, a2, a3, a4);
}

// A slave whose phase-4 task gives a chosen result, or first waits on a gate.
class TaskSlave : public CL_SercosSlave {
 public:
  // The address and the class are set directly in place of InitSlave. The class must not be 0,
  // because the list starts no task for such a slave.
  TaskSlave(uint32_t ulAddress, int32_t lResult, SEM_ID pGate = nullptr)
      : CL_SercosSlave(kLogAdr, false, "X", 1, false, false, DEVICE_SERCOS_DRIVE, nullptr),
        m_lResult(lResult),
        m_pGate(pGate) {
    m_ulAddress = ulAddress;
    m_lType = ADDRESS_DRIVE;
  }
  int32_t TasksPhase4() override {
    // The flag is set after the gate and the delay, so m_bRan means that the work has finished,
    // not that the task was started.
    if (m_pGate != nullptr) semTake(m_pGate, WAIT_FOREVER);
    if (m_lDelayTicks > 0) taskDelay(m_lDelayTicks);
    m_bRan = true;
    return m_lResult;
  }
  int32_t m_lResult;
  SEM_ID m_pGate;
  int m_lDelayTicks = 0;
  // Atomic because the slave's task writes it while the test reads it from another task.
  std::atomic<bool> m_bRan{false};
};

class SercosPhaseTasks : public SercosRunUp {
 protected:
  void SetUp() override {
    SercosRunUp::SetUp();
    g_pSpawnLog = &m_log;
    // The spawn function is a static member, so the replacement applies to the ring's own list as
    // well as to m_pTaskList.
    CL_SercosAddSlaveList::m_pfnSpawn = &RecordingSpawn;
    InTask([this] {
      m_pController = new CL_ErrorController(sercostest::kErrorTable, 0);
      m_pTaskList = new CL_SercosAddSlaveList(m_pController);
    });
  }
  void TearDown() override {
    InTask([this] {
      // Deleted in the reverse order of creation, since the list was built with a pointer to the
      // controller.
      delete m_pTaskList;
      delete m_pController;
    });
    // The old spawn function goes back before the log pointer is cleared, because RecordingSpawn
    // uses that pointer without checking it.
    CL_SercosAddSlaveList::m_pfnSpawn = m_pfnSaved;
    g_pSpawnLog = nullptr;
    SercosRunUp::TearDown();
  }
  static bool Clocked(const std::function<void()>& f, unsigned uMaxTicks,
                      const std::function<void()>& onTick = nullptr) {
    return host::runClocked(f, uMaxTicks, onTick, 120, "tRunUp");
  }
  // The list's phase tasks from a task of their own while the clock moves
  // (and the ring cycles once per tick); the result and the ticks taken.
  int32_t Parallel(CL_SercosAddSlaveList& rList, int lPhase, uint64_t* pullTicks = nullptr,
                   unsigned uMaxTicks = 5000) {
    // A value no slave returns, so a call that never stored its result cannot pass for a success.
    int32_t lResult = 12345;
    const uint64_t ullStart = tickGet();
    // The previous phase is taken to be the one just below. Cycling the ring on each tick lets
    // phase tasks that use the service channel make progress while the caller waits for them.
    EXPECT_TRUE(Clocked([&] { lResult = rList.ExecuteAdditionalTasksInParallel(lPhase - 1, lPhase); }, uMaxTicks,
                        [this] { Cycle(); }));
    if (pullTicks != nullptr) *pullTicks = tickGet() - ullStart;
    return lResult;
  }

  SpawnLog m_log;
  // Initialised when the fixture is built, before SetUp replaces the function, so it holds the
  // real one.
  CL_SercosAddSlaveList::SpawnFunction m_pfnSaved = CL_SercosAddSlaveList::m_pfnSpawn;
  CL_ErrorController* m_pController = nullptr;
  CL_SercosAddSlaveList* m_pTaskList = nullptr;
};

TEST_F(SercosPhaseTasks, NothingToRunReturnsAtOnce) {
  InTask([this] {
    uint64_t ull = 99;
    EXPECT_EQ(Parallel(*m_pTaskList, 4, &ull), 0);
    EXPECT_LE(ull, 1u);
    // Slaves without an address class get no task; nothing waits for one.
    auto* p = new TaskSlave(5, -9);
    p->m_lType = 0;
    // A result left from earlier. The list must return 0 all the same, since this slave got no
    // task in this phase.
    p->m_lTaskResult = -9;
    m_pTaskList->Add(p);
    EXPECT_EQ(Parallel(*m_pTaskList, 4, &ull), 0);
    EXPECT_LE(ull, 1u);
    EXPECT_FALSE(p->m_bRan);
  });
  EXPECT_TRUE(m_log.names.empty());
  EXPECT_FALSE(HasText(Texts(), "-466"));
}

TEST_F(SercosPhaseTasks, OneTaskPerSlaveAndTheFirstFailureInListOrder) {
  InTask([this] {
    auto* pNone = new TaskSlave(9, 0);
    pNone->m_lType = 0;
    pNone->m_lTaskResult = -9;  // a stale result of a slave that runs nothing
    m_pTaskList->Add(pNone);
    m_pTaskList->Add(new TaskSlave(1, 0));
    m_pTaskList->Add(new TaskSlave(2, -5));
    m_pTaskList->Add(new TaskSlave(13, -7));
    // Slave 2 fails with -5 and slave 13 with -7, and the earlier one in the list wins. Which task
    // ends first plays no part, and a failure does not keep the other slaves from running.
    EXPECT_EQ(Parallel(*m_pTaskList, 4), -5);
    for (uint32_t ul : {1u, 2u, 13u}) EXPECT_TRUE(static_cast<TaskSlave*>(m_pTaskList->Find(ul))->m_bRan);
  });
  // The name is built from the phase and the address with two digits: phase 4 and address 1 give
  // 401, address 13 gives 413. The slave of class 0 is missing from the list, as it was never
  // spawned.
  EXPECT_EQ(m_log.names, (std::vector<std::string>{"TskSerc401", "TskSerc402", "TskSerc413"}));
  EXPECT_EQ(m_log.priorities, (std::vector<int>{251, 251, 251}));
  EXPECT_EQ(m_log.options, (std::vector<int>{VX_FP_TASK, VX_FP_TASK, VX_FP_TASK}));
  // The size the list asked for, logged before RecordingSpawn raises it to 65536.
  EXPECT_EQ(m_log.stacks, (std::vector<size_t>{10000, 10000, 10000}));
}

// The slaves' work overlaps: three tasks of a tenth of a second each take
// about a tenth of a second together.
TEST_F(SercosPhaseTasks, TheSlavesWorkAtTheSameTimeOnTheClock) {
  InTask([this] {
    // Derived from the clock rate, so the test holds for other rates too: at 100 ticks a second
    // the delay would be 10 ticks.
    const int lTenth = sysClkRateGet() / 10;
    for (uint32_t ul = 1; ul <= 3; ++ul) {
      auto* p = new TaskSlave(ul, 0);
      p->m_lDelayTicks = lTenth;
      m_pTaskList->Add(p);
    }
    uint64_t ull = 0;
    EXPECT_EQ(Parallel(*m_pTaskList, 4, &ull), 0);
    EXPECT_GE(ull, static_cast<uint64_t>(lTenth));
    // One after the other they would take three tenths at least; a busy
    // host may add to the one tenth they take together.
    EXPECT_LT(ull, static_cast<uint64_t>(3 * lTenth)) << "not one after the other";
    for (uint32_t ul = 1; ul <= 3; ++ul) EXPECT_TRUE(static_cast<TaskSlave*>(m_pTaskList->Find(ul))->m_bRan);
  });
}

// A spawn that fails counts its slave down, so nothing waits the full
// 600 s, and the failure is the result even when the others succeed.
TEST_F(SercosPhaseTasks, AFailedSpawnIsReportedAndCountedDown) {
  // Counted from 0, so the second spawn fails, which is the one for slave 2.
  m_log.lFailAt = 1;
  InTask([this] {
    for (uint32_t ul = 1; ul <= 3; ++ul) m_pTaskList->Add(new TaskSlave(ul, 0));
    Texts();
    uint64_t ull = 0;
    EXPECT_EQ(Parallel(*m_pTaskList, 4, &ull), CL_SercosAddSlaveList::kErrSpawn);
    // If the failed slave were not counted down, the counter would never reach zero and the wait
    // would run into its timeout.
    EXPECT_LT(ull, 100u);
    EXPECT_TRUE(static_cast<TaskSlave*>(m_pTaskList->Find(3))->m_bRan);
    EXPECT_FALSE(static_cast<TaskSlave*>(m_pTaskList->Find(2))->m_bRan);
  });
  const auto v = Texts();
  EXPECT_TRUE(HasText(v, "Err -447"));
  EXPECT_TRUE(HasText(v, "TaskSp 2"));
  EXPECT_FALSE(HasText(v, "-466"));
}

// A task that never returns: the wait gives up after 600 s with -466, the
// slaves' results still decide, and the task ending later finds its
// shared record alive.
TEST_F(SercosPhaseTasks, ATaskThatNeverReturnsTimesOutAfterSixHundredSeconds) {
  SEM_ID pGate = nullptr;
  TaskSlave* pHanging = nullptr;
  InTask([&] {
    // Created empty, so the slave's task blocks in its first step until the test gives the
    // semaphore.
    pGate = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    m_pTaskList->Add(new TaskSlave(1, 0));
    pHanging = new TaskSlave(2, 0, pGate);
    m_pTaskList->Add(pHanging);
    m_pTaskList->Add(new TaskSlave(3, -5));
    Texts();
    uint64_t ull = 0;
    // The 600 s expressed in ticks of the simulated clock. The budget below covers more than twice
    // that, so a second full wait would still end and then fail the upper bound instead of being
    // cut off.
    const unsigned uLimit = 600u * static_cast<unsigned>(sysClkRateGet());
    EXPECT_EQ(Parallel(*m_pTaskList, 4, &ull, 2 * uLimit + 100), -5) << "the results are still taken";
    EXPECT_GE(ull, uLimit);
    EXPECT_LT(ull, uLimit + 100) << "the lock is free, only the all-exited wait runs out";
    EXPECT_FALSE(pHanging->m_bRan);
    auto v = Texts();
    EXPECT_TRUE(HasText(v, "Err -466"));
    EXPECT_TRUE(HasText(v, "AllTasksExitSemaphore->take(TIMEOUT)"));
    EXPECT_FALSE(HasText(v, "LockSemaphore"));
    // The late task passes the lock of the record the caller let go.
    semGive(pGate);
    // A few ticks let the released task finish. The other two tasks have already counted down, so
    // it brings the counter from 1 to 0. A counter at zero would log -474, a lock it could not get
    // -469.
    host::vclockAdvance(5);
    EXPECT_TRUE(pHanging->m_bRan);
    v = Texts();
    EXPECT_FALSE(HasText(v, "-469"));
    EXPECT_FALSE(HasText(v, "-474"));
    // The next phase runs as usual.
    pHanging->m_pGate = nullptr;
    // The gate was removed, so all three tasks finish now and the result comes from slave 3 again.
    // This also shows that the timeout left nothing behind that affects a new run.
    EXPECT_EQ(Parallel(*m_pTaskList, 4), -5);
  });
  // Deleted at the very end, when no task can be waiting on it any more.
  InTask([&] { semDelete(pGate); });
}

// The counter and the lock as each task handles them.
TEST_F(SercosPhaseTasks, ACounterAlreadyZeroGivesTheLockBack) {
  InTask([this] {
    TaskSlave s(1, 0);
    SEM_ID pLock = semBCreate(SEM_Q_FIFO, SEM_FULL);
    SEM_ID pExit = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    uint32_t ulCounter = 0;
    Texts();
    // SlaveTasks is called directly, with the test's own counter and semaphores. The counter is
    // unsigned and must not be decremented at 0, where it would wrap round to 4294967295. Such a
    // call reports the error, returns the lock and does not signal the exit.
    SlaveTasks(&s, 3, 4, ulCounter, pLock, pExit);
    EXPECT_EQ(ulCounter, 0u);
    // This take proves that the lock was returned, and it also keeps it: the next call finds the
    // lock held until the semGive further down.
    EXPECT_EQ(semTake(pLock, NO_WAIT), OK);
    EXPECT_NE(semTake(pExit, NO_WAIT), OK);
    auto v = Texts();
    EXPECT_TRUE(HasText(v, "Err -474"));
    EXPECT_TRUE(HasText(v, "counter <= 0"));
    // The lock held elsewhere for 60 s: the task gives up.
    ulCounter = 1;
    // Run on the simulated clock, because the call waits the full 60 s for the lock. The ten extra
    // ticks leave room for it to finish after the timeout.
    EXPECT_TRUE(Clocked([&] { SlaveTasks(&s, 3, 4, ulCounter, pLock, pExit); },
                        60u * static_cast<unsigned>(sysClkRateGet()) + 10));
    // Without the lock the counter must not be touched, so this slave stays counted as running.
    // The caller then depends on its own timeout.
    EXPECT_EQ(ulCounter, 1u);
    v = Texts();
    EXPECT_TRUE(HasText(v, "Err -469"));
    EXPECT_TRUE(HasText(v, "SlTsk timeout"));
    semGive(pLock);
    // The normal case: the lock is free and the counter goes from 1 to 0. The task that reaches 0
    // is the one that signals the exit, which the next two checks show.
    SlaveTasks(&s, 3, 4, ulCounter, pLock, pExit);
    EXPECT_EQ(ulCounter, 0u);
    EXPECT_EQ(semTake(pExit, NO_WAIT), OK);
    semDelete(pLock);
    semDelete(pExit);
  });
}

// Phases 2 and 3 of drives on the ring: the identification of slaves not
// on a Sercos III bus, and the address check over S-0-0274.
TEST_F(SercosPhaseTasks, PhaseTasksOfDrivesOnTheRing) {
  InTask([this] {
    // These drives are in the ring's own list m_pList, not in m_pTaskList, so real slaves with
    // their own phase tasks run here.
    CL_SercosSlave& a = AddDrive(5, 1);
    CL_SercosSlave& b = AddDrive(6, 2);
    m_dev.m_lIdentCalls = 0;
    EXPECT_EQ(Parallel(*m_pList, 2), 0);
    EXPECT_STREQ(a.m_szBootloaderVersion, "DRIVE_VIRTUAL");
    EXPECT_STREQ(b.m_szVendorDeviceId, "DRIVE-X virtual");
    EXPECT_EQ(m_dev.m_lIdentCalls, 2) << "the base's phase-2 task ran for both";

    CL_SercosScriptedDrive::Param list;
    list.bVariable = true;
    // For the slave at address 5 this list gives an address count of 2, which is a duplicate, and
    // position 3. The list {1, 2, 3} for the other slave gives a count of 1, which is in order,
    // and position 4.
    list.auwData = {3, 5};
    Drive(0).SetParam(274, list);
    list.auwData = {1, 2, 3};
    Drive(1).SetParam(274, list);
    Texts();
    // One slave with a duplicate address is enough to fail the phase for the list, while the other
    // slave still completes its check with result 0.
    EXPECT_EQ(Parallel(*m_pList, 3), CL_SercosSlave::ERR_DUPLICATE_ADDRESS);
    EXPECT_EQ(a.GetTaskResult(), CL_SercosSlave::ERR_DUPLICATE_ADDRESS);
    EXPECT_EQ(a.m_lErrDuplicateAddress, 2);
    EXPECT_EQ(a.m_uwPhysicalPosition, 3);
    EXPECT_EQ(b.GetTaskResult(), 0);
    EXPECT_EQ(b.m_lErrDuplicateAddress, 1);
    EXPECT_EQ(b.m_uwPhysicalPosition, 4);
    EXPECT_TRUE(HasText(Texts(), "Adr=5"));
  });
}

// Phases 2 to 4 of a drive as the ring master makes them: the slaves'
// share of every step on the scripted drive.
TEST_F(SercosPhaseTasks, ARingRunsUpFromPhaseTwoToFourOnTheClock) {
  InTask([this] {
    CL_SercosSlave& s = AddDrive(5, 1);
    // Up to phase 2 every slave's service words lie at the MDT's start;
    // the master keeps them there for phase 3 too.
    m_drives[0] = std::make_unique<CL_SercosScriptedDrive>(s.GetTelegram(), &m_pMaster->MDT(), 0);
    // Set up after the scripted drive was replaced, because the new one starts without parameters.
    for (uint16_t uw : {1, 2, 6, 7, 8, 9, 10, 89}) HoldWord(uw, 0);
    HoldWord(3, 30);
    HoldWord(4, 40);
    HoldWord(88, 880);
    HoldWord(90, 900);
    HoldWord(5, 50);
    CL_SercosScriptedDrive::Param list;
    list.bVariable = true;
    list.auwData = {1, 2};
    Drive().SetParam(274, list);

    // The phase change comes before the preparation, since it fixes the MDT offset at which the
    // preparation then clears the service words.
    ASSERT_EQ(m_pMaster->ChangePhase(2), 0);
    ASSERT_EQ(m_pMaster->CL_Sercos::PrepareTelegramProcessing(), 0);
    EXPECT_EQ(OnRing([this] { return m_pMaster->GetTimingParameters(); }), 0);
    EXPECT_EQ(s.t_mtsg, 900);
    s.SetT_Ncyc(1000);
    s.SetT_Scyc(1000);
    EXPECT_EQ(OnRing([this] { return m_pMaster->SetCycleTimeParameters(); }), 0);
    // The slaves' own tasks run after the master's service transfers of the phase, not alongside
    // them.
    EXPECT_EQ(Parallel(*m_pList, 2), 0);

    // The master's layout for phase 3.
    s.SetT_1(180);
    s.SetDataContainerSize(4);
    s.SetMDTDataContainerSize(3);
    // The memory offset of 0 matches the place where the replaced drive looks for its service
    // words. With another offset the two sides would stop talking to each other from phase 3 on.
    s.SetMDT(&m_pMaster->MDT(), 7, 0, 10);
    // The times and the telegram layout go to the drive while it is still in phase 2. The change
    // to phase 3 then activates the same values in the master, so both sides switch with matching
    // settings.
    EXPECT_EQ(OnRing([this] { return m_pMaster->SetTimingParameters(); }), 0);
    EXPECT_EQ(OnRing([this] { return m_pMaster->SetTelegramParameters(); }), 0);
    ASSERT_EQ(m_pMaster->ChangePhase(3), 0);
    EXPECT_EQ(s.GetTelegram()->GetTime(), 180);
    EXPECT_EQ(s.GetTelegram()->GetSize(), SERCOS_AT_DATA + 4);
    EXPECT_EQ(Parallel(*m_pList, 3), 0);
    EXPECT_EQ(s.m_lErrDuplicateAddress, 1);
    EXPECT_EQ(s.m_uwPhysicalPosition, 3);

    ASSERT_EQ(m_pMaster->ChangePhase(4), 0);
    EXPECT_EQ(Parallel(*m_pList, 4), 0);
    EXPECT_EQ(s.m_lPhase, 4);
    // The order follows the master's calls: the cycle times 1 and 2, then the timing values 6, 89,
    // 8, 7, and the telegram values 9 and 10 last. Phase 4 adds no writes.
    EXPECT_EQ(WrittenIDNs(), (std::vector<uint16_t>{1, 2, 6, 89, 8, 7, 9, 10}));
    EXPECT_EQ(Written(6), (std::vector<uint16_t>{180}));
    EXPECT_EQ(Written(9), (std::vector<uint16_t>{15}));
    EXPECT_EQ(Written(10), (std::vector<uint16_t>{20}));
    EXPECT_TRUE(Texts().empty());
  });
}

}  // namespace
