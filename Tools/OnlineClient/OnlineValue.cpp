#include "OnlineValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace talo4client {

namespace {

const TypeClass kClasses[] = {
    {0, "BOOL", ValueKind::kBool, 1},
    {1, "BIT", ValueKind::kBool, 1},
    {2, "BYTE", ValueKind::kUnsigned, 1},
    {3, "WORD", ValueKind::kUnsigned, 2},
    {4, "DWORD", ValueKind::kUnsigned, 4},
    {5, "LWORD", ValueKind::kUnsigned, 8},
    {6, "SINT", ValueKind::kSigned, 1},
    {7, "INT", ValueKind::kSigned, 2},
    {8, "DINT", ValueKind::kSigned, 4},
    {9, "LINT", ValueKind::kSigned, 8},
    {10, "USINT", ValueKind::kUnsigned, 1},
    {11, "UINT", ValueKind::kUnsigned, 2},
    {12, "UDINT", ValueKind::kUnsigned, 4},
    {13, "ULINT", ValueKind::kUnsigned, 8},
    {14, "REAL", ValueKind::kReal, 4},
    {15, "LREAL", ValueKind::kReal, 8},
    {16, "STRING", ValueKind::kString, 0},
    {17, "WSTRING", ValueKind::kBytes, 0},
    {18, "TIME", ValueKind::kBytes, 4},
    {19, "DATE", ValueKind::kBytes, 4},
    {20, "DATE_AND_TIME", ValueKind::kBytes, 4},
    {21, "TIME_OF_DAY", ValueKind::kBytes, 4},
    {25, "ENUM", ValueKind::kBytes, 0},
    {26, "ARRAY", ValueKind::kBytes, 0},
    {28, "user-defined type", ValueKind::kBytes, 0},
    {37, "LTIME", ValueKind::kBytes, 8},
};

uint64_t LittleEndian(const Bytes& b, uint32_t size) {
  uint64_t v = 0;
  for (uint32_t i = size < 8 ? size : 8; i-- > 0;) v = v << 8 | (i < b.size() ? b[i] : 0);
  return v;
}

Bytes ToBytes(uint64_t v, uint32_t size) {
  Bytes b(size, 0);
  for (uint32_t i = 0; i < size && i < 8; i++) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return b;
}

// The class's kind, or bytes where the variable's size is not the class's.
ValueKind KindOf(const TypeClass* t, uint32_t size) {
  if (t == nullptr) return ValueKind::kBytes;
  if (t->width != 0 && t->width != size) return ValueKind::kBytes;
  return t->kind;
}

// A whole number: an optional sign, then decimal digits or 0x and
// hexadecimal ones.
enum class Whole { kOk, kNone, kTooLarge };
Whole ParseWhole(const std::string& s, bool* pNegative, uint64_t* pMagnitude) {
  const char* p = s.data();
  const char* end = p + s.size();
  *pNegative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) p++;
  int base = 10;
  if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  if (p == end) return Whole::kNone;
  auto r = std::from_chars(p, end, *pMagnitude, base);
  if (r.ptr != end) return Whole::kNone;
  if (r.ec == std::errc::result_out_of_range) return Whole::kTooLarge;
  return r.ec == std::errc() ? Whole::kOk : Whole::kNone;
}

std::string RangeText(bool bSigned, uint32_t bits) {
  char sz[64];
  if (bits >= 64 && !bSigned) return "0 to 18446744073709551615";
  if (bSigned)
    snprintf(sz, sizeof(sz), "%lld to %lld", bits >= 64 ? INT64_MIN : -(1LL << (bits - 1)),
             bits >= 64 ? INT64_MAX : (1LL << (bits - 1)) - 1);
  else
    snprintf(sz, sizeof(sz), "0 to %llu", (1ULL << bits) - 1);
  return sz;
}

// A whole number into width bytes, signed or not; the reason when it
// does not fit.
bool WholeBytes(const std::string& name, bool bSigned, uint32_t width, const std::string& text, Bytes* pOut,
                std::string* pWhy) {
  bool bNegative = false;
  uint64_t m = 0;
  const Whole w = ParseWhole(text, &bNegative, &m);
  if (w == Whole::kNone) {
    *pWhy = text + " is no " + name + " (a whole number)";
    return false;
  }
  const uint32_t bits = 8 * width;
  const uint64_t positiveMax = bSigned ? (1ULL << (bits - 1)) - 1 : (bits >= 64 ? UINT64_MAX : (1ULL << bits) - 1);
  const uint64_t negativeMax = bSigned ? 1ULL << (bits - 1) : 0;
  if (w == Whole::kTooLarge || (bNegative ? m > negativeMax : m > positiveMax)) {
    *pWhy = text + " does not fit " + name + " (" + RangeText(bSigned, bits) + ")";
    return false;
  }
  *pOut = ToBytes(bNegative ? 0 - m : m, width);
  return true;
}

template <class T>
bool RealBytes(const std::string& name, const std::string& text, Bytes* pOut, std::string* pWhy) {
  const char* p = text.data();
  const char* end = p + text.size();
  if (p < end && *p == '+') p++;
  T v{};
  auto r = std::from_chars(p, end, v, std::chars_format::general);
  if (p == end || r.ptr != end || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
    *pWhy = text + " is no " + name + " (a decimal)";
    return false;
  }
  if (r.ec == std::errc::result_out_of_range || !std::isfinite(v)) {
    *pWhy = text + " does not fit " + name;
    return false;
  }
  pOut->assign(sizeof(T), 0);
  memcpy(pOut->data(), &v, sizeof(T));
  return true;
}

template <class T>
std::string ShortestText(T v) {
  char sz[64];
  auto r = std::to_chars(sz, sz + sizeof(sz), v);
  std::string s(sz, r.ptr);
  if (s.find_first_not_of("-0123456789") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

const TypeClass* FindTypeClass(uint32_t id) {
  for (const TypeClass& t : kClasses)
    if (t.id == id) return &t;
  return nullptr;
}

std::string TypeClassName(uint32_t id) {
  const TypeClass* t = FindTypeClass(id);
  return t != nullptr ? t->name : "class " + std::to_string(id);
}

std::string RealText(float f) { return ShortestText(f); }
std::string RealText(double d) { return ShortestText(d); }

std::string ValueBytesText(uint32_t size, const Bytes& value) {
  std::string s;
  char sz[4];
  for (uint32_t i = 0; i < size && i < value.size(); i++) {
    snprintf(sz, sizeof(sz), "%02x", value[i]);
    if (i != 0) s += ' ';
    s += sz;
  }
  return s;
}

std::string ValueText(uint32_t typeClass, uint32_t size, const Bytes& value) {
  const TypeClass* t = FindTypeClass(typeClass);
  const ValueKind kind = value.size() < size ? ValueKind::kBytes : KindOf(t, size);
  const uint64_t u = LittleEndian(value, size);
  switch (kind) {
    case ValueKind::kBool:
      return u != 0 ? "TRUE" : "FALSE";
    case ValueKind::kSigned: {
      const uint32_t bits = 8 * size;
      const int64_t v = bits >= 64 ? static_cast<int64_t>(u)
                                   : static_cast<int64_t>(u << (64 - bits)) >> (64 - bits);
      return std::to_string(v);
    }
    case ValueKind::kUnsigned:
      return std::to_string(u);
    case ValueKind::kReal:
      if (size == 4) {
        float f;
        uint32_t w = static_cast<uint32_t>(u);
        memcpy(&f, &w, 4);
        return RealText(f);
      } else {
        double d;
        memcpy(&d, &u, 8);
        return RealText(d);
      }
    case ValueKind::kString: {
      std::string s = "'";
      char sz[4];
      for (uint32_t i = 0; i < size && value[i] != 0; i++) {
        const unsigned char c = value[i];
        if (c == '\'' || c == '$') {
          s += '$';
          s += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
          s += static_cast<char>(c);
        } else {
          snprintf(sz, sizeof(sz), "$%02X", c);
          s += sz;
        }
      }
      return s + "'";
    }
    case ValueKind::kBytes:
      break;
  }
  return ValueBytesText(size, value);
}

bool ValueFromText(uint32_t typeClass, uint32_t size, const std::string& text, Bytes* pOut, std::string* pWhy) {
  const TypeClass* t = FindTypeClass(typeClass);
  const std::string name = TypeClassName(typeClass);
  pOut->clear();
  switch (KindOf(t, size)) {
    case ValueKind::kBool:
      if (strcasecmp(text.c_str(), "TRUE") == 0 || text == "1") {
        *pOut = ToBytes(1, size);
        return true;
      }
      if (strcasecmp(text.c_str(), "FALSE") == 0 || text == "0") {
        *pOut = ToBytes(0, size);
        return true;
      }
      *pWhy = text + " is no " + name + " (TRUE or FALSE)";
      return false;
    case ValueKind::kSigned:
      return WholeBytes(name, true, size, text, pOut, pWhy);
    case ValueKind::kUnsigned:
      return WholeBytes(name, false, size, text, pOut, pWhy);
    case ValueKind::kReal:
      return size == 4 ? RealBytes<float>(name, text, pOut, pWhy) : RealBytes<double>(name, text, pOut, pWhy);
    case ValueKind::kString:
      // The text and at least one zero behind it.
      if (text.size() >= size || text.find('\0') != std::string::npos) {
        *pWhy = "a text of " + std::to_string(text.size()) + " characters does not fit " + name + "(" +
                std::to_string(size == 0 ? 0 : size - 1) + ")";
        return false;
      }
      pOut->assign(size, 0);
      memcpy(pOut->data(), text.data(), text.size());
      return true;
    case ValueKind::kBytes:
      break;
  }
  if (size == 0 || size > 8) {
    *pWhy = name + " of " + std::to_string(size) + " bytes takes no value from text";
    return false;
  }
  // A number of the variable's size, signed or not.
  bool bNegative = false;
  uint64_t m = 0;
  if (ParseWhole(text, &bNegative, &m) != Whole::kNone && bNegative)
    return WholeBytes(name, true, size, text, pOut, pWhy);
  return WholeBytes(name, false, size, text, pOut, pWhy);
}

}  // namespace talo4client
