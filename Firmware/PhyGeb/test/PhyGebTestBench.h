#pragma once
// A physical encoder's owner on the simulated type-0 board (its master-
// encoder input with the UART and the sine/cosine encoder behind it) or
// on a scripted terminal's channel, on the virtual clock at 4000 Hz.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "PhyGeb.h"
#include "PhyGebProtocol.h"
#include "Quorvane.h"
#include "QuorvaneTestBoard.h"
#include "ScriptedEncTerminal.h"
#include "SimBoardFpga.h"
#include "sysOrim.h"
#include "tickLib.h"

namespace phygebtest {

using Enc = SimMasterEncoder;
using Line = SimSinCosEncoder;
constexpr int kRate = 4000;  // 4 ticks a ms

struct Msg {
  int32_t lCode;
  std::string text;
};

inline std::vector<Msg> Messages() {
  std::vector<Msg> v;
  for (const S_DiagMessage& m : quorvanetest::TakeMessages()) v.push_back({m.lCode, m.acText});
  return v;
}

class Bench : public quorvanetest::QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    Board();
    ASSERT_NE(SimBoard(), nullptr);
    g_iOrimPciFindDeviceMx03 = 0;
    g_iOrimDevBaseAddr1 = static_cast<int32_t>(m_pSimBoard->windowBase(0x10EE, 0x0302, 1));
    m_pFpga = m_pSimBoard->chip<SimBoardFpga>("board FPGA");
    ASSERT_NE(m_pFpga, nullptr);
    CL_Quorvane::m_bSercosSyncState = true;
    m_pFpga->masterEncoder([](Enc& e) { e.setSinCos(true); });
  }
  void TearDown() override {
    InTask([this] {
      m_pOwner.reset();
      m_pConnector.reset();
      m_pTerminal.reset();
    });
    for (const std::string& v : m_pSimBoard->takeViolations()) ADD_FAILURE() << v;
    g_iOrimPciFindDeviceMx03 = -1;
    g_iOrimDevBaseAddr1 = 0;
    QuorvaneFixture::TearDown();
  }
  // The owner bound to the controller board.
  CL_PhyGeb& OnBoard() {
    InTask([this] {
      m_pOwner = std::make_unique<CL_PhyGeb>(S_LogicalAddress{0x800C, 0, 0});
      m_pOwner->InitAfterNewObject();
      m_pOwner->m_pQuorvane = g_pQuorvane;
    });
    return *m_pOwner;
  }
  // The owner bound to channel n of a scripted terminal.
  CL_PhyGeb& OnTerminal(int32_t n = 1) {
    InTask([this, n] {
      m_pTerminal = std::make_unique<ScriptedEncTerminal>();
      m_pConnector = std::make_unique<ScriptedEncConnector>(m_pTerminal.get(), n);
      m_pOwner = std::make_unique<CL_PhyGeb>(S_LogicalAddress{0x800C, 0, 0});
      m_pOwner->InitAfterNewObject();
      m_pOwner->m_pTolbusVQ5Enc1 = m_pTerminal.get();
      m_pOwner->m_lEnc1Number = n;
    });
    return *m_pOwner;
  }
  template <class F>
  auto Encoder(F&& f) {
    return m_pFpga->masterEncoder(std::forward<F>(f));
  }
  CL_PhyGebProtocol& Serial() { return *m_pOwner->GetSerial(); }
  std::vector<uint8_t> Sent() {
    return Encoder([](Enc& e) { return std::vector<uint8_t>(e.sent().begin(), e.sent().end()); });
  }
  std::vector<std::vector<uint8_t>> Requests() {
    return Encoder([](Enc& e) { return e.sinCosEncoder().requests(); });
  }

  SimBoardFpga* m_pFpga = nullptr;
  std::unique_ptr<ScriptedEncTerminal> m_pTerminal;
  std::unique_ptr<ScriptedEncConnector> m_pConnector;
  std::unique_ptr<CL_PhyGeb> m_pOwner;
};

}  // namespace phygebtest
