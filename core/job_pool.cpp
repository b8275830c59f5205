// The job pool: workers that sleep on a futex word between batches, and a
// ticket word from which every thread claims the next job of a batch.
//
// The ticket holds the batch's number (32 bits), its job count (16) and the
// next index to take (16). A thread claims index i by moving the ticket
// from (batch, count, i) to (batch, count, i + 1); a worker that wakes late
// and still holds an older ticket fails to claim, so it can never run a job
// of one batch with the function of another. The function and context are
// read after a successful claim, while the batch is still open (the claimed
// job is not done), so they are that batch's. The caller waits until the
// batch's done count reaches its job count: every job's writes are then
// visible to it.
#include "core/job_pool.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

// A worker that has just finished a batch looks for the next one this many
// times (some 0.4 ms) before it sleeps, unless the pool is told to rest: the
// race tic runs its batches of a tic close together, and a futex wake costs
// more than the look. The look outlasts the tic's stretches on one thread
// between batches (the world step's own start alone takes some 130 us with
// 160 riders): with a quarter of it, half the workers were asleep when the
// step's islands were posted and joined up to 0.3 ms late.
constexpr int kSpinTries = 16000;

struct pool_state {
    std::thread workers[kJobPoolMaxThreads];
    int worker_count = 0;
    int threads = 1;
    std::atomic<uint32_t> wake{0};
    std::atomic<bool> stopping{false};
    std::atomic<bool> resting{false}; // the workers stop looking and sleep
    std::atomic<int> looking{0};
    std::atomic<uint64_t> ticket{0};
    std::atomic<uint32_t> done{0};
    std::atomic<void (*)(int, void*)> job{nullptr};
    std::atomic<void*> context{nullptr};
    uint32_t batch = 0;

    // A program that ends without stopping the pool still joins its
    // workers (a joinable thread may not be destroyed).
    ~pool_state();
};

pool_state pool;

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void take_jobs()
{
    for (;;) {
        uint64_t t = pool.ticket.load(std::memory_order_acquire);
        uint32_t index = uint32_t(t & 0xffffu), count = uint32_t((t >> 16) & 0xffffu);
        if (index >= count)
            return;
        if (!pool.ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            continue;
        pool.job.load(std::memory_order_relaxed)(int(index), pool.context.load(std::memory_order_relaxed));
        if (pool.done.fetch_add(1, std::memory_order_acq_rel) + 1 == count)
            pool.done.notify_one();
    }
}

// seen is the wake word as the pool was when the worker was made: a stop
// or batch posted before the thread first runs still wakes it.
void work(uint32_t seen)
{
    for (;;) {
        uint32_t now = pool.wake.load(std::memory_order_acquire);
        pool.looking.fetch_add(1, std::memory_order_relaxed);
        for (int i = 0; i < kSpinTries && now == seen && !pool.resting.load(std::memory_order_relaxed); ++i) {
            relax();
            now = pool.wake.load(std::memory_order_acquire);
        }
        pool.looking.fetch_sub(1, std::memory_order_relaxed);
        // A rest told after the batch was posted only ends the look: the
        // wait returns at once for a wake word that has moved on.
        while (now == seen) {
            pool.wake.wait(seen, std::memory_order_acquire);
            now = pool.wake.load(std::memory_order_acquire);
        }
        seen = now;
        if (pool.stopping.load(std::memory_order_acquire))
            return;
        take_jobs();
    }
}

} // namespace

pool_state::~pool_state()
{
    job_pool_stop();
}

int job_pool_cores()
{
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? int(n) : 1;
}

void job_pool_stop()
{
    if (pool.worker_count > 0) {
        pool.stopping.store(true, std::memory_order_release);
        pool.wake.fetch_add(1, std::memory_order_acq_rel);
        pool.wake.notify_all();
        for (int i = 0; i < pool.worker_count; ++i)
            pool.workers[i].join();
        pool.stopping.store(false, std::memory_order_release);
    }
    pool.worker_count = 0;
    pool.threads = 1;
}

int job_pool_set_threads(int threads)
{
    if (threads <= 0)
        threads = job_pool_cores();
    if (threads > kJobPoolMaxThreads)
        threads = kJobPoolMaxThreads;
    if (threads == pool.threads)
        return threads;
    job_pool_stop();
    const uint32_t wake = pool.wake.load(std::memory_order_acquire);
    for (int i = 0; i < threads - 1; ++i)
        pool.workers[i] = std::thread(work, wake);
    pool.worker_count = threads - 1;
    pool.threads = threads;
    return threads;
}

void job_pool_rest()
{
    pool.resting.store(true, std::memory_order_relaxed);
}

int job_pool_looking()
{
    return pool.looking.load(std::memory_order_relaxed);
}

int job_pool_threads()
{
    return pool.threads;
}

void job_pool_run(int count, void (*job)(int i, void* context), void* context)
{
    if (count <= 0)
        return;
    if (count > 0xffff)
        count = 0xffff;
    if (pool.worker_count == 0 || count == 1) {
        for (int i = 0; i < count; ++i)
            job(i, context);
        return;
    }
    pool.resting.store(false, std::memory_order_relaxed);
    pool.job.store(job, std::memory_order_relaxed);
    pool.context.store(context, std::memory_order_relaxed);
    pool.done.store(0, std::memory_order_relaxed);
    ++pool.batch;
    pool.ticket.store(uint64_t(pool.batch) << 32 | uint64_t(count) << 16, std::memory_order_release);
    pool.wake.fetch_add(1, std::memory_order_acq_rel);
    pool.wake.notify_all();
    take_jobs();
    uint32_t finished = pool.done.load(std::memory_order_acquire);
    for (int i = 0; i < kSpinTries && finished < uint32_t(count); ++i) {
        relax();
        finished = pool.done.load(std::memory_order_acquire);
    }
    while (finished < uint32_t(count)) {
        pool.done.wait(finished, std::memory_order_acquire);
        finished = pool.done.load(std::memory_order_acquire);
    }
}
