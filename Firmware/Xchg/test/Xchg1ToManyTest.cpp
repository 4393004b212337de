// The one-writer exchange: order of records and counters, the enable
// mask, and readers on host threads racing a writer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "Xchg1ToMany.h"
#include "kernelHost.h"

namespace {

// The size of the drives' and encoders' record.
struct S_Rec13 {
  uint32_t aul[13];
};

S_Rec13 rec(uint32_t v) {
  S_Rec13 r;
  for (auto& w : r.aul) w = v;
  return r;
}

TEST(Xchg1ToMany, GetGivesTheNewestRecordAndItsBuffersCount) {
  CL_Xchg1ToMany<S_Rec13> x;
  S_Rec13 out = rec(0xEEEEEEEE);
  EXPECT_EQ(x.Get(out), 0u);
  for (uint32_t w : out.aul) EXPECT_EQ(w, 0u);
  // Each Put fills the other buffer: the counter counts that buffer's writes.
  const std::pair<uint32_t, uint32_t> steps[] = {{11, 1}, {22, 1}, {33, 2}, {44, 2}, {55, 3}};
  for (auto [v, count] : steps) {
    x.Put(rec(v));
    EXPECT_EQ(x.Get(out), count) << v;
    for (uint32_t w : out.aul) EXPECT_EQ(w, v);
    EXPECT_EQ(x.Get(out), count) << "a second read changes nothing";
  }
}

TEST(Xchg1ToMany, EnabledWhileAnyBitIsSet) {
  host::runInTaskFn([] {
    CL_Xchg1ToMany<S_Rec13> x;
    EXPECT_FALSE(x.GetEnable());
    EXPECT_FALSE(x.SetUserEnable(true));
    EXPECT_TRUE(x.SetSysEnable(true));
    EXPECT_TRUE(x.SetUserEnable(false));
    EXPECT_TRUE(x.GetEnable());
    EXPECT_TRUE(x.SetSysEnable(false));
    EXPECT_FALSE(x.GetEnable());
    EXPECT_FALSE(x.SetEnable(true, 3));
    EXPECT_TRUE(x.SetEnable(false, 1));
    EXPECT_TRUE(x.GetEnable());
    // The flag gates nothing: the exchange works either way.
    x.Put(rec(7));
    S_Rec13 out;
    EXPECT_EQ(x.Get(out), 1u);
  });
}

// One writer puts records back to back whose words all carry the write's
// number; readers preempted anywhere (host threads, unlike layer tasks)
// must get whole records, never going back.
TEST(Xchg1ToMany, ReadersRacingTheWriterGetWholeRecordsInOrder) {
  constexpr uint32_t kPuts = 2'000'000;
  CL_Xchg1ToMany<S_Rec13> x;
  std::atomic<bool> done{false};
  std::atomic<uint64_t> torn{0}, back{0}, reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&] {
      uint32_t last = 0;
      uint64_t n = 0;
      S_Rec13 out;
      for (bool end = false; !end;) {
        end = done.load(std::memory_order_acquire);  // one more read after the last Put
        x.Get(out);
        ++n;
        for (uint32_t w : out.aul)
          if (w != out.aul[0]) {
            ++torn;
            break;
          }
        if (out.aul[0] < last) ++back;
        last = out.aul[0];
      }
      EXPECT_EQ(last, kPuts) << "the last read sees the last record";
      reads += n;
    });
  std::thread writer([&] {
    for (uint32_t v = 1; v <= kPuts; ++v) x.Put(rec(v));
    done.store(true, std::memory_order_release);
  });
  writer.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0u);
  EXPECT_EQ(back.load(), 0u);
  EXPECT_GT(reads.load(), 3u);
}

}  // namespace
