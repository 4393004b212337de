#pragma once
// A copy of the default card, the board on it and the card toolkit
// started as the driver object starts it (trace level 15, the on-board
// netX and the right XQ-NE), on the virtual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "NetXDrv.h"
#include "NetXOs.h"
#include "SimNetX.h"
#include "VirtualTicker.h"
#include "card.h"
#include "cifXErrors.h"
#include "cifXToolkit.h"
#include "kernelHost.h"
#include "sysLib.h"

namespace netxtest {

namespace fs = std::filesystem;

inline std::atomic<int> s_iSleeps{0};
inline void CountingSleep(uint32_t ulMs) {
  s_iSleeps++;
  OS_Sleep(ulMs);
}
inline CIFX_OS_TABLE s_tCounting;

inline std::vector<uint8_t> Load(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
inline void Save(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()),
                                                            static_cast<std::streamsize>(b.size()));
}

class NetXCard : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/talo4-netx-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    fs::copy(TALO4_CARD_TEMPLATE, m_dir / "card", fs::copy_options::recursive);
    g_ulSimNetXStall = 0;
  }
  void TearDown() override {
    InTask([&] {
      cifXTKitDeinit();
      m_pDrv.reset();
    });
    if (m_board) {
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
      m_board.reset();
    }
    g_ulSimNetXStall = 0;
    fs::remove_all(m_dir);
  }

  fs::path Firmware(const char* file) const { return m_dir / "card" / "QSYSTEM" / "FBUSFW" / file; }
  void Fitting(const char* text) const { std::ofstream(m_dir / "card" / "SIM" / "NETX.INI") << text; }

  // The board on the card as it now is, and the driver object (the
  // toolkit's table of host functions, sleeps counted).
  void Build() {
    ASSERT_TRUE(host::cardSetRoot((m_dir / "card").c_str()));
    m_board = Board::create(*boardVariant(0), (m_dir / "nvram.bin").c_str());
    ASSERT_NE(m_board, nullptr);
    InTask([&] {
      sysClkRateSet(m_iClockRate);
      m_pDrv = std::make_unique<CL_NetXDrv>();
      s_tCounting = NetXOsTable();
      s_tCounting.pfnSleep = &CountingSleep;
      cifXTKitSetOsTable(&s_tCounting);
    });
    m_pOnboard = m_board->chip<SimNetX>("netX on-board");
    m_pRight = m_board->chip<SimNetX>("netX XQ-NE right");
  }

  // The start as the driver object runs it: trace level 15, the toolkit,
  // the on-board netX (when there is one) and the right XQ-NE, the driver.
  void Start() {
    ASSERT_NO_FATAL_FAILURE(Build());
    const uintptr_t dpm = m_board->windowBase(0x15CF, 0, 0);
    const uintptr_t comm = m_board->windowBase(0x10EE, 0x0302, 0);
    InTask([&] {
      g_ulTraceLevel = 15;
      ASSERT_EQ(cifXTKitInit(), 0);
      if (dpm != 0) {
        m_tOnboard.fPCICard = 1;
        m_tOnboard.bIrqNumber = 7;
        m_tOnboard.ulDPMSize = 0x10000;
        std::strcpy(m_tOnboard.szName, "PCI-netX");
        std::strcpy(m_tOnboard.szAlias, "Onboard");
        m_tOnboard.pbDPM = reinterpret_cast<uint8_t*>(dpm);
        m_tOnboard.pvOSDependent = &m_tOnboard;
        m_lAddOnboard = cifXTKitAddDevice(&m_tOnboard);
      }
      m_tRight.ulDPMSize = 0x4000;
      std::strcpy(m_tRight.szName, "XQ-NE_R");
      std::strcpy(m_tRight.szAlias, "XQ-NE-Right");
      m_tRight.pbDPM = reinterpret_cast<uint8_t*>(comm + SimNetX::kRightSlotOffset);
      m_tRight.pvOSDependent = &m_tRight;
      m_lAddRight = cifXTKitAddDevice(&m_tRight);
      ASSERT_EQ(xDriverOpen(&m_hDriver), 0);
    });
  }

  template <class F>
  void InTask(F&& f) {
    host::runInTaskFn([&] {
      VirtualTicker tTicker;
      f();
    });
  }

  // Downloads a card file as a module through the named board's system
  // device.
  int32_t Module(const char* board, const char* file, uint32_t channel) {
    std::vector<uint8_t> b = Load(Firmware(file));
    int32_t lRet = -1;
    InTask([&] {
      CIFXHANDLE hSys = nullptr;
      lRet = xSysdeviceOpen(m_hDriver, const_cast<char*>(board), &hSys);
      if (lRet != 0) return;
      lRet = xSysdeviceDownload(hSys, channel, DOWNLOAD_MODE_MODULE, const_cast<char*>(file), b.data(),
                                static_cast<uint32_t>(b.size()), nullptr, nullptr, nullptr);
      xSysdeviceClose(hSys);
    });
    return lRet;
  }

  // A channel information block of a chip's memory.
  static std::vector<uint8_t> Block(const SimNetX* chip, int i) {
    const auto* p = reinterpret_cast<const uint8_t*>(chip->dpmBase()) + 48 + 16 * i;
    return std::vector<uint8_t>(p, p + 16);
  }

  fs::path m_dir;
  // The system clock's rate while the card is built and started.
  int m_iClockRate = 1000;
  std::unique_ptr<Board> m_board;
  std::unique_ptr<CL_NetXDrv> m_pDrv;
  SimNetX* m_pOnboard = nullptr;
  SimNetX* m_pRight = nullptr;
  DEVICEINSTANCE m_tOnboard = {}, m_tRight = {};
  int32_t m_lAddOnboard = -1, m_lAddRight = -1;
  CIFXHANDLE m_hDriver = nullptr;
};

}  // namespace netxtest
