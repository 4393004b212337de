#pragma once
// What the end-to-end tests of the IEC libraries share: a program's DINTs
// read by name with talo4-online, and names in lower case as the
// libraries' entries have them.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <thread>

#include "OnlineController.h"

namespace ieclibtest {

// The value of a DINT in the tool's output, as a signed number.
inline bool Value(const std::string& out, const std::string& sName, int32_t* pl) {
  const std::string key = "PLC_PRG." + sName + " = ";
  const size_t at = out.find(key);
  if (at == std::string::npos) return false;
  *pl = static_cast<int32_t>(static_cast<uint32_t>(std::stoul(out.substr(at + key.size()))));
  return true;
}

inline std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Reads the program's variables PLC_PRG.<name> with the tool's options
// sPort until PLC_PRG.done is 1, 60 s at most: a loaded machine may let
// the cycles wait. The tool's last output; *plDone the last "done" read.
inline std::string ReadUntilDone(const std::string& sPort, std::span<const char* const> names, int32_t* plDone) {
  std::string sRead, out;
  for (const char* pc : names) sRead += std::string("var-read PLC_PRG.") + pc + " ";
  *plDone = 0;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < until;) {
    RunTool(sPort + sRead, &out);
    if (Value(out, "done", plDone) && *plDone == 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return out;
}

}  // namespace ieclibtest
