#pragma once
// A diagnosis message as it travels through the manager's queue, and the
// report record IEC programs read.

#include <cstddef>
#include <cstdint>

#include "Kel7LogicalAddress.h"

// Type bits chosen by the sender; the manager only passes them on, but
// for the call-stack bit.
enum E_GlobalMsgType : uint32_t {
  GLOBAL_MSG_TYPE_1 = 1,
  GLOBAL_MSG_TYPE_DEFAULT = 2,
  GLOBAL_MSG_TYPE_IEC = 4,
  GLOBAL_MSG_TYPE_16 = 16,
  GLOBAL_MSG_TYPE_0X1000 = 0x1000,
  GLOBAL_MSG_TYPE_0X4000 = 0x4000,
  GLOBAL_MSG_TYPE_CALLSTACK = 0x8000,
};

// Kinds of message.
enum : int32_t {
  DIAG_KIND_EXTMSG = 0,    // the text is the extended message
  DIAG_KIND_TEXT = 1,      // a free text
  DIAG_KIND_IEC_USER = 2,  // IEC user message with its own number
  DIAG_KIND_USER_CLASS = 3 // user message with class: text and extended message
};

constexpr int kDiagTextArea = 56;
// Kind 3 splits the text area: the text in the first 40 characters, the
// extended message in the last 16.
constexpr int kDiagKind3TextArea = 40;
constexpr int kDiagKind3ExtOffset = 40;
constexpr int kDiagExtMsgChars = 14;
constexpr int kDiagFreeTextChars = 54;
constexpr int kDiagKind3TextChars = 39;

struct S_DiagMessage {
  int32_t lCode;  // 0 to 338; kind 3: the requested class
  S_LogicalAddress stSource;
  char acText[kDiagTextArea];
  uint32_t eMsgType;  // E_GlobalMsgType
  int32_t lKind;
  int32_t lUserCode;
  // For object-class codes the class the reporting object has set for the
  // code; kDiagNoObjectClass from senders that give none.
  int32_t lObjectClass;
  // When the message was raised, in ms of the operating system's monotonic
  // clock: the manager's task may take it much later, at boot even before
  // the calendar is set.
  uint64_t udlRaisedMs;
};
static_assert(sizeof(S_DiagMessage) == 96, "eight fields, 56-character text area");
static_assert(offsetof(S_DiagMessage, stSource) == 4 && offsetof(S_DiagMessage, acText) == 16 &&
                  offsetof(S_DiagMessage, eMsgType) == 72 && offsetof(S_DiagMessage, lKind) == 76 &&
                  offsetof(S_DiagMessage, lUserCode) == 80 && offsetof(S_DiagMessage, lObjectClass) == 84 &&
                  offsetof(S_DiagMessage, udlRaisedMs) == 88,
              "field order");

constexpr int32_t kDiagNoObjectClass = -1;

// One record of the report queue: display number (or user code), class,
// module type and instance of the source.
struct S_DiagReport {
  int32_t lDisplayNumber;
  int32_t lClass;
  int32_t lModuleType;
  int32_t lInstance;
};
static_assert(sizeof(S_DiagReport) == 16, "four words");
