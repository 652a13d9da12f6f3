// Thin-film engine speed: time per layer x wavelength (the "per_layer_pt" counter), and each case's
// time as a ratio to a plain std::complex characteristic-matrix kernel timed in the same run (printed
// after the table; the median when --benchmark_repetitions is given).
//   (a) 21-layer quarter-wave stack 2.35 / 1.46 on 1.52, centre 550 nm, normal incidence, 1001
//       points 400..800 nm, reflectance.
//   (b) 60 layers of 2.1, 1.46 and 1.9 - 0.05i, 45 degrees, S and P, R and T, 1001 points:
//       "ThreeMaterials60" with quarter waves at 550 nm (three distinct layer matrices),
//       "Distinct60" with 60 different thicknesses (every layer matrix distinct).
//   (c) monitor chip of 40 layers: one-layer update against the full product.
// Per stack: the many-point kernel (no suffix), the single-point kernel at every point (_Matrix) and
// the plain kernel (_PlainKernel). "vs_plain" is the largest difference of the engine's R and T from
// the plain kernel's over the points and polarizations.

#include "core/vurazo/DesignState.h"
#include "core/vurazo/Matrix.h"
#include "core/vurazo/MonitorChipSignal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct Material
{
    const char* name;
    double n, k;
};

constexpr int kPoints = 1001;

std::unique_ptr<EngineState> stack(const std::vector<Material>& layers,
                                   const std::vector<double>& thicknessNm, double aoiDeg, int sideCount)
{
    auto st = std::make_unique<EngineState>();
    const int count = static_cast<int>(layers.size());
    const double theta = aoiDeg * std::numbers::pi / 180.0;
    st->CalcSide = 1;
    st->CalcAngle = theta;
    st->PlotQuantity = 0;
    st->SideCount = sideCount; // 2: R and T
    st->LayerCount[1] = count;
    st->NTable.assign(count + 2, kPoints + 1);
    st->KTable.assign(count + 2, kPoints + 1);
    for (int i = 1; i <= count; ++i) {
        st->LayerMaterial[1][i] = layers[i - 1].name;
        st->LayerPhysicalThickness[1][i] = thicknessNm[i - 1];
    }
    for (int m = 1; m <= kPoints; ++m) {
        st->GridWavelengthUm[m] = 0.4 + (m - 1) * 0.4 / (kPoints - 1);
        st->EntryMediumN[m] = 1.0;
        st->MediumSine[m] = std::sin(theta);
        st->EntryAdmittanceS[m] = std::cos(theta);
        st->EntryAdmittanceP[m] = 1.0 / std::cos(theta);
        for (int i = 1; i <= count; ++i) {
            st->NTable[i][m] = layers[i - 1].n;
            st->KTable[i][m] = layers[i - 1].k;
        }
        st->NTable[count + 1][m] = 1.52;
    }
    return st;
}

std::unique_ptr<EngineState> stackA()
{
    std::vector<Material> layers;
    std::vector<double> d;
    for (int i = 0; i < 21; ++i) {
        const Material m = i % 2 == 0 ? Material{"H", 2.35, 0.0} : Material{"L", 1.46, 0.0};
        layers.push_back(m);
        d.push_back(550.0 / (4.0 * m.n));
    }
    return stack(layers, d, 0.0, 1);
}

std::unique_ptr<EngineState> stackB(bool distinct)
{
    const Material mats[] = {{"H", 2.1, 0.0}, {"L", 1.46, 0.0}, {"M", 1.9, 0.05}};
    std::vector<Material> layers;
    std::vector<double> d;
    for (int i = 0; i < 60; ++i) {
        layers.push_back(mats[i % 3]);
        d.push_back(550.0 / (4.0 * mats[i % 3].n) * (distinct ? 1.0 + 0.01 * i : 1.0));
    }
    return stack(layers, d, 45.0, 2);
}

// The yardstick: a straightforward characteristic-matrix loop with std::complex<double>, every
// layer's admittances and matrix formed afresh at every point. Writes R and T of S and P per point.
struct PlainResult
{
    std::vector<double> rs, ts, rp, tp;
};

void plainKernel(const EngineState& st, PlainResult& out)
{
    using C = std::complex<double>;
    const int count = st.LayerCount[1];
    const bool doP = st.CalcAngle != 0.0;
    const bool wantT = st.SideCount == 2;
    const C i(0.0, 1.0);
    auto admittance = [](C index, double a) {
        const C eta = std::sqrt(index * index - a * a);
        return C(std::fabs(eta.real()), eta.imag());
    };
    for (int m = 1; m <= kPoints; ++m) {
        const double a = st.EntryMediumN[m] * st.MediumSine[m];
        const double scale = std::numbers::pi / (st.GridWavelengthUm[m] * 500.0);
        C s11 = 1.0, s12 = 0.0, s21 = 0.0, s22 = 1.0;
        C p11 = 1.0, p12 = 0.0, p21 = 0.0, p22 = 1.0;
        for (int l = 1; l <= count; ++l) {
            const C index(st.NTable[l][m], -st.KTable[l][m]);
            const C eta = admittance(index, a);
            const C delta = eta * (st.LayerPhysicalThickness[1][l] * scale);
            const C c = std::cos(delta), is = i * std::sin(delta);
            C m12 = is / eta, m21 = is * eta;
            C n11 = s11 * c + s12 * m21, n12 = s11 * m12 + s12 * c;
            C n21 = s21 * c + s22 * m21, n22 = s21 * m12 + s22 * c;
            s11 = n11, s12 = n12, s21 = n21, s22 = n22;
            if (doP) {
                const C etaP = index * index / eta;
                m12 = is / etaP, m21 = is * etaP;
                n11 = p11 * c + p12 * m21, n12 = p11 * m12 + p12 * c;
                n21 = p21 * c + p22 * m21, n22 = p21 * m12 + p22 * c;
                p11 = n11, p12 = n12, p21 = n21, p22 = n22;
            }
        }
        const C exitIndex(st.NTable[count + 1][m], -st.KTable[count + 1][m]);
        const C etaX = admittance(exitIndex, a);
        auto rt = [&](C q11, C q12, C q21, C q22, C x, double y0, double& r, double& t) {
            const C b = q11 + q12 * x, cc = q21 + q22 * x;
            r = std::norm((y0 * b - cc) / (y0 * b + cc));
            t = wantT ? 4.0 * y0 * x.real() / std::norm(y0 * b + cc) : 0.0;
        };
        rt(s11, s12, s21, s22, etaX, st.EntryAdmittanceS[m], out.rs[m], out.ts[m]);
        if (doP)
            rt(p11, p12, p21, p22, exitIndex * exitIndex / etaX, st.EntryAdmittanceP[m], out.rp[m],
               out.tp[m]);
    }
}

PlainResult newPlainResult()
{
    PlainResult r;
    for (auto* v : {&r.rs, &r.ts, &r.rp, &r.tp})
        v->assign(kPoints + 1, 0.0);
    return r;
}

// Largest difference of the engine's R (and T) of S (and P) from the plain kernel's.
double differenceFromPlain(const EngineState& st)
{
    PlainResult ref = newPlainResult();
    plainKernel(st, ref);
    const bool doP = st.CalcAngle != 0.0;
    const bool wantT = st.SideCount == 2;
    double worst = 0.0;
    for (int m = 1; m <= kPoints; ++m) {
        const auto& res = st.SpectralResults;
        worst = std::max(worst, std::fabs(res[kPolS][kQtyR][1][m] - ref.rs[m]));
        if (wantT)
            worst = std::max(worst, std::fabs(res[kPolS][kQtyT][1][m] - ref.ts[m]));
        if (doP) {
            worst = std::max(worst, std::fabs(res[kPolP][kQtyR][1][m] - ref.rp[m]));
            if (wantT)
                worst = std::max(worst, std::fabs(res[kPolP][kQtyT][1][m] - ref.tp[m]));
        }
    }
    return worst;
}

void report(benchmark::State& state, const EngineState& st)
{
    const double work = static_cast<double>(st.LayerCount[1]) * kPoints;
    // Seconds per layer x wavelength, printed with its SI prefix ("7.0n" is 7 ns).
    state.counters["per_layer_pt"] =
        benchmark::Counter(work * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runPoints(benchmark::State& state, EngineState& st)
{
    for (auto _ : state) {
        MatrixPoints(st, 1, kPoints);
        benchmark::DoNotOptimize(st.SpectralResults[kPolS][kQtyR][1][kPoints]);
    }
    report(state, st);
    state.counters["vs_plain"] = differenceFromPlain(st);
}

void runMatrix(benchmark::State& state, EngineState& st)
{
    for (auto _ : state) {
        for (int m = 1; m <= kPoints; ++m) {
            st.PointIndex = m;
            Matrix(st);
        }
        benchmark::DoNotOptimize(st.SpectralResults[kPolS][kQtyR][1][kPoints]);
    }
    report(state, st);
    state.counters["vs_plain"] = differenceFromPlain(st);
}

void runPlainKernel(benchmark::State& state, EngineState& st)
{
    PlainResult out = newPlainResult();
    for (auto _ : state) {
        plainKernel(st, out);
        benchmark::DoNotOptimize(out.rs[kPoints]);
        benchmark::ClobberMemory();
    }
    report(state, st);
}

void BM_A_QuarterWave21(benchmark::State& state)
{
    auto st = stackA();
    runPoints(state, *st);
}
void BM_A_QuarterWave21_Matrix(benchmark::State& state)
{
    auto st = stackA();
    runMatrix(state, *st);
}
void BM_A_QuarterWave21_PlainKernel(benchmark::State& state)
{
    auto st = stackA();
    runPlainKernel(state, *st);
}
void BM_B_ThreeMaterials60(benchmark::State& state)
{
    auto st = stackB(false);
    runPoints(state, *st);
}
void BM_B_ThreeMaterials60_Matrix(benchmark::State& state)
{
    auto st = stackB(false);
    runMatrix(state, *st);
}
void BM_B_ThreeMaterials60_PlainKernel(benchmark::State& state)
{
    auto st = stackB(false);
    runPlainKernel(state, *st);
}
void BM_B_Distinct60(benchmark::State& state)
{
    auto st = stackB(true);
    runPoints(state, *st);
}
void BM_B_Distinct60_Matrix(benchmark::State& state)
{
    auto st = stackB(true);
    runMatrix(state, *st);
}
void BM_B_Distinct60_PlainKernel(benchmark::State& state)
{
    auto st = stackB(true);
    runPlainKernel(state, *st);
}

// A 40-layer chip in the state a signal call leaves it for the growing layer's points: layers
// reversed (the growing layer first), kept products formed.
struct ChipBench
{
    std::unique_ptr<EngineState> st = std::make_unique<EngineState>();
    class NoMaterials : public MaterialLookup
    {
    public:
        void load(Library, const std::string&) override {}
        void nkAt(double, double& n, double& k) override { n = 1.0, k = 0.0; }
    } materials;
    MonitorChipSignal monitor{*st, materials};

    ChipBench()
    {
        const int count = 40;
        st->LayerCount[1] = count;
        st->PlotQuantity = 1;
        st->SideCount = 1;
        st->GridWavelengthUm[1] = 0.6;
        st->EntryMediumN[1] = 1.0;
        st->EntryAdmittanceS[1] = 1.0;
        st->EntryAdmittanceP[1] = 1.0;
        monitor.AllocMonitorNKTables();
        for (int i = 1; i <= count; ++i) {
            const bool high = i % 2 == 1;
            st->LayerMaterial[1][i] = high ? "H" : "L";
            st->LayerPhysicalThickness[1][i] = 600.0 / (4.0 * (high ? 2.3 : 1.45)) * (1.0 + 0.003 * i);
            st->NTable[i][1] = high ? 2.3 : 1.45;
        }
        st->NTable[count + 1][1] = 1.52;
        monitor.MonitorSide = 1;
        monitor.MonitorAngle = 0.0;
        monitor.MonitorSinAngle = 0.0;
        monitor.ComputeStackFull(1);
        monitor.StackBeforeS[1] = monitor.StackBeforeS[3];
        monitor.StackAfterS[1] = monitor.StackAfterS[3];
    }
};

void BM_C_MonitorFullProduct40(benchmark::State& state)
{
    ChipBench chip;
    for (auto _ : state) {
        chip.st->LayerPhysicalThickness[1][1] += 1e-3;
        chip.monitor.ComputeStackFull(1);
        benchmark::DoNotOptimize(chip.st->SpectralResults[kPolS][kQtyT][1][1]);
    }
}
void BM_C_MonitorUpdate40(benchmark::State& state)
{
    ChipBench chip;
    for (auto _ : state) {
        chip.st->LayerPhysicalThickness[1][1] += 1e-3;
        chip.monitor.ComputeStackIncremental(1, 0);
        benchmark::DoNotOptimize(chip.st->SpectralResults[kPolS][kQtyT][1][1]);
    }
}

} // namespace

BENCHMARK(BM_A_QuarterWave21);
BENCHMARK(BM_A_QuarterWave21_Matrix);
BENCHMARK(BM_A_QuarterWave21_PlainKernel);
BENCHMARK(BM_B_ThreeMaterials60);
BENCHMARK(BM_B_ThreeMaterials60_Matrix);
BENCHMARK(BM_B_ThreeMaterials60_PlainKernel);
BENCHMARK(BM_B_Distinct60);
BENCHMARK(BM_B_Distinct60_Matrix);
BENCHMARK(BM_B_Distinct60_PlainKernel);
BENCHMARK(BM_C_MonitorFullProduct40);
BENCHMARK(BM_C_MonitorUpdate40);

namespace {

// The console table, then each case's per_layer_pt over its stack's plain kernel in the same run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : benchmark::ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const auto c = r.counters.find("per_layer_pt");
            if (c == r.counters.end() || r.error_occurred)
                continue;
            const std::string& name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median")
                    m_median[name] = c->second.value;
            } else {
                m_last[name] = c->second.value;
                if (std::find(m_order.begin(), m_order.end(), name) == m_order.end())
                    m_order.push_back(name);
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const std::string plain = "_PlainKernel";
        std::printf("\nRatio of time per layer x point to the plain kernel of the same stack:\n");
        for (const std::string& name : m_order) {
            if (name.size() >= plain.size() &&
                name.compare(name.size() - plain.size(), plain.size(), plain) == 0)
                continue;
            std::string stackName = name;
            if (const auto at = stackName.rfind("_Matrix");
                at != std::string::npos && at + 7 == stackName.size())
                stackName.erase(at);
            const auto yard = m_order.end() != std::find(m_order.begin(), m_order.end(), stackName + plain);
            if (!yard)
                continue;
            std::printf("  %-36s %.3f\n", name.c_str(), value(name) / value(stackName + plain));
        }
        std::fflush(stdout);
    }

private:
    double value(const std::string& name) const
    {
        const auto m = m_median.find(name);
        return m != m_median.end() ? m->second : m_last.at(name);
    }
    std::map<std::string, double> m_median, m_last;
    std::vector<std::string> m_order;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
