// The engine sound workers: started on first use, waiting on a condition
// between frames, joined at exit.
#include "sound/engine_workers.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Enough to spread a stall's work; more would only wait on each other.
constexpr unsigned kMaxWorkers = 7;

class worker_pool {
public:
    ~worker_pool()
    {
        {
            // Setting the flag under the mutex keeps a worker from missing the notify between
            // testing its wait condition and falling asleep, which would leave the join hanging.
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        start_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    // Each call is one generation that every worker joins, even one that finds no index left. Once
    // busy_ is 0, no worker still reads job_, context_ or count_, so the next call may overwrite
    // them.
    void run(int count, void (*job)(int, void*), void* context)
    {
        start_threads();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = job;
            context_ = context;
            count_ = count;
            next_.store(0);
            busy_ = int(threads_.size());
            ++generation_;
        }
        start_.notify_all();
        take_jobs();
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
    }

private:
    void start_threads()
    {
        if (started_)
            return;
        started_ = true;
        unsigned cores = std::thread::hardware_concurrency();
        // The calling thread takes jobs too and keeps one core: 4 cores give 3 workers, 16 give 7.
        // An unknown core count reads as 0 and gives none, so run does every job itself.
        unsigned n = cores > 1 ? cores - 1 : 0;
        n = n < kMaxWorkers ? n : kMaxWorkers;
        for (unsigned i = 0; i < n; ++i)
            threads_.emplace_back([this] { work(); });
    }

    void take_jobs()
    {
        // fetch_add hands each index to one thread. Every thread's last fetch lands at or past
        // count_, so run resets the counter.
        for (int i = next_.fetch_add(1); i < count_; i = next_.fetch_add(1))
            job_(i, context_);
    }

    void work()
    {
        unsigned seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Comparing with the last generation seen lets a worker that starts waiting after
                // the notify still join, and keeps it from joining the same generation twice.
                start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
                if (stopping_)
                    return;
                seen = generation_;
            }
            take_jobs();
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0)
                done_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable start_, done_;
    std::vector<std::thread> threads_;
    bool started_ = false;
    bool stopping_ = false;
    unsigned generation_ = 0;
    int busy_ = 0;
    void (*job_)(int, void*) = nullptr;
    void* context_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
};

worker_pool pool;

} // namespace

int engine_workers_enabled = 1;

void run_engine_jobs(int count, void (*job)(int i, void* context), void* context)
{
    if (count <= 0)
        return;
    if (!engine_workers_enabled) {
        for (int i = 0; i < count; ++i)
            job(i, context);
        return;
    }
    pool.run(count, job, context);
}
