#pragma once
// Tests: an error controller's table with the two bits the Sercos code
// reports on (bit 0 the code, bit 1 the place), and the texts of the
// diagnosis messages raised since the last call ("<code>:<text>").

#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "ErrorController.h"

namespace sercostest {

inline const UserError kErrorTable[32] = {
    {0, 61, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {1, 62, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {0, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT},
};

inline std::vector<std::string> Texts() {
  std::vector<std::string> v;
  for (const S_DiagMessage& m : diagtest::TakeMessages()) v.push_back(std::to_string(m.lCode) + ":" + m.acText);
  return v;
}

}  // namespace sercostest
