#pragma once
// The XSVF player: plays a file of JTAG commands (shift instruction and
// data registers, compare the captured TDO with the expected bits, wait,
// change the TAP state) into a programmable device through one of three
// transports: 1 a Tolbus bus terminal (one service telegram per pin
// change), 2 the board FPGA's JTAG register, 0 the legacy interface card's
// memory window (selected from the shell only); 3 is none.
//
// One run at a time: the transport state is global.
//
// Result codes of a run (also of the start functions):
//   0 success, 1 unknown error (also an empty file, a header as long as
//   the file, a file ending inside a command, a transport refused),
//   2 TDO mismatch, 3 TDO mismatch after the retries, 4 unsupported
//   command, 5 illegal TAP state, 6 data longer than the buffer, 7 no
//   reply from the transport, 8 wrong check byte, 9 file not found.

#include <cstdint>

class CL_TolbusPC;
class IJtagBusTerminals;

constexpr int kXsvfMaxLen = 7000;

// A shift buffer: the length in bytes, then the bytes, most significant
// first.
struct var_len_byte {
  int16_t len;
  uint8_t val[kXsvfMaxLen + 1];
};

// The player's state of one run (on the heap).
struct tagSXsvfInfo {
  uint8_t ucComplete;
  uint8_t ucCommand;
  int32_t lCommandCount;
  int32_t iErrorCode;
  uint8_t ucTapState;
  uint8_t ucEndIR;
  uint8_t ucEndDR;
  uint8_t ucMaxRepeat;
  int32_t lRunTestTime;
  int32_t lShiftLengthBits;
  int16_t sShiftLengthBytes;
  var_len_byte lvTdi;
  var_len_byte lvTdoExpected;
  var_len_byte lvTdoCaptured;
  var_len_byte lvTdoMask;
  var_len_byte lvAddressMask;
  var_len_byte lvDataMask;
  var_len_byte lvNextData;
};
static_assert(sizeof(var_len_byte) == 7004);
static_assert(sizeof(tagSXsvfInfo) == 49056);

enum E_XsvfError {
  XSVF_ERROR_NONE = 0,
  XSVF_ERROR_UNKNOWN = 1,
  XSVF_ERROR_TDOMISMATCH = 2,
  XSVF_ERROR_MAXRETRIES = 3,
  XSVF_ERROR_ILLEGALCMD = 4,
  XSVF_ERROR_ILLEGALSTATE = 5,
  XSVF_ERROR_DATAOVERFLOW = 6,
  XSVF_ERROR_NODATA = 7,
  XSVF_ERROR_WRONGCRC = 8,
  XSVF_ERROR_NOFILE = 9,
};

// The transports.
enum E_JtagTarget { kJtagLegacyCard = 0, kJtagTolbus = 1, kJtagBoardFpga = 2, kJtagNone = 3 };

extern "C" {
extern int ttTarget;
extern int xsvf_iDebugLevel;
extern unsigned long base_port;
extern unsigned long ulTest;
extern unsigned long ulPacketCounterSend;
extern unsigned long ulPacketCounterReceive;
extern unsigned long ulPacketCRCError;
extern unsigned long ulWrongPacketError;
extern long fposFileSize;
extern long fposFilePos;
extern long lProgressPerCent;
extern long loldProgressPerCent;
extern int iJtagError;
extern int iInitializeJTAG;
extern unsigned char ucDestAddr;
extern long lVq5TargetTypeCode;
// The shell's variant: plays the file from byte 0 (the second argument
// is not used; the address is only traced).
int startJtag(char* pcFile, unsigned int uiUnused, unsigned char ucModule);
// The board FPGA through its JTAG register, from byte lHeaderBytes on;
// traces the execution time and the clocks given.
int startQuorvanePCUpdate(char* pcFile, int lHeaderBytes);
int GetVersion();
unsigned char CalcCRC8(unsigned char* pucData, unsigned int uiLength);
}

// Plays the file from byte lHeaderBytes on with the transport set in
// ttTarget (the caller sets ucDestAddr, the bus terminals and
// lVq5TargetTypeCode before). ttTarget is 3 afterwards.
int startJtag(char* pcFile, unsigned char ucModule, int lHeaderBytes);
// The bus terminals the Tolbus transport sends to.
extern IJtagBusTerminals* m_pTolbusPC;

// The player's steps.
int xsvfExecute();
void xsvfInfoInit(tagSXsvfInfo* p);
int xsvfInitialize(tagSXsvfInfo* p);
int xsvfRun(tagSXsvfInfo* p);
extern const char* const xsvf_pzCommandName[24];
extern const char* const xsvf_pzErrorName[10];
extern const char* const xsvf_pzTapState[16];

// Buffer operations.
uint32_t value(const var_len_byte* plv);
void initLenVal(var_len_byte* plv, int32_t lValue);
bool EqualLenVal(const var_len_byte* plvTdoExpected, const var_len_byte* plvTdoCaptured, const var_len_byte* plvTdoMask);
int RetBit(const var_len_byte* plv, int iByte, int iBit);
void SetBit(var_len_byte* plv, int iByte, int iBit, int iVal);
void addVal(var_len_byte* plvResVal, const var_len_byte* plvVal1, const var_len_byte* plvVal2);
int xsvfGetAsNumBytes(int32_t lNumBits);
// Prints the buffer in hexadecimal.
void xsvfPrintLenVal(const var_len_byte* plv);
// Nothing to clean: the state is freed by the run.
void xsvfInfoCleanup(tagSXsvfInfo* p);
void xsvfCleanup(tagSXsvfInfo* p);

// The transports' primitives: pin 0 TCK, 1 TMS, 2 TDI.
void setPort(short sPin, short sVal);
void pulseClock();
unsigned char readTDOBit();
void waitTime(int32_t lMicroSec);
int TransmitJtagPC(int lModule, unsigned char ucPins, unsigned char ucTypeCode);
void CreateCRCTable();
void WriteMem(unsigned long ulAddress, unsigned char ucLow, unsigned char ucHigh);
void ReadMem(unsigned long ulAddress, unsigned char* pucLow, unsigned char* pucHigh);
int TransmitJtag();
int TransmitScan(unsigned short* puwIdent);
void InitTBuf();
void InitTBufScan();
void SetTBuf(unsigned char ucData);
// The input's next byte: false at the end of the file.
bool readByte(unsigned char* pucData);
