// Setting actual positions: which object an address reaches, what each
// mode calls on it, that a refusal changes nothing, and that a whole call
// is one task-locked step in which the sums follow every entry. Objects
// here record their calls; a task of higher priority, woken by the first
// call, shows where the lock was first released.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "AxisMJob.h"
#include "Diag.h"
#include "DriveTestDrive.h"
#include "GlobalDebug.h"
#include "Kel7Identifizierbar.h"
#include "Setpos.h"
#include "kernelHost.h"
#include "msgQLib.h"
#include "semLib.h"
#include "taskLib.h"

namespace {

// Shared record of a run: the object calls, the sum cycles and the other task's "|" land here in
// the order they happen. World's constructor empties it, so a World has to exist before the first
// call that is to be compared.
std::vector<std::string> s_log;
// Null outside a World. Log tests it before giving, so an object can be called without a waiting
// task.
SEM_ID s_semWake = nullptr;

// The text is compared as a whole string, so the number format counts: %g writes 100.0 as 100 and
// 3.5 as 3.5.
void Log(const char* pcWho, const char* pcOp, double d) {
  char ac[96];
  // Task id 0 stands for the calling task. A lock count above 0 means it holds the task lock;
  // without the lock the entry gets " unlocked" appended and no longer equals the expected text.
  const bool bLocked = taskTcb(0)->lockCnt > 0;
  snprintf(ac, sizeof ac, "%s.%s(%g)%s", pcWho, pcOp, d, bLocked ? "" : " unlocked");
  s_log.push_back(ac);
  // The first call wakes the other task: it runs as soon as the lock is
  // released.
  if (s_semWake != nullptr) semGive(s_semWake);
}

// Records every operation of the interface.
class Recorder : public CL_SetposBasis {
 public:
  explicit Recorder(const char* pcName) : m_pcName(pcName) {}
  void SetPosAbs(double d) override { Log(m_pcName, "SetPosAbs", d); }
  void SetPosRel(double d) override { Log(m_pcName, "SetPosRel", d); }
  void SetPosAbsVirtuell(double d) override { Log(m_pcName, "SetPosAbsVirtuell", d); }
  void SetPosAbsPhase(double d) override { Log(m_pcName, "SetPosAbsPhase", d); }
  void SetPosRelPhase(double d) override { Log(m_pcName, "SetPosRelPhase", d); }
  void SetPosAbsCoupling(double d) override { Log(m_pcName, "SetPosAbsCoupling", d); }
  void SetPosRelCoupling(double d) override { Log(m_pcName, "SetPosRelCoupling", d); }
  double GetPositionData() override { return 42.5; }

 private:
  const char* m_pcName;
};

// The controller's synchronisation output: of the set-position operations
// it takes only SetPosAbs.
class SyncOut : public CL_SetposBasis {
 public:
  void SetPosAbs(double d) override { Log("sync", "SetPosAbs", d); }
};

// The first part of each expected log entry is the name given here. The objects are static, so
// pointers kept in a prepared job stay valid for the whole run.
Recorder s_drive("drive");
Recorder s_logGeb("logGeb");
Recorder s_sumEnc("sumEnc");
SyncOut s_sync;
// What the synchronisation output's seam answers.
CL_SetposBasis* s_pSyncOut = nullptr;

// Axis 0x84 instance 0, logical encoder 0x0D instance 0, sum encoder
// 0x21 instance 0; any other instance names nothing.
constexpr S_LogicalAddress kDrive{0x8084, 0, 0};
constexpr S_LogicalAddress kLogGeb{0x800D, 0, 0};
constexpr S_LogicalAddress kSumEnc{0x8021, 0, 0};
// A known type at an instance without an object: the encoder lookup is asked and answers null.
// This is a different way to fail than kOther, whose type names no object at all.
constexpr S_LogicalAddress kNoLogGeb{0x800D, 3, 0};
constexpr S_LogicalAddress kOther{0x8041, 0, 0};

// The packed address holds the type in its top byte and 0x01 in the next one for instance 0, so
// type 0x84 gives 0x84010000. That value has its sign bit set, hence the comparison as unsigned.
CL_SetposBasis* Find(int32_t lLogAdr, uint32_t ulType, CL_SetposBasis* p) {
  return static_cast<uint32_t>(lLogAdr) == (ulType << 24 | 0x00010000u) ? p : nullptr;
}
CL_SetposBasis* FindDrive(int32_t l) { return Find(l, 0x84, &s_drive); }
CL_SetposBasis* FindLogGeb(int32_t l) { return Find(l, 0x0D, &s_logGeb); }
CL_SetposBasis* FindSumEnc(int32_t l) { return Find(l, 0x21, &s_sumEnc); }
// Records the lock state like Log but does not give the semaphore: the waiting task is woken by
// the object calls alone.
void Cycle2() {
  s_log.push_back(taskTcb(0)->lockCnt > 0 ? "Cycle2" : "Cycle2 unlocked");
}

// Waits for one wake-up, writes one "|" and ends, so later gives add nothing. With "|" as the last
// entry the whole call ran under one lock; had the lock been released between two group entries,
// "|" would stand between them. A semTake that fails writes nothing.
int Intruder(...) {
  if (semTake(s_semWake, WAIT_FOREVER) == OK) s_log.push_back("|");
  return 0;
}

// The objects linked in, a diagnosis manager whose queue the test reads,
// and the waiting task of higher priority.
struct World {
  // Has to be built inside a task. The log is cleared and the semaphore created before the spawn,
  // because the new task may run at once and take the semaphore.
  World() {
    CL_Setpos::m_pfnAxisDriveFind = &FindDrive;
    CL_Setpos::m_pfnSumEncCycle2 = &Cycle2;
    // The two encoder lookups are links of CL_AxisMJob, while the axis drive lookup is one of
    // CL_Setpos; a test needs both sets to reach every type.
    CL_AxisMJob::m_pfnLogGebFind = &FindLogGeb;
    CL_AxisMJob::m_pfnSumEncFind = &FindSumEnc;
    s_pSyncOut = &s_sync;
    // The pointer is read when the link is called, not here, so a case can take the output away
    // after World is built.
    CL_Setpos::m_pfnSyncDataOut = [] { return s_pSyncOut; };
    CL_Diag::Create();
    s_log.clear();
    s_semWake = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    m_tid = taskSpawn("tSetposSpy", 50, 0, 64 * 1024, &Intruder);
  }
  // After a refused call the other task is still waiting. It is deleted before its semaphore is,
  // and the pointer is cleared so that a later Log does not give a deleted semaphore.
  ~World() {
    if (taskIdVerify(m_tid) == OK) taskDelete(m_tid);
    semDelete(s_semWake);
    s_semWake = nullptr;
    delete g_pDiag;
    // The links are static and outlive this object; set back to null, they leave nothing of this
    // test for the next one.
    CL_Setpos::m_pfnAxisDriveFind = nullptr;
    CL_Setpos::m_pfnSumEncCycle2 = nullptr;
    CL_AxisMJob::m_pfnLogGebFind = nullptr;
    CL_AxisMJob::m_pfnSumEncFind = nullptr;
    CL_Setpos::m_pfnSyncDataOut = nullptr;
    s_pSyncOut = nullptr;
  }
  // Takes the messages out of the queue without waiting, so a second call returns just those that
  // came in between.
  std::vector<S_DiagMessage> Messages() {
    std::vector<S_DiagMessage> v;
    S_DiagMessage m{};
    while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&m), sizeof m, NO_WAIT) ==
           static_cast<int>(sizeof m))
      v.push_back(m);
    return v;
  }
  TASK_ID m_tid;
};

// Entries not given stay zero, which the debug line test relies on. The caller passes no more
// entries than Encoder has room for.
__EncoderList List(std::initializer_list<__SetposInfo> l) {
  __EncoderList st{};
  int i = 0;
  for (const __SetposInfo& e : l) st.Encoder[i++] = e;
  return st;
}

// All eight modes on the drive, value = mode + 10.
tSETPOS_JOB_LIST AllModes() {
  __EncoderList st{};
  // Index 0 becomes mode 1 with value 11, index 7 mode 8 with value 18, so each logged number
  // tells which mode made the call.
  for (int16_t i = 0; i < 8; i++) st.Encoder[i] = {kDrive, static_cast<int16_t>(i + 1), i + 11.0};
  tSETPOS_JOB_LIST stJob{};
  // EXPECT, since ASSERT would need a function that returns void.
  EXPECT_EQ(CL_Setpos::SetposGroupPrep(&st, 8, &stJob), 0);
  return stJob;
}

// vLog is the complete log, with the sum cycles and "|". An empty one means that no object was
// called, and therefore that the other task was not woken either.
struct Case {
  const char* pcName;
  std::function<int32_t(World&)> fn;
  int32_t lResult;
  std::vector<std::string> vLog;
};

TEST(Setpos, CallsResultsAndEffects) {
  // Results: 0 done, -1 an address names nothing, -2 a mode out of range, -3 a count out of range.
  // Setpos2 runs the sum cycle once after both objects, a group after each entry. The virtual
  // modes make two calls but still one cycle: mode 3 with 5 gives SetPosAbs(5), then
  // SetPosAbsVirtuell(0).
  const Case aCases[] = {
      {"Setpos1 mode 1", [](World&) { return CL_Setpos::Setpos1(kDrive, SETPOS_ABS, 100.0); }, 0,
       {"drive.SetPosAbs(100)", "Cycle2", "|"}},
      {"Setpos1 mode 3", [](World&) { return CL_Setpos::Setpos1(kDrive, SETPOS_ABS_VIRT, 5.0); }, 0,
       {"drive.SetPosAbs(5)", "drive.SetPosAbsVirtuell(0)", "Cycle2", "|"}},
      {"Setpos1 mode 9", [](World&) { return CL_Setpos::Setpos1(kDrive, 9, 5.0); }, -2, {}},
      {"Setpos1 mode -1", [](World&) { return CL_Setpos::Setpos1(kDrive, -1, 5.0); }, -2, {}},
      {"Setpos1 type 0x41", [](World&) { return CL_Setpos::Setpos1(kOther, SETPOS_ABS, 5.0); }, -1, {}},
      {"Setpos1 no encoder there", [](World&) { return CL_Setpos::Setpos1(kNoLogGeb, SETPOS_ABS, 5.0); }, -1, {}},
      {"Setpos1Iec mode 0xFFFF is -1", [](World&) { return Setpos1Iec(kDrive, 0xFFFF, 5.0); }, -2, {}},
      {"Setpos1Iec mode 2", [](World&) { return Setpos1Iec(kLogGeb, 2, -3.0); }, 0,
       {"logGeb.SetPosRel(-3)", "Cycle2", "|"}},
      {"Setpos2 both in one step",
       [](World&) { return CL_Setpos::Setpos2(kDrive, SETPOS_ABS, 1.0, kSumEnc, SETPOS_REL_PHASE, 2.0); }, 0,
       {"drive.SetPosAbs(1)", "sumEnc.SetPosRelPhase(2)", "Cycle2", "|"}},
      // Both modes are checked first: the first object is not set alone.
      {"Setpos2 second mode 12",
       [](World&) { return CL_Setpos::Setpos2(kDrive, SETPOS_ABS, 1.0, kLogGeb, 12, 2.0); }, -2, {}},
      {"Setpos2Iec second mode 0x8000",
       [](World&) { return Setpos2Iec(kDrive, 1, 1.0, kLogGeb, 0x8000, 2.0); }, -2, {}},
      {"Setpos2 second object missing",
       [](World&) { return CL_Setpos::Setpos2(kDrive, SETPOS_ABS, 1.0, kNoLogGeb, SETPOS_ABS, 2.0); }, -1, {}},
      {"SetposGroup count 0", [](World&) { return CL_Setpos::SetposGroup(List({{kDrive, 1, 1.0}}), 0); }, -3, {}},
      {"SetposGroup count 9", [](World&) { return CL_Setpos::SetposGroup(List({{kDrive, 1, 1.0}}), 9); }, -3, {}},
      {"SetposGroup mode 9 in entry 3",
       [](World&) {
         // Mode 9 lies above the highest mode, 8. The three good entries before it are not set
         // either, so the modes of all counted entries are checked before the first call.
         return SetposGroupIec(List({{kDrive, 1, 1.0}, {kLogGeb, 1, 2.0}, {kSumEnc, 1, 3.0}, {kDrive, 9, 4.0}}), 4);
       },
       -2, {}},
      {"SetposGroup mode -1 in entry 1",
       [](World&) { return CL_Setpos::SetposGroup(List({{kDrive, 1, 1.0}, {kLogGeb, -1, 2.0}}), 2); }, -2, {}},
      // An IEC program hears of an address that names nothing; nothing of
      // its group is set.
      {"SetposGroup entry 1 names nothing",
       [](World&) {
         return CL_Setpos::SetposGroup(List({{kDrive, 1, 1.0}, {kNoLogGeb, 1, 2.0}, {kSumEnc, 1, 3.0}}), 3);
       },
       -1, {}},
      // Entries beyond the count are neither checked nor set.
      {"SetposGroup three entries",
       [](World&) {
         return CL_Setpos::SetposGroup(
             List({{kDrive, 1, 1.0}, {kLogGeb, 2, 2.0}, {kSumEnc, 5, 3.0}, {kDrive, 9, 4.0}}), 3);
       },
       0,
       {"drive.SetPosAbs(1)", "Cycle2", "logGeb.SetPosRel(2)", "Cycle2", "sumEnc.SetPosAbsPhase(3)", "Cycle2",
        "|"}},
      {"group set, every mode",
       [](World&) {
         // The job is prepared and set as two separate steps, as a cam does it. The 0 returned
         // below is the case's own; what counts here is the log.
         tSETPOS_JOB_LIST st = AllModes();
         CL_Setpos::SetposGroupSet(&st, false);
         return 0;
       },
       0,
       {"drive.SetPosAbs(11)", "Cycle2", "drive.SetPosRel(12)", "Cycle2", "drive.SetPosAbs(13)",
        "drive.SetPosAbsVirtuell(0)", "Cycle2", "drive.SetPosRel(14)", "drive.SetPosAbsVirtuell(0)", "Cycle2",
        "drive.SetPosAbsPhase(15)", "Cycle2", "drive.SetPosRelPhase(16)", "Cycle2", "drive.SetPosAbsCoupling(17)",
        "Cycle2", "drive.SetPosRelCoupling(18)", "Cycle2", "|"}},
      // Reverse mode turns only the shifts of the actual position round.
      {"group set, reverse mode",
       [](World&) {
         // Compared with the case above only modes 2 and 4 change: 12 becomes -12 and 14 becomes
         // -14. The relative phase and coupling shifts keep their sign, 16 and 18.
         tSETPOS_JOB_LIST st = AllModes();
         CL_Setpos::SetposGroupSet(&st, true);
         return 0;
       },
       0,
       {"drive.SetPosAbs(11)", "Cycle2", "drive.SetPosRel(-12)", "Cycle2", "drive.SetPosAbs(13)",
        "drive.SetPosAbsVirtuell(0)", "Cycle2", "drive.SetPosRel(-14)", "drive.SetPosAbsVirtuell(0)", "Cycle2",
        "drive.SetPosAbsPhase(15)", "Cycle2", "drive.SetPosRelPhase(16)", "Cycle2", "drive.SetPosAbsCoupling(17)",
        "Cycle2", "drive.SetPosRelCoupling(18)", "Cycle2", "|"}},
      {"type 0x70, instance 5", [](World&) { return CL_Setpos::Setpos1({0x8070, 5, 0}, SETPOS_ABS, 7.0); }, 0,
       {"sync.SetPosAbs(7)", "Cycle2", "|"}},
      {"type 0x70 without output",
       [](World&) {
         // World has just linked the output; the next World sets the pointer again.
         s_pSyncOut = nullptr;
         return CL_Setpos::Setpos1({0x8070, 0, 0}, SETPOS_ABS, 7.0);
       },
       -1, {}},
      {"SetEncoderInit",
       [](World&) {
         // Starts with values other than the expected ones, so that each field shows it was really
         // written.
         __SetposInfo st{kDrive, SETPOS_REL, 3.5};
         const int32_t l = CL_Setpos::SetEncoderInit(st, true);
         EXPECT_EQ(st.stEncoderId.ulModuleType, 0xFFFFFFFFu);
         EXPECT_EQ(st.stEncoderId.ulInstance, 0xFFFFFFFFu);
         EXPECT_EQ(st.stEncoderId.ulParameterId, 0xFFFFFFFFu);
         EXPECT_EQ(st.SetPosMode, 0);
         EXPECT_EQ(st.Value, 0.0);
         return l;
       },
       1, {}},
  };
  for (const Case& c : aCases) {
    // Each case gets its own task and World, so neither a waiting task nor a log entry carries
    // over to the next case.
    host::runInTaskFn([&] {
      World w;
      EXPECT_EQ(c.fn(w), c.lResult) << c.pcName;
      // Let the other task run if it was woken.
      taskDelay(0);
      EXPECT_EQ(s_log, c.vLog) << c.pcName;
      // These calls tell a refusal through their result alone; no diagnosis message goes with it.
      EXPECT_TRUE(w.Messages().empty()) << c.pcName;
    });
  }
}

// A cam's list whose entry 1 names nothing: the other entries are set (a
// cam start must not fail) and the missing one is reported.
TEST(Setpos, GroupSetReportsAnEntryWithoutObjectAndSetsTheOthers) {
  host::runInTaskFn([] {
    World w;
    __EncoderList st = List({{kDrive, 1, 1.0}, {kNoLogGeb, 1, 2.0}, {kSumEnc, 2, 3.0}});
    tSETPOS_JOB_LIST stJob{};
    // Preparation succeeds although entry 1 names nothing and leaves its device null. SetposGroup,
    // in contrast, answers -1 to such a list.
    ASSERT_EQ(CL_Setpos::SetposGroupPrep(&st, 3, &stJob), 0);
    EXPECT_EQ(stJob.pDevice[1], nullptr);
    CL_Setpos::SetposGroupSet(&stJob, false);
    taskDelay(0);
    // The two Cycle2 in a row show that the sum cycle also runs for the entry without object. The
    // "|" at the end shows that the missing entry does not end the lock early.
    EXPECT_EQ(s_log, (std::vector<std::string>{"drive.SetPosAbs(1)", "Cycle2", "Cycle2", "sumEnc.SetPosRel(3)",
                                               "Cycle2", "|"}));
    const std::vector<S_DiagMessage> v = w.Messages();
    // Has to hold before v[0] is read below.
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].lCode, 307);
    EXPECT_STREQ(v[0].acText, "CL_Setpos::SetposGroupSet pDevice[1] =0");
    EXPECT_EQ(v[0].eMsgType, 2u);
    EXPECT_EQ(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(v[0].stSource), 0);
  });
}

// A refused preparation leaves the job it was given as it was.
TEST(Setpos, RefusedPreparationKeepsTheJob) {
  host::runInTaskFn([] {
    World w;
    __EncoderList st = List({{kDrive, 1, 1.0}, {kLogGeb, 2, 2.0}});
    tSETPOS_JOB_LIST stJob{};
    ASSERT_EQ(CL_Setpos::SetposGroupPrep(&st, 2, &stJob), 0);
    // Entry 0 is valid on purpose: a preparation that stored entries while checking them would
    // already have put the sum encoder and 5.0 into the job before it met mode -3.
    __EncoderList stBad = List({{kSumEnc, 1, 5.0}, {kDrive, -3, 6.0}});
    EXPECT_EQ(CL_Setpos::SetposGroupPrep(&stBad, 2, &stJob), -2);
    EXPECT_EQ(CL_Setpos::SetposGroupPrep(&stBad, 0, &stJob), -3);
    // Still the count of the first preparation, after one refusal for the mode and one for the
    // count.
    EXPECT_EQ(stJob.lCount, 2);
    EXPECT_EQ(stJob.pDevice[0], &s_drive);
    EXPECT_EQ(stJob.pDevice[1], &s_logGeb);
    EXPECT_EQ(stJob.Mode[1], SETPOS_REL);
    EXPECT_EQ(stJob.Value[1], 2.0);
  });
}

// A real drive: its reference and actual positions become the value, and
// the shell reads its position through the same lookup.
TEST(Setpos, SetsARealDriveAndTheShellReadsIt) {
  host::runInTaskFn([] {
    // Static, because the lookup below must convert to a plain function pointer and so cannot
    // capture locals. They are set anew on each run.
    static drivetest::TestAxis* s_pAxis;
    static drivetest::TestDrive* s_pDrive;
    drivetest::TestAxis axis;
    drivetest::TestDrive drive(&axis);
    axis.m_pDriveOrim = &drive;
    s_pAxis = &axis;
    s_pDrive = &drive;
    CL_Setpos::m_pfnAxisDriveFind = [](int32_t l) -> CL_SetposBasis* {
      return l == s_pAxis->GibLogAdr() ? s_pDrive : nullptr;
    };
    const S_LogicalAddress st = CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(drivetest::kLogAdr);
    *drive.GetRefPositionRef() = 3.0;
    // The reference goes from 3 to 100, a shift of 97. The actual position gets the same shift, so
    // the distance of 3 between the two remains.
    EXPECT_EQ(CL_Setpos::Setpos1(st, SETPOS_ABS, 100.0), 0);
    EXPECT_EQ(*drive.GetRefPositionRef(), 100.0);
    // The actual position moves with it: the following error stays.
    EXPECT_EQ(*drive.GetPositionRef(), 97.0);
    // A value the drive does not have, so that a target left untouched can be told from one that
    // was written.
    double d = -1.0;
    EXPECT_EQ(ShowSetpos(st.ulModuleType, st.ulInstance, st.ulParameterId, &d), 0);
    EXPECT_EQ(d, drive.GetPositionData());
    d = -1.0;
    EXPECT_EQ(ShowSetpos(0x8041, 0, 0, &d), -1);
    EXPECT_EQ(d, -1.0);
    // A null target is refused with -1 even though the address names the drive.
    EXPECT_EQ(ShowSetpos(st.ulModuleType, st.ulInstance, st.ulParameterId, nullptr), -1);
    // The lookup points to the local axis and drive, which end with this function.
    CL_Setpos::m_pfnAxisDriveFind = nullptr;
  });
}

// The debug lines, to the letter, only while switched on.
TEST(Setpos, DebugLinesWhileSwitchedOn) {
  host::runInTaskFn([] {
    World w;
    MSG_Q_ID pSaved = CL_GlobalDebug::m_pMsgQueue;
    // The group call below writes 46 lines before any is read, so the queue must hold them all.
    MSG_Q_ID pQueue = msgQCreate(128, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
    ASSERT_NE(pQueue, nullptr);
    CL_GlobalDebug::m_pMsgQueue = pQueue;
    // Empties the queue, so each call returns just the lines written since the one before.
    auto lines = [&] {
      std::string s;
      S_GlobalDebugMsg msg;
      while (msgQReceive(pQueue, reinterpret_cast<char*>(&msg), sizeof msg, NO_WAIT) == static_cast<int>(sizeof msg))
        s += msg.acText;
      return s;
    };
    EXPECT_EQ(SetposDebugOn(), 0);
    // Switching on raises the level to 255, switching off brings it back to 0.
    EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(77, 1), 255);
    CL_Setpos::Setpos1(kDrive, SETPOS_NONE, 0.0);
    EXPECT_EQ(lines(), "Setpos1\n");
    __SetposInfo stInfo{};
    CL_Setpos::SetEncoderInit(stInfo, false);
    EXPECT_EQ(lines(), "CL_Setpos::SetEncoderInit bRetain = false\n");

    // One counted entry in a list of eight: the list is printed in full, while the preparation
    // prints just the counted entry.
    __EncoderList st = List({{kLogGeb, 2, 1.5}});
    EXPECT_EQ(CL_Setpos::SetposGroup(st, 1), 0);
    std::string sExpected =
        "CL_Setpos::SetposGroup\n"
        "EncoderList.Encoder[0].stEncoderId.ulModuleType 0x800d\n"
        "EncoderList.Encoder[0].stEncoderId.ulInstance 0x0\n"
        "EncoderList.Encoder[0].stEncoderId.ulParameterId 0x0\n"
        "EncoderList.Encoder[0].SetPosMode 0x2\n"
        "EncoderList.Encoder[0].Value 1.500000\n";
    // Entries 1 to 7 were zeroed by List. Their five lines take 231 characters, which fits the
    // buffer.
    for (int i = 1; i < 8; i++) {
      char ac[400];
      snprintf(ac, sizeof ac,
               "EncoderList.Encoder[%d].stEncoderId.ulModuleType 0x0\n"
               "EncoderList.Encoder[%d].stEncoderId.ulInstance 0x0\n"
               "EncoderList.Encoder[%d].stEncoderId.ulParameterId 0x0\n"
               "EncoderList.Encoder[%d].SetPosMode 0x0\n"
               "EncoderList.Encoder[%d].Value 0.000000\n",
               i, i, i, i, i);
      sExpected += ac;
    }
    // The order of the lines follows the call: first the list, then the preparation, then the
    // setting. Spelling and spaces are part of the comparison.
    sExpected +=
        "CL_Setpos::SetposGroupPrep   lDeciveCount = 1\n"
        "CL_Setpos::SetposGroupPrep   Mode[0] = 2\n"
        "CL_Setpos::SetposGroupPrep   Value[0] = 1.500000\n"
        "CL_Setpos::SetposGroupPrep   stEncoderId[0]:ulModuleType = 0x800d, ulInstance = 0x0, ulParameterId = 0x0\n"
        "CL_Setpos::SetposGroupSet(tSETPOS_JOB_LIST* ..., bReverseMode=false\n";
    EXPECT_EQ(lines(), sExpected);

    EXPECT_EQ(SetposDebugOff(), 0);
    EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(77, 1), 0);
    EXPECT_FALSE(CL_GlobalDebug::GetGlobalDebug());
    // The same calls as above, now expected to leave the queue empty.
    CL_Setpos::Setpos1(kDrive, SETPOS_NONE, 0.0);
    EXPECT_EQ(CL_Setpos::SetposGroup(st, 1), 0);
    EXPECT_EQ(lines(), "");
    // The former queue is put back before this one is deleted, so that the global pointer does not
    // name a deleted queue.
    CL_GlobalDebug::m_pMsgQueue = pSaved;
    msgQDelete(pQueue);
  });
}

}  // namespace
