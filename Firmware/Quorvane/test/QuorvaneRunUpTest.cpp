// The whole image in process on the virtual clock: the boot as the start
// hook spawns it, on a card with the runtime's components, the builder's
// ring example with four generic axes as boot project and a simulated
// ring of four drives. The bus runs up by itself; with their controllers
// enabled the axes' references ramp, and the drives' feedback follows.
#include <gtest/gtest.h>

// The firmware before the runtime's result macros.
#include "AxisCtrl.h"
#include "AxisSercDrv.h"
#include "AxisSm.h"
#include "DriveSercDrv.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Board.h"
#include "CmpOrimBase.h"
#include "CMMain.h"
#include "Logger.h"
#include "QuorvaneStart.h"
#include "Rtp.h"
#include "Sercos3.h"
#include "Sercos3App.h"
#include "Sercos3CaptureCheck.h"
#include "Sercos3InProcessRing.h"
#include "Sercos3RingCard.h"
#include "SimSercos3Bus.h"
#include "bootLine.h"
#include "card.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDrives = 4;
constexpr int32_t kStep = 100;  // command increments per cycle
constexpr int kRampCycles = 200;
constexpr int kHoldCycles = 300;

volatile uint32_t s_ulLed = 0;

CL_AxisSercDrv* Axis(int i) {
  S_LogicalAddress st{0x8066, static_cast<uint32_t>(i), 0};
  return dynamic_cast<CL_AxisSercDrv*>(CL_CmpOrimBase::GetInstanzFromLogAddr(st, false));
}

// Where a value of a drive sits in the telegrams, as the master placed the
// drive's connections: the connection of that direction (an MDT one has
// bit 11 of its telegram assignment set) whose list holds the IDN, after
// the connection's control word and the values listed before it.
struct ValuePlace {
  bool bFound = false;
  unsigned uTelegram = 0;
  size_t ulBase = 0;    // the connection's control word
  size_t ulOffset = 0;  // the value
  size_t ulBytes = 0;
};

ValuePlace PlaceOf(uint16_t usAddress, bool bMdt, uint32_t ulIdn, SimSercos3Slave* pSim) {
  ValuePlace place;
  const QSMD_INSTANCE& inst = g_pSercos3->m_QSMD_Instance;
  const uint16_t n = std::min(inst.rQSMD_DeviceList.usNumConfigDevs, QSMD_MAX_SLAVES);
  for (uint16_t s = 0; s < n; s++) {
    if (inst.rQSMD_DeviceList.rConfigSlaveList.ausData[s] != usAddress) continue;
    const QSMD_SLAVE_CONFIG& sc = inst.rConfiguration.arSlaveConfig[s];
    for (uint16_t k = 0; k < std::min(sc.usNumConnections, QSMD_MAX_CONN_PER_SLAVE); k++) {
      const QSMD_CONNECTION& c = sc.arConnection[k];
      if (((c.usTelAssignment & 0x800) != 0) != bMdt) continue;
      size_t ulAt = (c.usTelAssignment & 0x7FFu) + 2;
      const size_t ulIdns = std::min<size_t>(c.usConfigListActLength / 4u, QSMD_MAX_CONN_IDNS);
      for (size_t i = 0; i < ulIdns; i++) {
        const size_t ulBytes = pSim->idnData(c.aulConfigList[i]).size();
        if (c.aulConfigList[i] == ulIdn) {
          place = {true, (c.usTelAssignment >> 12) & 3u, c.usTelAssignment & 0x7FFu, ulAt, ulBytes};
          return place;
        }
        ulAt += ulBytes;
      }
    }
  }
  return place;
}

struct SaveJob {
  volatile bool bDone = false;
  volatile int lResult = -1;
};

int SaveLog(SaveJob* p) {
  p->lResult = MsgLogSave(const_cast<char*>("S3APP"), 0);
  p->bDone = true;
  return 0;
}

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(QuorvaneRunUp, ARingOfFourRunsUpAndItsDrivesFollowTheirCommands) {
  if (host::kernelClockMode() != host::ClockMode::Virtual) { GTEST_SKIP() << "virtual clock only"; }
  sercos3test::InProcessRing ring;
  ASSERT_NO_FATAL_FAILURE(sercos3test::PrepareInProcessRing(kDrives, &ring));
  const std::string& sWork = ring.sWork;
  const std::string& sCard = ring.sCard;
  // The front panel's LED word: a word of the test's.
  CL_Sercos3App::m_pulLedRegister = &s_ulLed;

  const ULONG ulRunUpTicks = sercos3test::BootToPhase4();
  const int lRate = sysClkRateGet();
  ASSERT_TRUE(sercos3test::RunningInPhase4()) << "after " << ulRunUpTicks << " ticks";
  EXPECT_LE(ulRunUpTicks, 30u * static_cast<ULONG>(lRate));
  ASSERT_NE(g_pSercos3, nullptr);
  EXPECT_EQ(g_pSercos3->m_QSMD_Instance.usQSMD_Topology, QSMD_TOPOLOGY_RING);
  EXPECT_EQ((s_ulLed & CL_Sercos3App::kLedMask) >> CL_Sercos3App::kLedShift, 1u);

  // The diagnosis task, which hands the messages to the log, starts once
  // the runtime's start (and with it the first run-up) is over; the boot
  // gets there within a second of virtual time.
  host::runInTaskFn(
      [] {
        for (int i = 0; i < 4000 && taskNameToId(const_cast<char*>("TskDiag")) == TASK_ID_ERROR; i++)
          host::vclockAdvance(1);
        host::vclockAdvance(40);
      },
      255);
  ASSERT_NE(taskNameToId(const_cast<char*>("TskDiag")), TASK_ID_ERROR);
  // The master's steps in the message log, in their order. The save
  // paces its writes on the clock: a task of its own saves while the
  // clock moves.
  SaveJob save;
  host::runInTaskFn(
      [&] {
        taskSpawn(const_cast<char*>("TskSaveLog"), 200, 0, 20000, reinterpret_cast<FUNCPTR>(SaveLog),
                  reinterpret_cast<_Vx_usr_arg_t>(&save), 0, 0, 0, 0, 0, 0, 0, 0, 0);
        for (int i = 0; i < 40000 && !save.bDone; i++) host::vclockAdvance(1);
      },
      255);
  ASSERT_TRUE(save.bDone);
  EXPECT_EQ(save.lResult, 0);
  const std::string sLog = Text(sCard + "/S3APP.MEL");
  size_t at = 0;
  for (const std::string& x : {std::string("CP0"), "CP1/scan=" + std::to_string(kDrives),
                               "CP2/use=" + std::to_string(kDrives), std::string("CP3/1 ms"), std::string("CP4")}) {
    const size_t found = sLog.find(x, at);
    EXPECT_NE(found, std::string::npos) << x << " after offset " << at << "\n" << sLog;
    if (found != std::string::npos) at = found + x.size();
  }

  // Every drive's command ramps by a fixed step per cycle, then stays; its
  // feedback follows with the drive model's lag and settles.
  auto* pBus = Board::current()->chip<SimSercos3Bus>("Sercos III bus");
  ASSERT_NE(pBus, nullptr);
  ASSERT_EQ(pBus->slaveCount(), static_cast<size_t>(kDrives));
  std::vector<CL_AxisSercDrv*> vAxes;
  for (int i = 0; i < kDrives; i++) {
    vAxes.push_back(Axis(i));
    ASSERT_NE(vAxes.back(), nullptr) << i;
  }
  // With the controller enabled the axes stand where their drives stood
  // (state 3) and nothing but the test moves their references.
  host::runInTaskFn(
      [&] {
        const uint8_t ucOn = 1;
        for (CL_AxisSercDrv* a : vAxes) a->GetAxisCtrlRef()->SetControllerEnableSet(const_cast<uint8_t*>(&ucOn));
        for (int c = 0; c < 2000; c++) {
          if (std::all_of(vAxes.begin(), vAxes.end(), [](CL_AxisSercDrv* a) { return a->m_pAxisSm->m_eState == 3; }))
            break;
          host::vclockAdvance(static_cast<ULONG>(lRate / 1000));
        }
      },
      255);
  for (CL_AxisSercDrv* a : vAxes) ASSERT_EQ(a->m_pAxisSm->m_eState, 3);
  std::vector<std::vector<int64_t>> vCmd(kDrives), vFb(kDrives);
  std::vector<int64_t> vBase(kDrives);
  for (int i = 0; i < kDrives; i++)
    vBase[static_cast<size_t>(i)] = pBus->slave(static_cast<size_t>(i))->idnValue(SimSercos3Slave::S(47));
  host::runInTaskFn(
      [&] {
        for (int c = 0; c < kRampCycles + kHoldCycles; c++) {
          // The axis's reference each cycle, as a generator sets it: the
          // command ramps from where the drive stood.
          for (int i = 0; i < kDrives; i++) {
            auto* d = static_cast<CL_DriveSercDrv*>(vAxes[static_cast<size_t>(i)]->m_pDriveOrim);
            const int64_t llCmd = vBase[static_cast<size_t>(i)] + kStep * std::min(c + 1, kRampCycles);
            d->SetMasterRefPos(static_cast<double>(llCmd) * d->m_dUnitsPerIncrDirection - d->m_dRefOffset);
          }
          host::vclockAdvance(static_cast<ULONG>(lRate / 1000));
          for (int i = 0; i < kDrives; i++) {
            vCmd[static_cast<size_t>(i)].push_back(pBus->slave(static_cast<size_t>(i))->idnValue(SimSercos3Slave::S(47)));
            vFb[static_cast<size_t>(i)].push_back(pBus->slave(static_cast<size_t>(i))->idnValue(SimSercos3Slave::S(51)));
          }
        }
      },
      255);
  for (int i = 0; i < kDrives; i++) {
    SCOPED_TRACE("drive " + std::to_string(i + 1));
    const int64_t llFinal = vBase[static_cast<size_t>(i)] + static_cast<int64_t>(kStep) * kRampCycles;
    const std::vector<int64_t>& cmd = vCmd[static_cast<size_t>(i)];
    const std::vector<int64_t>& fb = vFb[static_cast<size_t>(i)];
    int nSteps = 0;
    for (size_t c = 1; c < cmd.size(); c++) {
      EXPECT_GE(cmd[c], cmd[c - 1]) << c;
      if (cmd[c] - cmd[c - 1] == kStep) nSteps++;
    }
    // One step a cycle, the first cycle or two aside.
    EXPECT_GE(nSteps, kRampCycles - 3);
    EXPECT_EQ(cmd.back(), llFinal);
    // Behind the command while it ramps, never ahead, closing in after.
    const size_t mid = kRampCycles - 1;
    EXPECT_LT(fb[mid], cmd[mid]);
    EXPECT_GT(fb[mid], cmd[mid] - 20 * kStep);
    for (size_t c = 1; c < fb.size(); c++) {
      EXPECT_GE(fb[c], fb[c - 1]) << c;
      EXPECT_LE(fb[c], cmd[c]) << c;
    }
    EXPECT_NEAR(static_cast<double>(fb.back()), static_cast<double>(llFinal), 1.0);
  }
  // Every cycle since phase 4 wrote its telegrams before its end: the
  // write check, armed at the change to phase 4, found no late write, and
  // the last cycle left time to spare.
  EXPECT_TRUE(g_pSercos3->m_bCycleWriteCheckArmed);
  EXPECT_FALSE(g_pSercos3->m_bWriteCheckErrorReported);
  EXPECT_EQ(sLog.find(";8507;"), std::string::npos) << sLog;
  ASSERT_NE(g_pRtp, nullptr);
  EXPECT_GT(g_pRtp->m_lZeitWriteReserve, 0);

  // The runtime's orderly end, as talo4's exit asks for it.
  host::runInTaskFn([] {
    for (int i = 0; i < 200 && taskNameToId(const_cast<char*>("MainLoop")) != TASK_ID_ERROR; i++) {
      PlcExit();
      host::vclockAdvance(4);
    }
  }, 255);
  CL_Sercos3App::m_pulLedRegister = nullptr;
  sercos3test::ExpectCaptureDissects(sCard + "/RING.PCAP");

  // On the wire: the phase-4 MDTs carry each drive's rising command at the
  // place of its MDT connection, the ATs that passed the drive its
  // feedback at the place of its AT connection (control word bit 0: valid).
  const std::vector<std::vector<uint8_t>> vFrames = sercos3test::CaptureFrames(sCard + "/RING.PCAP");
  ASSERT_FALSE(vFrames.empty());
  for (int i = 0; i < kDrives; i++) {
    SimSercos3Slave* pSim = pBus->slave(static_cast<size_t>(i));
    SCOPED_TRACE("drive at address " + std::to_string(pSim->address()));
    const int64_t llFinal = vBase[static_cast<size_t>(i)] + static_cast<int64_t>(kStep) * kRampCycles;
    const ValuePlace cmd = PlaceOf(pSim->address(), true, SimSercos3Slave::S(47), pSim);
    const ValuePlace fb = PlaceOf(pSim->address(), false, SimSercos3Slave::S(51), pSim);
    ASSERT_TRUE(cmd.bFound && fb.bFound);
    ASSERT_EQ(cmd.ulBytes, 4u);
    ASSERT_EQ(fb.ulBytes, 4u);
    // In the order of the capture: the commands, and each feedback beside
    // the latest command sent before it.
    std::vector<int64_t> vWireCmd, vWireFb, vCmdBefore;
    for (const std::vector<uint8_t>& f : vFrames) {
      const sercos3test::CaptureTelegram t{&f};
      if (!t.IsSercos() || t.Phase() != 0x04) continue;
      int64_t ll = 0, llCtrl = 0;
      if (!t.IsAt() && t.Number() == cmd.uTelegram && t.Read(cmd.ulOffset, cmd.ulBytes, &ll)) {
        vWireCmd.push_back(ll);
      } else if (t.IsAt() && t.Number() == fb.uTelegram && t.Read(fb.ulBase, 2, &llCtrl) && (llCtrl & 1) != 0 &&
                 t.Read(fb.ulOffset, fb.ulBytes, &ll)) {
        vWireFb.push_back(ll);
        vCmdBefore.push_back(vWireCmd.empty() ? 0 : vWireCmd.back());
      }
    }
    ASSERT_FALSE(vWireCmd.empty());
    ASSERT_FALSE(vWireFb.empty());
    // The commands step up by the ramp's step and stop at its end.
    int nSteps = 0;
    for (size_t c = 1; c < vWireCmd.size(); c++) {
      ASSERT_GE(vWireCmd[c], vWireCmd[c - 1]) << c;
      if (vWireCmd[c] - vWireCmd[c - 1] == kStep) nSteps++;
      EXPECT_TRUE(vWireCmd[c] == vWireCmd[c - 1] || vWireCmd[c] - vWireCmd[c - 1] == kStep)
          << c << ": " << vWireCmd[c - 1] << " -> " << vWireCmd[c];
    }
    EXPECT_GE(nSteps, kRampCycles - 3);
    EXPECT_EQ(vWireCmd.back(), llFinal);
    // The feedback rises behind the command, never ahead of it, and ends
    // where the command stopped.
    size_t nRising = 0;
    bool bBehindAtTop = false;
    for (size_t c = 0; c < vWireFb.size(); c++) {
      EXPECT_LE(vWireFb[c], vCmdBefore[c]) << c;
      if (c > 0) {
        ASSERT_GE(vWireFb[c], vWireFb[c - 1]) << c;
        if (vWireFb[c] > vWireFb[c - 1]) nRising++;
      }
      if (vCmdBefore[c] == llFinal && vWireFb[c] < llFinal - kStep) bBehindAtTop = true;
    }
    EXPECT_GE(nRising, static_cast<size_t>(kRampCycles / 2));
    EXPECT_TRUE(bBehindAtTop);
    EXPECT_NEAR(static_cast<double>(vWireFb.back()), static_cast<double>(llFinal), 1.0);
  }
  fs::remove_all(sWork);
}
