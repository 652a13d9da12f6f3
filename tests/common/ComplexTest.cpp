#include "common/Errors.h"
#include "common/TComplex.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(TComplex, PrincipalRootOfNegativeRealIsPlusI)
{
    for (const double zeroImag : {0.0, -0.0}) {
        const TComplex r = TComplex(-4.0, zeroImag).sqrt();
        EXPECT_EQ(r.re, 0.0);
        EXPECT_EQ(r.im, 2.0);
    }
    // Off the real axis the root has a non-negative real part and the sign of the imaginary part.
    const TComplex r = TComplex(-3.0, -4.0).sqrt();
    EXPECT_NEAR(r.re, 1.0, 1e-15);
    EXPECT_NEAR(r.im, -2.0, 1e-15);
}

TEST(TComplex, TinyPartsFlushToZero)
{
    EXPECT_EQ(TComplex(1e-12, -1e-12), TComplex(0.0, 0.0));
    EXPECT_EQ(TComplex(1.1e-12, 0.0).re, 1.1e-12);
    const TComplex p = TComplex(1.0, 1e-7) * TComplex(1.0, -1e-7); // imaginary part cancels, real 1 + 1e-14
    EXPECT_EQ(p.im, 0.0);
}

TEST(TComplex, DivisionGuard)
{
    EXPECT_THROW(TComplex(1.0) / TComplex(1e-6, 0.0), ComplexDivisionByZero); // |b|^2 = 1e-12
    EXPECT_THROW(TComplex(0.0, 0.0).inverse(), ComplexDivisionByZero);
    const TComplex q = TComplex(1.0, 2.0) / TComplex(3.0, -4.0);
    EXPECT_NEAR(q.re, -0.2, 1e-15);
    EXPECT_NEAR(q.im, 0.4, 1e-15);
}
