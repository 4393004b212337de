#pragma once
// What the batch tests share: a temporary card with the file service, the
// simulated board (its flash EEPROM), a controller whose resets are
// counted, doubles of the display and the LEDs, and start-ups of the boot
// as the boot, the object registry and the boot status call the manager.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BatchManager.h"
#include "Board.h"
#include "FileSys.h"
#include "FileSysTestCard.h"
#include "GlobalSeams.h"
#include "ObjVerwBootStatus.h"
#include "QuorvaneTestController.h"
#include "QuorvaneStart.h"
#include "VirtualTicker.h"
#include "kernelHost.h"

namespace batchtest {

// The controller object: a reset is counted and returns.
class Controller final : public QuorvaneTestController {
 public:
  void ResetHardware() override { m_nResets++; }
  int m_nResets = 0;
};

// The levels of one start-up in the order its callers run them: the boot
// after making the manager, then the boot statuses the object registry
// sets, with its three named phases among them.
inline const std::vector<int> kStartUpLevels = {500000, 0x67, 0x0B, 0x0C, 0x0D, 0x83, 0x84, 0x0E, 500003, 0x0F,
                                                 0x97,   0x10, 500004, 0x11, 0x12, 0x13, 500002, 0x14};

// What one start-up did.
struct StartUp {
  // "<task> ok@<level>" or "<task> failed@<level>", in order.
  std::vector<std::string> vRan;
  bool bReset = false;
  std::vector<std::string> vDisplay;
  std::vector<std::string> vLed;
};

class Bench : public filesystest::CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    m_board = Board::create(*boardVariant(0), (m_dir + "/nvram.bin").c_str());
    ASSERT_NE(m_board, nullptr);
    s_pBench = this;
    using N = CL_BatchManagerNeighbours;
    N::m_pfnLcdSetDisplayMessageLines = [](char c, char w, const char* p1, const char* p2, const char* p3,
                                           const char* p4) {
      s_pBench->m_vDisplay.push_back("lines " + std::to_string(c) + " " + std::to_string(w) + " " + p1 + "|" + p2 +
                                     "|" + p3 + "|" + p4);
    };
    N::m_pfnLcdSetDisplayMessage = [](char c, const char* pc, int lLine, int lColumn, unsigned ulLength) {
      s_pBench->m_vDisplay.push_back("text " + std::to_string(c) + " '" + pc + "' " + std::to_string(lLine) + "," +
                                     std::to_string(lColumn) + "," + std::to_string(ulLength));
    };
    N::m_pfnLedNetManageFlashStart = [](int32_t lMs) { s_pBench->m_vLed.push_back("flash " + std::to_string(lMs)); };
    InTask([this] {
      new CL_FileSys();
      m_pController = new Controller();
    });
  }
  void TearDown() override {
    InTask([this] {
      delete g_pBatchManager;
      delete m_pController;
      delete g_pFileSys;
    });
    GlobalSeamsClearOwner("CL_BatchManagerNeighbours");
    s_pBench = nullptr;
    if (m_board)
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    m_board.reset();
    CardTest::TearDown();
  }

  // In a task on the virtual clock, which moves while the task waits.
  template <class F>
  void Run(F&& f) {
    InTask([&] {
      VirtualTicker ticker;
      f();
    });
  }

  // One start-up: the manager made and called at every level of it, then
  // its end step; the manager goes with the start-up.
  StartUp StartUpOnce(const std::vector<int>& vLevels = kStartUpLevels) {
    StartUp s;
    m_vDisplay.clear();
    m_vLed.clear();
    const int nResets = m_pController->m_nResets;
    Run([&] {
      EXPECT_TRUE(CL_QuorvaneStartNeighbours::m_pfnBatchManagerCreate());
      for (int lLevel : vLevels) {
        const size_t nBefore = LogLines().size();
        if (lLevel == 500000) {
          CL_ObjVerwBootStatus::m_pfnBatchManagerRun(lLevel);
          CL_QuorvaneStartNeighbours::m_pfnBatchDoBeforeScandisk();
          CL_QuorvaneStartNeighbours::m_pfnBatchDoAfterScandisk();
        } else {
          CL_ObjVerwBootStatus::m_pfnBatchManagerRun(lLevel);
        }
        const std::vector<std::string> v = LogLines();
        for (size_t i = nBefore; i < v.size(); ++i) {
          const std::string& l = v[i];
          const size_t a = l.find("BatchManager: Task '");
          if (a == std::string::npos) continue;
          const size_t b = l.find('\'', a + 20);
          const std::string sName = l.substr(a + 20, b - a - 20);
          s.vRan.push_back(sName + (l.find("successfull") != std::string::npos ? " ok@" : " failed@") +
                           std::to_string(lLevel));
        }
      }
      CL_QuorvaneStartNeighbours::m_pfnBatchDoLastWork();
      delete g_pBatchManager;
    });
    s.bReset = m_pController->m_nResets > nResets;
    s.vDisplay = m_vDisplay;
    s.vLed = m_vLed;
    return s;
  }

  // The lines of the batch log, without their time column.
  std::vector<std::string> LogLines(const std::string& sName = "Q_Batch.log") {
    std::vector<std::string> v;
    const std::string s = Get(sName);
    size_t pos = 0;
    while (pos < s.size()) {
      size_t e = s.find('\n', pos);
      if (e == std::string::npos) e = s.size();
      std::string l = s.substr(pos, e - pos);
      if (!l.empty() && l.back() == '\r') l.pop_back();
      const size_t c = l.find(']');
      if (c != std::string::npos && l[0] == '[') l = l.substr(c + 1);
      v.push_back(l);
      pos = e + 1;
    }
    return v;
  }
  bool Logged(const std::string& sText) {
    for (const std::string& l : LogLines())
      if (l.find(sText) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<Board> m_board;
  Controller* m_pController = nullptr;
  std::vector<std::string> m_vDisplay;
  std::vector<std::string> m_vLed;
  static inline Bench* s_pBench = nullptr;
};

}  // namespace batchtest
