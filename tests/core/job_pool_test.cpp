// The job pool: every job of a batch runs once whatever the thread count,
// one thread runs them in order on the caller, thousands of short batches
// back to back lose and repeat none (a late worker never takes a job of the
// next batch), the count setting's limits, stopping and starting again, and
// a rested pool: its workers stop looking for a batch, and a batch posted
// right after a rest still runs whole.
#include "core/job_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

class JobPool : public ::testing::Test {
protected:
    void TearDown() override { job_pool_set_threads(1); }
};

struct tally {
    std::vector<std::atomic<int>> runs;
    explicit tally(int n) : runs(size_t(n)) {}
};

void count_run(int i, void* context)
{
    static_cast<tally*>(context)->runs[size_t(i)].fetch_add(1);
}

struct pool_case {
    int threads;
    int jobs;
};

class JobPoolRuns : public JobPool, public ::testing::WithParamInterface<pool_case> {};

TEST_P(JobPoolRuns, EveryJobRunsExactlyOnce)
{
    const pool_case c = GetParam();
    ASSERT_EQ(job_pool_set_threads(c.threads), c.threads);
    tally t(c.jobs > 0 ? c.jobs : 1);
    for (int round = 0; round < 50; ++round)
        job_pool_run(c.jobs, count_run, &t);
    for (int i = 0; i < c.jobs; ++i)
        EXPECT_EQ(t.runs[size_t(i)].load(), 50) << "job " << i;
    if (c.jobs <= 0) {
        EXPECT_EQ(t.runs[0].load(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, JobPoolRuns,
                         ::testing::Values(pool_case{1, 160}, pool_case{2, 1}, pool_case{2, 2}, pool_case{4, 3},
                                           pool_case{4, 160}, pool_case{8, 7}, pool_case{16, 160},
                                           pool_case{4, 0}, pool_case{3, 65535}));

struct order_log {
    int next = 0;
    int order[64];
    std::thread::id thread;
    bool other_thread = false;
};

void log_order(int i, void* context)
{
    order_log* log = static_cast<order_log*>(context);
    if (std::this_thread::get_id() != log->thread)
        log->other_thread = true;
    log->order[log->next++] = i;
}

TEST_F(JobPool, OneThreadRunsTheJobsInOrderOnTheCaller)
{
    ASSERT_EQ(job_pool_set_threads(1), 1);
    order_log log;
    log.thread = std::this_thread::get_id();
    job_pool_run(64, log_order, &log);
    ASSERT_EQ(log.next, 64);
    EXPECT_FALSE(log.other_thread);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(log.order[i], i);
}

// Each job adds its batch's own number to its slot: a job run with the
// context or function of another batch would add the wrong amount.
struct batch_sums {
    long long expected = 0;
    long long slots[8] = {};
    int batch = 0;
};

void add_batch(int i, void* context)
{
    batch_sums* s = static_cast<batch_sums*>(context);
    s->slots[i] += s->batch;
}

void add_twice(int i, void* context)
{
    batch_sums* s = static_cast<batch_sums*>(context);
    s->slots[i] += 2LL * s->batch;
}

TEST_F(JobPool, ShortBatchesBackToBackKeepTheirOwnFunctionAndContext)
{
    ASSERT_EQ(job_pool_set_threads(6), 6);
    batch_sums a, b;
    for (int n = 1; n <= 20000; ++n) {
        batch_sums& s = n % 2 ? a : b;
        s.batch = n;
        job_pool_run(8, n % 3 ? add_batch : add_twice, &s);
        s.expected += n % 3 ? n : 2LL * n;
        // Each batch's writes are seen by the caller once it returns.
        ASSERT_EQ(s.slots[7], s.expected) << "batch " << n;
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(a.slots[i], a.expected);
        EXPECT_EQ(b.slots[i], b.expected);
    }
}

// Waits up to a generous bound for no worker to be looking; true when none is.
bool none_looking()
{
    for (int i = 0; i < 20000 && job_pool_looking() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    return job_pool_looking() == 0;
}

TEST_F(JobPool, RestedWorkersStopLookingAndTheNextBatchStillRunsWhole)
{
    ASSERT_EQ(job_pool_set_threads(8), 8);
    tally t(64);
    for (int round = 1; round <= 2000; ++round) {
        job_pool_run(64, count_run, &t);
        // Rest after every other batch, so batches follow rests at once,
        // while workers are still looking or going to sleep, and also
        // follow batches they may catch by looking.
        if (round % 2 == 0)
            job_pool_rest();
    }
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(t.runs[size_t(i)].load(), 2000) << "job " << i;
    job_pool_rest();
    EXPECT_TRUE(none_looking()) << job_pool_looking() << " still looking";
    job_pool_run(64, count_run, &t);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(t.runs[size_t(i)].load(), 2001) << "job " << i;
}

TEST_F(JobPool, OneThreadOrAStoppedPoolHasNoWorkerLooking)
{
    ASSERT_EQ(job_pool_set_threads(1), 1);
    EXPECT_EQ(job_pool_looking(), 0);
    ASSERT_EQ(job_pool_set_threads(4), 4);
    job_pool_stop();
    EXPECT_EQ(job_pool_looking(), 0);
}

TEST_F(JobPool, TheCountTakesTheCoresForZeroAndIsCutToTheMost)
{
    EXPECT_GE(job_pool_cores(), 1);
    const int cores = job_pool_cores() < kJobPoolMaxThreads ? job_pool_cores() : kJobPoolMaxThreads;
    EXPECT_EQ(job_pool_set_threads(0), cores);
    EXPECT_EQ(job_pool_threads(), cores);
    ASSERT_EQ(job_pool_set_threads(2), 2);
    EXPECT_EQ(job_pool_set_threads(-3), cores);
    EXPECT_EQ(job_pool_set_threads(kJobPoolMaxThreads + 100), kJobPoolMaxThreads);
    EXPECT_EQ(job_pool_threads(), kJobPoolMaxThreads);
    tally t(200);
    job_pool_run(200, count_run, &t);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(t.runs[size_t(i)].load(), 1);
}

TEST_F(JobPool, StoppedItRunsOnTheCallerAndStartsAgain)
{
    ASSERT_EQ(job_pool_set_threads(4), 4);
    job_pool_stop();
    EXPECT_EQ(job_pool_threads(), 1);
    order_log log;
    log.thread = std::this_thread::get_id();
    job_pool_run(10, log_order, &log);
    EXPECT_FALSE(log.other_thread);
    EXPECT_EQ(log.next, 10);
    ASSERT_EQ(job_pool_set_threads(3), 3);
    tally t(30);
    job_pool_run(30, count_run, &t);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(t.runs[size_t(i)].load(), 1);
}

} // namespace
