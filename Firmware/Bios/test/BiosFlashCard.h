#pragma once
// A fixture for tests of the BIOS flash: the kernel on the virtual clock,
// a temporary card and the board of variant 0 with its simulated BIOS
// flash. Run executes in a task with the virtual ticker; Put writes a
// file to the card. A fixture's own TearDown calls this one's last.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "SimBiosFlash.h"
#include "VirtualTicker.h"
#include "card.h"
#include "kernelHost.h"

class BiosFlashCard : public ::testing::Test {
 protected:
  using Bytes = std::vector<uint8_t>;

  // pcTemplate: the card folder's mkdtemp template.
  void SetUpCard(const char* pcTemplate) {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    std::string tmpl = pcTemplate;
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_dir = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
    m_board = Board::create(*boardVariant(0), (m_dir + "/nvram.bin").c_str());
    ASSERT_NE(m_board, nullptr);
    m_chip = m_board->chip<SimBiosFlash>("BIOS flash");
    ASSERT_NE(m_chip, nullptr);
  }
  void TearDown() override {
    if (m_board)
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    m_board.reset();
    std::filesystem::remove_all(m_dir);
  }
  template <class F>
  static void Run(F f) {
    RunWithTicker(f, 252);
  }
  void Put(const std::string& name, const Bytes& b) {
    std::ofstream(m_dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                              static_cast<std::streamsize>(b.size()));
  }

  std::string m_dir;
  std::unique_ptr<Board> m_board;
  SimBiosFlash* m_chip = nullptr;
};
