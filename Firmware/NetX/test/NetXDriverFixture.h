#pragma once
// The board of a hardware type on a copy of the default card, its board
// objects as the boot makes them and the netX card driver object on it,
// its debug lines kept.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DebugLines.h"
#include "NetXCardFixture.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "QuorvanePCOrfbusQk1Serc.h"
#include "SimBoardFpga.h"

namespace netxtest {

class NetXDriver : public NetXCard {
 protected:
  void TearDown() override {
    InTask([&] {
      delete g_pQuorvanePCOrfbusQk1Serc;
      delete g_pQuorvanePCFpga;
    });
    SetHwType(GLOBAL_HW_TYPE_0);
    m_pLines.reset();
    NetXCard::TearDown();
  }

  // The board of that type on the card as it now is, its board objects
  // as the boot makes them, then the driver object, its debug lines kept.
  void Detect(int hwType) {
    ASSERT_TRUE(host::cardSetRoot((m_dir / "card").c_str()));
    m_board = Board::create(*boardVariant(hwType), (m_dir / "nvram.bin").c_str());
    ASSERT_NE(m_board, nullptr);
    m_pOnboard = m_board->chip<SimNetX>("netX on-board");
    m_pRight = m_board->chip<SimNetX>("netX XQ-NE right");
    m_pFpga = m_board->chip<SimBoardFpga>("board FPGA");
    InTask([&] {
      sysClkRateSet(1000);
      SetHwType(hwType == 1 ? GLOBAL_HW_TYPE_1 : GLOBAL_HW_TYPE_0);
      new CL_QuorvanePCFpga();
      new CL_QuorvanePCOrfbusQk1Serc();
      m_pLines = std::make_unique<DebugLines>(CL_NetXDrv::kDebugComponent, CL_NetXDrv::kDebugModule, 15);
      m_pDrv = std::make_unique<CL_NetXDrv>();
      m_sLines = m_pLines->Take();
    });
  }
  // Init as the component runs it.
  int32_t Init() {
    int32_t lRet = -1;
    InTask([&] {
      lRet = m_pDrv->Init();
      m_sLines = m_pLines->Take();
      m_hDriver = m_pDrv->m_hDriver;
    });
    return lRet;
  }
  static std::string Capture(void (*pfn)()) {
    testing::internal::CaptureStdout();
    host::runInTaskFn([pfn] {
      VirtualTicker tTicker;
      pfn();
    });
    return testing::internal::GetCapturedStdout();
  }
  uintptr_t Window(int iSlot) const {
    const uintptr_t ulBase = m_board->windowBase(0x10EE, m_board->variant().hwType == 1 ? 0x0303 : 0x0302, 0);
    return ulBase == 0 ? 0 : ulBase + (iSlot == CL_NetXDrv::kSlotRight ? SimNetX::kRightSlotOffset : 0);
  }

  SimBoardFpga* m_pFpga = nullptr;
  std::unique_ptr<DebugLines> m_pLines;
  std::string m_sLines;
};

}  // namespace netxtest
