#pragma once
// A text parameter for dotted IPv4 addresses with their check and
// normalisation. Its registered write method is the plain text write:
// the address check runs where an owner calls SchreibIPPar.

#include <cstdint>

#include "Kel7StringPar.h"

class CL_Kel7StringIPPar : public CL_Kel7StringPar {
 public:
  // The text parameter's forms: the text part first, then registration.
  using CL_Kel7StringPar::CL_Kel7StringPar;

  // Normalises dotted address text in place (no leading blanks or zeros,
  // no empty groups); 0, or -113 with the text unchanged.
  static int32_t CheckIPString(void* pText);
  static int32_t CheckIPString(void* pText, unsigned int ulUnused);
  // The checked text through SchreibPar; -113 writes nothing.
  int32_t SchreibIPPar(void* pText);
  // pcText holds at least 16 bytes; the first group is the top byte.
  static void IPUint2String(unsigned int ulAddress, char* pcText);
  // 0xFFFFFFFF for text that is no address.
  static uint32_t IPString2Uint32(void* pText);
};
