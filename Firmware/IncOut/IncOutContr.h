#pragma once
// What reaches the incremental outputs from outside: the master
// assignment of the IEC functions, the query whether a terminal has an
// output, and the shell dump. Static only; the outputs are the objects
// of the I/O configuration's INC_OUT connectors.

#include <cstdint>

#include "Kel7LogicalAddress.h"

class CL_IncOut;
class CL_TolbusVQ5Enc1Itf;

class CL_IncOutContr {
 public:
  CL_IncOutContr() = delete;

  // -1 when the target is no output of the I/O configuration; otherwise
  // the output's master coupling: 0, -2 master not found, -3.
  static int32_t SetMasterEncoder(S_LogicalAddress stTarget, S_LogicalAddress stMaster);
  // Some output of the I/O configuration sits on the terminal, enabled or
  // not: the terminal's input 3 counts it.
  static bool IsIncOutOnVq5Activ(CL_TolbusVQ5Enc1Itf* pTerminal);
  // The same for the terminal at a bus address.
  static bool IsIncOutOnVq5ActivBusAddr(int32_t lBusAddr);
  // Show of the first output; -1 when there is none.
  static int32_t Show();
  // The output of the I/O configuration at index i of its INC_OUT
  // connectors with an object; null past the last.
  static CL_IncOut* At(int32_t lIndex);
};

// Shell: the first incremental output's terminal, parameters and fields.
int IncOutShow(void);
