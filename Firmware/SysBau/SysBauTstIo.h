#pragma once
// Test output for IEC programs on the target: values and line ends on the
// controller's console (standard output), which the shell and a serial
// or network console show. Nothing is added around a value: a program
// writes its values one after another and ends the line itself. Each
// call flushes the console and gives 0. Output of several tasks may
// interleave between calls.

#include <cstdint>

extern "C" {

// A null string writes nothing: it comes from a program.
int SysBauTstIoOutString(const char* pcText);
// Six significant digits, fixed or exponent notation, whichever is
// shorter (printf %g).
int SysBauTstIoOutDFloat(double dValue);
int SysBauTstIoOutFloat(float fValue);
int SysBauTstIoOutInt32(int32_t lValue);
int SysBauTstIoOutUInt32(uint32_t ulValue);
int SysBauTstIoOutInt16(int16_t sValue);
// The unsigned value: 0x8000 writes 32768.
int SysBauTstIoOutUInt16(uint16_t usValue);
// A number, not a character.
int SysBauTstIoOutInt8(int8_t cValue);
// The unsigned value: 0xFF writes 255.
int SysBauTstIoOutUInt8(uint8_t byValue);
// A line end; the argument is not used.
int SysBauTstIoNewLine(const char* pcUnused);

// Shell: counts its calls and writes "SysBauDummy():" with the new count.
int SysBauDummy(void);
extern int32_t lCounter;

}  // extern "C"
