/*
 * Computes the reflectance or transmittance, in percent, of a layered chip at one wavelength while
 * its last layer grows. ComputeMonitorSignal loads n and k into NTable and KTable, sets angles and
 * entry admittances, and runs a stack computation per face. At a layer's first point
 * ComputeStackFull multiplies the whole stack and copySlot keeps the partial products; later
 * points put the new layer matrix between them in ComputeStackIncremental. Both end in finish,
 * which stores the face's results where combineFaces reads them to set MonitorSignal. A product
 * travels with a binary exponent and must be read together with it.
 */
#include "core/vurazo/MonitorChipSignal.h"

#include "core/vurazo/EngineErrors.h"
#include "core/vurazo/KernelMath.h"
#include "core/vurazo/SpectralSweep.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace {

constexpr double kMonitorOverflow = 1e8;

using Product = MonitorChipSignal::Product;
using Library = MaterialLookup::Library;

Product multiply(const Product& a, const Product& b)
{
    return {a.a11 * b.a11 + a.a12 * b.a21, a.a11 * b.a12 + a.a12 * b.a22, a.a21 * b.a11 + a.a22 * b.a21,
            a.a21 * b.a12 + a.a22 * b.a22};
}

bool overflows(const Product& p, TComplex etaX)
{
    const TComplex x = p.a11 + p.a12 * etaX;
    return std::fabs(x.re) > kMonitorOverflow || std::fabs(x.im) > kMonitorOverflow;
}

double largestPart(const Product& p)
{
    double m = 0.0;
    for (const TComplex& z : {p.a11, p.a12, p.a21, p.a22})
        m = std::max({m, std::fabs(z.re), std::fabs(z.im)});
    return m;
}

// A product times 2^scale. Scaling by powers of two is exact, so a rescaled product gives the
// same quotients as the unscaled one would.
struct Scaled
{
    Product p;
    int scale = 0;

    // Brings the largest part near 1 when the trigger fired.
    void rescaleIf(bool trigger)
    {
        if (!trigger)
            return;
        // With a largest part of 3e8, ilogb gives 28; dividing by 2^28 = 268435456 leaves about
        // 1.12, and scale grows by 28. The triggers in use imply a nonzero element, so ilogb is
        // not asked for the exponent of zero.
        const int e = std::ilogb(largestPart(p));
        auto down = [e](TComplex z) { return TComplex(timesPowerOfTwo(z.re, -e), timesPowerOfTwo(z.im, -e)); };
        p = {down(p.a11), down(p.a12), down(p.a21), down(p.a22)};
        scale += e;
    }
};

// The product in front of the growing layer L, the one behind it, and the whole one formed as
// (front x M_L) x behind, the same steps a later point takes with a new M_L.
struct FullProduct
{
    Scaled before, after, result;
};

Scaled throughLayer(const Scaled& before, const Product& layer, const Scaled& after, TComplex etaX)
{
    Scaled r{multiply(multiply(before.p, layer), after.p), before.scale + after.scale};
    r.rescaleIf(overflows(r.p, etaX) || largestPart(r.p) > kMonitorOverflow);
    return r;
}

FullProduct fullProduct(const std::vector<Product>& layers, int count, int growing, TComplex etaX)
{
    FullProduct f;
    // Layers are numbered from 1. With growing == 1 this loop does nothing and the front product
    // stays the identity; with growing == count the same holds for the product behind.
    for (int k = 1; k < growing; ++k) {
        f.before.p = multiply(f.before.p, layers[k]);
        f.before.rescaleIf(overflows(f.before.p, etaX) || largestPart(f.before.p) > kMonitorOverflow);
    }
    for (int k = growing + 1; k <= count; ++k) {
        f.after.p = multiply(f.after.p, layers[k]);
        f.after.rescaleIf(largestPart(f.after.p) > kMonitorOverflow);
    }
    f.result = throughLayer(f.before, layers[growing], f.after, etaX);
    return f;
}

// B, C and Y of a product times 2^scale: Y is the unscaled quotient; the 1e-6 guard on |B| looks
// at the true |B|.
StackEnd scaledEnd(const Product& p, int scale, TComplex etaX)
{
    StackEnd end = stackEnd(p.a11, p.a12, p.a21, p.a22, etaX);
    const double nb = end.b.norm();
    // The norm is a squared magnitude, so its true value needs the exponent twice: with scale 30,
    // a norm of 1e-13 stands for 1e-13 x 2^60, about 1.15e5. A B of exactly zero stays zero under
    // ldexp and fails the last test, so the quotient is not divided by zero.
    if (scale > 0 && !(nb > TComplex::kDivisionLimit) && std::ldexp(nb, 2 * scale) > TComplex::kDivisionLimit)
        end.y = TComplex((end.c.re * end.b.re + end.c.im * end.b.im) / nb,
                         (end.c.im * end.b.re - end.c.re * end.b.im) / nb);
    return end;
}

} // namespace

void MonitorChipSignal::AllocMonitorNKTables()
{
    // Row 0 is unused, rows 1 to n hold the layers and row n + 1 holds the medium behind them. The
    // values sit in column 1.
    m_st.NTable.resize(m_st.LayerCount[1] + 2, 2);
    m_st.KTable.resize(m_st.LayerCount[1] + 2, 2);
}

void MonitorChipSignal::FreeMonitorNKTables()
{
    m_st.NTable.clear();
    m_st.KTable.clear();
}

MonitorChipSignal::LayerMatrices MonitorChipSignal::layerMatrices(int row, TComplex eta, double thicknessNm,
                                                                  bool doP) const
{
    const double lambda = m_st.GridWavelengthUm[1];
    TComplex c, s;
    // The phase is 2 pi eta d / lambda, with d in nanometres and lambda in micrometres, hence the
    // 500. For eta 1.5, 100 nm and 0.6 um it is pi x 150 / 300 = pi / 2, a quarter wave, where the
    // cosine vanishes and the sine is 1.
    layerCosSin(eta * TComplex(std::numbers::pi * thicknessNm / (lambda * 500.0)), c, s);
    LayerMatrices m;
    m.s = {c, s.timesI() / eta, (eta * s).timesI(), c};
    if (doP) {
        // The S admittance is N cos(theta) and the P admittance N / cos(theta), so N squared over
        // eta gives P without forming the complex cosine again.
        const TComplex etaP = TComplex(m_st.NTable[row][1], -m_st.KTable[row][1]).sqr() / eta;
        m.p = {c, s.timesI() / etaP, (etaP * s).timesI(), c};
    }
    return m;
}

// Reads the angle and the entry index as they stand, so MonitorSinAngle and EntryMediumN[1] must
// be set for the present view first. At normal incidence etaXP keeps its initial value, and finish
// does not use it then.
void MonitorChipSignal::exitAdmittances(int row, TComplex& etaX, TComplex& etaXP) const
{
    const double n = m_st.NTable[row][1];
    const double k = m_st.KTable[row][1];
    etaX = tiltedAdmittance(n, k, MonitorSinAngle * m_st.EntryMediumN[1]);
    if (MonitorAngle != 0.0)
        etaXP = TComplex(n, -k).sqr() / etaX;
}

void MonitorChipSignal::finish(const Product& ps, int scaleS, const Product& pp, int scaleP, TComplex etaX,
                               TComplex etaXP)
{
    const int side = MonitorSide;
    const bool doP = MonitorAngle != 0.0;
    const QuantityRequest req{m_st.PlotQuantity == 1 ? 1 : 0, m_st.SideCount};
    // R depends on Y alone; T = 4 y0 Re etaX / |y0 B + C|^2 takes the scale squared.
    const StackEnd endS = scaledEnd(ps, scaleS, etaX);
    PointQuantities qs = pointQuantities(req, endS, etaX, std::fabs(etaX.re), m_st.EntryAdmittanceS[1]);
    // With scale 28 the stored B and C are 2^28 too small, so T comes out 2^56 too large; the
    // factor 2^-56 takes that back.
    qs.t = timesPowerOfTwo(qs.t, -2 * scaleS);
    PointQuantities qp;
    if (doP) {
        const StackEnd endP = scaledEnd(pp, scaleP, etaXP);
        qp = pointQuantities(req, endP, etaXP, std::fabs(etaXP.re), m_st.EntryAdmittanceP[1]);
        qp.t = timesPowerOfTwo(qp.t, -2 * scaleP);
    }
    writePointQuantities(m_st, req, side, 1, qs, doP ? &qp : nullptr);
}

struct KernelWorkspace::ChipProducts
{
    LayerReuse plan;
    std::vector<TComplex> eta;
    std::vector<MonitorChipSignal::Product> ms, mp;
};

KernelWorkspace::ChipProducts& KernelWorkspace::chipProducts()
{
    if (!m_chipProducts)
        m_chipProducts.reset(new ChipProducts);
    return *m_chipProducts;
}

void KernelWorkspace::ChipProductsDeleter::operator()(ChipProducts* p) const
{
    delete p;
}

void MonitorChipSignal::ComputeStackFull(int growingLayer)
{
    const int side = MonitorSide == 2 ? 2 : 1;
    const int count = m_st.LayerCount[side];
    const bool doP = MonitorAngle != 0.0;
    const double invariant = MonitorSinAngle * m_st.EntryMediumN[1];
    TComplex etaX, etaXP;
    exitAdmittances(count + 1, etaX, etaXP);
    if (side == 2) {
        // The back face is bare: an identity product gives B = 1 and C = etaX, so the result is
        // that of the plain boundary between two media.
        finish(Product{}, 0, Product{}, 0, etaX, etaXP);
        return;
    }
    KernelWorkspace::ChipProducts& w = m_st.kernel.chipProducts();
    LayerReuse& plan = w.plan;
    std::vector<TComplex>& eta = w.eta;
    std::vector<Product>&ms = w.ms, &mp = w.mp;
    const int point = 1;
    plan.build(m_st, side, count, &point, 1);
    eta.resize(count + 1);
    ms.resize(count + 1);
    mp.resize(count + 1);
    for (int i = 1; i <= count; ++i) {
        // Both indices point at or before i, so in this ascending loop the values taken from there
        // have been formed already. A repeated layer is copied whole, while a repeated material
        // with another thickness reuses eta alone.
        const int j = plan.firstMaterial[i];
        const int same = plan.firstIdentical[i];
        if (same < i) {
            ms[i] = ms[same];
            mp[i] = mp[same];
            continue;
        }
        if (j == i)
            eta[i] = tiltedAdmittance(m_st.NTable[i][1], m_st.KTable[i][1], invariant);
        const LayerMatrices m = layerMatrices(j, eta[j], m_st.LayerPhysicalThickness[side][i], doP);
        ms[i] = m.s;
        mp[i] = m.p;
    }
    const FullProduct fs = fullProduct(ms, count, growingLayer, etaX);
    StackBeforeS[3] = fs.before.p;
    StackAfterS[3] = fs.after.p;
    // One exponent for both partial products is enough, since they meet again in one
    // multiplication, where the exponents add.
    StackScaleS[3] = fs.before.scale + fs.after.scale;
    FullProduct fp;
    if (doP) {
        fp = fullProduct(mp, count, growingLayer, etaX);
        StackBeforeP[3] = fp.before.p;
        StackAfterP[3] = fp.after.p;
        StackScaleP[3] = fp.before.scale + fp.after.scale;
    }
    finish(fs.result.p, fs.result.scale, fp.result.p, fp.result.scale, etaX, etaXP);
}

// growingLayer selects the table row and the thickness, view the kept products; the two are
// independent. The finished layers, the angle and the wavelength must be those under which the
// slot was filled.
void MonitorChipSignal::ComputeStackIncremental(int growingLayer, int view)
{
    const int side = MonitorSide == 2 ? 2 : 1;
    const int count = m_st.LayerCount[side];
    const bool doP = MonitorAngle != 0.0;
    TComplex etaX, etaXP;
    exitAdmittances(count + 1, etaX, etaXP);
    if (side == 2) {
        finish(Product{}, 0, Product{}, 0, etaX, etaXP);
        return;
    }
    const int slot = view + 1;
    const int row = growingLayer;
    const TComplex eta =
        tiltedAdmittance(m_st.NTable[row][1], m_st.KTable[row][1], MonitorSinAngle * m_st.EntryMediumN[1]);
    const LayerMatrices m = layerMatrices(row, eta, m_st.LayerPhysicalThickness[side][growingLayer], doP);
    // The kept scale sits on the front product; the full product's split gives the same sum.
    const Scaled ps =
        throughLayer({StackBeforeS[slot], StackScaleS[slot]}, m.s, {StackAfterS[slot], 0}, etaX);
    Scaled pp;
    if (doP)
        pp = throughLayer({StackBeforeP[slot], StackScaleP[slot]}, m.p, {StackAfterP[slot], 0}, etaX);
    finish(ps.p, ps.scale, pp.p, pp.scale, etaX, etaXP);
}

// Reverses rows 1 to count and leaves the exit medium's row behind them alone. With count 5 it
// swaps 1 with 5 and 2 with 4, and row 3 stays; count 1 swaps a row with itself and count 0 does
// nothing.
void MonitorChipSignal::reverseRows(int count)
{
    const int half = count <= 1 ? count : count / 2;
    for (int i = 1; i <= half; ++i) {
        const int j = count - i + 1;
        std::swap(m_st.NTable[i][1], m_st.NTable[j][1]);
        std::swap(m_st.KTable[i][1], m_st.KTable[j][1]);
    }
}

void MonitorChipSignal::loadMedium(const std::string& name, double& n, double& k)
{
    m_materials.load(Library::Substrates, name);
    m_materials.nkAt(m_st.GridWavelengthUm[1], n, k);
}

// The cache records neither wavelength nor name, so SubstrateNKStale has to be set when either
// changes. The substrate is written back on cached calls too, because row n + 1 is a different row
// once the chip has gained a layer.
void MonitorChipSignal::loadMediaOfOneFace(int n)
{
    EngineState& st = m_st;
    if (SubstrateNKStale) {
        loadMedium(st.IncidentMediumName, st.EntryMediumN[1], st.EntryMediumK[1]);
        loadMedium(st.SubstrateName, st.NTable[n + 1][1], st.KTable[n + 1][1]);
        CachedSubstrateN = st.NTable[n + 1][1];
        CachedSubstrateK = st.KTable[n + 1][1];
        SubstrateNKStale = false;
    } else {
        st.NTable[n + 1][1] = CachedSubstrateN;
        st.KTable[n + 1][1] = CachedSubstrateK;
    }
}

void MonitorChipSignal::loadLayers(int side)
{
    for (int i = 1; i <= m_st.LayerCount[side]; ++i) {
        const std::string& name = m_st.LayerMaterial[side][i];
        int prior = i;
        for (int j = 1; j < i; ++j)
            if (m_st.LayerMaterial[side][j] == name) {
                prior = j;
                break;
            }
        if (prior < i) {
            m_st.NTable[i][1] = m_st.NTable[prior][1];
            m_st.KTable[i][1] = m_st.KTable[prior][1];
        } else {
            m_materials.load(Library::Materials, name);
            m_materials.nkAt(m_st.GridWavelengthUm[1], m_st.NTable[i][1], m_st.KTable[i][1]);
        }
    }
}

// Must come before the next ComputeStackFull, which overwrites slot 3. At normal incidence no new
// P products were formed, so the P part is left out.
void MonitorChipSignal::copySlot(int slot)
{
    StackBeforeS[slot] = StackBeforeS[3];
    StackAfterS[slot] = StackAfterS[3];
    StackScaleS[slot] = StackScaleS[3];
    if (MonitorAngle == 0.0)
        return;
    StackBeforeP[slot] = StackBeforeP[3];
    StackAfterP[slot] = StackAfterP[3];
    StackScaleP[slot] = StackScaleP[3];
}

void MonitorChipSignal::combineFaces(int e)
{
    const auto& res = m_st.SpectralResults;
    const int qty = m_st.PlotQuantity == 1 ? kQtyT : kQtyR;
    auto faceValue = [&](int pol) { return res[pol][qty][e][1] * 100.0; };
    auto twoFaces = [&](int pol) {
        const double r1 = res[pol][kQtyR][1][1], t1 = res[pol][kQtyT][1][1];
        const double r2 = res[pol][kQtyR][2][1], t2 = res[pol][kQtyT][2][1];
        // Side 3 holds the front coating seen from the substrate, so 1 - R3 R2 sums the endless
        // bounces between the faces. Bare glass with R = 0.04 and T = 0.96 throughout gives d =
        // 0.9984, R = 0.04 + 0.9216 x 0.04 / 0.9984 = 0.0769 and T = 0.9216 / 0.9984 = 0.9231.
        const double d = 1.0 - res[pol][kQtyR][3][1] * r2;
        if (qty == kQtyR)
            return (quotient(t1 * t1 * r2, d) + r1) * 100.0;
        return quotient(t1 * t2, d) * 100.0;
    };
    double* pointValue = nullptr;
    double* bothSides = nullptr;
    int pol = 0;
    if (Polarization == "S") {
        pol = kPolS;
        pointValue = &m_st.PointValueS;
        bothSides = &m_st.PointBothSidesS;
    } else if (Polarization == "P") {
        pol = kPolP;
        pointValue = &m_st.PointValueP;
        bothSides = &m_st.PointBothSidesP;
    } else if (Polarization == "Ave") {
        pol = kPolMean;
        pointValue = &m_st.PointValueMean;
        bothSides = &m_st.PointBothSidesMean;
    } else {
        return;
    }
    *pointValue = faceValue(pol);
    if (e == 2)
        // Unpolarized light: the mean of the S and P two-face values.
        *bothSides = pol == kPolMean ? (twoFaces(kPolS) + twoFaces(kPolP)) / 2.0 : twoFaces(pol);
    // With two faces the pass for e = 1 leaves the former signal in place, since the back face is
    // still to come.
    MonitorSignal = m_st.SideCount == 2 ? (e == 2 ? *bothSides : MonitorSignal) : *pointValue;
}

void MonitorChipSignal::ComputeMonitorSignal(int fullReload, int prepareOnly)
{
    EngineState& st = m_st;
    const int n = st.LayerCount[1];
    if (n < 1 || n > kMaxDesignLayers)
        throw EngineInputError("A monitor chip holds 1 to 1000 layers.");
    if (st.NTable.rows() < n + 2)
        AllocMonitorNKTables();
    st.LayerCount[2] = 0;
    const int sides = st.SideCount == 2 ? 2 : 1;
    if (MonitorTablesReady && fullReload != 1 && sides == 1) {
        nextPointOfLayer(prepareOnly == 1);
        return;
    }
    reverseLayers(st, 1, n, false);
    for (int e = 1; e <= sides; ++e) {
        MonitorSide = e;
        const int exitRow = st.LayerCount[e] + 1;
        if (fullReload == 1 || sides == 2) {
            loadMedium(e == 1 ? st.IncidentMediumName : st.SubstrateName, st.EntryMediumN[1],
                       st.EntryMediumK[1]);
            loadMedium(e == 1 ? st.SubstrateName : st.ExitMediumName, st.NTable[exitRow][1],
                       st.KTable[exitRow][1]);
            // With two faces the second pass writes the exit medium into row 1, where a layer
            // belongs, so the layers are loaded anew at each call. With one face the ready rows
            // still hold and just need the reversed order.
            if (!MonitorTablesReady || sides == 2)
                loadLayers(e);
            else
                reverseRows(n);
        } else {
            loadMediaOfOneFace(n);
            if (MonitorTablesReady) {
                reverseRows(n);
            } else {
                // Grow: the finished layers' rows 1..n-1 in deposition order move behind the new one.
                reverseRows(n - 1);
                // Runs from the top down so that no row is overwritten before it has moved: with n
                // = 4, row 3 goes to 4, 2 to 3 and 1 to 2, which frees row 1 for the new layer.
                for (int i = n - 1; i >= 1; --i) {
                    st.NTable[i + 1][1] = st.NTable[i][1];
                    st.KTable[i + 1][1] = st.KTable[i][1];
                }
                int prior = 0;
                for (int j = n; j >= 2 && prior == 0; --j)
                    if (st.LayerMaterial[1][j] == st.LayerMaterial[1][1])
                        prior = j;
                if (prior != 0) {
                    st.NTable[1][1] = st.NTable[prior][1];
                    st.KTable[1][1] = st.KTable[prior][1];
                } else {
                    m_materials.load(Library::Materials, st.LayerMaterial[1][1]);
                    m_materials.nkAt(st.GridWavelengthUm[1], st.NTable[1][1], st.KTable[1][1]);
                }
            }
            // Leaves the loop and not the method, so the layers are still put back into deposition
            // order.
            if (prepareOnly == 1)
                break;
        }

        MonitorAngle = st.IncidenceAngleRad;
        // Extra run with light coming from inside the substrate, whose reflectance combineFaces
        // needs for the bounces between the faces. It comes before the front run because both
        // write their results to side 1.
        if (e == 1 && sides == 2) {
            const double nSub = st.NTable[n + 1][1];
            const double s = std::sin(st.IncidenceAngleRad) * quotient(st.EntryMediumN[1], nSub);
            MonitorSinAngle = s;
            MonitorSubstrateSin = s;
            // A sine of 1 or more means that no wave travels at a real angle in the substrate, so
            // there is no cosine to take and the bounce term is set to zero.
            if (s >= 1.0) {
                for (int pol = kPolS; pol <= kPolMean; ++pol)
                    st.SpectralResults[pol][kQtyR][3][1] = 0.0;
            } else {
                MonitorCosAngle = std::sqrt(1.0 - s * s);
                st.EntryAdmittanceS[1] = nSub * MonitorCosAngle;
                st.EntryAdmittanceP[1] = nSub / MonitorCosAngle;
                // The substrate becomes the entry medium and the layers run the other way, which
                // makes the growing layer number n. The same swaps and reversal follow after the
                // run, or the front run would see the chip backwards.
                std::swap(st.EntryMediumN[1], st.NTable[n + 1][1]);
                std::swap(st.EntryMediumK[1], st.KTable[n + 1][1]);
                reverseLayers(st, 1, n, true);
                if (MonitorTablesReady) {
                    ComputeStackIncremental(n, 1);
                } else {
                    ComputeStackFull(n);
                    copySlot(2);
                }
                // Side 1 is about to be overwritten by the front run, so its reflectance moves to
                // side 3 now.
                for (int pol = kPolS; pol <= kPolMean; ++pol)
                    st.SpectralResults[pol][kQtyR][3][1] = st.SpectralResults[pol][kQtyR][1][1];
                std::swap(st.EntryMediumN[1], st.NTable[n + 1][1]);
                std::swap(st.EntryMediumK[1], st.KTable[n + 1][1]);
                reverseLayers(st, 1, n, true);
            }
        }
        if (e == 1) {
            MonitorSinAngle = std::sin(st.IncidenceAngleRad);
            MonitorCosAngle = std::cos(st.IncidenceAngleRad);
            st.EntryAdmittanceS[1] = st.EntryMediumN[1] * MonitorCosAngle;
            st.EntryAdmittanceP[1] = st.EntryMediumN[1] / MonitorCosAngle;
        } else if (MonitorSubstrateSin < 1.0) {
            MonitorSinAngle = MonitorSubstrateSin;
            MonitorCosAngle = std::sqrt(1.0 - MonitorSubstrateSin * MonitorSubstrateSin);
            st.EntryAdmittanceS[1] = st.EntryMediumN[1] * MonitorCosAngle;
            st.EntryAdmittanceP[1] = st.EntryMediumN[1] / MonitorCosAngle;
        }
        if (MonitorTablesReady) {
            ComputeStackIncremental(1, 0);
        } else {
            ComputeStackFull(1);
            copySlot(1);
        }
        st.PointLambdaNm = st.GridWavelengthUm[1] * 1000.0;
        st.PointX = st.PointLambdaNm;
        combineFaces(e);
    }
    reverseLayers(st, 1, n, true); // back to deposition order
    MonitorTablesReady = true;
}

void MonitorChipSignal::nextPointOfLayer(bool prepareOnly)
{
    // The tables stay in deposition order: the growing layer is the last row, the substrate the row
    // after it, and only the growing layer's matrix is formed between the kept products.
    EngineState& st = m_st;
    const int n = st.LayerCount[1];
    MonitorSide = 1;
    loadMediaOfOneFace(n);
    if (prepareOnly)
        return;
    MonitorAngle = st.IncidenceAngleRad;
    MonitorSinAngle = std::sin(st.IncidenceAngleRad);
    MonitorCosAngle = std::cos(st.IncidenceAngleRad);
    st.EntryAdmittanceS[1] = st.EntryMediumN[1] * MonitorCosAngle;
    st.EntryAdmittanceP[1] = st.EntryMediumN[1] / MonitorCosAngle;
    // finish reads the entry admittances, so they are set before this call. Slot 1 was filled with
    // the growing layer in front, and n here merely picks its row and thickness.
    ComputeStackIncremental(n, 0);
    st.PointLambdaNm = st.GridWavelengthUm[1] * 1000.0;
    st.PointX = st.PointLambdaNm;
    combineFaces(1);
}
