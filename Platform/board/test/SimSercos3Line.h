#pragma once
// Test helper: a line of Sercos III slaves behind one master port, the
// master at the first slave's port 1 and each port 2 cabled to the next
// slave's port 1.

#include <cstdint>
#include <vector>

#include "SimSercos3Slave.h"

// Passes a frame from the master into the line; returns the frames that
// come back to the master.
inline std::vector<std::vector<uint8_t>> throughLine(const std::vector<SimSercos3Slave*>& line,
                                                     const std::vector<uint8_t>& f) {
  struct Hop {
    size_t slave;
    int port;
    std::vector<uint8_t> frame;
  };
  std::vector<Hop> work{{0, 1, f}};
  std::vector<std::vector<uint8_t>> back;
  while (!work.empty()) {
    Hop h = std::move(work.back());
    work.pop_back();
    std::vector<SimSercos3Slave::Out> out;
    line[h.slave]->pass(h.port, h.frame, out);
    for (auto& o : out) {
      if (o.port == 1 && h.slave == 0) {
        back.push_back(std::move(o.frame));
      } else if (o.port == 1) {
        work.push_back({h.slave - 1, 2, std::move(o.frame)});
      } else if (h.slave + 1 < line.size()) {
        work.push_back({h.slave + 1, 1, std::move(o.frame)});
      }
    }
  }
  return back;
}
