#pragma once
// One talo4 on the default card (its programming server on a free port)
// that the cases of a test binary share where a case needs no boot of its
// own: a boot costs seconds of waiting on the clock, a case that only
// looks at a booted talo4 a fraction of that. A case that changes what
// another could see, or ends talo4, keeps a Talo4Process of its own.
//
// The shared talo4 starts on the first case that asks for it and again
// for the next one when an earlier case left it ended, which fails that
// next case. After the last case of the run "exit" ends it, which must
// give status 0: a case that left it unable to go down fails the run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Talo4Process.h"

namespace talo4test {

class SharedTalo4Environment : public ::testing::Environment {
 public:
  Talo4Process& get() {
    // An earlier case's talo4 that ended is not handed on, and no end
    // but the last "exit" passes unseen.
    if (m_p && !runs()) {
      ADD_FAILURE() << "the shared talo4 ended in an earlier case (status " << m_lStatus << ")\n" << m_p->output();
      m_p.reset();
    }
    // A programming server port of its own: the cases after the last one
    // that shares it start talo4s on the card's while it still runs.
    if (!m_p) m_p = std::make_unique<Talo4Process>(std::vector<std::string>{},
                                                   std::vector<CardSetting>{
                                                       {"CmpMXBlkDrvTcp", "ListenPort", std::to_string(FreeTcpPort())}});
    return *m_p;
  }
  void TearDown() override {
    if (!m_p) return;
    if (runs()) {
      m_p->shell("exit");
      EXPECT_EQ(m_p->waitExit(10000), 0) << "the shared talo4 did not end with exit\n" << m_p->output();
    } else {
      ADD_FAILURE() << "the shared talo4 ended before the last case was done (status " << m_lStatus << ")\n"
                    << m_p->output();
    }
    m_p.reset();
  }

 private:
  // Whether the talo4 still runs; its status in m_lStatus when it ended.
  bool runs() {
    m_lStatus = m_p->started() && m_p->pid() > 0 ? m_p->waitExit(20) : -2;
    return m_lStatus == -1;
  }

  std::unique_ptr<Talo4Process> m_p;
  int m_lStatus = -1;
};

// Registered once per binary before the tests run; gtest owns it.
inline SharedTalo4Environment* const g_pSharedTalo4 = static_cast<SharedTalo4Environment*>(
    ::testing::AddGlobalTestEnvironment(new SharedTalo4Environment));

// The shared talo4, started (see started()); the case waits for what it
// needs of the boot itself.
inline Talo4Process& SharedTalo4() { return g_pSharedTalo4->get(); }

}  // namespace talo4test
