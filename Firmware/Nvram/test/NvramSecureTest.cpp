// Redundant values over NVRAM bytes: their layout, the order of their
// stores and what a cut update leaves for the recovery.
#include "NvramSecure.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "NvramStore.h"

namespace {

using Bytes = std::array<unsigned char, 9>;

// Runs the redundant integer, the guarded flag and the header made of both over plain arrays, so
// that every byte can be compared. An integer takes nine bytes: copies A1, A2, B1 and B2 at
// offsets 0, 2, 4 and 6, and a guard at 8 that names the valid pair, 0xAA for A and 0x55 for B.
// Recorder hooks into the stores and keeps the bytes after each one; the cut test uses these
// snapshots as the states an interrupted Set leaves behind.
Bytes Int(short a1, short a2, short b1, short b2, unsigned char ucGuard) {
  Bytes b{};
  const short aw[4] = {a1, a2, b1, b2};
  memcpy(b.data(), aw, sizeof aw);
  b[8] = ucGuard;
  return b;
}

// Every store of an update, with the nine bytes as they stood after it.
struct Recorder {
  // Static because the hook is a plain function without an object, so only one Recorder can be in
  // use at a time.
  static inline const unsigned char* s_pucWatched = nullptr;
  static inline std::vector<Bytes> s_vecAfter;
  static void Hook(E_NvramStep) {
    Bytes b;
    memcpy(b.data(), s_pucWatched, b.size());
    s_vecAfter.push_back(b);
  }
  explicit Recorder(const unsigned char* puc) {
    s_pucWatched = puc;
    s_vecAfter.clear();
    NvramSetStepHook(Hook);
  }
  // Unhooks before the watched array goes out of scope; a later store would otherwise copy from a
  // dead address.
  ~Recorder() { NvramSetStepHook(nullptr); }
};

struct IntCase {
  const char* pcName;
  Bytes start;
  enum { kIsOK, kRecover } action;
  bool bResult;
  Bytes end;
};

TEST(NvramSecureInt, OperationsFromStartBytes) {
  // Recover copies the first value of the named pair over the three other copies' places in the
  // unnamed pair only, then checks the result: 7, 9, 3, 3 with 0xAA becomes 7, 9, 7, 7 and is
  // still refused, as A2 differs. An unknown guard names no pair, so even four equal copies stay
  // untouched and fail.
  const IntCase cases[] = {
      {"zeros IsOK", Int(0, 0, 0, 0, 0), IntCase::kIsOK, false, Int(0, 0, 0, 0, 0)},
      {"zeros Recover", Int(0, 0, 0, 0, 0), IntCase::kRecover, false, Int(0, 0, 0, 0, 0)},
      {"cut after the guard", Int(7, 7, 3, 3, 0xAA), IntCase::kRecover, true, Int(7, 7, 7, 7, 0xAA)},
      {"pair A differs", Int(7, 9, 3, 3, 0xAA), IntCase::kRecover, false, Int(7, 9, 7, 7, 0xAA)},
      {"pair B named", Int(3, 3, 7, 7, 0x55), IntCase::kRecover, true, Int(7, 7, 7, 7, 0x55)},
      {"pair B differs", Int(3, 3, 7, 8, 0x55), IntCase::kRecover, false, Int(7, 7, 7, 8, 0x55)},
      {"damaged guard", Int(4, 4, 4, 4, 0x12), IntCase::kRecover, false, Int(4, 4, 4, 4, 0x12)},
      {"consistent", Int(-1, -1, -1, -1, 0x55), IntCase::kIsOK, true, Int(-1, -1, -1, -1, 0x55)},
      {"one copy off", Int(5, 5, 5, 6, 0xAA), IntCase::kIsOK, false, Int(5, 5, 5, 6, 0xAA)},
      {"guard off", Int(5, 5, 5, 5, 0xAB), IntCase::kIsOK, false, Int(5, 5, 5, 5, 0xAB)},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.pcName);
    Bytes b = c.start;
    CL_NvramSecureInt v(b.data());
    EXPECT_EQ(c.action == IntCase::kIsOK ? v.IsOK() : v.Recover(), c.bResult);
    EXPECT_EQ(b, c.end);
  }
}

// Set fills the pair that is not valid, then switches the guard, and only then overwrites the old
// pair. A damaged guard is treated like 0x55, so A is written first.
TEST(NvramSecureInt, SetStoresInTheFixedOrderOneStoreEach) {
  struct {
    unsigned char ucGuard;
    size_t aulOrder[5];  // offsets changed by stores 1 to 5
    unsigned char ucNewGuard;
  } cases[] = {
      {0x00, {2, 0, 8, 6, 4}, 0xAA},  // damaged: A2, A1, guard, B2, B1
      {0x55, {2, 0, 8, 6, 4}, 0xAA},
      {0xAA, {6, 4, 8, 2, 0}, 0x55},  // B2, B1, guard, A2, A1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ucGuard);
    Bytes b = Int(0x1111, 0x1111, 0x1111, 0x1111, c.ucGuard);
    Recorder rec(b.data());
    // Neither byte of 0x0305 equals the 0x11 of the start value, so both bytes of a store show.
    CL_NvramSecureInt(b.data()).Set(0x0305);
    ASSERT_EQ(Recorder::s_vecAfter.size(), 5u);
    Bytes before = Int(0x1111, 0x1111, 0x1111, 0x1111, c.ucGuard);
    for (int k = 0; k < 5; k++) {
      const Bytes& after = Recorder::s_vecAfter[k];
      const size_t ul = c.aulOrder[k];
      for (size_t i = 0; i < after.size(); i++) {
        // Store k may change only its own bytes: offset 6 allows bytes 6 and 7, offset 8 the guard
        // alone.
        const bool bThisStore = ul == 8 ? i == 8 : (i == ul || i == ul + 1);
        if (!bThisStore) {
          EXPECT_EQ(after[i], before[i]) << "store " << k << " byte " << i;
        }
      }
      if (ul == 8)
        EXPECT_EQ(after[8], c.ucNewGuard);
      else
        EXPECT_TRUE(after[ul] == 0x05 && after[ul + 1] == 0x03) << "little-endian, store " << k;
      before = after;
    }
    EXPECT_TRUE(CL_NvramSecureInt(b.data()).IsOK());
    EXPECT_EQ(CL_NvramSecureInt(b.data()).Get(), 0x0305);
  }
}

// The guard is the third store. With 0xAA and two stores done, B already holds -2, but the guard
// still names A and recovery brings back 7; from the third store on it names B and gives -2. The
// cuts fall between stores, not within one.
TEST(NvramSecureInt, EveryCutSetRecoversToTheOldOrTheNewValue) {
  for (unsigned char ucGuard : {static_cast<unsigned char>(0xAA), static_cast<unsigned char>(0x55)}) {
    const short wOld = 7, wNew = -2;
    Bytes b = Int(wOld, wOld, wOld, wOld, ucGuard);
    std::vector<Bytes> cuts{b};
    {
      Recorder rec(b.data());
      CL_NvramSecureInt(b.data()).Set(wNew);
      cuts.insert(cuts.end(), Recorder::s_vecAfter.begin(), Recorder::s_vecAfter.end());
    }
    ASSERT_EQ(cuts.size(), 6u);
    for (size_t k = 0; k < cuts.size(); k++) {
      SCOPED_TRACE(testing::Message() << "guard " << int(ucGuard) << ", cut after " << k << " stores");
      // Works on a copy, since Recover writes to the bytes.
      Bytes cut = cuts[k];
      CL_NvramSecureInt v(cut.data());
      EXPECT_TRUE(v.Recover());
      EXPECT_TRUE(v.IsOK());
      EXPECT_EQ(v.Get(), k < 3 ? wOld : wNew) << "the guard's store decides";
    }
  }
}

// The flag is a single byte, 0xAA for true and 0x55 for false. There is no second copy, so another
// value such as 0x00 can be detected but not repaired.
TEST(NvramSecureBool, GuardedByte) {
  unsigned char uc = 0x00;
  CL_NvramSecureBool v(&uc);
  EXPECT_FALSE(v.IsOK());
  EXPECT_FALSE(v.Recover());
  v.Set(true);
  EXPECT_EQ(uc, 0xAA);
  EXPECT_TRUE(v.IsOK() && v.Get());
  v.Reset();
  EXPECT_EQ(uc, 0x55);
  EXPECT_TRUE(v.Recover());
  EXPECT_FALSE(v.Get());
}

// The 19 bytes are the read index at 0, the write index at 9 and the flag at 18. Reset leaves both
// indices 0 with guard 0xAA and the flag true.
TEST(NvramSecure, HeaderResetCheckAndRecoverInOrder) {
  std::array<unsigned char, 19> h{};
  CL_NvramSecure s(h.data());
  EXPECT_FALSE(s.IsOK());
  s.Reset();
  std::array<unsigned char, 19> expected{};
  expected[8] = 0xAA;
  expected[17] = 0xAA;
  expected[18] = 0xAA;
  EXPECT_EQ(h, expected);
  EXPECT_TRUE(s.IsOK());

  // A read index beyond repair stops the recovery before the write index.
  Bytes bad = Int(1, 2, 3, 4, 0xAA);
  memcpy(h.data(), bad.data(), bad.size());
  // Its pairs differ, so a recovery that reached it would turn the 6s into 5s; unchanged bytes
  // prove that it stopped earlier.
  Bytes write = Int(5, 5, 6, 6, 0xAA);
  memcpy(h.data() + 9, write.data(), write.size());
  EXPECT_FALSE(s.Recover());
  EXPECT_EQ(0, memcmp(h.data() + 9, write.data(), write.size())) << "write index untouched";
  Bytes good = Int(1, 1, 3, 4, 0xAA);
  memcpy(h.data(), good.data(), good.size());
  EXPECT_TRUE(s.Recover());
  EXPECT_TRUE(s.IsOK());
  EXPECT_EQ(s.ReadIndex().Get(), 1);
  EXPECT_EQ(s.WriteIndex().Get(), 5);
  h[18] = 0;
  EXPECT_FALSE(s.Recover()) << "a damaged flag cannot be repaired";
}

}  // namespace
