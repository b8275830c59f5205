// ODE's threading interface over the job pool.
//
// ODE posts calls, each with a count of calls it waits for: a call whose
// count is zero is ready and goes on the ready stack; a running call may
// post sub-calls that it then waits for (its count grows), and it completes
// when it has returned and its count has fallen to zero again. A completed
// call lowers the count of the call that waits for it and marks its wait
// record done. The world step posts its first call and waits on it from the
// race tic's thread; that wait runs one job per pool thread, and each job
// takes ready calls off the stack until the waited call is done.
//
// A call record holds one counter. Before the call runs it counts the calls
// it waits for; when it starts, the counter is set to 1 for the running
// call itself (nothing else can touch it then: every call it waited for has
// completed), the call's sub-calls add to it, and the running thread takes
// its 1 off when the call returns. So the counter reaching zero means "ready
// to run" before the run and "complete" after it.
//
// The calls ODE makes for the stages of one island's solve (named
// "StepIsland ...") stay on the thread that posted them, the one stepping
// that island: they go on that thread's own stack, and only it takes them.
// Islands still step side by side, each on one thread. Stage calls of two
// islands taken by any thread were seen to give different bits from run to
// run (with ODE's own pool too), while one island's stages on one thread
// give the bits of ODE's one-thread step.
//
// ODE tells each island's stepper to split every stage of the solve into
// as many calls as there are island threads (some 75 calls an island on 15
// threads), and each call takes the stage's items until none are left: on
// one thread the first call does all the work and the others return at
// once. A stepper told one thread runs the stages in line instead, in the
// same order: ODE's own one-thread step, with none of those calls. The
// count sits in the island's call context, whose layout the library does
// not publish, so it is set to 1 just before the island's call runs where
// the context is recognised (the world being stepped and the island-thread
// count at their places in the library as built for this system) and left
// alone otherwise. Cut that way, the calls of an island's stages cost the
// 160-rider step half its processor time.
//
// Where the stages are posted after all, the calls of a group posted one
// after another share one record, which stays on the stack until the last
// of them has started; they run in the order their own records would have
// (the last posted first), each with its own index, and the record
// completes when all have returned, lowering the waiting call's count by
// as many. The counter of such a record starts at its number of calls
// instead of 1.
#include "riders/world_step_threads.h"

#include "core/job_pool.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// A short lock for the ready stack and the free records: held for a few
// pointer moves only.
struct spin_lock {
    std::atomic<bool> held{false};
    void lock()
    {
        for (;;) {
            if (!held.exchange(true, std::memory_order_acquire))
                return;
            for (int i = 0; held.load(std::memory_order_relaxed); ++i)
                if (i < 64)
                    relax();
                else
                    std::this_thread::yield();
        }
    }
    void unlock() { held.store(false, std::memory_order_release); }
};

struct call_wait {
    std::atomic<bool> done{false};
};

struct call_record {
    std::atomic<intptr_t> count{0};
    bool started = false;
    std::atomic<int> fault{0};
    call_record* waiting = nullptr; // the call that waits for this one
    call_wait* wait = nullptr;
    int* summary_fault = nullptr;
    dThreadedCallFunction* function = nullptr;
    void* context = nullptr;
    dcallindex_t index = 0;
    // A group's calls of one island stage posted back to back (the same
    // function and context, indices in a row) share one record: instances
    // counts them, pending the ones not yet started, taken from the last
    // index down as their own records would have been taken off the stack.
    dcallindex_t instances = 1;
    dcallindex_t pending = 1;
    call_record* next = nullptr; // on the free list or the ready stack
    struct local_stack* owner = nullptr; // runs only on this thread, or anywhere when null
};

// The calls one thread keeps for itself: the stages of an island it steps.
struct local_stack {
    call_record* head = nullptr;
};

thread_local local_stack own_calls;

// ODE names its calls with string literals, so a thread remembers the
// answer for the last name it was asked about.
bool island_stage(const char* name)
{
    thread_local const char* last_name = nullptr;
    thread_local bool last_answer = false;
    if (name != last_name) {
        last_name = name;
        last_answer = name && std::strncmp(name, "StepIsland", 10) == 0;
    }
    return last_answer;
}

// Records come in blocks that live until the interface is freed, so a
// record's address stays good while ODE holds it as a releasee.
constexpr int kBlockRecords = 256;

struct mutex_group {
    std::unique_ptr<std::mutex[]> mutexes;
};

struct threads_state {
    spin_lock lock;
    call_record* free_records = nullptr;
    std::atomic<call_record*> ready{nullptr}; // changed with the lock held
    int record_count = 0;
    std::vector<std::unique_ptr<call_record[]>> blocks;
    dWorldID world = nullptr;
    int threads = 1;
    unsigned generation = 1; // moves on when the records are freed
    // The island calls of the step under way, and how many of them were
    // told to run their stages in line.
    std::atomic<int> island_calls{0};
    std::atomic<int> islands_in_line{0};
};

threads_state state;

// ODE's call that steps one island, and where its context holds the world,
// the step's length, the island-thread count and the island's body and
// joint counts.
constexpr size_t kIslandWorld = 0x20;
constexpr size_t kIslandStepSize = 0x28;
constexpr size_t kIslandBodies = 0x50;
constexpr size_t kIslandJoints = 0x54;
constexpr size_t kIslandThreads = 0x58;

dThreadedCallFunction* island_call()
{
    static dThreadedCallFunction* const function = reinterpret_cast<dThreadedCallFunction*>(dlsym(
        RTLD_DEFAULT, "_ZN30dxIslandsProcessingCallContext37ThreadedProcessIslandStepper_CallbackEPvmP14dxCallReleasee"));
    return function;
}

template <class T> T read_at(const void* context, size_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const char*>(context) + offset, sizeof v);
    return v;
}

// Whether the island context is laid out as above: found out once, by a
// scratch world of one body stepped on two island threads for a step no
// race takes (check_island_layout).
enum class island_layout { unknown, probing, known, foreign };
island_layout layout = island_layout::unknown;
constexpr dReal kProbeStep = 0.0123;

// Before an island's call runs: a context of the stepped world that still
// holds the island-thread count is told one thread. A context met again for
// its chain's next island already says 1.
void step_island_in_line(void* context)
{
    if (layout == island_layout::probing) {
        const bool as_expected = read_at<dWorldID>(context, kIslandWorld) == state.world &&
                                 read_at<dReal>(context, kIslandStepSize) == kProbeStep &&
                                 read_at<unsigned>(context, kIslandThreads) == 2u &&
                                 read_at<unsigned>(context, kIslandBodies) == 1u &&
                                 read_at<unsigned>(context, kIslandJoints) == 0u;
        layout = as_expected ? island_layout::known : island_layout::foreign;
    }
    state.island_calls.fetch_add(1, std::memory_order_relaxed);
    if (layout != island_layout::known)
        return;
    const unsigned threads = read_at<unsigned>(context, kIslandThreads);
    if (read_at<dWorldID>(context, kIslandWorld) != state.world || (threads != unsigned(state.threads) && threads != 1))
        return;
    const unsigned one = 1;
    std::memcpy(static_cast<char*>(context) + kIslandThreads, &one, sizeof one);
    state.islands_in_line.fetch_add(1, std::memory_order_relaxed);
}

// With the lock held.
void add_block()
{
    state.blocks.emplace_back(new call_record[kBlockRecords]);
    call_record* block = state.blocks.back().get();
    for (int i = 0; i < kBlockRecords; ++i) {
        block[i].next = state.free_records;
        state.free_records = &block[i];
    }
    state.record_count += kBlockRecords;
}

// Each thread keeps the records it frees and takes from them first, so the
// lock is met once per batch of records, not twice per call. A thread that
// gathers more than it uses hands a batch back. A cache from before the
// records were last freed is dropped unread.
constexpr int kCacheBatch = 64;

struct record_cache {
    call_record* head = nullptr;
    int count = 0;
    unsigned generation = 0;
};

thread_local record_cache cache;

void check_cache()
{
    if (cache.generation != state.generation) {
        cache = {};
        cache.generation = state.generation;
    }
}

call_record* take_record()
{
    check_cache();
    if (!cache.head) {
        std::lock_guard<spin_lock> hold(state.lock);
        for (int i = 0; i < kCacheBatch; ++i) {
            if (!state.free_records)
                add_block();
            call_record* c = state.free_records;
            state.free_records = c->next;
            c->next = cache.head;
            cache.head = c;
        }
        cache.count = kCacheBatch;
    }
    call_record* c = cache.head;
    cache.head = c->next;
    --cache.count;
    return c;
}

void give_record(call_record* c)
{
    check_cache();
    c->next = cache.head;
    cache.head = c;
    if (++cache.count < 4 * kCacheBatch)
        return;
    std::lock_guard<spin_lock> hold(state.lock);
    for (int i = 0; i < 2 * kCacheBatch; ++i) {
        call_record* r = cache.head;
        cache.head = r->next;
        r->next = state.free_records;
        state.free_records = r;
    }
    cache.count -= 2 * kCacheBatch;
}

// A call of a thread's own goes on its own stack (its stages become ready
// on the thread stepping the island, which completes each of them).
void push_ready(call_record* c)
{
    if (c->owner == &own_calls) {
        c->next = own_calls.head;
        own_calls.head = c;
        return;
    }
    std::lock_guard<spin_lock> hold(state.lock);
    c->next = state.ready.load(std::memory_order_relaxed);
    state.ready.store(c, std::memory_order_relaxed);
}

call_record* pop_ready()
{
    std::lock_guard<spin_lock> hold(state.lock);
    call_record* c = state.ready.load(std::memory_order_relaxed);
    if (c)
        state.ready.store(c->next, std::memory_order_relaxed);
    return c;
}

void lower_count(call_record* c, intptr_t by);

void complete(call_record* c)
{
    int fault = c->fault.load(std::memory_order_relaxed);
    if (c->summary_fault)
        *c->summary_fault = fault;
    call_record* waiting = c->waiting;
    call_wait* wait = c->wait;
    const intptr_t instances = intptr_t(c->instances);
    give_record(c);
    if (waiting) {
        if (fault)
            waiting->fault.store(1, std::memory_order_relaxed);
        lower_count(waiting, instances);
    }
    if (wait)
        wait->done.store(true, std::memory_order_release);
}

void lower_count(call_record* c, intptr_t by)
{
    if (c->count.fetch_sub(by, std::memory_order_acq_rel) != by)
        return;
    if (c->started)
        complete(c);
    else
        push_ready(c);
}

// Runs one call of the record: the last not yet started of a shared one,
// which stays on its stack while others are pending. Its counter starts at
// the record's calls, each taking its 1 off when it returns.
void run(call_record* c)
{
    if (!c->started) {
        c->started = true;
        c->count.store(intptr_t(c->instances), std::memory_order_relaxed);
    }
    const dcallindex_t index = c->index + --c->pending;
    if (c->function == island_call())
        step_island_in_line(c->context);
    if (!c->function(c->context, index, reinterpret_cast<dCallReleaseeID>(c)))
        c->fault.store(1, std::memory_order_relaxed);
    lower_count(c, 1);
}

// The thread that waits for the world step; it serves until the step is
// done, while the others leave once they have found nothing for a while
// (the last islands are being stepped), giving their cores back.
thread_local bool waiting_thread = false;

constexpr int kIdleSpins = 256;
constexpr int kIdleLooksBeforeLeaving = 2048;

// One pool thread's share of a wait: ready calls until the waited one is
// done.
void serve(int, void* context)
{
    const call_wait* wait = static_cast<const call_wait*>(context);
    int idle = 0;
    while (!wait->done.load(std::memory_order_acquire)) {
        if (call_record* c = own_calls.head) {
            if (c->pending == 1)
                own_calls.head = c->next;
            run(c);
            continue;
        }
        if (!state.ready.load(std::memory_order_relaxed)) {
            ++idle;
            if (!waiting_thread && idle > kIdleLooksBeforeLeaving)
                return;
            if (idle < kIdleSpins)
                relax();
            else
                std::this_thread::yield();
            continue;
        }
        if (call_record* c = pop_ready()) {
            idle = 0;
            run(c);
        }
    }
}

dMutexGroupID alloc_mutex_group(dThreadingImplementationID, dmutexindex_t count, const char* const*)
{
    mutex_group* g = new mutex_group;
    g->mutexes.reset(new std::mutex[count ? count : 1]);
    return reinterpret_cast<dMutexGroupID>(g);
}

void free_mutex_group(dThreadingImplementationID, dMutexGroupID group)
{
    delete reinterpret_cast<mutex_group*>(group);
}

void lock_group_mutex(dThreadingImplementationID, dMutexGroupID group, dmutexindex_t index)
{
    reinterpret_cast<mutex_group*>(group)->mutexes[index].lock();
}

void unlock_group_mutex(dThreadingImplementationID, dMutexGroupID group, dmutexindex_t index)
{
    reinterpret_cast<mutex_group*>(group)->mutexes[index].unlock();
}

dCallWaitID alloc_call_wait(dThreadingImplementationID)
{
    return reinterpret_cast<dCallWaitID>(new call_wait);
}

void reset_call_wait(dThreadingImplementationID, dCallWaitID wait)
{
    reinterpret_cast<call_wait*>(wait)->done.store(false, std::memory_order_relaxed);
}

void free_call_wait(dThreadingImplementationID, dCallWaitID wait)
{
    delete reinterpret_cast<call_wait*>(wait);
}

void post_call(dThreadingImplementationID, int* summary_fault, dCallReleaseeID* releasee, ddependencycount_t count,
               dCallReleaseeID waiting, dCallWaitID wait, dThreadedCallFunction* function, void* context,
               dcallindex_t index, const char* name)
{
    // The next call of a group whose last call is still on top of this
    // thread's stack joins that call's record.
    const bool own = island_stage(name);
    if (own && count == 0 && !releasee && !wait) {
        call_record* h = own_calls.head;
        if (h && !h->started && h->count.load(std::memory_order_relaxed) == 0 && h->function == function &&
            h->context == context && h->waiting == reinterpret_cast<call_record*>(waiting) && !h->wait &&
            h->summary_fault == summary_fault && h->index + h->instances == index) {
            ++h->instances;
            ++h->pending;
            return;
        }
    }
    call_record* c = take_record();
    c->instances = 1;
    c->pending = 1;
    c->count.store(intptr_t(count), std::memory_order_relaxed);
    c->started = false;
    c->fault.store(0, std::memory_order_relaxed);
    c->waiting = reinterpret_cast<call_record*>(waiting);
    c->wait = reinterpret_cast<call_wait*>(wait);
    c->summary_fault = summary_fault;
    c->function = function;
    c->context = context;
    c->index = index;
    c->owner = own ? &own_calls : nullptr;
    if (releasee)
        *releasee = reinterpret_cast<dCallReleaseeID>(c);
    if (count == 0)
        push_ready(c);
}

void alter_call_dependencies_count(dThreadingImplementationID, dCallReleaseeID target, ddependencychange_t change)
{
    call_record* c = reinterpret_cast<call_record*>(target);
    if (change >= 0)
        c->count.fetch_add(intptr_t(change), std::memory_order_acq_rel);
    else
        lower_count(c, -intptr_t(change));
}

void wait_call(dThreadingImplementationID, int* status, dCallWaitID wait, const dThreadedWaitTime* timeout, const char*)
{
    call_wait* w = reinterpret_cast<call_wait*>(wait);
    bool check_only = timeout && timeout->wait_sec == 0 && timeout->wait_nsec == 0;
    if (!check_only && !w->done.load(std::memory_order_acquire)) {
        state.island_calls.store(0, std::memory_order_relaxed);
        state.islands_in_line.store(0, std::memory_order_relaxed);
        waiting_thread = true;
        job_pool_run(state.threads, serve, w);
        waiting_thread = false;
    }
    if (status)
        *status = w->done.load(std::memory_order_acquire) ? 1 : 0;
}

unsigned retrieve_thread_count(dThreadingImplementationID)
{
    return unsigned(state.threads);
}

int preallocate_resources_for_calls(dThreadingImplementationID, ddependencycount_t estimate)
{
    std::lock_guard<spin_lock> hold(state.lock);
    while (ddependencycount_t(state.record_count) < estimate)
        add_block();
    return 1;
}

const dThreadingFunctionsInfo functions = {
    sizeof(dThreadingFunctionsInfo),
    alloc_mutex_group,
    free_mutex_group,
    lock_group_mutex,
    unlock_group_mutex,
    alloc_call_wait,
    reset_call_wait,
    free_call_wait,
    post_call,
    alter_call_dependencies_count,
    wait_call,
    retrieve_thread_count,
    preallocate_resources_for_calls,
};

// The interface keeps its state in this file; ODE hands the id back to
// every function and it is not read.
char implementation_token;

// Steps the scratch world that shows the island context's layout, with the
// interface on two island threads; the world in use is set back after.
void check_island_layout()
{
    layout = island_call() ? island_layout::probing : island_layout::foreign;
    if (layout == island_layout::foreign)
        return;
    const dWorldID in_use = state.world;
    const int threads_in_use = state.threads;
    dWorldID probe = dWorldCreate();
    dBodyCreate(probe);
    state.world = probe;
    state.threads = 2;
    dWorldSetStepThreadingImplementation(probe, &functions,
                                         reinterpret_cast<dThreadingImplementationID>(&implementation_token));
    dWorldSetStepIslandsProcessingMaxThreadCount(probe, 2);
    dWorldStep(probe, kProbeStep);
    dWorldSetStepThreadingImplementation(probe, nullptr, nullptr);
    dWorldDestroy(probe);
    if (layout == island_layout::probing)
        layout = island_layout::foreign;
    state.world = in_use;
    state.threads = threads_in_use;
}

} // namespace

void world_step_threads_use(dWorldID world, int threads)
{
    if (threads < 1)
        threads = 1;
    if (world == state.world && threads == state.threads)
        return;
    if (threads > 1 && layout == island_layout::unknown)
        check_island_layout();
    state.world = world;
    state.threads = threads;
    if (threads == 1) {
        dWorldSetStepThreadingImplementation(world, nullptr, nullptr);
        dWorldSetStepIslandsProcessingMaxThreadCount(world, dWORLDSTEP_THREADCOUNT_UNLIMITED);
        return;
    }
    dWorldSetStepThreadingImplementation(world, &functions,
                                         reinterpret_cast<dThreadingImplementationID>(&implementation_token));
    dWorldSetStepIslandsProcessingMaxThreadCount(world, unsigned(threads));
}

int world_step_threads()
{
    return state.threads;
}

void world_step_threads_free(dWorldID world)
{
    if (world && world == state.world)
        dWorldSetStepThreadingImplementation(world, nullptr, nullptr);
    state.world = nullptr;
    state.threads = 1;
    state.ready.store(nullptr);
    state.free_records = nullptr;
    state.record_count = 0;
    state.blocks.clear();
    ++state.generation;
}

bool world_step_threads_islands_in_line()
{
    const int calls = state.island_calls.load(std::memory_order_relaxed);
    return calls > 0 && state.islands_in_line.load(std::memory_order_relaxed) == calls;
}
