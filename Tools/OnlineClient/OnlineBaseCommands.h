#pragma once
// The maker's base service group (0x10030001) as a client speaks it:
// every argument and result a typed value tag (2 string, 3 bytes, 7
// UINT16, 8 UINT32, 9 UINT64, 10 REAL, 11 LREAL, 12 UINT8, 13 INT8 and
// bool, 14 INT16, 15 INT32, 16 INT64; lists 0x84 with an INT32 count
// first, structures 0x85), the request in envelope 0x80, the reply in
// envelope 0x81 or the error envelope 0x82 (code, message, description,
// function, line). Written from the wire format alone. And talo4-online's
// commands on it.

#include <cstdint>
#include <string>
#include <vector>

#include "OnlineClient.h"

namespace talo4client {

const uint32_t kBaseServiceGroup = 0x10030001;

// One value: a number, a text, bytes, or a list or structure of values.
struct BaseValue {
  enum Kind { kI8, kU8, kI16, kU16, kI32, kU32, kI64, kU64, kR32, kR64, kString, kBytes, kList, kStruct };
  Kind kind = kI32;
  int64_t i = 0;      // signed kinds
  uint64_t u = 0;     // unsigned kinds
  double d = 0;       // kR32, kR64
  Bytes bytes;        // kString (its characters), kBytes
  std::vector<BaseValue> items;  // kList (without its count), kStruct
};

// "TYPE:VALUE" words (i8 u8 i16 u16 i32 u32 i64 u64 r32 r64 s x; x takes
// hex bytes), "[" ... "]" a list, "{" ... "}" a structure; false with a
// reason on a bad word, a number out of range or an unclosed container.
bool ParseBaseValues(const std::vector<std::string>& words, std::vector<BaseValue>* pValues, std::string* pError);
// A decimal or 0x number within [lo, hi]; false for any other text.
bool ParseBaseNumber(const std::string& s, long long lo, long long hi, long long* pValue);
// The request content: envelope 0x80 holding the values, each content
// placed as the controller's writer places it (so it ends on a multiple
// of 4), lists with their count.
Bytes EncodeBaseRequest(const std::vector<BaseValue>& values);

struct BaseReply {
  bool bRefused = false;   // the service server's error tag: no such service
  uint16_t refusal = 0;
  bool bError = false;     // the error envelope
  int32_t code = 0;
  std::string message, description, function;
  int32_t line = 0;
  std::vector<BaseValue> values;  // the reply envelope's
};
// Reads a reply content; false with a reason when it is none of the three.
bool DecodeBaseReply(const Bytes& content, BaseReply* pReply, std::string* pError);
// Values as "TYPE:VALUE" words, containers in brackets; texts quoted with
// \n, \" and \xNN escapes.
std::string FormatBaseValues(const std::vector<BaseValue>& values);
// The error envelope's five on one line, or the refusal.
std::string FormatBaseError(const BaseReply& reply);

// Sends one request of the group in the client's session.
bool BaseRequest(OnlineClient& client, uint16_t serviceId, const std::vector<BaseValue>& values, BaseReply* pReply,
                 std::string* pError);

// The commands: false when the name is none of them, else their argument
// counts (max -1: any number).
bool BaseCommandArgs(const std::string& name, int* pMin, int* pMax);
// Runs one and prints the outcome: 0 done, 1 refused or failed, -1 the
// controller did not answer (client.Error() tells why).
int RunBaseCommand(OnlineClient& client, const std::string& name, const std::vector<std::string>& args);
const char* BaseCommandUsage();

}  // namespace talo4client
