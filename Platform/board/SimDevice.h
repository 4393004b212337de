#pragma once
// A simulated chip: its registers as the driver sees them through the
// register layer or port I/O, its timing from the clock, its interrupt
// line, and a test side through which tests drive and observe it.
//
// read, write and onTick run with the chip's lock held: they must not call
// into the layer (no semaphores, no printing through the console task).
// An interrupt asserted there is raised once the lock is released.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>

class Board;

// What a device records for the test side (its writes, transfers,
// commands) keeps the last kSimRecordsKept entries: a run of days adds no
// memory.
inline constexpr size_t kSimRecordsKept = 4096;
template <class C, class T>
void simKeepRecord(C& records, T&& item) {
  if (records.size() >= kSimRecordsKept) records.erase(records.begin());
  records.push_back(std::forward<T>(item));
}

class SimDevice {
 public:
  explicit SimDevice(const char* name);
  virtual ~SimDevice();
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  // Driver side: off counts from the start of the chip's range; width is
  // 1, 2 or 4 bytes.
  virtual uint32_t read(uint32_t off, unsigned width) = 0;
  virtual void write(uint32_t off, uint32_t val, unsigned width) = 0;
  // Once per clock tick, in interrupt context, while the chip has a tick
  // due (see tickDue); a chip that keeps no time is not called.
  virtual void onTick(uint64_t tick);
  // A chip with battery-backed state keeps it in a file beside the NVRAM
  // image, read when the board is built and written as it changes.
  virtual void keepStateBeside(const char* nvramPath);
  // Once the whole board stands: a chip wired to its neighbours finds them
  // here. No lock is held.
  virtual void boardBuilt() {}

  const char* name() const { return m_name; }
  // The chip's interrupt line (-1: none).
  int irq() const { return m_irq; }

  // Holds the chip's lock; an interrupt asserted meanwhile is raised when
  // the guard ends. Test-side methods of a chip take one.
  class Guard {
   public:
    explicit Guard(SimDevice& d);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    SimDevice& m_d;
  };

 protected:
  // An access the chip does not define: recorded on the board (it fails
  // the test); a read gives all ones, as an unanswered bus cycle.
  uint32_t undefinedRead(uint32_t off, unsigned width);
  void undefinedWrite(uint32_t off, uint32_t val, unsigned width);
  // Any other misuse the chip detects (printf-style text).
  void violation(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Asserts the interrupt line; raised when the current access is over.
  void raiseIrq();
  // Under the chip's lock: the first tick it needs onTick at again; the
  // ticks before pass without a call. kTickNone: none until the chip asks
  // again (from a register access); 0, the start: every tick.
  static constexpr uint64_t kTickNone = UINT64_MAX;
  void tickDue(uint64_t tick) { m_tickDue.store(tick, std::memory_order_release); }
  // The board the chip sits on (null before it is attached).
  Board* board() const { return m_board; }

 private:
  friend class Board;
  const char* m_name;
  Board* m_board = nullptr;
  int m_irq = -1;
  bool m_irqPending = false;
  // Read by the board's tick without the lock.
  std::atomic<uint64_t> m_tickDue{0};
  std::mutex m_lock;
};
