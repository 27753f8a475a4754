// Counts every allocation of a benchmark program, Qt's containers included (they call malloc
// directly, not operator new). Include it in one source file of the program only.
#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace allocationcount {

inline std::atomic<size_t> allocations{0};

// Allocations made inside the measured loops only, not by the benchmark framework around them.
class AllocationCount
{
public:
    void start() { m_start = allocations.load(); }
    void stop() { m_counted += allocations.load() - m_start; }
    size_t counted() const { return m_counted; }

private:
    size_t m_start = 0;
    size_t m_counted = 0;
};

// Items per second and the allocations per item as the counter `name`.
inline void report(benchmark::State& state, const AllocationCount& count, size_t operationsPerIteration,
                   const char* name)
{
    const double operations = double(state.iterations()) * double(operationsPerIteration);
    state.SetItemsProcessed(int64_t(operations));
    state.counters[name] = double(count.counted()) / operations;
}

// The counter must see Qt's own allocations, or its zero proves nothing.
inline bool countsAllocations()
{
    const size_t before = allocations.load();
    {
        QByteArray probe(1000, 'x');
        benchmark::DoNotOptimize(probe.data());
        auto* object = new int(1);
        benchmark::DoNotOptimize(object);
        delete object;
    }
    if (allocations.load() - before < 2) {
        std::fprintf(stderr, "allocation counter does not see allocations\n");
        return false;
    }
    return true;
}

// The main function of a benchmark program that counts allocations.
inline int runBenchmarks(int argc, char** argv)
{
    if (!countsAllocations())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace allocationcount

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);

void* malloc(size_t size)
{
    allocationcount::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    allocationcount::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size)
{
    allocationcount::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}
