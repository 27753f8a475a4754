// Counts every allocation of a benchmark program, Qt's containers included (they call malloc
// directly, not operator new), by replacing malloc. Include it in exactly one source file of the
// program.
#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <atomic>
#include <cstddef>
#include <cstdio>

namespace benchsupport {

inline std::atomic<size_t> allocations{0};

} // namespace benchsupport

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);

void* malloc(size_t size)
{
    benchsupport::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    benchsupport::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size)
{
    benchsupport::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}

namespace benchsupport {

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

// Sets the items processed and the counter `name` to the allocations per operation.
inline void reportAllocations(benchmark::State& state, const AllocationCount& count, size_t operationsPerIteration,
                              const char* name)
{
    const double operations = double(state.iterations()) * double(operationsPerIteration);
    state.SetItemsProcessed(int64_t(operations));
    state.counters[name] = double(count.counted()) / operations;
}

// The counter must see Qt's own allocations, or its zero proves nothing.
inline bool allocationCounterWorks()
{
    const size_t before = allocations.load();
    {
        QByteArray probe(1000, 'x');
        benchmark::DoNotOptimize(probe.data());
        auto* object = new int(1);
        benchmark::DoNotOptimize(object);
        delete object;
    }
    return allocations.load() - before >= 2;
}

// The body of main() for a benchmark program that reports allocations.
inline int runCountingAllocations(int argc, char** argv)
{
    if (!allocationCounterWorks()) {
        std::fprintf(stderr, "allocation counter does not see allocations\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchsupport
