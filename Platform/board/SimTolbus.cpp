/*
 * Simulates a field bus block with several channels: its memory windows, its cyclic slots, its
 * single service telegrams and its touch-probe counters. read and write find the window through
 * locate; writes that start something go on to writeControl, exchange, startService or
 * messInWrite. advanceTo moves the block's time and then runs terminals, bus cycles, probe lines
 * and due services in that order. sercosCycle and cycleStarted tie the bus and the counters to the
 * starts of the Sercos cycle. Fault bits are worked out from the control words at each query and
 * not stored.
 */
#include "SimTolbus.h"

#include <cstdio>
#include <cstring>


// In the address words 0 selects no terminal, since a slot or request with address 0 finds none.
// They name no channel: terminals with the same address on different channels are all affected.
uint32_t g_ulSimTolbusMuteAddress = 0;
uint32_t g_ulSimTolbusHang = 0;
uint32_t g_ulSimTolbusBusError = 0;
uint32_t g_ulSimTolbusErrorAddress = 0;
uint32_t g_ulSimTolbusErrorBits = 0;
uint32_t g_ulSimTolbusInAddress = 0;
uint32_t g_ulSimTolbusIn = 0;
uint32_t g_ulSimTolbusOutAddress = 0;
uint32_t g_ulSimTolbusOverload = 0;
uint32_t g_ulSimTolbusOpenload = 0;
uint32_t g_ulSimTolbusLoseCycles = 0;
uint32_t g_ulSimTolbusEncPowerFail = 0;

namespace {

// The output faults a digital terminal flags: an overload only on an
// output switched on, an open load on any.
uint16_t outputFaults(const SimTolbusTerminal& t) {
  if (g_ulSimTolbusOutAddress == 0 || t.settings().address != g_ulSimTolbusOutAddress ||
      t.settings().kind == SimTolbusTerminal::Kind::Encoder)
    return 0;
  // With outputs 0x0003, overload 0x0006 and open load 0x0100 the faults are 0x0102: output 2 is
  // off and cannot be overloaded.
  return static_cast<uint16_t>((g_ulSimTolbusOverload & t.dio().outputs) | g_ulSimTolbusOpenload);
}

bool overloaded(const SimTolbusTerminal& t) {
  // The first test makes sure that the fault words are meant for this terminal, the second leaves
  // out a fault that is an open load only.
  return outputFaults(t) != 0 && (g_ulSimTolbusOverload & t.dio().outputs) != 0;
}

// Low byte first and byte by byte, so neither the host's byte order nor the alignment of p
// matters: 0x34, 0x12 gives 0x1234.
uint32_t load(const uint8_t* p, unsigned width) {
  uint32_t v = 0;
  for (unsigned i = 0; i < width; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

void store(uint8_t* p, uint32_t v, unsigned width) {
  for (unsigned i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool inside(uint32_t off, unsigned width, uint32_t begin, uint32_t bytes) {
  // Subtracting instead of adding off and width avoids an overflow near the end of the 32-bit
  // range. For a window of 16 bytes at 0x100, four bytes at 0x10E fail: only two are left.
  return off >= begin && off - begin < bytes && width <= bytes - (off - begin);
}

}  // namespace

SimTolbus::SimTolbus() = default;
SimTolbus::~SimTolbus() = default;

const uint8_t* SimTolbus::area(unsigned ch, Area a, uint32_t* pBytes) const {
  // pBytes is left untouched when null is returned, so callers set it to 0 first and test the
  // pointer.
  if (ch >= kChannels) return nullptr;
  switch (a) {
    case Area::Transmit:
      *pBytes = kAreaBytes;
      return m_transmit[ch];
    case Area::Receive:
      *pBytes = kAreaBytes;
      return m_receive[ch];
    case Area::Registers:
      *pBytes = kRegisterBytes;
      return m_registers[ch];
    case Area::MessIn:
      *pBytes = kMessInModules * kMessInBytes;
      return m_messIn[ch];
  }
  return nullptr;
}

uint8_t* SimTolbus::area(unsigned ch, Area a, uint32_t* pBytes) {
  return const_cast<uint8_t*>(static_cast<const SimTolbus*>(this)->area(ch, a, pBytes));
}

// Null means that nothing answers at off: it lies outside the windows, in a gap of a touch-probe
// block, or the access runs over a window's end.
uint8_t* SimTolbus::locate(uint32_t off, unsigned width, Area* pArea, uint32_t* pLocal) {
  for (unsigned ch = 0; ch < kChannels; ++ch) {
    const struct {
      Area a;
      uint32_t begin;
    } blocks[] = {{Area::Transmit, kTransmit[ch]}, {Area::Receive, kReceive[ch]}, {Area::Registers, kRegisters[ch]}};
    for (const auto& b : blocks) {
      uint32_t bytes = 0;
      uint8_t* p = area(ch, b.a, &bytes);
      if (!inside(off, width, b.begin, bytes)) continue;
      *pArea = b.a;
      *pLocal = off - b.begin;
      return p + *pLocal;
    }
    if (!inside(off, width, kMessIn[ch], kMessInModules * kMessInBytes)) continue;
    // Within a module block: the counters and the four control words.
    const uint32_t local = off - kMessIn[ch];
    const uint32_t inBlock = local % kMessInBytes;
    if (!inside(inBlock, width, 0, kMessInCounterBytes) && !inside(inBlock, width, kMessInControl, 16)) return nullptr;
    *pArea = Area::MessIn;
    *pLocal = local;
    return m_messIn[ch] + local;
  }
  return nullptr;
}

bool SimTolbus::read(uint32_t off, unsigned width, uint32_t* val) const {
  Area a;
  uint32_t local = 0;
  const uint8_t* p = const_cast<SimTolbus*>(this)->locate(off, width, &a, &local);
  if (!p) return false;
  *val = load(p, width);
  if (a == Area::MessIn) {
    // Comparing with the start of channel 1's window is enough, because locate has already found
    // off inside a touch-probe window.
    const unsigned ch = off >= kMessIn[1] ? 1 : 0;
    // messInRead works on whole words, so a narrow read cuts its part out: two bytes at 6 come
    // from word 4, shifted by 16. A narrow read of the flag word therefore clears the entire flag
    // as well. Width 4 has its own mask because a shift by 32 is undefined.
    const uint32_t word = local & ~3u;
    *val = (messInRead(ch, word) >> (8 * (local - word))) & (width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1);
    return true;
  }
  if (a != Area::Registers || local < kModuleConfig) return true;
  // The slot words as the terminals make them, a byte at a time.
  const unsigned ch = off >= kRegisters[1] ? 1 : 0;
  // The slot words are patched in a copy. The enable bit reads 0 while no terminal answers the
  // slot, but the stored one stays as the host wrote it and shows again once the terminal is back.
  uint8_t bytes[kRegisterBytes];
  std::memcpy(bytes, m_registers[ch], sizeof bytes);
  for (unsigned i = 0; i < kSlots; ++i) {
    uint16_t config = reg(ch, kModuleConfig + 4 * i);
    if (slotTerminal(ch, i) == nullptr) config = static_cast<uint16_t>(config & ~kModuleEnable);
    const uint16_t error = slotError(ch, i);
    store(bytes + kModuleConfig + 4 * i, config, 2);
    store(bytes + kModuleError + 4 * i, error, 2);
  }
  *val = load(bytes + local, width);
  return true;
}

// Returns false where nothing answers. A wrong width or alignment returns true with bad set and
// changes nothing; bad is not cleared here, so the caller has to do that beforehand.
bool SimTolbus::write(uint32_t off, uint32_t val, unsigned width, bool* bad) {
  Area a;
  uint32_t local = 0;
  uint8_t* p = locate(off, width, &a, &local);
  if (!p) return false;
  // The telegram areas and the register words are 16 bits wide, the
  // touch-probe words 32 bits: a narrower or wider write is no bus cycle
  // the block takes.
  const unsigned need = a == Area::MessIn ? 4 : 2;
  if (width != need || local % need != 0) {
    *bad = true;
    return true;
  }
  // The control word is not simply stored: the start bit must not stay set, and a broken bus
  // refuses to run.
  if (a == Area::Registers && local == kControl) {
    writeControl(off >= kRegisters[1] ? 1 : 0, static_cast<uint16_t>(val));
    return true;
  }
  store(p, val, width);
  if (a == Area::MessIn) messInWrite(off >= kMessIn[1] ? 1 : 0, local, val);
  if (a == Area::Registers && local >= kModuleConfig && (local - kModuleConfig) % 4 == 0 &&
      (val & kModuleEnable) != 0) {
    const unsigned ch = off >= kRegisters[1] ? 1 : 0;
    // An enabled slot is exchanged at once, with 0 cycles, instead of waiting for the next bus
    // cycle. An index past the last slot finds no terminal and does nothing.
    exchange(ch, (local - kModuleConfig) / 4, 0);
  }
  if (a == Area::Registers && local == kServiceControl && (val & kServiceStart)) {
    const unsigned ch = off >= kRegisters[1] ? 1 : 0;
    startService(ch);
  }
  return true;
}

// Reads the stored word, without the patches that read applies to slot words. off is not checked
// and has to leave two bytes inside the register area.
uint16_t SimTolbus::reg(unsigned ch, uint32_t off) const {
  return static_cast<uint16_t>(m_registers[ch][off] | m_registers[ch][off + 1] << 8);
}

void SimTolbus::setReg(unsigned ch, uint32_t off, uint16_t v) {
  m_registers[ch][off] = static_cast<uint8_t>(v);
  m_registers[ch][off + 1] = static_cast<uint8_t>(v >> 8);
}

void SimTolbus::writeControl(unsigned ch, uint16_t value) {
  Bus& b = m_bus[ch];
  if ((value & kControlRun) == 0) {
    setReg(ch, kControl, value);
    stopBus(ch);
    return;
  }
  // Run without start only stores the word: a stopped bus stays stopped.
  if ((value & kControlStart) == 0) {
    setReg(ch, kControl, value);
    return;
  }
  // Counted before the test for a broken bus, so refused starts are included.
  b.starts++;
  if (broken(ch)) {
    setReg(ch, kControl, static_cast<uint16_t>(value & ~(kControlRun | kControlStart)));
    stopBus(ch);
    return;
  }
  setReg(ch, kControl, static_cast<uint16_t>(value & ~kControlStart));
  setReg(ch, kError, static_cast<uint16_t>(reg(ch, kError) & ~kErrorBus));
  // Only a stopped bus gets a new time base; a start on a running one keeps its cycle grid.
  if (!b.running) {
    b.nextCycleNs = m_nowNs + kCycleNs;
    b.lastCycleNs = m_nowNs;
  }
  b.running = true;
}

// Sets the bus error on an ordinary stop too, until the next successful start clears it. The
// control word is left to the callers.
void SimTolbus::stopBus(unsigned ch) {
  m_bus[ch].running = false;
  setReg(ch, kError, static_cast<uint16_t>(reg(ch, kError) | kErrorBus));
}

void SimTolbus::runBus(unsigned ch) {
  Bus& b = m_bus[ch];
  if (!b.running) return;
  if (broken(ch)) {
    setReg(ch, kControl, static_cast<uint16_t>(reg(ch, kControl) & ~kControlRun));
    stopBus(ch);
    return;
  }
  // A long pause of the board's clock is caught up at once: the slots
  // carry the newest contents only.
  if (m_nowNs >= b.nextCycleNs) {
    // Counted in cycles, with the next one due at 1 and the time at 3.5: k is 3, the last ran at 3
    // and the next is due at 4.
    const uint64_t k = (m_nowNs - b.nextCycleNs) / kCycleNs + 1;
    const uint64_t lastNs = b.nextCycleNs + (k - 1) * kCycleNs;
    b.nextCycleNs += k * kCycleNs;
    busCycles(ch, k, lastNs);
  }
}

// Runs k cycles as one exchange for each enabled slot; k is passed on because encoder terminals
// need the number of cycles passed.
void SimTolbus::busCycles(unsigned ch, uint64_t k, uint64_t atNs) {
  Bus& b = m_bus[ch];
  b.cycles += k;
  b.lastCycleNs = atNs;
  if (g_ulSimTolbusLoseCycles != 0) {
    // The word is used up once: the channel that runs first hands the count to all channels and
    // sets it back to 0.
    for (Bus& o : m_bus) o.loseLeft = g_ulSimTolbusLoseCycles;
    g_ulSimTolbusLoseCycles = 0;
  }
  for (unsigned i = 0; i < kSlots; ++i)
    if ((reg(ch, kModuleConfig + 4 * i) & kModuleEnable) != 0) exchange(ch, i, k);
  // Counted down after the exchanges, so that they still see the loss, and stopped at 0: 5 left
  // and k of 3 leaves 2, then 0.
  b.loseLeft -= b.loseLeft < k ? b.loseLeft : k;
}

// Moves each running channel's cycle grid onto the Sercos cycle start. startNs is in the board's
// time.
void SimTolbus::sercosCycle(uint64_t startNs) {
  // The start in the block's own time.
  const uint64_t agoNs = m_rawNs > startNs ? m_rawNs - startNs : 0;
  // With the board's time at 1000, the start at 900 and the block's time at 700, the cycle falls
  // at 600.
  const uint64_t atNs = m_nowNs > agoNs ? m_nowNs - agoNs : 0;
  for (unsigned ch = 0; ch < kChannels; ++ch) {
    Bus& b = m_bus[ch];
    if (!b.running || broken(ch)) {
      runBus(ch);
      continue;
    }
    // The bus cycle falls on the Sercos III cycle's start: the cycles
    // whole since the last one run there (none when it ran just before),
    // the next one a cycle later.
    if (atNs > b.lastCycleNs) {
      // The quarter cycle of slack takes up jitter: 0.8 of a cycle since the last one counts as 1,
      // 0.7 as 0.
      const uint64_t k = (atNs - b.lastCycleNs + kCycleNs / 4) / kCycleNs;
      if (k > 0) busCycles(ch, k, atNs);
    }
    b.lastCycleNs = atNs;
    b.nextCycleNs = atNs + kCycleNs;
    // Catches up at once if a whole cycle or more has already passed since that start.
    runBus(ch);
  }
}

const SimTolbusTerminal* SimTolbus::slotTerminal(unsigned ch, unsigned i) const {
  if (ch >= kChannels || i >= kSlots) return nullptr;
  // The first kSlotBytes hold the service request, so slot i begins one telegram further on. Its
  // first byte is the address, which means that the host chooses a slot's terminal by what it
  // writes there.
  const unsigned address = m_transmit[ch][kSlotBytes + kSlotBytes * i];
  if (address == 0 || address == g_ulSimTolbusMuteAddress) return nullptr;
  for (const auto& t : m_terminals)
    if (t->settings().channel == ch && t->settings().address == address) return t.get();
  return nullptr;
}

uint16_t SimTolbus::slotError(unsigned ch, unsigned i) const {
  const SimTolbusTerminal* t = slotTerminal(ch, i);
  if (t == nullptr) return 0;
  // Bits 4 to 7 pass only where the slot's config word lets them through; the others are reported
  // regardless of it.
  const uint16_t mask = static_cast<uint16_t>(0xFF0F | (reg(ch, kModuleConfig + 4 * i) & kModuleMask));
  uint16_t bits = outputFaults(*t) != 0 ? kErrorOutputFault : 0;
  if (g_ulSimTolbusErrorAddress != 0 && t->settings().address == g_ulSimTolbusErrorAddress)
    bits = static_cast<uint16_t>(bits | g_ulSimTolbusErrorBits);
  // An encoder terminal without encoder power reports its power error.
  if (t->settings().kind == SimTolbusTerminal::Kind::Encoder && t->settings().address == g_ulSimTolbusEncPowerFail)
    bits = static_cast<uint16_t>(bits | kErrorEncPower);
  return static_cast<uint16_t>(bits & mask);
}

void SimTolbus::exchange(unsigned ch, unsigned i, uint64_t cycles) {
  const SimTolbusTerminal* pc = slotTerminal(ch, i);
  if (pc == nullptr) return;
  // slotTerminal gives a const pointer; the same channel and address lead to the same object here,
  // because both searches take the first match.
  SimTolbusTerminal* t = terminal(ch, pc->settings().address);
  uint8_t* tx = m_transmit[ch] + kSlotBytes + kSlotBytes * i;
  uint8_t* rx = m_receive[ch] + kSlotBytes + kSlotBytes * i;
  const unsigned address = t->settings().address;
  uint8_t reply[kSlotBytes] = {};
  reply[0] = 0;
  reply[1] = static_cast<uint8_t>(address);
  reply[2] = SimTolbusTerminal::typeCode(t->settings().kind);
  if (t->settings().kind == SimTolbusTerminal::Kind::Encoder) {
    t->setPowerFail(address == g_ulSimTolbusEncPowerFail);
    // Encoder terminals get the slot's receive bytes directly; the reply prepared above is not
    // used for them.
    t->encoderCycles(cycles, tx, rx, m_bus[ch].loseLeft > 0);
    return;
  }
  {
    t->dio().outputs = static_cast<uint16_t>(tx[4] | tx[5] << 8);
    t->dio().failSafe = (tx[2] & kFailSafeBit) != 0;
    // The terminal with the highest address on the channel reports itself as the last one.
    bool last = true;
    for (const auto& o : m_terminals)
      if (o->settings().channel == ch && o->settings().address > address) last = false;
    const uint16_t in = address == g_ulSimTolbusInAddress ? static_cast<uint16_t>(g_ulSimTolbusIn) : 0;
    const uint16_t faults = outputFaults(*t);
    // The length field holds the number of data bytes less one: 4 stands for bytes 4 to 8.
    reply[3] = 4;  // five data bytes
    // The last terminal with an overload reports 0x83, with an open load alone 0x81.
    reply[4] = static_cast<uint8_t>((last ? 0x01 : 0x00) | (faults != 0 ? 0x80 : 0) | (overloaded(*t) ? 0x02 : 0));
    reply[5] = static_cast<uint8_t>(faults);
    reply[6] = static_cast<uint8_t>(faults >> 8);
    reply[7] = static_cast<uint8_t>(in);
    reply[8] = static_cast<uint8_t>(in >> 8);
  }
  std::memcpy(rx, reply, sizeof reply);
}

uint32_t SimTolbus::busErrors() const {
  uint32_t ul = 0;
  for (unsigned ch = 0; ch < kChannels; ++ch) {
    if (broken(ch)) ul |= kFpgaBusError[ch];
    for (unsigned i = 0; i < kSlots; ++i)
      if (slotError(ch, i) != 0) ul |= kFpgaTerminalError[ch];
  }
  return ul;
}

void SimTolbus::startService(unsigned ch) {
  Service& sv = m_service[ch];
  sv.sends++;
  // The start bit, the old reply bit and the old time-out bit go first, so that what the host sees
  // next belongs to this request. A request still pending is dropped.
  setReg(ch, kServiceControl, static_cast<uint16_t>(reg(ch, kServiceControl) & ~kServiceStart));
  setReg(ch, kServiceStatus, static_cast<uint16_t>(reg(ch, kServiceStatus) & ~kServiceReply));
  setReg(ch, kError, static_cast<uint16_t>(reg(ch, kError) & ~kErrorServiceTimeOut));
  sv.pending = Service::Pending::None;
  // Nothing is pending then: neither a reply nor a time-out follows this request.
  if (g_ulSimTolbusHang == 1) return;
  const uint8_t* request = m_transmit[ch];
  const unsigned address = request[0];
  SimTolbusTerminal* t = address != 0 && address != g_ulSimTolbusMuteAddress ? terminal(ch, address) : nullptr;
  // Set before answer, so that the reply is made with the present power state.
  if (t) t->setPowerFail(t->settings().kind == SimTolbusTerminal::Kind::Encoder && address == g_ulSimTolbusEncPowerFail);
  if (t && t->answer(request, sv.reply, m_nowNs)) {
    // A telegram without data carries its time-out byte in place of the
    // length: none are sent then.
    const unsigned lengthField = (request[3] & 0x1F);
    const bool noData = request[2] == SimTolbusTerminal::kTypeIdent;
    // A length field of 1 means two data bytes: 4 + 2 + 1 = 7 bytes.
    const uint64_t requestBytes = 4 + (noData ? 0 : lengthField + 1u) + 1;
    const uint64_t replyBytes = 4 + (sv.reply[3] & 0x1Fu) + 1;
    // The reply is ready now but waits in sv.reply; the receive area keeps its old contents until
    // dueNs.
    sv.pending = Service::Pending::Reply;
    sv.dueNs = m_nowNs + 2 * kSetupNs + (requestBytes + replyBytes) * kByteNs;
    return;
  }
  // A missing, muted or silent terminal ends here alike.
  sv.pending = Service::Pending::TimeOut;
  sv.dueNs = m_nowNs + kTimeOutNs;
}

void SimTolbus::finishService(unsigned ch) {
  Service& sv = m_service[ch];
  if (sv.pending == Service::Pending::Reply) {
    // The telegram is in place before the reply bit is set. The event follows the enable bit as it
    // stands now, not at the start, and a time-out raises none.
    std::memcpy(m_receive[ch], sv.reply, sizeof sv.reply);
    setReg(ch, kServiceStatus, static_cast<uint16_t>(reg(ch, kServiceStatus) | kServiceReply));
    if (reg(ch, kServiceControl) & kServiceEventEnable) sv.event = true;
  } else if (sv.pending == Service::Pending::TimeOut) {
    setReg(ch, kError, static_cast<uint16_t>(reg(ch, kError) | kErrorServiceTimeOut));
  }
  sv.pending = Service::Pending::None;
}

void SimTolbus::advanceTo(uint64_t nowNs) {
  // The block's own time moves by what the board's clock moved since the
  // last access; a step back of the board's time (a clock rate changed
  // within a tick) moves it by nothing.
  if (nowNs > m_rawNs) m_nowNs += nowNs - m_rawNs;
  // Board times 500, 400, 450 move the block by 0 and then by 50.
  m_rawNs = nowNs;
  // The terminals go first, so that the slots exchanged in runBus carry their state at the new
  // time.
  for (const auto& t : m_terminals) t->advanceTo(m_nowNs);
  for (unsigned ch = 0; ch < kChannels; ++ch) runBus(ch);
  for (unsigned ch = 0; ch < kChannels; ++ch)
    for (unsigned i = 0; i < kMessInModules; ++i) probeLines(ch, i);
  for (unsigned ch = 0; ch < kChannels; ++ch)
    if (m_service[ch].pending != Service::Pending::None && m_nowNs >= m_service[ch].dueNs) finishService(ch);
}

// Each event is handed out once; replies that finish before it is taken merge into one.
bool SimTolbus::takeServiceEvent(unsigned ch) {
  if (ch >= kChannels || !m_service[ch].event) return false;
  m_service[ch].event = false;
  return true;
}

// Destroys the old terminals, so pointers from an earlier terminal call are no longer valid.
// Memory, registers and bus state stay as they are.
void SimTolbus::configure(const std::vector<SimTolbusTerminal::Settings>& terminals) {
  m_terminals.clear();
  for (const auto& s : terminals) m_terminals.push_back(std::make_unique<SimTolbusTerminal>(s));
}

SimTolbusTerminal* SimTolbus::terminal(unsigned ch, unsigned address) {
  for (const auto& t : m_terminals)
    if (t->settings().channel == ch && t->settings().address == address) return t.get();
  return nullptr;
}

std::string SimTolbus::describe() const {
  std::string s = "SimTolbus: " + std::to_string(m_terminals.size()) + " terminals\n";
  for (unsigned ch = 0; ch < kChannels; ++ch)
    s += "channel " + std::to_string(ch) + " bus " + (m_bus[ch].running ? "running" : "stopped") + ", " +
         std::to_string(m_bus[ch].starts) + " starts, " + std::to_string(m_bus[ch].cycles) + " cycles\n";
  for (const auto& t : m_terminals) s += t->describe();
  return s;
}

// Gives the stored bytes, not what read would return: slot words are unpatched and no probe flag
// is cleared. Bytes past the area's end, or of an unknown channel, are 0.
std::vector<uint8_t> SimTolbus::bytes(unsigned ch, Area a, uint32_t off, size_t n) const {
  std::vector<uint8_t> v(n, 0);
  uint32_t size = 0;
  const uint8_t* p = area(ch, a, &size);
  for (size_t i = 0; p && i < n; ++i)
    if (off + i < size) v[i] = p[off + i];
  return v;
}

uint16_t SimTolbus::word(unsigned ch, Area a, uint32_t off) const {
  const std::vector<uint8_t> v = bytes(ch, a, off, 2);
  return static_cast<uint16_t>(v[0] | v[1] << 8);
}

// Writes memory only: nothing is started, armed or exchanged as it would be through write. Bytes
// past the end are dropped.
void SimTolbus::setBytes(unsigned ch, Area a, uint32_t off, const std::vector<uint8_t>& bytes) {
  uint32_t size = 0;
  uint8_t* p = area(ch, a, &size);
  for (size_t i = 0; p && i < bytes.size(); ++i)
    if (off + i < size) p[off + i] = bytes[i];
}

void SimTolbus::setWord(unsigned ch, Area a, uint32_t off, uint16_t value) {
  setBytes(ch, a, off, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

// Touch-probe module i belongs to the terminal in slot i. The lines are sampled only when
// advanceTo runs, so a pulse between two calls goes unseen.
void SimTolbus::probeLines(unsigned ch, unsigned i) {
  Latch& l = m_latch[ch][i];
  const SimTolbusTerminal* t = slotTerminal(ch, i);
  const bool probes = t != nullptr && t->settings().kind == SimTolbusTerminal::Kind::DioTP;
  const uint16_t lines =
      probes && t->settings().address == g_ulSimTolbusInAddress ? static_cast<uint16_t>(g_ulSimTolbusIn) : 0;
  // If the terminal is muted or no longer selected, its lines read 0, which counts as a falling
  // edge on those that were high.
  const uint16_t changed = static_cast<uint16_t>(lines ^ l.lines);
  l.lines = lines;
  const uint32_t edge = load(m_messIn[ch] + kMessInBytes * i + kMessInEdge, 4);
  for (unsigned k = 0; k < kMessInInputs; ++k) {
    const uint16_t bit = static_cast<uint16_t>(1u << k);
    if (!(changed & bit) || !(l.armed & bit)) continue;
    const bool rising = (lines & bit) != 0;
    const bool wantFalling = (edge & bit) != 0;
    if (rising == wantFalling) continue;
    // An input catches one edge and then has to be armed again. With lines going from 0x0001 to
    // 0x0003, armed 0x0002 and edge word 0, input 1 latches and flag becomes 0x0002.
    l.armed = static_cast<uint16_t>(l.armed & ~bit);
    l.flag = static_cast<uint16_t>(l.flag | bit);
    l.running = static_cast<uint16_t>(l.running | bit);
    // Stamped in the board's time, not the block's, because cycleStarted and messInRead compare it
    // with that clock.
    l.edgeNs[k] = m_rawNs;
  }
}

// Freezes each running counter at the time from its edge to this cycle start; later reads return
// the stored value.
void SimTolbus::cycleStarted(uint64_t ns) {
  for (unsigned ch = 0; ch < kChannels; ++ch)
    for (unsigned i = 0; i < kMessInModules; ++i) {
      Latch& l = m_latch[ch][i];
      for (unsigned k = 0; k < kMessInInputs; ++k) {
        // A start before the edge (within the same tick) is not the next one.
        if (!(l.running & (1u << k)) || ns < l.edgeNs[k]) continue;
        const uint64_t ticks = (ns - l.edgeNs[k]) / kCounterTickNs;
        // 16 bits that stop at their end rather than wrap.
        store(m_messIn[ch] + kMessInBytes * i + 4 * k, ticks < 0xFFFF ? static_cast<uint32_t>(ticks) : 0xFFFFu, 4);
        l.running = static_cast<uint16_t>(l.running & ~(1u << k));
      }
    }
}

uint32_t SimTolbus::probeEvents() const {
  uint32_t ul = 0;
  for (unsigned ch = 0; ch < kChannels; ++ch)
    for (unsigned i = 0; i < kMessInModules; ++i)
      if (m_latch[ch][i].flag != 0) ul |= kEventProbeFirst << (kMessInModules * ch + i);
  return ul;
}

// Although const, it changes the latch: reading the flag word clears it. local has to be the start
// of a word.
uint32_t SimTolbus::messInRead(unsigned ch, uint32_t local) const {
  const unsigned i = local / kMessInBytes;
  const uint32_t inBlock = local % kMessInBytes;
  Latch& l = m_latch[ch][i];
  const uint32_t stored = load(m_messIn[ch] + local, 4);
  if (inBlock < kMessInCounterBytes) {
    const unsigned k = inBlock / 4;
    if (!(l.running & (1u << k))) return stored;
    // While the counter runs, the time since the edge is worked out at each read, with the same
    // stop at 0xFFFF as the frozen value.
    const uint64_t ticks = m_rawNs > l.edgeNs[k] ? (m_rawNs - l.edgeNs[k]) / kCounterTickNs : 0;
    return ticks < 0xFFFF ? static_cast<uint32_t>(ticks) : 0xFFFFu;
  }
  if (inBlock == kMessInFlag) {
    const uint16_t f = l.flag;
    l.flag = 0;
    return f;
  }
  return stored;
}

// write has already stored the word, which is all the edge word needs. Bits that are 0 in val
// change nothing: armed 0x0001 and a start of 0x0004 give 0x0005.
void SimTolbus::messInWrite(unsigned ch, uint32_t local, uint32_t val) {
  Latch& l = m_latch[ch][local / kMessInBytes];
  const uint32_t inBlock = local % kMessInBytes;
  const auto mask = static_cast<uint16_t>(val);
  if (inBlock == kMessInStart) {
    l.armed = static_cast<uint16_t>(l.armed | mask);
    // Arming drops an old flag but lets a running counter go on; the reset below stops it too, and
    // reads then return the value stored before.
    l.flag = static_cast<uint16_t>(l.flag & ~mask);
  } else if (inBlock == kMessInReset) {
    l.armed = static_cast<uint16_t>(l.armed & ~mask);
    l.flag = static_cast<uint16_t>(l.flag & ~mask);
    l.running = static_cast<uint16_t>(l.running & ~mask);
  }
}
