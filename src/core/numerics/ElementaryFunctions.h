#pragma once

#include "core/numerics/NumericState.h"

#include <string>

/// Machine epsilon 2^-52 and its square root 2^-26.
inline constexpr double MachineEpsilon = 0x1p-52;
inline constexpr double SqrtMachineEpsilon = 0x1p-26;
/// The library's largest value: four units in the last place below the largest finite double.
inline constexpr double MaxNum = 1.797693134862315e308;
/// The reciprocal of MaxNum (2^-1024).
inline constexpr double MinNum = 5.562684646268003e-309;
/// Below MinLog e^x underflows, above MaxLog it overflows.
inline constexpr double MinLog = -708.3964185322641;
inline constexpr double MaxLog = 709.782712893384;
/// The value SignOf gives for 0.
inline constexpr int SignOfZero = 1;

/// 1 for x > 0, -1 for x < 0, SignOfZero for 0.
int SignOf(double x);
/// |A| when B >= 0, otherwise -|A|.
double CopySign(double A, double B);
/// The larger of two doubles (the second when equal).
double MaxOf(double a, double b);
/// The smaller of two integers.
int MinOf(int a, int b);
void SwapValues(double& a, double& b);

// The guarded functions never raise: on domain errors, poles, overflow or underflow they return a
// default result and set the copy's MathErrorCode.

/// e^x; resets the code.
double CheckedExp(NumericState& st, double x);
/// log10 x; resets the code; -MaxNum for x <= 0.
double CheckedLog10(NumericState& st, double x);
/// log2 x; resets the code; -MaxNum for x <= 0.
double CheckedLog2(NumericState& st, double x);
/// x^n by repeated squaring; leaves the code unchanged unless a case fails.
double CheckedIntPower(NumericState& st, double x, int n);
/// Base^Exponent; integral exponents go through CheckedIntPower; leaves the code unchanged unless a
/// case fails.
double CheckedPower(NumericState& st, double Base, double Exponent);
/// sqrt(A^2 + B^2) without overflow; resets the code.
double Hypotenuse(NumericState& st, double A, double B);
/// The same without touching any copy's code.
double Hypotenuse(double A, double B);

/// s without its leading and trailing blanks (character 32 only).
std::string TrimSpaces(const std::string& s);
