#pragma once

#include "core/vurazo/DesignState.h"

#include "common/TComplex.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

// Pieces shared by the kernel and its copies (monitor chip, film on substrate).

// Vectorized loops run in clones for the processors with wider vectors (AVX2, AVX-512), picked when
// the program starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SV_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define SV_VECTOR_CLONES
#endif

// x 2^e, the same bits as std::ldexp: where 2^e is a normal double, one product by it made from
// its bits (rounded once, as ldexp rounds), without a library call; else ldexp itself.
inline double timesPowerOfTwo(double x, int e)
{
    if (e == 0)
        return x;
    if (e >= -1022 && e <= 1023)
        return x * std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52);
    return std::ldexp(x, e);
}

inline constexpr double kProductOverflow = 1e21; // stop of the kernel's running product
inline constexpr double kThickLayerSine = 1e6;   // |sin delta| from which a layer counts as opaque

// Tilted admittance of a layer or medium of index n - ik for the Snell invariant a: the principal
// root of N^2 - a^2 with its real part made non-negative; beyond the critical angle of a lossless
// medium, -i sqrt(a^2 - n^2), the wave that decays away from the face.
TComplex tiltedAdmittance(double n, double k, double a);

// A phase thickness whose |sin delta| reaches 1e6 keeps its real part and has its imaginary part
// (same sign) clamped to where |sin delta| = 1e6, so an opaque layer stays opaque and finite.
TComplex clampThickLayerPhase(TComplex delta);

// Sine and cosine of x[0..n) into sn and cs, and sinh and cosh of y[0..n) (each |y| < 15) into sh
// and ch: vectorized polynomials within a few ulp of the library functions (sinCosArray falls back
// to them from |x| = 1e5 on).
void sinCosArray(int n, const double* x, double* sn, double* cs);
void sinhCoshArray(int n, const double* y, double* sh, double* ch);

// Phase thicknesses eta[j] d factor[j] of a layer d nm thick at n points (factor = pi / (lambda
// 500), eta a real part of the admittance or its imaginary part).
void phaseThicknesses(int n, double thicknessNm, const double* factor, const double* eta, double* phase);

// cos delta and sin delta of a layer's phase thickness after clampThickLayerPhase, from one sine and
// cosine of Re delta and one exponential of Im delta.
void layerCosSin(TComplex delta, TComplex& c, TComplex& s);

// Which layers of a side can take an earlier layer's work, decided on the values alone (two layers
// of one name may hold different constants): firstMaterial[i] is a layer j <= i with the same n and
// k at every point of the call (its admittances), firstIdentical[i] one whose material is
// firstMaterial[i] and whose physical thickness is the same (its whole matrix); j = i where none
// is taken (a repeat left unfound is computed afresh with the same result). reusedLater marks
// layers whose matrix a later layer takes. The Snell invariant is one for all layers of a call.
// NaN equals nothing. Indexed 1..count.
class LayerReuse
{
public:
    std::vector<int> firstMaterial;
    std::vector<int> firstIdentical;
    std::vector<char> reusedLater;

    // points: the np point columns of NTable / KTable the call computes.
    void build(const EngineState& state, int side, int count, const int* points, int np);

private:
    void buildAtPoint(const EngineState& state, int side, int count, int point);
    int insert(std::uint64_t hash, int layer, int ownerKind, const EngineState& state, int side,
               const int* points, int np);
    std::vector<int> m_slotLayer;
    std::vector<std::uint64_t> m_slotHash;
    std::vector<int> m_distinct, m_distinctLayers, m_layerMaterial;
    std::vector<double> m_keyN, m_keyK, m_layerThickness;
};

// B, C and the input admittance Y (C / B, or C when |B| < 1e-6) of a product.
struct StackEnd
{
    TComplex b, c, y;
};
StackEnd stackEnd(TComplex p11, TComplex p12, TComplex p21, TComplex p22, TComplex etaX);
// The same from B and C themselves.
StackEnd stackEnd(TComplex b, TComplex c);

struct QuantityRequest
{
    int plotQuantity = 0; // 0 R, 1 T, 2 A, 3 reflection phase, 4 transmission phase
    int sideCount = 1;    // 2 forms R and T whatever the quantity
    bool all = false;     // forms every quantity; the phases go to SpectralPhases
    bool wantR() const { return all || plotQuantity == 0 || sideCount == 2; }
    bool wantT() const { return all || plotQuantity == 1 || sideCount == 2; }
    bool wantA() const { return all || plotQuantity == 2; }
    bool wantPhaseR() const { return all || plotQuantity == 3; }
    bool wantPhaseT() const { return all || plotQuantity == 4; }
};

struct PointQuantities
{
    double r = 0.0, t = 0.0, a = 0.0, phaseR = 0.0, phaseT = 0.0;
};

// R, T, A and the phases of one polarization from the stack end, the exit admittance etaX, its
// |Re| and the entry admittance y0. Throws ComplexDivisionByZero or MathError for a zero
// denominator.
PointQuantities pointQuantities(const QuantityRequest& req, const StackEnd& end, TComplex etaX, double reX,
                                double y0);

// B and C of stackEnd at np points at once, from a product held as 8 arrays of np (P11 re, im, P12
// re, im, P21, P22) and the exit admittance (xr, xi), into 4 arrays of np (B re, im, C re, im) of
// bc. Equal bit for bit to stackEnd.
void stackEndPoints(int np, const double* prod, const double* xr, const double* xi, double* bc);

// pointQuantities(stackEnd(B, C)) for one polarization at np points at once, from B and C held as 4
// arrays of np (B re, im, C re, im), the exit admittance's real part xr and its |Re| reX, and the
// entry admittance y0: R into outR; with wantTA also T and A into outT and outA; Re Y into yRe.
// Equal bit for bit to the scalar functions. A point where they would throw (a zero denominator)
// gets needScalar other than 0 and values to be ignored; the others 0.
void finishPoints(int np, const double* bc, const double* xr, const double* reX, const double* y0, bool wantTA,
                  double* outR, double* outT, double* outA, double* yRe, double* needScalar);

// Writes the quantities of S (and P with their mean when p is given) into SpectralResults of the
// side and point: S values also into the P and mean slots, P values into P and the mean as
// (S + P) / 2; a phase goes to S and mean (S) or P only, so the mean of a phase is the S phase.
// Without p (normal incidence) the S phase also goes to P. A request for every quantity writes R,
// T and A to their slots and the phases (the mean's being the S phase) to SpectralPhases.
void writePointQuantities(EngineState& st, const QuantityRequest& req, int side, int point,
                          const PointQuantities& s, const PointQuantities* p);
