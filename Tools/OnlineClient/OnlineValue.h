#pragma once
// Values of application variables as a person reads and writes them: by
// the IEC type class the controller names with each variable (0 BOOL,
// 8 DINT, 14 REAL, 15 LREAL, 16 STRING, ...), little-endian as the
// controller keeps them.

#include <cstdint>
#include <string>

#include "OnlineCodec.h"

namespace talo4client {

// How a class's bytes are read.
enum class ValueKind { kBool, kSigned, kUnsigned, kReal, kString, kBytes };

struct TypeClass {
  uint32_t id;
  const char* name;  // "LREAL"
  ValueKind kind;
  uint32_t width;    // bytes of a value; 0 for STRING, which has its own size
};
// The class of that id; null for one this table does not know.
const TypeClass* FindTypeClass(uint32_t id);
// "LREAL", or "class 42" for an unknown class.
std::string TypeClassName(uint32_t id);

// Shortest decimals that read back as the same float or double; a whole
// number keeps ".0" so that it reads as a real ("500.0").
std::string RealText(float f);
std::string RealText(double d);

// A variable's value as text by its class and size: TRUE/FALSE, signed
// and unsigned integers, REAL and LREAL as RealText, a STRING as a quoted
// literal ('abc', $-escapes for quote, dollar and unprintable bytes);
// every other class, and a value whose size does not match its class, as
// its bytes in hexadecimal ("e8 03 00 00").
std::string ValueText(uint32_t typeClass, uint32_t size, const Bytes& value);
// The bytes themselves, "00 40 7f 40".
std::string ValueBytesText(uint32_t size, const Bytes& value);

// The bytes of size that text gives a variable of the class: TRUE, FALSE,
// 1 or 0 for BOOL; a decimal or 0x number within the width's range for the
// integers; a finite decimal that a REAL or LREAL holds; plain text for a
// STRING (its zero included within size); a number that fits size bytes
// for the other classes up to 8 bytes. False, with the reason naming the
// type in *pWhy, for anything else.
bool ValueFromText(uint32_t typeClass, uint32_t size, const std::string& text, Bytes* pOut, std::string* pWhy);

}  // namespace talo4client
