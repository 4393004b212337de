// The fixed-capacity queue between the receive path and the cyclic code:
// a full circular queue overwrites its oldest element, FIFO takes the
// oldest, LIFO the newest and discards the rest.
#include "SyncQueue.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernelHost.h"

namespace {

// The elements FIFO-extracted until the queue is empty.
std::vector<int> Drain(CL_SyncQueue<int>& q) {
  std::vector<int> v;
  int x = 0;
  while (q.FIFOExtract(x) == 0) v.push_back(x);
  return v;
}

TEST(SyncQueue, FullCircularQueueDropsTheOldestAndKeepsItsCount) {
  host::runInTaskFn([] {
    CL_SyncQueue<int> q(3, 1);
    ASSERT_EQ(q.Init(), 0);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(q.InsertElement(i), 0);
    EXPECT_TRUE(q.FullQueue());
    EXPECT_EQ(q.GetNumUsedCells(), 3);
    EXPECT_EQ(q.GetNumFreeCells(), 0);
    EXPECT_EQ(Drain(q), (std::vector<int>{3, 4, 5}));
    EXPECT_TRUE(q.EmptyQueue());
  });
}

TEST(SyncQueue, FifoAcrossTheWrapKeepsArrivalOrder) {
  host::runInTaskFn([] {
    CL_SyncQueue<int> q(4, 1);
    ASSERT_EQ(q.Init(), 0);
    int x = 0;
    for (int i = 1; i <= 3; ++i) q.InsertElement(i);
    ASSERT_EQ(q.FIFOExtract(x), 0);
    EXPECT_EQ(x, 1);
    for (int i = 4; i <= 5; ++i) q.InsertElement(i);
    EXPECT_TRUE(q.FullQueue());
    EXPECT_EQ(Drain(q), (std::vector<int>{2, 3, 4, 5}));
  });
}

struct LifoCase {
  int lInserted;
  int lExpected;
};

class SyncQueueLifo : public ::testing::TestWithParam<LifoCase> {};

// The newest whatever the write index: inside the cells, at the wrap
// (write index back at 0) and after an overwrite.
TEST_P(SyncQueueLifo, TakesTheNewestAndEmptiesTheQueue) {
  const LifoCase c = GetParam();
  host::runInTaskFn([c] {
    CL_SyncQueue<int> q(3, 1);
    ASSERT_EQ(q.Init(), 0);
    for (int i = 1; i <= c.lInserted; ++i) q.InsertElement(i);
    int x = 0;
    ASSERT_EQ(q.LIFOExtract(x), 0);
    EXPECT_EQ(x, c.lExpected);
    EXPECT_TRUE(q.EmptyQueue());
    EXPECT_EQ(q.LIFOExtract(x), -1);
    // The queue goes on from there.
    q.InsertElement(10);
    q.InsertElement(11);
    EXPECT_EQ(Drain(q), (std::vector<int>{10, 11}));
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncQueueLifo,
                         ::testing::Values(LifoCase{2, 2}, LifoCase{3, 3}, LifoCase{4, 4}, LifoCase{7, 7}));

TEST(SyncQueue, EmptyOrUninitialisedQueueGivesNothing) {
  host::runInTaskFn([] {
    CL_SyncQueue<int> q(10, 1);
    int x = 42;
    EXPECT_EQ(q.FIFOExtract(x), -1);
    EXPECT_EQ(q.InsertElement(1), -1);
    ASSERT_EQ(q.Init(), 0);
    EXPECT_EQ(q.FIFOExtract(x), -1);
    EXPECT_EQ(q.LIFOExtract(x), -1);
    EXPECT_EQ(x, 42);
    q.InsertElement(1);
    q.ClearQueue();
    EXPECT_TRUE(q.EmptyQueue());
    EXPECT_EQ(q.FIFOExtract(x), -1);
  });
}

}  // namespace
