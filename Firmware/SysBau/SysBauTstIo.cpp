// Test output on the console for programs, and the shell's call counter.
#include "SysBauTstIo.h"

#include <cinttypes>
#include <cstdio>

extern "C" {

int32_t lCounter = 0;

// The common tail: the console is flushed after every value, so a
// program that stops right after its output still has it shown.
static int Flushed() {
  fflush(stdout);
  return 0;
}

int SysBauTstIoOutString(const char* pcText) {
  if (pcText != nullptr) fputs(pcText, stdout);
  return Flushed();
}

int SysBauTstIoOutDFloat(double dValue) {
  printf("%g", dValue);
  return Flushed();
}

int SysBauTstIoOutFloat(float fValue) { return SysBauTstIoOutDFloat(static_cast<double>(fValue)); }

int SysBauTstIoOutInt32(int32_t lValue) {
  printf("%" PRId32, lValue);
  return Flushed();
}

int SysBauTstIoOutUInt32(uint32_t ulValue) {
  printf("%" PRIu32, ulValue);
  return Flushed();
}

int SysBauTstIoOutInt16(int16_t sValue) { return SysBauTstIoOutInt32(sValue); }

int SysBauTstIoOutUInt16(uint16_t usValue) { return SysBauTstIoOutUInt32(usValue); }

int SysBauTstIoOutInt8(int8_t cValue) { return SysBauTstIoOutInt32(cValue); }

int SysBauTstIoOutUInt8(uint8_t byValue) { return SysBauTstIoOutUInt32(byValue); }

int SysBauTstIoNewLine(const char* /*pcUnused*/) {
  putchar('\n');
  return Flushed();
}

int SysBauDummy(void) {
  ++lCounter;
  printf("SysBauDummy():%" PRId32 "\n", lCounter);
  return Flushed();
}

}  // extern "C"
