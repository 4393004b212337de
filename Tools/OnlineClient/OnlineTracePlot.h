#pragma once
// A trace as a picture: the recorded variables over time, drawn into a
// PNG file by gnuplot.

#include <string>
#include <vector>

#include "OnlineTraceCommands.h"

namespace talo4client {

// The gnuplot script that draws the samples, one line per variable over
// the time stamps; the samples go inside the script as data blocks, each
// headed by its variable's name. Empty when no variable has a sample.
std::string TracePlotScript(const std::vector<TraceVar>& vars, const std::vector<TraceSample>& samples);

// Runs gnuplot on the script and puts the PNG it draws into file, which
// takes the picture's place only once gnuplot has drawn it whole. False,
// with the reason in *pWhy, when gnuplot cannot be run, fails or draws no
// PNG; the file is then left as it was.
bool RunGnuplot(const std::string& script, const std::string& file, std::string* pWhy);

}  // namespace talo4client
