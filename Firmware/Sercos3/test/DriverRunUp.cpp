/*
 * Takes the driver from hardware initialisation to phase 4 through a fixed row of steps, which
 * run() works off in order and doStep() carries out one at a time. The first step also starts the
 * cycle pump, so its task makes the driver's cyclic calls while the later steps are under way.
 * Connections are entered before the timing data is read, and their buffers are bound once the
 * timing has been calculated. From then on setCommand() and feedback() exchange values with the
 * pump through one data block per slave.
 */
#include "DriverRunUp.h"

#include <cstring>
#include <string>

#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

constexpr uint32_t kMasterJitterNs = 1000;
constexpr uint16_t kAllowedLosses = 10;
constexpr uint16_t kConnBytes = 6;  // control word and a 32-bit value
constexpr uint32_t kPositionCommand = 47;
constexpr uint32_t kPositionFeedback = 51;

// Fields not set here stay zero. Setup and option go in pairs: 0x8000 with option 7 for a fixed
// configuration, 0x8010 with option 0 otherwise.
QSMD_CONNECTION Conn(uint16_t usType, bool boFixed, uint16_t usNumber, uint32_t ulIdn, uint32_t ulCycleNs) {
  QSMD_CONNECTION c{};
  c.usTelegramType = usType;
  c.usConnSetup = boFixed ? 0x8000 : 0x8010;
  c.usConnOption = boFixed ? 7 : 0;
  c.usConnNumber = usNumber;
  c.usMaxLength = c.usLength = kConnBytes;
  c.usConfigListActLength = c.usConfigListMaxLength = 4;
  c.aulConfigList[0] = ulIdn;
  c.ulProdCycleTime = ulCycleNs;
  c.usAllowedLosses = 1;
  return c;
}

}  // namespace

// The step number indexes the names, so their order must follow the step constants. Any number
// outside the table, including the one after the last step, reads "done".
const char* DriverRunUp::stepName(int iStep) {
  static const char* const kNames[kSteps] = {"hardware",        "phase 0",         "phase 1",
                                             "phase 2",         "CheckVersion",    "GetTimingData",
                                             "CalculateTiming", "TransmitTiming",  "phase 3",
                                             "phase 4"};
  return iStep >= 0 && iStep < kSteps ? kNames[iStep] : "done";
}

SimSercos3Bus::Description DriverRunUp::Drives(unsigned n, SimSercos3Bus::Topology t) {
  SimSercos3Bus::Description d;
  d.topology = t;
  for (unsigned i = 1; i <= n; ++i) {
    SimSercos3Bus::SlaveSpec s;
    s.section = "D" + std::to_string(i);
    s.address = static_cast<uint16_t>(i);
    d.slaves.push_back(s);
  }
  return d;
}

DriverRunUp::DriverRunUp(QSMD_INSTANCE* prInst) : DriverRunUp(prInst, Options()) {}

// The buffers get their full size here and must not be resized later: the driver and the pump keep
// raw pointers into them.
DriverRunUp::DriverRunUp(QSMD_INSTANCE* prInst, const Options& o)
    : m_prInst(prInst),
      m_opt(o),
      m_telBuffer(QSMD_TEL_BUFFER_BYTES),
      m_data(QSMD_MAX_SLAVES),
      m_sources(QSMD_MAX_MASTER_CONN),
      m_targets(QSMD_MAX_AT_CONN_LIST) {
  std::memset(m_data.data(), 0, m_data.size() * sizeof(Data));
}

DriverRunUp::~DriverRunUp() {
  // The task has to end before the members go, since it still reads and writes their buffers.
  // Without a completed hardware initialisation there is no pump.
  if (m_pump) m_pump->stop();
}

void DriverRunUp::sleepMs(uint32_t ulMs) {
  // Rounds down, but waits at least one tick: at 60 ticks per second 50 ms gives 3 ticks, and 5 ms
  // gives 0, raised to 1. The product is formed in 64 bits so that long waits don't overflow.
  const int64_t llTicks = int64_t{ulMs} * sysClkRateGet() / 1000;
  const uint64_t ullTicks = llTicks < 1 ? 1 : static_cast<uint64_t>(llTicks);
  if (host::kernelClockMode() == host::ClockMode::Virtual) {
    host::vclockAdvance(ullTicks);
  } else {
    taskDelay(static_cast<_Vx_ticks_t>(ullTicks));
  }
}

// The slaves' default connections, numbered and listed as the master does.
void DriverRunUp::configureConnections() {
  QSMD_CONFIGURATION& cfg = m_prInst->rConfiguration;
  const uint16_t n = m_prInst->rQSMD_DeviceList.usNumConfigDevs;
  // Starting from zero makes a repeated call replace the list instead of extending it.
  cfg.usNumMasterConnections = 0;
  for (uint16_t s = 0; s < n && s < QSMD_MAX_SLAVES; ++s) {
    QSMD_SLAVE_CONFIG& sc = cfg.arSlaveConfig[s];
    sc.usAllowedMSTLosses = kAllowedLosses;
    const bool boFixed = (m_prInst->rPriv.aulSCPBits[s] & QSMD_SCP_FIXCFG) != 0;
    // Each slave takes two consecutive numbers, even for the MDT and odd for the AT: slave 3 gets
    // 6 and 7.
    const uint16_t k = static_cast<uint16_t>(2 * s);
    const QSMD_CONNECTION mdt = Conn(1, boFixed, k, kPositionCommand, m_opt.ulCycleNs);
    const QSMD_CONNECTION at = Conn(2, boFixed, static_cast<uint16_t>(k + 1), kPositionFeedback, m_opt.ulCycleNs);
    cfg.arMasterConnection[cfg.usNumMasterConnections] = mdt;
    // Still the entry just copied, as the index only moves on here. 0x4000 is set in the master's
    // copy of the MDT connection and in the slave's copy of the AT connection, so a fixed one
    // reads 0xC000 at that end and 0x8000 at the other.
    cfg.arMasterConnection[cfg.usNumMasterConnections++].usConnSetup |= 0x4000;
    cfg.arMasterConnection[cfg.usNumMasterConnections++] = at;
    sc.usNumConnections = 2;
    sc.arConnection[0] = mdt;
    sc.arConnection[1] = at;
    sc.arConnection[1].usConnSetup |= 0x4000;
  }
}

// Entry k of each pointer table belongs to entry k of the driver's connection list, so this must
// run after the lists are built. An entry whose slave index is out of range gets null.
void DriverRunUp::bindCyclicData() {
  const QSMD_CONN_LISTS& l = m_prInst->rConnLists;
  for (uint32_t k = 0; k < l.ulNumMDTConn && k < m_sources.size(); ++k) {
    const uint16_t s = l.arMDTConn[k].usSlaveIndex;
    m_sources[k] = s < QSMD_MAX_SLAVES ? m_data[s].ausMdt : nullptr;
  }
  for (uint32_t k = 0; k < l.ulNumATConn && k < m_targets.size(); ++k) {
    const uint16_t s = l.arATConn[k].usSlaveIndex;
    m_targets[k] = s < QSMD_MAX_SLAVES ? m_data[s].ausAt : nullptr;
  }
  m_pump->setConnections(m_targets.data(), m_sources.data());
}

void DriverRunUp::setCommand(uint16_t s, int32_t lValue) {
  if (s >= QSMD_MAX_SLAVES) return;
  Data& d = m_data[s];
  d.ausMdt[0] = 1;  // valid
  // The value starts at the second 16-bit word, right after the control word, so it is copied
  // bytewise rather than through a 32-bit pointer.
  std::memcpy(&d.ausMdt[1], &lValue, 4);
}

// Zero is also the answer for an index out of range and before any AT has arrived.
int32_t DriverRunUp::feedback(uint16_t s) const {
  int32_t l = 0;
  if (s < QSMD_MAX_SLAVES) std::memcpy(&l, &m_data[s].ausAt[1], 4);
  return l;
}

uint16_t DriverRunUp::feedbackControl(uint16_t s) const { return s < QSMD_MAX_SLAVES ? m_data[s].ausAt[0] : 0; }

uint32_t DriverRunUp::doStep(int iStep) {
  QSMD_INSTANCE* p = m_prInst;
  switch (iStep) {
    case kHardware: {
      const QSMD_HW_INIT init{m_opt.ulCycleNs, 0, QSMD_DEFAULT_IP_MTU, 0, 0, QSMD_DEFAULT_SVC_BUSY_TIMEOUT_MS};
      const uint32_t r = untilDone([&](QSMD_FUNC_STATE* s) { return QSMD_InitHardware(p, s, &init); });
      if (r != QSMD_NO_ERROR) return r;
      // The host buffer, which the initialisation clears.
      m_prInst->prTelBuffer = m_telBuffer.data();
      // Created only after the telegram buffer is set, because its task may call the driver as
      // soon as it starts.
      m_pump = std::make_unique<CyclePump>(p);
      return m_pump->start() ? QSMD_NO_ERROR : QSMD_SYSTEM_ERROR;
    }
    case kPhase0: {
      const uint32_t r = untilDone([&](QSMD_FUNC_STATE* s) { return QSMD_SetPhase0(p, s, &m_pusRecogList); });
      // Element 0 is halved from bytes to 16-bit entries: 8 means four slaves. This runs after a
      // failed phase 0 too, hence the null check.
      m_usRecognised = m_pusRecogList != nullptr ? static_cast<uint16_t>(m_pusRecogList[0] / 2) : 0;
      return r;
    }
    case kPhase1:
      if (m_pusRecogList == nullptr) return QSMD_SYSTEM_ERROR;
      return untilDone([&](QSMD_FUNC_STATE* s) { return QSMD_SetPhase1(p, s, m_pusRecogList); });
    case kPhase2:
      return untilDone([&](QSMD_FUNC_STATE* s) { return QSMD_SetPhase2(p, s); });
    case kCheckVersion:
      return untilDone([&](QSMD_FUNC_STATE* s) { return QSMD_CheckVersion(p, s, m_arMacros); });
    case kGetTimingData:
      if (m_opt.boConnections) configureConnections();
      return untilDone([&](QSMD_FUNC_STATE* s) { return QSMD_GetTimingData(p, s, m_arMacros); });
    case kCalculateTiming: {
      p->rConfiguration.rComTiming.ulCommCycleTime_S01002 = m_opt.ulCycleNs;
      p->rConfiguration.ulMasterJitter = kMasterJitterNs;
      p->rConfiguration.usAllowedLosses = kAllowedLosses;
      const uint32_t r = QSMD_CalculateTiming(p, m_opt.usMethod, m_opt.ulNrtUs);
      if (r == QSMD_NO_ERROR) bindCyclicData();
      return r;
    }
    case kTransmitTiming:
      return untilDone([&](QSMD_FUNC_STATE* s) { return QSMD_TransmitTiming(p, s, m_arMacros); });
    case kPhase3:
      return untilDone([&](QSMD_FUNC_STATE* s) { return QSMD_SetPhase3(p, s, m_arMacros); });
    case kPhase4:
      return untilDone([&](QSMD_FUNC_STATE* s) { return QSMD_SetPhase4(p, s, m_arMacros); });
    default:
      return QSMD_SYSTEM_ERROR;
  }
}

// Carries on where the last call ended, up to and including iLast: run(kPhase2) followed by
// run(kPhase4) begins the second call at CheckVersion. A failure is final, and later calls return
// its stored result without running a step.
uint32_t DriverRunUp::run(int iLast) {
  if (m_iFailed != kSteps) return m_aulResult[m_iFailed];
  for (; m_iNext <= iLast && m_iNext < kSteps; ++m_iNext) {
    const uint32_t r = doStep(m_iNext);
    m_aulResult[m_iNext] = r;
    if (r != QSMD_NO_ERROR) {
      m_iFailed = m_iNext++;
      return r;
    }
  }
  return QSMD_NO_ERROR;
}
