#include "OnlineCodec.h"

#include <cstdio>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace talo4client {

/* ---- helpers ------------------------------------------------------------------- */

uint16_t Get16(const Bytes& b, size_t off) {
  return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}

uint32_t Get32(const Bytes& b, size_t off) {
  return static_cast<uint32_t>(b[off]) | (static_cast<uint32_t>(b[off + 1]) << 8) |
         (static_cast<uint32_t>(b[off + 2]) << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}

void Put16(Bytes* b, uint16_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; i++) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes Le32(uint32_t v) {
  Bytes b;
  Put32(&b, v);
  return b;
}

Bytes TextZ(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

const Tag* FirstTag(const std::vector<Tag>& tags, uint32_t id) {
  for (const Tag& t : tags)
    if (t.id == id) return &t;
  return nullptr;
}

std::string Hex(const Bytes& b) {
  std::string s;
  char sz[4];
  for (size_t i = 0; i < b.size(); i++) {
    snprintf(sz, sizeof(sz), i == 0 ? "%02x" : " %02x", b[i]);
    s += sz;
  }
  return s;
}

bool ParseHex(const std::string& text, Bytes* out) {
  out->clear();
  int high = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if (c == ' ' || c == ':' || c == ',' || c == '-' || c == '\t')
      continue;
    else
      return false;
    if (high < 0) {
      high = v;
    } else {
      out->push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return high < 0;
}

/* ---- binary tags ------------------------------------------------------------------ */

static size_t MbuiLength(uint32_t v) {
  size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    n++;
  }
  return n;
}

void PutMbui(Bytes* out, uint32_t value, size_t width) {
  size_t n = MbuiLength(value);
  if (width < n) width = n;
  for (size_t i = 0; i < width; i++) {
    uint8_t b = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
    if (i + 1 < width) b |= 0x80;
    out->push_back(b);
  }
}

bool GetMbui(const Bytes& in, size_t* pos, size_t end, uint32_t* value) {
  uint64_t v = 0;
  for (int k = 0;; k++) {
    if (*pos >= end || *pos >= in.size()) return false;
    uint8_t b = in[(*pos)++];
    uint64_t part = static_cast<uint64_t>(b & 0x7F) << (7 * k);
    if (k >= 5 ? (b & 0x7F) != 0 : (v | part) > 0xFFFFFFFFull) return false;
    v |= part;
    if ((b & 0x80) == 0) break;
  }
  *value = static_cast<uint32_t>(v);
  return true;
}

Tag DataTag(uint32_t id, const Bytes& data) {
  Tag t;
  t.id = id;
  t.data = data;
  return t;
}

Tag Container(uint32_t id, std::vector<Tag> tags) {
  Tag t;
  t.id = id;
  t.tags = std::move(tags);
  return t;
}

// A tag's head: its id, then its length padded so that the content
// starts 4-aligned.
static void PutTagHead(Bytes* out, uint32_t id, size_t contentSize) {
  size_t idLen = MbuiLength(id);
  size_t lenLen = MbuiLength(static_cast<uint32_t>(contentSize));
  while ((idLen + lenLen) % 4 != 0) lenLen++;
  PutMbui(out, id);
  PutMbui(out, static_cast<uint32_t>(contentSize), lenLen);
}

// Data tags are written in place, the bytes copied once.
Bytes EncodeTags(const std::vector<Tag>& tags) {
  Bytes out;
  for (const Tag& t : tags) {
    if (t.IsContainer()) {
      Bytes content = EncodeTags(t.tags);
      PutTagHead(&out, t.id, content.size());
      out.insert(out.end(), content.begin(), content.end());
    } else {
      AppendDataTag(&out, t.id, t.data.data(), t.data.size());
    }
  }
  return out;
}

void AppendDataTag(Bytes* out, uint32_t id, const uint8_t* data, size_t n, const uint8_t* more, size_t moreSize) {
  const size_t size = n + moreSize;
  const size_t padded = (size + 3) & ~size_t{3};
  PutTagHead(out, id, padded);
  if (n > 0) out->insert(out->end(), data, data + n);
  if (moreSize > 0) out->insert(out->end(), more, more + moreSize);
  out->insert(out->end(), padded - size, 0);
}

static bool DecodeRange(const Bytes& doc, size_t pos, size_t end, int depth, std::vector<Tag>* tags,
                        std::string* error) {
  if (depth > 100) {
    if (error) *error = "tags nested deeper than 100";
    return false;
  }
  while (pos < end) {
    uint32_t id = 0, len = 0;
    size_t at = pos;
    if (!GetMbui(doc, &pos, end, &id) || !GetMbui(doc, &pos, end, &len)) {
      if (error) *error = "tag header at offset " + std::to_string(at) + " runs past its end or does not fit";
      return false;
    }
    if (len > end - pos) {
      if (error) {
        char sz[96];
        snprintf(sz, sizeof(sz), "tag 0x%x at offset %zu: length %u runs past its end", id, at, len);
        *error = sz;
      }
      return false;
    }
    Tag t;
    t.id = id;
    if (t.IsContainer()) {
      if (!DecodeRange(doc, pos, pos + len, depth + 1, &t.tags, error)) return false;
    } else {
      t.data.assign(doc.begin() + static_cast<long>(pos), doc.begin() + static_cast<long>(pos + len));
    }
    tags->push_back(std::move(t));
    pos += len;
  }
  return true;
}

bool DecodeTags(const Bytes& doc, std::vector<Tag>* tags, std::string* error) {
  tags->clear();
  if (!DecodeRange(doc, 0, doc.size(), 0, tags, error)) {
    tags->clear();
    return false;
  }
  return true;
}

std::string FormatTags(const std::vector<Tag>& tags, int indent) {
  std::string s;
  char sz[64];
  for (const Tag& t : tags) {
    s.append(static_cast<size_t>(indent) * 2, ' ');
    if (t.IsContainer()) {
      snprintf(sz, sizeof(sz), "tag 0x%x container (%zu tags)\n", t.id, t.tags.size());
      s += sz;
      s += FormatTags(t.tags, indent + 1);
    } else {
      snprintf(sz, sizeof(sz), "tag 0x%x data (%zu)", t.id, t.data.size());
      s += sz;
      if (!t.data.empty()) s += ": " + Hex(t.data);
      s += "\n";
    }
  }
  return s;
}

/* ---- service header ------------------------------------------------------------- */

Bytes EncodeService(const ServiceHeader& h, const Bytes& content) {
  Bytes b;
  Put16(&b, h.protocolId);
  Put16(&b, 16);
  Put16(&b, static_cast<uint16_t>(h.serviceGroup));
  Put16(&b, h.serviceId);
  Put32(&b, h.sessionId);
  Put32(&b, static_cast<uint32_t>(content.size()));
  Put16(&b, static_cast<uint16_t>(h.serviceGroup >> 16));
  Put16(&b, 0);
  b.insert(b.end(), content.begin(), content.end());
  return b;
}

bool DecodeService(const Bytes& msg, ServiceHeader* h, Bytes* content) {
  if (msg.size() < 16) return false;
  h->protocolId = Get16(msg, 0);
  h->headerSize = Get16(msg, 2);
  h->serviceGroup = Get16(msg, 4);
  h->serviceId = Get16(msg, 6);
  h->sessionId = Get32(msg, 8);
  h->contentSize = Get32(msg, 12);
  if (h->headerSize < 12) return false;
  if (h->headerSize >= 16) {
    if (msg.size() < 20) return false;
    h->serviceGroup |= static_cast<uint32_t>(Get16(msg, 16)) << 16;
  }
  size_t start = 4 + static_cast<size_t>(h->headerSize);
  if (start > msg.size() || h->contentSize > msg.size() - start) return false;
  content->assign(msg.begin() + static_cast<long>(start),
                  msg.begin() + static_cast<long>(start + h->contentSize));
  return true;
}

/* ---- router packages ---------------------------------------------------------------- */

size_t PackageHeaderSize(size_t receiverWords, size_t senderWords) {
  size_t n = 6 + 2 * (receiverWords + senderWords);
  return n % 4 != 0 ? n + 2 : n;
}

Bytes EncodePackage(const RouterPackage& p) {
  size_t rw = p.receiver.size() / 2, sw = p.sender.size() / 2;
  Bytes b = {0xC5, static_cast<uint8_t>((31 << 3) | 3), static_cast<uint8_t>((p.priority & 3) << 6),
             p.protocolId, p.messageId, static_cast<uint8_t>((sw << 4) | (rw & 0x0F))};
  b.insert(b.end(), p.receiver.begin(), p.receiver.begin() + static_cast<long>(2 * rw));
  b.insert(b.end(), p.sender.begin(), p.sender.begin() + static_cast<long>(2 * sw));
  while (b.size() < PackageHeaderSize(rw, sw)) b.push_back(0);
  b.insert(b.end(), p.payload.begin(), p.payload.end());
  return b;
}

bool DecodePackage(const Bytes& pkg, RouterPackage* p) {
  if (pkg.size() < 6 || pkg[0] != 0xC5) return false;
  size_t hl = pkg[1] & 0x07;
  if (hl < 3) return false;
  size_t rw = pkg[5] & 0x0F, sw = pkg[5] >> 4;
  size_t at = 2 * hl;
  size_t header = at + 2 * (rw + sw);
  if (header % 4 != 0) header += 2;
  if (header > pkg.size()) return false;
  p->priority = static_cast<uint8_t>(pkg[2] >> 6);
  p->relative = (pkg[2] & 0x10) != 0;
  p->protocolId = pkg[3];
  p->messageId = pkg[4];
  p->receiver.assign(pkg.begin() + static_cast<long>(at), pkg.begin() + static_cast<long>(at + 2 * rw));
  p->sender.assign(pkg.begin() + static_cast<long>(at + 2 * rw),
                   pkg.begin() + static_cast<long>(at + 2 * (rw + sw)));
  p->payload.assign(pkg.begin() + static_cast<long>(header), pkg.end());
  return true;
}

/* ---- channel layer -------------------------------------------------------------------- */

namespace {

// Eight tables: a message's CRC is computed eight bytes a step, since it
// covers every byte of a file moved.
struct Crc32Tables {
  uint32_t t[8][256];
  Crc32Tables() {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; i++)
      for (int s = 1; s < 8; s++) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
};

const Crc32Tables& CrcTables() {
  static const Crc32Tables tables;
  return tables;
}

}  // namespace

// The register (uninverted) eight bytes a step.
static uint32_t TableRegister(const uint8_t* data, size_t n, uint32_t crc) {
  const auto& t = CrcTables().t;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint32_t lo = crc ^ (static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8 |
                         static_cast<uint32_t>(data[i + 2]) << 16 | static_cast<uint32_t>(data[i + 3]) << 24);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][data[i + 4]] ^ t[2][data[i + 5]] ^ t[1][data[i + 6]] ^ t[0][data[i + 7]];
  }
  for (; i < n; i++) crc = t[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t Crc32ByTable(const uint8_t* data, size_t n, uint32_t crc) { return ~TableRegister(data, n, ~crc); }

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace {

// One 128-bit remainder carried 128 bits on and the next 16 bytes added.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i acc, __m128i next, __m128i k) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(acc, k, 0x11), next), _mm_clmulepi64_si128(acc, k, 0x00));
}

__m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// n >= 64 and a multiple of 16. Four remainders run 64 bytes apart, are
// folded into one, and Barrett-reduced to the 32-bit register. Constants:
// x^(4*128+64), x^(4*128), x^(128+64), x^128, x^64 mod P and mu, P; all
// bit-reflected.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldRegister(const uint8_t* p, size_t n, uint32_t crc) {
  const __m128i k1k2 = _mm_set_epi64x(0x01C6E41596, 0x0154442BD4);
  const __m128i k3k4 = _mm_set_epi64x(0x00CCAA009E, 0x01751997D0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163CD6124);
  const __m128i poly = _mm_set_epi64x(0x01F7011641, 0x01DB710641);
  __m128i a = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i b = Load(p + 16), c = Load(p + 32), d = Load(p + 48);
  for (p += 64, n -= 64; n >= 64; p += 64, n -= 64) {
    a = Fold(a, Load(p), k1k2);
    b = Fold(b, Load(p + 16), k1k2);
    c = Fold(c, Load(p + 32), k1k2);
    d = Fold(d, Load(p + 48), k1k2);
  }
  a = Fold(Fold(Fold(a, b, k3k4), c, k3k4), d, k3k4);
  for (; n >= 16; p += 16, n -= 16) a = Fold(a, Load(p), k3k4);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  a = _mm_xor_si128(_mm_srli_si128(a, 8), _mm_clmulepi64_si128(a, k3k4, 0x10));
  a = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(a, low32), k5, 0x00), _mm_srli_si128(a, 4));
  __m128i q = _mm_clmulepi64_si128(_mm_and_si128(a, low32), poly, 0x10);
  q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), poly, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(a, q), 1));
}

bool HasFold() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}
// Before it is set (a CRC from another static set-up) the tables serve.
const bool g_bFold = HasFold();

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc) {
  if (!g_bFold || n < 64) return Crc32ByTable(data, n, crc);
  const size_t blocks = n & ~size_t{15};
  return ~TableRegister(data + blocks, n - blocks, FoldRegister(data, blocks, ~crc));
}
#else
uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc) { return Crc32ByTable(data, n, crc); }
#endif

Bytes MetaPackage(uint8_t type, const Bytes& body) {
  Bytes b = {type, 0};
  Put16(&b, kMetaVersion);
  Put32(&b, 0);
  b.insert(b.end(), body.begin(), body.end());
  uint32_t crc = Crc32(b.data(), b.size());
  for (int i = 0; i < 4; i++) b[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
  return b;
}

bool MetaChecksumOk(const Bytes& pkg) {
  if (pkg.size() < 8) return false;
  Bytes copy = pkg;
  for (size_t i = 4; i < 8; i++) copy[i] = 0;
  return Crc32(copy.data(), copy.size()) == Get32(pkg, 4);
}

Bytes OpenRequest(uint32_t requestId, uint32_t maxSize, uint8_t addressWords) {
  Bytes body;
  Put32(&body, requestId);
  Put32(&body, maxSize);
  body.push_back(addressWords);
  body.insert(body.end(), 3, 0);
  return MetaPackage(kL4OpenReq, body);
}

Bytes CloseRequest(uint16_t channelId, uint16_t reason) {
  Bytes body;
  Put16(&body, channelId);
  Put16(&body, reason);
  return MetaPackage(kL4CloseReq, body);
}

Bytes InfoRequest() { return MetaPackage(kL4InfoReq, {}); }

bool DecodeOpenResponse(const Bytes& pkg, OpenResponse* r) {
  if (pkg.size() < 20 || pkg[0] != kL4OpenResp || !MetaChecksumOk(pkg)) return false;
  r->requestId = Get32(pkg, 8);
  r->result = Get16(pkg, 12);
  r->channelId = Get16(pkg, 14);
  r->capacity = Get32(pkg, 16);
  r->addressWords = pkg.size() > 21 ? pkg[21] : 0;
  return true;
}

Bytes EncodeBlock(const DataBlock& b) {
  Bytes p;
  EncodeBlockInto(&p, b, b.data.data(), b.data.size());
  return p;
}

void EncodeBlockInto(Bytes* out, const DataBlock& b, const uint8_t* data, size_t n) {
  out->clear();
  out->push_back(kL4Data);
  out->push_back(b.flags);
  Put16(out, b.channelId);
  Put32(out, b.blockNr);
  Put32(out, b.ack);
  if (b.flags & kFlagFirst) {
    Put32(out, b.msgSize);
    Put32(out, b.msgCrc);
  }
  if (n > 0) out->insert(out->end(), data, data + n);
}

bool DecodeBlock(const Bytes& pkg, DataBlock* b) {
  if (pkg.size() < 12 || pkg[0] != kL4Data) return false;
  b->flags = pkg[1];
  b->channelId = Get16(pkg, 2);
  b->blockNr = Get32(pkg, 4);
  b->ack = Get32(pkg, 8);
  size_t at = 12;
  b->msgSize = 0;
  b->msgCrc = 0;
  if (b->flags & kFlagFirst) {
    if (pkg.size() < 20) return false;
    b->msgSize = Get32(pkg, 12);
    b->msgCrc = Get32(pkg, 16);
    at = 20;
  }
  b->data.assign(pkg.begin() + static_cast<long>(at), pkg.end());
  return true;
}

Bytes Ack(uint16_t channelId, uint32_t ack, uint8_t flags) {
  Bytes p = {kL4Ack, flags};
  Put16(&p, channelId);
  Put32(&p, ack);
  return p;
}

Bytes KeepAlive(uint16_t channelId, uint8_t flags) {
  Bytes p = {kL4KeepAlive, flags};
  Put16(&p, channelId);
  return p;
}

/* ---- TCP frames ------------------------------------------------------------------------ */

Bytes Frame(const Bytes& package) {
  uint32_t n = static_cast<uint32_t>(package.size());
  Bytes f = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
             static_cast<uint8_t>(n)};
  f.insert(f.end(), package.begin(), package.end());
  return f;
}

}  // namespace talo4client
