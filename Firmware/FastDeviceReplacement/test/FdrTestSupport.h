#pragma once
// What the replacement's tests share: a controller object, a firmware file
// whose header is given rather than read, and the diagnosis messages as
// "code {address} type text".

#include <cstdint>
#include <string>
#include <vector>

#include "DiagMessage.h"
#include "DiagTestDoubles.h"
#include "FastDeviceReplacementBaseFile.h"
#include "QuorvaneTestController.h"

namespace fdrtest {

using Controller = QuorvaneTestController;

// A drive family's file at dir/name whose header says the version.
class TestFile final : public CL_FastDeviceReplacementBaseFile {
 public:
  explicit TestFile(uint32_t ulVersion, const std::string& strName = "KMR.dat",
                    const std::string& strDir = "ide0:\\QSYSTEM\\FirmwareDatabase/D2")
      : m_ulGiven(ulVersion) {
    Init(strName, strDir);
  }

 protected:
  void parseFileHeader(std::string) override {
    m_ulVersion = m_ulGiven;
    m_strDevType = "KMR48/";
  }
  std::string readFileHeader(std::string) override { return {}; }

 private:
  uint32_t m_ulGiven;
};

// The messages queued since the last call.
inline std::vector<std::string> Messages() {
  std::vector<std::string> v;
  for (const S_DiagMessage& m : diagtest::TakeMessages())
    v.push_back(std::to_string(m.lCode) + " " + diagtest::adr(m.stSource) + " " + std::to_string(m.eMsgType) + " " +
                m.acText);
  return v;
}

}  // namespace fdrtest
