#include "core/vurazo/KernelMath.h"

#include "core/vurazo/EngineErrors.h"
#include "core/vurazo/Matrix.h"

#include "common/Errors.h"

#include <cmath>

TComplex tiltedAdmittance(double n, double k, double a)
{
    const TComplex arg(n * n - k * k - a * a, -2.0 * n * k);
    const TComplex eta = arg.sqrt();
    // A lossless medium beyond its critical angle carries an evanescent wave. It must decay away
    // from the face as it does in a slightly absorbing medium: -i sqrt(|x|), not the root's +i.
    // Inside a layer either sign gives the same matrix; in the exit medium only this one is right.
    if (arg.im == 0.0 && arg.re < 0.0)
        return {0.0, -eta.im};
    return {std::fabs(eta.re), eta.im};
}

TComplex clampThickLayerPhase(TComplex delta)
{
    // |sin(x + iy)|^2 = sin^2 x + sinh^2 y; beyond |y| = 15 it exceeds 1e12 whatever x.
    const double sx = std::sin(delta.re);
    const double shy = std::sinh(std::fmin(std::fabs(delta.im), 15.0));
    const double limit2 = kThickLayerSine * kThickLayerSine;
    if (std::fabs(delta.im) < 15.0 && sx * sx + shy * shy < limit2)
        return delta;
    const double y = std::asinh(std::sqrt(limit2 - sx * sx));
    return {delta.re, std::copysign(y, delta.im)};
}

StackEnd stackEnd(TComplex p11, TComplex p12, TComplex p21, TComplex p22, TComplex etaX)
{
    StackEnd e;
    e.b = p11 + p12 * etaX;
    e.c = p21 + p22 * etaX;
    // |B| >= 1e-6 compared as |B|^2 against 1e-12, the division guard's own limit.
    e.y = e.b.norm() > TComplex::kDivisionLimit ? e.c / e.b : e.c;
    return e;
}

PointQuantities pointQuantities(const QuantityRequest& req, const StackEnd& end, TComplex etaX, double reX,
                                double y0)
{
    PointQuantities q;
    const TComplex ty0(y0);
    const TComplex w = ty0 * end.b + end.c;
    if (req.wantR()) {
        const TComplex r = (ty0 - end.y) / (ty0 + end.y);
        q.r = std::fabs((r * r.conj()).re);
    }
    if (req.wantT() || req.plotQuantity == 2) {
        const double den = std::fabs((w * w.conj()).re);
        if (req.wantT())
            q.t = quotient(4.0 * y0 * reX, den);
        if (req.plotQuantity == 2)
            q.a = quotient(4.0 * y0 * std::fabs((end.b * end.c.conj() - etaX).re), den);
    }
    if (req.plotQuantity == 3)
        q.phaseR = phaseDegrees(-2.0 * y0 * end.y.im, y0 * y0 - end.y.re * end.y.re - end.y.im * end.y.im);
    if (req.plotQuantity == 4)
        q.phaseT = phaseDegrees(-w.im, w.re);
    return q;
}

void writePointQuantities(DesignState& st, const QuantityRequest& req, int side, int point,
                          const PointQuantities& s, const PointQuantities* p)
{
    auto& res = st.SpectralResults;
    auto setAll = [&](int qty, double v) {
        res[kPolS][qty][side][point] = v;
        res[kPolP][qty][side][point] = v;
        res[kPolMean][qty][side][point] = v;
    };
    if (req.wantR())
        setAll(kQtyR, s.r);
    if (req.wantT())
        setAll(kQtyT, s.t);
    if (req.plotQuantity == 2)
        setAll(kQtyA, s.a);
    if (req.plotQuantity == 3) {
        res[kPolS][kQtyR][side][point] = s.phaseR;
        res[kPolMean][kQtyR][side][point] = s.phaseR;
    }
    if (req.plotQuantity == 4) {
        res[kPolS][kQtyT][side][point] = s.phaseT;
        res[kPolMean][kQtyT][side][point] = s.phaseT;
    }
    if (!p) {
        // At normal incidence P is S: its phase slot gets the S phase rather than keeping a value
        // of an earlier point or the reflectance written above.
        if (req.plotQuantity == 3)
            res[kPolP][kQtyR][side][point] = s.phaseR;
        if (req.plotQuantity == 4)
            res[kPolP][kQtyT][side][point] = s.phaseT;
        return;
    }
    auto setP = [&](int qty, double sv, double pv, bool keepMean) {
        res[kPolP][qty][side][point] = pv;
        if (!keepMean)
            res[kPolMean][qty][side][point] = (sv + pv) / 2.0;
    };
    if (req.wantR())
        setP(kQtyR, s.r, p->r, req.plotQuantity == 3);
    if (req.wantT())
        setP(kQtyT, s.t, p->t, req.plotQuantity == 4);
    if (req.plotQuantity == 2)
        setP(kQtyA, s.a, p->a, false);
    if (req.plotQuantity == 3)
        res[kPolP][kQtyR][side][point] = p->phaseR;
    if (req.plotQuantity == 4)
        res[kPolP][kQtyT][side][point] = p->phaseT;
}
