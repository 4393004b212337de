// The board FPGA's JTAG port: its device's store beside the NVRAM image
// and the shell's view of it.
#include <cstdio>
#include <string>

#include "Board.h"
#include "SimBoardFpga.h"

void SimBoardFpga::keepStateBeside(const char* nvramPath) {
  Guard g(*this);
  if (m_sercos3Core && nvramPath != nullptr && *nvramPath != '\0') m_jtag.keepStoreIn(std::string(nvramPath) + ".jtag");
}

int SimJtagShow(void) {
  Board* b = Board::current();
  SimBoardFpga* f = b != nullptr ? b->chip<SimBoardFpga>("board FPGA") : nullptr;
  if (f == nullptr || !f->hasJtag()) {
    std::printf("SimJtagShow: no JTAG port on this board\n");
    std::fflush(stdout);
    return -1;
  }
  const std::string s = f->jtag([](SimJtagTap& t) { return t.describe(); });
  std::printf("%s\n", s.c_str());
  std::fflush(stdout);
  return 0;
}
