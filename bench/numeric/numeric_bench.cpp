// Nanoseconds per call of qdlSinCos (and per angle of qdlSinCosBlock), qdlSin and qdlCos, and of the full evaluations they fall
// back to (qdlSinCosSlow, ...), over a fixed table of angles as the commands take them: degrees
// over two turns each way converted to radians, and every fourth one up to 1e5 radians.  With
// QDL_BENCH_SMALL=1 every benchmark runs once on a short table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/numeric.h"

namespace {

bool small() {
    const char *env = std::getenv("QDL_BENCH_SMALL");
    return env && std::strcmp(env, "1") == 0;
}

const std::vector<double> &angles() {
    static std::vector<double> table = [] {
        std::vector<double> t(small() ? 1024 : 65536);
        uint64_t s = 0x9E3779B97F4A7C15ull;
        for (size_t i = 0; i < t.size(); ++i) {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            double u = double(s >> 11) / 9007199254740992.0;
            t[i] = i % 4 == 3 ? (u - 0.5) * 2e5 : (u * 1440.0 - 720.0) * 3.14159265358979323846 / 180;
        }
        return t;
    }();
    return table;
}

template <void (*F)(double, double *, double *)>
void sinCos(benchmark::State &state) {
    const std::vector<double> &t = angles();
    double sum = 0;
    for (auto _ : state)
        for (double x : t) {
            double s, c;
            F(x, &s, &c);
            sum += s + c;
        }
    benchmark::DoNotOptimize(sum);
    state.counters["ns_per_call"] = benchmark::Counter(
        double(state.iterations() * t.size()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The block form over the same table, 256 angles a call as the commands make them.
void sinCosBlock(benchmark::State &state) {
    const std::vector<double> &t = angles();
    std::vector<double> s(t.size()), c(t.size());
    double sum = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < t.size(); i += 256) {
            size_t n = t.size() - i < 256 ? t.size() - i : 256;
            qdlSinCosBlock(t.data() + i, n, s.data() + i, c.data() + i);
        }
        sum += s[0] + c[t.size() - 1];
    }
    benchmark::DoNotOptimize(sum);
    state.counters["ns_per_call"] = benchmark::Counter(
        double(state.iterations() * t.size()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <double (*F)(double)>
void one(benchmark::State &state) {
    const std::vector<double> &t = angles();
    double sum = 0;
    for (auto _ : state)
        for (double x : t) sum += F(x);
    benchmark::DoNotOptimize(sum);
    state.counters["ns_per_call"] = benchmark::Counter(
        double(state.iterations() * t.size()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void configure(benchmark::internal::Benchmark *b) {
    if (small()) b->Iterations(1);
    b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(sinCos<qdlSinCos>)->Name("SinCos")->Apply(configure);
BENCHMARK(sinCosBlock)->Name("SinCosBlock")->Apply(configure);
BENCHMARK(sinCos<qdlSinCosSlow>)->Name("SinCosSlow")->Apply(configure);
BENCHMARK(one<qdlSin>)->Name("Sin")->Apply(configure);
BENCHMARK(one<qdlSinSlow>)->Name("SinSlow")->Apply(configure);
BENCHMARK(one<qdlCos>)->Name("Cos")->Apply(configure);
BENCHMARK(one<qdlCosSlow>)->Name("CosSlow")->Apply(configure);

BENCHMARK_MAIN();
