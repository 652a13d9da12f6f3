#pragma once

// The complex value of every thin-film computation: two doubles, contiguous in arrays.
// After every operation a real or imaginary part of magnitude at most 1e-12 becomes exactly 0;
// a division by (or the inverse of) a value whose squared modulus is at most 1e-12 throws
// ComplexDivisionByZero; the square root is the principal one, with +i sqrt(|x|) for a negative
// real x also when its zero imaginary part carries a minus sign.
struct TComplex
{
    double re = 0.0;
    double im = 0.0;

    constexpr TComplex() = default;
    constexpr TComplex(double real, double imag = 0.0) : re(flush(real)), im(flush(imag)) {}

    static constexpr double kFlushLimit = 1e-12;
    static constexpr double kDivisionLimit = 1e-12;

    static constexpr double flush(double x) { return (x <= kFlushLimit && x >= -kFlushLimit) ? 0.0 : x; }

    constexpr double real() const { return re; }
    constexpr double imag() const { return im; }
    constexpr double norm() const { return re * re + im * im; } // squared modulus
    double abs() const;
    constexpr TComplex conj() const { return {re, -im}; }
    TComplex inverse() const;
    constexpr TComplex sqr() const { return {re * re - im * im, 2.0 * re * im}; }
    TComplex sqrt() const;
    constexpr TComplex timesI() const { return {-im, re}; }      // multiplication by +i
    constexpr TComplex timesMinusI() const { return {im, -re}; } // multiplication by -i
    TComplex cos() const;
    TComplex sin() const;

    friend constexpr TComplex operator+(TComplex a, TComplex b) { return {a.re + b.re, a.im + b.im}; }
    friend constexpr TComplex operator-(TComplex a, TComplex b) { return {a.re - b.re, a.im - b.im}; }
    friend constexpr TComplex operator-(TComplex a) { return {-a.re, -a.im}; }
    friend constexpr TComplex operator*(TComplex a, TComplex b)
    {
        return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
    }
    friend TComplex operator/(TComplex a, TComplex b);
    TComplex& operator+=(TComplex b) { return *this = *this + b; }
    TComplex& operator-=(TComplex b) { return *this = *this - b; }
    TComplex& operator*=(TComplex b) { return *this = *this * b; }
    TComplex& operator/=(TComplex b) { return *this = *this / b; }
    friend constexpr bool operator==(TComplex a, TComplex b) { return a.re == b.re && a.im == b.im; }
};
