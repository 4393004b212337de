// The coupler and safety controller file reader on arbitrary file
// contents. Properties: the header is the file's bytes up to its first
// NUL, at most the longest header; the parse never throws; a version or a
// device type comes only from a header that names them; the file is
// closed.
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "FastDeviceReplacementD3D4File.h"
#include "FdrFileFuzzCard.h"

using fdrfuzz::Check;

namespace {

bool Names(const std::string& strHeader, const char* pcName) {
  return strcasestr(strHeader.c_str(), pcName) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string strDir = fdrfuzz::PutFile(data, size);
  const int lOpen = fdrfuzz::OpenFiles();
  CL_FastDeviceReplacementD3D4File f;
  f.Init("F", strDir);
  Check(fdrfuzz::OpenFiles() == lOpen);
  const uint8_t* pNul = static_cast<const uint8_t*>(memchr(data, 0, size));
  const size_t uHeader = std::min(pNul != nullptr ? static_cast<size_t>(pNul - data) : size,
                                  CL_FastDeviceReplacementD3D4File::kMaxHeaderBytes);
  const std::string strHeader(reinterpret_cast<const char*>(data), uHeader);
  Check(f.readFileHeader(strDir + "/F") == strHeader);
  Check(f.GetDescription().empty());
  Check(f.GetDevType().find('\0') == std::string::npos);
  if (f.GetVersion() != 0 || !f.GetDevType().empty()) Check(Names(strHeader, "firmware"));
  if (f.GetVersion() != 0) Check(Names(strHeader, "ver"));
  if (!f.GetDevType().empty()) Check(Names(strHeader, "mat"));
  return 0;
}
