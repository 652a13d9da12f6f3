#include "core/vurazo/ThicknessVariation.h"

#include "core/vurazo/EffectiveIndex.h"
#include "core/vurazo/EngineErrors.h"
#include "core/vurazo/KernelMath.h"
#include "core/vurazo/Matrix.h"

#include "common/Errors.h"
#include "common/ScopeExit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <unordered_map>
#include <utility>

namespace {

constexpr double kLightSpeed = 299792.458; // um THz, with the x 1000 of the grid formulas

using Library = MaterialLookup::Library;

Matrix2 multiply(const Matrix2& x, const Matrix2& m)
{
    return {x.m11 * m.m11 + x.m12 * m.m21, x.m11 * m.m12 + x.m12 * m.m22, x.m21 * m.m11 + x.m22 * m.m21,
            x.m21 * m.m12 + x.m22 * m.m22};
}

// Layer matrices of S and P for one phase thickness: m11 = m22 = cos d, m12 = i sin d / eta,
// m21 = i eta sin d.
void layerMatrices(TComplex eta, TComplex etaP, bool oblique, double thicknessNm, double factor, Matrix2& s,
                   Matrix2& p)
{
    TComplex c, sn;
    layerCosSin(eta * TComplex(thicknessNm * factor), c, sn);
    const TComplex isn = sn.timesI();
    s = {c, isn / eta, isn * eta, c};
    if (oblique)
        p = {c, isn / etaP, isn * etaP, c};
    else
        p = s;
}

StackEnd endOf(const Matrix2& x, TComplex etaX)
{
    return stackEnd(x.m11, x.m12, x.m21, x.m22, etaX);
}

bool beyond(TComplex b, double bound)
{
    return std::fabs(b.re) > bound || std::fabs(b.im) > bound;
}

// The stack matrix of a product whose B overflowed: the second column replaced by the first.
Matrix2 frozenOf(const Matrix2& x)
{
    return {x.m11, x.m11, x.m21, x.m21};
}

int quantitySlot(int plotQuantity)
{
    return plotQuantity == 1 || plotQuantity == 4 ? kQtyT : plotQuantity == 2 ? kQtyA : kQtyR;
}

void buildGrid(EngineState& st)
{
    const int count = st.PointCount;
    if (st.XAxisMode == 1) {
        st.PointStep = (st.FrequencyMin - st.FrequencyMax) / (count - 1);
        for (int m = 1; m <= count; ++m)
            st.GridWavelengthUm[m] = kLightSpeed / ((st.FrequencyMax + (m - 1) * st.PointStep) * 1000.0);
        return;
    }
    st.PointStep = (st.LambdaMaxUm - st.LambdaMinUm) / (count - 1);
    for (int m = 1; m <= count; ++m)
        st.GridWavelengthUm[m] = st.LambdaMinUm + (m - 1) * st.PointStep;
}

// Physical thickness of first-side layer i from the thickness unit; the effective index of a
// phase thickness is floored as in every other conversion.
double physicalThickness(const EngineState& st, int i, double layerN, double layerK)
{
    const double dwlNm = st.DesignWavelengthUm * 1000.0;
    if (st.ThicknessUnit == 0)
        return physicalFromPhase(
            st.LayerPhaseThickness[1][i], dwlNm,
            EffectiveIndex(layerN, layerK, st.IncidentIndexAtDWL, st.PhaseThicknessAngle));
    if (st.ThicknessUnit == 2)
        return quotient(st.LayerOpticalThickness[1][i] * dwlNm, layerN);
    return st.LayerPhysicalThickness[1][i];
}

// Media, layers and per-point constants of a first sweep.
void loadFirstSweep(EngineState& st, MaterialLookup& materials, VariationCache& cache)
{
    const int count = st.PointCount;
    const int layers = st.LayerCount[1];
    const double* grid = st.GridWavelengthUm.data();
    evaluateEntry(materials, Library::Substrates, st.IncidentMediumName, grid, count, st.EntryMediumN.data(),
                  st.EntryMediumK.data());
    double n = 0.0, k = 0.0;
    materials.nkAt(st.DesignWavelengthUm, n, k);
    st.IncidentIndexAtDWL = n;
    evaluateEntry(materials, Library::Substrates, st.SubstrateName, grid, count, st.NTable[layers + 1],
                  st.KTable[layers + 1]);
    std::unordered_map<std::string, int> firstByName;
    cache.firstOfMaterial.assign(layers + 1, 0);
    cache.firstIdentical.assign(layers + 1, 0);
    for (int i = 1; i <= layers; ++i) {
        const std::string& name = st.LayerMaterial[1][i];
        const auto [it, added] = firstByName.emplace(name, i);
        const int first = it->second;
        cache.firstOfMaterial[i] = first;
        if (added) {
            evaluateEntry(materials, Library::Materials, name, grid, count, st.NTable[i], st.KTable[i]);
            materials.nkAt(st.DesignWavelengthUm, st.LayerN[1][i], st.LayerK[1][i]);
        } else {
            // Its table rows stay unloaded: the sweep reads the first layer's (firstOfMaterial).
            st.LayerN[1][i] = st.LayerN[1][first];
            st.LayerK[1][i] = st.LayerK[1][first];
        }
    }
    cache.incidentIndexAtDwl = st.IncidentIndexAtDWL;
}

} // namespace

bool VariationCache::usableFor(const EngineState& st, int layer) const
{
    return built && pointCount == st.PointCount && layerCount == st.LayerCount[1] && variedLayer == layer &&
           oblique == (st.CalcAngle != 0.0);
}

void Matrix_TV(EngineState& st, VariationCache& cache, int v, bool cachedStep)
{
    const int p = st.PointIndex;
    const int count = st.LayerCount[1];
    const bool oblique = cache.oblique;
    const double factor = cache.factor[p];
    StackEnd ends[2]; // S, P

    // The varied layer's matrices: always computed afresh.
    Matrix2 mvS, mvP;
    layerMatrices(cache.etaV[p], cache.etaVP[p], oblique, st.LayerPhysicalThickness[1][v], factor, mvS, mvP);
    const TComplex exits[2] = {cache.etaX[p], cache.etaXP[p]};

    if (!cachedStep) {
        auto& ms = cache.layerS;
        auto& mp = cache.layerP;
        const double a = cache.sine[p];
        for (int h = 1; h <= count; ++h) {
            if (h == v) {
                ms[h] = mvS, mp[h] = mvP;
                if (cache.firstOfMaterial[h] == h) // later layers of its material take its admittances
                    cache.eta[h] = cache.etaV[p], cache.etaP[h] = cache.etaVP[p];
                continue;
            }
            const int same = cache.firstIdentical[h];
            if (same < h) { // same material and thickness as an earlier layer: its matrices
                ms[h] = ms[same], mp[h] = mp[same];
                continue;
            }
            const int j = cache.firstOfMaterial[h];
            if (j == h) { // first layer of its material: its admittances
                const double n = st.NTable[h][p], k = st.KTable[h][p];
                cache.eta[h] = tiltedAdmittance(n, k, a);
                if (oblique)
                    cache.etaP[h] = TComplex(n, -k).sqr() / cache.eta[h];
            }
            layerMatrices(cache.eta[j], cache.etaP[j], oblique, st.LayerPhysicalThickness[1][h], factor,
                          ms[h], mp[h]);
        }
        for (int pol = 0; pol < (oblique ? 2 : 1); ++pol) {
            const auto& m = pol == 0 ? ms : mp;
            const TComplex etaX = exits[pol];
            Matrix2 x;
            cache.overflow[pol][p] = 0;
            cache.prefix[pol][p] = Matrix2{};
            bool overflowed = false;
            for (int h = 1; h <= count; ++h) {
                x = multiply(x, m[h]);
                if (beyond(x.m11 + x.m12 * etaX, kFirstSweepOverflow)) {
                    cache.frozen[pol][p] = frozenOf(x);
                    cache.overflow[pol][p] = 1;
                    overflowed = true;
                    break;
                }
                if (h == v - 1)
                    cache.prefix[pol][p] = x;
            }
            if (overflowed) {
                ends[pol] = endOf(cache.frozen[pol][p], etaX);
                continue;
            }
            // The layers after the varied one, carried up from the exit medium rather than through
            // the inverse of the product up to it: no cancellation, and exactly [1; etaX] after the
            // last layer.
            SuffixEnd suffix{TComplex(1.0), etaX};
            for (int h = count; h > v; --h)
                suffix = {m[h].m11 * suffix.b + m[h].m12 * suffix.c, m[h].m21 * suffix.b + m[h].m22 * suffix.c};
            cache.suffix[pol][p] = suffix;
            ends[pol] = endOf(x, etaX);
        }
    } else {
        for (int pol = 0; pol < (oblique ? 2 : 1); ++pol) {
            if (cache.overflow[pol][p]) {
                ends[pol] = endOf(cache.frozen[pol][p], exits[pol]);
                continue;
            }
            const Matrix2 atV = multiply(cache.prefix[pol][p], pol == 0 ? mvS : mvP);
            if (beyond(atV.m11 + atV.m12 * exits[pol], kCachedStepOverflow)) {
                ends[pol] = endOf(frozenOf(atV), exits[pol]);
                continue;
            }
            const SuffixEnd& after = cache.suffix[pol][p];
            ends[pol] = stackEnd(atV.m11 * after.b + atV.m12 * after.c, atV.m21 * after.b + atV.m22 * after.c);
        }
    }

    const QuantityRequest req{st.PlotQuantity, st.SideCount, st.AllQuantities};
    const PointQuantities qs = pointQuantities(req, ends[0], cache.etaX[p], cache.reX[p], cache.entryS[p]);
    PointQuantities qp;
    if (oblique)
        qp = pointQuantities(req, ends[1], cache.etaXP[p], cache.reXP[p], cache.entryP[p]);
    writePointQuantities(st, req, 1, p, qs, oblique ? &qp : nullptr);
}

SpectrumResult computeVariationSpectrum(EngineState& st, MaterialLookup& materials, VariationCache& cache,
                                        int v, bool cachedStep)
{
    checkSweepInput(st);
    const int count = st.PointCount;
    const int layers = st.LayerCount[1];
    if (v < 1 || v > layers)
        throw EngineInputError("The varied layer lies outside the first side's stack.");
    st.CalcSide = 1;
    buildGrid(st);
    setIncidenceAngles(st);
    const bool oblique = st.CalcAngle != 0.0;
    const double sine = std::sin(st.CalcAngle), cosine = std::cos(st.CalcAngle);
    cachedStep = cachedStep && cache.usableFor(st, v);

    if (cachedStep) {
        st.IncidentIndexAtDWL = cache.incidentIndexAtDwl;
        st.LayerN[1][v] = cache.variedN;
        st.LayerK[1][v] = cache.variedK;
        st.LayerPhysicalThickness[1][v] = physicalThickness(st, v, cache.variedN, cache.variedK);
        for (int m = 1; m <= count; ++m) {
            st.PointIndex = m;
            Matrix_TV(st, cache, v, true);
        }
    } else {
        // The tables take the storage of the last first sweep and give it back when done: the
        // state holds none afterwards, and a first sweep at every scroll step allocates nothing.
        // Every entry the sweep reads (points 1..count of the exit medium's row and of the first
        // layer of each material name) is loaded below.
        std::swap(st.NTable, cache.tableN);
        std::swap(st.KTable, cache.tableK);
        st.NTable.reshape(layers + 2, count + 1);
        st.KTable.reshape(layers + 2, count + 1);
        const ScopeExit freeTables([&] {
            std::swap(st.NTable, cache.tableN);
            std::swap(st.KTable, cache.tableK);
            ND_KD_Free(st);
        });
        cache.built = false;
        loadFirstSweep(st, materials, cache);
        for (int i = 1; i <= layers; ++i)
            st.LayerPhysicalThickness[1][i] = physicalThickness(st, i, st.LayerN[1][i], st.LayerK[1][i]);
        // Whole-matrix reuse: an earlier layer of the same material and thickness (the varied
        // layer takes none, but may give its first-sweep matrix to a later twin).
        std::map<std::pair<int, double>, int> firstByLayer;
        for (int i = 1; i <= layers; ++i) {
            const auto key = std::make_pair(cache.firstOfMaterial[i], st.LayerPhysicalThickness[1][i]);
            const auto [it, added] = firstByLayer.emplace(key, i);
            cache.firstIdentical[i] = i == v ? i : it->second;
        }
        cache.pointCount = count;
        cache.layerCount = layers;
        cache.variedLayer = v;
        cache.oblique = oblique;
        cache.variedN = st.LayerN[1][v];
        cache.variedK = st.LayerK[1][v];
        // Sized only: every entry a step reads is written below or by the kernel (the P entries at
        // oblique incidence, frozen ones where the point overflowed).
        for (auto* values :
             {&cache.factor, &cache.sine, &cache.entryS, &cache.entryP, &cache.reX, &cache.reXP})
            values->resize(count + 1);
        for (auto* values : {&cache.etaV, &cache.etaVP, &cache.etaX, &cache.etaXP})
            values->resize(count + 1);
        for (int pol = 0; pol < 2; ++pol) {
            cache.prefix[pol].resize(count + 1);
            cache.suffix[pol].resize(count + 1);
            cache.frozen[pol].resize(count + 1);
            cache.overflow[pol].assign(count + 1, 0);
        }
        cache.layerS.assign(layers + 1, Matrix2{});
        cache.layerP.assign(layers + 1, Matrix2{});
        cache.eta.assign(layers + 1, TComplex{});
        cache.etaP.assign(layers + 1, TComplex{});
        for (int m = 1; m <= count; ++m) {
            st.MediumSine[m] = sine;
            st.EntryAdmittanceS[m] = st.EntryMediumN[m] * cosine;
            st.EntryAdmittanceP[m] = st.EntryMediumN[m] / cosine;
            const double a = sine * st.EntryMediumN[m];
            cache.factor[m] = std::numbers::pi / (st.GridWavelengthUm[m] * 500.0);
            cache.sine[m] = a;
            cache.entryS[m] = st.EntryAdmittanceS[m];
            cache.entryP[m] = st.EntryAdmittanceP[m];
        }
        // Also gives the varied layer's and the exit medium's admittances.
        MatrixPointsVariation(st, cache, v);
        st.PointIndex = count;
        cache.built = true;
    }

    SpectrumResult result;
    result.pointCount = count;
    result.sideCount = 1;
    result.wavelengthUm.assign(st.GridWavelengthUm.begin(), st.GridWavelengthUm.begin() + count + 1);
    const int qty = quantitySlot(st.PlotQuantity);
    for (int q = 0; q < 3; ++q) {
        result.side1[q].assign(count + 1, 0.0);
        for (int m = 1; m <= count; ++m)
            result.side1[q][m] = st.SpectralResults[q + 1][qty][1][m];
    }
    return result;
}
