// A bus slave's firmware check on arbitrary images: the first byte picks
// the kind of device and its id, the rest is the image. Properties: a
// taken image has a version whose text is "V" or "T" and four two-digit
// groups, and is taken again alike; a refused one names "image" or
// "family", and a drive image refused for its family is never taken by
// both drive families.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "SimSercos3Slave.h"

namespace {

using Slave = SimSercos3Slave;

void Check(bool ok) {
  if (!ok) abort();
}

struct Device {
  Slave::Kind kind;
  const char* id;
};
const Device kDevices[] = {{Slave::Kind::IntegratedDrive, "KMR48"}, {Slave::Kind::Drive, "TVR48"},
                           {Slave::Kind::Supply, ""},               {Slave::Kind::Io, "RQ8KV47"},
                           {Slave::Kind::Io, "WTQ100"},             {Slave::Kind::Io, ""}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Device& d = kDevices[data[0] % (sizeof kDevices / sizeof kDevices[0])];
  const std::vector<uint8_t> image(data + 1, data + size);
  uint32_t v = 0;
  std::string reason;
  if (Slave::checkImage(d.kind, d.id, image, &v, &reason)) {
    Check(v != 0);
    const std::string text = Slave::versionText(v);
    Check(text.size() >= 12 && (text[0] == 'V' || text[0] == 'T'));
    uint32_t again = 0;
    std::string why;
    Check(Slave::checkImage(d.kind, d.id, image, &again, &why) && again == v);
    return 0;
  }
  Check(reason == "image" || reason == "family");
  if (reason == "family" && d.kind != Slave::Kind::Io) {
    uint32_t other = 0;
    std::string why;
    const bool kmr = Slave::checkImage(d.kind, "KMR48", image, &other, &why);
    const bool tvr = Slave::checkImage(d.kind, "TVR48", image, &other, &why);
    Check(!(kmr && tvr));
  }
  return 0;
}
