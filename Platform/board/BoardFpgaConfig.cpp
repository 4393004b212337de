// The board FPGA's PCI function exists only once the FPGA holds a
// configuration: one that loaded none from the DataFlash at the board's
// start is not enumerated, as on the board, and its windows answer nobody
// the firmware can find.
#include <algorithm>

#include "Board.h"
#include "BoardInternal.h"
#include "SimDataFlash.h"

namespace {

constexpr uint16_t kFpgaVendor = 0x10EE;

bool IsBoardFpga(const PciFunctionEntry& e) {
  return e.vendorId == kFpgaVendor && (e.deviceId == 0x0302 || e.deviceId == 0x0304);
}

}  // namespace

void Board::dropUnconfiguredFpga() {
  SimDataFlash* pFlash = chip<SimDataFlash>("parallel port");
  if (pFlash == nullptr || pFlash->fpgaConfigured()) return;
  m_functions.erase(std::remove_if(m_functions.begin(), m_functions.end(),
                                   [](const auto& f) { return IsBoardFpga(*f->entry); }),
                    m_functions.end());
}
