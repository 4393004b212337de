// The service channel as the master reads a drive's replies: one request
// (read, write, command set, clear or status) on the emulated channel of
// one slave, and each cycle the drive's three service words of its AT
// (status, two data words) taken from the input; once the input is used
// up the drive falls silent. Properties: every request ends, in a
// finished or an error state, within the channel's limits after the
// drive fell silent; the caller's callback runs exactly once, at the end;
// a read writes no byte of the caller's buffer past its length; the
// channel is free afterwards, so that the next request starts.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "QSMD.h"

namespace {

QSMD_INSTANCE* g_pInst;
int g_callbacks;

void Check(bool ok) {
  if (!ok) abort();
}

bool Ended(uint16_t usState) {
  return usState == QSMD_SVCH_DONE || usState == QSMD_SVCH_CMD_SET || usState == QSMD_SVCH_CMD_CLEARED ||
         usState == QSMD_SVCH_CMD_STATUS_READ || usState == QSMD_SVCH_ERROR || usState == QSMD_SVCH_DATA_NOT_VALID;
}

void Callback(QSMD_INSTANCE*, QSMD_SVCH_MACRO_STRUCT*) { g_callbacks++; }

typedef uint32_t (*Macro)(QSMD_INSTANCE*, QSMD_SVCH_MACRO_STRUCT*, QSMD_SVCH_CALLBACK);
const Macro kMacros[] = {QSMD_ReadSVCH, QSMD_WriteSVCH, QSMD_SetCommand, QSMD_ClearCommand, QSMD_ReadCmdStatus};

const size_t kBufBytes = 128;
const size_t kGuard = 16;
const uint8_t kGuardByte = 0xA5;
const unsigned kBusyLimit = 20;
const unsigned kHandshakeLimit = 10;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_pInst = new QSMD_INSTANCE();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pInst == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  if (size < 8) return 0;
  QSMD_INSTANCE* inst = g_pInst;
  static uint16_t mdt[4], at[4];
  memset(mdt, 0, sizeof(mdt));
  memset(at, 0, sizeof(at));
  inst->rQSMD_DeviceList.usNumConfigDevs = 1;
  inst->rPriv.parSVC_Mdt[0] = mdt;
  inst->rPriv.parSVC_At[0] = at;
  inst->rPriv.usSVCMaxBusyCycles = kBusyLimit;
  inst->rPriv.usSVCMaxHandshakeCycles = kHandshakeLimit;
  QSMD_ResetSVCH(inst, 0, nullptr);
  QSMD_Init_Soft_SVC(inst);

  const Macro macro = kMacros[data[0] % 5];
  const bool boRead = macro == QSMD_ReadSVCH;
  alignas(4) static uint8_t buf[kBufBytes + kGuard];
  memset(buf, kGuardByte, sizeof(buf));
  QSMD_SVCH_MACRO_STRUCT m{};
  m.usSlaveIndex = 0;
  m.usElement = data[1] % 8;
  // A command reads and writes its two-byte status word.
  m.usDataLength = static_cast<uint16_t>(macro == QSMD_ReadSVCH || macro == QSMD_WriteSVCH ? data[2] % (kBufBytes + 1)
                                                                                          : 2);
  m.usListMode = data[3] % 3;
  memcpy(&m.ulIdn, data + 4, 4);
  m.pusData = reinterpret_cast<uint16_t*>(buf);
  if (!boRead) memset(buf, 0x11, m.usDataLength);

  g_callbacks = 0;
  size_t at_ = 8;
  // Each container step waits at most the busy or the handshake limit; a
  // transfer has at most a few hundred steps (lists of 65535 bytes in
  // 48-byte segments of two-word steps).
  const unsigned kAfterSilence = 2000 * (kBusyLimit + kHandshakeLimit + 2);
  unsigned silent = 0;
  uint32_t r = 0;
  for (;;) {
    if (at_ + 6 <= size) {
      memcpy(at, data + at_, 6);
      at_ += 6;
    } else {
      Check(++silent <= kAfterSilence);
    }
    r = macro(inst, &m, Callback);
    if (Ended(m.usState) || (r != 0 && r != QSMD_SVC_BUSY && r != QSMD_SVC_IN_USE)) break;
    Check(g_callbacks == 0);
    QSMD_TxRxSoftCont(inst);
  }
  Check(Ended(m.usState) || r == QSMD_SYSTEM_ERROR);
  Check(g_callbacks == 1);
  if (boRead)
    for (size_t i = m.usDataLength; i < sizeof(buf); i++) Check(buf[i] == kGuardByte);
  else
    for (size_t i = kBufBytes; i < sizeof(buf); i++) Check(buf[i] == kGuardByte);

  // The channel is free: the next request leaves its start state.
  QSMD_SVCH_MACRO_STRUCT next{};
  uint16_t aus[2];
  next.usElement = 1;
  next.pusData = aus;
  next.usDataLength = 4;
  QSMD_ReadSVCH(inst, &next, nullptr);
  Check(next.usState != QSMD_SVCH_START);
  QSMD_ResetSVCH(inst, 0, nullptr);
  return 0;
}
