#pragma once

namespace Mgc {

// Scalar toolbox of the engine: clamped inverse trigonometry, sign, square,
// reciprocal square root, the process-wide random sequence and cheap
// polynomial approximations. Static members only.
class Math {
public:
    // Largest finite double; the vector and quaternion division operators
    // return it in every component when the divisor is exactly zero.
    static const double MAX_REAL;

    // Largest value of a single draw of the process-wide generator.
    static constexpr int RANDOM_MAX = 32767;

    // Standard functions under fixed names, unguarded.
    static double ATan(double x);
    static double ATan2(double y, double x);
    static double Ceil(double x);
    static double Cos(double x);
    static double Exp(double x);
    static double FAbs(double x);
    static double Floor(double x);
    static double Log(double x);
    static double Pow(double base, double exponent);
    static double Sin(double x);
    static double Sqrt(double x);
    static double Tan(double x);

    // Clamped to the domain: ACos gives pi for x <= -1 (and NaN), 0 for x >= 1;
    // ASin gives -pi/2 for x <= -1 (and NaN), +pi/2 for x >= 1.
    static double ACos(double x);
    static double ASin(double x);

    static double Sqr(double x);
    static double InvSqrt(double x);  // unguarded: 0 gives +infinity
    static int Sign(int x);
    static double Sign(double x);  // 0.0 for zero of either sign and for NaN

    // Rough square root from the single-precision bit pattern: the exponent
    // is halved around 1.0 and the mantissa halved linearly. Exact for even
    // powers of two.
    static double FastSqrt(double x);

    // The process-wide random sequence. A seed greater than 0 is truncated
    // toward zero and reseeds the generator first (low 32 bits); 0 or less,
    // or NaN, continues the sequence. Every call consumes exactly one draw.
    static double UnitRandom(double seed = 0.0);       // r / 32767
    static double SymmetricRandom(double seed = 0.0);  // 2r / 32767 - 1
    static double IntervalRandom(double min, double max, double seed = 0.0);

    // The generator itself (the engine's srand / rand): one process-wide state
    // whose draws run from 0 to RANDOM_MAX inclusive.
    static void SeedRandom(unsigned int seed);
    static int Random();

    // Polynomial approximations, no argument reduction or range check.
    static double FastSin0(double x);
    static double FastSin1(double x);
    static double FastCos0(double x);
    static double FastCos1(double x);
    static double FastTan0(double x);
    static double FastTan1(double x);
    static double FastInvSin(double x);
    static double FastInvCos(double x);
    static double FastInvTan0(double x);
    static double FastInvTan1(double x);
};

}  // namespace Mgc
