// The service channel: resumable request macros, the element accesses
// under them, and the emulation that steps the Sercos handshake on the
// telegrams' service-channel fields once per cycle.

#include "QSMD.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "QSMD_Internal.h"

using namespace qsmd;

namespace {

// Container words.
constexpr unsigned kCtrl = 2, kStat = 3, kWrLen = 4, kRdLen = 5, kErr = 6, kTxData = 7, kRxData = 31;
// The transmit words 7 to 30 and the receive words from 31 on adjoin, because 7 + 24 = 31. The
// read position in word 5 counts from kTxData, so its start value 24 lands on kRxData.
constexpr unsigned kSegmentWords = 24;
// Container control bits.
constexpr uint16_t kCtrlHs = 0x1, kCtrlWrite = 0x2, kCtrlShort = 0x4, kCtrlLast = 0x40, kCtrlFree = 0x80,
                   kCtrlSlaveError = 0x1000;
// Driver error bits (word 6).
constexpr uint16_t kErrProtocol = 0x200, kErrHandshake = 0x400, kErrBusy = 0x800;
// The telegram fields: MDT control, AT status.
constexpr uint16_t kMdtWrite = 0x2, kMdtLast = 0x4;
// A slave's answer counts only when its handshake bit matches the master's and the valid bit is
// set. Busy and error are judged after that.
constexpr uint16_t kAtHs = 0x1, kAtBusy = 0x2, kAtError = 0x4, kAtValid = 0x8;
// Counted in calls of the cycle step without agreement. The same number goes into the core's
// service channel register in QSMD_SVCSetLimits, so both container kinds share it.
constexpr uint16_t kHandshakeLimit = 10;

bool IsUnit(uint16_t usIdx) { return (usIdx & kSvcUnitIndex) != 0; }
uint16_t* Container(QSMD_INSTANCE* prInst, uint16_t usIdx) { return SvcContainer(prInst, usIdx); }

// One bit per slave, 32 to a word: index 37 sets bit 5 of word 1. Within the emulation only a
// finished transfer sets it, and the reader has to clear it.
void SetFinished(QSMD_INSTANCE* prInst, uint16_t usIdx) {
  prInst->rPriv.aulSVCFinished[usIdx / 32] |= 1u << (usIdx % 32);
}

// One handshake step on the slave's MDT field, toggled against the slave.
void SendStep(uint16_t* pusMdt, const uint16_t* pusAt, uint16_t usCtrl, uint16_t usD0, uint16_t usD1) {
  // The data words go in before the control word, whose toggled handshake bit announces them as
  // new.
  pusMdt[1] = usD0;
  pusMdt[2] = usD1;
  // The new bit is the inverse of the slave's: a slave at 1 gets 0, a slave at 0 gets 1. The step
  // is acknowledged once the slave's bit equals the one sent.
  pusMdt[0] = static_cast<uint16_t>(usCtrl | ((pusAt[0] & kAtHs) ^ kCtrlHs));
}

// Ends a transfer, good or bad. The free bit is what CheckSVCError waits for, so callers put error
// bits and received data into the container before they come here. The count of active emulations
// falls only for a record that is still active, which keeps it in step with StartContainer.
void EndEmulated(QSMD_INSTANCE* prInst, uint16_t usIdx) {
  QSMD_SVC_EMU& e = prInst->rPriv.arSvcEmu[usIdx];
  e.ausWord[kCtrl] |= kCtrlFree;
  SetFinished(prInst, usIdx);
  if (e.boActive && prInst->rPriv.usSvcEmuActive > 0) --prInst->rPriv.usSvcEmuActive;
  e.boActive = false;
}

// Translates container control into the telegram's. The element number sits in bits 3 to 5 in both
// and is passed through, while the last flag moves from 0x40 to 0x4. It is sent only with the
// final pair of the final segment, so a long element stays open between its segments.
uint16_t MdtCtrl(const uint16_t* c, bool boLastPair) {
  const uint16_t el = c[kCtrl] & 0x38;
  const bool last = boLastPair && (c[kCtrl] & kCtrlLast);
  return static_cast<uint16_t>(el | (c[kCtrl] & kCtrlWrite ? kMdtWrite : 0) | (last ? kMdtLast : 0));
}

// Starts a container transfer of usWords words (a segment); a write takes
// them from pusSrc.
// The unit's container: the words set as for the emulation, the handshake
// toggled against the slave's status copy; the unit does the rest.
uint32_t StartUnitContainer(uint16_t* c, bool boWrite, uint16_t usElement, const uint16_t* pusSrc,
                            uint16_t usSrcBytes, uint16_t usWords, bool boLast) {
  if (!(c[kCtrl] & kCtrlFree)) return QSMD_SVC_CONTAINER_NOT_READY;
  if (usWords == 0) return QSMD_SVC_WRITE_LENGTH_0;
  const uint16_t usBytes = static_cast<uint16_t>(2 * usWords);
  // The field carries two words per step, so an odd count rounds up: 5 words take 3 steps.
  const uint16_t usPairs = static_cast<uint16_t>((usWords + 1) / 2);
  c[kErr] = 0;
  c[kCtrl] = static_cast<uint16_t>((c[kCtrl] & (kCtrlHs | kCtrlFree)) | (usElement & 7) << 3 | (boLast ? kCtrlLast : 0) |
                                   (usBytes <= 4 ? kCtrlShort : 0) | (boWrite ? kCtrlWrite : 0));
  if (boWrite) {
    std::memset(c + kTxData, 0, 2 * kSegmentWords);
    std::memcpy(c + kTxData, pusSrc, std::min(usBytes, usSrcBytes));
    // The upper bits hold the index of the last pair, the low 9 bits the current one, starting at
    // 0. A full segment of 24 words has 12 pairs and gives 11 * 512.
    c[kWrLen] = static_cast<uint16_t>((usPairs - 1) * 512);
    c[kRdLen] = 0x1818;
  } else {
    c[kWrLen] = 0;
    // The high byte is the offset of the last pair, the low byte the current offset, both counted
    // from kTxData. For 48 bytes this is 48 * 128 + 0x1618 = 0x2E18: it starts at 24 and ends at
    // 46, which is 12 pairs.
    c[kRdLen] = static_cast<uint16_t>(usBytes <= 4 ? 0x1818 : ((usBytes + 3) & ~3) * 128 + 0x1618);
  }
  // Clearing the free bit hands the container over, so this comes after the lengths and data are
  // in place. An old slave error goes with it, or the next check would report it again.
  c[kCtrl] = static_cast<uint16_t>((c[kCtrl] & ~(kCtrlHs | kCtrlFree | kCtrlSlaveError)) | ((c[kStat] & kAtHs) ^ kCtrlHs));
  return QSMD_NO_ERROR;
}

// Starts one segment on whichever container the index selects. The unit's container runs by
// itself; for the emulated one the first pair is sent here and QSMD_TxRxSoftCont does the
// remaining steps. A refusal leaves the container words untouched.
uint32_t StartContainer(QSMD_INSTANCE* prInst, uint16_t usFullIdx, bool boWrite, uint16_t usElement,
                        const uint16_t* pusSrc, uint16_t usSrcBytes, uint16_t usWords, bool boLast) {
  QSMD_PRIV& p = prInst->rPriv;
  uint16_t* c = Container(prInst, usFullIdx);
  if (c == nullptr) return QSMD_SLAVE_NOT_CONFIGURED;
  if (IsUnit(usFullIdx)) return StartUnitContainer(c, boWrite, usElement, pusSrc, usSrcBytes, usWords, boLast);
  const uint16_t usIdx = usFullIdx & 0x7FFF;
  uint16_t* mdt = p.parSVC_Mdt[usIdx];
  const uint16_t* at = p.parSVC_At[usIdx];
  if (mdt == nullptr || at == nullptr) return QSMD_SLAVE_NOT_CONFIGURED;
  // A running transfer still uses the lengths and data below, so they may be rewritten only when
  // the container is free.
  if (!(c[kCtrl] & kCtrlFree)) return QSMD_SVC_CONTAINER_NOT_READY;
  if (usWords == 0) return QSMD_SVC_WRITE_LENGTH_0;
  const uint16_t usBytes = static_cast<uint16_t>(2 * usWords);
  c[kErr] = 0;
  c[kCtrl] = static_cast<uint16_t>((c[kCtrl] & (kCtrlHs | kCtrlFree)) | (usElement & 7) << 3 | (boLast ? kCtrlLast : 0) |
                                   (usBytes <= 4 ? kCtrlShort : 0) | (boWrite ? kCtrlWrite : 0));
  const uint16_t usPairs = static_cast<uint16_t>((usWords + 1) / 2);
  if (boWrite) {
    // Clearing first pads a short source with zeros: 3 bytes sent as 2 words leave the fourth byte
    // 0 and do not carry over an earlier transfer's data.
    std::memset(c + kTxData, 0, 2 * kSegmentWords);
    std::memcpy(c + kTxData, pusSrc, std::min(usBytes, usSrcBytes));
    c[kWrLen] = static_cast<uint16_t>((usPairs - 1) * 512);
    c[kRdLen] = 0x1818;
    // Pair 0 goes out at once. With a single pair it may already carry the last flag.
    SendStep(mdt, at, MdtCtrl(c, usPairs == 1), c[kTxData], c[kTxData + 1]);
  } else {
    c[kWrLen] = 0;
    c[kRdLen] = static_cast<uint16_t>(usBytes <= 4 ? 0x1818 : ((usBytes + 3) & ~3) * 128 + 0x1618);
    SendStep(mdt, at, MdtCtrl(c, usPairs == 1), 0, 0);
  }
  // The container takes over the handshake bit that SendStep has just put into the field, so this
  // has to follow the send.
  c[kCtrl] = static_cast<uint16_t>((c[kCtrl] & ~(kCtrlHs | kCtrlFree | kCtrlSlaveError)) | (mdt[0] & kCtrlHs));
  QSMD_SVC_EMU& e = p.arSvcEmu[usIdx];
  e.usBusyCycles = e.usHandshakeCycles = 0;
  // Counted only on the change to active, as EndEmulated takes one off per ended transfer. At a
  // count of 0 the cycle step returns without looking at the slaves.
  if (!e.boActive) ++p.usSvcEmuActive;
  e.boActive = true;
  return QSMD_NO_ERROR;
}

// QSMD_FUNCTION_IN_PROCESS while the container works, 0 when done.
uint32_t CheckSVCError(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN& r) {
  const uint16_t* c = Container(prInst, r.usSlaveIndex);
  if (c == nullptr) return QSMD_SLAVE_NOT_CONFIGURED;
  if (!(c[kCtrl] & kCtrlFree)) return QSMD_FUNCTION_IN_PROCESS;
  // The slave's own error goes before the driver's error bits. Its code is the first received word
  // and is kept in usError for the macro to hand on.
  if (c[kCtrl] & kCtrlSlaveError) {
    r.usError = c[kRxData];
    return QSMD_SVC_ERROR_MESSAGE;
  }
  if (c[kErr] & kErrProtocol) return QSMD_SVC_PROTOCOL_ERROR;
  if (c[kErr] & kErrHandshake) return QSMD_SVC_HANDSHAKE_TIMEOUT;
  if (c[kErr] & kErrBusy) return QSMD_SVC_BUSY_TIMEOUT;
  return QSMD_NO_ERROR;
}

// One element access in segments of at most 24 words. At most usLimitBytes
// bytes of pusBuf are read (write) or written (read): the rest of a read
// segment stays in the container.
uint32_t Access(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN& r, uint16_t usElement, bool boWrite, uint16_t* pusBuf,
                uint16_t usWords, uint16_t usLimitBytes) {
  // The size of the current segment, worked out from the words left. It gives the same result at
  // the start and at the end of a segment, because usRemainWords is lowered only after the data is
  // taken over.
  const auto seg = [&] { return static_cast<uint16_t>(std::min<unsigned>(kSegmentWords, r.usRemainWords)); };
  const auto start = [&] {
    const uint16_t n = seg();
    r.boLastSegment = n == r.usRemainWords;
    r.usStep = r.boLastSegment ? QSMD_SVC_STEP_LAST : QSMD_SVC_STEP_WAIT;
    // A write takes no byte past the caller's length.
    const uint32_t ulAt = 2u * r.usWordIndex;
    // An odd length leaves one byte in its last word. Writing 49 bytes takes 25 words: the second
    // segment starts at byte 48 and may copy 49 - 48 = 1 byte, the rest being zero.
    const uint16_t usSrc = static_cast<uint16_t>(boWrite && ulAt < usLimitBytes ? usLimitBytes - ulAt : 0);
    return StartContainer(prInst, r.usSlaveIndex, boWrite, usElement, boWrite ? pusBuf + r.usWordIndex : nullptr,
                          usSrc, n, r.boLastSegment);
  };
  switch (r.usStep) {
    // A finished access leaves DONE behind, and that counts as a start here. The next element
    // access on the same channel therefore needs no reset in between.
    case QSMD_SVC_STEP_START:
    case QSMD_SVC_STEP_DONE: {
      r.usRemainWords = usWords;
      r.usWordIndex = 0;
      r.usError = 0;
      // A transfer taken over by a priority request ends its segment first.
      const uint16_t* c = Container(prInst, r.usSlaveIndex);
      if (c == nullptr) return QSMD_SLAVE_NOT_CONFIGURED;
      // Waiting here does not change the step, so the next call comes back to this point with the
      // counters set afresh.
      if (!(c[kCtrl] & kCtrlFree)) return QSMD_FUNCTION_IN_PROCESS;
      const uint32_t res = start();
      if (res != QSMD_NO_ERROR) {
        r.usStep = QSMD_SVC_STEP_START;
        return res;
      }
      return QSMD_FUNCTION_IN_PROCESS;
    }
    case QSMD_SVC_STEP_WAIT:
    case QSMD_SVC_STEP_LAST: {
      const uint32_t res = CheckSVCError(prInst, r);
      if (res == QSMD_FUNCTION_IN_PROCESS) return res;
      if (res != QSMD_NO_ERROR) {
        // Back to the start step, so that a later access begins a new transfer and does not poll
        // the failed one.
        r.usStep = QSMD_SVC_STEP_START;
        return res;
      }
      const uint16_t n = seg();
      if (!boWrite) {
        const uint32_t ulAt = 2u * r.usWordIndex;
        // A segment wholly beyond the limit is still fetched, to finish the element on the slave,
        // but nothing of it is copied.
        if (ulAt < usLimitBytes)
          std::memcpy(reinterpret_cast<uint8_t*>(pusBuf) + ulAt, Container(prInst, r.usSlaveIndex) + kRxData,
                      std::min<uint32_t>(2u * n, usLimitBytes - ulAt));
      }
      r.usWordIndex = static_cast<uint16_t>(r.usWordIndex + n);
      r.usRemainWords = static_cast<uint16_t>(r.usRemainWords - n);
      if (r.usStep == QSMD_SVC_STEP_LAST) {
        r.usStep = QSMD_SVC_STEP_DONE;
        return QSMD_NO_ERROR;
      }
      // The next segment starts in the same call that took over the previous one, so no call is
      // lost between segments.
      const uint32_t s = start();
      return s == QSMD_NO_ERROR ? QSMD_FUNCTION_IN_PROCESS : s;
    }
    default:
      r.usStep = QSMD_SVC_STEP_START;
      return QSMD_SYSTEM_ERROR;
  }
}

// An odd byte count reads one word more but copies only the bytes asked for: 5 bytes transfer 3
// words and store 5 bytes.
uint32_t ReadInto(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN& r, uint16_t usElement, void* pvDst, uint16_t usBytes) {
  return Access(prInst, r, usElement, false, static_cast<uint16_t*>(pvDst), static_cast<uint16_t>((usBytes + 1) / 2),
                usBytes);
}

}  // namespace

// ---- Element accesses ----------------------------------------------------------

uint32_t QSMD_OpenIDN(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK) {
  // The low word goes first. The array is rebuilt on each poll, but only the call that starts the
  // transfer uses it.
  uint16_t aus[2] = {static_cast<uint16_t>(prIntern->ulIdn), static_cast<uint16_t>(prIntern->ulIdn >> 16)};
  // The words are copied into the container when a segment starts.
  return Access(prInst, *prIntern, 1, true, aus, 2, 4);
}
uint32_t QSMD_GetDataStatus(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK) {
  // The status word is read whole but lands only in the caller's bytes.
  return Access(prInst, *prIntern, 1, false, prIntern->pusData, 1, std::min<uint16_t>(2, prIntern->usLimitBytes));
}
uint32_t QSMD_GetAttribute(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK) {
  return ReadInto(prInst, *prIntern, 3, &prIntern->ulAttr, 4);
}
uint32_t QSMD_GetListLength(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK) {
  // A local buffer is enough although the read takes several calls: the 4 bytes fit one segment,
  // and they are copied in the same call that returns success.
  uint16_t aus[2] = {};
  const uint32_t r = ReadInto(prInst, *prIntern, prIntern->usElement, aus, 4);
  if (r == QSMD_NO_ERROR) {
    prIntern->usListAct = aus[0];
    prIntern->usListMax = aus[1];
    prIntern->boListLengthKnown = true;
  }
  return r;
}

namespace {

// The final read of an element: a list with its two length words first;
// never more than the caller's buffer holds.
uint32_t FinalRead(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN& r, uint16_t usElement) {
  // The list length is in bytes and leaves out the two leading length words. With 10 bytes in the
  // list, 14 are wanted; a caller's limit of 8 cuts that to 8.
  const uint32_t ulBytes = r.boIsList ? 4u + r.usListAct : r.usLength;
  const uint16_t usRead = static_cast<uint16_t>(std::min<uint32_t>(ulBytes, r.usLimitBytes));
  // Nothing to read ends as success, since a transfer of 0 words would be refused. A segment
  // already running must still be polled to its end.
  if (usRead == 0 && r.usStep != QSMD_SVC_STEP_WAIT && r.usStep != QSMD_SVC_STEP_LAST) return QSMD_NO_ERROR;
  return ReadInto(prInst, r, usElement, r.pusData, usRead);
}

}  // namespace

uint32_t QSMD_GetName(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK) {
  return FinalRead(prInst, *prIntern, 2);
}
uint32_t QSMD_GetUnit(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK) {
  return FinalRead(prInst, *prIntern, 4);
}
uint32_t QSMD_GetMin(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK) {
  return FinalRead(prInst, *prIntern, 5);
}
uint32_t QSMD_GetMax(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK) {
  return FinalRead(prInst, *prIntern, 6);
}
uint32_t QSMD_GetData(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK) {
  return FinalRead(prInst, *prIntern, 7);
}
uint32_t QSMD_PutData(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN* prIntern, QSMD_SVCH_CALLBACK) {
  // The byte length is passed beside the rounded word count, so an odd length does not read past
  // the caller's buffer.
  return Access(prInst, *prIntern, prIntern->usElement, true, prIntern->pusData,
                static_cast<uint16_t>((prIntern->usLength + 1) / 2), prIntern->usLength);
}

// ---- Macros ------------------------------------------------------------------

namespace {

// Read and Write go through the prepare and final states. The three command kinds skip those and
// work with one word in the caller's buffer.
enum class Kind { Read, Write, SetCmd, ClearCmd, CmdStatus };

// A macro in one of these states does no more work when called. To use it again the caller has to
// put its state back to QSMD_SVCH_START.
bool Finished(uint16_t usState) {
  return usState == QSMD_SVCH_DONE || usState == QSMD_SVCH_CMD_SET || usState == QSMD_SVCH_CMD_CLEARED ||
         usState == QSMD_SVCH_CMD_STATUS_READ || usState == QSMD_SVCH_ERROR || usState == QSMD_SVCH_DATA_NOT_VALID;
}

// Only the present owner may free the channel. A macro that lost it to a priority request also
// comes here on its way out and must not release the new owner's claim.
void FreeChannel(QSMD_SVCH_INTERN& r, const QSMD_SVCH_MACRO_STRUCT* prMacro) {
  if (r.pvOwner != prMacro) return;
  r.pvOwner = nullptr;
  r.boInUse = false;
}

// Decides whether a macro may take the slave's channel. A request of priority 1 displaces a
// running list transfer of priority 0. Otherwise the caller is noted as waiting and told busy, or
// refused as in use. There is one waiting place, so a later waiter replaces an earlier one.
uint32_t CheckSVCHInUse(QSMD_SVCH_INTERN& r, QSMD_SVCH_MACRO_STRUCT* prMacro) {
  if (r.boInUse && r.pvOwner != prMacro) {
    auto* prRunning = static_cast<QSMD_SVCH_MACRO_STRUCT*>(const_cast<void*>(r.pvOwner));
    if (prMacro->usPrio == 1 && r.usPrio == 0 && r.boIsList) {
      // The displaced macro learns of it at its own next call, which ends it as cancelled. It must
      // therefore still exist at this point.
      prRunning->usInterrupted = 1;
      r.boInUse = false;
      r.pvOwner = nullptr;
    } else if (prMacro->usWaitIfBusy) {
      r.boRequestWaiting = true;
      r.pvWaiting = prMacro;
      return QSMD_SVC_BUSY;
    } else {
      return QSMD_SVC_IN_USE;
    }
  }
  // A channel that has become free is held for the noted waiter, who has to call again to take it.
  // Others are turned away until then.
  if (r.boRequestWaiting && r.pvWaiting != prMacro && !r.boInUse)
    return prMacro->usWaitIfBusy ? QSMD_SVC_BUSY : QSMD_SVC_IN_USE;
  return QSMD_NO_ERROR;
}

void InitSVCHRequest(QSMD_SVCH_INTERN& r, QSMD_SVCH_MACRO_STRUCT* prMacro, Kind k) {
  // Repeated access to the same IDN on the same slave saves the opening transfer. The index is
  // compared with bit 15, because the unit's container and the emulated one each need the IDN
  // opened on their own.
  if (r.ulIdn != prMacro->ulIdn || !r.boIdnOpen || r.usSlaveIndex != prMacro->usSlaveIndex) {
    r.boIdnOpen = false;
    r.boAttrKnown = false;
  }
  r.usSlaveIndex = prMacro->usSlaveIndex;  // bit 15 kept: it selects the container
  r.ulIdn = prMacro->ulIdn;
  // Commands are written to the data element 7. The status element 1 is set later, when the state
  // machine gets there.
  r.usElement = k == Kind::Read || k == Kind::Write ? prMacro->usElement : 7;
  r.pusData = prMacro->pusData;
  r.pulAttr = prMacro->pulAttr;
  // For the command kinds the macro's own length and list mode are ignored: a command or its
  // status is one word.
  const bool boCmd = k != Kind::Read && k != Kind::Write;
  r.usLength = boCmd ? 2 : prMacro->usDataLength;
  r.usLimitBytes = boCmd ? 2 : prMacro->usDataLength;
  r.usListMode = boCmd ? 0 : prMacro->usListMode;
  r.usPrio = prMacro->usPrio;
  r.boIsList = false;
  r.boListLengthKnown = false;
  r.boPlainRetry = false;
  r.usSub = 0;
  r.usError = 0;
  r.usStep = QSMD_SVC_STEP_START;
  r.boInUse = true;
  r.pvOwner = prMacro;
  // The waiter has got its turn, so its note is removed and the channel is no longer held back for
  // it.
  if (r.pvWaiting == prMacro) {
    r.boRequestWaiting = false;
    r.pvWaiting = nullptr;
  }
  prMacro->usSvchError = 0;
  prMacro->usInterrupted = 0;
}

// Bits 16..18 of the attribute: the length, or a list's element size.
void EvaluateAttribute(QSMD_SVCH_INTERN& r) {
  // Codes 1 to 3 are single values of 2, 4 and 8 bytes, codes 4 to 7 lists with elements of 1, 2,
  // 4 and 8 bytes. An attribute of 0x00020000 gives code 2 and length 4; 0x00050000 gives code 5,
  // a list of 2-byte elements.
  static const uint16_t kSize[8] = {0, 2, 4, 8, 1, 2, 4, 8};
  const uint16_t code = (r.ulAttr >> 16) & 7;
  r.boAttrKnown = true;
  if (r.pulAttr != nullptr) *r.pulAttr = r.ulAttr;
  if (r.usElement == 3) {
    r.usLength = 4;
    r.boIsList = false;
  } else if (r.usElement == 5 || r.usElement == 6) {
    r.usLength = kSize[code];
    r.boIsList = false;
  } else if (r.usElement == 7 && code != 0) {
    // Here the attribute overrules the assumption made in PrepFinalStepRead that the data is a
    // list. With code 0 the request's own settings stay.
    r.boIsList = code >= 4;
    if (!r.boIsList) r.usLength = kSize[code];
  }
}

// List mode 1 leaves it to the attribute whether the data is a list. In the other modes the
// caller's choice stands and the extra read is saved.
bool NeedAttribut(const QSMD_SVCH_INTERN& r) {
  return r.usElement == 4 || r.usElement == 5 || r.usElement == 6 || (r.usElement == 7 && r.usListMode == 1);
}

// Attribute and list length before the final read.
uint32_t PrepFinalStepRead(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN& r) {
  // usSub carries the progress over the calls: 0 classifies the request once, 1 reads the
  // attribute, 2 reads the list length.
  if (r.usSub == 0) {
    if (r.usElement == 1 || r.usElement == 3) r.usLength = r.usElement == 1 ? 2 : 4;
    r.boIsList = r.usElement == 2 || r.usElement == 4 || (r.usElement == 7 && r.usListMode != 0);
    r.usSub = NeedAttribut(r) ? 1 : 2;
  }
  if (r.usSub == 1) {
    const uint32_t res = QSMD_GetAttribute(prInst, &r, nullptr);
    if (res != QSMD_NO_ERROR) return res;
    EvaluateAttribute(r);
    r.usSub = 2;
    // Reported as still in process so that the next call goes on with the list length, although
    // the attribute itself is done.
    return QSMD_FUNCTION_IN_PROCESS;
  }
  if (r.usSub == 2) {
    if (!r.boIsList) return QSMD_NO_ERROR;
    const uint32_t res = QSMD_GetListLength(prInst, &r, nullptr);
    // boPlainRetry allows this fallback once per request. From here on the length is the caller's,
    // without the two length words.
    if (res == QSMD_SVC_ERROR_MESSAGE && !r.boPlainRetry &&
        (r.usError == 0x7003 || r.usError == 0x2003 || r.usError == 0x4003)) {
      // No list after all: read it once as a plain element.
      r.boPlainRetry = true;
      r.boIsList = false;
      r.usError = 0;
      return QSMD_NO_ERROR;
    }
    if (res != QSMD_NO_ERROR) return res;
    if (r.usListMode == 2) {
      // In mode 2 the caller wants the two length words alone. They are delivered here, and
      // FinalStepRead then succeeds without another transfer.
      const uint16_t aus[2] = {r.usListAct, r.usListMax};
      std::memcpy(r.pusData, aus, std::min<uint16_t>(4, r.usLimitBytes));
    }
  }
  return QSMD_NO_ERROR;
}

uint32_t FinalStepRead(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN& r) {
  if (r.boIsList && r.usListMode == 2) return QSMD_NO_ERROR;
  switch (r.usElement) {
    case 1: return QSMD_GetDataStatus(prInst, &r, nullptr);
    case 2: return QSMD_GetName(prInst, &r, nullptr);
    case 3: return ReadInto(prInst, r, 3, r.pusData, std::min<uint16_t>(4, r.usLimitBytes));
    case 4: return QSMD_GetUnit(prInst, &r, nullptr);
    case 5: return QSMD_GetMin(prInst, &r, nullptr);
    case 6: return QSMD_GetMax(prInst, &r, nullptr);
    case 7: return QSMD_GetData(prInst, &r, nullptr);
    default: return QSMD_SVC_NOT_WRITABLE;
  }
}

uint32_t FinalStepWrite(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN& r) {
  // Only elements 1 and 7 can be written through a macro. Commands do not pass here; they call
  // QSMD_PutData directly.
  if (r.usElement != 1 && r.usElement != 7) return QSMD_SVC_NOT_WRITABLE;
  if (r.usLength == 0) return QSMD_SVC_WRITE_LENGTH_0;
  return QSMD_PutData(prInst, &r, nullptr);
}

uint32_t OpenSVCH(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN& r) {
  const uint16_t s = r.usSlaveIndex & 0x7FFF;
  if (s >= NumConfigSlaves(prInst)) return QSMD_SLAVE_NOT_CONFIGURED;
  if (IsUnit(r.usSlaveIndex)) {
    // A topology position of 0 refuses the slave on the unit's channel. The emulated channel is
    // judged by its two telegram fields instead.
    if (prInst->rQSMD_DeviceList.ausTopologyPosition[s] == 0 || Container(prInst, r.usSlaveIndex) == nullptr)
      return QSMD_SLAVE_NOT_CONFIGURED;
  } else if (prInst->rPriv.parSVC_Mdt[s] == nullptr || prInst->rPriv.parSVC_At[s] == nullptr) {
    return QSMD_SLAVE_NOT_CONFIGURED;
  }
  // The checks above come first, so a slave that has lost its fields is refused even if its IDN
  // still counts as open.
  if (r.boIdnOpen) return QSMD_NO_ERROR;
  const uint32_t res = QSMD_OpenIDN(prInst, &r, nullptr);
  if (res == QSMD_NO_ERROR) r.boIdnOpen = true;
  return res;
}

// The step of the current state; QSMD_FUNCTION_IN_PROCESS keeps it.
uint32_t Step(QSMD_INSTANCE* prInst, QSMD_SVCH_INTERN& r, QSMD_SVCH_MACRO_STRUCT* prMacro, Kind k) {
  uint16_t& st = prMacro->usState;
  // A macro in the start state does not own the channel yet and is left out of this test. In any
  // later state a cancel, a displacement or a changed owner, for instance after QSMD_ResetSVCH,
  // ends it.
  if (st != QSMD_SVCH_START && (prMacro->usCancel || prMacro->usInterrupted || r.pvOwner != prMacro))
    return QSMD_SVC_CANCELLED;
  switch (st) {
    case QSMD_SVCH_START: {
      const uint32_t res = CheckSVCHInUse(r, prMacro);
      if (res != QSMD_NO_ERROR) return res;
      InitSVCHRequest(r, prMacro, k);
      st = QSMD_SVCH_OPEN;
      return QSMD_NO_ERROR;
    }
    case QSMD_SVCH_OPEN: {
      const uint32_t res = OpenSVCH(prInst, r);
      if (res != QSMD_NO_ERROR) return res;
      st = k == Kind::Read || k == Kind::Write ? QSMD_SVCH_PREPARE
           : k == Kind::SetCmd                 ? QSMD_SVCH_CMD_SETTING
           : k == Kind::ClearCmd               ? QSMD_SVCH_CMD_CLEARING
                                               : QSMD_SVCH_CMD_READ_STATUS;
      // The command word goes into the caller's own buffer, 3 to set and 0 to clear. That buffer
      // must hold at least one word.
      if (k == Kind::SetCmd || k == Kind::ClearCmd) prMacro->pusData[0] = k == Kind::SetCmd ? 3 : 0;
      if (k == Kind::CmdStatus) r.usElement = 1;
      return QSMD_NO_ERROR;
    }
    case QSMD_SVCH_PREPARE: {
      const uint32_t res = k == Kind::Read ? PrepFinalStepRead(prInst, r) : QSMD_NO_ERROR;
      if (res == QSMD_NO_ERROR) st = QSMD_SVCH_FINAL;
      return res;
    }
    case QSMD_SVCH_FINAL: {
      const uint32_t res = k == Kind::Read ? FinalStepRead(prInst, r) : FinalStepWrite(prInst, r);
      if (res == QSMD_NO_ERROR) st = QSMD_SVCH_DONE;
      return res;
    }
    case QSMD_SVCH_CMD_SETTING:
    case QSMD_SVCH_CMD_CLEARING: {
      const uint32_t res = QSMD_PutData(prInst, &r, nullptr);
      if (res != QSMD_NO_ERROR) return res;
      // The same buffer now receives the status, so the command word written before is
      // overwritten.
      r.usElement = 1;
      st = QSMD_SVCH_CMD_WAIT_STATUS;
      return QSMD_NO_ERROR;
    }
    case QSMD_SVCH_CMD_WAIT_STATUS:
    case QSMD_SVCH_CMD_READ_STATUS: {
      const uint32_t res = QSMD_GetDataStatus(prInst, &r, nullptr);
      if (res != QSMD_NO_ERROR) return res;
      if (st == QSMD_SVCH_CMD_READ_STATUS) {
        st = QSMD_SVCH_CMD_STATUS_READ;
      } else if (prMacro->pusData[0] != 0) {
        st = k == Kind::SetCmd ? QSMD_SVCH_CMD_SET : QSMD_SVCH_CMD_CLEARED;
      }
      return QSMD_NO_ERROR;
    }
    default:
      return QSMD_SYSTEM_ERROR;
  }
}

// The common driver of the five request kinds: at most one state change per call, to be called
// repeatedly. Success as return value also covers work still going on, so a caller has to look at
// usState to know that the request is finished.
uint32_t Macro(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacro, QSMD_SVCH_CALLBACK fnCb, Kind k) {
  if (prInst == nullptr || prMacro == nullptr) return QSMD_SYSTEM_ERROR;
  if (Finished(prMacro->usState)) return QSMD_NO_ERROR;
  const uint16_t usIdx = prMacro->usSlaveIndex & 0x7FFF;
  if (usIdx >= QSMD_MAX_SLAVES) {
    prMacro->usState = QSMD_SVCH_DATA_NOT_VALID;
    return QSMD_SLAVE_NOT_CONFIGURED;
  }
  QSMD_SVCH_INTERN& r = prInst->rPriv.rSvchIntern[usIdx];
  const uint32_t res = Step(prInst, r, prMacro, k);
  // In use and busy are returned without callback and without leaving the start state, so the
  // caller can simply call again.
  if (res == QSMD_FUNCTION_IN_PROCESS || res == QSMD_SVC_IN_USE || res == QSMD_SVC_BUSY)
    return res == QSMD_FUNCTION_IN_PROCESS ? QSMD_NO_ERROR : res;
  if (res != QSMD_NO_ERROR) {
    // Holds the slave's error code if it sent one. Errors of the driver itself show in the return
    // value.
    prMacro->usSvchError = r.usError;
    if (res == QSMD_SLAVE_NOT_CONFIGURED) {
      prMacro->usState = QSMD_SVCH_DATA_NOT_VALID;
    } else if (res == QSMD_SYSTEM_ERROR) {
      // An unknown state leaves the state as found for the caller to see.
    } else {
      prMacro->usState = QSMD_SVCH_ERROR;
    }
    // The channel is released before the callback runs, so the callback can start the next request
    // on the same slave.
    FreeChannel(r, prMacro);
    if (fnCb != nullptr) fnCb(prInst, prMacro);
    return res;
  }
  if (Finished(prMacro->usState)) {
    FreeChannel(r, prMacro);
    if (fnCb != nullptr) fnCb(prInst, prMacro);
  }
  return QSMD_NO_ERROR;
}

}  // namespace

uint32_t QSMD_ReadSVCH(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacro, QSMD_SVCH_CALLBACK fnCb) {
  return Macro(prInst, prMacro, fnCb, Kind::Read);
}
uint32_t QSMD_WriteSVCH(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacro, QSMD_SVCH_CALLBACK fnCb) {
  return Macro(prInst, prMacro, fnCb, Kind::Write);
}
uint32_t QSMD_SetCommand(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacro, QSMD_SVCH_CALLBACK fnCb) {
  return Macro(prInst, prMacro, fnCb, Kind::SetCmd);
}
uint32_t QSMD_ClearCommand(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacro, QSMD_SVCH_CALLBACK fnCb) {
  return Macro(prInst, prMacro, fnCb, Kind::ClearCmd);
}
uint32_t QSMD_ReadCmdStatus(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacro, QSMD_SVCH_CALLBACK fnCb) {
  return Macro(prInst, prMacro, fnCb, Kind::CmdStatus);
}

// ---- Channel administration ----------------------------------------------------

uint32_t QSMD_ResetSVCH(QSMD_INSTANCE* prInst, uint16_t usSlaveIndex, QSMD_SVCH_CALLBACK fnCb) {
  const uint16_t usIdx = usSlaveIndex & 0x7FFF;
  if (usIdx >= QSMD_MAX_SLAVES) return QSMD_SLAVE_NOT_CONFIGURED;
  QSMD_SVCH_INTERN& r = prInst->rPriv.rSvchIntern[usIdx];
  // Only the request record is cleared, and the IDN counts as closed again. The container is not
  // touched: a transfer still running there is waited for by the next access. A macro that owned
  // the channel ends as cancelled at its next call.
  r = QSMD_SVCH_INTERN{};
  r.usSlaveIndex = usIdx;
  r.usStep = QSMD_SVC_STEP_START;
  // The callback gets no macro here, so one shared with the request functions has to cope with
  // null.
  if (fnCb != nullptr) fnCb(prInst, nullptr);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_CheckSvchInt(QSMD_INSTANCE* prInst, uint32_t* pulOut) {
  // Copies every word of the finished bits and clears none. The caller's array must be as large as
  // aulSVCFinished.
  std::memcpy(pulOut, prInst->rPriv.aulSVCFinished, sizeof prInst->rPriv.aulSVCFinished);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_ClearSvchInt(QSMD_INSTANCE* prInst, const uint32_t* pulMask) {
  // A 1 in the mask clears the bit and a 0 keeps it. Passing back the words just read removes what
  // was seen and keeps bits set since.
  for (size_t i = 0; i < std::size(prInst->rPriv.aulSVCFinished); ++i) prInst->rPriv.aulSVCFinished[i] &= ~pulMask[i];
  return QSMD_NO_ERROR;
}

uint32_t QSMD_ClearInternalSVCInterrupts(QSMD_INSTANCE* prInst) {
  std::memset(prInst->rPriv.aulSVCFinished, 0, sizeof prInst->rPriv.aulSVCFinished);
  return QSMD_NO_ERROR;
}

uint16_t* QSMD_GetAtServiceChannel(QSMD_INSTANCE* prInst, uint16_t usPort, uint16_t usTopologyPosition) {
  const QSMD_PRIV& p = prInst->rPriv;
  // Callers must test for null: it stands for a port above 1 or a position that none of the
  // telegrams in use covers.
  if (usPort > 1 || usTopologyPosition >= kCp1PositionsPerTel * QSMD_MAX_TEL) return nullptr;
  // Phases 1 and 2: each AT's service part leads its image; P2's images
  // follow all of P1's.
  const uint16_t n = p.usNumTelCP12 == 0 ? 1 : p.usNumTelCP12;
  const uint16_t usTel = usTopologyPosition / kCp1PositionsPerTel;
  if (usTel >= n) return nullptr;
  uint8_t* rx = prInst->rQSMD_HAL.prSERC_RX_Ram;
  return reinterpret_cast<uint16_t*>(rx + usPort * kCp1TelBytes * n + kCp1SvcBytes * usTel +
                                     6 * (usTopologyPosition % kCp1PositionsPerTel));
}

uint16_t* QSMD_GetMdtServiceChannel(QSMD_INSTANCE* prInst, uint16_t usSlaveIndex) {
  if (usSlaveIndex >= NumConfigSlaves(prInst) || prInst->rPriv.parSVC_Mdt[usSlaveIndex] == nullptr) {
    QSMD_RuntimeWarning(prInst, usSlaveIndex, "QSMD_GetMdtServiceChannel: called with invalid slave index");
    return nullptr;
  }
  return prInst->rPriv.parSVC_Mdt[usSlaveIndex];
}

void qsmd::InitSoftSvcSlave(QSMD_INSTANCE* prInst, uint16_t s) {
  QSMD_PRIV& p = prInst->rPriv;
  if (s >= QSMD_MAX_SLAVES) return;
  QSMD_SVC_EMU& e = p.arSvcEmu[s];
  // An active transfer is dropped without setting its finished bit, so the count has to be
  // corrected here before the record is cleared.
  if (e.boActive && p.usSvcEmuActive > 0) --p.usSvcEmuActive;
  e = QSMD_SVC_EMU{};
  e.ausWord[kCtrl] = kCtrlFree;
  // Indexes beyond the configured slaves get an empty, free record and no look at the telegrams.
  if (s >= NumConfigSlaves(prInst)) return;
  const uint16_t pos = prInst->rQSMD_DeviceList.ausTopologyPosition[s];
  for (uint16_t port = 0; port < 2; ++port) {
    if (!p.aboPortActive[port]) continue;
    // With both ports active, the status from the second one overwrites the first.
    if (const uint16_t* at = QSMD_GetAtServiceChannel(prInst, port, pos)) e.ausWord[kStat] = at[0];
  }
  // The master's handshake starts where the field stands.
  if (p.parSVC_Mdt[s] != nullptr) e.ausWord[kCtrl] |= p.parSVC_Mdt[s][0] & kCtrlHs;
}

uint32_t QSMD_Init_Soft_SVC(QSMD_INSTANCE* prInst) {
  // The count is zeroed before the records. InitSoftSvcSlave lowers it only above 0, so records
  // still active cannot make it wrap.
  prInst->rPriv.usSvcEmuActive = 0;
  for (uint16_t s = 0; s < QSMD_MAX_SLAVES; ++s) qsmd::InitSoftSvcSlave(prInst, s);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_Record_SVC_Error(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacro, uint16_t usSlaveIndex,
                               uint32_t ulCode) {
  QSMD_PHASE_ERROR_LIST& l = prInst->rPriv.rPhaseErrors;
  // A full list drops further entries but the rest still runs: the macro is ended and the finished
  // bit cleared.
  if (l.usCount < QSMD_MAX_SLAVES) {
    l.ausSlaveIndex[l.usCount] = usSlaveIndex;
    l.aulCode[l.usCount] = ulCode;
    ++l.usCount;
  }
  if (prMacro != nullptr) {
    // The list has one IDN for all its entries, so the latest error's IDN remains.
    l.ulIdn = prMacro->ulIdn;
    prMacro->usCancel = 1;
    // With the cancel flag set, this call ends a running macro of any kind and frees its channel,
    // because cancelling is checked before the kind matters. A finished macro is left as it is.
    QSMD_ReadSVCH(prInst, prMacro, nullptr);
  }
  const uint16_t usIdx = usSlaveIndex & 0x7FFF;
  if (usSlaveIndex & 0x8000) {
    // Bit-15 indexes: the finished bit sits in the core's INT1 status.
    Reg(prInst).write32(QSMD_REG_INT1_STATUS, 1u << (usIdx % 32));
  } else if (usIdx < QSMD_MAX_SLAVES) {
    prInst->rPriv.aulSVCFinished[usIdx / 32] &= ~(1u << (usIdx % 32));
  }
  return QSMD_NO_ERROR;
}

// ---- Limits -----------------------------------------------------------------------

void QSMD_SVCSetLimits(QSMD_INSTANCE* prInst, uint32_t ulCycleTimeNs, int16_t sPhase) {
  QSMD_PRIV& p = prInst->rPriv;
  const uint64_t t = p.rHW_Init_Struct.ulSVC_BusyTimeout;
  const uint64_t T = ulCycleTimeNs == 0 ? QSMD_DEFAULT_CYCLE_TIME_NS : ulCycleTimeNs;
  // With T in nanoseconds, t counts as milliseconds: t = 100 and T = 1000000 give 100 cycles.
  // Above 2000 the result is a multiple of 10. A cycle time of 0 is replaced by the default first,
  // which avoids a division by zero.
  uint64_t ulBusy = t <= 2000 ? t * 1000000 / T : (t * 100000 / T) * 10;
  if (ulBusy == 0) ulBusy = 1;
  // The cap keeps the value within 16 bits and the register field below within its 8 bits.
  if (ulBusy > 65000) ulBusy = 65000;
  p.usSVCMaxBusyCycles = static_cast<uint16_t>(ulBusy);
  p.usSVCMaxHandshakeCycles = kHandshakeLimit;
  p.usSVCPort = prInst->usQSMD_Topology == QSMD_TOPOLOGY_LINE_P2 ? 2 : 1;
  uint32_t ulMode;
  if (sPhase <= 2) {
    ulMode = p.usNumTelCP12 == 2 ? 1 : 3;
  } else {
    const uint16_t n = prInst->rQSMD_DeviceList.usNumConfigDevs;
    // By configured slaves: 247 gives 0, 248 gives 1 and 495 gives 2.
    ulMode = n >= 495 ? 2 : n > 247 ? 1 : 0;
  }
  RegWindow r = Reg(prInst);
  // Keeps bits 0, 1 and 4 to 15. The mode in bits 2 and 3 and the two limits in the upper half are
  // written anew.
  uint32_t v = r.read32(QSMD_REG_SVC_CTRL) & 0x0000FFF3u;
  // The busy limit is stored in units of 256 cycles plus 2: 100 gives 98 / 256 + 2 = 2, and the
  // cap of 65000 gives 253 + 2 = 255, which just fits. The signed type matters for a limit of 1,
  // where the difference is -1 and divides to 0.
  v |= ulMode << 2 | uint32_t{kHandshakeLimit} << 16 | static_cast<uint32_t>((static_cast<int64_t>(ulBusy) - 2) / 256 + 2) << 24;
  r.write32(QSMD_REG_SVC_CTRL, v);
  QSMD_HAL_SetSVCPort(&prInst->rQSMD_HAL, p.usSVCPort);
}

// ---- Emulation ------------------------------------------------------------------

uint32_t QSMD_TxRxSoftCont(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  if (p.usSvcEmuActive == 0) return QSMD_NO_ERROR;
  const uint16_t n = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < n; ++s) {
    QSMD_SVC_EMU& e = p.arSvcEmu[s];
    if (!e.boActive) continue;
    uint16_t* c = e.ausWord;
    uint16_t* mdt = p.parSVC_Mdt[s];
    const uint16_t* at = p.parSVC_At[s];
    // Without its telegram fields the transfer cannot go on. It is ended with an error so that the
    // waiting macro does not poll for ever.
    if (mdt == nullptr || at == nullptr) {
      c[kErr] |= kErrProtocol;
      EndEmulated(prInst, s);
      continue;
    }
    // The status is read once and kept, so that all decisions of this cycle rest on the same
    // value.
    const uint16_t st = at[0];
    c[kStat] = st;
    // Agreement means the slave has answered the step last sent. Without it the error bit and the
    // data words may still belong to the step before.
    const bool boAgree = (st & kAtHs) == (mdt[0] & kCtrlHs) && (st & kAtValid);
    if (!boAgree) ++e.usHandshakeCycles;
    if (st & kAtBusy) ++e.usBusyCycles;
    if (boAgree && (st & kAtError)) {
      c[kCtrl] |= kCtrlSlaveError;
      // The error code takes the place of the received data. CheckSVCError reads it from the first
      // word.
      c[kRxData] = at[1];
      c[kRxData + 1] = at[2];
      EndEmulated(prInst, s);
      continue;
    }
    if (boAgree && !(st & kAtBusy)) {
      // Both limits run per step, not per transfer, so a long segment may take more cycles in
      // total than either limit.
      e.usHandshakeCycles = e.usBusyCycles = 0;
      if (c[kCtrl] & kCtrlWrite) {
        const uint16_t cur = c[kWrLen] & 0x1FF, last = c[kWrLen] >> 9;
        // Five words make 3 pairs, so last is 2. Pair 0 went out at the start, the first two
        // answers send pairs 1 and 2, and the third answer ends the segment.
        if (cur >= last) {
          EndEmulated(prInst, s);
        } else {
          const uint16_t next = static_cast<uint16_t>(cur + 1);
          c[kWrLen] = static_cast<uint16_t>((c[kWrLen] & ~0x1FF) | next);
          SendStep(mdt, at, MdtCtrl(c, next == last), c[kTxData + 2 * next], c[kTxData + 2 * next + 1]);
        }
      } else {
        const uint16_t pos = c[kRdLen] & 0xFF, end = c[kRdLen] >> 8;
        // The words answer the step sent before and belong at the present position. For 8 bytes
        // the positions are 24 and 26, which are container words 31 to 34. The check keeps a wrong
        // position from writing outside the container.
        if (kTxData + pos + 1u < QSMD_SVC_CONTAINER_WORDS) {
          c[kTxData + pos] = at[1];
          c[kTxData + pos + 1] = at[2];
        }
        if (pos >= end) {
          EndEmulated(prInst, s);
        } else {
          const uint16_t next = static_cast<uint16_t>(pos + 2);
          c[kRdLen] = static_cast<uint16_t>(end << 8 | next);
          // A read step carries no data; the toggled handshake alone asks for the next pair. The
          // last flag goes out with the request for the final pair.
          SendStep(mdt, at, MdtCtrl(c, next >= end), 0, 0);
        }
      }
      continue;
    }
    // The limit itself is still allowed: with a handshake limit of 10, the eleventh cycle without
    // agreement ends the transfer. If both are exceeded, busy is the one reported.
    if (e.usBusyCycles > p.usSVCMaxBusyCycles) {
      c[kErr] |= kErrBusy;
      EndEmulated(prInst, s);
    } else if (e.usHandshakeCycles > p.usSVCMaxHandshakeCycles) {
      c[kErr] |= kErrHandshake;
      EndEmulated(prInst, s);
    }
  }
  return QSMD_NO_ERROR;
}
