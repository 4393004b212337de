// Phase 2 of the run-up: what the slaves support and need (communication
// profiles, connection set-up, timing needs), the telegram layout and the
// timing of phases 3 and 4, and writing the results to every slave.

#include <algorithm>
#include <cstring>

#include "QSMD_Internal.h"

using namespace qsmd;

namespace {


// ---- Service-channel work over all slaves ---------------------------------------

// One transfer of a slave's list of work.
struct Xfer {
  uint32_t ulIdn = 0;
  uint16_t usElement = 7;
  bool boWrite = false;
  uint16_t usLength = 0;  // bytes (a list's with its two length words)
  // Zero moves a value of fixed length, 1 a list together with its two length words, and 2 only
  // those two length words, as ReadLength asks for with 4 bytes.
  uint16_t usListMode = 0;
};
// Item i of slave s: false when the slave has no more work. The data to
// write go into pusBuf.
using PlanFn = bool (*)(QSMD_INSTANCE*, uint16_t usSlave, uint16_t usItem, Xfer& x, uint16_t* pusBuf);
// A transfer ended (ulResult 0, or the macro's failure): 0 goes on with
// the slave's next item, any other code is recorded for the slave and ends
// its work.
using DoneFn = uint32_t (*)(QSMD_INSTANCE*, uint16_t usSlave, uint16_t usItem, const QSMD_SVCH_MACRO_STRUCT& m,
                            uint32_t ulResult, const uint16_t* pusBuf);

// kNext means that no transfer is in flight and the item in ausItem is still to be planned.
// kReading and kWriting mean that the slave's macro is in use and must be stepped again with the
// same buffer. The states are stored as single bytes, which is what lets BeginWork set them all
// with memset.
enum : uint8_t { kNext = 0, kReading = 1, kWriting = 2, kFinished = 3 };

// The cycle time in nanoseconds as whole milliseconds, at least 1: a cycle of 2000000 gives 2, one
// of 250000 would give 0 and is raised to 1, so a caller that waits this long never gets a wait of
// zero.
uint32_t WaitMs(const QSMD_INSTANCE* prInst) {
  const uint32_t ms = prInst->rPriv.ulActCycleTime / 1000000;
  return ms == 0 ? 1 : ms;
}

// Only the count and the IDN are reset. Old codes stay in aulCode, so a reader has to look at
// usCount first, as FirstPhaseError does.
void ClearPhaseErrors(QSMD_INSTANCE* prInst) {
  QSMD_PHASE_ERROR_LIST& l = prInst->rPriv.rPhaseErrors;
  l.usCount = 0;
  l.ulIdn = 0;
}

uint32_t FirstPhaseError(const QSMD_INSTANCE* prInst) {
  const QSMD_PHASE_ERROR_LIST& l = prInst->rPriv.rPhaseErrors;
  return l.usCount == 0 ? QSMD_NO_ERROR : l.aulCode[0];
}

// Starts a new piece of work: every configured slave at its first item.
void BeginWork(QSMD_INSTANCE* prInst) {
  QSMD_TIMING_WORK& w = prInst->rPriv.rTimingWork;
  std::memset(w.ausItem, 0, sizeof w.ausItem);
  std::memset(w.aucState, kNext, sizeof w.aucState);
  // Hot-plugged slaves get their parameters alone.
  const QSMD_HOTPLUG_STATE& hp = prInst->rPriv.rHotPlug;
  // A slave that is not new starts as finished, so RunWork neither plans nor steps a transfer for
  // it and its running communication is left alone.
  if (hp.boOnlyNew)
    for (uint16_t s = 0; s < QSMD_MAX_SLAVES; ++s)
      if (!hp.aboNew[s]) w.aucState[s] = kFinished;
  // Marks the work as begun. RunWork calls BeginWork only while usSub is 0, so a caller may begin
  // the work itself, finish some slaves beforehand and still have RunWork keep those states.
  w.usSub = 1;
}

// Ends the slave's work, and with a nonzero code also records the failure. prMacro is the failed
// transfer, or null when the code comes from a check of the data and not from the transfer itself.
void FinishSlave(QSMD_INSTANCE* prInst, uint16_t s, uint32_t ulCode, QSMD_SVCH_MACRO_STRUCT* prMacro) {
  prInst->rPriv.rTimingWork.aucState[s] = kFinished;
  if (ulCode != QSMD_NO_ERROR) QSMD_Record_SVC_Error(prInst, prMacro, s, ulCode);
}

// Cancels every transfer still running (a procedure that is given up).
void CancelWork(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacros) {
  QSMD_TIMING_WORK& w = prInst->rPriv.rTimingWork;
  const uint16_t n = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < n && prMacros != nullptr; ++s) {
    // Only a slave in kReading or kWriting has a macro in use. The cancel request goes through
    // QSMD_ReadSVCH for a running write as well.
    if (w.aucState[s] != kReading && w.aucState[s] != kWriting) continue;
    prMacros[s].usCancel = 1;
    QSMD_ReadSVCH(prInst, &prMacros[s], nullptr);
    w.aucState[s] = kFinished;
  }
  // Back to 0 even when prMacros is null, so the next RunWork begins a new piece of work and does
  // not resume the one given up.
  w.usSub = 0;
}

// One call per cycle: every slave's transfer is stepped, a finished one
// hands over to the slave's next. 1 while any slave works, else the first
// recorded failure or 0.
uint32_t RunWork(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacros, PlanFn plan, DoneFn done) {
  QSMD_TIMING_WORK& w = prInst->rPriv.rTimingWork;
  if (prMacros == nullptr) return QSMD_SYSTEM_ERROR;
  if (w.usSub == 0) BeginWork(prInst);
  const uint16_t n = NumConfigSlaves(prInst);
  bool boRunning = false;
  for (uint16_t s = 0; s < n; ++s) {
    QSMD_SVCH_MACRO_STRUCT& m = prMacros[s];
    // At most two macro calls per slave and cycle: the end of one
    // transfer and the start of the next.
    for (int iCall = 0; iCall < 2 && w.aucState[s] != kFinished; ++iCall) {
      // The plan function is asked only between transfers. It may therefore fill the slave's
      // buffer freely, and it still finds there what the previous item read, which PlanS1000
      // relies on.
      if (w.aucState[s] == kNext) {
        Xfer x;
        if (!plan(prInst, s, w.ausItem[s], x, w.aausBuf[s])) {
          w.aucState[s] = kFinished;
          break;
        }
        // The macro is cleared for each transfer so that the end state, error code and cancel
        // request of the previous one cannot be taken for those of the new one.
        std::memset(&m, 0, sizeof m);
        m.usSlaveIndex = s;
        m.ulIdn = x.ulIdn;
        m.usElement = x.usElement;
        m.pusData = w.aausBuf[s];
        m.usDataLength = x.usLength;
        m.usListMode = x.usListMode;
        m.usPrio = 1;
        w.aucState[s] = x.boWrite ? kWriting : kReading;
      }
      const uint32_t r = w.aucState[s] == kWriting ? QSMD_WriteSVCH(prInst, &m, nullptr)
                                                   : QSMD_ReadSVCH(prInst, &m, nullptr);
      if (m.usState == QSMD_SVCH_DONE) {
        // The transfer succeeded, but the done function can still reject what was read, for
        // example too many connections for the slave. No macro is passed on then, because no
        // transfer failed.
        const uint32_t c = done(prInst, s, w.ausItem[s], m, QSMD_NO_ERROR, w.aausBuf[s]);
        if (c != QSMD_NO_ERROR) {
          FinishSlave(prInst, s, c, nullptr);
          break;
        }
        ++w.ausItem[s];
        w.aucState[s] = kNext;
        continue;
      }
      if ((r != QSMD_NO_ERROR && r != QSMD_SVC_BUSY) || m.usState == QSMD_SVCH_ERROR ||
          m.usState == QSMD_SVCH_DATA_NOT_VALID) {
        // A macro can stop in an error state although the call returned 0. It gets a protocol
        // error here, since passing 0 on would make the done function take the failure for a
        // success.
        const uint32_t ulFail = r != QSMD_NO_ERROR ? r : QSMD_SVC_PROTOCOL_ERROR;
        // The done function decides whether a failure counts. DoneReadSetup returns 0 for an
        // unreadable t5, for instance, and the slave then goes on with its next item.
        const uint32_t c = done(prInst, s, w.ausItem[s], m, ulFail, w.aausBuf[s]);
        if (c != QSMD_NO_ERROR) {
          FinishSlave(prInst, s, c, &m);
          break;
        }
        ++w.ausItem[s];
        w.aucState[s] = kNext;
        continue;
      }
      boRunning = true;
      break;
    }
  }
  if (boRunning) return QSMD_FUNCTION_IN_PROCESS;
  // All slaves are through, so the next piece of work starts afresh. The result covers every
  // failure since the last ClearPhaseErrors, not only those of this piece, which is why each
  // procedure clears the list in its start step.
  w.usSub = 0;
  return FirstPhaseError(prInst);
}

// Writes of a fixed length or a list, into the slave's buffer.
void Write16(Xfer& x, uint16_t* pusBuf, uint32_t ulIdn, uint16_t v) {
  x.ulIdn = ulIdn;
  x.boWrite = true;
  x.usLength = 2;
  pusBuf[0] = v;
}
void Write32(Xfer& x, uint16_t* pusBuf, uint32_t ulIdn, uint32_t v) {
  x.ulIdn = ulIdn;
  x.boWrite = true;
  x.usLength = 4;
  // Copied as bytes because the buffer is made of 16-bit words and need not be aligned for a
  // 32-bit access. The value keeps the byte order of the host.
  std::memcpy(pusBuf, &v, 4);
}
// The data follow two length words that both hold the byte count. For the two 32-bit times of
// PlanNrt the buffer is 8, 8 and then 8 bytes of data, and usLength is 12. The slave's buffer must
// have room for usBytes plus 4.
void WriteList(Xfer& x, uint16_t* pusBuf, uint32_t ulIdn, const void* pvData, uint16_t usBytes) {
  x.ulIdn = ulIdn;
  x.boWrite = true;
  x.usListMode = 1;
  pusBuf[0] = usBytes;
  pusBuf[1] = usBytes;
  std::memcpy(pusBuf + 2, pvData, usBytes);
  x.usLength = static_cast<uint16_t>(4 + usBytes);
}
// Reads just the two length words of a list. When the transfer is done, pusBuf[0] is the current
// length of the list in bytes, and the next item or the done function works from it.
void ReadLength(Xfer& x, uint32_t ulIdn) {
  x.ulIdn = ulIdn;
  x.usListMode = 2;
  x.usLength = 4;
}

// For plain writes: success leads to the next item, and any failure is recorded and ends the
// slave's work.
uint32_t DefaultDone(QSMD_INSTANCE*, uint16_t, uint16_t, const QSMD_SVCH_MACRO_STRUCT&, uint32_t ulResult,
                     const uint16_t*) {
  return ulResult;
}

uint32_t Bits(const QSMD_INSTANCE* prInst, uint16_t s) { return prInst->rPriv.aulSCPBits[s]; }
const QSMD_SLAVE_CONFIG& Slave(const QSMD_INSTANCE* prInst, uint16_t s) {
  return prInst->rConfiguration.arSlaveConfig[s];
}
// The configured count is capped so that a loop over connections never leaves arConnection. The
// cap does not hide an excess count: CheckSetup compares the uncapped value and reports it.
uint16_t NumConn(const QSMD_INSTANCE* prInst, uint16_t s) {
  const uint16_t n = Slave(prInst, s).usNumConnections;
  return n < QSMD_MAX_CONN_PER_SLAVE ? n : QSMD_MAX_CONN_PER_SLAVE;
}

// A slave that lacks a mandatory IDN answers 0x1001.
constexpr uint16_t kSvcIdnMissing = 0x1001;
// With this answer to the request for the minimum of t1, DoneReadSetup takes the slave to set no
// lower limit.
constexpr uint16_t kSvcNoMinimum = 0x5001;
constexpr unsigned kMaxS1000 = sizeof(QSMD_SLAVE_CONFIG::ausS1000) / sizeof(uint16_t);
constexpr uint16_t kMaxS1051Bytes = 512;

// ---- S-0-1000 ---------------------------------------------------------------------

bool PlanS1000(QSMD_INSTANCE* prInst, uint16_t s, uint16_t i, Xfer& x, uint16_t*) {
  QSMD_TIMING_WORK& w = prInst->rPriv.rTimingWork;
  if (i == 0) {
    ReadLength(x, QSMD_IDN(1000));
    return true;
  }
  if (i != 1) return false;
  // The list as far as the slave's record holds it.
  const uint16_t usAct = w.aausBuf[s][0];
  const uint16_t usBytes = static_cast<uint16_t>(std::min<unsigned>(usAct, 2 * kMaxS1000));
  if (usBytes == 0) return false;
  x.ulIdn = QSMD_IDN(1000);
  x.usListMode = 1;
  x.usLength = static_cast<uint16_t>(4 + usBytes);
  return true;
}

uint32_t DoneS1000(QSMD_INSTANCE* prInst, uint16_t s, uint16_t i, const QSMD_SVCH_MACRO_STRUCT& m, uint32_t ulResult,
                   const uint16_t* pusBuf) {
  QSMD_SLAVE_CONFIG& sc = prInst->rConfiguration.arSlaveConfig[s];
  if (ulResult != QSMD_NO_ERROR) {
    // With the count at 0, QSMD_Build_SCP_BitList derives no bits for this slave, so entries from
    // an earlier run-up cannot stand in for the list that could not be read.
    sc.usS1000Count = 0;
    return ulResult == QSMD_SVC_ERROR_MESSAGE && m.usSvchError == kSvcIdnMissing ? QSMD_MISSING_MANDATORY_IDN
                                                                                   : ulResult;
  }
  if (i == 0) {
    sc.usS1000Count = 0;
    return QSMD_NO_ERROR;
  }
  const uint16_t usCount = static_cast<uint16_t>(std::min<unsigned>(pusBuf[0] / 2, kMaxS1000));
  std::memcpy(sc.ausS1000, pusBuf + 2, 2u * usCount);
  sc.usS1000Count = usCount;
  return QSMD_NO_ERROR;
}

// ---- Connection set-up ----------------------------------------------------------------

// Variable configuration: the length of S-0-1051, then per connection
// its set-up word and its configuration list.
bool PlanWriteSetup(QSMD_INSTANCE* prInst, uint16_t s, uint16_t i, Xfer& x, uint16_t* pusBuf) {
  if (!(Bits(prInst, s) & QSMD_SCP_VARCFG)) return false;
  if (i == 0) {
    ReadLength(x, QSMD_IDN(1051));
    return true;
  }
  // Odd items are the set-up words and even ones the lists: item 1 is the word of connection 0,
  // item 2 its list, item 3 the word of connection 1. Structure instances in the IDN count from 1,
  // hence k + 1.
  const uint16_t k = static_cast<uint16_t>((i - 1) / 2);
  if (k >= NumConn(prInst, s)) return false;
  const QSMD_CONNECTION& c = Slave(prInst, s).arConnection[k];
  const uint32_t x1 = static_cast<uint32_t>(k) + 1;
  if ((i - 1) % 2 == 0) {
    Write16(x, pusBuf, QSMD_IDN(1050, x1, 1), c.usConnSetup);
  } else {
    // The configured length is in bytes with 4 per IDN: 12 bytes give 3 IDNs. An incomplete last
    // IDN is dropped, and the cap keeps the copy within the connection's list.
    const uint16_t usIdns = std::min<uint16_t>(c.usConfigListActLength / 4, QSMD_MAX_CONN_IDNS);
    WriteList(x, pusBuf, QSMD_IDN(1050, x1, 6), c.aulConfigList, static_cast<uint16_t>(4 * usIdns));
  }
  return true;
}

uint32_t DoneWriteSetup(QSMD_INSTANCE* prInst, uint16_t s, uint16_t i, const QSMD_SVCH_MACRO_STRUCT& m,
                        uint32_t ulResult, const uint16_t* pusBuf) {
  QSMD_SLAVE_CONFIG& sc = prInst->rConfiguration.arSlaveConfig[s];
  if (ulResult != QSMD_NO_ERROR) {
    return i == 0 && ulResult == QSMD_SVC_ERROR_MESSAGE && m.usSvchError == kSvcIdnMissing
               ? QSMD_MISSING_MANDATORY_IDN
               : ulResult;
  }
  if (i != 0) return QSMD_NO_ERROR;
  const uint16_t usBytes = pusBuf[0];
  if (usBytes > kMaxS1051Bytes) return QSMD_SYSTEM_ERROR;
  // Each connection takes 2 bytes of S-0-1051, so a length of 8 means that the slave offers 4
  // connections. As this is item 0, a slave configured with more than it offers is stopped before
  // any set-up word is written to it.
  sc.usMaxConnections = static_cast<uint16_t>(usBytes / 2);
  return sc.usNumConnections > sc.usMaxConnections ? QSMD_TOO_MANY_CONN_VARIABLE : QSMD_NO_ERROR;
}

// The checks of the configured connections that need no transfer.
void CheckSetup(QSMD_INSTANCE* prInst) {
  const uint16_t n = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < n; ++s) {
    QSMD_SLAVE_CONFIG& sc = prInst->rConfiguration.arSlaveConfig[s];
    const uint32_t b = Bits(prInst, s);
    uint32_t c = QSMD_NO_ERROR;
    if ((b & QSMD_SCP_FIXCFG) && sc.usNumConnections > 2) c = QSMD_TOO_MANY_CONN_FIXED;
    if ((b & QSMD_SCP_VARCFG) && sc.usNumConnections > QSMD_MAX_CONN_PER_SLAVE) c = QSMD_TOO_MANY_CONN_VARIABLE;
    if (c == QSMD_NO_ERROR && (b & QSMD_SCP_VARCFG)) {
      for (uint16_t k = 0; k < NumConn(prInst, s); ++k) {
        const uint16_t su = sc.arConnection[k].usConnSetup;
        // Bits 4 and 5 both set are refused only when bit 15 is set too: 0x8030 is rejected, while
        // 0x0030 passes.
        if ((su & 0x8000) && ((su >> 4) & 3) == 3) {
          c = QSMD_INVALID_PROD_CONS_CODE;
          break;
        }
      }
    }
    // A slave with variable configuration gets this value from its S-0-1051 in DoneWriteSetup
    // instead.
    if (b & QSMD_SCP_FIXCFG) sc.usMaxConnections = 2;
    if (c != QSMD_NO_ERROR) FinishSlave(prInst, s, c, nullptr);
  }
}

// Fixed configuration: each connection's current and maximum length;
// synchronising slaves: t5 and the minimum of t1.
bool PlanReadSetup(QSMD_INSTANCE* prInst, uint16_t s, uint16_t i, Xfer& x, uint16_t*) {
  // The length items come first, two per connection and only for fixed configuration, then the two
  // timing items of a synchronising slave. With two connections, items 0 to 3 are lengths, item 4
  // is t5 and item 5 the minimum of t1. DoneReadSetup computes usFixed in the same way, so both
  // must be changed together.
  const uint16_t usFixed = (Bits(prInst, s) & QSMD_SCP_FIXCFG) ? static_cast<uint16_t>(2 * NumConn(prInst, s)) : 0;
  if (i < usFixed) {
    const uint32_t x1 = static_cast<uint32_t>(i / 2) + 1;
    x.ulIdn = QSMD_IDN(1050, x1, i % 2 == 0 ? 5 : 4);
    x.usLength = 2;
    return true;
  }
  if (!(Bits(prInst, s) & QSMD_SCP_SYNC)) return false;
  const uint16_t j = static_cast<uint16_t>(i - usFixed);
  if (j > 1) return false;
  x.ulIdn = QSMD_IDN(j == 0 ? 1005 : 1006);
  // t5 is read as a value through element 7. For S-0-1006 element 5 is read instead, because the
  // limit is wanted and not the present t1.
  x.usElement = j == 0 ? 7 : 5;
  x.usLength = 4;
  return true;
}

uint32_t DoneReadSetup(QSMD_INSTANCE* prInst, uint16_t s, uint16_t i, const QSMD_SVCH_MACRO_STRUCT& m,
                       uint32_t ulResult, const uint16_t* pusBuf) {
  QSMD_SLAVE_CONFIG& sc = prInst->rConfiguration.arSlaveConfig[s];
  QSMD_TIMING_WORK& w = prInst->rPriv.rTimingWork;
  const uint16_t usFixed = (Bits(prInst, s) & QSMD_SCP_FIXCFG) ? static_cast<uint16_t>(2 * NumConn(prInst, s)) : 0;
  if (i < usFixed) {
    if (ulResult != QSMD_NO_ERROR) return ulResult;
    QSMD_CONNECTION& c = sc.arConnection[i / 2];
    (i % 2 == 0 ? c.usLength : c.usMaxLength) = pusBuf[0];
    return QSMD_NO_ERROR;
  }
  uint32_t v = 0;
  if (ulResult == QSMD_NO_ERROR) std::memcpy(&v, pusBuf, 4);
  if (i == usFixed) {
    // Without its t5 the slave is taken to need none.
    sc.ulT5 = v;
    return QSMD_NO_ERROR;
  }
  if (ulResult != QSMD_NO_ERROR && !(ulResult == QSMD_SVC_ERROR_MESSAGE && m.usSvchError == kSvcNoMinimum))
    return ulResult;
  // The ATs are common to all slaves, so the slave with the largest minimum decides: 20000 and
  // 35000 give 35000. A slave without a minimum adds 0 and changes nothing, but still sets the
  // flag below, so that the result is taken over.
  w.ulMinATStart = std::max(w.ulMinATStart, v);
  w.boMinATStartRead = true;
  return QSMD_NO_ERROR;
}

// ---- Transmission of the results ---------------------------------------------------------

bool PlanBasic(QSMD_INSTANCE* prInst, uint16_t s, uint16_t i, Xfer& x, uint16_t* pusBuf) {
  // Only slaves with at least one of the two configuration classes get these values. They come
  // from QSMD_CalculateTiming, which must have succeeded before.
  if (!(Bits(prInst, s) & QSMD_SCP_CLASSES)) return false;
  const QSMD_COM_TIMING& tm = prInst->rConfiguration.rComTiming;
  const QSMD_SLAVE_CONFIG& sc = Slave(prInst, s);
  switch (i) {
    case 0: Write32(x, pusBuf, QSMD_IDN(1002), tm.ulCommCycleTime_S01002); return true;
    case 1: Write16(x, pusBuf, QSMD_IDN(1009), sc.usOffsetC_DEV); return true;
    case 2: WriteList(x, pusBuf, QSMD_IDN(1010), tm.usMDT_Length_S01010, sizeof tm.usMDT_Length_S01010); return true;
    case 3: Write16(x, pusBuf, QSMD_IDN(1011), sc.usOffsetS_DEV); return true;
    case 4: WriteList(x, pusBuf, QSMD_IDN(1012), tm.usAT_Length_S01012, sizeof tm.usAT_Length_S01012); return true;
    case 5: Write16(x, pusBuf, QSMD_IDN(1013), sc.usOffsetSVC_MDT); return true;
    case 6: Write16(x, pusBuf, QSMD_IDN(1014), sc.usOffsetSVC_AT); return true;
    case 7: Write32(x, pusBuf, QSMD_IDN(1003), sc.usAllowedMSTLosses); return true;
    default: break;
  }
  // From item 8 on, one telegram assignment per connection follows: item 9 is connection 1 and
  // goes to instance 2 of S-0-1050. The plan ends after the last connection.
  const uint16_t k = static_cast<uint16_t>(i - 8);
  if (k >= NumConn(prInst, s)) return false;
  Write16(x, pusBuf, QSMD_IDN(1050, k + 1u, 3), sc.arConnection[k].usTelAssignment);
  return true;
}

bool PlanVarCfg(QSMD_INSTANCE* prInst, uint16_t s, uint16_t i, Xfer& x, uint16_t* pusBuf) {
  if (!(Bits(prInst, s) & QSMD_SCP_VARCFG) || i >= NumConn(prInst, s)) return false;
  Write16(x, pusBuf, QSMD_IDN(1050, i + 1u, 2), Slave(prInst, s).arConnection[i].usConnNumber);
  return true;
}

bool PlanSync(QSMD_INSTANCE* prInst, uint16_t s, uint16_t i, Xfer& x, uint16_t* pusBuf) {
  if (!(Bits(prInst, s) & QSMD_SCP_SYNC)) return false;
  const QSMD_COM_TIMING& tm = prInst->rConfiguration.rComTiming;
  const QSMD_SLAVE_CONFIG& sc = Slave(prInst, s);
  switch (i) {
    case 0: Write32(x, pusBuf, QSMD_IDN(1006), tm.ulATTxStartTimeT1_S01006); return true;
    case 1: Write32(x, pusBuf, QSMD_IDN(1007), tm.ulQSMD_FeedbackT4_S01007); return true;
    case 2: Write32(x, pusBuf, QSMD_IDN(1008), tm.ulCmdValidTimeT3_S01008); return true;
    case 3: Write32(x, pusBuf, QSMD_IDN(1015), tm.ulRingDelay_S01015); return true;
    case 4: Write32(x, pusBuf, QSMD_IDN(1023), tm.ulSyncJitter_S01023); return true;
    default: break;
  }
  const uint16_t n = NumConn(prInst, s);
  // The items after the five common times depend on the configuration class. A fixed slave with
  // two connections gets its set-up words as items 5 and 6, then cycle time and allowed losses of
  // the first connection as 7 and 8 and of the second as 9 and 10. A variable slave starts with
  // the cycle time at item 5.
  uint16_t j = static_cast<uint16_t>(i - 5);
  // Variable slaves already received their set-up words through PlanWriteSetup, which skips slaves
  // without that class, so the words of fixed slaves are written here.
  if (Bits(prInst, s) & QSMD_SCP_FIXCFG) {
    if (j < n) {
      Write16(x, pusBuf, QSMD_IDN(1050, j + 1u, 1), sc.arConnection[j].usConnSetup);
      return true;
    }
    j = static_cast<uint16_t>(j - n);
  }
  if (j >= 2 * n) return false;
  const QSMD_CONNECTION& c = sc.arConnection[j / 2];
  if (j % 2 == 0) {
    Write32(x, pusBuf, QSMD_IDN(1050, j / 2 + 1u, 10), c.ulProdCycleTime);
  } else {
    Write32(x, pusBuf, QSMD_IDN(1050, j / 2 + 1u, 11), c.usAllowedLosses);
  }
  return true;
}

bool PlanNrt(QSMD_INSTANCE* prInst, uint16_t s, uint16_t i, Xfer& x, uint16_t* pusBuf) {
  if (!(Bits(prInst, s) & QSMD_SCP_CLASSES) || i != 0) return false;
  const auto& nrt = prInst->rConfiguration.rNRT_Channel;
  // Start and end of the IP channel travel as one list, so a slave receives both in a single
  // transfer.
  const uint32_t aul[2] = {nrt.ulBegin_T6_S01017, nrt.ulEnd_T7_S01017};
  WriteList(x, pusBuf, QSMD_IDN(1017), aul, sizeof aul);
  return true;
}

// ---- The calculation -------------------------------------------------------------------

constexpr uint16_t kFirstOffset = 8;       // after the hot-plug field
constexpr uint16_t kSvcFieldBytes = 6;
// Both limits follow from kLastDataEnd. A service channel of 6 bytes starting at 1486 ends exactly
// at 1492, one at 1487 would end at 1493. A device word of 2 bytes fits at 1490 but not at 1491. A
// change of a field size or of the data end must be carried over to these limits.
constexpr uint16_t kLastSvcStart = 1487;   // a field starting here goes to the next telegram
constexpr uint16_t kLastWordStart = 1491;  // likewise a device word
constexpr uint16_t kLastDataEnd = 1492;
constexpr int64_t kIpGuardNs = 2240;
constexpr int64_t kTelegramBaseNs = 2560;
constexpr int64_t kByteNs = 80;
constexpr int64_t kCycleStartNs = 2900;
constexpr int64_t kCycleEndNs = 3000;
constexpr int64_t kIpFrameNs = 3040;
constexpr uint32_t kMinNrtUs = 125;  // from this length the IP channel is placed, below it takes the window

uint16_t Align4(uint32_t v) { return static_cast<uint16_t>((v + 3) & ~3u); }

// Places fields one after another over up to four telegrams.
struct Packer {
  uint16_t usTel = 0;
  uint16_t usOff = kFirstOffset;
  uint16_t ausLen[QSMD_MAX_TEL] = {};
  // The offset behind the last service channel of each telegram, kept up to date by Layout. It
  // stays 0 for a telegram without service channels, whose whole length then counts as real-time
  // data.
  uint16_t ausSvcEnd[QSMD_MAX_TEL] = {};
  bool boOverflow = false;

  // Closes the current telegram at a multiple of 4 bytes and opens the next. With the last
  // telegram already in use it sets boOverflow and fails, and the caller must stop placing.
  bool Next() {
    ausLen[usTel] = Align4(usOff);
    if (usTel + 1 >= QSMD_MAX_TEL) {
      boOverflow = true;
      return false;
    }
    ++usTel;
    usOff = kFirstOffset;
    return true;
  }
  // A field of usBytes; usLimit: the first offset that no longer starts
  // one (0: only its end counts). Returns the place (telegram << 12 | offset).
  bool Place(uint16_t usBytes, uint16_t usLimit, uint16_t* pusPlace) {
    const bool boFull = usLimit != 0 ? usOff >= usLimit : usOff + usBytes > kLastDataEnd;
    if (boFull && !Next()) return false;
    // Checked again after a possible change of telegram: a field that does not even fit behind
    // offset 8 of an empty telegram, so more than 1484 bytes, can be placed nowhere. Fields are
    // never split. On failure *pusPlace is left unwritten.
    if (usOff + usBytes > kLastDataEnd) {
      boOverflow = true;
      return false;
    }
    *pusPlace = static_cast<uint16_t>(usTel << 12 | usOff);
    usOff = static_cast<uint16_t>(usOff + usBytes);
    return true;
  }
  // Only the telegram in use last is raised to the minimum length. The first telegram thus has a
  // length even when nothing was placed, while unused ones get 0, by which Duration skips them.
  void Close() {
    ausLen[usTel] = std::max<uint16_t>(Align4(usOff), QSMD_MIN_TEL_LENGTH);
    for (uint16_t t = static_cast<uint16_t>(usTel + 1); t < QSMD_MAX_TEL; ++t) ausLen[t] = 0;
  }
};

// In nanoseconds: 31250, 62500 and 125000, then multiples of 250000 up to 65000000. So 500000 is
// accepted, while 0 and 300000 are refused.
bool CycleTimeOk(uint32_t t) {
  if (t >= 250000) return t % 250000 == 0 && t <= 65000000;
  return t == 31250 || t == 62500 || t == 125000;
}

// Packs the telegram number into bits 12 and 13, the MDT flag into bit 11 and the offset below it.
// Offset 20 in MDT 1 gives 4096 + 2048 + 20 = 6164. Offsets end at 1492, so they cannot reach bit
// 11.
uint16_t Assignment(uint16_t usPlace, bool boMdt) {
  return static_cast<uint16_t>(((usPlace >> 12) & 3) * 4096 + (boMdt ? 2048 : 0) + (usPlace & 0xFFF));
}

// One direction's telegrams: the slaves' service channels, then the
// connections of the list with each slave's device word (C-DEV in the
// MDTs, S-DEV in the ATs) before its first one, then the device words of
// the slaves without connection. fnAssign gives a placed connection its
// telegram assignment.
template <typename Entry, typename Assign>
uint32_t Layout(QSMD_INSTANCE* prInst, Packer& pk, uint16_t QSMD_SLAVE_CONFIG::*pSvc,
                uint16_t QSMD_SLAVE_CONFIG::*pWord, Entry* prEntries, uint32_t ulEntries, uint32_t ulSvcCode,
                uint32_t ulDataCode, Assign fnAssign) {
  QSMD_CONFIGURATION& cfg = prInst->rConfiguration;
  // For example, two slaves get their service channels at 8 and 14, ending at 20. A 10-byte
  // connection of slave 0 puts its device word at 20 and its data at 22. Slave 1 has no
  // connection, so its word comes last, at 32. The fields end at 34, which is rounded up to 36
  // before the minimum length applies.
  const uint16_t n = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < n; ++s) {
    if (!pk.Place(kSvcFieldBytes, kLastSvcStart, &(cfg.arSlaveConfig[s].*pSvc))) return ulSvcCode;
    pk.ausSvcEnd[pk.usTel] = pk.usOff;
  }
  bool aboWord[QSMD_MAX_SLAVES] = {};
  for (uint32_t k = 0; k < ulEntries; ++k) {
    Entry& e = prEntries[k];
    const uint16_t s = e.usSlaveIndex;
    // The device word is placed once per slave, however many connections it has. An entry whose
    // slave index is outside the configured range gets a place for its data but no device word.
    if (s < n && !aboWord[s]) {
      if (!pk.Place(2, kLastWordStart, &(cfg.arSlaveConfig[s].*pWord))) return ulDataCode;
      aboWord[s] = true;
    }
    uint16_t usPlace;
    // The limit 0 makes the end of the data decide, so a connection lies wholly in one telegram.
    // Its device word may therefore stay behind in the previous one.
    if (!pk.Place(e.usLength, 0, &usPlace)) return ulDataCode;
    e.usTelegram = static_cast<uint16_t>(usPlace >> 12);
    e.usOffset = usPlace & 0xFFF;
    fnAssign(e, usPlace);
  }
  for (uint16_t s = 0; s < n; ++s) {
    if (!aboWord[s] && !pk.Place(2, kLastWordStart, &(cfg.arSlaveConfig[s].*pWord))) return ulDataCode;
  }
  pk.Close();
  return QSMD_NO_ERROR;
}

// MDTs: the master's connections to the slaves.
uint32_t LayoutMdt(QSMD_INSTANCE* prInst, Packer& pk) {
  QSMD_CONFIGURATION& cfg = prInst->rConfiguration;
  QSMD_CONN_LISTS& cl = prInst->rConnLists;
  return Layout(prInst, pk, &QSMD_SLAVE_CONFIG::usOffsetSVC_MDT, &QSMD_SLAVE_CONFIG::usOffsetC_DEV, cl.arMDTConn,
                cl.ulNumMDTConn, QSMD_MDT_SVC_TOO_LONG, QSMD_MDT_DATA_TOO_LONG,
                [&](const QSMD_MDT_CONN_ENTRY& e, uint16_t usPlace) {
                  if (e.usMasterConnIndex < QSMD_MAX_MASTER_CONN)
                    cfg.arMasterConnection[e.usMasterConnIndex].usTelAssignment = Assignment(usPlace, true);
                });
}

// ATs: the slaves' produced connections.
uint32_t LayoutAt(QSMD_INSTANCE* prInst, Packer& pk) {
  QSMD_CONFIGURATION& cfg = prInst->rConfiguration;
  QSMD_CONN_LISTS& cl = prInst->rConnLists;
  return Layout(prInst, pk, &QSMD_SLAVE_CONFIG::usOffsetSVC_AT, &QSMD_SLAVE_CONFIG::usOffsetS_DEV, cl.arATConn,
                cl.ulNumATConn, QSMD_AT_SVC_TOO_LONG, QSMD_AT_DATA_TOO_LONG,
                [&](const QSMD_AT_CONN_ENTRY& e, uint16_t usPlace) {
                  if (e.usSlaveIndex < QSMD_MAX_SLAVES && e.usConnIndex < QSMD_MAX_CONN_PER_SLAVE)
                    cfg.arSlaveConfig[e.usSlaveIndex].arConnection[e.usConnIndex].usTelAssignment =
                        Assignment(usPlace, false);
                });
}

// Every consumer takes its producer's place.
void CopyToConsumers(QSMD_INSTANCE* prInst) {
  QSMD_CONFIGURATION& cfg = prInst->rConfiguration;
  const QSMD_CONN_LISTS& cl = prInst->rConnLists;
  auto producerPlace = [&](uint16_t usNumber, uint16_t* pus) {
    const uint16_t idx = cl.ausProducerByNumber[usNumber];
    // The table holds the producer's index plus 1, and 0 means that the number has no producer.
    // The consumer then keeps the assignment it had.
    if (idx == 0 || idx > cl.ulNumProducers) return false;
    const QSMD_PRODUCER& p = cl.arProducer[idx - 1];
    if (p.usDeviceIndex == QSMD_MASTER_DEVICE_INDEX) {
      if (p.usConnIndex >= QSMD_MAX_MASTER_CONN) return false;
      *pus = cfg.arMasterConnection[p.usConnIndex].usTelAssignment;
    } else {
      if (p.usDeviceIndex >= QSMD_MAX_SLAVES || p.usConnIndex >= QSMD_MAX_CONN_PER_SLAVE) return false;
      *pus = cfg.arSlaveConfig[p.usDeviceIndex].arConnection[p.usConnIndex].usTelAssignment;
    }
    return true;
  };
  // Needs the assignments of both directions, because a consumer may take data from an MDT or from
  // an AT. It therefore has to run after LayoutMdt and LayoutAt.
  const uint16_t usMaster = std::min<uint16_t>(cfg.usNumMasterConnections, QSMD_MAX_MASTER_CONN);
  for (uint16_t k = 0; k < usMaster; ++k) {
    QSMD_CONNECTION& c = cfg.arMasterConnection[k];
    if ((c.usConnSetup & QSMD_CONN_ROLE_MASK) == QSMD_CONN_CONSUMER) producerPlace(c.usConnNumber, &c.usTelAssignment);
  }
  const uint16_t n = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < n; ++s) {
    for (uint16_t k = 0; k < NumConn(prInst, s); ++k) {
      QSMD_CONNECTION& c = cfg.arSlaveConfig[s].arConnection[k];
      if ((c.usConnSetup & QSMD_CONN_ROLE_MASK) == QSMD_CONN_CONSUMER)
        producerPlace(c.usConnNumber, &c.usTelAssignment);
    }
  }
}

// Time on the line in nanoseconds of all telegrams in use. One telegram of 100 bytes with an
// overhead of 24 takes 124 * 80 + 2560 = 12480. Entries of length 0 add nothing, not even the base
// time.
int64_t Duration(const uint16_t* pusLen, uint16_t usOverhead) {
  int64_t t = 0;
  for (uint16_t k = 0; k < QSMD_MAX_TEL; ++k)
    if (pusLen[k] != 0) t += (int64_t{pusLen[k]} + usOverhead) * kByteNs + kTelegramBaseNs;
  return t;
}

}  // namespace

// ---- Communication profiles ------------------------------------------------------------

uint32_t QSMD_CheckVersion(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* prMacros) {
  if (prState == nullptr) return QSMD_SYSTEM_ERROR;
  if (prInst->sQSMD_Phase < 2) return QSMD_WRONG_PHASE;
  switch (prState->usStep) {
    case kVersionStart:
      prInst->rPriv.pusNumConfigDevs = &prInst->rQSMD_DeviceList.usNumConfigDevs;
      ClearPhaseErrors(prInst);
      prInst->rPriv.rTimingWork.usSub = 0;
      // Each step falls through to the next, so the first transfers start within this same call.
      // While work is left, the function returns QSMD_FUNCTION_IN_PROCESS with a wait time and
      // must be called again with the same state.
      prState->usStep = kVersionReadS1000;
      [[fallthrough]];
    case kVersionReadS1000: {
      const uint32_t r = QSMD_Get_S1000(prInst, prMacros);
      if (r == QSMD_FUNCTION_IN_PROCESS) {
        prState->ulWaitTime = WaitMs(prInst);
        return r;
      }
      // usStep stays at the reading step after a failure. The recorded errors are cleared only in
      // kVersionStart, so a new attempt has to begin there.
      if (r != QSMD_NO_ERROR) return r;
      prState->usStep = kVersionDone;
      [[fallthrough]];
    }
    case kVersionDone:
      prState->usStep = QSMD_STEP_DONE;
      prState->ulWaitTime = 0;
      return QSMD_NO_ERROR;
    default:
      CancelWork(prInst, prMacros);
      return QSMD_ILLEGAL_CASE;
  }
}

uint32_t QSMD_Get_S1000(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacros) {
  const uint32_t r = RunWork(prInst, prMacros, PlanS1000, DoneS1000);
  // The profile bits can be built only when every slave's list has been read or has failed, so
  // nothing is derived while transfers are running.
  if (r == QSMD_FUNCTION_IN_PROCESS || r == QSMD_SYSTEM_ERROR) return r;
  // The bits of every slave, also beside a slave that failed: the result
  // stays the first failure.
  const uint32_t b = QSMD_Build_SCP_BitList(prInst);
  return r != QSMD_NO_ERROR ? r : b;
}

uint32_t QSMD_Build_SCP_BitList(QSMD_INSTANCE* prInst) {
  const uint16_t n = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < n; ++s) {
    const QSMD_SLAVE_CONFIG& sc = prInst->rConfiguration.arSlaveConfig[s];
    uint32_t ulBits = 0;
    bool boBadVersion = false;
    const uint16_t usCount = std::min<uint16_t>(sc.usS1000Count, kMaxS1000);
    for (uint16_t k = 0; k < usCount; ++k) {
      // The high byte is the profile type, the low byte its version. 0x0201 is type 2 in version 1
      // and sets QSMD_SCP_VARCFG. 0x0202 sets no bit and makes the slave fail, but the rest of its
      // list is still evaluated.
      const uint16_t usType = sc.ausS1000[k] >> 8, usVersion = sc.ausS1000[k] & 0xFF;
      if (usVersion != 1) {
        boBadVersion = true;
        continue;
      }
      if (usType == 1) {
        ulBits |= QSMD_SCP_FIXCFG;
      } else if (usType == 2) {
        ulBits |= QSMD_SCP_VARCFG;
      } else if (usType >= 3 && usType <= 11) {
        // Types 3 to 11 map to bits 0 to 8, so type 3 gives 1 and type 5 gives 4. Types 8 and 11
        // set their bit although they are also reported as not used.
        ulBits |= 1u << (usType - 3);
      }
      if (usType == 0 || usType > 11 || usType == 8 || usType == 11)
        QSMD_RuntimeWarning(prInst, s, "QSMD_GetTimingData: SCP type not used");
    }
    // The plan functions choose a slave's transfers by these bits, so QSMD_CheckVersion has to
    // come before QSMD_GetTimingData and QSMD_TransmitTiming.
    prInst->rPriv.aulSCPBits[s] = ulBits;
    if (boBadVersion) QSMD_Record_SVC_Error(prInst, nullptr, s, QSMD_UNSUPPORTED_COM_VERSION);
    if ((ulBits & QSMD_SCP_CLASSES) == QSMD_SCP_CLASSES)
      QSMD_Record_SVC_Error(prInst, nullptr, s, QSMD_BOTH_CONFIG_CLASSES);
  }
  // With QSMD_MAX_SLAVES or more recorded errors, a system error is returned in place of the first
  // single code.
  if (prInst->rPriv.rPhaseErrors.usCount > QSMD_MAX_SLAVES - 1) return QSMD_SYSTEM_ERROR;
  return FirstPhaseError(prInst);
}

// ---- Connection set-up and the slaves' timing needs ----------------------------------------

uint32_t QSMD_GetTimingData(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* prMacros) {
  if (prState == nullptr) return QSMD_SYSTEM_ERROR;
  if (prInst->sQSMD_Phase != 2) return QSMD_WRONG_PHASE;
  uint32_t r;
  switch (prState->usStep) {
    case kTimingDataStart:
      ClearPhaseErrors(prInst);
      prInst->rPriv.rTimingWork.usSub = 0;
      prState->usStep = kTimingDataWriteSetup;
      [[fallthrough]];
    case kTimingDataWriteSetup:
      r = QSMD_WriteSetup(prInst, prMacros);
      // Leaves the switch both for work in progress and for a failure, and only the former sets a
      // wait time below. Reading must not start earlier, because both steps use the same work
      // state, buffers and macros.
      if (r != QSMD_NO_ERROR) break;
      prState->usStep = kTimingDataReadSetup;
      [[fallthrough]];
    case kTimingDataReadSetup:
      r = QSMD_ReadSetup(prInst, prMacros);
      if (r != QSMD_NO_ERROR) break;
      prState->usStep = kTimingDataDone;
      [[fallthrough]];
    case kTimingDataDone:
      prState->usStep = QSMD_STEP_DONE;
      prState->ulWaitTime = 0;
      return QSMD_NO_ERROR;
    default:
      CancelWork(prInst, prMacros);
      return QSMD_ILLEGAL_CASE;
  }
  if (r == QSMD_FUNCTION_IN_PROCESS) prState->ulWaitTime = WaitMs(prInst);
  return r;
}

uint32_t QSMD_WriteSetup(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacros) {
  // Begun here and not in RunWork, so that CheckSetup runs once per piece of work and the slaves
  // it finishes stay out of the transfers. Later cycles find usSub at 1 and skip this.
  if (prInst->rPriv.rTimingWork.usSub == 0) {
    BeginWork(prInst);
    CheckSetup(prInst);
  }
  return RunWork(prInst, prMacros, PlanWriteSetup, DoneWriteSetup);
}

uint32_t QSMD_ReadSetup(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacros) {
  QSMD_TIMING_WORK& w = prInst->rPriv.rTimingWork;
  if (w.usSub == 0) {
    BeginWork(prInst);
    w.ulMinATStart = 0;
    w.boMinATStartRead = false;
  }
  const uint32_t r = RunWork(prInst, prMacros, PlanReadSetup, DoneReadSetup);
  // Without an answer from a synchronising slave, the configured minimum stays as it is. An answer
  // is used even when another slave failed.
  if (r != QSMD_FUNCTION_IN_PROCESS && w.boMinATStartRead)
    prInst->rConfiguration.rComTiming.ulMinATStartTime = w.ulMinATStart;
  return r;
}

// ---- The calculation --------------------------------------------------------------------

uint32_t QSMD_MaxNrtTimeUs(uint32_t ulCycleNs, uint32_t ulMasterJitterNs) {
  // The best case: one MDT and one AT of minimum length, with no ring delay and no slave jitter.
  // The result is an upper bound, and a real configuration can leave less room in
  // QSMD_CalculateTiming.
  const uint16_t ausLen[QSMD_MAX_TEL] = {QSMD_MIN_TEL_LENGTH};
  const int64_t tTel = Duration(ausLen, ulCycleNs < 1000000 ? 24 : 37);
  const int64_t T = ulCycleNs;
  // The gap CP0 sets; the ATs as early as the MDT lets them go.
  constexpr int64_t gap = 80;
  const int64_t A = (tTel + gap) + tTel + gap;
  const int64_t B = T - (int64_t{ulMasterJitterNs} + kCycleStartNs) - kIpGuardNs;
  // The smaller of two limits: the window between the end of the AT and the next cycle start, and
  // the part of the cycle that the two telegrams leave free. QSMD_CalculateTiming applies both as
  // well. The result is rounded down to whole microseconds and is 0 when nothing is left.
  const int64_t P = std::min(B - A, T - 2 * tTel);
  return P > 0 ? static_cast<uint32_t>(P / 1000) : 0;
}

// Works directly on the configuration. A late failure, such as an IP channel that does not fit,
// leaves new offsets, lengths and jitter values behind, so the results are valid as a set only
// after a return of 0.
uint32_t QSMD_CalculateTiming(QSMD_INSTANCE* prInst, uint16_t usMethod, uint32_t ulNrtTimeUs) {
  if (prInst->sQSMD_Phase != 2) return QSMD_WRONG_PHASE;
  if (const uint32_t r = QSMD_CheckConfiguration(prInst)) return r;
  if (const uint32_t r = QSMD_BuildConnectionList(prInst)) return r;
  if (const uint32_t r = QSMD_BuildCrossCopyTable(prInst)) return r;
  if (prInst->rQSMD_DeviceList.usNumConfigDevs > QSMD_MAX_SLAVES) return QSMD_TOO_MANY_SLAVES;
  QSMD_CONFIGURATION& cfg = prInst->rConfiguration;
  QSMD_COM_TIMING& tm = cfg.rComTiming;
  const uint32_t ulCycle = tm.ulCommCycleTime_S01002;
  if (!CycleTimeOk(ulCycle)) return QSMD_INVALID_CYCLE_TIME;
  const uint32_t ulMj = cfg.ulMasterJitter;
  if (ulMj == 0 || ulMj > ulCycle / 8) return QSMD_INVALID_MASTER_JITTER;

  // Layout.
  Packer mdt, at;
  if (const uint32_t r = LayoutMdt(prInst, mdt)) return r;
  if (const uint32_t r = LayoutAt(prInst, at)) return r;
  CopyToConsumers(prInst);
  for (uint16_t t = 0; t < QSMD_MAX_TEL; ++t) {
    tm.usMDT_Length_S01010[t] = mdt.ausLen[t];
    tm.usAT_Length_S01012[t] = at.ausLen[t];
    // The part behind the service channels: a length of 36 with service channels up to 20 gives
    // 16. The inner minimum keeps the difference from going below 0 and wrapping in 16 bits.
    tm.usMDT_RTLength[t] = static_cast<uint16_t>(mdt.ausLen[t] - std::min(mdt.ausSvcEnd[t], mdt.ausLen[t]));
    tm.usAT_RTLength[t] = static_cast<uint16_t>(at.ausLen[t] - std::min(at.ausSvcEnd[t], at.ausLen[t]));
  }

  // Durations.
  tm.usTelOverhead = ulCycle < 1000000 ? 24 : 37;
  const int64_t tMdt = Duration(mdt.ausLen, tm.usTelOverhead);
  const int64_t tAt = Duration(at.ausLen, tm.usTelOverhead);
  if (tMdt + tAt > int64_t{ulCycle}) return QSMD_TELEGRAMS_LONGER_THAN_CYCLE;
  const int64_t d = std::max(tm.ulCalcRingDelay, tm.ulRingDelay_S01015);
  const int64_t T = ulCycle;

  // Jitter, the cycle-start offset and the latest end of the telegrams.
  int64_t llSlaveJitter = 0;
  for (uint16_t s = 0; s < NumConfigSlaves(prInst); ++s) llSlaveJitter += cfg.arSlaveConfig[s].ulSlaveJitter;
  // Slave jitter counts twice, the master's once: 50 for the master with 10 and 20 for two slaves
  // gives 110. The 64-bit value is used for the window below, and only the copy for S-0-1023 is
  // clipped to 32 bits.
  const int64_t llJitter = ulMj + 2 * llSlaveJitter;
  tm.ulSyncJitter_S01023 = static_cast<uint32_t>(std::min<int64_t>(llJitter, UINT32_MAX));
  const bool boCycClk = (prInst->rPriv.usCycClkMode & QSMD_CYCCLK_FLAG_A) != 0;
  // With QSMD_CYCCLK_FLAG_A set, the master's jitter also moves the cycle start and twice shortens
  // the usable end. A cycle of 1000000 with a jitter of 100 gives an offset of 3000 and a latest
  // end of 996800, without the flag 2900 and 997000.
  const int64_t o = kCycleStartNs + (boCycClk ? ulMj : 0);
  tm.ulTCNT_Offset = static_cast<uint32_t>(o);
  const int64_t llLatestEnd = T - 2 * (boCycClk ? int64_t{ulMj} : 0) - kCycleEndNs;
  tm.ulLatestEnd = llLatestEnd > 0 ? static_cast<uint32_t>(llLatestEnd) : 0;

  // Earliest and latest AT start, the IP window [A, B].
  const int64_t gap = cfg.ulTelegramGap;
  // e is the earliest start of the ATs: behind the MDTs and the gap, but not before the minimum
  // the slaves reported. L is the latest start that still leaves room for the ATs, ring delay,
  // jitter, gap and cycle-start offset before the cycle ends.
  const int64_t e = std::max<int64_t>(tMdt + gap, tm.ulMinATStartTime);
  const int64_t L = (o == 0 && llJitter == 0 && gap == 0) ? T - (tAt + d) : T - (o + tAt + llJitter + gap + d);
  int64_t P = int64_t{ulNrtTimeUs} * 1000;
  int64_t A, B;
  if (usMethod == QSMD_METHOD_NRT_AFTER_AT) {
    A = e + d + tAt + gap;
    B = T - (d + llJitter + o) - kIpGuardNs;
  } else if (usMethod == QSMD_METHOD_NRT_BEFORE_AT || usMethod == QSMD_METHOD_AT_LATE) {
    // The window lies between the MDTs and the latest possible ATs. QSMD_METHOD_AT_LATE shares it
    // but starts the ATs at L, whereas QSMD_METHOD_NRT_BEFORE_AT moves them up behind the channel.
    A = tMdt + d - kIpGuardNs;
    B = L - (gap + d) - kIpGuardNs;
  } else {
    return QSMD_UNKNOWN_TIMING_METHOD;
  }
  if (B < A + P) return QSMD_IP_CHANNEL_DOES_NOT_FIT;

  // The IP channel [T6, T7] and t1.
  int64_t T6, T7;
  int64_t t1 = usMethod == QSMD_METHOD_AT_LATE ? L : e;
  if (ulNrtTimeUs >= kMinNrtUs) {
    if (usMethod == QSMD_METHOD_NRT_BEFORE_AT) {
      T6 = A;
      T7 = A + P;
      // The ATs follow the channel as closely as guard time, gap and ring delay allow. As T7 is at
      // most B, this term does not exceed L. Only a larger minimum from the slaves can push t1
      // further.
      t1 = std::max<int64_t>(tm.ulMinATStartTime, T7 + kIpGuardNs + gap + d);
    } else {
      // The channel is centred in the window: A = 10000, B = 310000 and P = 200000 give T6 = 60000
      // and T7 = 260000, with 50000 free on each side.
      T6 = A + (B - A) / 2 - P / 2;
      T7 = T6 + P;
    }
  } else if (ulNrtTimeUs > 0) {
    T6 = A;
    T7 = B;
    // P becomes the length of the whole window, so the MTU check below measures the time really
    // available and not the shorter time requested.
    P = B - A;
  } else {
    T6 = 0;
    T7 = A + (B - A) / 2;
  }
  // A can be negative when the MDTs are short, because the guard time is subtracted from their
  // end. This has to be caught before the casts, which would turn a negative time into a very
  // large one.
  if (t1 < 0 || T6 < 0 || T7 < 0) return QSMD_IP_CHANNEL_DOES_NOT_FIT;
  auto& nrt = cfg.rNRT_Channel;
  nrt.ulBegin_T6_S01017 = static_cast<uint32_t>(T6);
  nrt.ulEnd_T7_S01017 = static_cast<uint32_t>(T7);
  nrt.ulLatestTransmissionNRT = 0;
  if (ulNrtTimeUs != 0) {
    if (T7 - T6 > T - (tMdt + tAt)) return QSMD_IP_CHANNEL_DOES_NOT_FIT;
    const int64_t mtu = prInst->rPriv.rHW_Init_Struct.usQSMD_IP_MTU_P34;
    // The channel must hold at least one frame of the largest size. An MTU of 1500 needs 1500 * 80
    // + 3040 = 123040, and a transmission may start no later than that long before T7 to end
    // inside the channel.
    const int64_t llFrame = mtu * kByteNs + kIpFrameNs;
    if (mtu < QSMD_IP_MTU_MIN || mtu > QSMD_IP_MTU_MAX || P < llFrame) return QSMD_INVALID_IP_MTU;
    nrt.ulLatestTransmissionNRT = static_cast<uint32_t>(T7 - llFrame);
  }

  // Results.
  uint32_t ulT5 = 0;
  // The slave that needs the longest lead before the ATs sets t4 for all.
  for (uint16_t s = 0; s < NumConfigSlaves(prInst); ++s) ulT5 = std::max(ulT5, cfg.arSlaveConfig[s].ulT5);
  tm.ulATTxStartTimeT1_S01006 = static_cast<uint32_t>(t1);
  const int64_t t3 = tMdt + d - kIpGuardNs;
  tm.ulCmdValidTimeT3_S01008 = static_cast<uint32_t>(t3 > 0 ? t3 : 0);
  // Feedback captured t5 before the ATs, in an earlier cycle when needed.
  int64_t t4 = t1 - int64_t{ulT5};
  // Adds just as many whole cycles as bring t4 into the range from 0 to below T. With T = 1000000,
  // t1 = 50000 and t5 = 200000, t4 is -150000, one cycle is added and the result is 850000.
  if (t4 < 0) t4 += ((-t4 + T - 1) / T) * T;
  tm.ulQSMD_FeedbackT4_S01007 = static_cast<uint32_t>(t4);
  const int64_t llEnd = t1 + d + tAt;
  // Compared with the signed value, as the stored ulLatestEnd is already raised to 0. ATs that do
  // not end before the limit give an ulEndofAT and a t9 of 0, and the calculation still succeeds.
  const bool boInTime = llEnd < llLatestEnd;
  tm.ulEndofAT = boInTime ? static_cast<uint32_t>(llEnd) : 0;
  tm.ulATCmdValidTimeT9_S01041 = tm.ulEndofAT;
  return QSMD_NO_ERROR;
}

// ---- Writing the results ------------------------------------------------------------------

uint32_t QSMD_TransmitTiming(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, QSMD_SVCH_MACRO_STRUCT* prMacros) {
  if (prState == nullptr) return QSMD_SYSTEM_ERROR;
  if (prInst->sQSMD_Phase != 2) return QSMD_WRONG_PHASE;
  using StepFn = uint32_t (*)(QSMD_INSTANCE*, QSMD_SVCH_MACRO_STRUCT*);
  // Indexed by usStep minus kTransmitBasic, so the order of the functions must match the order of
  // the step values from kTransmitBasic to kTransmitNrt.
  static constexpr StepFn kSteps[] = {QSMD_Transmit_SCP_Basic, QSMD_Transmit_SCP_VarCFG, QSMD_Transmit_SCP_Sync,
                                      QSMD_Transmit_SCP_NRT};
  if (prState->usStep == kTransmitStart) {
    ClearPhaseErrors(prInst);
    prInst->rPriv.rTimingWork.usSub = 0;
    prState->usStep = kTransmitBasic;
  }
  // A step that ends leads straight to the next within the same call. A slave without the matching
  // profile bits has no item in a step and is finished at once.
  while (prState->usStep >= kTransmitBasic && prState->usStep <= kTransmitNrt) {
    const uint32_t r = kSteps[prState->usStep - kTransmitBasic](prInst, prMacros);
    if (r == QSMD_FUNCTION_IN_PROCESS) {
      prState->ulWaitTime = WaitMs(prInst);
      return r;
    }
    if (r != QSMD_NO_ERROR) return r;
    ++prState->usStep;
  }
  if (prState->usStep != kTransmitDone) {
    CancelWork(prInst, prMacros);
    return QSMD_ILLEGAL_CASE;
  }
  // Reached only when all four steps have ended without a failure. An earlier return for work in
  // progress or an error leaves the interrupts as they are.
  QSMD_ClearInternalSVCInterrupts(prInst);
  prState->usStep = QSMD_STEP_DONE;
  prState->ulWaitTime = 0;
  return QSMD_NO_ERROR;
}

// Like the three functions below, it is called once per cycle until the result is no longer
// QSMD_FUNCTION_IN_PROCESS. RunWork begins the work by itself, since the preceding step left usSub
// at 0. They share one work state and must not be interleaved.
uint32_t QSMD_Transmit_SCP_Basic(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacros) {
  return RunWork(prInst, prMacros, PlanBasic, DefaultDone);
}
uint32_t QSMD_Transmit_SCP_VarCFG(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacros) {
  return RunWork(prInst, prMacros, PlanVarCfg, DefaultDone);
}
uint32_t QSMD_Transmit_SCP_Sync(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacros) {
  return RunWork(prInst, prMacros, PlanSync, DefaultDone);
}
uint32_t QSMD_Transmit_SCP_NRT(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacros) {
  return RunWork(prInst, prMacros, PlanNrt, DefaultDone);
}
