// The extended diagnosis of drives and power supplies against scripted
// drives on the test master's ring: what it reads and writes on the drive,
// when it makes no transfer at all, how a failed read leaves the saved
// trace, and the extended-diagnosis file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SercosScriptedRing.h"
#include "SercosSlaveExtDiag.h"
#include "card.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

using namespace slavetest;

namespace {

using Trace = CL_SercosSlaveExtDiag::tTrace;
using Entry = CL_SercosSlaveExtDiag::tTraceEntry;

// The entry the scripted drive delivers as its lIndex-th trace entry.
Entry Expected(int lIndex) {
  const std::vector<uint16_t> w = CL_SercosScriptedDrive::TraceEntry(lIndex);
  Entry e{};
  e.TimeStamp = static_cast<uint32_t>(w[0]) | static_cast<uint32_t>(w[1]) << 16;
  e.Reg04 = w[2];
  e.Reg05 = w[3];
  e.MDT_Head1 = w[4];
  e.MDT_NERR = w[5];
  e.CntRDIST = w[6];
  e.CntRERR = w[7];
  return e;
}

bool Same(const Entry& a, const Entry& b) { return memcmp(&a, &b, sizeof a) == 0; }

std::string ReadFile(const std::string& sPath) {
  std::ifstream f(sPath, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class SercosExtDiag : public ScriptedRing {
 protected:
  // A drive slave with firmware lVersion, device type lDeviceType and a
  // trace of lEntries entries, with its extended diagnosis.
  CL_SercosSlave& AddDiagDrive(uint32_t ulAddress, int32_t lIndex, int32_t lVersion, int32_t lDeviceType,
                               int lEntries) {
    CL_SercosSlave& s = AddDrive(ulAddress, lIndex);
    s.m_lFWVersion = lVersion;
    s.m_eDeviceType = lDeviceType;
    s.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    m_drives.back()->HoldDiagnosisTrace(lEntries);
    m_diags.push_back(std::make_unique<CL_SercosSlaveExtDiag>(&s));
    return s;
  }
  CL_SercosSlaveExtDiag& Diag(size_t i = 0) { return *m_diags[i]; }
  // Runs fn in a task of its own while the ring cycles.
  int32_t OnTheRing(std::function<int32_t()> fn) {
    Requester r{std::move(fn)};
    r.Spawn();
    EXPECT_TRUE(CycleUntil(r.bDone));
    return r.lResult;
  }
  Trace Saved(CL_SercosSlaveExtDiag& d) {
    Trace t{};
    d.SaveTraceCopy(d.m_SaveTrace, t);
    return t;
  }
  std::vector<std::vector<uint16_t>> Commands(size_t i = 0) {
    std::vector<std::vector<uint16_t>> v;
    for (const CL_SercosScriptedDrive::Write& w : Drive(i).Writes())
      if (w.uwIDN == CL_SercosScriptedDrive::kIdnTraceCommand) v.push_back(w.auwWords);
    return v;
  }
  void TearDown() override {
    InTask([this] { m_diags.clear(); });
    ScriptedRing::TearDown();
  }

  std::vector<std::unique_ptr<CL_SercosSlaveExtDiag>> m_diags;
};

TEST_F(SercosExtDiag, LoadReadsTenOfTwentyFiveEntriesBetweenTheTwoCommands) {
  InTask([this] {
    AddDiagDrive(5, 1, 2420, 1, 25);
    EXPECT_FALSE(Saved(Diag()).bValid) << "nothing loaded yet";
    EXPECT_EQ(OnTheRing([this] { return Diag().Load(); }), 0);
    const Trace t = Saved(Diag());
    EXPECT_TRUE(t.bValid);
    EXPECT_EQ(t.uwEntries, 10);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(Same(t.aEntries[i], Expected(i))) << i;
    EXPECT_EQ(Drive().Selections(CL_SercosScriptedDrive::kIdnTraceEntry), 10);
    EXPECT_EQ(Commands(), (std::vector<std::vector<uint16_t>>{{0}, {5}}));
    EXPECT_EQ(t.uwRDISTCounter, 11);
    EXPECT_EQ(t.uwFIBBRCounter, 12);
    EXPECT_EQ(t.uwMSTEarlyCounter, 13);
    EXPECT_EQ(t.uwMSTLateCounter, 14);
    EXPECT_EQ(t.uwRERRCounter, 15);

    // The counters as parameters: each into its member and, 16 bits wide as
    // the parameter is, out; the word behind it stays.
    using Read = int32_t (CL_SercosSlaveExtDiag::*)(void*);
    const struct {
      Read pfn;
      uint16_t CL_SercosSlaveExtDiag::*pMember;
      uint32_t ulValue;
    } counters[] = {
        {&CL_SercosSlaveExtDiag::ReadRDISTCounter, &CL_SercosSlaveExtDiag::m_uwRDISTCounter, 11},
        {&CL_SercosSlaveExtDiag::ReadFIBBRCounter, &CL_SercosSlaveExtDiag::m_uwFIBBRCounter, 12},
        {&CL_SercosSlaveExtDiag::ReadMSTEarlyCounter, &CL_SercosSlaveExtDiag::m_uwMSTEarlyCounter, 13},
        {&CL_SercosSlaveExtDiag::ReadMSTLateCounter, &CL_SercosSlaveExtDiag::m_uwMSTLateCounter, 14},
        {&CL_SercosSlaveExtDiag::ReadRERRCounter, &CL_SercosSlaveExtDiag::m_uwRERRCounter, 15},
        {&CL_SercosSlaveExtDiag::ReadRDISTCounterS, &CL_SercosSlaveExtDiag::m_uwRDISTCounterS, 16},
        {&CL_SercosSlaveExtDiag::ReadFIBBRCounterS, &CL_SercosSlaveExtDiag::m_uwFIBBRCounterS, 17},
    };
    for (const auto& c : counters) {
      uint16_t auwOut[2] = {0xFFFF, 0xFFFF};
      EXPECT_EQ(OnTheRing([&] { return (Diag().*c.pfn)(auwOut); }), 0);
      EXPECT_EQ(auwOut[0], c.ulValue);
      EXPECT_EQ(auwOut[1], 0xFFFF);
      EXPECT_EQ(Diag().*c.pMember, c.ulValue);
    }
  });
}

// Only firmware that knows the parameters is asked: transfers for 1630 ..
// 999999, the two S counters only from 2420 on.
TEST_F(SercosExtDiag, FirmwareOutsideTheRangeIsNeverAsked) {
  InTask([this] {
    AddDiagDrive(5, 1, 0, 1, 3);
    const struct {
      int32_t lVersion;
      bool bTransfers;
      bool bCountersS;
    } cases[] = {{1629, false, false},   {1630, true, false},    {2419, true, false},
                 {2420, true, true},     {999999, true, true},   {1000000, false, false}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.lVersion);
      m_pList->Examine(0)->m_lFWVersion = c.lVersion;
      Drive().ClearLog();
      uint16_t uwOut = 0xFFFF;
      EXPECT_EQ(OnTheRing([&] { return Diag().ReadRDISTCounter(&uwOut); }), 0);
      EXPECT_EQ(uwOut, c.bTransfers ? 11u : 0u);
      EXPECT_EQ(OnTheRing([&] { return Diag().ReadRDISTCounterS(&uwOut); }), 0);
      EXPECT_EQ(uwOut, c.bCountersS ? 16u : 0u);
      EXPECT_EQ(OnTheRing([&] { return Diag().ReadFIBBRCounterS(&uwOut); }), 0);
      EXPECT_EQ(Diag().m_uwFIBBRCounterS, c.bCountersS ? 17 : 0);
      EXPECT_EQ(OnTheRing([&] { return Diag().Load(); }), 0);
      const Trace t = Saved(Diag());
      EXPECT_TRUE(t.bValid);
      EXPECT_EQ(t.uwEntries, c.bTransfers ? 3 : 0);
      EXPECT_EQ(t.uwRERRCounter, c.bTransfers ? 15 : 0);
      if (!c.bTransfers) {
        EXPECT_TRUE(Drive().Requests().empty());
      }
    }
  });
}

TEST_F(SercosExtDiag, AnInactiveSlaveGetsAnInvalidTraceThatIsNeverWritten) {
  InTask([this] {
    CL_SercosSlave& s = AddDiagDrive(5, 1, 2420, 1, 3);
    EXPECT_EQ(OnTheRing([this] { return Diag().Load(); }), 0);
    ASSERT_TRUE(Saved(Diag()).bValid);
    s.SetSlaveType(CL_SercosSlave::SLAVETYPE_INACTIVE);
    Drive().ClearLog();
    EXPECT_EQ(OnTheRing([this] { return Diag().Load(); }), 0);
    EXPECT_FALSE(Saved(Diag()).bValid);
    EXPECT_EQ(Saved(Diag()).uwEntries, 0) << "the whole trace is replaced";
    EXPECT_TRUE(Drive().Requests().empty());
    FILE* pFile = tmpfile();
    ASSERT_NE(pFile, nullptr);
    bool bWritten = true;
    EXPECT_EQ(Diag().Save(pFile, bWritten), 0);
    EXPECT_FALSE(bWritten);
    EXPECT_EQ(ftell(pFile), 0);
    fclose(pFile);
  });
}

TEST_F(SercosExtDiag, AFailedEntryKeepsWhatWasReadAndReportsTheError) {
  InTask([this] {
    AddDiagDrive(5, 1, 2420, 1, 5);
    Drive().FailSelection(CL_SercosScriptedDrive::kIdnTraceEntry, 3, 0x1001);
    DebugLines dbg;
    CL_GlobalDebug::SetModuleLevel(5, 17, 2);
    EXPECT_EQ(OnTheRing([this] { return Diag().Load(); }), -436);
    EXPECT_TRUE(dbg.Has("slave=5 lError=-436"));
    CL_GlobalDebug::SetModuleLevel(5, 17, 0);
    const Trace t = Saved(Diag());
    EXPECT_TRUE(t.bValid);
    EXPECT_EQ(t.uwEntries, 5);
    EXPECT_TRUE(Same(t.aEntries[0], Expected(0)));
    EXPECT_TRUE(Same(t.aEntries[1], Expected(1)));
    for (int i = 2; i < 10; ++i) EXPECT_TRUE(Same(t.aEntries[i], Entry{})) << i;
    EXPECT_EQ(t.uwRDISTCounter + t.uwFIBBRCounter + t.uwMSTEarlyCounter + t.uwMSTLateCounter + t.uwRERRCounter, 0);
    EXPECT_EQ(Commands(), (std::vector<std::vector<uint16_t>>{{0}})) << "the read is not closed by command 5";
    // Written with the reported count, the entries not read as zeros.
    FILE* pFile = tmpfile();
    ASSERT_NE(pFile, nullptr);
    bool bWritten = false;
    EXPECT_EQ(Diag().Save(pFile, bWritten), 0);
    EXPECT_TRUE(bWritten);
    rewind(pFile);
    std::string sText;
    for (int c = fgetc(pFile); c != EOF; c = fgetc(pFile)) sText += static_cast<char>(c);
    fclose(pFile);
    EXPECT_NE(sText.find("Entries=\"5\" CntRDIST=\"0\""), std::string::npos);
    size_t n = 0;
    for (size_t at = sText.find("<SSED_ENTRY"); at != std::string::npos; at = sText.find("<SSED_ENTRY", at + 1)) ++n;
    EXPECT_EQ(n, 5u);
    EXPECT_NE(sText.find("TimeStamp=\"0\"  Reg04=\"0x0000\""), std::string::npos);
    // A failed counter read: the member and the output hold 0.
    Drive().FailSelection(CL_SercosScriptedDrive::kIdnRERR, 1, 0x1001);
    uint32_t ulOut = 7;
    EXPECT_EQ(OnTheRing([&] { return Diag().ReadRERRCounter(&ulOut); }), 0);
    EXPECT_EQ(ulOut, 0u);
  });
}

// A drive that never answers holds a read for one second (the clock rate
// in ticks), enlarged by the engine's longest busy wait; the value is 0.
TEST_F(SercosExtDiag, ADriveThatNeverAnswersCostsOneSecond) {
  InTask([this] {
    AddDiagDrive(5, 1, 2420, 1, 0);
    uint16_t uwValue = 0xFFFF;
    Requester r{[&] { return Diag().ReadDiagTraceWordParameter(CL_SercosSlaveExtDiag::IDN_RERR, &uwValue); }};
    r.Spawn();
    const uint64_t ullTicks = static_cast<uint64_t>(sysClkRateGet()) + static_cast<uint64_t>(sysClkRateGet()) / 10;
    host::vclockAdvance(ullTicks - 1);
    EXPECT_FALSE(r.bDone);
    host::vclockAdvance(2);
    ASSERT_TRUE(r.bDone);
    EXPECT_EQ(r.lResult, CL_SercosSlave::ERR_TIMEOUT);
    EXPECT_EQ(uwValue, 0);
  });
}

// The file of the Sercos II application: one element per drive or power
// supply with a valid trace, in registry order.
TEST_F(SercosExtDiag, TheFileMatchesItsGoldenCopy) {
  char acDir[] = "/tmp/ssedXXXXXX";
  ASSERT_NE(mkdtemp(acDir), nullptr);
  ASSERT_TRUE(host::cardSetRoot(acDir));
  InTask([this] {
    AddDiagDrive(5, 1, 2420, 1, 2);     // drive with two entries
    AddDiagDrive(6, 2, 2420, 4, 2);     // another device type: skipped
    AddDiagDrive(7, 3, 1629, 3, 2);     // power supply, old firmware: no entries
    CL_SercosSlave& d = AddDiagDrive(8, 4, 2420, 5, 2);  // not active: invalid trace
    d.SetSlaveType(CL_SercosSlave::SLAVETYPE_INACTIVE);
    AddDiagDrive(9, 5, 2420, 2, 0);     // drive without entries
    for (size_t i = 0; i < m_diags.size(); ++i) EXPECT_EQ(OnTheRing([&] { return Diag(i).Load(); }), 0);
    int lBefore = 0;
    taskPriorityGet(0, &lBefore);
    EXPECT_EQ(m_pMaster->App().SlaveExtDiagSave("ide0:/SSED.xml"), 0);
    int lAfter = 0;
    taskPriorityGet(0, &lAfter);
    EXPECT_EQ(lAfter, lBefore);
    EXPECT_EQ(m_pMaster->App().SlaveExtDiagSave("ide0:/missing/SSED.xml"), CL_SercosApp::kErrFile);
  });
  const std::string sGot = ReadFile(std::string(acDir) + "/SSED.xml");
  const std::string sGolden = ReadFile(SERCOS_TEST_DATA "/SlaveExtDiag.xml");
  ASSERT_FALSE(sGolden.empty());
  EXPECT_EQ(sGot, sGolden);
  std::remove((std::string(acDir) + "/SSED.xml").c_str());
  rmdir(acDir);
}

}  // namespace
