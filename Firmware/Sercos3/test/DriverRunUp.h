#pragma once
// Test support: the Sercos III master driver run alone from CP0 to CP4 on
// the simulated bus, in the order of the master's run-up, until the
// master object's own run-up exists:
//   hardware initialisation, phase 0, phase 1 (the recognised slaves as
//   projected list), phase 2, QSMD_CheckVersion, the connections,
//   QSMD_GetTimingData, QSMD_CalculateTiming, QSMD_TransmitTiming,
//   phase 3, phase 4.
// Each resumable step is called until it is done, sleeping the wait it
// asks for (on the virtual clock the clock is advanced, at least a tick),
// for at most the time-out. Meanwhile a CyclePump runs the driver's cyclic
// functions once per core cycle, with the cyclic data below.
//
// Connections, as the slaves' default ones: per slave one connection the
// master produces (connection number 2i: control word and S-0-0047, 6
// bytes) and one the slave produces (2i + 1: control word and S-0-0051),
// the master's list and the slave's as the master fills them.
//
// Use: a board whose bus carries the slaves (Drives() describes a bus of
// drives), a driver instance initialised on its core (QSMD_Initialize),
// then from a layer task:
//   DriverRunUp r(inst);
//   ASSERT_EQ(r.run(), 0u);          // or run(DriverRunUp::kPhase2) ...
//   r.setCommand(0, 1000); r.sleepMs(50); r.feedback(0);
// The destructor stops the pump (from a layer task as well).

#include <cstdint>
#include <memory>
#include <vector>

#include "CyclePump.h"
#include "QSMD.h"
#include "SimSercos3Bus.h"
#include "sysLib.h"
#include "tickLib.h"

class DriverRunUp {
 public:
  enum Step : int {
    kHardware,
    kPhase0,
    kPhase1,
    kPhase2,
    kCheckVersion,
    kGetTimingData,
    kCalculateTiming,
    kTransmitTiming,
    kPhase3,
    kPhase4,
    kSteps
  };
  static const char* stepName(int iStep);

  struct Options {
    uint32_t ulCycleNs = 1000000;  // CP0..CP2 and tScyc
    uint16_t usMethod = QSMD_METHOD_NRT_AFTER_AT;
    uint32_t ulNrtUs = 0;          // IP channel of CP3/CP4 (µs)
    uint32_t ulTimeoutMs = 60000;  // per step
    bool boConnections = true;     // false: the caller fills them after CheckVersion
  };

  // A bus of n drives at addresses 1..n (sections "D1".."Dn").
  static SimSercos3Bus::Description Drives(unsigned n, SimSercos3Bus::Topology t = SimSercos3Bus::Topology::LineP1);

  explicit DriverRunUp(QSMD_INSTANCE* prInst);
  DriverRunUp(QSMD_INSTANCE* prInst, const Options& o);
  ~DriverRunUp();
  DriverRunUp(const DriverRunUp&) = delete;
  DriverRunUp& operator=(const DriverRunUp&) = delete;

  // Runs the steps after the last one done up to and including iLast;
  // ends at the first step that fails. 0, or that step's result.
  uint32_t run(int iLast = kPhase4);
  uint32_t result(int iStep) const { return m_aulResult[iStep]; }
  int failedStep() const { return m_iFailed; }  // kSteps: none
  int doneSteps() const { return m_iNext; }

  // Cyclic data of slave index s: the position command sent in its MDT
  // connection, and the control word and feedback of its AT connection.
  void setCommand(uint16_t s, int32_t lValue);
  int32_t feedback(uint16_t s) const;
  uint16_t feedbackControl(uint16_t s) const;

  // The call-until-done loop: fn(step record) is called, sleeping the
  // wait it asks for, while it returns 1 and the time-out has not passed.
  template <typename F>
  uint32_t untilDone(F fn);
  // Its sleep.
  void sleepMs(uint32_t ulMs);
  // The default connections of every configured slave (kGetTimingData
  // fills them unless the options say otherwise).
  void configureConnections();
  QSMD_SVCH_MACRO_STRUCT* macros() { return m_arMacros; }
  CyclePump& pump() { return *m_pump; }
  uint16_t recognised() const { return m_usRecognised; }

 private:
  uint32_t doStep(int iStep);
  void bindCyclicData();

  QSMD_INSTANCE* m_prInst;
  Options m_opt;
  std::unique_ptr<CyclePump> m_pump;
  std::vector<uint8_t> m_telBuffer;
  QSMD_SVCH_MACRO_STRUCT m_arMacros[QSMD_MAX_SLAVES] = {};
  uint16_t* m_pusRecogList = nullptr;
  uint16_t m_usRecognised = 0;
  uint32_t m_aulResult[kSteps] = {};
  int m_iNext = 0;
  int m_iFailed = kSteps;
  // Per slave: control word and 32-bit value, out and in.
  struct Data {
    uint16_t ausMdt[3];
    uint16_t ausAt[3];
  };
  std::vector<Data> m_data;
  std::vector<const uint16_t*> m_sources;  // by MDT connection list index
  std::vector<uint16_t*> m_targets;        // by AT connection list index
};

template <typename F>
uint32_t DriverRunUp::untilDone(F fn) {
  QSMD_FUNC_STATE st{0, 0};
  const uint64_t ullStart = tick64Get();
  const uint64_t ullLimit = uint64_t{m_opt.ulTimeoutMs} * sysClkRateGet() / 1000;
  for (;;) {
    const uint32_t r = fn(&st);
    if (r != QSMD_FUNCTION_IN_PROCESS || tick64Get() - ullStart > ullLimit) return r;
    sleepMs(st.ulWaitTime);
  }
}
