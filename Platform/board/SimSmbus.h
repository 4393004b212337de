#pragma once
// The chipset's SMBus host controller: 16 ports from its I/O base (0x400
// on the board), of which the host registers are defined:
//   +0 host status   bit 0 busy (read-only), bit 1 done, bit 2 device
//                    error (no acknowledge), bit 3 collision, bit 4 failed;
//                    a 1 written to bits 1 to 4 clears them
//   +2 host control  bit 0 interrupt enable, protocol in bits 4 to 2
//                    (0 quick, 1 byte, 2 byte data, 3 word data, 5 block
//                    data), bit 6 start (reads 0); reading it resets the
//                    block-data index
//   +3 command, +4 address (slave address shifted left, bit 0 read),
//   +5 data 0 (the count of a block), +6 data 1,
//   +7 block data   one byte of the 32-byte block per access, the index
//                    counting up
// A start keeps the controller busy for 0.2 ms of the board's clock; then
// the transfer runs on the bus: address, command, data and, for the reads
// of byte data, word data and block data, a repeated start with the read
// address. A byte no slave acknowledges ends it with the device-error
// bit, a transfer that reaches its end sets the done bit and, with the
// interrupt enabled, rings the controller's line. Kill, last byte, packet
// error checking and the process-call and I2C protocols are not
// simulated: using them is recorded.
//
// The slaves are the board's chips that are SimSmbusSlave, found when the
// board stands.
//
// Controls for a running talo4: plain words its shell sets by name
// ("name = n"), looked at every tick; 0 leaves the bus alone.
//   g_ulSimSmbusStuckBusy   while not 0, a transfer started stays busy and
//                           reaches no slave; back at 0 it is dropped:
//                           busy clears with no status bit set
//   g_ulSimSmbusCollision   the next n transfers lose the bus: they end
//                           with the collision bit and reach no slave;
//                           counts down
// g_iSimSmbusTemperature (the temperature sensor's) lives beside it.

#include <cstdint>
#include <vector>

#include "SimDevice.h"

extern "C" {
extern uint32_t g_ulSimSmbusStuckBusy;
extern uint32_t g_ulSimSmbusCollision;
}

// A chip on the SMBus, as the host controller sees it byte by byte. The
// controller calls the bus side with its own lock held; each call takes
// the slave's lock.
class SimSmbusSlave : public SimDevice {
 public:
  SimSmbusSlave(const char* name, uint8_t address) : SimDevice(name), m_address(address) {}
  uint8_t address() const { return m_address; }

  // Bus side: a start or repeated start with the address byte's read bit
  // (false: no acknowledge), a byte written (false: no acknowledge), a
  // byte read, the stop that ends the transfer.
  bool busStart(bool read);
  bool busWrite(uint8_t byte);
  uint8_t busRead();
  void busStop();

  // No registers of its own on a window or a port.
  uint32_t read(uint32_t off, unsigned width) override { return undefinedRead(off, width); }
  void write(uint32_t off, uint32_t val, unsigned width) override { undefinedWrite(off, val, width); }

 protected:
  virtual bool onStart(bool read) = 0;
  virtual bool onWrite(uint8_t byte) = 0;
  virtual uint8_t onRead() = 0;
  virtual void onStop() {}

 private:
  const uint8_t m_address;
};

class SimSmbus final : public SimDevice {
 public:
  // Port offsets from the I/O base.
  static constexpr uint32_t kHostStatus = 0;
  static constexpr uint32_t kHostControl = 2;
  static constexpr uint32_t kHostCommand = 3;
  static constexpr uint32_t kHostAddress = 4;
  static constexpr uint32_t kHostData0 = 5;
  static constexpr uint32_t kHostData1 = 6;
  static constexpr uint32_t kBlockData = 7;
  static constexpr uint32_t kPorts = 16;

  // Host status.
  static constexpr uint8_t kBusy = 0x01;
  static constexpr uint8_t kDone = 0x02;
  static constexpr uint8_t kDeviceError = 0x04;
  static constexpr uint8_t kCollision = 0x08;
  static constexpr uint8_t kFailed = 0x10;
  static constexpr uint8_t kClearable = kDone | kDeviceError | kCollision | kFailed;
  // Host control.
  static constexpr uint8_t kInterruptEnable = 0x01;
  static constexpr uint8_t kKill = 0x02;
  static constexpr uint8_t kProtocolMask = 0x1C;
  static constexpr uint8_t kLastByte = 0x20;
  static constexpr uint8_t kStart = 0x40;
  static constexpr uint8_t kPec = 0x80;
  // Protocols (bits 4 to 2).
  static constexpr uint8_t kQuick = 0x00;
  static constexpr uint8_t kByte = 0x04;
  static constexpr uint8_t kByteData = 0x08;
  static constexpr uint8_t kWordData = 0x0C;
  static constexpr uint8_t kBlockDataProtocol = 0x14;

  static constexpr unsigned kBlockBytes = 32;
  static constexpr uint64_t kTransferNs = 200000;
  // The test side keeps the latest records only: a running talo4 scans
  // the bus as often as its shell asks.
  static constexpr size_t kKeptRecords = 1024;

  // One transfer as it went over the bus: the slave address, the address
  // byte's read bit, the protocol bits, the bytes after the address in
  // order (written by the host or by the slave) and whether every byte
  // was acknowledged.
  struct Transfer {
    uint8_t address;
    bool read;
    uint8_t protocol;
    std::vector<uint8_t> bytes;
    bool acknowledged;
    bool operator==(const Transfer&) const = default;
  };

  SimSmbus();

  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;
  void onTick(uint64_t tick) override;
  void boardBuilt() override;

  // Test side.
  std::vector<Transfer> takeTransfers();
  // Reads of the host status since the board was built, and the values
  // written to it since the last take.
  uint64_t statusReads();
  std::vector<uint8_t> takeStatusWrites();
  // The next transfer reaches no slave and ends with these status bits.
  void endNextWith(uint8_t status);
  bool busy();

 private:
  void start();
  void finish();
  // Runs the transfer on the bus; its status bits.
  uint8_t runTransfer(Transfer& t);
  SimSmbusSlave* slaveAt(uint8_t address) const;

  uint8_t m_status = 0;
  uint8_t m_control = 0;
  uint8_t m_command = 0;
  uint8_t m_address = 0;
  uint8_t m_data0 = 0;
  uint8_t m_data1 = 0;
  uint8_t m_block[kBlockBytes] = {};
  unsigned m_blockIndex = 0;
  bool m_busy = false;
  uint64_t m_busyNs = 0;  // time the transfer has been busy
  bool m_stuck = false;  // the running transfer hangs
  int m_forced = -1;  // status bits of the next transfer, -1: none
  std::vector<SimSmbusSlave*> m_slaves;
  std::vector<Transfer> m_transfers;
  uint64_t m_statusReads = 0;
  std::vector<uint8_t> m_statusWrites;
};
