// The name query parser on arbitrary datagrams. Properties: an answer is
// 62 bytes or none; one is given only for a name query whose question
// names the controller's name, and it carries the request's id, name,
// type and class; nothing is read past the datagram (the sanitizers).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Netbios.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbData, size_t n) {
  // The datagram in a buffer of its own length.
  std::vector<uint8_t> d(pbData, pbData + n);
  for (const char* pcName : {"CTRL1", ""}) {
    const CL_NetBiosRequest r(d.empty() ? nullptr : d.data(), d.size(), pcName);
    uint8_t ab[CL_NetBiosRequest::kResponse + 1];
    ab[CL_NetBiosRequest::kResponse] = 0xA5;
    const int l = r.GetResponse(ab);
    Check(l == 0 || l == 62);
    Check(ab[CL_NetBiosRequest::kResponse] == 0xA5);
    if (l == 0) continue;
    Check(n >= 50);
    static const uint8_t kQuery[10] = {0x01, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    Check(std::memcmp(d.data() + 2, kQuery, sizeof kQuery) == 0);
    Check(std::memcmp(ab, d.data(), 2) == 0 && std::memcmp(ab + 12, d.data() + 12, 38) == 0);
    char acName[CL_Netbios::kNameBuffer];
    uint8_t bSuffix = 0;
    CL_Netbios::DecodeName(d.data() + 12, acName, &bSuffix);
    Check(std::strcmp(acName, pcName) == 0);
  }
  return 0;
}
