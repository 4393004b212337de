#pragma once
// Telegram slots for the Tolbus tests, in one of two media: 32-byte
// buffers in memory, or the slots of channel 0 in the simulated board
// FPGA (hardware type 0), whose window faults on a raw access and records
// every write of another width than 16 bits. Slot k is the service slot
// (k = 0) or module slot k - 1 of the transmit or receive area. The test
// reads and presets a slot through the medium's own side, never through
// the view under test; every access the board records fails the test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "SimBoardFpga.h"
#include "TolbusTelegramStruct.h"

class TolbusSlots {
 public:
  static constexpr int kSlots = 5;

  explicit TolbusSlots(bool bWindow) : m_bWindow(bWindow) {
    if (!bWindow) return;
    char tmpl[] = "/tmp/tolbus-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    m_dir = tmpl;
    m_board = Board::create(*boardVariant(0), (m_dir + "/nvram").c_str());
    if (m_board) m_pFpga = m_board->chip<SimBoardFpga>("board FPGA");
    if (m_pFpga) m_ulBase = m_board->chipAddress(*m_pFpga);
  }
  ~TolbusSlots() {
    if (m_board) {
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    m_board.reset();
    if (!m_dir.empty()) std::system(("rm -rf " + m_dir).c_str());
  }
  TolbusSlots(const TolbusSlots&) = delete;
  TolbusSlots& operator=(const TolbusSlots&) = delete;

  bool ready() const { return !m_bWindow || m_ulBase != 0; }
  bool window() const { return m_bWindow; }
  SimBoardFpga* fpga() const { return m_pFpga; }
  Board* board() const { return m_board.get(); }

  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* slot(bool bTransmit, int k) {
    if (m_bWindow)
      return reinterpret_cast<QUORVANE_P_C_FPGA_TOLBUS_DATA_tag*>(m_ulBase + (bTransmit ? 0x400 : 0x500) + 32 * k);
    return &(bTransmit ? m_aTransmit : m_aReceive)[k];
  }
  // The slot's 32 bytes as the medium holds them.
  std::vector<uint8_t> bytes(bool bTransmit, int k) {
    if (m_bWindow) {
      return m_pFpga->tolbus([&](SimTolbus& t) {
        return t.bytes(0, bTransmit ? SimTolbus::Area::Transmit : SimTolbus::Area::Receive, 32 * k, 32);
      });
    }
    std::vector<uint8_t> v(32);
    std::memcpy(v.data(), slot(bTransmit, k), 32);
    return v;
  }
  void set(bool bTransmit, int k, const std::vector<uint8_t>& v) {
    if (m_bWindow) {
      m_pFpga->tolbus([&](SimTolbus& t) {
        t.setBytes(0, bTransmit ? SimTolbus::Area::Transmit : SimTolbus::Area::Receive, 32 * k, v);
      });
      return;
    }
    std::memcpy(slot(bTransmit, k), v.data(), v.size() < 32 ? v.size() : 32);
  }
  // Word i of the slot (0, 1 the header, 2 + n data word n).
  uint16_t word(bool bTransmit, int k, int i) {
    const std::vector<uint8_t> v = bytes(bTransmit, k);
    return static_cast<uint16_t>(v[2 * i] | v[2 * i + 1] << 8);
  }
  // Sixteen words, little-endian.
  static std::vector<uint8_t> Words(const std::vector<uint16_t>& w) {
    std::vector<uint8_t> v(32, 0);
    for (size_t i = 0; i < w.size() && i < 16; ++i) {
      v[2 * i] = static_cast<uint8_t>(w[i]);
      v[2 * i + 1] = static_cast<uint8_t>(w[i] >> 8);
    }
    return v;
  }

 private:
  bool m_bWindow;
  std::string m_dir;
  std::unique_ptr<Board> m_board;
  SimBoardFpga* m_pFpga = nullptr;
  uintptr_t m_ulBase = 0;
  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag m_aTransmit[kSlots] = {};
  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag m_aReceive[kSlots] = {};
};

inline std::string MediumName(const ::testing::TestParamInfo<bool>& i) { return i.param ? "FpgaWindow" : "Buffer"; }
