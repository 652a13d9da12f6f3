// The formula checker on formulas whose groups of blanks would grow without bound: each must be
// refused in a small fraction of a second.
#include "design/DesignFormula.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void refuse(benchmark::State& state, const std::string& formula)
{
    for (auto _ : state) {
        const FormulaExpansion r = expandFormula(formula, 0);
        if (r.accepted)
            state.SkipWithError("accepted");
        benchmark::DoNotOptimize(r);
    }
}

BENCHMARK_CAPTURE(refuse, RepeatedBlank, std::string("( )^200000"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(refuse, NestedBlanks, std::string("(((( ))^99 )^99 )^99"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(refuse, SiblingBlanks, std::string("( ( ( ))^18( ))^3217"))->Unit(benchmark::kMillisecond);

void acceptHighReflector(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(expandFormula("L(LH)^17", 0));
}
BENCHMARK(acceptHighReflector)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
