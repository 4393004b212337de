// Telegram set-up of the communication phases: connection checks and
// lists, the layouts in transmit and receive RAM with their descriptors
// and pointers, and the cycle's event table.

#include <cstring>
#include <initializer_list>

#include "QSMD.h"
#include "QSMD_Internal.h"

using namespace qsmd;

// ---- Connections ------------------------------------------------------------

namespace {

// Leaves one record of where the check stopped; a later call overwrites it. Without a producer to
// name, the producer device reads 0xFFFF and its index 0, so 0xFFFF has to be tested before the
// index is used.
void SetConfigError(QSMD_INSTANCE* prInst, uint16_t usDevice, uint16_t usConn, const QSMD_PRODUCER* prProd,
                    uint16_t usNumber) {
  QSMD_CONFIG_ERROR& e = prInst->rConfig_Error;
  e.usDeviceIndex = usDevice;
  e.usConnectionIndex = usConn;
  e.usProducerDevice = prProd != nullptr ? prProd->usDeviceIndex : 0xFFFF;
  e.usProducerIndex = prProd != nullptr ? prProd->usConnIndex : 0;
  e.usConnectionNbr = usNumber;
}

// Only the low two bits of the set-up word decide this; values below QSMD_CONN_NON_CYCLIC count as
// cyclic and get their cycle times checked.
bool IsCyclic(const QSMD_CONNECTION& c) { return (c.usConnSetup & 0x3) < QSMD_CONN_NON_CYCLIC; }

// Enters one producer after its checks; 0 or the code.
uint32_t CheckProducer(QSMD_INSTANCE* prInst, uint16_t usDevice, uint16_t usConn, const QSMD_CONNECTION& c) {
  QSMD_CONN_LISTS& l = prInst->rConnLists;
  const bool boMaster = usDevice == QSMD_MASTER_DEVICE_INDEX;
  // The table holds the producer's list index plus one, so the zeros left by the memset in
  // QSMD_CheckConfiguration mean "no producer yet". A second producer with the same number finds
  // the first one's entry here.
  const uint16_t usFound = l.ausProducerByNumber[c.usConnNumber];
  if (usFound != 0) {
    SetConfigError(prInst, usDevice, usConn, &l.arProducer[usFound - 1], c.usConnNumber);
    return QSMD_CONN_DOUBLE_PRODUCER;
  }
  // The master may produce only in telegram type 1 and a slave only in type 2.
  if (c.usTelegramType != (boMaster ? 1 : 2)) {
    SetConfigError(prInst, usDevice, usConn, nullptr, c.usConnNumber);
    return boMaster ? QSMD_CONN_MASTER_PROD_TYPE : QSMD_CONN_SLAVE_PROD_TYPE;
  }
  const uint32_t tScyc = prInst->rConfiguration.rComTiming.ulCommCycleTime_S01002;
  // A cyclic producer must run at a whole multiple of the communication cycle. With a cycle of
  // 1000000, 2000000 passes and 1500000 fails. The zero test comes first to keep the modulo from
  // dividing by zero, and the "smaller than" test catches a producer time of 0, which the modulo
  // alone would let through.
  if (IsCyclic(c) && (tScyc == 0 || c.ulProdCycleTime < tScyc || c.ulProdCycleTime % tScyc != 0)) {
    SetConfigError(prInst, usDevice, usConn, nullptr, c.usConnNumber);
    return QSMD_CONN_PROD_CYCLE_TIME;
  }
  if (c.usLength > c.usMaxLength) SetConfigError(prInst, usDevice, usConn, nullptr, c.usConnNumber);
  if (l.ulNumProducers >= QSMD_MAX_PRODUCERS) {
    SetConfigError(prInst, usDevice, usConn, nullptr, c.usConnNumber);
    return QSMD_CONN_TOO_MANY_PRODUCERS;
  }
  // The last member, the index in the AT list, is only a placeholder here;
  // QSMD_BuildConnectionList fills it in for producers that are slaves.
  l.arProducer[l.ulNumProducers] = {c.usConnNumber, c.usLength, c.ulProdCycleTime, usDevice, usConn, 0};
  // The pre-increment stores index plus one: the first producer, at index 0, is entered as 1.
  l.ausProducerByNumber[c.usConnNumber] = static_cast<uint16_t>(++l.ulNumProducers);
  return QSMD_NO_ERROR;
}

// Compares a consumer with the producer of the same connection number. It relies on all producers
// having been entered before, otherwise a valid consumer would be reported as having none.
uint32_t CheckConsumer(QSMD_INSTANCE* prInst, uint16_t usDevice, uint16_t usConn, const QSMD_CONNECTION& c) {
  QSMD_CONN_LISTS& l = prInst->rConnLists;
  const uint16_t usFound = l.ausProducerByNumber[c.usConnNumber];
  if (usFound == 0) {
    SetConfigError(prInst, usDevice, usConn, nullptr, c.usConnNumber);
    return QSMD_CONN_NO_PRODUCER;
  }
  const QSMD_PRODUCER* p = &l.arProducer[usFound - 1];
  uint32_t ulResult = QSMD_NO_ERROR;
  // The first mismatch decides the code, in the order type, cycle time, length. Only the master is
  // tied to type 2, since a slave may consume from the master or from another slave. Non-cyclic
  // connections skip the cycle time but still need equal lengths.
  if (usDevice == QSMD_MASTER_DEVICE_INDEX && c.usTelegramType != 2)
    ulResult = QSMD_CONN_MASTER_CONS_TYPE;
  else if (IsCyclic(c) && c.ulProdCycleTime != p->ulCycleTime)
    ulResult = QSMD_CONN_CONS_CYCLE_TIME;
  else if (c.usLength != p->usLength)
    ulResult = QSMD_CONN_CONS_LENGTH;
  // Here the producer is known, so the record names both ends of the connection that do not match.
  if (ulResult != QSMD_NO_ERROR) SetConfigError(prInst, usDevice, usConn, p, c.usConnNumber);
  return ulResult;
}

uint16_t Role(const QSMD_CONNECTION& c) { return c.usConnSetup & QSMD_CONN_ROLE_MASK; }

}  // namespace

// Works in two passes, producers of the master and all slaves first, then the consumers, so that a
// consumer may refer to a producer configured after it. The first error ends the check. The
// producer table it leaves behind is the input of QSMD_BuildConnectionList and
// QSMD_BuildCrossCopyTable, so it has to run before them.
uint32_t QSMD_CheckConfiguration(QSMD_INSTANCE* prInst) {
  prInst->rConfig_Error = {0xFFFF, 0, 0xFFFF, 0, 0};
  QSMD_CONFIGURATION& cfg = prInst->rConfiguration;
  QSMD_CONN_LISTS& l = prInst->rConnLists;
  l.ulNumProducers = 0;
  // Count and number table are reset together; entries kept from an earlier run would show up as
  // double producers.
  std::memset(l.ausProducerByNumber, 0, sizeof l.ausProducerByNumber);
  // This return leaves the error record at its reset values, because no single connection is to
  // blame.
  if (cfg.usNumMasterConnections > QSMD_MAX_MASTER_CONN) return QSMD_CONN_TOO_MANY_MASTER;
  const uint16_t usSlaves = NumConfigSlaves(prInst);
  for (uint16_t k = 0; k < cfg.usNumMasterConnections; ++k) {
    const QSMD_CONNECTION& c = cfg.arMasterConnection[k];
    if (Role(c) != QSMD_CONN_PRODUCER) continue;
    if (const uint32_t r = CheckProducer(prInst, QSMD_MASTER_DEVICE_INDEX, k, c)) return r;
  }
  for (uint16_t s = 0; s < usSlaves; ++s) {
    const QSMD_SLAVE_CONFIG& sc = cfg.arSlaveConfig[s];
    if (sc.usNumConnections > QSMD_MAX_CONN_PER_SLAVE) {
      // The connection index in the record carries the excessive count here, not the index of a
      // connection.
      SetConfigError(prInst, s, sc.usNumConnections, nullptr, 0);
      return QSMD_CONN_TOO_MANY_SLAVE;
    }
    for (uint16_t k = 0; k < sc.usNumConnections; ++k) {
      if (Role(sc.arConnection[k]) != QSMD_CONN_PRODUCER) continue;
      if (const uint32_t r = CheckProducer(prInst, s, k, sc.arConnection[k])) return r;
    }
  }
  for (uint16_t k = 0; k < cfg.usNumMasterConnections; ++k) {
    const QSMD_CONNECTION& c = cfg.arMasterConnection[k];
    if (Role(c) != QSMD_CONN_CONSUMER) continue;
    if (const uint32_t r = CheckConsumer(prInst, QSMD_MASTER_DEVICE_INDEX, k, c)) return r;
  }
  for (uint16_t s = 0; s < usSlaves; ++s) {
    const QSMD_SLAVE_CONFIG& sc = cfg.arSlaveConfig[s];
    // No limit is needed in this pass, as the first pass has already rejected slaves with too many
    // connections.
    for (uint16_t k = 0; k < sc.usNumConnections; ++k) {
      if (Role(sc.arConnection[k]) != QSMD_CONN_CONSUMER) continue;
      if (const uint32_t r = CheckConsumer(prInst, s, k, sc.arConnection[k])) return r;
    }
  }
  return QSMD_NO_ERROR;
}

// Builds two lists from the checked configuration: the slaves' producers, which arrive in the ATs,
// and the master's producers, which go out in the MDTs. The position in each list is also the
// index into arATInternalStruct and arMDTInternalStruct, which the phase 3 set-up fills, so the
// lists must not change after that without setting up the telegrams again.
uint32_t QSMD_BuildConnectionList(QSMD_INSTANCE* prInst) {
  QSMD_CONFIGURATION& cfg = prInst->rConfiguration;
  QSMD_CONN_LISTS& l = prInst->rConnLists;
  const uint16_t usSlaves = NumConfigSlaves(prInst);
  l.ulNumATConn = 0;
  l.ulNumMDTConn = 0;
  for (uint16_t s = 0; s < usSlaves; ++s) {
    const QSMD_SLAVE_CONFIG& sc = cfg.arSlaveConfig[s];
    const uint16_t n = sc.usNumConnections < QSMD_MAX_CONN_PER_SLAVE ? sc.usNumConnections : QSMD_MAX_CONN_PER_SLAVE;
    for (uint16_t k = 0; k < n; ++k) {
      const QSMD_CONNECTION& c = sc.arConnection[k];
      if (Role(c) != QSMD_CONN_PRODUCER) continue;
      if (l.ulNumATConn >= QSMD_MAX_AT_CONN_LIST) return QSMD_SYSTEM_ERROR;
      const uint16_t usFound = l.ausProducerByNumber[c.usConnNumber];
      // Links the producer back to its AT list entry; QSMD_BuildCrossCopyTable takes the index
      // from here to find the data to forward.
      if (usFound != 0) l.arProducer[usFound - 1].usATListIndex = static_cast<uint16_t>(l.ulNumATConn);
      l.arATConn[l.ulNumATConn++] = {s, k, c.usConnNumber, c.usLength, TelOf(c.usTelAssignment),
                                     OffsetOf(c.usTelAssignment)};
    }
  }
  const uint16_t usMaster = cfg.usNumMasterConnections < QSMD_MAX_MASTER_CONN ? cfg.usNumMasterConnections
                                                                              : QSMD_MAX_MASTER_CONN;
  for (uint16_t m = 0; m < usMaster; ++m) {
    const QSMD_CONNECTION& c = cfg.arMasterConnection[m];
    if (Role(c) != QSMD_CONN_PRODUCER) continue;
    // One master connection gets one entry however many slaves consume it, because its data stands
    // in the telegram once. The first consuming slave in configuration order is noted. A
    // connection that no slave consumes gets no entry.
    bool boFound = false;
    for (uint16_t s = 0; s < usSlaves && !boFound; ++s) {
      const QSMD_SLAVE_CONFIG& sc = cfg.arSlaveConfig[s];
      for (uint16_t k = 0; k < sc.usNumConnections && k < QSMD_MAX_CONN_PER_SLAVE; ++k) {
        const QSMD_CONNECTION& cc = sc.arConnection[k];
        if (Role(cc) != QSMD_CONN_CONSUMER || cc.usConnNumber != c.usConnNumber) continue;
        l.arMDTConn[l.ulNumMDTConn++] = {s, k, m, c.usConnNumber, c.usLength, OffsetOf(c.usTelAssignment),
                                         TelOf(c.usTelAssignment)};
        boFound = true;
        break;
      }
    }
  }
  return QSMD_NO_ERROR;
}

// Lists the consumers whose producer is another slave, whatever the topology is.
// QSMD_CrossCopyConfig later picks those that need forwarding. It uses the AT list indices, so
// QSMD_BuildConnectionList has to run first.
uint32_t QSMD_BuildCrossCopyTable(QSMD_INSTANCE* prInst) {
  QSMD_CONFIGURATION& cfg = prInst->rConfiguration;
  QSMD_CONN_LISTS& l = prInst->rConnLists;
  l.ulNumCrossCopy = 0;
  // The active entries are derived from this table, so they are dropped with it and
  // QSMD_CrossCopyRTData copies nothing until they are chosen again.
  l.ulNumActiveCrossCopy = 0;
  if (l.ulNumATConn > QSMD_MAX_CROSS_COPY_AT_CONN) return QSMD_SYSTEM_ERROR;
  const uint16_t usSlaves = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < usSlaves; ++s) {
    const QSMD_SLAVE_CONFIG& sc = cfg.arSlaveConfig[s];
    for (uint16_t k = 0; k < sc.usNumConnections && k < QSMD_MAX_CONN_PER_SLAVE; ++k) {
      const QSMD_CONNECTION& c = sc.arConnection[k];
      if (Role(c) != QSMD_CONN_CONSUMER) continue;
      const uint16_t usFound = l.ausProducerByNumber[c.usConnNumber];
      if (usFound == 0) continue;
      const QSMD_PRODUCER& p = l.arProducer[usFound - 1];
      // Data from the master already reaches the slave in the MDT, and a slave consuming its own
      // data needs no help from the master.
      if (p.usDeviceIndex == QSMD_MASTER_DEVICE_INDEX || p.usDeviceIndex == s) continue;
      if (l.ulNumCrossCopy >= QSMD_MAX_AT_CONN_LIST) return QSMD_SYSTEM_ERROR;
      // Addresses are stored instead of slave indices because the topology table that
      // QSMD_CrossCopyConfig consults is indexed by address.
      l.arCrossCopy[l.ulNumCrossCopy++] = {p.usATListIndex, SercAddrOf(prInst, s), SercAddrOf(prInst, p.usDeviceIndex)};
    }
  }
  return QSMD_NO_ERROR;
}

// Chooses the connections the master must forward now: those whose producer and consumer sit on
// different lines, with no direct path between them. It depends on the RAM pointers from
// QSMD_Config_RX_Tel_P3 and has to run again when the topology changes. In other topologies the
// active list stays empty and the return code says so.
uint32_t QSMD_CrossCopyConfig(QSMD_INSTANCE* prInst) {
  QSMD_CONN_LISTS& l = prInst->rConnLists;
  l.ulNumActiveCrossCopy = 0;
  const uint16_t usTopo = prInst->usQSMD_Topology;
  if (usTopo != QSMD_TOPOLOGY_DOUBLE_LINE && usTopo != QSMD_TOPOLOGY_DEFECT_RING) return QSMD_CROSS_COPY_NOT_POSSIBLE;
  // The last slave on P1's side bounds the lines; in a defect ring that is
  // the slave before the break, which the ring-break handling keeps in the
  // same field.
  const uint16_t* topo = prInst->rQSMD_DeviceList.ausTopologyAddress;
  const uint16_t usBoundary = topo[prInst->usSercAddrLastSlaveP1 & QSMD_MAX_DEVICE_ADD];
  for (uint32_t i = 0; i < l.ulNumCrossCopy; ++i) {
    const QSMD_CROSS_COPY& e = l.arCrossCopy[i];
    // Topology positions up to the boundary belong to P1's line, the others to P2's. With the
    // boundary at 3, positions 2 and 5 lie on different lines and are forwarded, while 1 and 3
    // share a line and are skipped.
    const bool boConsP1 = topo[e.usConsumerAddress & QSMD_MAX_DEVICE_ADD] <= usBoundary;
    const bool boProdP1 = topo[e.usProducerAddress & QSMD_MAX_DEVICE_ADD] <= usBoundary;
    if (boConsP1 == boProdP1 || e.usATConnIndex >= l.ulNumATConn) continue;
    const QSMD_AT_INTERNAL& a = prInst->rPriv.arATInternalStruct[e.usATConnIndex];
    const uint16_t usLen = l.arATConn[e.usATConnIndex].usLength;
    // A null transmit place means the connection does not fit into the AT's real-time part. A
    // length below 2 has no control word and would make the word count below wrap around.
    if (a.pusConnTxRam == nullptr || usLen < 2) continue;
    // The source is the copy from the port on the producer's side. The count leaves out the
    // control word, which is copied on its own: a length of 8 bytes gives 8 / 2 - 1 = 3 words, and
    // a length of 2 gives 0.
    l.arActiveCrossCopy[l.ulNumActiveCrossCopy++] = {boProdP1 ? a.pusConnRxRamP1 : a.pusConnRxRamP2, a.pusConnTxRam,
                                                     static_cast<uint16_t>(usLen / 2 - 1)};
  }
  return QSMD_NO_ERROR;
}

// Copies the received data of each active entry into the master's own AT image. The first word is
// written separately because a bit is added to it; the rest goes over unchanged as a block.
void QSMD_CrossCopyRTData(QSMD_INSTANCE* prInst) {
  QSMD_CONN_LISTS& l = prInst->rConnLists;
  for (uint32_t i = 0; i < l.ulNumActiveCrossCopy; ++i) {
    const QSMD_ACTIVE_CROSS_COPY& e = l.arActiveCrossCopy[i];
    // Bit 2 of the control word marks the data as forwarded by the master.
    e.pusDestination[0] = static_cast<uint16_t>(e.pusSource[0] | 0x4);
    // Both addresses start one word further on, behind the control word already written.
    QSMD_HAL_WriteBlock(&prInst->rQSMD_HAL, e.pusDestination + 1, e.pusSource + 1, e.usWords);
  }
}

void QSMD_GetTelegramPosition(uint16_t usTopologyPosition, uint16_t* pusTelegram, uint16_t* pusPosition) {
  *pusTelegram = 0;
  *pusPosition = usTopologyPosition;
}

// Keeps the service-channel control words before QSMD_Config_TX_Tel_P3 clears the image and moves
// the pointers. It has to be called while the pointers still refer to the phase 2 layout. Slaves
// without a field get 0.
void QSMD_SaveSVCControlMDTPhase2(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  const uint16_t n = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < n; ++s) p.usMDT_SVCControl2[s] = p.parSVC_Mdt[s] != nullptr ? *p.parSVC_Mdt[s] : 0;
}

// Fills a range with a 16-bit value, not only with zero; phase 0 uses it with 0xFFFF. On a 4-byte
// boundary it writes the doubled value, then one half word if needed: 10 bytes become two 32-bit
// writes and one 16-bit write. An odd last byte is left as it was.
void QSMD_Telegram_Clear(QSMD_INSTANCE*, void* pvAddress, uint32_t ulBytes, uint16_t usValue) {
  uint8_t* pc = static_cast<uint8_t*>(pvAddress);
  const uint32_t ulDouble = usValue | (static_cast<uint32_t>(usValue) << 16);
  uint32_t i = 0;
  if ((reinterpret_cast<uintptr_t>(pc) & 3) == 0) {
    for (; i + 4 <= ulBytes; i += 4) std::memcpy(pc + i, &ulDouble, 4);
  }
  // Takes the remainder of an aligned range, or the whole range when the start is not on a 4-byte
  // boundary.
  for (; i + 2 <= ulBytes; i += 2) std::memcpy(pc + i, &usValue, 2);
}

// ---- Event table ------------------------------------------------------------

void QSMD_Sort_Events(QSMD_INSTANCE* prInst, QSMD_EVENT_LIST* prList) {
  // Splits the list into timed events, which are sorted by time, and the cycle end and start,
  // which go behind them. If an end or start is listed twice, the last one counts. Timed events
  // beyond QSMD_MAX_TIMED_EVENTS are dropped.
  QSMD_EVENT_ENTRY arTimed[QSMD_NUM_EVENT_REGS];
  uint32_t ulTimed = 0, ulEnd62 = 0, ulEnd63 = 0;
  bool bo62 = false, bo63 = false;
  for (uint16_t i = 0; i < prList->usCount; ++i) {
    const QSMD_EVENT_ENTRY& e = prList->arEntry[i];
    if (e.usType == QSMD_EVENT_TYPE_CYCLE_END) {
      ulEnd62 = e.ulTime, bo62 = true;
    } else if (e.usType == QSMD_EVENT_TYPE_CYCLE_START) {
      ulEnd63 = e.ulTime, bo63 = true;
    } else if (ulTimed < QSMD_MAX_TIMED_EVENTS) {
      // Insertion keeps equal times in the order they were listed.
      uint32_t j = ulTimed++;
      // Later entries move up one place until the slot is found. The strict comparison stops at an
      // equal time, so the new entry lands behind it.
      for (; j > 0 && arTimed[j - 1].ulTime > e.ulTime; --j) arTimed[j] = arTimed[j - 1];
      arTimed[j] = e;
    }
  }
  const RegWindow r = Reg(prInst);
  uint32_t w = 0;
  auto put = [&](uint32_t ulTime, uint32_t ulType) {
    // The time takes the low 26 bits and the type the bits above. Time 100 with type 7 gives
    // 0x1C000064. Higher time bits are masked off so that they cannot change the type.
    r.write32(QSMD_REG_EVENTS + 4 * w++, (ulTime & 0x3FFFFFF) | (ulType << 26));
  };
  for (uint32_t i = 0; i < ulTimed; ++i) put(arTimed[i].ulTime, arTimed[i].usType);
  // These two follow the timed events whatever their time is, so the cycle start stands last
  // although its time is the smallest. The registers left over are then set to 0 so that no event
  // of an earlier phase stays in the table.
  if (bo62) put(ulEnd62, QSMD_EVENT_TYPE_CYCLE_END);
  if (bo63) put(ulEnd63, QSMD_EVENT_TYPE_CYCLE_START);
  while (w < QSMD_NUM_EVENT_REGS) r.write32(QSMD_REG_EVENTS + 4 * w++, 0);
}

namespace {

// An entry that finds the list full is dropped without notice, so anyone adding events must check
// that arEntry is still large enough.
void Add(QSMD_EVENT_LIST& l, uint32_t ulTime, uint16_t usType) {
  if (l.usCount < sizeof l.arEntry / sizeof l.arEntry[0]) l.arEntry[l.usCount++] = {ulTime, usType};
}

// Phase 0 / 1 / 3: the images are cleared and the event table written.
uint32_t SetRegister(QSMD_INSTANCE* prInst, int iCp) {
  QSMD_HAL_STRUCT* h = &prInst->rQSMD_HAL;
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_COM_TIMING& tm = prInst->rConfiguration.rComTiming;
  const RegWindow r = Reg(prInst);
  // Clears what the previous phase used, as the in-use sizes are only replaced by the telegram
  // set-up that follows. A size larger than the RAM itself is not believed and nothing is cleared.
  if (h->ulTxRamInUse <= h->ulTxRamSize) QSMD_Telegram_Clear(prInst, h->prSERC_TX_Ram, h->ulTxRamInUse, 0);
  if (h->ulRxRamInUse <= h->ulRxRamSize) QSMD_Telegram_Clear(prInst, h->prSERC_RX_Ram, h->ulRxRamInUse, 0);
  // Stays false until the receive set-up of phase 0, 1 or 3 has placed its pointers and sets it
  // again.
  p.boTelConfigured = false;
  QSMD_HAL_SwitchBuffer(h, 0);
  QSMD_HAL_IntControl(h, 0, false, true, 0);
  if (p.boUseDMA) QSMD_HAL_SelectDMAInt(h, p.boDMAInt ? 1 : 0);
  r.write32(QSMD_REG_TX_OVERHEAD, iCp == 0 ? 24 : iCp == 1 ? 37 : tm.usTelOverhead);

  const bool boCycClk = (p.usCycClkMode & QSMD_CYCCLK_FLAG_A) != 0;
  // With the flag set, the table is moved back by d: a fixed 50000 before phase 3, the configured
  // master jitter from then on. Otherwise d is 0.
  const uint32_t d = boCycClk ? (iCp < 3 ? 50000 : prInst->rConfiguration.ulMasterJitter) : 0;
  // Event times are given relative to o and are turned into timer values by adding it; the same
  // value is stored as ulTCNT_Offset at the end.
  const uint32_t o = 2900 + d;
  const uint32_t T = iCp < 3 ? p.ulActCycleTime : tm.ulCommCycleTime_S01002;
  // The latest time an event may have, relative to o. With a cycle of 1000000 and d = 0 it is
  // 1000000 - 100 - 2900 = 997000; with d = 50000, o is 52900 and 897000 remains. Signed 64-bit
  // arithmetic keeps a very short cycle from wrapping to a huge limit.
  const int64_t llLatest = int64_t(T) - d - 100 - o;
  const uint32_t ulLatest = llLatest > 0 ? uint32_t(llLatest) : 0;
  QSMD_EVENT_LIST l;
  l.usCount = 0;
  uint32_t ulResult = QSMD_NO_ERROR;
  for (uint16_t k = 0; k < 6; ++k) {
    const uint32_t t = p.aulEventTime[k];
    if (t == QSMD_EVENT_DISABLED) continue;
    // The sign is tested as well, because ulLatest is clamped to 0 and an event at time 0 would
    // otherwise pass in a cycle that has no room. A late event is left out, but the rest of the
    // table is still written and the code is returned at the end.
    if (llLatest < 0 || t > ulLatest) {
      ulResult = QSMD_EVENT_BEYOND_CYCLE;
      continue;
    }
    // The six configurable events take the types 1 to 6, by their place in aulEventTime.
    Add(l, t + o, static_cast<uint16_t>(k + 1));
  }
  Add(l, 100 + d, 7);
  if (iCp < 3) {
    Add(l, 302660 + d, 8);
    // Types 9 and 10 open and close the window of the first port, 11 and 12 that of the second.
    // Before phase 3 the ring delay does not enter, so both ports get the same wide window.
    Add(l, o, 9);
    Add(l, o, 11);
    Add(l, 992900 + d, 10);
    Add(l, 992900 + d, 12);
    // Here the configured time only switches these events on; their places in the cycle are fixed.
    if (p.rHW_Init_Struct.ulQSMD_IPChannelTime != 0) {
      Add(l, o + 650000, 16);
      Add(l, o + 650000, 18);
      Add(l, o + 825000, 20);
      Add(l, o + 825000, 21);
      Add(l, o + 950000, 17);
      Add(l, o + 950000, 19);
    }
  } else {
    const uint32_t t1 = tm.ulATTxStartTimeT1_S01006;
    // The event comes 240 ahead of T1, but not before o: T1 = 1000 gives o + 760, and T1 = 240 or
    // less gives o.
    Add(l, o + (t1 > 240 ? t1 - 240 : 0), 8);
    const uint32_t r1 = p.aulRingDelay[0], r2 = p.aulRingDelay[1];
    // The receive window opens by the shorter of the two ring delays and closes by their sum. On a
    // single line only the delay of the connected port counts, so both values are replaced by it.
    uint32_t rd = r1 < r2 ? r1 : r2, s = r1 + r2;
    if (prInst->usQSMD_Topology == QSMD_TOPOLOGY_LINE_P1) rd = s = r1;
    if (prInst->usQSMD_Topology == QSMD_TOPOLOGY_LINE_P2) rd = s = r2;
    const uint32_t j = tm.ulSyncJitter_S01023 / 2;
    // Half the sync jitter widens the window on both sides. With delays of 5000 and 7000 and a
    // jitter of 1000 it opens at o + 4500 and closes at o + 12500. The subtraction is skipped when
    // the delay does not exceed j, as the unsigned value would wrap.
    const uint32_t ulStart = rd <= j ? o : o + rd - j;
    const uint32_t ulEnd = o + s + j > ulLatest ? ulLatest : o + s + j;
    for (int port = 0; port < 2; ++port) {
      // A port that is not active gets no window events.
      if (!p.aboPortActive[port]) continue;
      Add(l, ulStart, static_cast<uint16_t>(port == 0 ? 9 : 11));
      Add(l, ulEnd, static_cast<uint16_t>(port == 0 ? 10 : 12));
    }
    const auto& nrt = prInst->rConfiguration.rNRT_Channel;
    // A T7 of 0 means there is no NRT channel, and its six events are left out.
    if (nrt.ulEnd_T7_S01017 != 0) {
      Add(l, o + nrt.ulBegin_T6_S01017, 16);
      Add(l, o + nrt.ulBegin_T6_S01017, 18);
      Add(l, o + nrt.ulLatestTransmissionNRT, 20);
      Add(l, o + nrt.ulLatestTransmissionNRT, 21);
      // The closing events are delayed by the ring delay, unlike the opening ones.
      Add(l, o + nrt.ulEnd_T7_S01017 + tm.ulCalcRingDelay, 17);
      Add(l, o + nrt.ulEnd_T7_S01017 + tm.ulCalcRingDelay, 19);
    }
  }
  Add(l, T - 100 + d, QSMD_EVENT_TYPE_CYCLE_END);
  Add(l, d, QSMD_EVENT_TYPE_CYCLE_START);
  // Set from the same o the table was built with, so that the two cannot differ.
  tm.ulTCNT_Offset = o;
  QSMD_Sort_Events(prInst, &l);
  return ulResult;
}

// Run before a new layout is written: a phase may use fewer descriptors than the one before, and
// the old ones behind them would otherwise remain.
void ClearDescriptors(const RegWindow& r) {
  for (uint32_t i = 0; i < QSMD_NUM_DESCRIPTORS; ++i) {
    r.write32(QSMD_REG_TX_DESC + 4 * i, 0);
    r.write32(QSMD_REG_RX_DESC + 4 * i, 0);
  }
  // Receive has no hot-plug stream: its fourth pointer word is reserved.
  for (uint32_t i = 0; i < 4 * QSMD_MAX_TEL; ++i) {
    r.write32(QSMD_REG_TX_RAM_PTR + 4 * i, 0);
    if (i % 4 != 3) r.write32(QSMD_REG_RX_RAM_PTR + 4 * i, 0);
  }
}

// Rounds up to the next multiple of 256; 256 stays and 257 becomes 512.
uint32_t Round256(uint32_t v) { return (v + 255) & ~255u; }
uint32_t Align4(uint32_t v) { return (v + 3) & ~3u; }
// One pointer register serves both ports, P1's offset in the low half and P2's in the high half:
// 0x10 and 0x410 give 0x04100010.
uint32_t BothPorts(uint32_t ulP1, uint32_t ulP2) { return (ulP1 & 0xFFFF) | (ulP2 << 16); }

// Builds the mask of ATs that have to arrive. A null length list means that the first n are all in
// use. The bits are not evenly spaced, hence the table: lengths of 64, 0, 64, 0 give 0x100 | 0x800
// = 0x900.
uint32_t ExpectedAtBits(const uint16_t* pusLength, uint16_t n) {
  static constexpr uint32_t kAtBit[QSMD_MAX_TEL] = {0x100, 0x400, 0x800, 0x1000};
  uint32_t m = 0;
  for (uint16_t t = 0; t < n && t < QSMD_MAX_TEL; ++t)
    if (pusLength == nullptr || pusLength[t] != 0) m |= kAtBit[t];
  return m;
}

// Keeps the telegram count between 1 and QSMD_MAX_TEL, so the loops and the "last telegram" tests
// of phase 1 always have one to work on.
uint16_t NumTelCP12(const QSMD_INSTANCE* prInst) {
  const uint16_t n = prInst->rPriv.usNumTelCP12;
  return n == 0 ? 1 : n > QSMD_MAX_TEL ? QSMD_MAX_TEL : n;
}

// Phases 3 and 4: a telegram's service-channel part ends here (MDT0
// starts with the 8-byte hot-plug field, which is no part of it).
uint16_t SvcEnd(uint16_t usLength, uint16_t usRT, uint16_t usFirst) {
  // An unused telegram must give 0, not usFirst, because callers compute length minus end and that
  // would go negative. For a telegram in use, a length of 100 with 60 real-time bytes ends the
  // service part at 40; when there are only real-time bytes the result is usFirst.
  if (usLength == 0) return 0;
  const uint16_t e = usRT < usLength ? static_cast<uint16_t>(usLength - usRT) : 0;
  return e < usFirst ? usFirst : e;
}

// The ends are byte offsets within a telegram, the pointers byte offsets within the transmit
// image. Converting a place in a telegram to one in the image needs both.
struct Cp3Layout {
  uint16_t ausMdtSvcEnd[QSMD_MAX_TEL];
  uint16_t ausAtSvcEnd[QSMD_MAX_TEL];
  uint32_t aulSvcPtr[QSMD_MAX_TEL];
  uint32_t aulRtPtr[QSMD_MAX_TEL];
};

}  // namespace

uint32_t QSMD_Set_Register_P0(QSMD_INSTANCE* prInst) {
  // Every slave's service channel starts afresh with phase 0.
  for (uint16_t s = 0; s < QSMD_MAX_SLAVES; ++s) QSMD_ResetSVCH(prInst, s, nullptr);
  return SetRegister(prInst, 0);
}
uint32_t QSMD_Set_Register_P1(QSMD_INSTANCE* prInst) { return SetRegister(prInst, 1); }
uint32_t QSMD_Set_Register_P3(QSMD_INSTANCE* prInst) {
  // Telegram errors are counted from the start of phase 3.
  prInst->usTelErrorCount = 0;
  prInst->rPriv.usLossCount = 0;
  return SetRegister(prInst, 3);
}

// ---- Phase 0 ------------------------------------------------------------------

uint32_t QSMD_Config_TX_Tel_P0(QSMD_INSTANCE* prInst) {
  QSMD_HAL_STRUCT* h = &prInst->rQSMD_HAL;
  QSMD_PRIV& p = prInst->rPriv;
  const RegWindow r = Reg(prInst);
  uint8_t* tx = h->prSERC_TX_Ram;
  ClearDescriptors(r);
  QSMD_Telegram_Clear(prInst, tx, kCp0TxInUse, 0);
  // The first version byte is the low one: bytes 0x34 and 0x12 give 0x1234.
  const uint16_t usVersion = static_cast<uint16_t>(p.aucComVersion[0] | (p.aucComVersion[1] << 8));
  // Per port: MDT0 (40 bytes) then AT0 (1024), the AT's first word telling
  // the slaves which port it left by.
  for (uint32_t ulPort = 0; ulPort < 2; ++ulPort) {
    // Each port needs an image of its own only because the first AT word differs between them;
    // from phase 1 on both ports send from the same place.
    uint8_t* img = tx + ulPort * kCp0PortImage;
    Put16(img, usVersion);
    QSMD_Telegram_Clear(prInst, img + kCp0MdtBytes, kCp0AtBytes, 0xFFFF);
    Put16(img + kCp0MdtBytes, static_cast<uint16_t>(ulPort == 0 ? 0x0001 : 0x8001));
  }
  // Descriptors take the offset of the last byte, not the length, hence the minus one.
  QSMD_HAL_SetTxDescriptor(h, 0, kCp0MdtBytes - 1, 0, 0, 0, 2);
  QSMD_HAL_SetTxDescriptor(h, 1, kCp0AtBytes - 1, 0, 1, 0, 6);
  QSMD_HAL_SetTxRamPointer(h, 0, 0, BothPorts(0, kCp0PortImage));
  h->ulTxRamInUse = kCp0TxInUse;
  // Drops the pointers of an earlier, larger layout; only telegram 0 exists in this phase.
  for (uint16_t t = 0; t < QSMD_MAX_TEL; ++t) {
    p.pulSERC3_MDT_Data[t] = p.pulSERC3_AT_Data[t] = nullptr;
    p.usSERC3_MDT_Length[t] = p.usSERC3_AT_Length[t] = 0;
  }
  p.pulSERC3_MDT_Data[0] = reinterpret_cast<uint32_t*>(tx);
  p.pulSERC3_AT_Data[0] = reinterpret_cast<uint32_t*>(tx + kCp0MdtBytes);
  p.usSERC3_MDT_Length[0] = kCp0MdtBytes;
  p.usSERC3_AT_Length[0] = kCp0AtBytes;
  // All positions start out as answering on P1. The receive set-ups of phases 1 and 3 choose the
  // port's copy by these flags.
  std::memset(p.aucRxOnP1, 1, sizeof p.aucRxOnP1);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_Config_RX_Tel_P0(QSMD_INSTANCE* prInst) {
  QSMD_HAL_STRUCT* h = &prInst->rQSMD_HAL;
  QSMD_PRIV& p = prInst->rPriv;
  QSMD_HAL_SetRxDescriptor(h, 0, 0, 0, 1, 2);
  QSMD_HAL_SetRxDescriptor(h, 1, kCp0AtBytes - 1, 0, 1, 7);
  // The AT as received on P2 is stored directly behind the one from P1.
  QSMD_HAL_SetRxRamPointer(h, 0, 0, BothPorts(0, kCp0AtBytes));
  h->ulRxRamInUse = 2 * kCp0AtBytes;
  QSMD_Telegram_Clear(prInst, h->prSERC_RX_Ram, h->ulRxRamInUse, 0);
  for (uint16_t t = 0; t < QSMD_MAX_TEL; ++t) p.pusSERC3_Rx_AT_RTData[t] = nullptr;
  p.pusSERC3_Rx_AT_RTData[0] = reinterpret_cast<uint16_t*>(h->prSERC_RX_Ram);
  p.ausAT_RxOffset[0] = 0;
  p.usAT_RxTotal = kCp0AtBytes;
  p.ulExpTelStatus = ExpectedAtBits(nullptr, 1);
  // Set last, when the pointers and the expected telegrams are in place.
  p.boTelConfigured = true;
  return QSMD_NO_ERROR;
}

// ---- Phases 1 and 2 ---------------------------------------------------------

uint32_t QSMD_Config_TX_Tel_P1(QSMD_INSTANCE* prInst) {
  QSMD_HAL_STRUCT* h = &prInst->rQSMD_HAL;
  QSMD_PRIV& p = prInst->rPriv;
  const RegWindow r = Reg(prInst);
  uint8_t* tx = h->prSERC_TX_Ram;
  const uint16_t n = NumTelCP12(prInst);
  ClearDescriptors(r);
  // Each telegram takes two descriptors, one for its service-channel part and one for the device
  // part behind it. All MDTs come before all ATs, and d runs on through both loops.
  uint16_t d = 0;
  for (uint16_t t = 0; t < n; ++t) {
    QSMD_HAL_SetTxDescriptor(h, d++, kCp1SvcBytes - 1, t, 0, 0, 1);
    QSMD_HAL_SetTxDescriptor(h, d++, kCp1TelBytes - 1, t, 0, 0, 2);
  }
  for (uint16_t t = 0; t < n; ++t) {
    QSMD_HAL_SetTxDescriptor(h, d++, kCp1SvcBytes - 1, t, 1, 1, 1);
    // The second value is also an offset within the telegram, so it covers the whole length. The
    // last AT carries 6 in place of 2, like the single AT of phase 0.
    QSMD_HAL_SetTxDescriptor(h, d++, kCp1TelBytes - 1, t, 1, 1, t + 1 == n ? 6 : 2);
  }
  const uint32_t ulDev = kCp1SvcBytes * n;  // device-control areas follow all service areas
  for (uint16_t t = 0; t < n; ++t) {
    // Pointer 0 leads to the device areas and pointer 2 to the service areas; in phase 3 the same
    // two streams carry the real-time and service parts.
    QSMD_HAL_SetTxRamPointer(h, t, 0, BothPorts(ulDev + kCp1DevBytes * t, ulDev + kCp1DevBytes * t));
    QSMD_HAL_SetTxRamPointer(h, t, 2, BothPorts(kCp1SvcBytes * t, kCp1SvcBytes * t));
  }
  h->ulTxRamInUse = Round256(kCp1TelBytes * n);
  QSMD_Telegram_Clear(prInst, tx, h->ulTxRamInUse, 0);
  for (uint16_t t = 0; t < QSMD_MAX_TEL; ++t) {
    p.pulSERC3_MDT_Data[t] = t < n ? reinterpret_cast<uint32_t*>(tx + kCp1SvcBytes * t) : nullptr;
    p.pulSERC3_AT_Data[t] = nullptr;
    p.usSERC3_MDT_Length[t] = p.usSERC3_AT_Length[t] = t < n ? kCp1TelBytes : 0;
  }
  const uint16_t usSlaves = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < usSlaves; ++s) {
    // Fields are assigned by topology position, not by configuration index. A slave whose position
    // lies beyond the telegrams in use gets null pointers, which users of them have to test for.
    const uint16_t pos = prInst->rQSMD_DeviceList.ausTopologyPosition[s];
    if (pos >= kCp1PositionsPerTel * n) {
      p.parSVC_Mdt[s] = p.parC_DEV[s] = nullptr;
      continue;
    }
    // Six service bytes and four device-control bytes per position: position 10 has its service
    // field at byte 60 and its control word at ulDev + 40.
    p.parSVC_Mdt[s] = reinterpret_cast<uint16_t*>(tx + 6 * pos);
    p.parC_DEV[s] = reinterpret_cast<uint16_t*>(tx + ulDev + 4 * pos);
    p.arSVC[s].usFieldOffset = static_cast<uint16_t>(6 * pos);
    *p.parSVC_Mdt[s] = 1;
  }
  return QSMD_NO_ERROR;
}

uint32_t QSMD_Config_RX_Tel_P1(QSMD_INSTANCE* prInst) {
  QSMD_HAL_STRUCT* h = &prInst->rQSMD_HAL;
  QSMD_PRIV& p = prInst->rPriv;
  uint8_t* rx = h->prSERC_RX_Ram;
  const uint16_t n = NumTelCP12(prInst);
  const uint32_t ulDev = kCp1SvcBytes * n;
  // The P2 copy begins after the complete P1 copy, with the same inner layout, so adding ulP2
  // leads from one to the other.
  const uint32_t ulP2 = kCp1TelBytes * n;
  for (uint16_t t = 0; t < n; ++t) {
    // Receive needs four descriptors per telegram, because the first and the last byte of both
    // parts are given, while transmit gives only the last.
    const uint16_t d = static_cast<uint16_t>(4 * t);
    QSMD_HAL_SetRxDescriptor(h, d, 0, t, 1, 0);
    QSMD_HAL_SetRxDescriptor(h, d + 1, kCp1SvcBytes - 1, t, 1, 1);
    QSMD_HAL_SetRxDescriptor(h, d + 2, kCp1SvcBytes, t, 1, 2);
    QSMD_HAL_SetRxDescriptor(h, d + 3, kCp1TelBytes - 1, t, 1, t + 1 == n ? 7 : 3);
    QSMD_HAL_SetRxRamPointer(h, t, 0, BothPorts(ulDev + kCp1DevBytes * t, ulP2 + ulDev + kCp1DevBytes * t));
    QSMD_HAL_SetRxRamPointer(h, t, 2, BothPorts(kCp1SvcBytes * t, ulP2 + kCp1SvcBytes * t));
  }
  h->ulRxRamInUse = Round256(2 * ulP2);
  QSMD_Telegram_Clear(prInst, rx, h->ulRxRamInUse, 0);
  for (uint16_t t = 0; t < QSMD_MAX_TEL; ++t) {
    p.pusSERC3_Rx_AT_RTData[t] = t < n ? reinterpret_cast<uint16_t*>(rx + kCp1SvcBytes * t) : nullptr;
    p.ausAT_RxOffset[t] = static_cast<uint16_t>(t < n ? kCp1SvcBytes * t : 0);
  }
  p.usAT_RxTotal = static_cast<uint16_t>(ulP2);
  const uint16_t usSlaves = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < usSlaves; ++s) {
    const uint16_t pos = prInst->rQSMD_DeviceList.ausTopologyPosition[s];
    if (pos >= kCp1PositionsPerTel * n) {
      p.parS_DEV[0][s] = p.parS_DEV[1][s] = p.parActiveS_DEV[s] = p.parSVC_At[s] = nullptr;
      continue;
    }
    // Both ports' status words are kept, and the active pointer is set to the one on the side
    // where the slave answers.
    p.parS_DEV[0][s] = reinterpret_cast<uint16_t*>(rx + ulDev + 4 * pos);
    p.parS_DEV[1][s] = reinterpret_cast<uint16_t*>(rx + ulP2 + ulDev + 4 * pos);
    p.parActiveS_DEV[s] = p.parS_DEV[p.aucRxOnP1[pos] ? 0 : 1][s];
    // The service field is read where the slave's telegrams come back:
    // P2's copy for a line on P2 and a double line's P2 side.
    p.parSVC_At[s] = reinterpret_cast<uint16_t*>(rx + (p.aucRxOnP1[pos] ? 0 : ulP2) + 6 * pos);
  }
  p.ulExpTelStatus = ExpectedAtBits(nullptr, n);
  p.boTelConfigured = true;
  return QSMD_NO_ERROR;
}

uint32_t QSMD_Config_TX_Tel_P2(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  // The telegram layout of phase 1 stays in use; only the service-channel limits and the DMA range
  // are set here.
  QSMD_SVCSetLimits(prInst, p.rHW_Init_Struct.ulQSMD_CycleTimeP0_P2, 2);
  if (p.boUseDMA && prInst->prTelBuffer != nullptr) {
    // The service-channel fields go out by DMA: from byte 8, 6 bytes per
    // slave less the last 2.
    const uint32_t ulBytes = 6u * NumConfigSlaves(prInst);
    p.ulDMATxLocal = TxLocal(prInst) + 8;
    // Rounded up to whole words: 4 slaves give 24 bytes, less 2 is 22, so 6 words. The test keeps
    // the subtraction from wrapping when no slave is configured.
    p.ulDMATxWords = ulBytes > 2 ? (ulBytes - 2 + 3) / 4 : 0;
    p.pucDMATxHost = prInst->prTelBuffer + 8;
  }
  return QSMD_NO_ERROR;
}

uint32_t QSMD_Config_RX_Tel_P2(QSMD_INSTANCE* prInst) {
  QSMD_PRIV& p = prInst->rPriv;
  // The receive layout of phase 1 remains; each slave's service container is only put back to its
  // starting values.
  const uint16_t n = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < n; ++s) {
    QSMD_SVC_CONTAINER& c = p.arSVC[s];
    c.usControl = 0x81;
    c.usStatus = 1;
    c.ausTransfer[0] = c.ausTransfer[1] = 0;
  }
  return QSMD_NO_ERROR;
}

// ---- Phases 3 and 4 ---------------------------------------------------------

namespace {

// Derives the transmit image from the telegram lengths alone. Transmit and receive set-up both
// call it, so the timing values must not change between the two or their pointers would disagree.
void Cp3Compute(const QSMD_INSTANCE* prInst, Cp3Layout& l) {
  const QSMD_COM_TIMING& tm = prInst->rConfiguration.rComTiming;
  for (uint16_t t = 0; t < QSMD_MAX_TEL; ++t) {
    l.ausMdtSvcEnd[t] = SvcEnd(tm.usMDT_Length_S01010[t], tm.usMDT_RTLength[t], t == 0 ? kHotPlugBytes : 0);
    l.ausAtSvcEnd[t] = SvcEnd(tm.usAT_Length_S01012[t], tm.usAT_RTLength[t], 0);
  }
  // Service-channel parts of the MDTs first, then per telegram number the
  // MDT's real-time part directly followed by the AT's: they share one
  // stream in descriptor order.
  uint32_t off = kCp3ImageStart;
  for (uint16_t t = 0; t < QSMD_MAX_TEL; ++t) {
    const uint16_t usFirst = t == 0 ? kHotPlugBytes : 0;
    l.aulSvcPtr[t] = off;
    // The hot-plug field has its own place in front of the image, so its bytes are taken off for
    // MDT0. An end of 40 there needs 32 bytes of image.
    if (tm.usMDT_Length_S01010[t] != 0) off += Align4(l.ausMdtSvcEnd[t] - usFirst);
  }
  for (uint16_t t = 0; t < QSMD_MAX_TEL; ++t) {
    l.aulRtPtr[t] = off;
    // Only the end of the pair is aligned. An MDT real-time part of 60 bytes and an AT part of 50
    // take 110 bytes, rounded to 112, with the AT part starting at byte 60.
    off += tm.usMDT_Length_S01010[t] - l.ausMdtSvcEnd[t];
    off += tm.usAT_Length_S01012[t] - l.ausAtSvcEnd[t];
    off = Align4(off);
  }
}

// Repeats the last step of Cp3Compute for the last telegram number, as the layout does not keep
// the end itself.
uint32_t Cp3End(const QSMD_INSTANCE* prInst, const Cp3Layout& l) {
  const QSMD_COM_TIMING& tm = prInst->rConfiguration.rComTiming;
  const uint16_t t = QSMD_MAX_TEL - 1;
  return Align4(l.aulRtPtr[t] + tm.usMDT_Length_S01010[t] - l.ausMdtSvcEnd[t] + tm.usAT_Length_S01012[t] -
                l.ausAtSvcEnd[t]);
}

// A place of usBytes (telegram in bits 12..15, byte offset in bits
// 0..11) in the MDT's image; null when it does not lie wholly inside the
// telegram's real-time part, so the cycle never copies past a telegram.
uint16_t* MdtPlace(QSMD_INSTANCE* prInst, const Cp3Layout& l, uint8_t* tx, uint16_t usTel, uint16_t usOff,
                   uint16_t usBytes = 2) {
  const QSMD_COM_TIMING& tm = prInst->rConfiguration.rComTiming;
  // Even an empty connection has its control word written, so at least 2 bytes must fit.
  if (usBytes < 2) usBytes = 2;
  if (usTel >= QSMD_MAX_TEL || usOff < l.ausMdtSvcEnd[usTel] || usOff + usBytes > tm.usMDT_Length_S01010[usTel])
    return nullptr;
  // The image holds the real-time part without what precedes it. With a service end of 40 and the
  // part at image offset 200, telegram offset 44 is found at 204.
  return reinterpret_cast<uint16_t*>(tx + l.aulRtPtr[usTel] + (usOff - l.ausMdtSvcEnd[usTel]));
}

// With DMA the processor works on the host buffer instead of the transmit RAM; offsets are the
// same in both.
uint8_t* TxBase(QSMD_INSTANCE* prInst) {
  return prInst->rPriv.boUseDMA && prInst->prTelBuffer != nullptr ? prInst->prTelBuffer
                                                                  : prInst->rQSMD_HAL.prSERC_TX_Ram;
}
uint8_t* RxBase(QSMD_INSTANCE* prInst) {
  return prInst->rPriv.boUseDMA && prInst->prTelBuffer != nullptr
             ? prInst->prTelBuffer + QSMD_TEL_BUFFER_RX_OFFSET
             : prInst->rQSMD_HAL.prSERC_RX_Ram;
}

}  // namespace

uint32_t QSMD_Config_TX_Tel_P3(QSMD_INSTANCE* prInst) {
  // Lengths, RAM size and descriptor count are checked before any register or image is touched, so
  // a failed set-up leaves the previous layout standing. It must run before QSMD_Config_RX_Tel_P3,
  // which uses the AT transmit pointers set here.
  QSMD_HAL_STRUCT* h = &prInst->rQSMD_HAL;
  QSMD_PRIV& p = prInst->rPriv;
  const QSMD_COM_TIMING& tm = prInst->rConfiguration.rComTiming;
  for (uint16_t t = 0; t < QSMD_MAX_TEL; ++t) {
    const uint16_t m = tm.usMDT_Length_S01010[t], a = tm.usAT_Length_S01012[t];
    // A length of 0 means the telegram is not used and is allowed; any other has to lie within the
    // limits.
    if (m != 0 && (m < QSMD_MIN_TEL_LENGTH || m > QSMD_MAX_TEL_LENGTH)) return QSMD_INVALID_MDT_LENGTH;
    if (a != 0 && (a < QSMD_MIN_TEL_LENGTH || a > QSMD_MAX_TEL_LENGTH)) return QSMD_INVALID_AT_LENGTH;
  }
  Cp3Layout l;
  Cp3Compute(prInst, l);
  const uint32_t ulEnd = Cp3End(prInst, l);
  if (Round256(ulEnd) > h->ulTxRamSize) return QSMD_TX_RAM_EXHAUSTED;

  // Descriptors: the hot-plug field, then every MDT, then every AT.
  uint32_t aulDesc[QSMD_NUM_DESCRIPTORS + 8];
  uint32_t n = 0;
  auto desc = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
    // Packs last byte, telegram number, AT flag and two control fields into one word: 99, 1, 1, 0,
    // 2 give 0x40410063. The count goes on past the end of the array without storing, so the check
    // below still sees the true number.
    if (n < sizeof aulDesc / sizeof aulDesc[0]) aulDesc[n] = a + (b << 16) + (c << 22) + (d << 27) + (e << 29);
    ++n;
  };
  desc(kHotPlugBytes - 1, 0, 0, 0, 5);
  // The last AT in use has to be known beforehand, because its final descriptor differs. It need
  // not be the highest telegram number.
  int iLastAt = -1;
  for (uint16_t t = 0; t < QSMD_MAX_TEL; ++t)
    if (tm.usAT_Length_S01012[t] != 0) iLastAt = t;
  for (uint16_t t = 0; t < QSMD_MAX_TEL; ++t) {
    const uint16_t len = tm.usMDT_Length_S01010[t];
    if (len == 0) continue;
    const uint16_t e = l.ausMdtSvcEnd[t];
    // For MDT0 an end equal to the hot-plug bytes means there is no service part, as that field
    // already has its own descriptor.
    const bool boRt = e < len, boSvc = e > (t == 0 ? kHotPlugBytes : 0);
    if (boSvc) desc(e - 1u, t, 0, 0, boRt ? 1 : 0);
    if (boRt) desc(len - 1u, t, 0, 0, 2);
  }
  for (uint16_t t = 0; t < QSMD_MAX_TEL; ++t) {
    const uint16_t len = tm.usAT_Length_S01012[t];
    if (len == 0) continue;
    const uint16_t e = l.ausAtSvcEnd[t];
    const bool boRt = e < len, boLast = t == iLastAt;
    // If the last AT has no real-time part, its service descriptor is also the final one and
    // carries 4; otherwise the end is marked on the real-time descriptor with 6.
    if (e > 0) desc(e - 1u, t, 1, 1, boRt ? 1 : (boLast ? 4 : 0));
    if (boRt) desc(len - 1u, t, 1, 0, boLast ? 6 : 2);
  }
  if (n > QSMD_NUM_DESCRIPTORS) return QSMD_SYSTEM_ERROR;
  const RegWindow r = Reg(prInst);
  ClearDescriptors(r);
  for (uint32_t i = 0; i < n; ++i) r.write32(QSMD_REG_TX_DESC + 4 * i, aulDesc[i]);
  for (uint16_t t = 0; t < QSMD_MAX_TEL; ++t) {
    QSMD_HAL_SetTxRamPointer(h, t, 0, BothPorts(l.aulRtPtr[t], l.aulRtPtr[t]));
    QSMD_HAL_SetTxRamPointer(h, t, 2, BothPorts(l.aulSvcPtr[t], l.aulSvcPtr[t]));
  }
  // Each port has its own copy of the hot-plug field, one behind the other at the start of the
  // RAM.
  QSMD_HAL_SetTxRamPointer(h, 0, 3, BothPorts(0, kHotPlugBytes));
  h->ulTxRamInUse = Round256(ulEnd);

  uint8_t* tx = TxBase(prInst);
  QSMD_Telegram_Clear(prInst, h->prSERC_TX_Ram, ulEnd, 0);
  if (tx != h->prSERC_TX_Ram) QSMD_Telegram_Clear(prInst, tx, ulEnd, 0);
  p.ulHPFieldCycle = 0;
  // The field is written to both images because the DMA range starts at kCp3ImageStart and does
  // not carry it to the transmit RAM. Without DMA both are the same memory.
  for (uint8_t* img : {h->prSERC_TX_Ram, tx}) WriteHotPlugField(prInst, img, QSMD_HP_CODE_T6);
  for (uint16_t t = 0; t < QSMD_MAX_TEL; ++t) {
    p.usSERC3_MDT_Length[t] = tm.usMDT_Length_S01010[t];
    p.usSERC3_AT_Length[t] = tm.usAT_Length_S01012[t];
    p.pulSERC3_MDT_Data[t] = reinterpret_cast<uint32_t*>(tx + l.aulSvcPtr[t]);
    p.pucSERC3_MDT_RTData[t] = tx + l.aulRtPtr[t];
    p.apucMDT_SVC[t] = tx + l.aulSvcPtr[t];
    // The AT's real-time part follows that of the MDT with the same number without a gap.
    p.apucAT_TxRT[t] = tx + l.aulRtPtr[t] + (tm.usMDT_Length_S01010[t] - l.ausMdtSvcEnd[t]);
    p.pucSERC3_AT_RTData[t] = p.apucAT_TxRT[t];
    p.pulSERC3_AT_Data[t] = nullptr;
  }
  // Where the master's connections and each slave's words go.
  const QSMD_CONN_LISTS& cl = prInst->rConnLists;
  for (uint32_t k = 0; k < cl.ulNumMDTConn; ++k)
    p.arMDTInternalStruct[k].pusConnTxRamBuff0 =
        MdtPlace(prInst, l, tx, cl.arMDTConn[k].usTelegram, cl.arMDTConn[k].usOffset, cl.arMDTConn[k].usLength);
  const uint16_t usSlaves = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < usSlaves; ++s) {
    const QSMD_SLAVE_CONFIG& sc = prInst->rConfiguration.arSlaveConfig[s];
    p.parC_DEV[s] = MdtPlace(prInst, l, tx, sc.usOffsetC_DEV >> 12, sc.usOffsetC_DEV & 0xFFF);
    // The service field must lie with all 6 bytes in the service part. The hot-plug bytes are
    // subtracted, so offset 14 in MDT0 is byte 6 of the image part.
    const uint16_t usTel = (sc.usOffsetSVC_MDT >> 12) & 3, usOff = sc.usOffsetSVC_MDT & 0xFFF;
    const uint16_t usFirst = usTel == 0 ? kHotPlugBytes : 0;
    p.parSVC_Mdt[s] = usOff >= usFirst && usOff + 6 <= l.ausMdtSvcEnd[usTel]
                          ? reinterpret_cast<uint16_t*>(p.apucMDT_SVC[usTel] + (usOff - usFirst))
                          : nullptr;
    QSMD_SVC_CONTAINER& c = p.arSVC[s];
    c.boHardware = false;
    c.usFieldOffset = static_cast<uint16_t>(6 * s + kCp3ImageStart);
    c.usControl |= 0x80;
    // Bit 0 saved from phase 2 is put back after the image was cleared, so the slave does not see
    // it change through the new layout.
    if (p.parSVC_Mdt[s] != nullptr) *p.parSVC_Mdt[s] = p.usMDT_SVCControl2[s] & 0x1;
  }
  // This set-up may run before the phase number is raised, so at least 3 is passed.
  QSMD_SVCSetLimits(prInst, tm.ulCommCycleTime_S01002, prInst->sQSMD_Phase < 3 ? 3 : prInst->sQSMD_Phase);
  if (p.rHW_Init_Struct.boHotPlug) {
    const uint32_t tScyc = tm.ulCommCycleTime_S01002 != 0 ? tm.ulCommCycleTime_S01002 : 1;
    // The number of cycles that fill 2000000: 8 at a cycle of 250000. From 1000000 to 2000000 it
    // is 2, and 1 above that. A cycle time of 0 was replaced by 1 to keep the divisions valid.
    p.usHPCycles = static_cast<uint16_t>(tScyc < 1000000 ? 2000000 / tScyc : tScyc <= 2000000 ? 2 : 1);
    // 100 cycles at 1000000; beyond 2000000 the count stays at 50 however long the cycle is.
    p.usHPCycles100ms = static_cast<uint16_t>(tScyc > 2000000 ? 50 : 100000000 / tScyc);
  }
  if (p.boUseDMA && prInst->prTelBuffer != nullptr) {
    // Local and host address start at the same image offset, so the pointers into the host buffer
    // match what is sent.
    p.ulDMATxLocal = TxLocal(prInst) + kCp3ImageStart;
    p.ulDMATxWords = (ulEnd - kCp3ImageStart) / 4;
    p.pucDMATxHost = prInst->prTelBuffer + kCp3ImageStart;
  }
  return QSMD_NO_ERROR;
}

uint32_t QSMD_Config_RX_Tel_P3(QSMD_INSTANCE* prInst) {
  QSMD_HAL_STRUCT* h = &prInst->rQSMD_HAL;
  QSMD_PRIV& p = prInst->rPriv;
  const QSMD_COM_TIMING& tm = prInst->rConfiguration.rComTiming;
  int iLastAt = -1;
  uint32_t ulTotal = 0;
  for (uint16_t t = 0; t < QSMD_MAX_TEL; ++t) {
    // Received ATs are stored whole, each rounded up to 4 bytes. Lengths of 50 and 100 lie at 0
    // and 52, the total is 152, and P2's copies follow at 152 and 204.
    p.ausAT_RxOffset[t] = static_cast<uint16_t>(ulTotal);
    if (tm.usAT_Length_S01012[t] != 0) iLastAt = t;
    ulTotal += Align4(tm.usAT_Length_S01012[t]);
  }
  if (Round256(2 * ulTotal) > h->ulRxRamSize) return QSMD_RX_RAM_EXHAUSTED;
  uint16_t d = 0;
  for (uint16_t t = 0; t < QSMD_MAX_TEL; ++t) {
    const uint16_t len = tm.usAT_Length_S01012[t];
    QSMD_HAL_SetRxRamPointer(h, t, 0, len ? BothPorts(p.ausAT_RxOffset[t], ulTotal + p.ausAT_RxOffset[t]) : 0);
    if (len == 0) continue;
    // Two descriptors per AT give its first and last byte; the last AT in use carries 7 in place
    // of 3.
    QSMD_HAL_SetRxDescriptor(h, d++, 0, t, 1, 2);
    QSMD_HAL_SetRxDescriptor(h, d++, len - 1u, t, 1, t == iLastAt ? 7 : 3);
  }
  p.usAT_RxTotal = static_cast<uint16_t>(ulTotal);
  h->ulRxRamInUse = Round256(2 * ulTotal);
  QSMD_Telegram_Clear(prInst, h->prSERC_RX_Ram, h->ulRxRamInUse, 0);
  uint8_t* rx = RxBase(prInst);
  if (rx != h->prSERC_RX_Ram) QSMD_Telegram_Clear(prInst, rx, 2 * ulTotal, 0);
  auto at = [&](uint16_t usPlace, int iPort, uint16_t usBytes = 2) -> uint16_t* {
    // Unlike in the transmit image, a telegram offset applies directly here, since nothing is
    // split off. A place that does not fit wholly into the AT, or lies in an unused one, gives
    // null.
    const uint16_t usTel = (usPlace >> 12) & 3, usOff = usPlace & 0xFFF;
    if (usOff + (usBytes < 2 ? 2 : usBytes) > tm.usAT_Length_S01012[usTel]) return nullptr;
    return reinterpret_cast<uint16_t*>(rx + (iPort ? ulTotal : 0) + p.ausAT_RxOffset[usTel] + usOff);
  };
  for (uint16_t t = 0; t < QSMD_MAX_TEL; ++t)
    p.pusSERC3_Rx_AT_RTData[t] = tm.usAT_Length_S01012[t] ? reinterpret_cast<uint16_t*>(rx + p.ausAT_RxOffset[t]) : nullptr;
  Cp3Layout l;
  Cp3Compute(prInst, l);
  const QSMD_CONN_LISTS& cl = prInst->rConnLists;
  for (uint32_t k = 0; k < cl.ulNumATConn; ++k) {
    const QSMD_AT_CONN_ENTRY& e = cl.arATConn[k];
    const uint16_t usPlace = static_cast<uint16_t>((e.usTelegram << 12) | e.usOffset);
    QSMD_AT_INTERNAL& a = p.arATInternalStruct[k];
    a.pusConnRxRamP1 = at(usPlace, 0, e.usLength);
    a.pusConnRxRamP2 = at(usPlace, 1, e.usLength);
    const uint16_t pos = prInst->rQSMD_DeviceList.ausTopologyPosition[e.usSlaveIndex % QSMD_MAX_SLAVES];
    // The active pointer follows the side the producing slave answers on; the copies of both ports
    // stay available for the cross copy.
    a.pusActivePort = p.aucRxOnP1[pos % QSMD_MAX_SLAVES] ? a.pusConnRxRamP1 : a.pusConnRxRamP2;
    const uint16_t t = e.usTelegram & 3;
    // Where the master would write this connection into its own AT. It must lie wholly in the
    // real-time part; otherwise it is null and QSMD_CrossCopyConfig skips the connection.
    a.pusConnTxRam = e.usOffset >= l.ausAtSvcEnd[t] && e.usOffset + (e.usLength < 2 ? 2 : e.usLength) <= tm.usAT_Length_S01012[t]
                         ? reinterpret_cast<uint16_t*>(p.apucAT_TxRT[t] + (e.usOffset - l.ausAtSvcEnd[t]))
                         : nullptr;
  }
  const uint16_t usSlaves = NumConfigSlaves(prInst);
  for (uint16_t s = 0; s < usSlaves; ++s) {
    const QSMD_SLAVE_CONFIG& sc = prInst->rConfiguration.arSlaveConfig[s];
    const uint16_t pos = prInst->rQSMD_DeviceList.ausTopologyPosition[s];
    p.parS_DEV[0][s] = at(sc.usOffsetS_DEV, 0);
    p.parS_DEV[1][s] = at(sc.usOffsetS_DEV, 1);
    const int iPort = p.aucRxOnP1[pos % QSMD_MAX_SLAVES] ? 0 : 1;
    p.parActiveS_DEV[s] = p.parS_DEV[iPort][s];
    // The service field is read on the side the slave answers on; the
    // ring's records keep its P1 copy for a later line break.
    p.parSVC_At[s] = at(sc.usOffsetSVC_AT, iPort);
    p.rRing.apusSvcAtP1[s] = at(sc.usOffsetSVC_AT, 0);
    p.rRing.apusSvcAt[s] = p.parSVC_At[s];
  }
  // ATs with length 0 are left out of the mask, so their absence is not taken for a lost telegram.
  p.ulExpTelStatus = ExpectedAtBits(tm.usAT_Length_S01012, QSMD_MAX_TEL);
  p.boTelConfigured = true;
  return QSMD_NO_ERROR;
}
