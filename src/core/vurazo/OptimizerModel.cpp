#include "core/vurazo/OptimizerModel.h"

#include "core/numerics/ModelFit.h"
#include "core/vurazo/KernelMath.h"
#include "core/vurazo/MaterialLookup.h"

#include "common/NumberFormat.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <numbers>

namespace {

constexpr double kOptimizerProductStop = 1e40; // |Re P11| beyond which the product is cut off
constexpr double kOpaqueK = 10.0;              // |x Im delta| from which a layer counts as opaque
constexpr double kChartIntervalMs = 1000.0;

enum class ThickRule
{
    ScaleToTenOverX, // the model: Im delta := +-10 / x once |x Im delta| > 10
    ClampSine,       // the spectrum: the kernel's |sin delta| >= 1e6 clamp
};

struct End
{
    double br, bi, cr, ci; // B and C of the stack
};

bool sameAdmittances(const PreparedPoints& g, int i, int j)
{
    for (int m = 1; m <= g.points; ++m)
        if (!(g.admS[g.at(m, i)] == g.admS[g.at(m, j)]) || !(g.admP[g.at(m, i)] == g.admP[g.at(m, j)]))
            return false;
    return true;
}

// Which earlier layer has the same admittances and thickness; rebuilt only when a thickness
// changed since the last call (once per parameter set, not per point).
void refreshIdentical(PreparedPoints& g, const DesignState& d)
{
    const int n = g.layers;
    const double* t = d.LayerPhysicalThickness[1].data();
    bool same = static_cast<int>(g.identicalThickness.size()) == n + 1;
    for (int i = 1; same && i <= n; ++i)
        same = g.identicalThickness[i] == t[i];
    if (same)
        return;
    g.identicalThickness.assign(t, t + n + 1);
    g.identical.assign(n + 1, 0);
    for (int i = 1; i <= n; ++i) {
        g.identical[i] = i;
        for (int j = 1; j < i; ++j)
            if (g.sameValues[j] == g.sameValues[i] && t[j] == t[i]) {
                g.identical[i] = j;
                break;
            }
    }
}

void complexMatrix(double cr, double ci, double sr, double si, TComplex eta, LayerMatrix& M)
{
    // M11 = M22 = cos delta, M12 = i sin delta / eta, M21 = i eta sin delta.
    const double e2 = eta.re * eta.re + eta.im * eta.im;
    const double qr = (sr * eta.re + si * eta.im) / e2;
    const double qi = (si * eta.re - sr * eta.im) / e2;
    const double pr = eta.re * sr - eta.im * si;
    const double pi = eta.re * si + eta.im * sr;
    M = {cr, ci, -qi, qr, -pi, pr, cr, ci};
}

// Forms the matrices of point m's layers that are not kept, then copies the repeated ones.
void formMatrices(PreparedPoints& g, const DesignState& d, int m, double x, ThickRule rule, bool wantP)
{
    const int n = g.layers;
    const bool cached = g.cacheIndex == g.points;
    refreshIdentical(g, d);
    const double* t = d.LayerPhysicalThickness[1].data();
    const int* optimize = d.LayerOptimize[1].data();
    const double f0 = std::numbers::pi / (x * 500.0);
    const std::size_t base = g.at(m, 0);
    int count = 0;
    for (int i = 1; i <= n; ++i) {
        if ((cached && optimize[i] == 0) || g.identical[i] != i)
            continue;
        const TComplex eta = g.admS[base + i];
        const TComplex etaP = g.admP[base + i];
        if (eta.im == 0.0 && etaP.im == 0.0) {
            g.delta[count] = eta.re * t[i] * f0;
            g.deltaLayer[count++] = i;
            continue;
        }
        TComplex delta{eta.re * t[i] * f0, eta.im * t[i] * f0};
        double cr, ci, sr, si;
        if (rule == ThickRule::ScaleToTenOverX) {
            const double K = delta.im * x;
            if (K < -kOpaqueK || K > kOpaqueK)
                delta.im = std::copysign(kOpaqueK / x, K);
            const double sa = std::sin(delta.re), ca = std::cos(delta.re);
            const double sh = std::sinh(delta.im), ch = std::cosh(delta.im);
            cr = ca * ch, ci = -sa * sh, sr = sa * ch, si = ca * sh;
        } else {
            TComplex c, s;
            layerCosSin(delta, c, s);
            cr = c.re, ci = c.im, sr = s.re, si = s.im;
        }
        complexMatrix(cr, ci, sr, si, eta, g.matS[base + i]);
        if (wantP)
            complexMatrix(cr, ci, sr, si, etaP, g.matP[base + i]);
    }
    if (count > 0)
        sinCosArray(count, g.delta.data(), g.sn.data(), g.cs.data());
    for (int j = 0; j < count; ++j) {
        const int i = g.deltaLayer[j];
        const double c = g.cs[j], s = g.sn[j];
        const double eta = g.admS[base + i].re;
        g.matS[base + i] = {c, 0.0, 0.0, s / eta, 0.0, eta * s, c, 0.0};
        if (wantP) {
            const double etaP = g.admP[base + i].re;
            g.matP[base + i] = {c, 0.0, 0.0, s / etaP, 0.0, etaP * s, c, 0.0};
        }
    }
    for (int i = 1; i <= n; ++i) {
        const int k = g.identical[i];
        if (k == i || (cached && optimize[i] == 0))
            continue;
        g.matS[base + i] = g.matS[base + k];
        if (wantP)
            g.matP[base + i] = g.matP[base + k];
    }
}

// The product of point m's matrices, cut off once |Re P11| exceeds 1e40, closed with the exit
// admittance etaX.
End product(const PreparedPoints& g, const std::vector<LayerMatrix>& mats, int m, TComplex etaX)
{
    const LayerMatrix* M = mats.data() + g.at(m, 0);
    const int n = g.layers;
    if (g.lossless[m]) {
        // Every factor is [[c, i s1], [i s2, c]] with real c, s1, s2: so is the product.
        double a = 1.0, b = 0.0, c = 0.0, dd = 1.0;
        for (int i = 1; i <= n; ++i) {
            const double cm = M[i].m11r, s1 = M[i].m12i, s2 = M[i].m21i;
            const double na = a * cm - b * s2;
            const double nb = a * s1 + b * cm;
            const double nc = c * cm + dd * s2;
            const double nd = dd * cm - c * s1;
            a = na, b = nb, c = nc, dd = nd;
            if (std::fabs(a) > kOptimizerProductStop)
                break;
        }
        return {a - b * etaX.im, b * etaX.re, dd * etaX.re, c + dd * etaX.im};
    }
    double p11r = 1, p11i = 0, p12r = 0, p12i = 0, p21r = 0, p21i = 0, p22r = 1, p22i = 0;
    for (int i = 1; i <= n; ++i) {
        const LayerMatrix& q = M[i];
        const double a11r = p11r * q.m11r - p11i * q.m11i + p12r * q.m21r - p12i * q.m21i;
        const double a11i = p11r * q.m11i + p11i * q.m11r + p12r * q.m21i + p12i * q.m21r;
        const double a12r = p11r * q.m12r - p11i * q.m12i + p12r * q.m22r - p12i * q.m22i;
        const double a12i = p11r * q.m12i + p11i * q.m12r + p12r * q.m22i + p12i * q.m22r;
        const double a21r = p21r * q.m11r - p21i * q.m11i + p22r * q.m21r - p22i * q.m21i;
        const double a21i = p21r * q.m11i + p21i * q.m11r + p22r * q.m21i + p22i * q.m21r;
        const double a22r = p21r * q.m12r - p21i * q.m12i + p22r * q.m22r - p22i * q.m22i;
        const double a22i = p21r * q.m12i + p21i * q.m12r + p22r * q.m22i + p22i * q.m22r;
        p11r = a11r, p11i = a11i, p12r = a12r, p12i = a12i;
        p21r = a21r, p21i = a21i, p22r = a22r, p22i = a22i;
        if (std::fabs(p11r) > kOptimizerProductStop)
            break;
    }
    return {p11r + p12r * etaX.re - p12i * etaX.im, p11i + p12r * etaX.im + p12i * etaX.re,
            p21r + p22r * etaX.re - p22i * etaX.im, p21i + p22r * etaX.im + p22i * etaX.re};
}

double reflectance(const End& e, double y0)
{
    double yr = e.cr, yi = e.ci; // Y := C when |B| < 1e-6
    const double b2 = e.br * e.br + e.bi * e.bi;
    if (b2 >= 1e-12) {
        yr = (e.cr * e.br + e.ci * e.bi) / b2;
        yi = (e.ci * e.br - e.cr * e.bi) / b2;
    }
    const double nr = y0 - yr, dr = y0 + yr;
    return (nr * nr + yi * yi) / (dr * dr + yi * yi);
}

double transmittance(const End& e, double y0, double exitRe)
{
    const double dr = y0 * e.br + e.cr, di = y0 * e.bi + e.ci;
    return 4.0 * y0 * exitRe / (dr * dr + di * di);
}

} // namespace

void PreparedPoints::size(int layerCount, int pointCount)
{
    layers = layerCount;
    points = pointCount;
    const std::size_t media = static_cast<std::size_t>(pointCount) + 2;
    const std::size_t cells = media * static_cast<std::size_t>(layerCount + 2);
    lambdaUm.assign(media, 0.0);
    entryS.assign(media, 0.0);
    entryP.assign(media, 0.0);
    exitS.assign(media, TComplex{});
    exitP.assign(media, TComplex{});
    exitReS.assign(media, 0.0);
    exitReP.assign(media, 0.0);
    tilted.assign(media, 0);
    lossless.assign(media, 0);
    admS.assign(cells, TComplex{});
    admP.assign(cells, TComplex{});
    matS.assign(cells, LayerMatrix{});
    matP.assign(cells, LayerMatrix{});
    sameValues.assign(static_cast<std::size_t>(layerCount) + 1, 0);
    identical.clear();
    identicalThickness.clear();
    delta.assign(static_cast<std::size_t>(layerCount) + 1, 0.0);
    sn.assign(delta.size(), 0.0);
    cs.assign(delta.size(), 0.0);
    deltaLayer.assign(delta.size(), 0);
    cacheIndex = 0;
}

void PreparedPoints::groupLayers()
{
    std::vector<int> representatives;
    for (int i = 1; i <= layers; ++i) {
        sameValues[i] = i;
        for (int r : representatives)
            if (sameAdmittances(*this, r, i)) {
                sameValues[i] = r;
                break;
            }
        if (sameValues[i] == i)
            representatives.push_back(i);
    }
    for (int m = 1; m <= points; ++m) {
        bool real = true;
        for (int i = 1; i <= layers && real; ++i)
            real = admS[at(m, i)].im == 0.0 && admP[at(m, i)].im == 0.0;
        lossless[m] = real;
    }
    identical.clear();
    identicalThickness.clear();
}

std::int64_t OptimizationSession::now() const
{
    if (clockMs)
        return clockMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ThinFilmTargetValue(OptimizationSession& s, const TVector& B, double x)
{
    DesignState& d = *s.design;
    const int e = s.numerics->RegressionPointIndex;
    PreparedPoints& g = s.fit;
    const int n = g.layers;
    if (e < 1 || e > s.targetCount)
        return 0.0;

    // The variable layers take the parameters; the window's grid follows them while on top.
    const bool onTop = s.onTop();
    int p = 1;
    for (int i = 1; i <= n; ++i) {
        if (d.LayerOptimize[1][i] != 1)
            continue;
        const double value = B[p++];
        d.LayerPhysicalThickness[1][i] = value;
        if (onTop && s.observer) {
            const double start = s.startThickness[i];
            const double change = (value - start) / start * 100.0;
            s.observer->gridRow(i, start, value, start != 0.0 ? &change : nullptr);
        }
    }

    const OptimizationTarget& target = s.targets[static_cast<std::size_t>(e) - 1];
    const bool tilted = g.tilted[e] != 0;
    formMatrices(g, d, e, x, ThickRule::ScaleToTenOverX, tilted);

    double valueS = 0.0, valueP = 0.0;
    const bool wantR = target.type == 0, wantT = target.type == 1;
    const End endS = product(g, g.matS, e, g.exitS[e]);
    if (wantR)
        valueS = reflectance(endS, g.entryS[e]);
    else if (wantT)
        valueS = transmittance(endS, g.entryS[e], g.exitReS[e]);
    valueP = valueS;
    double mean = valueS;
    if (tilted) {
        const End endP = product(g, g.matP, e, g.exitP[e]);
        if (wantR)
            valueP = reflectance(endP, g.entryP[e]);
        else if (wantT)
            valueP = transmittance(endP, g.entryP[e], g.exitReP[e]);
        mean = (valueS + valueP) / 2.0;
    }
    if (e == s.targetCount)
        g.cacheIndex = s.targetCount;
    if (!wantR && !wantT)
        return 0.0;
    switch (target.polar) {
    case 0:
        return mean;
    case 1:
        return valueS;
    case 2:
        return valueP;
    default:
        return 0.0;
    }
}

void ThinFilmPlotSpectrum(OptimizationSession& s)
{
    const DesignState& d = *s.design;
    PreparedPoints& g = s.plot;
    const int m = s.pointIndex;
    const bool tilted = d.DesignAOIRad != 0.0;
    formMatrices(g, d, m, g.lambdaUm[m], ThickRule::ClampSine, tilted);
    if (s.onTop() && (s.rtPlot == 0 || s.rtPlot == 1)) {
        const int q = s.rtPlot == 0 ? kQtyR : kQtyT;
        const End endS = product(g, g.matS, m, g.exitS[m]);
        const double vs =
            q == kQtyR ? reflectance(endS, g.entryS[m]) : transmittance(endS, g.entryS[m], g.exitReS[m]);
        double vp = vs, mean = vs;
        if (tilted) {
            const End endP = product(g, g.matP, m, g.exitP[m]);
            vp = q == kQtyR ? reflectance(endP, g.entryP[m]) : transmittance(endP, g.entryP[m], g.exitReP[m]);
            mean = (vs + vp) / 2.0;
        }
        s.spectralResults[kPolS][q][m] = vs;
        s.spectralResults[kPolP][q][m] = vp;
        s.spectralResults[kPolMean][q][m] = mean;
    }
    if (m == g.points)
        g.cacheIndex = g.points;
}

void optimizationSpectrum(OptimizationSession& s)
{
    for (int m = 1; m <= s.plot.points; ++m) {
        s.pointIndex = m;
        ThinFilmPlotSpectrum(s);
    }
}

namespace {

struct Nk
{
    double n = 0.0, k = 0.0;
};

// n and k of an entry at every point's wavelength.
std::vector<Nk> evaluate(MaterialLookup& materials, MaterialLookup::Library library, const std::string& name,
                         const std::vector<double>& lambdaUm, int points)
{
    materials.load(library, name);
    std::vector<Nk> values(static_cast<std::size_t>(points) + 1);
    for (int m = 1; m <= points; ++m)
        materials.nkAt(lambdaUm[m], values[m].n, values[m].k);
    return values;
}

TComplex pAdmittance(double n, double k, TComplex eta)
{
    const TComplex N{n, -k};
    return N.sqr() / eta;
}

// Media and layer admittances of every point; angleRad[m] is the point's angle of incidence.
void fillPoints(PreparedPoints& g, const DesignState& d, const std::vector<double>& angleRad,
                MaterialLookup& materials)
{
    using Library = MaterialLookup::Library;
    const int points = g.points;
    const std::vector<Nk> entry =
        evaluate(materials, Library::Substrates, d.IncidentMediumName, g.lambdaUm, points);
    const std::vector<Nk> exit =
        evaluate(materials, Library::Substrates, d.SubstrateName, g.lambdaUm, points);
    std::vector<double> invariant(static_cast<std::size_t>(points) + 1, 0.0);
    for (int m = 1; m <= points; ++m) {
        const double theta = angleRad[m];
        const double n0 = entry[m].n;
        g.tilted[m] = theta != 0.0;
        invariant[m] = n0 * std::sin(theta);
        g.entryS[m] = n0 * std::cos(theta);
        g.entryP[m] = n0 / std::cos(theta);
        const TComplex eta = tiltedAdmittance(exit[m].n, exit[m].k, invariant[m]);
        g.exitS[m] = eta;
        g.exitReS[m] = std::fabs(eta.re);
        if (g.tilted[m]) {
            g.exitP[m] = pAdmittance(exit[m].n, exit[m].k, eta);
            g.exitReP[m] = std::fabs(g.exitP[m].re);
        }
    }
    // A material met in an earlier layer takes that layer's values.
    std::map<std::string, std::vector<Nk>> byName;
    for (int i = 1; i <= g.layers; ++i) {
        const std::string& name = d.LayerMaterial[1][i];
        auto it = byName.find(name);
        if (it == byName.end())
            it =
                byName.emplace(name, evaluate(materials, Library::Materials, name, g.lambdaUm, points)).first;
        for (int m = 1; m <= points; ++m) {
            const Nk& v = it->second[m];
            const TComplex eta = tiltedAdmittance(v.n, v.k, invariant[m]);
            g.admS[g.at(m, i)] = eta;
            if (g.tilted[m])
                g.admP[g.at(m, i)] = pAdmittance(v.n, v.k, eta);
        }
    }
    g.groupLayers();
}

} // namespace

void prepareOptimization(OptimizationSession& s, DesignState& design,
                         const std::vector<OptimizationTarget>& targets, double plotMinNm, double plotMaxNm,
                         int plotPointCount, MaterialLookup& materials, TVector& X, TVector& Y, TVector& B,
                         TVector& Bmin, TVector& Bmax)
{
    s.design = &design;
    s.targets = targets;
    s.targetCount = static_cast<int>(targets.size());
    const int layers = design.LayerCount[1];
    const int count = s.targetCount;

    s.startThickness.assign(static_cast<std::size_t>(layers) + 1, 0.0);
    s.variableCount = 0;
    for (int i = 1; i <= layers; ++i) {
        s.startThickness[i] = design.LayerPhysicalThickness[1][i];
        if (design.LayerOptimize[1][i] == 1)
            ++s.variableCount;
    }
    AllocVector(B, s.variableCount);
    AllocVector(Bmin, s.variableCount);
    AllocVector(Bmax, s.variableCount);
    for (int i = 1, p = 1; i <= layers; ++i)
        if (design.LayerOptimize[1][i] == 1) {
            B[p] = design.LayerPhysicalThickness[1][i];
            Bmax[p++] = 1000000.0;
        }
    AllocVector(X, count);
    AllocVector(Y, count);
    AllocVector(s.weights, count);
    for (int e = 1; e <= count; ++e) {
        const OptimizationTarget& t = targets[static_cast<std::size_t>(e) - 1];
        X[e] = t.lambdaNm / 1000.0;
        Y[e] = t.valuePercent / 100.0;
        s.weights[e] = t.weight;
    }

    std::vector<double> angles(static_cast<std::size_t>(count) + 2, 0.0);
    s.fit.size(layers, count);
    for (int e = 1; e <= count; ++e) {
        s.fit.lambdaUm[e] = X[e];
        angles[e] = targets[static_cast<std::size_t>(e) - 1].angleDeg * std::numbers::pi / 180.0;
    }
    fillPoints(s.fit, design, angles, materials);

    const int points = std::max(plotPointCount, 0);
    s.plot.size(layers, points);
    angles.assign(static_cast<std::size_t>(points) + 2, design.DesignAOIRad);
    for (int m = 1; m <= points; ++m)
        s.plot.lambdaUm[m] =
            (points > 1 ? plotMinNm + (plotMaxNm - plotMinNm) * (m - 1) / (points - 1) : plotMinNm) / 1000.0;
    if (points > 0)
        fillPoints(s.plot, design, angles, materials);
    for (auto& pol : s.spectralResults)
        for (auto& q : pol)
            q.assign(static_cast<std::size_t>(points) + 2, 0.0);
    s.pointIndex = 0;
}

std::string optimizationStatusText(int iteration, double merit)
{
    return std::string(35, ' ') + "Iteration: " + std::to_string(iteration) +
           "   Merit Function = " + formatNumber(merit, "0.00000");
}

std::string fitMethodName(int code)
{
    static const char* const names[] = {"Marquardt", "Simplex", "BFGS", "Simulated Annealing",
                                        "Metropolis-Hastings"};
    return code >= 0 && code < 5 ? names[code] : std::string();
}

void connectOptimizationCopy(OptimizationSession& s, NumericState& copy)
{
    s.numerics = &copy;
    copy.externalModel.value = [&s](double x, const TVector& b) { return ThinFilmTargetValue(s, b, x); };
    copy.hooks.fitStarted = [&s, &copy](double merit) {
        // The start merit is the last merit until the first iteration reports its own.
        s.methodText = fitMethodName(GetFitMethod(copy));
        s.meritText = formatNumber(merit, "0.00000");
        s.startMeritText = s.meritText;
        if (s.observer && s.onTop())
            s.observer->redrawChart();
        s.lastPlotTime = s.now();
    };
    copy.hooks.progress = [&s](int iteration, double merit) {
        // Another active child suspends the report and the chart, not the fit.
        if (!s.observer || !s.onTop())
            return;
        s.iterationText = std::to_string(iteration);
        s.meritText = formatNumber(merit, "0.00000");
        s.observer->statusText(optimizationStatusText(iteration, merit));
        s.observer->progressPosition(iteration);
        s.observer->iterationPanel(s.iterationText);
        s.nowTime = s.now();
        s.plotElapsedMs = s.nowTime - s.lastPlotTime;
        if (s.plotElapsedMs > kChartIntervalMs) {
            s.lastPlotTime = s.nowTime;
            s.observer->redrawChart();
        }
    };
    copy.hooks.processMessages = [&s] {
        if (s.observer)
            s.observer->processMessages();
    };
    copy.hooks.stopRequested = [&s] { return s.stopRequest; };
}

int runOptimizationFit(OptimizationSession& s, const TVector& X, const TVector& Y, int maxIter, double tol,
                       bool resume, TVector& B, const TVector& Bmin, const TVector& Bmax,
                       OptimizationFitResult& out)
{
    NumericState& st = *s.numerics;
    if (st.fitActive)
        throw FitAlreadyRunning();
    if (!resume)
        st.nextIteration = 1;
    st.lastIteration = 0;
    s.stopRequest = false;
    st.externalModel.parameterCount = s.variableCount;
    st.externalModel.weights = s.weights;
    const int n = s.targetCount;
    AllocVector(out.theta, 1);
    AllocVector(out.ycalc, n);
    AllocVector(out.s, n);
    AllocMatrix(out.v, s.variableCount, s.variableCount);
    return RunModelFit(st, X, {}, Y, n, false, maxIter, tol, out.theta, B, Bmin, Bmax, out.v, out.ycalc,
                       out.s, out.test);
}
