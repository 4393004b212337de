#include "OnlineBaseCommands.h"
#include "OnlineDriveCommands.h"

#include "OnlineBaseControllerCommands.h"
#include "OnlineCallCommands.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace talo4client {

namespace {

struct TypeName {
  const char* name;
  BaseValue::Kind kind;
  uint32_t tag;
  size_t width;       // 0: text or bytes
  unsigned startMod;  // where the content starts, modulo 4 (fixed widths)
};
const TypeName kTypes[] = {
    {"i8", BaseValue::kI8, 13, 1, 3},   {"u8", BaseValue::kU8, 12, 1, 3},   {"i16", BaseValue::kI16, 14, 2, 0},
    {"u16", BaseValue::kU16, 7, 2, 2},  {"i32", BaseValue::kI32, 15, 4, 0}, {"u32", BaseValue::kU32, 8, 4, 0},
    {"i64", BaseValue::kI64, 16, 8, 0}, {"u64", BaseValue::kU64, 9, 8, 0},  {"r32", BaseValue::kR32, 10, 4, 0},
    {"r64", BaseValue::kR64, 11, 8, 0}, {"s", BaseValue::kString, 2, 0, 0}, {"x", BaseValue::kBytes, 3, 0, 0},
};
const uint32_t kTagList = 0x84, kTagStruct = 0x85, kTagRequest = 0x80, kTagReply = 0x81, kTagError = 0x82;
const uint32_t kTagServerError = 0xFF7F;

const TypeName* ByName(const std::string& name) {
  for (const TypeName& t : kTypes)
    if (name == t.name) return &t;
  return nullptr;
}
const TypeName* ByKind(BaseValue::Kind kind) {
  for (const TypeName& t : kTypes)
    if (kind == t.kind) return &t;
  return nullptr;
}

bool IsSigned(BaseValue::Kind k) {
  return k == BaseValue::kI8 || k == BaseValue::kI16 || k == BaseValue::kI32 || k == BaseValue::kI64;
}

bool ParseOne(const std::string& word, BaseValue* v, std::string* pError) {
  const size_t colon = word.find(':');
  const TypeName* t = colon == std::string::npos ? nullptr : ByName(word.substr(0, colon));
  if (t == nullptr) {
    *pError = "not TYPE:VALUE: " + word;
    return false;
  }
  const std::string text = word.substr(colon + 1);
  v->kind = t->kind;
  if (t->kind == BaseValue::kString) {
    v->bytes.assign(text.begin(), text.end());
    return true;
  }
  if (t->kind == BaseValue::kBytes) {
    if (!ParseHex(text, &v->bytes)) {
      *pError = "not hex bytes: " + word;
      return false;
    }
    return true;
  }
  char* end = nullptr;
  errno = 0;
  bool ok = !text.empty();
  if (t->kind == BaseValue::kR32 || t->kind == BaseValue::kR64) {
    v->d = strtod(text.c_str(), &end);
  } else if (IsSigned(t->kind)) {
    const int bits = static_cast<int>(t->width * 8);
    v->i = strtoll(text.c_str(), &end, 0);
    ok = ok && (bits == 64 || (v->i >= -(INT64_C(1) << (bits - 1)) && v->i < (INT64_C(1) << (bits - 1))));
  } else {
    const int bits = static_cast<int>(t->width * 8);
    ok = ok && text[0] != '-';
    v->u = strtoull(text.c_str(), &end, 0);
    ok = ok && (bits == 64 || v->u < (UINT64_C(1) << bits));
  }
  if (!ok || errno != 0 || end == nullptr || *end != 0) {
    *pError = "bad number: " + word;
    return false;
  }
  return true;
}

bool ParseLevel(const std::vector<std::string>& words, size_t* pos, const char* close,
                std::vector<BaseValue>* pValues, std::string* pError) {
  while (*pos < words.size()) {
    const std::string& w = words[(*pos)++];
    if (close != nullptr && w == close) return true;
    if (w == "[" || w == "{") {
      BaseValue v;
      v.kind = w == "[" ? BaseValue::kList : BaseValue::kStruct;
      if (!ParseLevel(words, pos, w == "[" ? "]" : "}", &v.items, pError)) return false;
      pValues->push_back(std::move(v));
      continue;
    }
    if (w == "]" || w == "}") {
      *pError = "unmatched " + w;
      return false;
    }
    BaseValue v;
    if (!ParseOne(w, &v, pError)) return false;
    pValues->push_back(std::move(v));
  }
  if (close != nullptr) {
    *pError = std::string("missing ") + close;
    return false;
  }
  return true;
}

size_t MbuiWidth(uint32_t v) {
  size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    n++;
  }
  return n;
}

// One tag at absolute offset `at` of the document whose content (built for
// a start at startMod modulo 4) must start at that remainder: the length
// field is widened until it does.
void PutTag(Bytes* out, uint32_t tag, unsigned startMod, const Bytes& content) {
  const size_t at = out->size();
  const size_t idWidth = MbuiWidth(tag);
  size_t lenWidth = MbuiWidth(static_cast<uint32_t>(content.size()));
  while ((at + idWidth + lenWidth) % 4 != startMod) lenWidth++;
  PutMbui(out, tag, idWidth);
  PutMbui(out, static_cast<uint32_t>(content.size()), lenWidth);
  out->insert(out->end(), content.begin(), content.end());
}

void PutLe(Bytes* b, uint64_t v, size_t width) {
  for (size_t i = 0; i < width; i++) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void EncodeValues(const std::vector<BaseValue>& values, Bytes* out);

// One value tag appended; out's start lies on a multiple of 4.
void EncodeValue(const BaseValue& v, Bytes* out) {
  if (v.kind == BaseValue::kList || v.kind == BaseValue::kStruct) {
    std::vector<BaseValue> items;
    if (v.kind == BaseValue::kList) {
      BaseValue count;
      count.kind = BaseValue::kI32;
      count.i = static_cast<int64_t>(v.items.size());
      items.push_back(count);
    }
    items.insert(items.end(), v.items.begin(), v.items.end());
    Bytes content;
    // The container's content starts on a multiple of 4, so its values are
    // placed as if at offset 0.
    EncodeValues(items, &content);
    PutTag(out, v.kind == BaseValue::kList ? kTagList : kTagStruct, 0, content);
    return;
  }
  const TypeName* t = ByKind(v.kind);
  Bytes content;
  unsigned startMod = t->startMod;
  if (t->width == 0) {
    content = v.bytes;
    startMod = static_cast<unsigned>((4 - content.size() % 4) % 4);
  } else if (v.kind == BaseValue::kR32) {
    float f = static_cast<float>(v.d);
    uint32_t bits;
    memcpy(&bits, &f, 4);
    PutLe(&content, bits, 4);
  } else if (v.kind == BaseValue::kR64) {
    uint64_t bits;
    memcpy(&bits, &v.d, 8);
    PutLe(&content, bits, 8);
  } else {
    PutLe(&content, IsSigned(v.kind) ? static_cast<uint64_t>(v.i) : v.u, t->width);
  }
  // Filled to end on a multiple of 4, as the controller's writer does.
  while ((startMod + content.size()) % 4 != 0) content.push_back(0);
  PutTag(out, t->tag, startMod, content);
}

void EncodeValues(const std::vector<BaseValue>& values, Bytes* out) {
  for (const BaseValue& v : values) EncodeValue(v, out);
}

uint64_t GetLe(const Bytes& b, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width && i < b.size(); i++) v |= static_cast<uint64_t>(b[i]) << (8 * i);
  return v;
}

bool DecodeValues(const std::vector<Tag>& tags, std::vector<BaseValue>* out, std::string* pError);

bool DecodeValue(const Tag& t, BaseValue* v, std::string* pError) {
  if (t.id == kTagList || t.id == kTagStruct) {
    v->kind = t.id == kTagList ? BaseValue::kList : BaseValue::kStruct;
    if (!DecodeValues(t.tags, &v->items, pError)) return false;
    // A list's first value is its count: shown as the list's length.
    if (v->kind == BaseValue::kList && !v->items.empty() && v->items[0].kind == BaseValue::kI32 &&
        v->items[0].i == static_cast<int64_t>(v->items.size() - 1))
      v->items.erase(v->items.begin());
    return true;
  }
  const TypeName* type = nullptr;
  for (const TypeName& k : kTypes)
    if (k.tag == t.id) type = &k;
  if (type == nullptr) {
    *pError = "unknown value tag " + std::to_string(t.id);
    return false;
  }
  v->kind = type->kind;
  if (type->width == 0) {
    v->bytes = t.data;
    if (v->kind == BaseValue::kString) {
      // A text ends at its first zero byte, if it has one.
      auto z = std::find(v->bytes.begin(), v->bytes.end(), 0);
      v->bytes.erase(z, v->bytes.end());
    }
    return true;
  }
  if (t.data.size() < type->width) {
    *pError = "value tag " + std::to_string(t.id) + " too short";
    return false;
  }
  const uint64_t raw = GetLe(t.data, type->width);
  if (v->kind == BaseValue::kR32) {
    const uint32_t bits = static_cast<uint32_t>(raw);
    float f;
    memcpy(&f, &bits, 4);
    v->d = f;
  } else if (v->kind == BaseValue::kR64) {
    memcpy(&v->d, &raw, 8);
  } else if (IsSigned(v->kind)) {
    const int shift = 64 - static_cast<int>(type->width * 8);
    v->i = static_cast<int64_t>(raw << shift) >> shift;
  } else {
    v->u = raw;
  }
  return true;
}

bool DecodeValues(const std::vector<Tag>& tags, std::vector<BaseValue>* out, std::string* pError) {
  for (const Tag& t : tags) {
    BaseValue v;
    if (!DecodeValue(t, &v, pError)) return false;
    out->push_back(std::move(v));
  }
  return true;
}

std::string Quoted(const Bytes& b) {
  std::string s = "\"";
  char sz[8];
  for (uint8_t c : b) {
    if (c == '\n') {
      s += "\\n";
    } else if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      snprintf(sz, sizeof sz, "\\x%02x", c);
      s += sz;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + "\"";
}

std::string Word(const BaseValue& v) {
  if (v.kind == BaseValue::kList || v.kind == BaseValue::kStruct) {
    std::string inner = FormatBaseValues(v.items);
    const char* open = v.kind == BaseValue::kList ? "[" : "{";
    const char* close = v.kind == BaseValue::kList ? "]" : "}";
    return inner.empty() ? std::string(open) + " " + close : std::string(open) + " " + inner + " " + close;
  }
  const TypeName* t = ByKind(v.kind);
  std::string s = std::string(t->name) + ":";
  char sz[40];
  if (v.kind == BaseValue::kString) return s + Quoted(v.bytes);
  if (v.kind == BaseValue::kBytes) {
    for (uint8_t c : v.bytes) {
      snprintf(sz, sizeof sz, "%02x", c);
      s += sz;
    }
    return s;
  }
  if (v.kind == BaseValue::kR32 || v.kind == BaseValue::kR64)
    snprintf(sz, sizeof sz, "%.*g", v.kind == BaseValue::kR32 ? 9 : 17, v.d);
  else if (IsSigned(v.kind))
    snprintf(sz, sizeof sz, "%" PRId64, v.i);
  else
    snprintf(sz, sizeof sz, "%" PRIu64, v.u);
  return s + sz;
}

}  // namespace

bool ParseBaseNumber(const std::string& s, long long lo, long long hi, long long* pValue) {
  char* end = nullptr;
  errno = 0;
  const long long v = s.empty() ? 0 : strtoll(s.c_str(), &end, 0);
  if (s.empty() || errno != 0 || *end != 0 || v < lo || v > hi) return false;
  *pValue = v;
  return true;
}

bool ParseBaseValues(const std::vector<std::string>& words, std::vector<BaseValue>* pValues, std::string* pError) {
  size_t pos = 0;
  return ParseLevel(words, &pos, nullptr, pValues, pError);
}

Bytes EncodeBaseRequest(const std::vector<BaseValue>& values) {
  Bytes content;
  EncodeValues(values, &content);
  Bytes out;
  PutTag(&out, kTagRequest, 0, content);
  return out;
}

bool DecodeBaseReply(const Bytes& content, BaseReply* pReply, std::string* pError) {
  std::vector<Tag> tags;
  if (!DecodeTags(content, &tags, pError)) return false;
  if (tags.size() != 1) {
    *pError = "not one envelope but " + std::to_string(tags.size()) + " tags";
    return false;
  }
  const Tag& t = tags[0];
  if (t.id == kTagServerError) {
    pReply->bRefused = true;
    pReply->refusal = static_cast<uint16_t>(GetLe(t.data, 2));
    return true;
  }
  if (t.id == kTagReply) return DecodeValues(t.tags, &pReply->values, pError);
  if (t.id != kTagError) {
    *pError = "unknown envelope " + std::to_string(t.id);
    return false;
  }
  std::vector<BaseValue> v;
  if (!DecodeValues(t.tags, &v, pError)) return false;
  if (v.size() != 5 || v[0].kind != BaseValue::kI32 || v[1].kind != BaseValue::kString ||
      v[2].kind != BaseValue::kString || v[3].kind != BaseValue::kString || v[4].kind != BaseValue::kI32) {
    *pError = "an error envelope of another form";
    return false;
  }
  pReply->bError = true;
  pReply->code = static_cast<int32_t>(v[0].i);
  pReply->message.assign(v[1].bytes.begin(), v[1].bytes.end());
  pReply->description.assign(v[2].bytes.begin(), v[2].bytes.end());
  pReply->function.assign(v[3].bytes.begin(), v[3].bytes.end());
  pReply->line = static_cast<int32_t>(v[4].i);
  return true;
}

std::string FormatBaseValues(const std::vector<BaseValue>& values) {
  std::string s;
  for (const BaseValue& v : values) s += (s.empty() ? "" : " ") + Word(v);
  return s;
}

std::string FormatBaseError(const BaseReply& r) {
  if (r.bRefused) return "refused by the service server, result " + std::to_string(r.refusal);
  auto q = [](const std::string& t) { return Quoted(Bytes(t.begin(), t.end())); };
  return "error " + std::to_string(r.code) + ", message " + q(r.message) + ", description " + q(r.description) +
         ", function " + q(r.function) + ", line " + std::to_string(r.line);
}

bool BaseRequest(OnlineClient& client, uint16_t serviceId, const std::vector<BaseValue>& values, BaseReply* pReply,
                 std::string* pError) {
  ServiceHeader header, replyHeader;
  header.serviceGroup = kBaseServiceGroup;
  header.serviceId = serviceId;
  header.sessionId = client.SessionId();
  Bytes content;
  if (!client.Request(header, EncodeBaseRequest(values), &replyHeader, &content)) {
    *pError = client.Error();
    return false;
  }
  if (!DecodeBaseReply(content, pReply, pError)) {
    // The controller answered, but not in this group's form.
    pReply->bError = true;
    pReply->code = -1;
    pReply->message = "reply not understood: " + *pError + ": " + Hex(content);
  }
  return true;
}

// ---- commands --------------------------------------------------------------------------

namespace {

struct BaseCommand {
  const char* name;
  int min, max;
};
const BaseCommand kCommands[] = {{"base", 1, -1},           {"base-selftest", 0, 0},   {"base-merker-read", 3, 3},
                                 {"base-merker-write", 3, 3}, {"base-msglog", 1, 2},  {"base-safetylog", 1, 1},
                                 {"base-par-read", 4, 4},     {"base-par-write", 5, 5}, {"base-par-list", 0, -1},
                                 {"base-objpar", 1, -1},      {"base-connectors", 0, 0}, {"base-connector-pars", 1, 1},
                                 {"base-connector-par", 2, 2}, {"base-devices", 0, 0}};

BaseValue Num(BaseValue::Kind k, uint64_t u, int64_t i = 0) {
  BaseValue v;
  v.kind = k;
  v.u = u;
  v.i = i;
  return v;
}
BaseValue Text(BaseValue::Kind k, const Bytes& b) {
  BaseValue v;
  v.kind = k;
  v.bytes = b;
  return v;
}

bool Unsigned(const std::string& s, uint64_t max, uint64_t* pValue) {
  char* end = nullptr;
  errno = 0;
  if (s.empty() || s[0] == '-') return false;
  unsigned long long v = strtoull(s.c_str(), &end, 0);
  if (errno != 0 || *end != 0 || v > max) return false;
  *pValue = v;
  return true;
}

// The thirteen values of the self-test's record at their extremes.
std::vector<BaseValue> SelfTestRecord() {
  BaseValue real = Num(BaseValue::kR32, 0);
  real.d = -0.0;
  BaseValue lreal = Num(BaseValue::kR64, 0);
  lreal.d = 1e308;
  BaseValue rec;
  rec.kind = BaseValue::kStruct;
  rec.items = {Num(BaseValue::kI8, 0, -128),
               Num(BaseValue::kU8, 255),
               Num(BaseValue::kI16, 0, -32768),
               Num(BaseValue::kU16, 65535),
               Num(BaseValue::kI32, 0, std::numeric_limits<int32_t>::min()),
               Num(BaseValue::kU32, 0xFFFFFFFFu),
               Num(BaseValue::kI64, 0, std::numeric_limits<int64_t>::min()),
               Num(BaseValue::kU64, std::numeric_limits<uint64_t>::max()),
               real,
               lreal,
               Text(BaseValue::kString, {0xE4, 'b'}),
               Text(BaseValue::kBytes, {}),
               Num(BaseValue::kI32, 0, std::numeric_limits<int32_t>::max())};
  return {rec};
}

bool SameBits(const BaseValue& a, const BaseValue& b) {
  if (a.kind != b.kind || a.i != b.i || a.u != b.u || a.bytes != b.bytes || a.items.size() != b.items.size())
    return false;
  if (memcmp(&a.d, &b.d, sizeof a.d) != 0) return false;
  for (size_t k = 0; k < a.items.size(); k++)
    if (!SameBits(a.items[k], b.items[k])) return false;
  return true;
}

// A number of the command line: decimal, 0x hex, or negative where the
// field is signed; within the field's range.
bool Signed32(const std::string& s, int64_t* pValue) {
  char* end = nullptr;
  errno = 0;
  if (s.empty()) return false;
  long long v = strtoll(s.c_str(), &end, 0);
  if (errno != 0 || *end != 0) {
    // 0x80000000 and above: the bit pattern of the signed field.
    uint64_t u = 0;
    if (!Unsigned(s, 0xFFFFFFFFu, &u)) return false;
    v = static_cast<int32_t>(static_cast<uint32_t>(u));
  }
  if (v > 0xFFFFFFFFLL || v < std::numeric_limits<int32_t>::min()) return false;
  *pValue = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

// The four fields of one connector parameter: parameter id, instance,
// module type, bits; given as TYPE INSTANCE PARID BITS.
bool ParameterFields(const std::string& type, const std::string& instance, const std::string& id,
                     const std::string& bits, std::vector<BaseValue>* pFields, std::string* pError) {
  int64_t lType = 0, lId = 0;
  uint64_t wInstance = 0, wBits = 0;
  if (!Signed32(type, &lType)) *pError = "not a module type: " + type;
  else if (!Unsigned(instance, 0xFFFF, &wInstance)) *pError = "not an instance: " + instance;
  else if (!Signed32(id, &lId)) *pError = "not a parameter id: " + id;
  else if (!Unsigned(bits, 0xFFFF, &wBits)) *pError = "not a bit count: " + bits;
  else {
    *pFields = {Num(BaseValue::kI32, 0, lId), Num(BaseValue::kU16, wInstance), Num(BaseValue::kI32, 0, lType),
                Num(BaseValue::kU16, wBits)};
    return true;
  }
  return false;
}

std::vector<std::string> Split(const std::string& s, char c) {
  std::vector<std::string> v;
  size_t from = 0;
  for (size_t at; (at = s.find(c, from)) != std::string::npos; from = at + 1) v.push_back(s.substr(from, at - from));
  v.push_back(s.substr(from));
  return v;
}

// Bytes as hex, and where they hold a text (printable up to a zero byte
// or their end) that text too.
std::string ValueText(const Bytes& b) {
  std::string s = Hex(b);
  size_t n = 0;
  while (n < b.size() && b[n] != 0) {
    if (b[n] < 0x20 || b[n] >= 0x7F) return s;
    n++;
  }
  if (n == 0) return s;
  for (size_t k = n; k < b.size(); k++)
    if (b[k] != 0) return s;
  return s + " " + Quoted(Bytes(b.begin(), b.begin() + static_cast<long>(n)));
}

std::string Number(const BaseValue& v) {
  char sz[24];
  if (v.kind == BaseValue::kI8 || v.kind == BaseValue::kI16 || v.kind == BaseValue::kI32 || v.kind == BaseValue::kI64)
    snprintf(sz, sizeof sz, "0x%" PRIx64, static_cast<uint64_t>(v.i) & (v.kind == BaseValue::kI16 ? 0xFFFFu : 0xFFFFFFFFu));
  else
    snprintf(sz, sizeof sz, "0x%" PRIx64, v.u);
  return sz;
}

// The records of a reply list: each a structure whose fields match the
// kinds; false for another form.
bool Records(const std::vector<BaseValue>& values, size_t at, const std::vector<BaseValue::Kind>& kinds,
             std::vector<std::vector<BaseValue>>* pRecords) {
  if (values.size() <= at || values[at].kind != BaseValue::kList) return false;
  for (const BaseValue& r : values[at].items) {
    if (r.kind != BaseValue::kStruct || r.items.size() != kinds.size()) return false;
    for (size_t k = 0; k < kinds.size(); k++)
      if (r.items[k].kind != kinds[k]) return false;
    pRecords->push_back(r.items);
  }
  return true;
}

std::string Str(const BaseValue& v) { return Quoted(v.bytes); }

// Prints a reply of the parameter and configuration commands; false for
// a reply of another form.
bool PrintConfigReply(const std::string& name, const std::string& what, const std::vector<BaseValue>& values) {
  using K = BaseValue::Kind;
  std::vector<std::vector<BaseValue>> recs;
  if (name == "base-par-read" || (name == "base-objpar" && values.size() == 1 && values[0].kind == K::kBytes)) {
    if (values.size() != 1 || values[0].kind != K::kBytes) return false;
    printf("%s: %s\n", what.c_str(), name == "base-objpar" ? ValueText(values[0].bytes).c_str()
                                                            : Hex(values[0].bytes).c_str());
    return true;
  }
  if (name == "base-par-list" || name == "base-objpar") {
    if (values.size() != 1 || values[0].kind != K::kList) return false;
    printf("%s: %zu values\n", what.c_str(), values[0].items.size());
    for (const BaseValue& v : values[0].items) {
      if (v.kind != K::kBytes) return false;
      printf("  %s\n", name == "base-objpar" ? ValueText(v.bytes).c_str() : Hex(v.bytes).c_str());
    }
    return true;
  }
  if (name == "base-connectors") {
    if (values.size() != 2 || values[1].kind != K::kI32 ||
        !Records(values, 0, {K::kU32, K::kI16, K::kI16, K::kI32, K::kI32, K::kI32, K::kU32}, &recs))
      return false;
    printf("%s: %zu connectors, checksum %s\n", what.c_str(), recs.size(), Number(values[1]).c_str());
    for (const auto& r : recs)
      printf("  id %s type %s options %s flags %s driver %s parameters %" PRId64 " father %s\n",
             Number(r[0]).c_str(), Number(r[1]).c_str(), Number(r[2]).c_str(), Number(r[3]).c_str(),
             Number(r[4]).c_str(), r[5].i, Number(r[6]).c_str());
    return true;
  }
  if (name == "base-connector-pars") {
    if (values.size() != 1 ||
        !Records(values, 0, {K::kI32, K::kBytes, K::kI16, K::kI16, K::kI32, K::kI32, K::kI32}, &recs))
      return false;
    printf("%s: %zu parameters\n", what.c_str(), recs.size());
    for (const auto& r : recs)
      printf("  id %s type %" PRId64 " bits %" PRId64 " flags %s driver %s value %s\n", Number(r[0]).c_str(),
             r[2].i, r[3].i, Number(r[4]).c_str(), Number(r[5]).c_str(), ValueText(r[1].bytes).c_str());
    return true;
  }
  if (name == "base-connector-par") {
    const std::vector<K> kinds = {K::kU32, K::kU32, K::kU16, K::kU16, K::kU32, K::kU32, K::kBytes};
    if (values.size() != 1 || values[0].kind != K::kStruct || values[0].items.size() != kinds.size()) return false;
    const std::vector<BaseValue>& r = values[0].items;
    for (size_t k = 0; k < kinds.size(); k++)
      if (r[k].kind != kinds[k]) return false;
    printf("%s: id %s value word %s type %" PRIu64 " bits %" PRIu64 " flags %s driver %s value %s\n", what.c_str(),
           Number(r[0]).c_str(), Number(r[1]).c_str(), r[2].u, r[3].u, Number(r[4]).c_str(), Number(r[5]).c_str(),
           ValueText(r[6].bytes).c_str());
    return true;
  }
  if (name == "base-devices") {
    if (values.size() != 1 ||
        !Records(values, 0, {K::kString, K::kString, K::kI32, K::kString, K::kString, K::kI32}, &recs))
      return false;
    printf("%s: %zu devices\n", what.c_str(), recs.size());
    for (const auto& r : recs)
      printf("  %s device %s type %" PRId64 " version %s module %s connector %s\n", Str(r[0]).c_str(),
             Str(r[1]).c_str(), r[2].i, Str(r[3]).c_str(), Str(r[4]).c_str(), Number(r[5]).c_str());
    return true;
  }
  return false;
}

}  // namespace

bool BaseCommandArgs(const std::string& name, int* pMin, int* pMax) {
  if (ControllerCommandArgs(name, pMin, pMax) || CallCommandArgs(name, pMin, pMax)) return true;
  for (const BaseCommand& c : kCommands)
    if (name == c.name) {
      *pMin = c.min;
      *pMax = c.max;
      return true;
    }
  return DriveCommandArgs(name, pMin, pMax);
}

int RunBaseCommand(OnlineClient& client, const std::string& name, const std::vector<std::string>& args) {
  if (int min, max; ControllerCommandArgs(name, &min, &max)) return RunControllerCommand(client, name, args);
  if (int min, max; DriveCommandArgs(name, &min, &max)) return RunDriveCommand(client, name, args);
  if (int min, max; CallCommandArgs(name, &min, &max)) return RunCallCommand(client, name, args);
  std::vector<BaseValue> values;
  uint64_t service = 0;
  std::string error;
  std::string what = name;
  for (const std::string& a : args) what += " " + a;
  auto bad = [&](const std::string& why) {
    fprintf(stderr, "talo4-online: %s: %s\n", name.c_str(), why.c_str());
    return 1;
  };
  if (name == "base") {
    if (!Unsigned(args[0], 0xFFFF, &service)) return bad("not a service id: " + args[0]);
    if (!ParseBaseValues(std::vector<std::string>(args.begin() + 1, args.end()), &values, &error)) return bad(error);
    what = "base " + args[0];
  } else if (name == "base-selftest") {
    service = 99;
    values = SelfTestRecord();
  } else if (name == "base-merker-read" || name == "base-merker-write") {
    uint64_t offset = 0, count = 0;
    Bytes data;
    if (!Unsigned(args[1], std::numeric_limits<uint64_t>::max(), &offset)) return bad("not an offset: " + args[1]);
    const bool bRead = name == "base-merker-read";
    if (bRead ? !Unsigned(args[2], 0xFFFFFFFFu, &count) : !ParseHex(args[2], &data))
      return bad(std::string(bRead ? "not a count: " : "not hex bytes: ") + args[2]);
    service = bRead ? 16 : 17;
    values.push_back(Text(BaseValue::kString, Bytes(args[0].begin(), args[0].end())));
    if (bRead) {
      values.push_back(Num(BaseValue::kU64, offset));
      values.push_back(Num(BaseValue::kU32, count));
    } else {
      values.push_back(Text(BaseValue::kBytes, data));
      values.push_back(Num(BaseValue::kU64, offset));
    }
  } else if (name == "base-msglog") {
    if (args.size() > 1 && args[1] != "clear") return bad("not \"clear\": " + args[1]);
    service = 1;
    values = {Text(BaseValue::kString, Bytes(args[0].begin(), args[0].end())),
              Num(BaseValue::kU8, args.size() > 1 ? 1 : 0)};
  } else if (name == "base-safetylog") {
    service = 33;
    values = {Text(BaseValue::kString, Bytes(args[0].begin(), args[0].end())), Num(BaseValue::kU32, 0)};
  } else if (name == "base-par-read" || name == "base-par-write") {
    if (!ParameterFields(args[0], args[1], args[2], args[3], &values, &error)) return bad(error);
    service = 26;
    if (name == "base-par-write") {
      Bytes data;
      if (!ParseHex(args[4], &data)) return bad("not hex bytes: " + args[4]);
      values.push_back(Text(BaseValue::kBytes, data));
      service = 30;
    }
  } else if (name == "base-par-list") {
    BaseValue list;
    list.kind = BaseValue::kList;
    for (const std::string& a : args) {
      std::vector<std::string> f = Split(a, ':');
      if (f.size() != 4) return bad("not TYPE:INSTANCE:PARID:BITS: " + a);
      BaseValue rec;
      rec.kind = BaseValue::kStruct;
      if (!ParameterFields(f[0], f[1], f[2], f[3], &rec.items, &error)) return bad(error);
      list.items.push_back(rec);
    }
    service = 29;
    values = {list};
  } else if (name == "base-objpar") {
    BaseValue list;
    list.kind = BaseValue::kList;
    for (const std::string& a : args) {
      uint64_t u = 0;
      if (!Unsigned(a, 0xFFFFFFFFu, &u)) return bad("not a logical address: " + a);
      list.items.push_back(Num(BaseValue::kU32, u));
    }
    // One address on its own, several as a list.
    service = args.size() == 1 ? 3 : 4;
    if (args.size() == 1)
      values = {Num(BaseValue::kI32, 0, static_cast<int32_t>(static_cast<uint32_t>(list.items[0].u)))};
    else
      values = {list};
  } else if (name == "base-connectors" || name == "base-devices") {
    service = name == "base-connectors" ? 7 : 24;
  } else if (name == "base-connector-pars" || name == "base-connector-par") {
    uint64_t id = 0, par = 0;
    if (!Unsigned(args[0], 0xFFFFFFFFu, &id)) return bad("not a connector id: " + args[0]);
    if (name == "base-connector-pars") {
      service = 8;
      values = {Num(BaseValue::kI32, 0, 0), Num(BaseValue::kU32, id)};
    } else {
      if (!Unsigned(args[1], 0xFFFFFFFFu, &par)) return bad("not a parameter id: " + args[1]);
      service = 25;
      values = {Num(BaseValue::kI32, 0, static_cast<int32_t>(static_cast<uint32_t>(id))),
                Num(BaseValue::kI32, 0, static_cast<int32_t>(static_cast<uint32_t>(par)))};
    }
  } else {
    return bad("unknown command");
  }

  BaseReply reply;
  if (!BaseRequest(client, static_cast<uint16_t>(service), values, &reply, &error)) return -1;
  if (reply.bRefused || reply.bError) {
    printf("%s: %s\n", what.c_str(), FormatBaseError(reply).c_str());
    return 1;
  }
  if (name == "base-selftest") {
    const bool bSame = reply.values.size() == 1 && SameBits(reply.values[0], values[0]);
    printf("base-selftest: %s: %s\n", bSame ? "echo matches" : "echo differs",
           FormatBaseValues(reply.values).c_str());
    return bSame ? 0 : 1;
  }
  if (name == "base-merker-read") {
    if (reply.values.size() != 1 || reply.values[0].kind != BaseValue::kBytes) {
      printf("%s: unexpected reply: %s\n", what.c_str(), FormatBaseValues(reply.values).c_str());
      return 1;
    }
    printf("%s: %s\n", what.c_str(), Hex(reply.values[0].bytes).c_str());
    return 0;
  }
  const char* const kWithReply[] = {"base-par-read", "base-par-list",      "base-objpar",        "base-connectors",
                                    "base-devices",  "base-connector-pars", "base-connector-par"};
  if (std::find(std::begin(kWithReply), std::end(kWithReply), name) != std::end(kWithReply)) {
    if (PrintConfigReply(name, what, reply.values)) return 0;
    printf("%s: unexpected reply: %s\n", what.c_str(), FormatBaseValues(reply.values).c_str());
    return 1;
  }
  if (name == "base") {
    printf("%s: reply%s%s\n", what.c_str(), reply.values.empty() ? "" : " ",
           FormatBaseValues(reply.values).c_str());
    return 0;
  }
  printf("%s: done\n", what.c_str());
  return 0;
}

const char* BaseCommandUsage() {
  static const std::string s = std::string(
         "  base ID [TYPE:VALUE...]            a request of the maker's base service group; TYPE is\n"
         "                                     i8 u8 i16 u16 i32 u32 i64 u64 r32 r64 s (text) x (hex\n"
         "                                     bytes); [ ... ] a list, { ... } a structure\n"
         "  base-selftest                      the communication self-test's echo of every type\n"
         "  base-merker-read APP OFFSET COUNT  bytes of an application's marker area\n"
         "  base-merker-write APP OFFSET HEX   writes bytes into the marker area\n"
         "  base-msglog NAME [clear]           the message log into NAME.MEL on the card\n"
         "  base-safetylog NAME                the safety controller's logbook into NAME\n"
         "  base-par-read TYPE INSTANCE PARID BITS   a connector parameter's bytes\n"
         "  base-par-write TYPE INSTANCE PARID BITS HEX   writes a connector parameter\n"
         "  base-par-list TYPE:INSTANCE:PARID:BITS...   several connector parameters\n"
         "  base-objpar LOGADR...              object parameters by logical address\n"
         "  base-connectors                    the connectors of the I/O configuration\n"
         "  base-connector-pars ID             the parameters of the connector with that id\n"
         "  base-connector-par ID PARID        one parameter record of that connector\n"
         "  base-devices                       the devices of the extended I/O configuration\n") +
         ControllerCommandUsage() +
         DriveCommandUsage() + CallCommandUsage();
  return s.c_str();
}

}  // namespace talo4client
