// Service data of a slave by its topological address: for other modules
// and from the kernel shell.
#include <cstdio>
#include <cstring>

#include "Sercos3.h"
#include "Sercos3Slave.h"

namespace {

constexpr int kShellBufferBytes = 1024;
constexpr int32_t kCommandTimeout = 10000;
constexpr uint32_t kIdnResetDefault = 0x8000 | 262;  // P-0-262

// Gives null without a master or for an address outside 0 to 65535. The range is checked before
// the cast, which would turn 65537 into address 1.
CL_Sercos3Slave* SlaveAt(int iTopAdr) {
  if (g_pSercos3 == nullptr || iTopAdr < 0 || iTopAdr > 0xFFFF) return nullptr;
  return g_pSercos3->GetSlaveFromTAdr(static_cast<uint16_t>(iTopAdr));
}

// Packs the number into the low bits, P as bit 15, SE into bits 16 to 23 and SI into bits 24 to
// 31: P, 262, SI 1, SE 2 gives 0x01028106. A character other than P or p counts as S.
uint32_t Idn(int iSP, int iNumber, int iSI, int iSE) {
  const bool bP = iSP == 'P' || iSP == 'p';
  return (static_cast<uint32_t>(iNumber) & 0xFFFFu) | (bP ? 0x8000u : 0u) | (static_cast<uint32_t>(iSI) & 0xFF) << 24 |
         (static_cast<uint32_t>(iSE) & 0xFF) << 16;
}

char SP(int iSP) { return iSP == 'P' || iSP == 'p' ? 'P' : 'S'; }

// For display only: on a 64-bit host the cast keeps just the low 32 bits of the pointer.
unsigned Address(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

// A missing master and an unknown address both give kErrNoSlave, and the output lengths are then
// left untouched. The caller's timeout is passed on, where the shell's read waits without limit.
int32_t SercosReadServiceDataTopologyAddr(uint16_t uwTopologicalAddress, uint32_t ulIDN, int32_t lType,
                                          uint16_t* puwData, uint16_t uwLength, uint16_t* puwActLength,
                                          uint16_t* puwMaxLength, int32_t lTimeout) {
  CL_Sercos3Slave* pSlave = g_pSercos3 != nullptr ? g_pSercos3->GetSlaveFromTAdr(uwTopologicalAddress) : nullptr;
  if (pSlave == nullptr) return CL_Sercos3Slave::kErrNoSlave;
  return pSlave->ServiceDataRead(ulIDN, lType, puwData, uwLength, puwActLength, puwMaxLength, lTimeout, false);
}

// The return value is 0 even when the read fails; the outcome is only printed. Without a slave
// nothing is read: pSlave, lResult and the data all print as zero.
int s3ReadIDN(int iTopAdr, int iSP, int iNumber, int iSI, int iSE, int iType, int iLength) {
  CL_Sercos3Slave* pSlave = SlaveAt(iTopAdr);
  // One byte more than a read can fill, so the text line always ends.
  uint16_t auwData[kShellBufferBytes / 2 + 1] = {};
  // Limited before the narrowing cast: a length of 65540 becomes 1024 here, but would wrap to 4 if
  // cast first.
  const uint16_t uwLength =
      static_cast<uint16_t>(iLength < 0 ? 0 : iLength > kShellBufferBytes ? kShellBufferBytes : iLength);
  uint16_t uwActLength = 0;
  uint16_t uwMaxLength = 0;
  int32_t lResult = 0;
  if (pSlave != nullptr)
    lResult = pSlave->ServiceDataRead(Idn(iSP, iNumber, iSI, iSE), iType, auwData, uwLength, &uwActLength,
                                      &uwMaxLength, WAIT_FOREVER, false);
  // The slave may report more bytes than were asked for; the smaller count keeps the hex dump
  // within what was requested.
  const uint16_t uwRead = uwActLength < uwLength ? uwActLength : uwLength;
  uint32_t ul;
  // The buffer starts zeroed, so a 2-byte read still gives a defined 32-bit value.
  std::memcpy(&ul, auwData, 4);
  std::printf("pSlave       = 0x%.8X\n", Address(pSlave));
  std::printf("Read IDN %c-0-%d.%d.%d\n", SP(iSP), iNumber, iSI, iSE);
  std::printf("lResult      = %d / %.8X\n", lResult, static_cast<unsigned>(lResult));
  std::printf("uDataLen     = %d\n", uwLength);
  std::printf("uReadDataLen = %d\n", uwActLength);
  std::printf("uMaxDataLen  = %d\n", uwMaxLength);
  std::printf("Data UINT16  = %d\n", auwData[0]);
  std::printf("Data INT16   = %d\n", static_cast<int16_t>(auwData[0]));
  std::printf("Data UINT32  = %d\n", ul);
  std::printf("Data INT32   = %d\n", static_cast<int32_t>(ul));
  std::printf("Data STRING  = %s\n", reinterpret_cast<const char*>(auwData));
  if (uwRead >= 4) {
    // Whole 32-bit words only: of 10 bytes read, two words are printed and the last 2 bytes are
    // left out.
    for (int i = 0; i < uwRead / 4; i++) {
      uint32_t ulWord;
      std::memcpy(&ulWord, reinterpret_cast<const uint8_t*>(auwData) + 4 * i, 4);
      std::printf("Data HEX[%.3d]= 0x%.8X\n", i, ulWord);
    }
  }
  return 0;
}

int s3WriteIDN(int iTopAdr, int iSP, int iNumber, int iSI, int iSE, int iType, int iLength, int iData1, int iData2,
               int iData3) {
  CL_Sercos3Slave* pSlave = SlaveAt(iTopAdr);
  const int32_t alData[3] = {iData1, iData2, iData3};
  uint16_t auwData[6];
  std::memcpy(auwData, alData, sizeof(alData));
  // Three 32-bit values fill at most 12 bytes, so a larger length must not reach the write. A
  // length of 8 sends iData1 and iData2.
  const uint16_t uwLength = static_cast<uint16_t>(iLength < 0 ? 0 : iLength > 12 ? 12 : iLength);
  int32_t lResult = 0;
  if (pSlave != nullptr)
    lResult = pSlave->ServiceDataWrite(Idn(iSP, iNumber, iSI, iSE), iType, auwData, uwLength, WAIT_FOREVER, false);
  std::printf("pSlave       = 0x%.8X\n", Address(pSlave));
  std::printf("Write IDN %c-0-%d.%d.%d\n", SP(iSP), iNumber, iSI, iSE);
  std::printf("lResult      = %d / %.8X\n", lResult, static_cast<unsigned>(lResult));
  std::printf("uDataLen     = %d\n", uwLength);
  std::printf("Data UINT16  = %d\n", static_cast<uint16_t>(iData1));
  std::printf("Data INT16   = %d\n", static_cast<int16_t>(iData1));
  std::printf("Data UINT32  = %d\n", static_cast<uint32_t>(iData1));
  std::printf("Data INT32   = %d\n", iData1);
  std::printf("Data HEX     = 0x%.8X\n", static_cast<uint32_t>(iData1));
  return 0;
}

// Unlike the read and write, this waits with a finite timeout. The command's result is printed,
// not returned.
int s3CmdIDN(int iTopAdr, int iSP, int iNumber, int iSI, int iSE) {
  CL_Sercos3Slave* pSlave = SlaveAt(iTopAdr);
  int32_t lResult = 0;
  if (pSlave != nullptr) lResult = pSlave->ExecuteCommand(Idn(iSP, iNumber, iSI, iSE), kCommandTimeout, false);
  std::printf("pSlave       = 0x%.8X\n", Address(pSlave));
  std::printf("Cmd IDN %c-0-%d.%d.%d\n", SP(iSP), iNumber, iSI, iSE);
  std::printf("lResult      = %d\n", lResult);
  return 0;
}

// The mask strips the P bit to leave 262 for the printout; Idn sets it again from 'P'. This is a
// plain 4-byte write of the value 3, so it does not go through ExecuteCommand.
int s3SlaveResetDefault(int iTopAdr) {
  return s3WriteIDN(iTopAdr, 'P', static_cast<int>(kIdnResetDefault & 0x7FFF), 0, 0,
                    CL_Sercos3Slave::SERCOS_SERVICEDATATYPE_COMMAND, 4, 3, 0, 0);
}
