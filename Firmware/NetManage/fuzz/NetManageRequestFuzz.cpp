// The management server's request path on arbitrary (unscrambled)
// datagrams. Properties: a datagram the header check refuses is dropped
// unanswered; an accepted one is answered at most once; every answer is a
// whole announcement of 26 cells whose checksum and length hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "NetManage.h"
#include "NetManageServer.h"
#include "kernelHost.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

std::vector<std::vector<uint8_t>> g_sent;
CL_NetManageServer* g_pServer = nullptr;

int Record(const uint8_t* p, size_t n, int) {
  g_sent.emplace_back(p, p + n);
  return static_cast<int>(n);
}

uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  host::runInTaskFn([] {
    memcpy(CL_NetManage::s_pcMyMacAddress, "00:1a:2b:3c:4d:5e", 18);
    CL_NetManage::bMyMacAddressWasRead = 1;
    CL_NetManageServer::s_pfnSend = &Record;
    g_pServer = new CL_NetManageServer();
    g_pServer->m_bAcousticSignal = 0;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pServer == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  g_sent.clear();
  std::vector<uint8_t> in(data, data + size);
  std::vector<uint8_t> copy = in;
  const bool bFor = CL_NetManage::CheckHeader(copy.data(), copy.size(), nullptr, nullptr) == 1;
  int r = 0;
  host::runInTaskFn([&] { r = g_pServer->ParseRequest(in.data(), in.size()); });
  Check((r == 0) == bFor);
  Check(bFor || g_sent.empty());
  Check(g_sent.size() <= 1);
  for (std::vector<uint8_t>& v : g_sent) {
    Check(v.size() >= 37 && Get32(&v[26]) == v.size() && Get32(&v[30]) + 30 == v.size());
    Check(CL_NetManage::GetChecksumIsOk(v.data(), v.size(), CL_NetManage::kChecksumOffset) == 1);
    size_t cells = 0;
    for (size_t i = 36; i < v.size(); ++i) cells += v[i] == '\n';
    Check(cells == 26 && v.back() == 0);
  }
  return 0;
}
