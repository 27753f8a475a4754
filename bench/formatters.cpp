// Formats 1,000,000 f32 values with each float formatter, against snprintf("%.5e") on the same values.
#include "format/src/exponentialformatter.h"
#include "format/src/prefixformatter.h"
#include "format/src/scientificformatter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr size_t kValueCount = 1000000;

// Measured values spread evenly over the decades of the table, both signs, some zeros.
const std::vector<float>& floatValues()
{
    // Built on first use and kept, so all benchmarks format the same values; the fixed seed
    // repeats them from run to run.
    static const std::vector<float> values = [] {
        std::mt19937 random(42);
        std::uniform_real_distribution<double> exponent(-9.0, 14.0);
        std::vector<float> v(kValueCount);
        for (size_t i = 0; i < v.size(); ++i) {
            // Drawing the exponent evenly, not the value, gives each decade from 1e-9 to 1e14 an
            // equal share. Every hundredth value is zero, 10,000 in all, and draws no exponent.
            const double magnitude = i % 100 == 0 ? 0.0 : std::pow(10.0, exponent(random));
            // The low bit of a further draw picks the sign, so zeros come out as both 0 and -0.
            v[i] = float(random() & 1 ? -magnitude : magnitude);
        }
        return v;
    }();
    return values;
}

const std::vector<double>& doubleValues()
{
    // Widened from the floats without change, so f32 and f64 runs format numerically equal values.
    static const std::vector<double> values(floatValues().begin(), floatValues().end());
    return values;
}

// `bytes` must be the output of a single pass, since it is divided by the value count alone, while
// the items cover all iterations.
void finish(benchmark::State& state, size_t bytes)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kValueCount));
    state.counters["bytes/value"] = double(bytes) / double(kValueCount);
}

void BM_Baseline_snprintf(benchmark::State& state)
{
    // Fetched ahead of the timed loop, which keeps generating the values out of the measurement.
    const std::vector<float>& values = floatValues();
    char buffer[64];
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (float v : values) {
            // The returned length leaves out the terminating null: -1.23457e+13 counts as 12
            // bytes.
            bytes += size_t(std::snprintf(buffer, sizeof buffer, "%.5e", double(v)));
            benchmark::DoNotOptimize(buffer);
        }
    }
    finish(state, bytes);
}
BENCHMARK(BM_Baseline_snprintf)->Unit(benchmark::kMillisecond);

// Values are passed by address, so the formatter's template argument has to fit `Value`: the
// callers below pair 0 with float and 1 with double.
template <typename Formatter, typename Value>
void run(benchmark::State& state, Formatter& formatter, const std::vector<Value>& values, bool display)
{
    char buffer[64];
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const Value& v : values) {
            bytes += display ? formatter.writeDisplayValue(&v, buffer) : formatter.writeValue(&v, buffer);
            // Forces the text to be treated as used, so the compiler cannot drop the writes to the
            // buffer.
            benchmark::DoNotOptimize(buffer);
        }
    }
    finish(state, bytes);
}

// The CSV export's formatter.
void BM_Exponential_f32_export(benchmark::State& state)
{
    format::ExponentialFormatter<0> f(6);
    run(state, f, floatValues(), false);
}
BENCHMARK(BM_Exponential_f32_export)->Unit(benchmark::kMillisecond);

void BM_Scientific_f32_export(benchmark::State& state)
{
    format::ScientificFormatter<0> f;
    f.unit = "W";
    run(state, f, floatValues(), false);
}
BENCHMARK(BM_Scientific_f32_export)->Unit(benchmark::kMillisecond);

// Differs from the display run below in both the flags and the method called, so neither alone
// explains a gap between the two.
void BM_Prefix_f32_export(benchmark::State& state)
{
    format::PrefixFormatter<0> f("W");
    f.setFlags(1);
    run(state, f, floatValues(), false);
}
BENCHMARK(BM_Prefix_f32_export)->Unit(benchmark::kMillisecond);

// The live views: flags 7, automatic and fixed decade.
void BM_Prefix_f32_display(benchmark::State& state)
{
    format::PrefixFormatter<0> f("W");
    f.setFlags(7);
    run(state, f, floatValues(), true);
}
BENCHMARK(BM_Prefix_f32_display)->Unit(benchmark::kMillisecond);

void BM_Prefix_f32_display_fixedDecade(benchmark::State& state)
{
    format::PrefixFormatter<0> f("W");
    f.setFlags(7);
    // The only difference from the preceding benchmark, so comparing both shows what the fixed
    // decade changes.
    f.setFixedDecade(-1);
    run(state, f, floatValues(), true);
}
BENCHMARK(BM_Prefix_f32_display_fixedDecade)->Unit(benchmark::kMillisecond);

void BM_Exponential_f64_export(benchmark::State& state)
{
    format::ExponentialFormatter<1> f;
    run(state, f, doubleValues(), false);
}
BENCHMARK(BM_Exponential_f64_export)->Unit(benchmark::kMillisecond);

void BM_Scientific_f64_export(benchmark::State& state)
{
    format::ScientificFormatter<1> f;
    f.unit = "W";
    run(state, f, doubleValues(), false);
}
BENCHMARK(BM_Scientific_f64_export)->Unit(benchmark::kMillisecond);

void BM_Prefix_f64_display(benchmark::State& state)
{
    format::PrefixFormatter<1> f("W");
    f.setFlags(7);
    run(state, f, doubleValues(), true);
}
BENCHMARK(BM_Prefix_f64_display)->Unit(benchmark::kMillisecond);

} // namespace

// Stays outside the unnamed namespace, because the `main` it defines needs external linkage.
BENCHMARK_MAIN();
