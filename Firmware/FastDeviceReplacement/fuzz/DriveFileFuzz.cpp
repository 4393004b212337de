// The drive file reader on arbitrary file contents. Properties: the header
// is the file's bytes after the size word, as many as the size says but
// never more than the file's size, zero bytes after the file's end; the
// parse never throws; the device type is the value of the last "DevType"
// key line, up to its CR and its first NUL; the file is closed.
#include <cstdint>
#include <cstring>
#include <string>

#include "FastDeviceReplacementD1D2File.h"
#include "FdrFileFuzzCard.h"

using fdrfuzz::Check;

namespace {

// The device type the key lines give, from the text alone.
std::string ExpectedDevType(const std::string& strHeader) {
  std::string strType;
  size_t uPos = 0;
  while (uPos < strHeader.size()) {
    size_t uEnd = strHeader.find('\n', uPos);
    if (uEnd == std::string::npos) uEnd = strHeader.size();
    const std::string strLine = strHeader.substr(uPos, uEnd - uPos);
    uPos = uEnd + 1;
    const size_t uColon = strLine.find(':');
    if (uColon == std::string::npos) continue;
    if (strLine.substr(0, uColon).c_str() != std::string("DevType")) continue;
    std::string strValue = uColon + 2 < strLine.size() ? strLine.substr(uColon + 2) : "";
    strType = strValue.substr(0, strValue.find('\r')).c_str();
  }
  return strType;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string strDir = fdrfuzz::PutFile(data, size);
  const int lOpen = fdrfuzz::OpenFiles();
  CL_FastDeviceReplacementD1D2File f;
  const std::string strHeader = f.readFileHeader(strDir + "/F");
  Check(fdrfuzz::OpenFiles() == lOpen);
  if (size < 2) {
    Check(strHeader.empty());
  } else {
    const size_t uSize = std::min<size_t>(2u * (data[0] | data[1] << 8), size);
    Check(strHeader.size() == uSize);
    const size_t uFromFile = std::min(uSize, size - 2);
    Check(memcmp(strHeader.data(), data + 2, uFromFile) == 0);
    for (size_t i = uFromFile; i < uSize; i++) Check(strHeader[i] == '\0');
  }
  CL_FastDeviceReplacementD1D2File g;
  g.Init("F", strDir);
  Check(fdrfuzz::OpenFiles() == lOpen);
  Check(g.GetDevType() == ExpectedDevType(strHeader));
  Check(g.GetDescription().find('\n') == std::string::npos && g.GetDescription().find('\r') == std::string::npos);
  return 0;
}
