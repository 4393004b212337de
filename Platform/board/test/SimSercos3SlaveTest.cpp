// Sercos III slaves fed with frames directly, as the master's telegrams
// pass them: CP0 address slots, phase signs, the service channel, the
// parameter store, procedure commands, cyclic data with the drive model,
// the topology handshake, the IP host and the hot-plug field.
#include "SimSercos3Slave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "SimSercos3Core.h"
#include "SimSercos3Layouts.h"
#include "SimSercos3Line.h"

namespace {

using Slave = SimSercos3Slave;
using Core = SimSercos3Core;
using Frame = std::vector<uint8_t>;

constexpr uint8_t kMac[6] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x50};
constexpr uint8_t kMasterMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr size_t kData = Core::kHeaderBytes;

uint16_t get16(const Frame& f, size_t off) { return static_cast<uint16_t>(f[kData + off] | f[kData + off + 1] << 8); }
void put16(Frame& f, size_t off, uint16_t v) {
  f[kData + off] = static_cast<uint8_t>(v);
  f[kData + off + 1] = static_cast<uint8_t>(v >> 8);
}
void refcs(Frame& f) {
  f.resize(f.size() - 4);
  Core::appendFcs(f);
}

// A telegram as the master core sends it; fill data with put16, then refcs.
Frame telegram(bool at, unsigned number, uint8_t phase, size_t length, bool sChannel = false, uint16_t fill = 0) {
  Frame f(kData + length);
  std::memset(f.data(), 0xFF, 6);
  std::memcpy(f.data() + 6, kMasterMac, 6);
  f[12] = 0x88;
  f[13] = 0xCD;
  f[14] = static_cast<uint8_t>((sChannel ? 0x80 : 0) | (at ? 0x40 : 0) | number);
  f[15] = phase;
  const uint32_t crc = Core::crc32(f.data() + 14, 2);
  for (int i = 0; i < 4; ++i) f[16 + i] = static_cast<uint8_t>(crc >> (8 * i));
  for (size_t i = 0; i + 1 < length; i += 2) put16(f, i, fill);
  Core::appendFcs(f);
  return f;
}

Frame backOf(const std::vector<Slave*>& line, const Frame& f) {
  auto back = throughLine(line, f);
  return back.empty() ? Frame() : back.front();
}

template <class F>
void fault(Slave& s, F change) {
  Slave::Faults f = s.faults();
  change(f);
  s.setFaults(f);
}

std::vector<std::unique_ptr<Slave>> makeLine(const std::vector<uint16_t>& addresses) {
  std::vector<std::unique_ptr<Slave>> v;
  for (size_t i = 0; i < addresses.size(); ++i) {
    v.push_back(std::make_unique<Slave>(Slave::Kind::Drive, addresses[i], kMac));
    v.back()->setLink(1, true);
    v.back()->setLink(2, i + 1 < addresses.size());
  }
  return v;
}

std::vector<Slave*> raw(const std::vector<std::unique_ptr<Slave>>& v) {
  std::vector<Slave*> r;
  for (auto& s : v) r.push_back(s.get());
  return r;
}

// One CP0 cycle through a line; returns the AT0 that came back.
Frame cp0Cycle(const std::vector<Slave*>& line, uint16_t first, uint8_t phase = 0, bool sChannel = false) {
  throughLine(line, telegram(false, 0, phase, 40, sChannel));
  Frame at = telegram(true, 0, phase, 1024, sChannel, 0xFFFF);
  put16(at, 0, first);
  refcs(at);
  return backOf(line, at);
}

TEST(SimSercos3Slave, Cp0AddressSlotsAndDoubleLineContinuation) {
  auto p1 = makeLine({3, 1, 2});
  Frame at = cp0Cycle(raw(p1), 1);
  ASSERT_FALSE(at.empty());
  EXPECT_TRUE(Core::fcsGood(at));
  EXPECT_EQ(get16(at, 0), 7);  // 2n + 1
  EXPECT_EQ(get16(at, 2), 3);
  EXPECT_EQ(get16(at, 4), 1);
  EXPECT_EQ(get16(at, 6), 2);
  EXPECT_EQ(get16(at, 8), 0xFFFF);
  for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(p1[i]->topologyPosition(), i + 1);

  // The second port's line continues the count right after the first's.
  auto p2 = makeLine({9, 8});
  const uint16_t cont = static_cast<uint16_t>(((7 / 2) + 1) | 0x8000);
  Frame at2 = cp0Cycle(raw(p2), cont, 0, true);
  EXPECT_EQ(get16(at2, 0), 0x8000 | (cont + 4));
  EXPECT_EQ(get16(at2, 8), 9);
  EXPECT_EQ(get16(at2, 10), 8);
  EXPECT_EQ(get16(at2, 6), 0xFFFF);
  EXPECT_EQ(p2[0]->topologyPosition(), 4u);
  EXPECT_EQ(p2[1]->topologyPosition(), 5u);
}

TEST(SimSercos3Slave, Cp0AddressFaultsPerPort) {
  struct Case {
    int fault;
    uint16_t slot;
  } cases[] = {{-1, 5}, {77, 77}, {-2, 0xFFFF}};
  for (const Case& c : cases) {
    auto line = makeLine({5});
    fault(*line[0], [&](Slave::Faults& f) { f.address[0] = c.fault; });
    EXPECT_EQ(get16(cp0Cycle(raw(line), 1), 2), c.slot) << c.fault;
    // The other port's frames are not affected.
    line[0]->setLink(1, false);
    line[0]->setLink(2, true);
    std::vector<Slave::Out> out;
    Frame at = telegram(true, 0, 0, 1024, true, 0xFFFF);
    put16(at, 0, 0x8001);
    refcs(at);
    line[0]->pass(2, at, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(get16(out[0].frame, 2), 5);
  }
}

// A closed ring: the master's port 1 at the first slave's port 1, each
// port 2 at the next one's port 1, the last one's port 2 at the master's
// port 2. Returns the frame and the master port it arrives at.
std::pair<int, Frame> throughRing(const std::vector<Slave*>& ring, int fromPort, const Frame& f) {
  size_t at = fromPort == 1 ? 0 : ring.size() - 1;
  int port = fromPort;
  Frame frame = f;
  for (size_t hops = 0; hops < 2 * ring.size(); ++hops) {
    std::vector<Slave::Out> out;
    ring[at]->pass(port, frame, out);
    if (out.size() != 1) return {0, {}};
    frame = out[0].frame;
    if (out[0].port == 2) {
      if (at + 1 == ring.size()) return {2, frame};
      ++at;
      port = 1;
    } else {
      if (at == 0) return {1, frame};
      --at;
      port = 2;
    }
  }
  return {0, {}};
}

TEST(SimSercos3Slave, RingCarriesBothTelegramsOnceAndPositionsFollowP) {
  auto ring = makeLine({10, 11, 12});
  for (auto& r : ring) r->setLink(2, true);
  for (bool s : {false, true}) throughRing(raw(ring), s ? 2 : 1, telegram(false, 0, 0, 40, s));
  Frame p = telegram(true, 0, 0, 1024, false, 0xFFFF);
  put16(p, 0, 1);
  refcs(p);
  auto [pPort, pBack] = throughRing(raw(ring), 1, p);
  EXPECT_EQ(pPort, 2);
  EXPECT_EQ(get16(pBack, 0), 4);
  Frame sf = telegram(true, 0, 0, 1024, true, 0xFFFF);
  put16(sf, 0, 0x8001);
  refcs(sf);
  auto [sPort, sBack] = throughRing(raw(ring), 2, sf);
  EXPECT_EQ(sPort, 1);
  EXPECT_EQ(get16(sBack, 0), 0x8004);
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(get16(pBack, 2 + 2 * i), 10 + i);
    EXPECT_EQ(get16(sBack, 2 + 2 * i), 12 - i);
    EXPECT_EQ(ring[i]->topologyPosition(), i + 1);
  }
}

TEST(SimSercos3Slave, Cp1PositionAbove127UsesTheSecondTelegrams) {
  auto line = makeLine({6});
  cp0Cycle(raw(line), 130);
  EXPECT_EQ(line[0]->topologyPosition(), 130u);
  cp0Cycle(raw(line), 130, 0x81);
  auto run = [&](unsigned number) {
    Frame mdt = telegram(false, number, 1, 1280);
    put16(mdt, 12, 1);  // handshake 1 at 6 x (130 mod 128)
    refcs(mdt);
    throughLine(raw(line), telegram(false, 0, 1, 1280));
    if (number) throughLine(raw(line), mdt);
    Frame at0 = backOf(raw(line), telegram(true, 0, 1, 1280));
    Frame at1 = backOf(raw(line), telegram(true, 1, 1, 1280));
    return std::make_pair(get16(at0, 12), get16(at1, 12));
  };
  EXPECT_EQ(run(0), std::make_pair(uint16_t(0), uint16_t(0x8)));  // valid, in telegram 1 only
  EXPECT_EQ(run(1).second, 0x9);
  EXPECT_EQ(run(1).first, 0);
}

// Phase signs in CP0/CP1 with each phase fault.
TEST(SimSercos3Slave, PhaseSignsAndFaults) {
  auto addressShown = [](Slave& s, uint8_t phase) {
    std::vector<Slave*> l{&s};
    return get16(cp0Cycle(l, 1, phase), 2) != 0xFFFF;
  };
  {
    auto line = makeLine({4});
    EXPECT_TRUE(addressShown(*line[0], 0));
    EXPECT_FALSE(addressShown(*line[0], 0x81));  // announced: the sign goes
    EXPECT_TRUE(line[0]->announced());
  }
  {
    auto line = makeLine({4});
    fault(*line[0], [](Slave::Faults& f) { f.phase = Slave::PhaseFault::KeepOldSign; });
    EXPECT_TRUE(addressShown(*line[0], 0));
    EXPECT_TRUE(addressShown(*line[0], 0x81));
  }
  {
    auto line = makeLine({4});
    fault(*line[0], [](Slave::Faults& f) { f.phase = Slave::PhaseFault::NeverNewSign; });
    EXPECT_FALSE(addressShown(*line[0], 0));
    EXPECT_FALSE(addressShown(*line[0], 0));
  }
  {
    auto line = makeLine({4});
    fault(*line[0], [](Slave::Faults& f) {
      f.phase = Slave::PhaseFault::Lag;
      f.lagCycles = 3;
    });
    int hidden = 0;
    while (!addressShown(*line[0], 0) && hidden < 10) ++hidden;
    EXPECT_EQ(hidden, 3);
  }
}

// One slave at the end of a line, stepped cycle by cycle like the master's
// service-channel emulation does it.
class SlaveBus : public ::testing::Test {
 protected:
  explicit SlaveBus(Slave::Kind kind = Slave::Kind::Drive) : s{kind, 7, kMac} {}
  void SetUp() override {
    s.setLink(1, true);
    s.setLink(2, false);
    std::vector<Slave*> l{&s};
    cp0Cycle(l, 1, 0);
    toCp2();
  }
  void toCp2() {
    std::vector<Slave*> l{&s};
    cp0Cycle(l, 1, 0x81);
    phase = 1;
    cycle();
    phase = 0x82;
    cycle();
    phase = 2;
    cycle();
  }

  // One cycle: the MDT (with the service-channel control and C-DEV) and the
  // AT; returns the AT as it came back.
  Frame cycle() {
    const bool cp34 = (phase & 0x0F) >= 3;
    const size_t len = cp34 ? 64 : 1280;
    const size_t svc = cp34 ? 8 : 6, dev = cp34 ? 14 : 772;
    Frame mdt = telegram(false, 0, phase, len);
    put16(mdt, svc, control);
    put16(mdt, svc + 2, w0);
    put16(mdt, svc + 4, w1);
    put16(mdt, dev, cdev);
    if (cp34) {
      put16(mdt, 16, 1);
      put16(mdt, 18, static_cast<uint16_t>(command));
      put16(mdt, 20, static_cast<uint16_t>(static_cast<uint32_t>(command) >> 16));
    }
    refcs(mdt);
    std::vector<Slave::Out> out;
    s.pass(1, mdt, out);
    out.clear();
    s.pass(1, telegram(true, 0, phase, len), out);
    auto back = std::find_if(out.begin(), out.end(), [](const Slave::Out& o) { return o.port == 1; });
    EXPECT_NE(back, out.end());
    last = back == out.end() ? Frame(kData + len + 4) : back->frame;
    status = get16(last, svc);
    sdev = get16(last, dev);
    return last;
  }

  // One service-channel step: toggles the handshake and runs cycles until
  // the slave answers it (not busy, handshake agreed). Returns the cycles.
  int step(uint16_t bits, uint16_t d0 = 0, uint16_t d1 = 0) {
    control = static_cast<uint16_t>(bits | (control & 1 ? 0 : 1));
    w0 = d0;
    w1 = d1;
    for (int n = 1; n <= 50; ++n) {
      cycle();
      if ((status & 1) == (control & 1) && !(status & Slave::kSvcBusy) && (status & Slave::kSvcValid)) return n;
    }
    return -1;
  }
  uint16_t error() const { return (status & Slave::kSvcError) ? get16(last, svcAt() + 2) : 0; }
  size_t svcAt() const { return (phase & 0x0F) >= 3 ? 8 : 6; }
  uint16_t data(unsigned i) const { return get16(last, svcAt() + 2 + 2 * i); }

  uint16_t open(uint32_t idn) {
    step(Slave::kSvcWrite | Slave::kSvcLast | 1 << 3, static_cast<uint16_t>(idn), static_cast<uint16_t>(idn >> 16));
    return error();
  }
  // Reads n bytes of an element; the error code, if any.
  uint16_t read(uint32_t idn, unsigned element, size_t n, std::vector<uint8_t>& out) {
    out.clear();
    if (uint16_t e = open(idn)) return e;
    for (size_t got = 0; got < n; got += 4) {
      step(static_cast<uint16_t>(element << 3 | (got + 4 >= n ? Slave::kSvcLast : 0)));
      if (uint16_t e = error()) return e;
      for (unsigned i = 0; i < 2; ++i) {
        out.push_back(static_cast<uint8_t>(data(i)));
        out.push_back(static_cast<uint8_t>(data(i) >> 8));
      }
    }
    out.resize(n);
    return 0;
  }
  uint16_t write(uint32_t idn, const std::vector<uint8_t>& bytes, unsigned element = 7) {
    if (uint16_t e = open(idn)) return e;
    for (size_t at = 0; at < bytes.size(); at += 4) {
      uint8_t b[4] = {};
      for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) b[i] = bytes[at + i];
      step(static_cast<uint16_t>(Slave::kSvcWrite | element << 3 | (at + 4 >= bytes.size() ? Slave::kSvcLast : 0)),
           static_cast<uint16_t>(b[0] | b[1] << 8), static_cast<uint16_t>(b[2] | b[3] << 8));
      if (uint16_t e = error()) return e;
    }
    return 0;
  }
  static std::vector<uint8_t> le(uint64_t v, unsigned n) {
    std::vector<uint8_t> b(n);
    for (unsigned i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  }
  // A list as written: current and maximum length in bytes, then the elements.
  template <class T>
  static std::vector<uint8_t> list(const std::vector<T>& v) {
    std::vector<uint8_t> b = le(v.size() * sizeof(T), 2);
    auto m = le(v.size() * sizeof(T), 2);
    b.insert(b.end(), m.begin(), m.end());
    for (T x : v) {
      auto e = le(x, sizeof(T));
      b.insert(b.end(), e.begin(), e.end());
    }
    return b;
  }
  static std::vector<uint8_t> list2(const std::vector<uint16_t>& v) { return list(v); }
  static std::vector<uint8_t> list4(const std::vector<uint32_t>& v) { return list(v); }
  int64_t value(uint32_t idn) { return s.idnValue(idn); }

  // Writes the CP2 layout of a drive (MDT0 and AT0 of 64 bytes each) and
  // runs the transition checks up to CP4.
  void toCp4() {
    writeLayout();
    using S = Slave;
    s.setCommandCycles(S::S(127), 0);
    s.setCommandCycles(S::S(128), 0);
    ASSERT_EQ(write(S::S(127), le(3, 2)), 0);
    EXPECT_EQ(s.dataStatus(S::S(127)), 3);
    ASSERT_EQ(write(S::S(127), le(0, 2)), 0);
    phase = 0x83;
    cycle();
    phase = 3;
    cycle();
    EXPECT_EQ(sdev & Slave::kSDevValid, Slave::kSDevValid);
    ASSERT_EQ(write(S::S(128), le(3, 2)), 0);
    ASSERT_EQ(write(S::S(128), le(0, 2)), 0);
    phase = 0x84;
    cycle();
    phase = 4;
    cycle();
    ASSERT_EQ(s.phase(), 4);
  }
  void writeLayout() {
    using S = Slave;
    ASSERT_EQ(write(S::S(1002), le(1000000, 4)), 0);
    ASSERT_EQ(write(S::S(1009), le(14, 2)), 0);
    ASSERT_EQ(write(S::S(1010), list2({64, 0, 0, 0})), 0);
    ASSERT_EQ(write(S::S(1011), le(14, 2)), 0);
    ASSERT_EQ(write(S::S(1012), list2({64, 0, 0, 0})), 0);
    ASSERT_EQ(write(S::S(1013), le(8, 2)), 0);
    ASSERT_EQ(write(S::S(1014), le(8, 2)), 0);
    const uint32_t mdt = atFirst ? 2 : 1, at = atFirst ? 1 : 2;
    ASSERT_EQ(write(S::S(1050, mdt, 1), le(mdtSetup, 2)), 0);
    ASSERT_EQ(write(S::S(1050, mdt, 3), le(0x0800 | 16, 2)), 0);
    ASSERT_EQ(write(S::S(1050, mdt, 6), list4(consumed)), 0);
    ASSERT_EQ(write(S::S(1050, at, 1), le(atSetup, 2)), 0);
    ASSERT_EQ(write(S::S(1050, at, 3), le(16, 2)), 0);
    ASSERT_EQ(write(S::S(1050, at, 6), list4(produced)), 0);
  }

  Slave s;
  // The IDN lists of the consumed (MDT) and produced (AT) connection.
  std::vector<uint32_t> consumed{Slave::S(47)};
  std::vector<uint32_t> produced{Slave::S(51)};
  uint16_t mdtSetup = 0x8000, atSetup = 0xC000;
  // The produced connection is the slave's connection 1 (else 2).
  bool atFirst = false;
  uint8_t phase = 0;
  uint16_t control = 0, w0 = 0, w1 = 0, cdev = 0;
  int32_t command = 0;
  Frame last;
  uint16_t status = 0, sdev = 0;
};

TEST_F(SlaveBus, Cp1SignIsTheServiceChannelHandshakeAndValidBits) {
  control = 1;
  cycle();
  EXPECT_EQ(status & 0x9, 0x9);
  EXPECT_NE(sdev, 0);  // CP2: S-DEV non-zero
  phase = 0x83;
  cycle();
  EXPECT_EQ(status, 0);  // announced: signs gone
  EXPECT_EQ(sdev, 0);
}

TEST_F(SlaveBus, ReadsTheConfiguredVendorCode) {
  s.setIdnValue(Slave::S(1300, 0, 3), 0x1234);
  std::vector<uint8_t> b;
  ASSERT_EQ(read(Slave::S(1300, 0, 3), 7, 2, b), 0);
  EXPECT_EQ(b, (std::vector<uint8_t>{0x34, 0x12}));
}

TEST_F(SlaveBus, DiagnosticWordsAreSetFromTheTestSide) {
  toCp4();
  for (uint32_t idn : {Slave::S(11), Slave::S(13), Slave::S(129)}) {
    SCOPED_TRACE(idn);
    std::vector<uint8_t> b;
    ASSERT_EQ(read(idn, 7, 2, b), 0);
    EXPECT_EQ(b, le(0, 2));
    s.setIdnValue(idn, 0x8010);
    ASSERT_EQ(read(idn, 7, 2, b), 0);
    EXPECT_EQ(b, le(0x8010, 2));
    // The master cannot write them.
    EXPECT_NE(write(idn, le(0, 2)), 0);
  }
}

TEST_F(SlaveBus, UnknownIdnIsRefusedWithErrorBit) {
  EXPECT_EQ(open(Slave::S(4000)), 0x1001);
  EXPECT_TRUE(status & Slave::kSvcError);
  // The next step clears it.
  EXPECT_EQ(open(Slave::S(1002)), 0);
  EXPECT_FALSE(status & Slave::kSvcError);
}

TEST_F(SlaveBus, ListArrivesTwoWordsPerStepLengthWordsFirst) {
  Slave::Idn def;
  def.attribute = Slave::kAttrList4;
  def.name = "Test list";
  for (int i = 0; i < 100; ++i) def.data.push_back(static_cast<uint8_t>(i + 1));
  def.listMax = 200;
  s.defineIdn(Slave::P(2000), def);
  ASSERT_EQ(open(Slave::P(2000)), 0);
  std::vector<uint8_t> got;
  for (int n = 0; n < 26; ++n) {
    step(static_cast<uint16_t>(7 << 3 | (n == 25 ? Slave::kSvcLast : 0)));
    ASSERT_EQ(error(), 0);
    if (n == 0) {
      EXPECT_EQ(data(0), 100);
      EXPECT_EQ(data(1), 200);
      continue;
    }
    for (unsigned i = 0; i < 2; ++i) {
      got.push_back(static_cast<uint8_t>(data(i)));
      got.push_back(static_cast<uint8_t>(data(i) >> 8));
    }
  }
  EXPECT_EQ(got, def.data);
}

TEST_F(SlaveBus, MinimumOfAListOfFourByteElementsIsFourBytes) {
  Slave::Idn def;
  def.attribute = Slave::kAttrList4;
  def.listMax = 16;
  def.min = {0x78, 0x56, 0x34, 0x12};
  s.defineIdn(Slave::P(2001), def);
  std::vector<uint8_t> b;
  ASSERT_EQ(read(Slave::P(2001), 5, 4, b), 0);
  EXPECT_EQ(b, def.min);
  // A step past its end is too long.
  ASSERT_EQ(open(Slave::P(2001)), 0);
  step(5 << 3);
  step(5 << 3);
  EXPECT_EQ(error(), 0x7003);
}

TEST_F(SlaveBus, WriteErrorsAndElementErrors) {
  Slave::Idn cp2Protected;
  cp2Protected.attribute = Slave::kAttrLength2 | Slave::kAttrProtCp2;
  s.defineIdn(Slave::P(2002), cp2Protected);
  Slave::Idn eight;
  eight.attribute = Slave::kAttrLength8;
  eight.name = "Eight";
  s.defineIdn(Slave::P(2003), eight);
  struct Case {
    uint32_t idn;
    unsigned element;
    std::vector<uint8_t> bytes;
    uint16_t code;
  } writes[] = {
      {Slave::S(1002), 7, le(65000001, 4), 0x7007},
      {Slave::S(1002), 7, le(1000, 4), 0x7006},
      {Slave::S(1002), 7, le(2000000, 4), 0},
      {Slave::S(1300, 0, 3), 7, le(1, 2), 0x7004},
      {Slave::P(2002), 7, le(1, 2), 0x7005},
      {Slave::P(2003), 7, le(1, 4), 0x7002},
      {Slave::S(1002), 7, le(1, 8), 0x7003},
      {Slave::S(127), 7, le(2, 2), 0x7008},
      {Slave::S(1010), 7, list2({1, 2, 3, 4, 5}), 0x7003},
      {Slave::S(1002), 2, le(1, 4), 0x2004},
      {Slave::S(1002), 6, le(1, 4), 0x6004},
  };
  for (const Case& c : writes) EXPECT_EQ(write(c.idn, c.bytes, c.element), c.code) << std::hex << c.idn;
  EXPECT_EQ(value(Slave::S(1002)), 2000000);
  struct Read {
    uint32_t idn;
    unsigned element;
    uint16_t code;
  } reads[] = {
      {Slave::P(2002), 2, 0x2001}, {Slave::P(2002), 4, 0x4001}, {Slave::P(2002), 5, 0x5001},
      {Slave::P(2002), 6, 0x6001}, {Slave::S(1002), 6, 0},      {Slave::P(2003), 2, 0},
  };
  std::vector<uint8_t> b;
  for (const Read& r : reads) EXPECT_EQ(read(r.idn, r.element, 4, b), r.code) << std::hex << r.idn << " " << r.element;
  // Element 1 written over two steps is refused.
  step(Slave::kSvcWrite | 1 << 3, 1002, 0);
  EXPECT_EQ(error(), 0x1009);
  // A given error for an IDN.
  s.setIdnError(Slave::S(1000), 0x1001);
  EXPECT_EQ(read(Slave::S(1000), 7, 4, b), 0x1001);
}

// A test takes a parameter's minimum away or gives it one without
// defining the parameter anew: the rest of it stays as delivered.
TEST_F(SlaveBus, MinimumDroppedAndSetOnItsOwn) {
  const uint32_t idn = Slave::S(1006);
  std::vector<uint8_t> b;
  s.setIdnMinimum(idn, std::nullopt);
  EXPECT_EQ(read(idn, 5, 4, b), 0x5001);
  ASSERT_EQ(read(idn, 6, 4, b), 0);
  EXPECT_EQ(b, le(65000000, 4));
  EXPECT_EQ(read(idn, 3, 4, b), 0);
  EXPECT_TRUE((b[3] << 24) & Slave::kAttrProtCp3);
  s.setIdnMinimum(idn, 40000);
  ASSERT_EQ(read(idn, 5, 4, b), 0);
  EXPECT_EQ(b, le(40000, 4));
  // A write is held to the minimum only while there is one.
  EXPECT_EQ(write(idn, le(30000, 4)), 0x7006);
  s.setIdnMinimum(idn, std::nullopt);
  EXPECT_EQ(write(idn, le(30000, 4)), 0);
  EXPECT_EQ(value(idn), 30000);
}

// A parameter put back as the slave's kind is delivered, whatever a test
// did to it; the slave's own MAC stays its own.
TEST_F(SlaveBus, RestoredParameterIsTheDescriptionsEntry) {
  const uint32_t scp = Slave::S(1000);
  std::vector<uint8_t> described;
  for (const Slave::IdnEntry& e : Slave::description(Slave::Kind::Drive))
    if (e.idn == scp) described = Slave::entryData(e);
  ASSERT_FALSE(described.empty());
  s.removeIdn(scp);
  ASSERT_FALSE(s.hasIdn(scp));
  s.restoreIdn(scp);
  EXPECT_EQ(s.idnData(scp), described);
  std::vector<uint8_t> b;
  ASSERT_EQ(read(scp, 7, 4, b), 0);  // its lengths as delivered
  EXPECT_EQ(b, (std::vector<uint8_t>{6, 0, 6, 0}));
  EXPECT_EQ(write(scp, list2({0x0101})), 0x7004);  // read-only again
  s.setIdnData(Slave::S(1019), {1, 2, 3, 4, 5, 6});
  s.restoreIdn(Slave::S(1019));
  EXPECT_EQ(s.idnData(Slave::S(1019)), std::vector<uint8_t>(kMac, kMac + 6));
  // One the description does not hold goes.
  Slave::Idn extra;
  s.defineIdn(Slave::P(2004), extra);
  s.restoreIdn(Slave::P(2004));
  EXPECT_FALSE(s.hasIdn(Slave::P(2004)));
}

TEST_F(SlaveBus, AttributeSaysLengthAndProtection) {
  std::vector<uint8_t> b;
  ASSERT_EQ(read(Slave::S(1002), 3, 4, b), 0);
  const uint32_t a = b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
  EXPECT_EQ((a >> 16) & 7, 2u);
  EXPECT_TRUE(a & Slave::kAttrProtCp3);
  ASSERT_EQ(read(Slave::S(1000), 7, 4, b), 0);  // list-length read
  EXPECT_EQ(b[0], 6);                           // three profiles
}

TEST_F(SlaveBus, BusyFaultShowsBusyForExactlyItsCycles) {
  fault(s, [](Slave::Faults& f) { f.busyCycles = 5; });
  control = static_cast<uint16_t>(Slave::kSvcWrite | Slave::kSvcLast | 1 << 3 | (control & 1 ? 0 : 1));
  w0 = 1002;
  w1 = 0;
  int busy = 0;
  for (int n = 0; n < 10; ++n) {
    cycle();
    if (status & Slave::kSvcBusy) ++busy;
    EXPECT_EQ(status & 1, control & 1);
  }
  EXPECT_EQ(busy, 5);
  EXPECT_EQ(error(), 0);
}

TEST_F(SlaveBus, NoHandshakeFaultNeverAnswers) {
  fault(s, [](Slave::Faults& f) { f.noHandshake = true; });
  EXPECT_EQ(step(Slave::kSvcWrite | Slave::kSvcLast | 1 << 3, 1002, 0), -1);
}

TEST_F(SlaveBus, TransitionCheckFailsWithoutTheLayoutAndNamesWhatIsMissing) {
  s.setCommandCycles(Slave::S(127), 1);
  ASSERT_EQ(write(Slave::S(1002), le(1000000, 4)), 0);
  ASSERT_EQ(write(Slave::S(1013), le(8, 2)), 0);
  ASSERT_EQ(write(Slave::S(127), le(3, 2)), 0);
  cycle();
  EXPECT_EQ(s.dataStatus(Slave::S(127)), 0xF);
  std::vector<uint8_t> b;
  ASSERT_EQ(read(Slave::S(21), 7, 4, b), 0);
  EXPECT_EQ(b[0], 5 * 4);  // 1009..1012 and 1014
}

TEST_F(SlaveBus, ProcedureCommandStatus) {
  writeLayout();
  s.setCommandCycles(Slave::S(127), 4);
  ASSERT_EQ(write(Slave::S(127), le(3, 2)), 0);
  int running = 0;
  while (s.dataStatus(Slave::S(127)) == 7 && running < 20) {
    ++running;
    cycle();
  }
  EXPECT_EQ(running, 4);
  EXPECT_EQ(s.dataStatus(Slave::S(127)), 3);
  std::vector<uint8_t> b;
  ASSERT_EQ(read(Slave::S(127), 1, 2, b), 0);
  EXPECT_EQ(b[0], 3);
  ASSERT_EQ(write(Slave::S(127), le(0, 2)), 0);
  EXPECT_EQ(s.dataStatus(Slave::S(127)), Slave::kCmdCleared);

  struct Case {
    Slave::CommandFault fault;
    uint16_t status;
  } faults[] = {{Slave::CommandFault::Fail, 0xF}, {Slave::CommandFault::Hang, 7}, {Slave::CommandFault::ZeroStatus, 0}};
  for (const Case& c : faults) {
    s.setCommandFault(Slave::S(99), c.fault);
    s.setCommandCycles(Slave::S(99), 2);
    ASSERT_EQ(write(Slave::S(99), le(3, 2)), 0);
    for (int n = 0; n < 10; ++n) cycle();
    EXPECT_EQ(s.dataStatus(Slave::S(99)), c.status);
  }
}

TEST_F(SlaveBus, NewAddressTakesEffectAtTheNextCp0UnlessIgnored) {
  for (bool ignore : {false, true}) {
    fault(s, [&](Slave::Faults& f) { f.ignoreNewAddress = ignore; });
    const uint16_t before = s.address();
    ASSERT_EQ(write(Slave::S(1040), le(before + 20, 2)), 0);
    EXPECT_EQ(s.address(), before);
    std::vector<Slave*> l{&s};
    cp0Cycle(l, 1, 0x80);
    Frame at = cp0Cycle(l, 1, 0);
    EXPECT_EQ(get16(at, 2), ignore ? before : before + 20);
    toCp2();
  }
}

TEST_F(SlaveBus, Cp4DriveFollowsItsCommandWithFirstOrderLag) {
  s.setTimeConstantNs(10000000);  // ten 1-ms cycles
  toCp4();
  command = 100000;
  std::vector<int64_t> fb;
  std::vector<uint16_t> conn;
  for (int n = 0; n < 14; ++n) {
    cycle();
    conn.push_back(get16(last, 16));
    fb.push_back(static_cast<int32_t>(get16(last, 18) | uint32_t(get16(last, 20)) << 16));
  }
  for (size_t i = 0; i < conn.size(); ++i) {
    EXPECT_EQ(conn[i] & 1, 1) << i;
    if (i) {
      EXPECT_NE(conn[i] & 2, conn[i - 1] & 2) << i;
    }
  }
  // 63 % within one time constant, give or take a cycle.
  const int64_t target = 63212;
  auto reached = std::find_if(fb.begin(), fb.end(), [&](int64_t v) { return v >= target; }) - fb.begin();
  EXPECT_GE(reached, 9 - 1);
  EXPECT_LE(reached, 10 + 1);
  EXPECT_EQ(value(Slave::S(47)), command);
}

// A command that crosses the end of the drive's modulo range, or of the
// 32-bit range, is followed the shortest way: throughout a ramp over the
// boundary the feedback stays within the lag of the command, and once
// the command stands the feedback reaches it in its own range.
struct RangeCase {
  const char* pcName;
  uint32_t ulModulo;  // 0: none
  int64_t llStart, llStep;
};
class SlaveBusRanges : public SlaveBus, public ::testing::WithParamInterface<RangeCase> {
 protected:
  int64_t Range() const { return GetParam().ulModulo != 0 ? GetParam().ulModulo : int64_t{1} << 32; }
  // A command on the ramp, in the drive's range.
  int32_t CommandAt(int64_t ll) const {
    ll %= Range();
    if (ll < 0) ll += Range();
    return static_cast<int32_t>(static_cast<uint32_t>(ll));
  }
  int64_t Feedback() const { return static_cast<int32_t>(get16(last, 18) | uint32_t(get16(last, 20)) << 16); }
  // The shortest distance of the feedback from the command.
  int64_t Behind() const {
    int64_t d = (Feedback() - command) % Range();
    if (d > Range() / 2) d -= Range();
    if (d < -Range() / 2) d += Range();
    return d;
  }
};

TEST_P(SlaveBusRanges, Cp4DriveFollowsItsCommandTheShortestWayOverTheRangesEnds) {
  const RangeCase& c = GetParam();
  s.setModulo(c.ulModulo);
  s.setTimeConstantNs(5000000);  // five 1-ms cycles
  command = CommandAt(c.llStart);
  toCp4();
  for (int n = 0; n < 300; ++n) cycle();
  EXPECT_EQ(Feedback(), command);
  for (int n = 1; n <= 40; ++n) {
    command = CommandAt(c.llStart + n * c.llStep);
    cycle();
    EXPECT_LE(std::llabs(Behind()), 8 * std::llabs(c.llStep)) << "cycle " << n;
  }
  for (int n = 0; n < 200; ++n) cycle();
  EXPECT_EQ(Feedback(), command);
}

INSTANTIATE_TEST_SUITE_P(Ranges, SlaveBusRanges,
                         ::testing::Values(RangeCase{"UpOverTheModuloEnd", 524288, 522000, 300},
                                           RangeCase{"DownOverTheModuloStart", 524288, 2000, -300},
                                           RangeCase{"AnotherModulo", 1000000, 998000, 300},
                                           RangeCase{"UpOverThe32BitEnd", 0, 2147481000, 300},
                                           RangeCase{"DownOverThe32BitStart", 0, -2147481000, -300}),
                         [](const ::testing::TestParamInfo<RangeCase>& i) { return std::string(i.param.pcName); });

// A power supply: its control word in the MDT, its status word, DC-bus
// voltage and current in the AT.
class SupplyBus : public SlaveBus {
 protected:
  SupplyBus() : SlaveBus(Slave::Kind::Supply) {
    consumed = {Slave::P(1008)};
    produced = {Slave::P(1009), Slave::S(380), Slave::P(639)};
  }
};

TEST_F(SupplyBus, Cp4StatusWordFollowsTheControlWordAndTheDcBusComesFromTheTestSide) {
  EXPECT_EQ(s.kind(), Slave::Kind::Supply);
  toCp4();
  s.setIdnValue(Slave::S(380), 560);
  s.setIdnValue(Slave::P(639), static_cast<uint64_t>(-5));
  struct Case {
    uint16_t control, status;
  } const cases[] = {{0x0000, 0x4000}, {0x8000, 0xC000}, {0x8001, 0xC001}, {0x0001, 0x4001}};
  for (const Case& c : cases) {
    command = c.control;
    cycle();  // the control word arrives
    cycle();  // the next cycle's status shows it
    EXPECT_EQ(value(Slave::P(1008)), c.control);
    EXPECT_EQ(get16(last, 18), c.status) << c.control;
    EXPECT_EQ(get16(last, 20), 560);
    EXPECT_EQ(get16(last, 22), 0xFFFB);
  }
}

TEST_F(SupplyBus, HoldsTheSuppliesParametersBesideADrivesConnections) {
  for (uint32_t idn : {Slave::P(1025), Slave::S(1300, 0, 11), Slave::P(1024), Slave::P(640), Slave::P(1022),
                       Slave::P(615), Slave::P(602), Slave::P(1043, 0, 2), Slave::P(1033, 0, 2), Slave::P(638),
                       Slave::P(1017), Slave::P(1001), Slave::P(1050), Slave::P(616), Slave::P(627), Slave::P(628),
                       Slave::P(655), Slave::P(656), Slave::P(659), Slave::P(663), Slave::S(1050, 4, 6)})
    EXPECT_TRUE(s.hasIdn(idn)) << std::hex << idn;
  std::vector<uint8_t> b;
  ASSERT_EQ(read(Slave::S(1300, 0, 5), 7, 4, b), 0);
  EXPECT_EQ(b, (std::vector<uint8_t>{7, 0, 64, 0}));  // "TVR48PS", in place of the drive's
  ASSERT_EQ(write(Slave::P(616), le(0x12345678, 4)), 0);
  EXPECT_EQ(value(Slave::P(616)), 0x12345678);
  EXPECT_EQ(write(Slave::P(1009), le(1, 2)), 0x7004);  // the status word is the device's
  EXPECT_EQ(value(Slave::P(1009)), 0);  // and reads 0 before CP4
}

// A supply's diagnosis: the class bit in its status word, its own class-1
// word, both cleared by the reset command.
TEST_F(SupplyBus, DiagnosisClassBitInTheStatusWordAndTheResetClearsIt) {
  toCp4();
  s.setIdnValue(Slave::P(501), 0x08000008);
  s.setStatusBits(0x2000);
  command = 0x8000;
  cycle();
  cycle();
  EXPECT_EQ(get16(last, 18), 0xE000);
  ASSERT_EQ(write(Slave::S(99), le(3, 2)), 0);
  for (int n = 0; n < 10; ++n) cycle();
  EXPECT_EQ(value(Slave::P(501)), 0);
  EXPECT_EQ(get16(last, 18), 0xC000);
}

// The drive system's supply discharges its DC bus while the enable is
// set: the state shows it from the next cycle on.
TEST_F(SupplyBus, DischargeStateFollowsTheEnableFromTheNextCycle) {
  toCp4();
  for (uint16_t uwEnable : {1, 0, 5}) {
    ASSERT_EQ(write(Slave::P(1063), le(uwEnable, 2)), 0);
    cycle();
    EXPECT_EQ(value(Slave::P(1067)), uwEnable != 0 ? 1 : 0) << uwEnable;
  }
  EXPECT_EQ(write(Slave::P(1067), le(0, 2)), 0x7004);  // the state is the device's
}

// An integrated drive: S-0-0134 and its ORIM control word in the MDT,
// S-0-0135 and its ORIM status word in the AT.
class IntegratedBus : public SlaveBus {
 protected:
  IntegratedBus() : SlaveBus(Slave::Kind::IntegratedDrive) {
    consumed = {Slave::S(134), Slave::P(409)};
    produced = {Slave::S(135), Slave::P(410)};
  }
  // The low word S-0-0134, the high word P-0-0409.
  void Send(uint16_t control, uint16_t orimControl) {
    command = static_cast<int32_t>(static_cast<uint32_t>(orimControl) << 16 | control);
    cycle();  // the words arrive
    cycle();  // the next cycle's status shows them
  }
};

TEST_F(IntegratedBus, Cp4StatusFollowsTheGroupEnableAndThePowerOnBits) {
  EXPECT_EQ(s.kind(), Slave::Kind::IntegratedDrive);
  EXPECT_EQ(value(Slave::S(1300, 0, 3)), 1);
  toCp4();
  // The supply's group enable arrives in P-0-0409 bit 8, the axis's power
  // on in S-0-0134 bits 15 and 14.
  struct Case {
    uint16_t control, orimControl, status;
  } const cases[] = {{0x0000, 0x0000, 0x4000}, {0x0000, 0x0100, 0x8000}, {0xC000, 0x0100, 0xC008},
                     {0xC000, 0x0000, 0x4000}, {0xC000, 0x0100, 0xC008}, {0x8000, 0x0100, 0x8000},
                     {0x0000, 0x0000, 0x4000}};
  for (const Case& c : cases) {
    Send(c.control, c.orimControl);
    EXPECT_EQ(get16(last, 18), c.status) << std::hex << c.control << " " << c.orimControl;
    // It asks for the DC bus throughout CP4.
    EXPECT_EQ(get16(last, 20) & 1, 1);
  }
}

TEST_F(IntegratedBus, HoldsWhatTheRunUpReadsAndKeepsWhatItWrites) {
  for (uint32_t idn : {Slave::P(240), Slave::P(667), Slave::P(617), Slave::P(630), Slave::P(603), Slave::P(416),
                       Slave::P(411), Slave::P(412), Slave::P(415), Slave::P(208), Slave::P(1069), Slave::P(684, 0, 10),
                       Slave::P(1011), Slave::P(37), Slave::P(38), Slave::P(1064, 0, 1), Slave::S(1050, 4, 6)})
    EXPECT_TRUE(s.hasIdn(idn)) << std::hex << idn;
  EXPECT_EQ(value(Slave::P(240)), 1);
  EXPECT_EQ(value(Slave::P(38)), -125000);
  ASSERT_EQ(write(Slave::P(617), le(1, 2)), 0);
  EXPECT_EQ(value(Slave::P(617)), 1);
  EXPECT_EQ(write(Slave::P(410), le(1, 2)), 0x7004);  // the status word is the drive's
  EXPECT_EQ(value(Slave::P(410)) & 1, 0);             // no DC-bus request before CP4
}

// Its own digital I/O: the run-up's words are kept, the inputs show in
// bits 10 to 15 of the ORIM status word only for the channels P-0-0702
// makes inputs (01) or measuring inputs (11), and the outputs read back
// from bits 14 and 15 of the ORIM control word.
TEST_F(IntegratedBus, DigitalIoFollowsThePortConfiguration) {
  for (uint32_t idn : {Slave::P(701), Slave::P(702), Slave::P(704), Slave::P(705)}) {
    ASSERT_EQ(write(idn, le(0x0301, 2)), 0) << std::hex << idn;
    EXPECT_EQ(value(idn), 0x0301) << std::hex << idn;
  }
  EXPECT_EQ(value(Slave::P(703)), 0);  // no module
  EXPECT_EQ(write(Slave::P(703), le(0x0102, 2)), 0x7004);
  toCp4();
  s.setDriveInputs(0xFFFF);
  struct Case {
    uint16_t ports, inputs;
  } const cases[] = {{0x0555, 0xFC00}, {0x0A5F, 0xFC00 & ~0xC000}, {0x0000, 0}, {0x0AAA, 0}, {0x0FFF, 0xFC00}};
  for (const Case& c : cases) {
    ASSERT_EQ(write(Slave::P(702), le(c.ports, 2)), 0);
    Send(0, 0);
    EXPECT_EQ(get16(last, 20) & 0xFC00, c.inputs) << std::hex << c.ports;
    EXPECT_EQ(get16(last, 20) & 1, 1);  // the DC-bus request stays
  }
  s.setDriveInputs(0x1000);
  ASSERT_EQ(write(Slave::P(702), le(0x0555, 2)), 0);
  Send(0, 0);
  EXPECT_EQ(get16(last, 20) & 0xFC00, 0x1000);
  for (uint16_t orim : {0x4000, 0xC000, 0x0100, 0x0000}) {
    Send(0, orim);
    EXPECT_EQ(s.driveOutputs(), orim & 0xC000) << std::hex << orim;
  }
}

// A latch reports one rising-edge capture, at its time in the cycle, in
// the touch-probe word of each slot P-0-0411 arms for a rising edge.
TEST_F(IntegratedBus, LatchReportsInTheSlotsArmedForARisingEdge) {
  toCp4();
  struct Case {
    uint16_t arm, tp0, tp1;
  } const cases[] = {{0x0001, 0xA123, 0}, {0x0004, 0, 0xA123}, {0x0005, 0xA123, 0xA123}, {0x0002, 0, 0}};
  for (const Case& c : cases) {
    s.setIdnValue(Slave::P(412), 0);
    s.setIdnValue(Slave::P(413), 0);
    s.setIdnValue(Slave::P(411), c.arm);
    EXPECT_TRUE(s.latchRisingEdge(0x1123));  // the time keeps its 12 bits
    EXPECT_EQ(value(Slave::P(412)), c.tp0) << std::hex << c.arm;
    EXPECT_EQ(value(Slave::P(413)), c.tp1) << std::hex << c.arm;
  }
}

// An I/O station of two modules behind its coupler: 4 input and 2 output
// bytes, its connections without configuration lists.
class StationBus : public SlaveBus {
 protected:
  static constexpr uint64_t kCoupler = 0x0000001100000099;
  static constexpr uint64_t kModule1 = 0x0000002200000003;
  static constexpr uint64_t kModule2 = 0x0000000000000044;
  StationBus() : SlaveBus(Slave::Kind::IoStation) {
    consumed = {};
    produced = {};
    mdtSetup = 0x8010;
    atSetup = 0xC010;
    atFirst = true;
    Slave::Station st;
    st.modules = {kModule1, kModule2};
    st.couplerCode = kCoupler;
    st.inputBytes = 4;
    st.outputBytes = 2;
    s.setStation(st);
  }
  // The type-code list as the master reads it: its length words, then
  // the codes.
  std::vector<uint64_t> codes() {
    std::vector<uint8_t> b;
    EXPECT_EQ(read(Slave::S(1500, 0, 3), 7, 4, b), 0);
    const size_t n = b.size() == 4 ? static_cast<size_t>(b[0] | b[1] << 8) : 0;
    EXPECT_EQ(read(Slave::S(1500, 0, 3), 7, 4 + n, b), 0);
    std::vector<uint64_t> v;
    for (size_t i = 4; i + 8 <= b.size(); i += 8) {
      uint64_t x = 0;
      for (int k = 0; k < 8; ++k) x |= uint64_t(b[i + k]) << (8 * k);
      v.push_back(x);
    }
    return v;
  }
};

TEST_F(StationBus, TypeCodeListLeadsWithTheCouplerOnlyForTheMakersNewerFirmware) {
  EXPECT_EQ(value(Slave::S(1300, 0, 3)), 1);
  struct Case {
    uint16_t vendor;
    const char* firmware;
    std::vector<uint64_t> codes;
  } const cases[] = {
      {1, "0.55", {kCoupler, kModule1, kModule2}},
      {1, "0.54", {kModule1, kModule2}},
      {1, "1.02", {kCoupler, kModule1, kModule2}},
      {0x42, "0.55", {kModule1, kModule2}},
      {1, "V0.55", {kModule1, kModule2}},  // a text that reads as no version
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware);
    s.setIdnValue(Slave::S(1300, 0, 3), c.vendor);
    s.setIdnData(Slave::S(1300, 0, 9), std::vector<uint8_t>(c.firmware, c.firmware + std::strlen(c.firmware)));
    EXPECT_EQ(codes(), c.codes);
  }
  // The list is read only; a station without modules lists the coupler.
  EXPECT_EQ(write(Slave::S(1500, 0, 3), list(std::vector<uint64_t>{1})), 0x7004);
  s.setIdnData(Slave::S(1300, 0, 9), {'0', '.', '5', '5'});
  s.setStation({});
  EXPECT_EQ(codes(), (std::vector<uint64_t>{0}));
  EXPECT_EQ(Slave::versionNumber("V01.02.03.04"), 1020304);
  EXPECT_EQ(Slave::versionNumber("0.123"), -1);
}

// Module s is the structure instance: its parameters take writes of their
// own length, which the write record keeps; an instance past the last
// module is missing, as an unknown IDN.
TEST_F(StationBus, ModuleParametersByStructureInstance) {
  s.clearWritten();
  struct Case {
    uint32_t idn;
    std::vector<uint8_t> data;
    uint16_t error;
  } const cases[] = {
      {Slave::S(1507, 1, 2), le(27, 2), 0},
      {Slave::S(1507, 2, 130), le(5, 2), 0},
      {Slave::S(1507, 3, 2), le(27, 2), 0x1001},
      {0x020084D2, le(0x1234, 2), 0},  // P-0-1234 of module 2, made on first use
      {0x010084D2, le(1, 8), 0x7003},
      {0x030084D2, le(1, 2), 0x1001},
  };
  std::vector<uint32_t> taken;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idn);
    EXPECT_EQ(write(c.idn, c.data), c.error);
    if (c.error == 0) taken.push_back(c.idn);
  }
  EXPECT_EQ(value(0x020084D2), 0x1234);
  std::vector<uint32_t> written;
  for (const Slave::Written& w : s.written()) written.push_back(w.idn);
  EXPECT_EQ(written, taken);
  std::vector<uint8_t> b;
  ASSERT_EQ(read(0x010085DC, 3, 4, b), 0);
  EXPECT_EQ(b, le(Slave::kAttrLength2, 4));
  // A station whose modules take lists: any length up to the list's room.
  Slave::Station st = s.station();
  st.moduleAttribute = Slave::kAttrList1;
  s.setStation(st);
  ASSERT_EQ(write(0x020184D2, list(std::vector<uint8_t>{1, 2, 3})), 0);
  EXPECT_EQ(s.idnData(0x020184D2), (std::vector<uint8_t>{1, 2, 3}));
  // Unplugged modules take their parameters with them.
  st.modules.resize(1);
  s.setStation(st);
  EXPECT_FALSE(s.hasIdn(0x020084D2));
  EXPECT_FALSE(s.hasIdn(Slave::S(1507, 2, 2)));
  EXPECT_TRUE(s.hasIdn(Slave::S(1507, 1, 2)));
  EXPECT_TRUE(s.hasIdn(Slave::S(1050, 2, 1)));
}

// In CP4 the connections carry the images: the AT (the station's
// connection 1) its status word (bit 14 from CP4 on, bit 15 while the
// outputs are set active) and input bytes, the MDT (connection 2) its
// control word and output bytes.
TEST_F(StationBus, ConnectionsCarryTheStationsImages) {
  EXPECT_EQ(value(Slave::S(1050, 1, 5)), 4 + 4);
  EXPECT_EQ(value(Slave::S(1050, 2, 5)), 4 + 2);
  toCp4();
  ASSERT_TRUE(s.setInputByte(0, 0x5A));
  ASSERT_TRUE(s.setInputByte(3, 0xA5));
  EXPECT_FALSE(s.setInputByte(4, 1));
  struct Case {
    uint16_t control, status;
  } const cases[] = {{0x0000, 0x4000}, {0x8000, 0xC000}, {0x0000, 0x4000}};
  for (const Case& c : cases) {
    command = static_cast<int32_t>(0xBEEF0000u | c.control);
    cycle();
    cycle();
    EXPECT_EQ(s.ioControlWord(), c.control);
    EXPECT_EQ(get16(last, 18), c.status);
    EXPECT_EQ(get16(last, 20), 0x005A);
    EXPECT_EQ(get16(last, 22), 0xA500);
    EXPECT_EQ(s.outputBytes(), (std::vector<uint8_t>{0xEF, 0xBE}));
  }
  // An odd count of bytes is raised to an even length.
  Slave::Station st = s.station();
  st.inputBytes = 3;
  s.setStation(st);
  EXPECT_EQ(value(Slave::S(1050, 1, 5)), 4 + 4);
}

TEST_F(SlaveBus, NoAtDataFaultAndStatusWord) {
  toCp4();
  fault(s, [](Slave::Faults& f) { f.noAtData = 3; });
  int empty = 0;
  for (int n = 0; n < 6; ++n) {
    cycle();
    if (get16(last, 16) == 0) ++empty;
  }
  EXPECT_EQ(empty, 2);  // the fault counts from the cycle it was set in
  s.setStatusBits(0x2000);
  ASSERT_EQ(write(Slave::S(134), le(0xEB00, 2)), 0);
  cycle();
  EXPECT_EQ(value(Slave::S(135)), 0xC008 | 0x0B00 | 0x2000);
  s.setStatusBits(0);
  // A drive is ready in CP4 and follows its command with drive on.
  for (auto [ctrl, status] : {std::pair<uint16_t, uint16_t>{0x0000, 0x4000}, {0xE000, 0xC008}, {0xC000, 0x4000},
                              {0x6000, 0x4000}, {0xE000, 0xC008}, {0x0000, 0x4000}}) {
    SCOPED_TRACE(ctrl);
    ASSERT_EQ(write(Slave::S(134), le(ctrl, 2)), 0);
    cycle();
    EXPECT_EQ(value(Slave::S(135)), status);
  }
}

TEST_F(SlaveBus, TopologyCommandEchoedNextCycle) {
  toCp4();
  for (bool noEcho : {false, true}) {
    fault(s, [&](Slave::Faults& f) { f.noEcho = noEcho; });
    cdev = static_cast<uint16_t>((cdev ^ 0x4000) | 0x1000);
    cycle();
    const uint16_t before = sdev & 0x7000;
    cycle();
    if (noEcho) {
      EXPECT_NE(sdev & 0x7000, cdev & 0x7000);
    } else {
      EXPECT_NE(before, cdev & 0x7000);
      EXPECT_EQ(sdev & 0x7000, cdev & 0x7000);
    }
    for (int n = 0; n < 5; ++n) cycle();
    if (noEcho) {
      EXPECT_NE(sdev & 0x7000, cdev & 0x7000);
    }
  }
  cdev |= 0x8000;
  cycle();
  EXPECT_TRUE(s.identifying());
}

// IP host.
Frame arpRequest(const uint8_t* ip) {
  const uint8_t me[4] = {172, 20, 0, 1};
  Frame f = serc3test::arpRequest(kMasterMac, me, ip);
  Core::appendFcs(f);
  return f;
}

uint16_t sum(const uint8_t* p, size_t n) {
  uint32_t s = 0;
  for (size_t i = 0; i + 1 < n; i += 2) s += uint32_t(p[i]) << 8 | p[i + 1];
  if (n & 1) s += uint32_t(p[n - 1]) << 8;
  while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
  return static_cast<uint16_t>(~s);
}

Frame icmp(const uint8_t* dstMac, const uint8_t* src, const uint8_t* dst, uint8_t type) {
  Frame f(14 + 20 + 8 + 4);
  std::memcpy(f.data(), dstMac, 6);
  std::memcpy(f.data() + 6, kMasterMac, 6);
  f[12] = 0x08;
  uint8_t* ip = f.data() + 14;
  ip[0] = 0x45;
  ip[3] = 32;
  ip[8] = 64;
  ip[9] = 1;
  std::memcpy(ip + 12, src, 4);
  std::memcpy(ip + 16, dst, 4);
  const uint16_t hs = sum(ip, 20);
  ip[10] = static_cast<uint8_t>(hs >> 8);
  ip[11] = static_cast<uint8_t>(hs);
  uint8_t* ic = ip + 20;
  ic[0] = type;
  ic[5] = 0x11;
  ic[7] = 0x22;
  std::memcpy(ic + 8, "ping", 4);
  const uint16_t cs = sum(ic, 12);
  ic[2] = static_cast<uint8_t>(cs >> 8);
  ic[3] = static_cast<uint8_t>(cs);
  f.resize(60);
  Core::appendFcs(f);
  return f;
}

TEST_F(SlaveBus, AnswersArpAndEchoAfterItsAddressIsWritten) {
  const uint8_t ip[4] = {172, 20, 0, 2};
  const uint8_t master[4] = {172, 20, 0, 1};
  std::vector<Slave::Out> out;
  s.pass(1, arpRequest(ip), out);
  EXPECT_TRUE(out.empty());  // no address yet
  ASSERT_EQ(write(Slave::S(1020), list(std::vector<uint8_t>{172, 20, 0, 2})), 0);
  ASSERT_EQ(write(Slave::S(1021), list(std::vector<uint8_t>{255, 255, 252, 0})), 0);
  ASSERT_EQ(write(Slave::S(1022), list(std::vector<uint8_t>{172, 20, 0, 1})), 0);

  s.pass(1, arpRequest(ip), out);
  ASSERT_EQ(out.size(), 1u);
  const Frame& r = out[0].frame;
  EXPECT_EQ(out[0].port, 1);
  EXPECT_TRUE(Core::fcsGood(r));
  EXPECT_EQ(0, std::memcmp(r.data(), kMasterMac, 6));
  EXPECT_EQ(r[14 + 7], 2);  // reply
  EXPECT_EQ(0, std::memcmp(r.data() + 14 + 8, kMac, 6));
  EXPECT_EQ(0, std::memcmp(r.data() + 14 + 14, ip, 4));

  out.clear();
  const uint8_t other[4] = {172, 20, 0, 9};
  s.pass(1, arpRequest(other), out);
  EXPECT_TRUE(out.empty());

  s.pass(1, icmp(kMac, master, ip, 8), out);
  ASSERT_EQ(out.size(), 1u);
  const Frame& e = out[0].frame;
  EXPECT_TRUE(Core::fcsGood(e));
  const uint8_t* eip = e.data() + 14;
  EXPECT_EQ(sum(eip, 20), 0);
  EXPECT_EQ(0, std::memcmp(eip + 12, ip, 4));
  EXPECT_EQ(0, std::memcmp(eip + 16, master, 4));
  EXPECT_EQ(eip[20], 0);  // echo reply
  EXPECT_EQ(sum(eip + 20, 12), 0);
  EXPECT_EQ(0, std::memcmp(eip + 28, "ping", 4));

  // Its own echo request goes straight to the MAC the master's echo showed.
  out.clear();
  s.sendEchoRequest(master, 1, 2);
  s.takeOwn(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(0, std::memcmp(out[0].frame.data(), kMasterMac, 6));
  EXPECT_EQ(out[0].frame[14 + 20], 8);
}

TEST_F(SlaveBus, OwnEchoRequestWaitsForArpAndCountsTheReply) {
  const uint8_t ip[4] = {172, 20, 0, 2};
  const uint8_t master[4] = {172, 20, 0, 1};
  ASSERT_EQ(write(Slave::S(1020), list(std::vector<uint8_t>{172, 20, 0, 2})), 0);
  ASSERT_EQ(write(Slave::S(1021), list(std::vector<uint8_t>{255, 255, 252, 0})), 0);
  std::vector<Slave::Out> out;
  s.sendEchoRequest(master, 1, 2);
  s.takeOwn(out);
  ASSERT_EQ(out.size(), 1u);
  // The master answers the ARP.
  Frame reply = out[0].frame;
  reply.resize(reply.size() - 4);
  std::memcpy(reply.data(), kMac, 6);
  std::memcpy(reply.data() + 6, kMasterMac, 6);
  uint8_t* a = reply.data() + 14;
  a[7] = 2;
  std::memcpy(a + 8, kMasterMac, 6);
  std::memcpy(a + 14, master, 4);
  std::memcpy(a + 18, kMac, 6);
  std::memcpy(a + 24, ip, 4);
  Core::appendFcs(reply);
  out.clear();
  s.pass(1, reply, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].frame[14 + 20], 8);  // the echo request
  out.clear();
  s.pass(1, icmp(kMac, master, ip, 0), out);
  EXPECT_EQ(s.echoReplies(), 1u);
}

// A UDP datagram from the master to dst (its MAC dstMac).
Frame udp(const uint8_t* dstMac, const uint8_t* dst, uint16_t sport, uint16_t dport, const std::vector<uint8_t>& data) {
  const uint8_t src[4] = {172, 20, 0, 1};
  Frame f(14 + 20 + 8 + data.size());
  std::memcpy(f.data(), dstMac, 6);
  std::memcpy(f.data() + 6, kMasterMac, 6);
  f[12] = 0x08;
  uint8_t* ip = f.data() + 14;
  ip[0] = 0x45;
  ip[2] = static_cast<uint8_t>((28 + data.size()) >> 8);
  ip[3] = static_cast<uint8_t>(28 + data.size());
  ip[8] = 64;
  ip[9] = 17;
  std::memcpy(ip + 12, src, 4);
  std::memcpy(ip + 16, dst, 4);
  const uint16_t hs = sum(ip, 20);
  ip[10] = static_cast<uint8_t>(hs >> 8);
  ip[11] = static_cast<uint8_t>(hs);
  uint8_t* u = ip + 20;
  u[0] = static_cast<uint8_t>(sport >> 8), u[1] = static_cast<uint8_t>(sport);
  u[2] = static_cast<uint8_t>(dport >> 8), u[3] = static_cast<uint8_t>(dport);
  u[4] = static_cast<uint8_t>((8 + data.size()) >> 8), u[5] = static_cast<uint8_t>(8 + data.size());
  std::copy(data.begin(), data.end(), u + 8);  // no checksum: 0 is allowed
  if (f.size() < 60) f.resize(60);
  Core::appendFcs(f);
  return f;
}

class SafetyBus : public SlaveBus {
 protected:
  SafetyBus() : SlaveBus(Slave::Kind::Safety) {}
  void SetUp() override {
    SlaveBus::SetUp();
    ASSERT_EQ(write(Slave::S(1020), list(std::vector<uint8_t>{172, 20, 0, 2})), 0);
    ASSERT_EQ(write(Slave::S(1021), list(std::vector<uint8_t>{255, 255, 252, 0})), 0);
    // The master's echo makes its MAC known.
    std::vector<Slave::Out> out;
    s.pass(1, icmp(kMac, kMaster, kOwn, 8), out);
  }
  static uint32_t Word(const Frame& f, size_t off) {
    uint32_t ul = 0;
    std::memcpy(&ul, f.data() + kPayload + off, 4);
    return ul;
  }
  static constexpr uint8_t kOwn[4] = {172, 20, 0, 2}, kMaster[4] = {172, 20, 0, 1};
  static constexpr size_t kPayload = 14 + 20 + 8;
};

TEST_F(SafetyBus, HoldsItsSafeDataSizesAndTheChannelsOfAHundredNodes) {
  s.setSafeSizes(3, 2);
  EXPECT_EQ(s.idnValue(Slave::S(1500, 0, 130)), 3);
  EXPECT_EQ(s.idnValue(Slave::S(1500, 0, 131)), 2);
  const std::vector<uint8_t> id = s.idnData(Slave::S(1300, 0, 5));
  EXPECT_NE(std::string(id.begin(), id.end()).find("WTQ100"), std::string::npos);
  // The channels of nodes 1 to 100 take what the run-up writes: the node's
  // number (2 bytes), its station's address and channel IDN (4 bytes).
  for (uint32_t k : {1u, 100u}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(write(Slave::S(1507, k, 130), le(k, 2)), 0);
    EXPECT_EQ(write(Slave::S(1507, k, 131), le(7, 4)), 0);
    EXPECT_EQ(write(Slave::S(1507, k, 132), le(0x038005E3, 4)), 0);
    EXPECT_EQ(s.idnValue(Slave::S(1507, k, 130)), k);
    EXPECT_EQ(s.idnValue(Slave::S(1507, k, 132)), 0x038005E3);
  }
  EXPECT_FALSE(s.hasIdn(Slave::S(1507, 101, 130)));
  // Another kind has neither.
  Slave io(Slave::Kind::Io, 8, kMac);
  io.setSafeSizes(3, 2);
  EXPECT_FALSE(io.hasIdn(Slave::S(1500, 0, 130)) || io.hasIdn(Slave::S(1507, 1, 130)));
  EXPECT_FALSE(io.sendLogbookEntry());
}

TEST_F(SafetyBus, SendsLogbookEntriesWhereItsParametersPointAndCountsTheAcknowledgements) {
  std::vector<Slave::Out> out;
  EXPECT_FALSE(s.sendLogbookEntry());  // the logbook is off
  s.takeOwn(out);
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(write(Slave::P(1500, 0, 8), le(0xAC140001, 4)), 0);
  ASSERT_EQ(write(Slave::P(1500, 0, 9), le(0x040385DC, 4)), 0);
  ASSERT_EQ(write(Slave::P(1500, 0, 7), le(1, 4)), 0);
  ASSERT_TRUE(s.sendLogbookEntry());
  ASSERT_TRUE(s.sendLogbookEntry());
  s.takeOwn(out);
  ASSERT_EQ(out.size(), 2u);
  for (uint32_t n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const Frame& f = out[n - 1].frame;
    ASSERT_GE(f.size(), kPayload + 52);
    EXPECT_EQ(0, std::memcmp(f.data(), kMasterMac, 6));
    const uint8_t* ip = f.data() + 14;
    EXPECT_EQ(ip[9], 17);
    EXPECT_EQ(0, std::memcmp(ip + 12, kOwn, 4));
    EXPECT_EQ(0, std::memcmp(ip + 16, kMaster, 4));
    const auto be16 = [](const uint8_t* p) { return p[0] << 8 | p[1]; };
    EXPECT_EQ(be16(ip + 20), Slave::kLogbookPort);
    EXPECT_EQ(be16(ip + 22), Slave::kLogbookPort);
    EXPECT_EQ(be16(ip + 24), 8 + 52);
    EXPECT_EQ(Word(f, 0), n);
    EXPECT_EQ(Word(f, 4), 0x53u);
    EXPECT_EQ(Word(f, 12), 0x040385DCu);
    EXPECT_EQ(Word(f, 16), 32u);
    EXPECT_EQ(f[kPayload + 31], 3);  // format
    EXPECT_EQ(f[kPayload + 34] | f[kPayload + 35] << 8, static_cast<int>(n));
  }
  struct Case {
    const char* name;
    uint16_t port;
    std::vector<uint8_t> data;
    unsigned acks;
  } const cases[] = {
      {"acknowledgement", Slave::kLogbookPort, {1, 0, 0, 0, 0x54, 0, 0, 0}, 1},
      {"another type", Slave::kLogbookPort, {2, 0, 0, 0, 0x53, 0, 0, 0}, 1},
      {"too long", Slave::kLogbookPort, {2, 0, 0, 0, 0x54, 0, 0, 0, 0}, 1},
      {"another port", 35022, {2, 0, 0, 0, 0x54, 0, 0, 0}, 1},
      {"second acknowledgement", Slave::kLogbookPort, {2, 0, 0, 0, 0x54, 0, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out.clear();
    s.pass(1, udp(kMac, kOwn, Slave::kLogbookPort, c.port, c.data), out);
    EXPECT_EQ(s.logbookAcks(), c.acks);
  }
}

std::vector<uint8_t> DriveFile(const std::string& header, size_t bytes) {
  std::string h = header;
  if (h.size() % 2) h += '\n';
  std::vector<uint8_t> f = {static_cast<uint8_t>(h.size() / 2), static_cast<uint8_t>(h.size() / 2 >> 8)};
  f.insert(f.end(), h.begin(), h.end());
  f.resize(std::max(bytes, f.size() + 1), 0x5A);
  return f;
}

TEST(SimSercos3Slave, AnImageIsTakenOnlyWithTheHeaderOfItsFamily) {
  const std::string good = "Version: 144CE4\nDevType: KMR48/\nDescription: Drive Firmware\n";
  auto xml = [](const std::string& header) {
    std::vector<uint8_t> f(header.begin(), header.end());
    f.push_back(0);
    f.resize(f.size() + 100, 0x33);
    return f;
  };
  const struct {
    const char* what;
    Slave::Kind kind;
    const char* id;
    std::vector<uint8_t> image;
    const char* reason;  // "" taken
    uint32_t version;
  } cases[] = {
      {"integrated drive", Slave::Kind::IntegratedDrive, "KMR48", DriveFile(good, 1000), "", 1330404},
      {"CR before the line end", Slave::Kind::IntegratedDrive, "KMR48",
       DriveFile("Version: 144CE0\r\nDevType: KMR48/\r\nDescription: Drive Firmware\r\n", 1000), "", 1330400},
      {"a drive's family", Slave::Kind::IntegratedDrive, "KMR48",
       DriveFile("Version: 144CE4\nDevType: TVR48/\nDescription: Drive Firmware\n", 1000), "family", 0},
      {"drive by its id", Slave::Kind::Drive, "TVR48-01",
       DriveFile("Version: 144CE4\nDevType: TVR48/\nDescription: Drive Firmware\n", 1000), "", 1330404},
      {"drive by its kind", Slave::Kind::Supply, "",
       DriveFile("Version: 144CE4\nDevType: KMR48/\nDescription: Drive Firmware\n", 1000), "family", 0},
      {"other description", Slave::Kind::IntegratedDrive, "KMR48",
       DriveFile("Version: 144CE4\nDevType: KMR48/\nDescription: Drive firmware\n", 1000), "image", 0},
      {"no version", Slave::Kind::IntegratedDrive, "KMR48",
       DriveFile("DevType: KMR48/\nDescription: Drive Firmware\n", 1000), "image", 0},
      {"header past the end", Slave::Kind::IntegratedDrive, "KMR48", {0x40, 0x00, 'V', 'e'}, "image", 0},
      {"negative header size", Slave::Kind::IntegratedDrive, "KMR48", {0x00, 0x80, 'V', 'e', 'r'}, "image", 0},
      {"nothing after the header", Slave::Kind::IntegratedDrive, "KMR48",
       [&] {
         std::vector<uint8_t> f = DriveFile(good, 0);
         f.pop_back();
         return f;
       }(),
       "image", 0},
      {"empty", Slave::Kind::IntegratedDrive, "KMR48", {}, "image", 0},
      {"coupler", Slave::Kind::Io, "RQ8KV47", xml("<Firmware Ver=\"1020304\" Mat=\"RQ8KV47\"/>"), "", 1020304},
      {"coupler, nested, other case", Slave::Kind::Io, "WTQ100",
       xml("<Image><FIRMWARE mat='WTQ100' ver=' 2000000'></FIRMWARE></Image>"), "", 2000000},
      {"coupler, other device", Slave::Kind::Io, "WTQ100", xml("<Firmware Ver=\"1020304\" Mat=\"WTQ200\"/>"),
       "family", 0},
      {"coupler, no version", Slave::Kind::Io, "RQ8KV47", xml("<Firmware Mat=\"RQ8KV47\"/>"), "image", 0},
      {"coupler, other element", Slave::Kind::Io, "RQ8KV47", xml("<FirmwareX Ver=\"1\" Mat=\"RQ8KV47\"/>"),
       "image", 0},
      {"coupler, no NUL", Slave::Kind::Io, "RQ8KV47",
       std::vector<uint8_t>{'<', 'F', 'i', 'r', 'm', 'w', 'a', 'r', 'e', '/', '>'}, "image", 0},
  };
  for (const auto& c : cases) {
    uint32_t v = 99;
    std::string reason;
    EXPECT_EQ(Slave::checkImage(c.kind, c.id, c.image, &v, &reason), *c.reason == 0) << c.what;
    if (*c.reason) {
      EXPECT_EQ(reason, c.reason) << c.what;
    } else {
      EXPECT_EQ(v, c.version) << c.what;
    }
  }
  EXPECT_EQ(Slave::versionText(1330404), "T01.33.04.04");
  EXPECT_EQ(Slave::versionText(1330400), "V01.33.04.00");
  EXPECT_EQ(Slave::versionText(1020300), "V01.02.03.00");
}

TEST_F(SlaveBus, TheTftpServerRefusesWhatItWouldNotFlashAndDamagedDatagramsAreCounted) {
  ASSERT_EQ(write(Slave::S(1020), list(std::vector<uint8_t>{172, 20, 0, 2})), 0);
  ASSERT_EQ(write(Slave::S(1021), list(std::vector<uint8_t>{255, 255, 252, 0})), 0);
  const uint8_t me[4] = {172, 20, 0, 2};
  auto wrq = [](const std::string& name, const std::string& mode) {
    std::vector<uint8_t> p = {0, 2};
    p.insert(p.end(), name.begin(), name.end());
    p.push_back(0);
    p.insert(p.end(), mode.begin(), mode.end());
    p.push_back(0);
    return p;
  };
  // The answer's TFTP opcode and code (the error's, or the acknowledged block).
  auto answer = [](const std::vector<Slave::Out>& out) -> std::pair<int, int> {
    if (out.size() != 1) return {-1, -1};
    const uint8_t* t = out[0].frame.data() + 14 + 28;
    return {t[1], t[2] << 8 | t[3]};
  };
  const struct {
    const char* what;
    std::vector<uint8_t> packet;
    std::pair<int, int> reply;
  } requests[] = {
      {"another file", wrq("fw.bin", "octet"), {5, 2}},
      {"netascii", wrq("OrimTftpCommand_Update", "netascii"), {5, 4}},
      {"a read", {0, 1, 'x', 0, 'o', 'c', 't', 'e', 't', 0}, {5, 4}},
      {"no mode", {0, 2, 'x', 0}, {5, 4}},
      {"octet in capitals", wrq("OrimTftpCommand_Update", "OCTET"), {4, 0}},
  };
  for (const auto& r : requests) {
    std::vector<Slave::Out> out;
    s.pass(1, udp(kMac, me, 2000, 69, r.packet), out);
    EXPECT_EQ(answer(out), r.reply) << r.what;
  }
  // Beyond 16 MiB the transfer ends with "disk full".
  std::vector<Slave::Out> out;
  uint16_t tid = 0;
  {
    s.pass(1, udp(kMac, me, 2000, 69, wrq("OrimTftpCommand_Update", "octet")), out);  // the request again: the same answer
    ASSERT_EQ(answer(out), (std::pair<int, int>{4, 0}));
    const uint8_t* u = out[0].frame.data() + 14 + 20;
    tid = static_cast<uint16_t>(u[0] << 8 | u[1]);
  }
  std::vector<uint8_t> data(4 + 512, 0x11);
  data[0] = 0, data[1] = 3;
  for (uint32_t block = 1; block <= Slave::kMaxImageBytes / 512 + 1; ++block) {
    out.clear();
    data[2] = static_cast<uint8_t>(block >> 8), data[3] = static_cast<uint8_t>(block);
    s.pass(1, udp(kMac, me, 2000, tid, data), out);
    if (block <= Slave::kMaxImageBytes / 512) {
      ASSERT_EQ(answer(out), (std::pair<int, int>{4, static_cast<int>(block & 0xFFFF)})) << block;
    }
  }
  EXPECT_EQ(answer(out), (std::pair<int, int>{5, 3}));

  // Damaged datagrams are dropped and counted; a reset telegram that does
  // not hold restarts nothing.
  const unsigned dropped = s.ipDropped();
  Frame bad = udp(kMac, me, 2002, 7000, {1, 2, 3});
  bad.resize(bad.size() - 4);
  bad[14 + 24] = 0, bad[14 + 25] = 40;  // UDP length past the datagram
  Core::appendFcs(bad);
  out.clear();
  s.pass(1, bad, out);
  EXPECT_EQ(s.ipDropped(), dropped + 1);
  std::vector<uint8_t> reset = {0x50, 0x87, 0x41, 0x25, 97, 0, 0, 0, 0xE8, 0x03, 0, 0, 1, 0};
  reset.insert(reset.end(), kMac, kMac + 6);
  for (size_t at : {0u, 4u, 8u, 12u}) {
    std::vector<uint8_t> r = reset;
    r[at] ^= 1;
    s.pass(1, udp(kMac, me, 35021, 35021, r), out);
  }
  EXPECT_FALSE(s.restarting());
  EXPECT_TRUE(s.udpTaken().empty());
}

TEST(SimSercos3Slave, ForwardsForeignFramesAndLoopsBackAtTheLineEnd) {
  auto line = makeLine({1, 2});
  const uint8_t ip[4] = {10, 0, 0, 1};
  Frame f = icmp(kMasterMac, ip, ip, 8);
  std::vector<Slave::Out> out;
  line[0]->pass(1, f, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].port, 2);
  EXPECT_EQ(out[0].frame, f);
  out.clear();
  line[1]->pass(1, f, out);
  EXPECT_TRUE(out.empty());

  // A telegram passes the first slave onwards and comes back from the end.
  cp0Cycle(raw(line), 1);
  Frame mdt = telegram(false, 0, 1, 1280);
  out.clear();
  line[0]->pass(1, mdt, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].port, 2);
  out.clear();
  line[1]->pass(1, mdt, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].port, 1);
  // A spoilt frame passes unchanged.
  Frame bad = mdt;
  bad.back() ^= 1;
  out.clear();
  line[0]->pass(1, bad, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].frame, bad);
  // ... and the line end sends it back as it is.
  out.clear();
  line[1]->pass(1, bad, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].port, 1);
  EXPECT_EQ(out[0].frame, bad);
}

TEST_F(SlaveBus, LineEndReportsItsOuterPortAndFollowsFastForwardOnlyWithALink) {
  cycle();
  EXPECT_EQ(sdev & 0x0C00, 0);  // outer port without link
  s.setLink(2, true);
  cycle();
  EXPECT_EQ(sdev & 0x0C00, 0x0400);  // a link, nothing seen
  // Telegrams arriving at the outer port are dropped and noted.
  std::vector<Slave::Out> out;
  s.pass(2, telegram(true, 0, phase, 1280, true), out);
  EXPECT_TRUE(out.empty());
  cycle();
  EXPECT_EQ(sdev & 0x0C00, 0x0C00);  // S telegrams seen there
  // Loop-back and forward: the MDT goes back and a copy out of port 2.
  out.clear();
  s.pass(1, telegram(false, 0, phase, 1280), out);
  ASSERT_EQ(out.size(), 2u);
  // Fast forward: from the next cycle on the telegrams leave at port 2.
  cdev = 0x4000;
  cycle();
  Frame mdt = telegram(false, 0, phase, 1280);
  put16(mdt, 772, cdev);
  refcs(mdt);
  out.clear();
  s.pass(1, mdt, out);
  s.pass(1, telegram(true, 0, phase, 1280), out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].port, 2);
  EXPECT_EQ(get16(out[1].frame, 772), Slave::kSDevValid | 0x4000);
  // Without the outer link the slave loops back again.
  s.setLink(2, false);
  out.clear();
  s.pass(1, telegram(true, 0, phase, 1280), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].port, 1);
  EXPECT_EQ(get16(out[0].frame, 772) & 0x3C00, 0x1000);  // loop-back towards P1, no link
}

TEST_F(SlaveBus, HotPluggedSlaveAnswersTheScanAndAcknowledges) {
  toCp4();
  Slave hp{Slave::Kind::Io, 33, kMac};
  hp.setLink(1, true);
  hp.setLink(2, false);
  hp.setHotPlugged(true);
  auto run = [&](uint16_t addr, uint16_t ctrl, uint32_t info) {
    Frame mdt = telegram(false, 0, 4, 64);
    put16(mdt, 0, addr);
    put16(mdt, 2, ctrl);
    put16(mdt, 4, static_cast<uint16_t>(info));
    put16(mdt, 6, static_cast<uint16_t>(info >> 16));
    refcs(mdt);
    std::vector<Slave::Out> out;
    hp.pass(1, mdt, out);
    out.clear();
    hp.pass(1, telegram(true, 0, 4, 64), out);
    return out.at(0).frame;
  };
  Frame a = run(0x0FFF, 0x0200, 0);
  EXPECT_EQ(get16(a, 0), 33);
  EXPECT_EQ(get16(a, 2), 1);
  a = run(0x1FFF, 0x0200, 0);  // scanned on: the end mark
  EXPECT_EQ(get16(a, 0), 0x0FFD);
  a = run(33, 0x80, 0x0008);
  EXPECT_EQ(get16(a, 0), 33);
  EXPECT_EQ(get16(a, 2), 0x80);
  a = run(33, 0x81, 0x0008);
  EXPECT_EQ(get16(a, 2), 0x81);
  a = run(33, 0x181, 0x0008);
  // Its service channel now answers at the offsets given.
  Frame mdt = telegram(false, 0, 4, 64);
  put16(mdt, 8, 1);
  refcs(mdt);
  std::vector<Slave::Out> out;
  hp.pass(1, mdt, out);
  out.clear();
  hp.pass(1, telegram(true, 0, 4, 64), out);
  EXPECT_EQ(get16(out.at(0).frame, 8) & 0x9, 0x9);
}

}  // namespace
