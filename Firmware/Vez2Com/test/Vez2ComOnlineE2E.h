#pragma once
// The base service group end to end: one talo4 serves a suite (each start
// costs seconds of the CI's run), on a copy of the default card with the
// suite's settings (Suite::CardSettings()), reached by talo4-online.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OnlineController.h"

template <class Suite>
class Vez2ComOnlineE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_pCtl = new Controller(Suite::CardSettings()); }
  static void TearDownTestSuite() {
    delete s_pCtl;
    s_pCtl = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(m_ctl.Ready()) << m_ctl.Output(); }
  // talo4-online logged in as Everyone (or not) with the commands; its
  // output, and its exit status in *pStatus.
  std::string Run(const std::string& sCommands, bool bLogin = true, int* pStatus = nullptr) {
    std::string out;
    const int lStatus = RunTool("--port " + std::to_string(m_ctl.Port()) + " " +
                                    (bLogin ? "login Everyone \"\" " : "") + sCommands,
                                &out);
    if (pStatus != nullptr) *pStatus = lStatus;
    return out;
  }
  static std::vector<CardSetting> CardSettings() { return {}; }

  static inline Controller* s_pCtl = nullptr;
  Controller& m_ctl = *s_pCtl;
};
