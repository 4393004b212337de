// The simulated netX's image reader on arbitrary bytes. Properties: a
// refused image leaves the output as it was; a taken one fills the file
// exactly, names its kind, its channel only for a module and a name
// inside its field, is taken again alike, and with any one byte changed
// is refused.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "SimNetXImage.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SimNetXImageInfo info;
  info.name = "untouched";
  const SimNetXImageError e = simNetXReadImage(data, data + size, &info);
  if (e != SimNetXImageError::None) {
    Check(info.name == "untouched" && info.payloadBytes == 0);
    return 0;
  }
  Check(static_cast<uint64_t>(info.payloadBytes) + kSimNetXImageHeaderBytes == size);
  Check(info.name.size() < 64);
  const uint32_t kind = static_cast<uint32_t>(info.kind);
  Check(kind >= 1 && kind <= 4);
  Check((info.kind == SimNetXImageKind::Module) == (info.channel != kSimNetXImageNoChannel));
  SimNetXImageInfo again;
  Check(simNetXReadImage(data, data + size, &again) == SimNetXImageError::None);
  Check(again.name == info.name && again.channel == info.channel && again.version[3] == info.version[3]);
  std::vector<uint8_t> changed(data, data + size);
  const size_t at = (static_cast<size_t>(data[size - 1]) * 131u + size) % size;
  changed[at] ^= static_cast<uint8_t>(1u << (at % 8));
  SimNetXImageInfo out;
  Check(simNetXReadImage(changed.data(), changed.data() + changed.size(), &out) != SimNetXImageError::None);
  return 0;
}
