#include "OnlineNameService.h"

namespace talo4client {

namespace {

Bytes Header(uint16_t kind, uint16_t version, uint32_t requestId) {
  Bytes b;
  Put16(&b, kind);
  Put16(&b, version);
  Put32(&b, requestId);
  return b;
}

// A zero-ended name of n characters at *pos; false when it runs past the
// end or is not ended there.
bool GetName(const Bytes& b, size_t* pos, size_t n, std::string* out) {
  if (*pos + 2 * (n + 1) > b.size()) return false;
  out->clear();
  for (size_t i = 0; i < n; i++) {
    uint16_t c = Get16(b, *pos + 2 * i);
    out->push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  if (Get16(b, *pos + 2 * n) != 0) return false;
  *pos += 2 * (n + 1);
  return true;
}

}  // namespace

int HostBits(uint32_t mask) {
  uint32_t host = ~mask;
  if ((host & (host + 1)) != 0) return -1;
  int n = 0;
  for (; host != 0; host >>= 1) n++;
  return n;
}

Bytes UdpNodeAddress(uint32_t ip, int hostBits, int portIndex) {
  uint64_t v = (static_cast<uint64_t>(portIndex & 3) << hostBits) | (ip & ((1ull << hostBits) - 1));
  size_t n = static_cast<size_t>(hostBits + 9) / 8;
  Bytes b((n + 1) / 2 * 2, 0);
  for (size_t i = 0; i < n; i++) b[b.size() - 1 - i] = static_cast<uint8_t>(v >> (8 * i));
  return b;
}

Bytes NsResolveAddressRequest(uint32_t requestId, uint16_t version) {
  return Header(kNsResolveAddress, version, requestId);
}

Bytes NsResolveNameRequest(uint32_t requestId, const std::string& name, uint16_t version) {
  Bytes b = Header(kNsResolveName, version, requestId);
  for (char c : name) Put16(&b, static_cast<uint8_t>(c));
  Put16(&b, 0);
  return b;
}

bool DecodeNsAnswer(const Bytes& p, uint16_t requestVersion, NsAnswer* a) {
  if (p.size() < 8 || Get16(p, 0) != kNsIdentification) return false;
  *a = NsAnswer();
  a->version = Get16(p, 2);
  a->requestId = Get32(p, 4);
  // The form follows the request's version: the answer's own version is
  // the answering node's.
  size_t pos;
  size_t nParent;
  if (requestVersion >= 0x0102) {
    if (p.size() < 32) return false;
    a->secondForm = true;
    a->channels = Get16(p, 8);
    a->ownWords = p[11];
    nParent = Get16(p, 12);
    a->targetType = Get32(p, 20);
    a->targetId = Get32(p, 24);
    a->targetVersion = Get32(p, 28);
    pos = 32;
  } else {
    if (p.size() < 22) return false;
    a->targetId = Get32(p, 8);
    a->channels = Get16(p, 12);
    nParent = Get16(p, 16);
    pos = 22;
  }
  if (nParent > 15 || pos + 2 * nParent > p.size()) return false;
  a->parent.assign(p.begin() + static_cast<long>(pos), p.begin() + static_cast<long>(pos + 2 * nParent));
  pos += 2 * nParent;
  if (a->secondForm)
    return GetName(p, &pos, Get16(p, 14), &a->nodeName) && GetName(p, &pos, Get16(p, 16), &a->deviceName) &&
           GetName(p, &pos, Get16(p, 18), &a->vendorName);
  return GetName(p, &pos, Get16(p, 18), &a->nodeName) && GetName(p, &pos, Get16(p, 20), &a->deviceName);
}

}  // namespace talo4client
