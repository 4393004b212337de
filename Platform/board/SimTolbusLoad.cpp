// The simulated Tolbus terminals as the card describes them, and the
// shell's view of them.
#include <climits>
#include <cstdio>
#include <fstream>
#include <string>

#include "Board.h"
#include "SimBoardFpga.h"
#include "card.h"

// With no card root, path or file it returns before configure, so the terminals already there
// stay. A file that opens replaces them, even an empty one, which leaves no terminals.
void SimBoardFpga::loadTolbusTerminals() {
  constexpr std::streamsize kMaxBytes = 16384;
  char path[PATH_MAX];
  const std::string name = std::string("/ata0a/") + SimTolbus::kFileName;
  if (!*host::cardRoot() || !host::cardHostPath(name.c_str(), path, sizeof path)) return;
  std::ifstream f(path, std::ios::binary);
  if (!f) return;
  // One byte more than the limit is asked for, so a count of 16385 shows the file is too large
  // without measuring it first.
  std::string text(static_cast<size_t>(kMaxBytes) + 1, '\0');
  f.read(text.data(), kMaxBytes + 1);
  text.resize(static_cast<size_t>(f.gcount()));
  if (text.size() > static_cast<size_t>(kMaxBytes)) {
    std::printf("%s: larger than %ld bytes, not read\n", SimTolbus::kFileName, static_cast<long>(kMaxBytes));
    std::fflush(stdout);
    return;
  }
  std::string errors;
  const auto terminals = simTolbusParse(text, &errors);
  size_t from = 0;
  while (from < errors.size()) {
    const size_t nl = errors.find('\n', from);
    const size_t end = nl == std::string::npos ? errors.size() : nl;
    std::printf("%s: %s\n", SimTolbus::kFileName, errors.substr(from, end - from).c_str());
    from = end + 1;
  }
  std::fflush(stdout);
  // The guard is taken only here, after the file is read and the faults are printed, so that slow
  // file work does not hold it.
  Guard g(*this);
  m_tolbus.configure(terminals);
}

// The simulated Tolbus terminals of both channels and the encoder
// terminals' registers; the number of terminals, -1 without the board's
// Tolbus.
extern "C" int SimTolbusShow(void) {
  Board* b = Board::current();
  SimBoardFpga* pFpga = b ? b->chip<SimBoardFpga>("board FPGA") : nullptr;
  if (pFpga == nullptr) {
    std::printf("SimTolbusShow: no simulated board FPGA\n");
    return -1;
  }
  int n = 0;
  // Counting and describing happen in one call, so the number and the text belong to the same set
  // of terminals; printing waits until it returns. Addresses 1 to 99 are the range the parser
  // accepts.
  const std::string s = pFpga->tolbus([&](SimTolbus& t) {
    for (unsigned ch = 0; ch < SimTolbus::kChannels; ++ch)
      for (unsigned a = 1; a < 100; ++a) n += t.terminal(ch, a) != nullptr;
    return t.describe();
  });
  std::fputs(s.c_str(), stdout);
  std::fflush(stdout);
  return n;
}
