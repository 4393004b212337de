#pragma once
// One row of a module's error table: the error of one bit with its
// diagnosis code, default extended message, blocking kind, priority and
// message type. A table has 32 rows; a row of kind END_OF_ERROR_TABLE
// ends it, all-zero rows after the last used one are skipped.

#include <cstdint>

#include "DiagMessage.h"

enum E_BlockingError : int32_t {
  BLOCKING_ERROR = 0,
  NON_BLOCKING_ERROR = 1,
  END_OF_ERROR_TABLE = 2,
};

// Where a report's formatted text goes: the extended message (at most 14
// characters arrive) or the free text (at most 54).
enum E_ErrorControllerDiagMsgText : int32_t {
  ERROR_CONTROLLER_DIAG_EXT_MSG = 0,
  ERROR_CONTROLLER_DIAG_TEXT = 1,
};

struct UserError {
  uint32_t ulErrorBitNumber;
  int32_t lInternalCode;
  const char* pcExtMsg;
  E_BlockingError eBlockingError;
  uint32_t ulPriority;  // higher value, higher priority
  E_GlobalMsgType eMsgType;
};

// The shared error controller of all parameters: bit 0 reports every
// registration error as 307.
extern const UserError ERROR_KEL7PAR_MAINERRORS[32];
