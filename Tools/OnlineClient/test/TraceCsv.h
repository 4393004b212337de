#pragma once
// talo4-online's trace command as the end-to-end tests use it: the
// variables of a built image named as the command takes them, and its
// file ("variable,timestamp,value", a sample a line) read back.

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AppBuilder.h"

// A variable of the image as the trace command names it:
// name@area:offset:class:size.
inline std::string TraceVar(const appbuild::Image& img, const char* pcVar, int lClass, int lSize) {
  const appbuild::Ref r = img.symbols.at(pcVar);
  return std::string(pcVar) + "@" + std::to_string(r.area) + ":" + std::to_string(r.offset) + ":" +
         std::to_string(lClass) + ":" + std::to_string(lSize);
}

struct TraceSample {
  std::string sVar;
  std::string sStamp;
  double dValue = 0.0;
};

// The file's samples in the order recorded, its heading passed over.
inline std::vector<TraceSample> TraceSamples(const std::string& sCsv) {
  std::vector<TraceSample> v;
  std::istringstream in(sCsv);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream l(line);
    TraceSample s;
    std::string value;
    std::getline(l, s.sVar, ',');
    std::getline(l, s.sStamp, ',');
    std::getline(l, value);
    s.dValue = std::stod(value);
    v.push_back(s);
  }
  return v;
}

// The samples of each variable in the order recorded.
inline std::map<std::string, std::vector<double>> TraceColumns(const std::string& sCsv) {
  std::map<std::string, std::vector<double>> m;
  for (const TraceSample& s : TraceSamples(sCsv)) m[s.sVar].push_back(s.dValue);
  return m;
}

// The cycles by their time stamp, each with its variables' values. A late
// host runs two cycles within one stamp: such a stamp's values cannot be
// told apart, and it is left out.
inline std::map<std::string, std::map<std::string, double>> TraceCycles(const std::string& sCsv) {
  std::map<std::string, std::map<std::string, double>> cycles;
  std::set<std::string> shared;
  for (const TraceSample& s : TraceSamples(sCsv))
    if (!cycles[s.sStamp].emplace(s.sVar, s.dValue).second) shared.insert(s.sStamp);
  for (const std::string& ts : shared) cycles.erase(ts);
  return cycles;
}
