/*
 * Turns byte accesses to the host registers into whole SMBus transfers. Register writes only
 * collect address, command and data; the start bit marks the controller busy, onTick counts the
 * busy time, and finish then runs the entire transfer against the slaves through runTransfer. The
 * registers are taken at that end, not at the start, so they have to keep their values while busy.
 * read, write and onTick take no guard of their own, whereas the test-side methods do.
 */
#include "SimSmbus.h"

#include "Board.h"
#include "sysLib.h"

uint32_t g_ulSimSmbusStuckBusy = 0;
uint32_t g_ulSimSmbusCollision = 0;

namespace {

// The oldest record goes first: with 1024 kept, the next one erases element 0 and the size stays
// at 1024.
template <class T>
void keep(std::vector<T>& v, T item) {
  if (v.size() >= SimSmbus::kKeptRecords) v.erase(v.begin());
  v.push_back(std::move(item));
}

}  // namespace

bool SimSmbusSlave::busStart(bool read) {
  Guard g(*this);
  return onStart(read);
}

bool SimSmbusSlave::busWrite(uint8_t byte) {
  Guard g(*this);
  return onWrite(byte);
}

uint8_t SimSmbusSlave::busRead() {
  Guard g(*this);
  return onRead();
}

void SimSmbusSlave::busStop() {
  Guard g(*this);
  onStop();
}

SimSmbus::SimSmbus() : SimDevice("SMBus host controller") {}

void SimSmbus::boardBuilt() {
  Guard g(*this);
  // Cleared first so that a second call does not list a slave twice.
  m_slaves.clear();
  for (SimDevice* d : board()->chips())
    if (auto* s = dynamic_cast<SimSmbusSlave*>(d)) m_slaves.push_back(s);
}

uint32_t SimSmbus::read(uint32_t off, unsigned width) {
  if (width != 1) return undefinedRead(off, width);
  switch (off) {
    case kHostStatus:
      ++m_statusReads;
      // Busy is kept outside m_status, so a write that clears status bits cannot end a transfer.
      return m_status | (m_busy ? kBusy : 0);
    case kHostControl:
      // Neither start nor runTransfer resets the index: a host that has filled all 32 bytes has to
      // read this register before it reads a block back, or the next access is a violation.
      m_blockIndex = 0;
      return m_control & static_cast<uint8_t>(~kStart);
    case kHostCommand:
      return m_command;
    case kHostAddress:
      return m_address;
    case kHostData0:
      return m_data0;
    case kHostData1:
      return m_data1;
    case kBlockData:
      if (m_blockIndex >= kBlockBytes) {
        violation("block data read past its %u bytes", kBlockBytes);
        return 0xFF;
      }
      return m_block[m_blockIndex++];
    default:
      return undefinedRead(off, width);
  }
}

void SimSmbus::write(uint32_t off, uint32_t val, unsigned width) {
  if (width != 1) return undefinedWrite(off, val, width);
  const uint8_t b = static_cast<uint8_t>(val);
  switch (off) {
    case kHostStatus:
      keep(m_statusWrites, b);
      // With status 0x06, writing 0x02 leaves 0x04.
      m_status &= static_cast<uint8_t>(~(b & kClearable));
      return;
    case kHostControl:
      if (b & (kKill | kLastByte | kPec)) violation("host control 0x%02x: kill, last byte and PEC are not simulated", b);
      m_control = b & static_cast<uint8_t>(kInterruptEnable | kProtocolMask);
      if (b & kStart) start();
      return;
    case kHostCommand:
      m_command = b;
      return;
    case kHostAddress:
      m_address = b;
      return;
    case kHostData0:
      m_data0 = b;
      return;
    case kHostData1:
      m_data1 = b;
      return;
    case kBlockData:
      if (m_blockIndex >= kBlockBytes) return violation("block data write past its %u bytes", kBlockBytes);
      m_block[m_blockIndex++] = b;
      return;
    default:
      return undefinedWrite(off, val, width);
  }
}

void SimSmbus::start() {
  if (m_busy) return violation("start while a transfer is busy");
  m_busy = true;
  m_busyNs = 0;
  m_stuck = false;
}

void SimSmbus::onTick(uint64_t) {
  if (!m_busy) return;
  if (__atomic_load_n(&g_ulSimSmbusStuckBusy, __ATOMIC_RELAXED) != 0) {
    m_stuck = true;
    return;
  }
  if (m_stuck) {
    // The hung transfer is dropped, as a kill would, but leaves no status.
    m_busy = false;
    m_stuck = false;
    return;
  }
  const int rate = sysClkRateGet();
  if (rate <= 0) return;
  // At 1000 ticks a second one tick adds 1000000 ns and the transfer ends on its first tick; at
  // 10000 it adds 100000 ns and two ticks are needed.
  m_busyNs += 1000000000ull / static_cast<uint64_t>(rate);
  if (m_busyNs >= kTransferNs) finish();
}

void SimSmbus::finish() {
  m_busy = false;
  uint8_t status = 0;
  // Takes one count without going below 0. A failed exchange reloads lose with the current value
  // and tries again; after a successful one lose still holds the count before the decrement, so a
  // value other than 0 means that this transfer collides.
  uint32_t lose = __atomic_load_n(&g_ulSimSmbusCollision, __ATOMIC_RELAXED);
  while (lose != 0 &&
         !__atomic_compare_exchange_n(&g_ulSimSmbusCollision, &lose, lose - 1, false, __ATOMIC_RELAXED,
                                      __ATOMIC_RELAXED)) {
  }
  if (lose != 0) {
    status = kCollision;
  } else if (m_forced >= 0) {
    // A collision is tested first, so a forced status then waits for the following transfer.
    status = static_cast<uint8_t>(m_forced);
    m_forced = -1;
  } else {
    // An address register of 0x91 gives slave 0x48 and a read.
    Transfer t{static_cast<uint8_t>(m_address >> 1), (m_address & 1) != 0, static_cast<uint8_t>(m_control & kProtocolMask),
               {}, false};
    status = runTransfer(t);
    // A refused protocol or block count reached no slave and is not recorded. 0xFF cannot be
    // mistaken for a bus result, which is 0 or the device-error bit.
    if (status != 0xFF) keep(m_transfers, std::move(t));
  }
  if (status == 0xFF) status = kFailed;  // refused before the bus
  if (!(status & (kDeviceError | kCollision | kFailed))) status |= kDone;
  // Or-ed in: bits of earlier transfers stay until the host clears them.
  m_status |= status;
  if (m_control & kInterruptEnable) raiseIrq();
}

SimSmbusSlave* SimSmbus::slaveAt(uint8_t address) const {
  for (SimSmbusSlave* s : m_slaves)
    if (s->address() == address) return s;
  return nullptr;
}

// 0 when every byte was acknowledged, the device-error bit where one was
// not, 0xFF for a protocol the controller does not run here.
uint8_t SimSmbus::runTransfer(Transfer& t) {
  const uint8_t protocol = t.protocol;
  if (protocol != kQuick && protocol != kByte && protocol != kByteData && protocol != kWordData &&
      protocol != kBlockDataProtocol) {
    violation("protocol 0x%02x is not simulated", protocol);
    return 0xFF;
  }
  if (protocol == kBlockDataProtocol && !t.read && m_data0 > kBlockBytes) {
    violation("block write of %u bytes: the block holds %u", m_data0, kBlockBytes);
    return 0xFF;
  }
  SimSmbusSlave* s = slaveAt(t.address);
  // The address byte as sent: a read of data goes out as a write of the
  // command first.
  const bool combined = t.read && protocol != kQuick && protocol != kByte;
  // With no slave at the address, ack is false from here on. get does not test for that, so each
  // call of it has to stand behind ack: s would be null.
  bool ack = s != nullptr && s->busStart(t.read && !combined);
  auto put = [&](uint8_t b) {
    if (!ack) return;
    // Recorded before the answer, so a refused byte is the last one in the record.
    t.bytes.push_back(b);
    ack = s->busWrite(b);
  };
  auto get = [&]() -> uint8_t {
    const uint8_t b = s->busRead();
    t.bytes.push_back(b);
    return b;
  };
  if (protocol == kByte) {
    if (t.read && ack) m_data0 = get();
    if (!t.read) put(m_command);
  } else if (protocol != kQuick) {
    put(m_command);
    if (!t.read) {
      if (protocol == kByteData || protocol == kWordData) put(m_data0);
      if (protocol == kWordData) put(m_data1);
      if (protocol == kBlockDataProtocol) {
        put(m_data0);
        for (unsigned i = 0; i < m_data0; ++i) put(m_block[i]);
      }
    } else if (ack) {
      ack = s->busStart(true);
      if (ack && protocol == kByteData) m_data0 = get();
      if (ack && protocol == kWordData) {
        m_data0 = get();
        m_data1 = get();
      }
      if (ack && protocol == kBlockDataProtocol) {
        // The count stays as the slave sent it: for 40, data 0 reads 40 while 32 bytes are taken.
        m_data0 = get();
        // The block holds 32 bytes: the controller takes no more.
        const unsigned n = m_data0 < kBlockBytes ? m_data0 : kBlockBytes;
        for (unsigned i = 0; i < n; ++i) m_block[i] = get();
      }
    }
  }
  if (s != nullptr) s->busStop();
  t.acknowledged = ack;
  return ack ? 0 : kDeviceError;
}

std::vector<SimSmbus::Transfer> SimSmbus::takeTransfers() {
  Guard g(*this);
  std::vector<Transfer> v;
  v.swap(m_transfers);
  return v;
}

uint64_t SimSmbus::statusReads() {
  Guard g(*this);
  return m_statusReads;
}

std::vector<uint8_t> SimSmbus::takeStatusWrites() {
  Guard g(*this);
  std::vector<uint8_t> v;
  v.swap(m_statusWrites);
  return v;
}

void SimSmbus::endNextWith(uint8_t status) {
  Guard g(*this);
  // 0 is a forced status too: the transfer reaches no slave and finish adds the done bit. A second
  // call before the next transfer replaces the first.
  m_forced = status & kClearable;
}

bool SimSmbus::busy() {
  Guard g(*this);
  return m_busy;
}
