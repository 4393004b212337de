// The SMBus host controller driver and the temperature sensor over the
// simulated controller: on the default board (the chipset's 82801
// controller with the sensor and the board microcontroller on its bus)
// and on a small board with a PIIX4 controller, the sensor and a slave
// that answers block reads with too long a count. Transfers on the
// virtual clock, their results and bytes on the bus, the search, the
// shell dumps and their texts.
#include "PciSMBus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Board.h"
#include "GlobalException.h"
#include "PciConfigAccess.h"
#include "PciSMBus82801.h"
#include "PciSMBusLM75.h"
#include "PciSMBusPiix4.h"
#include "SimBoardMicro.h"
#include "SimLm75.h"
#include "SimSmbus.h"
#include "VirtualTicker.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

using T = SimSmbus::Transfer;
using Bytes = std::vector<uint8_t>;

// A slave at 0x33 whose block reads give a count of 40 and then the bytes
// 1, 2, 3, ...
class SimLongBlock final : public SimSmbusSlave {
 public:
  // The address 0x33 is the one the block-read and port-read tests on the PIIX4 board use to reach
  // this slave.
  SimLongBlock() : SimSmbusSlave("long block", 0x33) {}

 protected:
  bool onStart(bool) override {
    // Each start rewinds the sequence, so the first byte read after it is the count 40 again,
    // whatever an earlier transfer left behind.
    m_next = 0;
    return true;
  }
  // Command bytes are acknowledged and dropped: the answer is the same for any command, which the
  // port-read dump relies on when it expects one word for commands 0x00 and 0xFF.
  bool onWrite(uint8_t) override { return true; }
  // The first read sees m_next 0 and gives 40. The second sees 1, steps it to 2 and gives 1, the
  // third gives 2, and so on. A word read therefore takes 0x28 and 0x01, low byte first: 0x0128.
  uint8_t onRead() override { return m_next++ == 0 ? 40 : static_cast<uint8_t>(m_next - 1); }

 private:
  uint8_t m_next = 0;
};

std::unique_ptr<SimDevice> makeSmbus(const BoardVariant&) { return std::make_unique<SimSmbus>(); }
std::unique_ptr<SimDevice> makeLm75(const BoardVariant&) { return std::make_unique<SimLm75>(); }
std::unique_ptr<SimDevice> makeLongBlock(const BoardVariant&) { return std::make_unique<SimLongBlock>(); }
constexpr PciConfigByte kPiix4HostEnabled[] = {{0xD2, 0x01}};
constexpr PciFunctionEntry kPiix4Pci[] = {
    {0, 7, 0, 0x8086, 0x7110, 0x02, 0x060100, 0x80, 0, 0, 0xFF, 0, {}},
    {0, 7, 3, 0x8086, 0x7113, 0x02, 0x068000, 0x00, 0, 0, 0xFF, 0, {}, {0x90, 0x400, 16}, kPiix4HostEnabled},
};
// Base 0x400 and length 16 repeat what the entry of PCI function 3 holds. The two must agree: the
// driver is expected to end up with base address 0x400, and its port accesses have to land on this
// simulated controller.
constexpr PortEntry kPiix4Ports[] = {{0x400, 16, "SMBus host controller", &makeSmbus, -1}};
constexpr SimDeviceMaker kPiix4Slaves[] = {&makeLm75, &makeLongBlock};
// The slave list holds the sensor and the long-block slave but no board microcontroller, so tests
// on this board must leave m_micro alone.
const BoardVariant kPiix4Board = {96, "PIIX4 board", kPiix4Pci, kPiix4Ports, 0, {}, nullptr, nullptr, kPiix4Slaves};

// PCI cycles, counted on their way to the platform.
struct Counted {
  // One counter for all the wrappers. The fixture does not reset it, so a test sets it to 0 before
  // the calls it wants to count.
  static inline int s_lCount = 0;
  // Here as in the other wrappers the comma operator counts first and then hands the arguments on
  // unchanged, so the driver gets the platform's own result.
  static int Find(int v, int d, int i, int* b, int* dv, int* f) { return ++s_lCount, pciFindDevice(v, d, i, b, dv, f); }
  static int InByte(int b, int d, int f, int o, uint8_t* p) { return ++s_lCount, pciConfigInByte(b, d, f, o, p); }
  static int InWord(int b, int d, int f, int o, uint16_t* p) { return ++s_lCount, pciConfigInWord(b, d, f, o, p); }
  static int InLong(int b, int d, int f, int o, uint32_t* p) { return ++s_lCount, pciConfigInLong(b, d, f, o, p); }
  static int OutByte(int b, int d, int f, int o, uint8_t v) { return ++s_lCount, pciConfigOutByte(b, d, f, o, v); }
  static int OutLong(int b, int d, int f, int o, uint32_t v) { return ++s_lCount, pciConfigOutLong(b, d, f, o, v); }
  // Counts one for the whole scan, not one for each function it visits.
  static int Foreach(uint8_t b, bool r, PCI_FOREACH_FUNC fn, void* p) {
    return ++s_lCount, pciConfigForeachFunc(b, r, fn, p);
  }
  static constexpr S_PciConfigRoutines kRoutines = {&Find, &InByte, &InWord, &InLong, &OutByte, &OutLong, &Foreach};
};

// Builds a fresh board for each test and finds the chips on it. Make does the set-up for any
// variant, so a derived fixture only chooses another board. TearDown puts back the global words,
// the tick rate and the configuration routines, because these outlive the board and would leak
// into the next test of the process.
class SMBus : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves m_board null, and TearDown then returns before it restores anything.
    if (host::kernelClockMode() != host::ClockMode::Virtual) { GTEST_SKIP() << "steps the virtual clock"; }
    Make(*boardVariant(0));
  }
  void Make(const BoardVariant& v) {
    // The process id keeps two runs of the test program at the same time from sharing one file.
    // Inside a process the tests follow one another and remove their files.
    m_nvram = ::testing::TempDir() + "smbus-driver-nvram-" + std::to_string(getpid());
    m_board = Board::create(v, m_nvram.c_str());
    // A failed assertion leaves Make at once. The tick rate and the microcontroller word are
    // changed only further down, so TearDown has nothing to undo when m_board is null.
    ASSERT_NE(m_board, nullptr);
    m_smbus = m_board->chip<SimSmbus>("SMBus host controller");
    m_lm75 = m_board->chip<SimLm75>("temperature sensor");
    m_micro = m_board->chip<SimBoardMicro>("board microcontroller");
    // The microcontroller records the commands; acting on a reset would
    // end the test.
    g_ulSimPicIgnoreCommands = 1;
    // The old rate is read before it is changed, since TearDown needs it. The new one makes a tick
    // 0.25 ms long.
    m_rate = sysClkRateGet();
    host::runInTaskFn([] { sysClkRateSet(4000); });
  }
  void TearDown() override {
    if (!m_board) return;
    host::runInTaskFn([this] { sysClkRateSet(m_rate); });
    g_ulSimPicIgnoreCommands = 0;
    // Also covers a test that ended before it removed its own counting routines.
    PciConfigSetDouble(nullptr);
    g_ulSimSmbusStuckBusy = 0;
    g_ulSimSmbusCollision = 0;
    // Violations the board noted during the test become failures here. They have to be taken
    // before the board is destroyed.
    for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    // The board goes before its files, so that nothing it may still write while it is destroyed
    // stays on the disk.
    m_board.reset();
    std::remove(m_nvram.c_str());
    std::remove((m_nvram + ".cmos").c_str());
    std::remove((m_nvram + ".dataflash").c_str());
  }
  // Runs f in a task while the clock moves; what it printed.
  template <class F>
  static std::string Printed(F f) {
    testing::internal::CaptureStdout();
    host::runInTaskFn([&] {
      // The ticker lives exactly as long as f runs. Without it a delay inside the driver would
      // wait on a virtual clock that stands still.
      VirtualTicker ticker;
      f();
    });
    // Text still in the C library's buffer would miss the capture, so it is flushed before the
    // capture ends.
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  // The three chip pointers refer to devices of m_board and must not be used after it is reset.
  SimSmbus* m_smbus = nullptr;
  SimLm75* m_lm75 = nullptr;
  SimBoardMicro* m_micro = nullptr;
  int m_rate = 60;
};

class SMBusPiix4 : public SMBus {
 protected:
  // Does not call the base SetUp, which would build the default board first. The clock check is
  // repeated for that reason; TearDown is inherited.
  void SetUp() override {
    if (host::kernelClockMode() != host::ClockMode::Virtual) { GTEST_SKIP() << "steps the virtual clock"; }
    Make(kPiix4Board);
  }
};

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

}  // namespace

TEST_F(SMBus, TheSearchFindsTheChipsetsControllerAndTheWrongVariantsThrow) {
  // The returned text is ignored here and in other tests: Printed is used for running the body in
  // a task with a moving clock.
  Printed([&] {
    CL_PciSMBus82801 o;
    EXPECT_EQ(o.Init(), 0);
    EXPECT_EQ(o.m_lFound, 1);
    EXPECT_EQ(o.m_uwVendorId, 0x8086);
    EXPECT_EQ(o.m_uwDeviceId, 0x24D3);
    EXPECT_EQ(o.m_uwBaseAddress, 0x400);
    EXPECT_EQ(o.m_ucStatusMask, 0x1F);
    // A second object may be set up on the same controller while the first one lives, here with
    // explicit ids and index 0.
    CL_PciSMBus82801 byIds;
    EXPECT_EQ(byIds.Init(0x8086, 0x24D3, 0), 0);
    EXPECT_EQ(byIds.m_uwBaseAddress, 0x400);

    struct Row {
      const char* what;
      INT32 lVendor, lDevice;
    };
    // The first pair belongs to a device that is on the board but is another function of the
    // chipset, the second to one that this board lacks. Both must end in the same exception, with
    // number -1 and the same text.
    const Row rows[] = {{"function 0 of the chipset", 0x8086, 0x24D0}, {"absent ids", 0x8086, 0x7113}};
    for (const Row& r : rows) {
      CL_PciSMBus82801 bad;
      try {
        bad.Init(r.lVendor, r.lDevice, 0);
        ADD_FAILURE() << r.what << ": no exception";
      } catch (CL_GlobalException& e) {
        EXPECT_EQ(e.GetErrorNumber(), -1) << r.what;
        EXPECT_STREQ(e.GetDescription(), "Keinen SMBus gefunden") << r.what;
      }
      // The exception leaves the object alive, so its found flag can still be checked after the
      // failed Init.
      EXPECT_EQ(bad.m_lFound, 0) << r.what;
    }
    // The PIIX4's registers are not where this chipset has them.
    CL_PciSMBusPiix4 piix4;
    EXPECT_THROW(piix4.Init(), CL_GlobalException);

    // Vendor 0xFFFF fails before any configuration cycle.
    PciConfigSetDouble(&Counted::kRoutines);
    // Counting starts after the object tests above, so a count of 0 proves that the refusal came
    // without a search of the bus.
    Counted::s_lCount = 0;
    CL_PciSMBus82801 none;
    EXPECT_THROW(none.Init(0xFFFF, 0x24D3, 0), CL_GlobalException);
    EXPECT_EQ(Counted::s_lCount, 0);
    PciConfigSetDouble(nullptr);
  });
}

TEST_F(SMBus, TransfersOnTheBusAndTheirResults) {
  struct Row {
    const char* what;
    UINT16 uwPort;
    INT8 cReadWrite;
    UINT16 uwCommand;
    INT32 lModus;
    INT32 lResult;
    std::vector<T> transfers;
  };
  // What the bus should carry for the block write: the command 0x40, the count 32 and the bytes 1
  // to 32, 34 bytes in all, although the caller asks for 40.
  Bytes block40 = {0x40, 32};
  for (int i = 1; i <= 32; ++i) block40.push_back(static_cast<uint8_t>(i));
  // A transfer is given as address, read flag, size code, bytes and whether it was acknowledged.
  // The size code follows the mode: 0x00 quick, 0x04 byte, 0x08 byte data, 0x0C word data, 0x14
  // block. Words travel low byte first, so 0x46, 0x00 after the command is 0x0046. An empty list
  // means the driver must refuse the request by itself. For 0xCA, a shift by one for the read bit
  // gives 0x194, whose low byte 0x94 is that of 0x4A.
  const Row rows[] = {
      {"quick write to the sensor", 0x4A, 0, 0, I2C_SMBUS_QUICK, 0, {{0x4A, false, 0x00, {}, true}}},
      {"quick write to nobody", 0x10, 0, 0, I2C_SMBUS_QUICK, kSMBusErrNoResponse, {{0x10, false, 0x00, {}, false}}},
      {"word read of the temperature", 0x4A, 1, 0, I2C_SMBUS_WORD_DATA, 0, {{0x4A, true, 0x0C, {0x00, 0x46, 0x00}, true}}},
      {"byte-data write to the microcontroller", 0x5C, 0, 0x35, I2C_SMBUS_BYTE_DATA, 0,
       {{0x5C, false, 0x08, {0x35, 0x07}, true}}},
      {"byte write", 0x5C, 0, 0x50, I2C_SMBUS_BYTE, 0, {{0x5C, false, 0x04, {0x50}, true}}},
      {"block write of 40: cut to 32", 0x5C, 0, 0x40, I2C_SMBUS_BLOCK_DATA, 0, {{0x5C, false, 0x14, block40, true}}},
      {"process call", 0x5C, 0, 0x40, I2C_SMBUS_PROC_CALL, kSMBusErrNotSupported, {}},
      {"unknown size", 0x5C, 0, 0x40, 6, kSMBusErrNotSupported, {}},
      {"command beyond a byte", 0x4A, 1, 0x100, I2C_SMBUS_WORD_DATA, kSMBusErrNotSupported, {}},
      {"address beyond seven bits: 0xCA would reach 0x4A", 0xCA, 1, 0, I2C_SMBUS_WORD_DATA, kSMBusErrNoResponse, {}},
  };
  Printed([&] {
    CL_PciSMBus82801 o;
    o.Init();
    for (const Row& r : rows) {
      tI2cSmbusData d = {};
      // The data byte that the byte-data write is expected to send after its command 0x35.
      d.byte = 0x07;
      if (r.lModus == I2C_SMBUS_BLOCK_DATA) {
        // The count claims 40 while only entries 1 to 32 are filled, as many as one block may
        // carry.
        d.block[0] = 40;
        for (int i = 1; i <= 32; ++i) d.block[i] = static_cast<UINT8>(i);
      }
      // Taken before the call, because an empty transfer list alone would not show that the driver
      // had polled the status port before refusing.
      const uint64_t ullReads = m_smbus->statusReads();
      EXPECT_EQ(o.Access(r.uwPort, r.cReadWrite, r.uwCommand, r.lModus, &d), r.lResult) << r.what;
      // Taking the transfers also empties the record, so each row is compared with its own traffic
      // only.
      EXPECT_EQ(m_smbus->takeTransfers(), r.transfers) << r.what;
      if (r.transfers.empty()) {
        EXPECT_EQ(m_smbus->statusReads(), ullReads) << r.what << ": no port touched";
      }
      if (r.lModus == I2C_SMBUS_WORD_DATA && r.lResult == 0) {
        EXPECT_EQ(d.word, 0x0046) << r.what;
      }
      if (r.lModus == I2C_SMBUS_BLOCK_DATA) {
        // The cut to 32 must be made on the way to the bus and not in the caller's structure.
        EXPECT_EQ(d.block[0], 40) << "the caller's block keeps its count";
      }
    }
  });
}

TEST_F(SMBus, StatusBitsAfterATransferGiveTheirCodesAndAreClearedAfterwards) {
  struct Row {
    const char* what;
    uint8_t ucStatus;
    INT32 lResult;
  };
  // The last two rows fix the order of the checks: when several bits are set, device error and
  // collision both win over the general failure bit.
  const Row rows[] = {
      {"failed", SimSmbus::kFailed, kSMBusErrFailed},
      {"collision", SimSmbus::kCollision, kSMBusErrCollision},
      {"device error and failed: the device error", SimSmbus::kDeviceError | SimSmbus::kFailed, kSMBusErrNoResponse},
      {"collision and failed: the collision", SimSmbus::kCollision | SimSmbus::kFailed, kSMBusErrCollision},
  };
  Printed([&] {
    CL_PciSMBus82801 o;
    o.Init();
    for (const Row& r : rows) {
      // Makes the simulated controller end the next transfer with these status bits, so the word
      // read below fails although the sensor is there.
      m_smbus->endNextWith(r.ucStatus);
      tI2cSmbusData d = {};
      EXPECT_EQ(o.Access(0x4A, 1, 0, I2C_SMBUS_WORD_DATA, &d), r.lResult) << r.what;
      // The status is cleared by writing the same bits back, in a single write.
      EXPECT_EQ(m_smbus->takeStatusWrites(), Bytes{r.ucStatus}) << r.what << ": written back";
      // A quick write straight after the failure shows that no error bit was left to spoil the
      // next transfer.
      EXPECT_EQ(o.Access(0x4A, 0, 0, I2C_SMBUS_QUICK, &d), 0) << r.what << ": the next one runs";
      // Drops what the successful quick write wrote to the status port, so that the next row
      // compares its own write only.
      m_smbus->takeStatusWrites();
    }
    // The shell's collision word.
    g_ulSimSmbusCollision = 1;
    // A quick transfer carries no data, so a null data pointer is accepted.
    EXPECT_EQ(o.Access(0x4A, 0, 0, I2C_SMBUS_QUICK, nullptr), kSMBusErrCollision);
  });
}

TEST_F(SMBus, AControllerThatStaysBusyTimesOutAfter501ReadsAndIsThenRefusedUntilItIsFree) {
  Printed([&] {
    CL_PciSMBus82801 o;
    o.Init();
    g_ulSimSmbusStuckBusy = 1;
    // The reads are compared as a difference, since Init and the set-up may already have read the
    // port.
    const uint64_t ullReads = m_smbus->statusReads();
    EXPECT_EQ(o.Access(0x4A, 0, 0, I2C_SMBUS_QUICK, nullptr), kSMBusErrTimeout);
    // One before the start, 501 polls, two to clear.
    EXPECT_EQ(m_smbus->statusReads() - ullReads, 1u + 501u + 2u);
    EXPECT_EQ(m_smbus->takeStatusWrites(), Bytes{SimSmbus::kBusy});
    // The second call finds the controller busy before it starts anything, so it ends with the
    // busy code and not after another round of polls.
    EXPECT_EQ(o.Access(0x4A, 0, 0, I2C_SMBUS_QUICK, nullptr), kSMBusErrBusy);
    EXPECT_TRUE(m_smbus->takeStatusWrites().empty()) << "-4 clears nothing";
    g_ulSimSmbusStuckBusy = 0;
    // The shell word is back at 0; two ticks, half a millisecond at 4000 ticks a second, let the
    // controller become free before the next attempt.
    taskDelay(2);
    EXPECT_EQ(o.Access(0x4A, 0, 0, I2C_SMBUS_QUICK, nullptr), 0);
    // Over the three calls the record holds one transfer.
    EXPECT_EQ(m_smbus->takeTransfers().size(), 1u);
  });
}

TEST_F(SMBus, ConvenienceOperationsThrowTheCodeButWriteByteNever) {
  Printed([&] {
    CL_PciSMBus82801 o;
    o.Init();
    // The raw register word is returned, not a temperature: 0x0046 is 70 half degrees.
    EXPECT_EQ(o.ReadWord(0x4A, 0), 0x0046);
    EXPECT_EQ(o.ReadByte(0x4A, 1), 0);
    // Starts with a value other than the expected 0, so the check proves that the call wrote to
    // it.
    UINT8 uc = 0xEE;
    EXPECT_EQ(o.ReadByte(0x4A, 1, &uc), 0);
    EXPECT_EQ(uc, 0);
    EXPECT_EQ(o.WriteByte(0x10, 0x35, 0xA5), 0);
    // The byte write to an empty address returned 0, yet it did go out on the bus, unacknowledged.
    // The caller learns nothing of the failure.
    EXPECT_EQ(m_smbus->takeTransfers().back(), (T{0x10, false, 0x08, {}, false}));
    try {
      // The code is thrown as a plain INT32 and not as a CL_GlobalException, so a handler for the
      // one does not catch the other.
      o.WriteWord(0x10, 3, 0x00A0);
      ADD_FAILURE() << "no throw";
    } catch (INT32 l) {
      EXPECT_EQ(l, kSMBusErrNoResponse);
    }
    EXPECT_THROW(o.ReadByte(0x10, 0), INT32);
    EXPECT_THROW(o.WriteCommand(0x10, 0x50), INT32);
    EXPECT_THROW(o.WriteBit(0x10, 0), INT32);
    // Empties the record of the failed attempts before the two successful calls are compared.
    m_smbus->takeTransfers();
    EXPECT_EQ(o.WriteCommand(0x5C, 0x50), 0);
    EXPECT_EQ(o.WriteBit(0x4A, 1), 0);
    // The bit of WriteBit travels as the read/write bit of a quick transfer: with 1 the address
    // goes out as a read, without any byte.
    EXPECT_EQ(m_smbus->takeTransfers(), (std::vector<T>{{0x5C, false, 0x04, {0x50}, true}, {0x4A, true, 0x00, {}, true}}));

    // Without a controller: -4 and no port touched.
    CL_PciSMBusPiix4 absent;
    EXPECT_THROW(absent.Init(), CL_GlobalException);
    const uint64_t ullReads = m_smbus->statusReads();
    // An object whose Init threw stays usable in the sense that its operations answer with the
    // busy code. The byte write hides even this and gives 0, while the word read throws.
    EXPECT_EQ(absent.Access(0x4A, 0, 0, I2C_SMBUS_QUICK, nullptr), kSMBusErrBusy);
    EXPECT_EQ(absent.WriteByte(0x5C, 0x35, 0xA5), 0);
    EXPECT_THROW(absent.ReadWord(0x4A, 0), INT32);
    EXPECT_EQ(absent.ShowSlaves(), 0);
    EXPECT_EQ(m_smbus->statusReads(), ullReads);
  });
}

TEST_F(SMBus, TwoObjectsOnOneControllerTakeTurnsForWholeTransactions) {
  // Declared outside the task body because the results are compared after it has ended. Each task
  // writes to its own vector, so they need no lock.
  std::vector<INT32> results[2];
  Printed([&] {
    CL_PciSMBus82801 a, b;  // the boot's and a shell's, say
    a.Init();
    b.Init();
    struct Job {
      CL_PciSMBus* p;
      std::vector<INT32>* pv;
      SEM_ID done;
    };
    // Counts finished tasks and starts at 0. The two takes below return only when both tasks have
    // given it, which keeps the objects and jobs on this stack alive for as long as the tasks use
    // them.
    SEM_ID done = semCCreate(SEM_Q_FIFO, 0);
    Job jobs[2] = {{&a, &results[0], done}, {&b, &results[1], done}};
    for (Job& j : jobs)
      taskSpawn("tSMBus", 100, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](_Vx_usr_arg_t arg) {
                  // The lambda captures nothing, as it must become a plain function pointer, so
                  // all it needs comes through the job.
                  auto* pj = reinterpret_cast<Job*>(arg);
                  for (int i = 0; i < 20; ++i) {
                    tI2cSmbusData d = {};
                    const INT32 l = pj->p->Access(0x4A, 1, 0, I2C_SMBUS_WORD_DATA, &d);
                    // A failure is stored as its negative code and cannot be taken for the
                    // expected word 0x0046.
                    pj->pv->push_back(l == 0 ? d.word : l);
                  }
                  semGive(pj->done);
                  return 0;
                }),
                reinterpret_cast<_Vx_usr_arg_t>(&j));
    semTake(done, WAIT_FOREVER);
    semTake(done, WAIT_FOREVER);
    semDelete(done);
  });
  // If the steps of two transactions mixed on the shared registers, an error code or a wrong word
  // would appear among the 20 results.
  for (const auto& v : results) EXPECT_EQ(v, std::vector<INT32>(20, 0x0046));
}

TEST_F(SMBus, TheGlobalNamesTheNewestLiving82801Object) {
  const std::string s = Printed([&] {
    EXPECT_EQ(g_pPciSMBus82801, nullptr);
    EXPECT_EQ(SMBusTest(0x30, 0, 0), -1);
    {
      CL_PciSMBus82801 older;
      {
        CL_PciSMBus82801 newer;
        // The constructor alone is enough to be named by the global; Init has not been called.
        EXPECT_EQ(g_pPciSMBus82801, &newer);
      }
      // The older object still lives, but the global does not go back to it: it becomes null.
      EXPECT_EQ(g_pPciSMBus82801, nullptr) << "the deleted object is named no more";
      EXPECT_EQ(SMBusTest(0x30, 0, 0), -1);
      CL_PciSMBus82801 third;
      EXPECT_EQ(g_pPciSMBus82801, &third);
      // An object whose set-up failed answers -4 through the test.
      EXPECT_EQ(SMBusTest(0x30, 0, 0), kSMBusErrBusy);
      third.Init();
      EXPECT_EQ(SMBusTest(0x49, 0, 0), 0);
      EXPECT_TRUE(m_micro->takeCommands().empty()) << "0x49 sends nothing";
      EXPECT_EQ(SMBusTest(0x35, 0, 0), 0);
      EXPECT_EQ(SMBusTest(0x30, 0, 0), 0);
      // Command 0x35 goes out with the confirmation byte, 0x30 without any data.
      EXPECT_EQ(m_micro->takeCommands(),
                (std::vector<SimBoardMicro::Command>{{0x35, {CL_PciSMBus82801::kMicroConfirmation}, false},
                                                     {0x30, {}, true}}));
    }
    EXPECT_EQ(g_pPciSMBus82801, nullptr);
  });
  // Six calls of SMBusTest give six lines: two without an object, one on the object before its
  // Init and three that succeeded.
  EXPECT_EQ(s,
            "g_pPciSMBus82801 ungueltig\ng_pPciSMBus82801 ungueltig\nSMBus error -4\nucByte = 0x0\nucByte = 0x0\n"
            "ucByte = 0x0\n");
}

TEST_F(SMBus, TheDeviceDumpsShowTheControllerAndItsSlavesOrTheMissingController) {
  const std::string s = Printed([&] { EXPECT_EQ(SMBus82801DeviceShow(0, 0, 0), 0); });
  EXPECT_TRUE(Contains(s,
                       "****************** SMBus - Kenndaten *********************\n* VendorId=0x8086\n"
                       "* DeviceId=0x24D3\n* BaseAddress=0x0400\n* FunctionNr=3\n"
                       "**** Aktive Slaves am SMBus ******************************\n"
                       "* Aktiven Slave an Port=0x4A gefunden\n* Aktiven Slave an Port=0x5C gefunden\n"
                       "**** Es wurden 02 aktive Slave(s) erkannt. ***************\n"))
      << s;
  // The search tries each of the 128 seven-bit addresses once. Two of them answer.
  EXPECT_EQ(m_smbus->takeTransfers().size(), 128u);
  const std::string byIds = Printed([&] { EXPECT_EQ(SMBus82801DeviceShow(0x8086, 0x24D3, 0), 0); });
  EXPECT_TRUE(Contains(byIds, "Es wurden 02 aktive")) << byIds;
  m_smbus->takeTransfers();
  // This board has no PIIX4, and the last call asks the 82801 class for the PIIX4's ids. In each
  // case Init throws inside the shell function, which prints the description and still returns 0.
  const std::string piix4 = Printed([&] {
    EXPECT_EQ(SMBusPiix4DeviceShow(0, 0, 0), 0);
    EXPECT_EQ(SmbPortReadsShow(0x4A), 0);
    EXPECT_EQ(SMBus82801DeviceShow(0x8086, 0x7113, 0), 0);
  });
  EXPECT_TRUE(Contains(piix4, "Description   =Keinen SMBus gefunden")) << piix4;
  // The heading is printed only after a successful Init.
  EXPECT_FALSE(Contains(piix4, "Kenndaten")) << piix4;
  EXPECT_TRUE(m_smbus->takeTransfers().empty());
  EXPECT_EQ(g_pPciSMBus82801, nullptr);
  // A read that throws ends the port reads with its code.
  const std::string reads = Printed([&] {
    CL_PciSMBus82801 o;
    o.Init();
    // The guard turns the thrown code into a printed line and a return value.
    EXPECT_EQ(SMBusShellGuard([&] { return o.ShowPortReads(0x10); }), kSMBusErrNoResponse);
  });
  // No heading comes before the error, so the first read was made before anything was printed.
  EXPECT_EQ(reads, "SMBus error -8\n");
}

TEST_F(SMBusPiix4, ABlockReadTakesAtMost32BytesAndThePortReadsDump) {
  Printed([&] {
    CL_PciSMBusPiix4 o;
    // A failed assertion ends only this lambda; the dump below still runs.
    ASSERT_EQ(o.Init(), 0);
    EXPECT_EQ(o.m_uwBaseAddress, 0x400);
    EXPECT_EQ(o.m_ucStatusMask, 0xFF);
    tI2cSmbusData d = {};
    // The slave offers 40 bytes. The driver stores 32 and also reports 32, so the count and the
    // filled bytes agree and the caller's block is not overrun.
    EXPECT_EQ(o.Access(0x33, 1, 0x10, I2C_SMBUS_BLOCK_DATA, &d), 0);
    EXPECT_EQ(d.block[0], 32);
    for (int i = 1; i <= 32; ++i) EXPECT_EQ(d.block[i], i);
  });
  m_smbus->takeTransfers();
  const std::string s = Printed([&] { EXPECT_EQ(SmbPortReadsShow(0x33), 0); });
  // 0x28 is the count byte 40 read as data, and 0x0128 is that byte with the following 1 as the
  // high byte.
  EXPECT_TRUE(Contains(s, "****************** SMBus - PortReads *********************\n* Port=0x33 ReadByte=0x28\n"
                          "* Port=0x33 Command=0x00 ReadWord=0x0128\n"))
      << s.substr(0, 300);
  // The last command gives the same word as the first, which shows that the dump reaches 0xFF.
  EXPECT_TRUE(Contains(s, "* Port=0x33 Command=0xFF ReadWord=0x0128\n"));
}

TEST(LM75, Conversions) {
  struct In {
    UINT16 uwWord;
    INT32 lHalfDegrees;
  };
  // The word is a nine-bit two's complement number of half degrees. 0x01CE is 462, less 512 makes
  // -50, that is -25.0 degrees. Bits above the ninth are ignored, so 0x8032 counts as 0x0032.
  for (const In& r : {In{0x0032, 50}, In{0x01CE, -50}, In{0x8032, 50}, In{0x00FF, 255}, In{0x0100, -256},
                      In{0x01FF, -1}, In{0x0046, 70}})
    EXPECT_EQ(CL_PciSMBusLM75::FormatedTemperatureToInt32(r.uwWord), r.lHalfDegrees) << std::hex << r.uwWord;
  struct Out {
    INT32 lDegrees;
    UINT16 uwWord;
  };
  // Whole degrees are doubled and cut to nine bits: -25 becomes -50, which is 0x01CE. Values
  // outside -128 to 127 give 0, including those whose doubling would overflow 32 bits.
  for (const Out& r : {Out{80, 0x00A0}, Out{-25, 0x01CE}, Out{127, 0x00FE}, Out{128, 0}, Out{-128, 0x0100},
                       Out{0, 0}, Out{-1, 0x01FE}, Out{0x40000000, 0}, Out{INT32(0x80000000), 0}}) {
    EXPECT_EQ(CL_PciSMBusLM75::Int32ToFormatedDoubledTemperature(r.lDegrees), r.uwWord) << r.lDegrees;
    // The way back is checked only where the value fits, as the 0 for a refused value does not
    // lead back to it.
    if (r.lDegrees >= -128 && r.lDegrees <= 127) {
      EXPECT_EQ(CL_PciSMBusLM75::FormatedTemperatureToInt32(r.uwWord), 2 * r.lDegrees);
    }
  }
}

TEST_F(SMBus, TheSensorsRegistersThroughTheController) {
  Printed([&] {
    CL_PciSMBus82801 c;
    c.Init();
    CL_PciSMBusLM75 s(&c, 0x4A);
    // Half degrees again: 70 is 35.0, 160 is 80.0 and 150 is 75.0 degrees.
    EXPECT_EQ(s.GetDoubledTemperature(), 70);
    EXPECT_EQ(s.GetDoubledTemperature_OS(), 160);
    EXPECT_EQ(s.GetDoubledTemperature_HYST(), 150);
    EXPECT_EQ(s.GetConfiguration(), 0);
    m_smbus->takeTransfers();
    s.SetTemperature_OS(80);
    s.SetTemperature_HYST(-25);
    EXPECT_EQ(s.SetConfiguration(0xFF), 0);
    // The setters take whole degrees and send the doubled word low byte first: 80 becomes 0xA0,
    // 0x00 and -25 becomes 0xCE, 0x01. The configuration 0xFF is cut to 0x1F before it is sent.
    EXPECT_EQ(m_smbus->takeTransfers(), (std::vector<T>{{0x4A, false, 0x0C, {0x03, 0xA0, 0x00}, true},
                                                        {0x4A, false, 0x0C, {0x02, 0xCE, 0x01}, true},
                                                        {0x4A, false, 0x08, {0x01, 0x1F}, true}}));
    EXPECT_EQ(s.GetDoubledTemperature_HYST(), -50);
    m_lm75->setTemperature(-51);
    // The configuration still holds 0x1F, which includes the LM75's shutdown bit. It goes back to
    // 0 before the new temperature is read.
    s.SetConfiguration(0);
    EXPECT_EQ(s.GetDoubledTemperature(), -51);

    CL_PciSMBusLM75 absent(&c, 0x48);
    EXPECT_THROW(absent.GetDoubledTemperature(), INT32);
    // The configuration goes out as a byte write, which hides a missing answer, while the limits
    // are word writes and throw.
    EXPECT_EQ(absent.SetConfiguration(1), 0) << "the byte write never throws";
    EXPECT_THROW(absent.SetTemperature_OS(80), INT32);

    // Without a controller the getters and the configuration write give -1, the two limit setters
    // do nothing, and no port is touched.
    CL_PciSMBusLM75 none(nullptr, 0x4A);
    m_smbus->takeTransfers();
    const uint64_t ullReads = m_smbus->statusReads();
    EXPECT_EQ(none.GetDoubledTemperature(), -1);
    EXPECT_EQ(none.GetDoubledTemperature_OS(), -1);
    EXPECT_EQ(none.GetDoubledTemperature_HYST(), -1);
    EXPECT_EQ(none.GetConfiguration(), -1);
    EXPECT_EQ(none.SetConfiguration(1), -1);
    none.SetTemperature_OS(80);
    none.SetTemperature_HYST(75);
    EXPECT_EQ(m_smbus->statusReads(), ullReads);
    EXPECT_TRUE(m_smbus->takeTransfers().empty());
  });
}

TEST_F(SMBus, TheSensorDumpReadsTheBoardsSensorOrTheGivenOne) {
  struct Row {
    UINT16 uwGiven;
    uint8_t ucUsed;
    INT32 lResult;
  };
  // An address outside the sensor's range, 0x20, is replaced by the board's 0x4A, while 0x48 and
  // 0x4F are used as given even though nobody answers there.
  for (const Row& r : {Row{0x20, 0x4A, 0}, Row{0x4A, 0x4A, 0}, Row{0x48, 0x48, kSMBusErrNoResponse},
                       Row{0x4F, 0x4F, kSMBusErrNoResponse}}) {
    m_smbus->takeTransfers();
    const std::string s = Printed([&] { EXPECT_EQ(LM7582801DeviceShow(r.uwGiven), r.lResult); });
    const auto t = m_smbus->takeTransfers();
    // The slave search makes 128 transfers. Then come four register reads, or a single one when
    // the first read throws.
    ASSERT_EQ(t.size(), 128u + (r.lResult == 0 ? 4u : 1u)) << std::hex << r.uwGiven;
    // The entry after the 128 of the search is the first access to the sensor.
    EXPECT_EQ(t[128].address, r.ucUsed) << std::hex << r.uwGiven;
    EXPECT_TRUE(Contains(s, "Es wurden 02 aktive")) << s;
    EXPECT_TRUE(Contains(s, "****************** LM75  -  Kenndaten ********************\n")) << s;
    if (r.lResult == 0) {
      EXPECT_TRUE(Contains(s,
                           "Aktuelle Temperatur             =35.0 Grad Celsius\n"
                           "OS (Overtemperature Shutdown)   =80.0 Grad Celsius\n"
                           "HYST (Alarm Condition goes away)=75.0 Grad Celsius\nConfiguration=0x0\n"))
          << s;
    } else {
      EXPECT_TRUE(Contains(s, "SMBus error -8\n")) << s;
    }
  }
  EXPECT_EQ(g_pPciSMBus82801, nullptr);
  // This one looks for a PIIX4, which the default board lacks, so it ends before the sensor's
  // heading.
  const std::string s = Printed([&] { EXPECT_EQ(LM75DeviceShow(0x49), 0); });
  EXPECT_TRUE(Contains(s, "Keinen SMBus gefunden")) << s;
  EXPECT_FALSE(Contains(s, "LM75  -  Kenndaten")) << s;
}

TEST_F(SMBusPiix4, TheSensorDumpOnThePiix4) {
  struct Row {
    UINT16 uwGiven;
    uint8_t ucUsed;
  };
  // An address outside the range becomes 0x49 here, unlike the 0x4A of the 82801 dump.
  for (const Row& r : {Row{0x50, 0x49}, Row{0x48, 0x48}, Row{0x4F, 0x4F}, Row{0x4A, 0x4A}}) {
    m_smbus->takeTransfers();
    const std::string s = Printed([&] { LM75DeviceShow(r.uwGiven); });
    const auto t = m_smbus->takeTransfers();
    ASSERT_FALSE(t.empty());
    // No slave search comes first, so the very first transfer already goes to the sensor.
    EXPECT_EQ(t[0].address, r.ucUsed) << std::hex << r.uwGiven;
    EXPECT_FALSE(Contains(s, "SMBus - Kenndaten")) << "the sensor section only";
    EXPECT_TRUE(Contains(s, "LM75  -  Kenndaten")) << s;
  }
}
