// The driver's frame reader on an arbitrary byte stream that arrives in
// arbitrary pieces. Input: one byte n (taken modulo 16), n bytes of piece
// sizes (used in turn; 0 counts as 1), then the stream. The package buffer
// lies right in front of a guard page, so a write past its 512 bytes
// faults. Properties: the reader hands over exactly the packages a plain
// parse of the whole stream finds, in order; it never reads more than is
// there and takes something whenever something is there; it refuses the
// first length above 512 at once and closes at the end of the stream,
// also inside a frame.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CmpMXBlkDrvTcp.h"
#include "lowmem.h"

namespace {

const size_t kPage = 4096;
RTS_UI8* g_pBuffer;

void Check(bool ok) {
  if (!ok) abort();
}

struct Stream {
  const uint8_t* data;
  size_t size;
  size_t arrived;
  size_t consumed;
  bool closed;
};

RTS_I32 Available(void* p) {
  Stream* s = static_cast<Stream*>(p);
  size_t n = s->arrived - s->consumed;
  if (n == 0 && s->closed) return -1;
  return static_cast<RTS_I32>(n);
}

RTS_I32 Read(void* p, RTS_UI8* pbyBuffer, RTS_UI32 n) {
  Stream* s = static_cast<Stream*>(p);
  // A read beyond what has arrived would block a real socket or mix
  // frames: the reader must never ask for it.
  Check(n > 0 && n <= s->arrived - s->consumed);
  memcpy(pbyBuffer, s->data + s->consumed, n);
  s->consumed += n;
  return static_cast<RTS_I32>(n);
}

typedef std::vector<RTS_UI8> Bytes;

// The plain parse: packages in order, and whether a length above 512
// ends the stream.
void Parse(const uint8_t* d, size_t size, std::vector<Bytes>* pkgs, bool* pbTooLong) {
  size_t at = 0;
  *pbTooLong = false;
  while (size - at >= 4) {
    uint32_t n = (static_cast<uint32_t>(d[at]) << 24) | (static_cast<uint32_t>(d[at + 1]) << 16) |
                 (static_cast<uint32_t>(d[at + 2]) << 8) | d[at + 3];
    if (n > BDTCP_BLOCK_SIZE) {
      *pbTooLong = true;
      return;
    }
    if (size - at - 4 < n) return;
    if (n > 0) pkgs->emplace_back(d + at + 4, d + at + 4 + n);
    at += 4 + n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RTS_UI8* region = static_cast<RTS_UI8*>(lowmem::allocPages(2 * kPage));
  Check(region != nullptr);
  Check(mprotect(region + kPage, kPage, PROT_NONE) == 0);
  g_pBuffer = region + kPage - BDTCP_BLOCK_SIZE;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pBuffer == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  if (size == 0) return 0;
  size_t nPieces = data[0] % 16;
  if (size < 1 + nPieces) return 0;
  const uint8_t* pieces = data + 1;
  Stream s = {data + 1 + nPieces, size - 1 - nPieces, 0, 0, false};

  std::vector<Bytes> expected;
  bool bTooLong = false;
  Parse(s.data, s.size, &expected, &bTooLong);

  std::vector<Bytes> got;
  BDTCP_FRAMESOURCE src = {Available, Read, &s};
  BDTCP_FRAMESTATE state;
  memset(&state, 0, sizeof(state));
  size_t k = 0;
  bool bEnded = false;
  while (!bEnded) {
    // The next piece arrives; at the end the peer closes.
    if (s.arrived < s.size) {
      size_t piece = nPieces > 0 ? pieces[k++ % nPieces] : s.size;
      if (piece == 0) piece = 1;
      s.arrived += piece < s.size - s.arrived ? piece : s.size - s.arrived;
    } else {
      s.closed = true;
    }
    // Passes while the reader makes progress, as the driver's passes do
    // while the socket stays readable.
    for (;;) {
      RTS_UI32 ulLength = 0xDEAD;
      size_t before = s.consumed;
      BDTCP_FRAME_RESULT r = BdTcpReadFrame(&src, &state, g_pBuffer, &ulLength);
      Check(state.ulExpectedLength <= BDTCP_BLOCK_SIZE);
      if (r == BDTCP_FRAME_PACKAGE) {
        Check(ulLength > 0 && ulLength <= BDTCP_BLOCK_SIZE);
        got.emplace_back(g_pBuffer, g_pBuffer + ulLength);
        continue;
      }
      Check(ulLength == 0);
      if (r == BDTCP_FRAME_NONE) {
        Check(s.consumed == before && s.consumed == s.arrived && !s.closed);
        break;
      }
      if (r == BDTCP_FRAME_PARTIAL || r == BDTCP_FRAME_EMPTY) {
        Check(s.consumed > before);
        continue;
      }
      if (r == BDTCP_FRAME_TOO_LONG) Check(bTooLong);
      if (r == BDTCP_FRAME_CLOSED) Check(s.closed && !bTooLong);
      bEnded = true;
      break;
    }
  }
  Check(got == expected);
  return 0;
}
