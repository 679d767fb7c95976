#include "engine/solver/lsqr.h"

#include "engine/solver/DenseProductSteps.h"
#include "engine/solver/PlainSqrt.h"
#include "engine/solver/QuadDirectionUpdate.h"
#include "engine/solver/WideProductSteps.h"
#include "engine/solver/WideProducts.h"

#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace {

// Machine precision of double, 2^-52.
constexpr double kEpsilon = 2.220446049250313e-16;

void zeroElements(DenseVector* v, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        v->data[i] = 0.0;
    }
}

using denseproducts::addPositiveZero;
using denseproducts::addRowProducts;
using denseproducts::addTransposedProduct;
using denseproducts::negateWithNorm;
using denseproducts::scaleElements;
using denseproducts::scaleIntoBoth;
using denseproducts::updateDirections;

// The shortest vectors the solve updates with the wide routine.
constexpr int32_t kWideUpdateLength = 8;

// Calls f with the run-time flags a and b as std::bool_constant values, so
// that f can pass them on as template arguments (one instance of f's body
// for each of the four cases).
template <typename F>
[[gnu::always_inline]] inline double withFlags(bool a, bool b, F&& f)
{
    if (a)
        return b ? f(std::true_type{}, std::true_type{}) : f(std::true_type{}, std::false_type{});
    return b ? f(std::false_type{}, std::true_type{}) : f(std::false_type{}, std::false_type{});
}

void printHeader(FILE* f, const LsqrInput* in)
{
    std::fprintf(f, "\n LSQR  least-squares solution of A x = b\n");
    std::fprintf(f, " rows %d  cols %d\n", in->rows, in->cols);
    std::fprintf(f, " DAMP %.3e  ATOL %.3e  BTOL %.3e  CONDLIM %.3e  ITERLIM %d\n", in->DAMP, in->ATOL, in->BTOL,
                 in->CONDLIM, in->ITERLIM);
    std::fprintf(f, "   ITER        normR        test1        test2        normA        condA\n");
}

void printFinal(FILE* f, const LsqrOutput* out)
{
    std::fprintf(f, " ISTOP %d  ITER %d\n", out->ISTOP, out->ITER);
    std::fprintf(f, " normA %.6e  condA %.6e\n", out->normA, out->condA);
    std::fprintf(f, " normR %.6e  normATr %.6e  normDx %.6e\n", out->normR, out->normATr, out->normDx);
    std::fprintf(f, " %s\n", lsqrStopMessage(out->ISTOP));
}

}  // namespace

void denseMatVec(int32_t mode, DenseVector* x, DenseVector* y, void* data)
{
    const DenseMatrix* A = static_cast<const DenseMatrix*>(data);
    if (mode == 0) {
        addRowProducts<false>(*A, x->data, y->data, 1.0);
    } else if (mode == 1) {
        addTransposedProduct<false, false>(*A, y->data, x->data, 1.0, 1.0);
    }
}

double denseScaledMatVec(int32_t mode, double factor, DenseVector* x, DenseVector* y, const DenseMatrix* A)
{
    if (mode == 0)
        return addRowProducts<true>(*A, x->data, y->data, factor);
    if (mode == 1)
        return addTransposedProduct<true, false>(*A, y->data, x->data, factor, 1.0);
    return 0.0;
}

LsqrInput* alloc_lsqr_in(int32_t rows, int32_t cols)
{
    LsqrInput* in = new LsqrInput{};
    try {
        in->rows = rows;
        in->cols = cols;
        in->outputStream = nullptr;
        in->standardErrors = true;
        in->restricted = false;
        in->wideProducts = true;
        in->b = newDenseVector(rows);
        in->x = newDenseVector(cols);
    } catch (...) {
        free_lsqr_in(in);
        throw;
    }
    return in;
}

LsqrOutput* alloc_lsqr_out(int32_t /*rows*/, int32_t cols)
{
    LsqrOutput* out = new LsqrOutput{};
    try {
        out->e = newDenseVector(cols);
    } catch (...) {
        free_lsqr_out(out);
        throw;
    }
    return out;
}

LsqrWork* alloc_lsqr_wrk(int32_t /*rows*/, int32_t cols)
{
    LsqrWork* wrk = new LsqrWork{};
    try {
        wrk->v = newDenseVector(cols);
        wrk->w = newDenseVector(cols);
    } catch (...) {
        free_lsqr_wrk(wrk);
        throw;
    }
    return wrk;
}

LsqrFunc* alloc_lsqr_fnc(int32_t rows, int32_t cols)
{
    LsqrFunc* fnc = new LsqrFunc{};
    fnc->matVec = denseMatVec;
    try {
        fnc->A = newDenseMatrix(rows, cols);
    } catch (...) {
        free_lsqr_fnc(fnc);
        throw;
    }
    return fnc;
}

void free_lsqr_in(LsqrInput* in)
{
    if (in) {
        delete in->b;
        delete in->x;
        delete in;
    }
}

// The output's x belongs to the input record; only e is freed here.
void free_lsqr_out(LsqrOutput* out)
{
    if (out) {
        delete out->e;
        delete out;
    }
}

void free_lsqr_wrk(LsqrWork* wrk)
{
    if (wrk) {
        delete wrk->v;
        delete wrk->w;
        delete wrk;
    }
}

void free_lsqr_fnc(LsqrFunc* fnc)
{
    if (fnc) {
        delete fnc->A;
        delete fnc;
    }
}

void allocLsqrMem(LsqrInput** in, LsqrOutput** out, LsqrWork** wrk, LsqrFunc** fnc, int32_t rows, int32_t cols)
{
    LsqrInput* i = nullptr;
    LsqrOutput* o = nullptr;
    LsqrWork* w = nullptr;
    LsqrFunc* f = nullptr;
    try {
        i = alloc_lsqr_in(rows, cols);
        o = alloc_lsqr_out(rows, cols);
        w = alloc_lsqr_wrk(rows, cols);
        f = alloc_lsqr_fnc(rows, cols);
    } catch (...) {
        free_lsqr_in(i);
        free_lsqr_out(o);
        free_lsqr_wrk(w);
        free_lsqr_fnc(f);
        throw;
    }
    o->x = i->x;
    *in = i;
    *out = o;
    *wrk = w;
    *fnc = f;
}

void freeLsqrMem(LsqrInput* in, LsqrOutput* out, LsqrWork* wrk, LsqrFunc* fnc)
{
    free_lsqr_in(in);
    free_lsqr_out(out);
    free_lsqr_wrk(wrk);
    free_lsqr_fnc(fnc);
}

void setLsqrSizes(LsqrInput* in, LsqrOutput* out, LsqrWork* wrk, LsqrFunc* fnc, int32_t m, int32_t n)
{
    in->rows = m;
    in->cols = n;
    in->b->size = m;
    in->x->size = n;
    out->e->size = n;
    wrk->v->size = n;
    wrk->w->size = n;
    fnc->A->rows = m;
    fnc->A->cols = n;
}

const char* lsqrStopMessage(int32_t istop)
{
    static const char* const messages[8] = {
        "The exact solution is x = x0",
        "The residual Ax - b is small enough, given ATOL and BTOL",
        "The least squares error is small enough, given ATOL",
        "The estimated condition number has exceeded CONLIM",
        "The residual Ax - b is small enough, given machine precision",
        "The least squares error is small enough, given machine precision",
        "The estimated condition number has exceeded machine precision",
        "The iteration limit has been reached",
    };
    return (istop >= 0 && istop < 8) ? messages[istop] : "";
}

// A restricted solve (LsqrInput::restricted) and the larger one it stands
// for. Let L be the larger system's left-out unknowns: their rows and
// columns hold +0.0 and b_L = x_L = +0. Every norm and every row sum of A x
// is summed in four lanes by index (a row sum's lanes run over the
// columns), each lane in ascending order from +0, so no lane sum is ever
// -0 (x + y is -0 only for two -0s) and a zero term or square
// leaves it unchanged; the kept unknowns keep their lanes, so wherever the
// larger solve adds only zeros from L, every kept element, norm and scalar
// is the same. While x on entry and every alpha, beta, t1, t2 and t3 are
// finite, the larger solve's elements of L go as follows:
// - u := b - A x0 gives u_L = -((+0 * -1) + 0) = -0, scaled by 1/beta to -0,
//   so the first A^T u adds terms +0 * -0 = -0 from the rows L: x + -0 is x
//   for every x.
// - v_L is +0 after every A^T u: its sum starts from +0 (or, in the loop,
//   from +0 * -beta = -0) and takes only zeros, its own row's +0 among them
//   in the loop. So w_L = +0, x_L stays +0 (+0 + t1 * +0) and the squares
//   (t3 w_L)^2 = +0 leave dkNorm's running sum unchanged.
// - In the loop, each A v leaves u_L = (±0 * -alpha) + 0 = +0, scaled by
//   1/beta to +0: each column sum of A^T u takes terms +0 * +0 = +0 from the
//   rows L. Zeros added anywhere in a sum change at most the sign of a zero
//   result, and a sum is -0 only when its start and every term are -0; so
//   the larger sum is the restricted one plus +0, added last.
// Finite x and kept v and u make every term a_ij x_j, a_ij v_j and a_ij u_i
// with a +0 entry a signed zero: a finite alpha or beta (a norm) means every
// element it was taken of was finite, and so is each divided by it.
namespace {

// The wide products laid out for a width kCols > 0, for the solves of that
// width, whose systems are square (built for AVX like them): the columns
// and the rows are laid out in full.
#if defined(__x86_64__) || defined(__i386__)
#define LSQR_WIDE_STEP [[gnu::target("avx")]] inline
#else
#define LSQR_WIDE_STEP inline
#endif
// They take the matrix's storage rather than the matrix, so that nothing is
// left to split off a record before they are inlined; its rows lie
// kLsqrLaidOutStride doubles apart.
template <int32_t kCols>
LSQR_WIDE_STEP double laidOutRows(const double* data, const double* x, double* y, double factor)
{
    static_assert(kCols > 0);
#if defined(__x86_64__) || defined(__i386__)
    return wideproducts::laidOutScaledRows<kCols, kLsqrLaidOutStride>(data, x, y, factor);
#else
    return 0.0;
#endif
}

// With kPlusZero, +0 is added to every element of the new x.
template <int32_t kCols, bool kPlusZero = false>
LSQR_WIDE_STEP double laidOutColumns(const double* data, double* y, double* x, double factor, double yScale)
{
    static_assert(kCols > 0);
#if defined(__x86_64__) || defined(__i386__)
    return wideproducts::laidOutScaledColumns<kCols, kLsqrLaidOutStride, kPlusZero>(data, y, x, factor, yScale);
#else
    return 0.0;
#endif
}
#undef LSQR_WIDE_STEP

// One solve with the choice of the dense four-wide products, of the
// restricted mode and of damping fixed at compile time: the iterations then
// carry no test of any of them and fewer values live across them. A wide
// solve of a width kCols > 0 (A's columns) has its products laid out in it.
//
// Without damping (DAMP is +0 or -0, so DAMP^2 is +0) the damping terms
// change nothing and are left out: the rotation that eliminates the damping
// parameter keeps rhoBar and phiBar and gives psi = 0, so res2 stays +0; and
// a sum x + (+0) is x for every x but -0, which neither alpha^2 + beta^2 nor
// phiBar^2 can be (a NaN passes through the addition unchanged).
template <bool kWide, int32_t kCols, bool kRestricted, bool kDamped>
[[gnu::always_inline]] inline void solveLsqr(LsqrInput* in, LsqrOutput* out, LsqrWork* wrk, LsqrFunc* fnc, void* data)
{
    static_assert(kWide || kCols == 0);
    // A laid-out width has a square system (see the dispatch below).
    const int32_t m = kCols > 0 ? kCols : in->rows;
    const int32_t n = kCols > 0 ? kCols : in->cols;
    DenseVector* u = in->b;
    DenseVector* x = in->x;
    DenseVector* v = wrk->v;
    DenseVector* w = wrk->w;
    DenseVector* e = out->e;
    const double damp = in->DAMP;
    const double dampSq = damp * damp;
    FILE* report = in->outputStream;
    constexpr bool restricted = kRestricted;
    // The finiteness of a restricted solve's steps: each s - s is +0 for a
    // finite s and NaN otherwise, so the sum stays +0 exactly while all are.
    double spread = 0.0;

    if (report) {
        printHeader(report, in);
    }

    out->ISTOP = 0;
    out->ITER = 0;
    out->normA = 0.0;
    out->condA = 0.0;
    out->normDx = 0.0;
    // The laid-out widths serve solves without the standard errors.
    const bool errors = kCols > 0 ? false : in->standardErrors;
    zeroElements(v, n);
    if (errors)
        zeroElements(e, n);

    // The dense product over exactly the m x n block scales its target and
    // takes the target's norm in the same pass, with the same roundings.
    const DenseMatrix* dense = static_cast<const DenseMatrix*>(data);
    const bool denseBlock = kWide || (fnc->matVec == denseMatVec && dense && dense->rows == m && dense->cols == n);
    constexpr bool wide = kWide;
    // The wide products for A's width, chosen once for the whole solve.
    const WideProductRoutines products = wide && kCols == 0 ? wideProductsOfWidth(n) : WideProductRoutines{};

    // u := b - A x0 (the caller's right-hand side is consumed).
    u->size = m;
    double beta = 0.0;
    if (denseBlock) {
        if constexpr (kCols > 0)
            laidOutRows<kCols>(dense->data, x->data, u->data, -1.0);
        else if constexpr (kWide)
            products.rows(*dense, x->data, u->data, -1.0);
        else
            denseScaledMatVec(0, -1.0, x, u, dense);
        beta = negateWithNorm(u->data, m);
    } else {
        scaleElements(u, m, -1.0);
        fnc->matVec(0, x, u, data);
        scaleElements(u, m, -1.0);
        beta = u->norm2();
    }
    if (restricted)
        spread += beta - beta;

    // u := uScale u, then v := A^T u + factor v, each element of v
    // multiplied by the factor before the product is added; returns the
    // norm of v. The dense product scales each u_i as it reaches row i.
    // The wide solve calls its products in its own body (the lambdas are
    // not built for AVX).
    auto transposedOfScaledU = [&](double factor, double uScale) __attribute__((always_inline))
    {
        if (denseBlock)
            return addTransposedProduct<true, true>(*dense, u->data, v->data, factor, uScale);
        scaleElements(u, m, uScale);
        scaleElements(v, n, factor);
        fnc->matVec(1, v, u, data);
        return v->norm2();
    };

    // beta u = b - A x0, alpha v = A^T u (v is zero: scaling it by 1 keeps
    // it so).
    double alpha = 0.0;
    if (beta > 0.0) {
        v->size = n;
        if constexpr (kCols > 0)
            alpha = laidOutColumns<kCols>(dense->data, u->data, v->data, 1.0, 1.0 / beta);
        else if constexpr (kWide)
            alpha = products.scaledTransposed(*dense, u->data, v->data, 1.0, 1.0 / beta);
        else
            alpha = transposedOfScaledU(1.0, 1.0 / beta);
        if (restricted)
            spread += alpha - alpha;
    }
    // w := v, or zero when there is no first direction.
    if (alpha > 0.0) {
        scaleIntoBoth(v->data, w->data, n, 1.0 / alpha);
    } else {
        zeroElements(w, n);
    }

    out->normR = beta;
    out->normATr = alpha * beta;
    if (alpha * beta == 0.0) {
        out->finiteSteps = spread == 0.0;
        if (report) {
            printFinal(report, out);
        }
        return;
    }

    // u := A v + factor u, each element of u multiplied by the factor
    // before the product is added; returns the norm of u. The dense product
    // over exactly the m x n block does it in one pass.
    auto scaledRowProduct = [&](double factor) {
        if (denseBlock)
            return denseScaledMatVec(0, factor, v, u, dense);
        scaleElements(u, m, factor);
        fnc->matVec(0, v, u, data);
        return u->norm2();
    };

    const double normB = beta;
    // The solves laid out for one width serve the contact systems, whose
    // tolerances are all zero (any other goes to the general width): their
    // stop tests compare with constants.
    constexpr bool kZeroTolerances = kCols > 0;
    const double ctol = kZeroTolerances ? kEpsilon : in->CONDLIM > 0.0 ? 1.0 / in->CONDLIM : kEpsilon;

    double rhoBar = alpha;
    double phiBar = beta;
    double normASq = 0.0;  // running sum for the Frobenius norm estimate
    double ddNorm = 0.0;   // sum of ||d_k||^2 for the condition estimate
    double res2 = 0.0;     // damping part of the residual
    double xxNorm = 0.0;   // running sum for ||x - x0||
    double z = 0.0;
    double cs2 = -1.0;
    double sn2 = 0.0;

    // The estimates live in locals through the iterations (the output
    // record could share memory with the vectors as far as the compiler
    // knows) and are stored once the stop tests have ended the solve.
    int32_t istop = 0;
    int32_t iter = 0;
    double normA = 0.0;
    double condA = 0.0;
    double normR = out->normR;
    double normATr = out->normATr;
    double normDx = 0.0;
    const double atol = kZeroTolerances ? 0.0 : in->ATOL;
    const double btol = kZeroTolerances ? 0.0 : in->BTOL;
    const int32_t iterLimit = in->ITERLIM;
    // The wide path's products are the dense ones, which write only the
    // vectors' elements: their storage stays where it is through the solve,
    // and its addresses are read once.
    double* const xKept = wide ? x->data : nullptr;
    double* const wKept = wide ? w->data : nullptr;
    double* const vKept = wide ? v->data : nullptr;
    double* const eKept = wide ? e->data : nullptr;
    while (istop == 0) {
        ++iter;

        // Next bidiagonalization step: beta u := A v - alpha u,
        // alpha v := A^T u - beta v.
        // v is divided by the new alpha in the update of w below, where it
        // is read anyway.
        if constexpr (kCols > 0)
            beta = laidOutRows<kCols>(dense->data, v->data, u->data, -alpha);
        else if constexpr (kWide)
            beta = products.rows(*dense, v->data, u->data, -alpha);
        else
            beta = scaledRowProduct(-alpha);
        if constexpr (kDamped)
            normASq += alpha * alpha + beta * beta + dampSq;
        else
            normASq += alpha * alpha + beta * beta;
        bool scaleV = false;
        double vScale = 1.0;
        if (beta > 0.0) {
            // The left-out rows' +0 terms (see above), which the laid-out
            // product adds to v before storing it.
            if constexpr (kCols > 0)
                alpha = laidOutColumns<kCols, restricted>(dense->data, u->data, v->data, -beta, 1.0 / beta);
            else if constexpr (kWide)
                alpha = products.scaledTransposed(*dense, u->data, v->data, -beta, 1.0 / beta);
            else
                alpha = transposedOfScaledU(-beta, 1.0 / beta);
            if constexpr (kCols == 0) {
                if (restricted)
                    addPositiveZero(v->data, n);
            }
            if (alpha > 0.0) {
                scaleV = true;
                vScale = 1.0 / alpha;
            }
        }

        // Plane rotation eliminating the damping parameter.
        double rhoBar1 = rhoBar;
        double psi = 0.0;
        if constexpr (kDamped) {
            rhoBar1 = plainSqrt(rhoBar * rhoBar + dampSq);
            const double cs1 = rhoBar / rhoBar1;
            const double sn1 = damp / rhoBar1;
            psi = sn1 * phiBar;
            phiBar = cs1 * phiBar;
        }

        // Plane rotation eliminating the subdiagonal beta.
        const double rho = plainSqrt(rhoBar1 * rhoBar1 + beta * beta);
        const double cs = rhoBar1 / rho;
        const double sn = beta / rho;
        const double theta = sn * alpha;
        rhoBar = -cs * alpha;
        const double phi = cs * phiBar;
        phiBar = sn * phiBar;
        const double tau = sn * phi;

        // Update x and w; accumulate the squared directions for the error
        // estimates and the condition estimate.
        const double t1 = phi / rho;
        const double t2 = -theta / rho;
        const double t3 = 1.0 / rho;
        if (restricted)
            spread += ((beta - beta) + (alpha - alpha)) + ((t1 - t1) + (t2 - t2)) + (t3 - t3);
        double* xs = wide ? xKept : x->data;
        double* ws = wide ? wKept : w->data;
        double* vs = wide ? vKept : v->data;
        double* es = wide ? eKept : e->data;
        // Short vectors are updated by the two-wide loop, longer ones in
        // the wide solve four elements at a time, inlined.
        auto pairUpdate = [&]() __attribute__((always_inline))
        {
            return withFlags(
                errors, scaleV, [&](auto estimating, auto scaled) __attribute__((always_inline)) {
                    return updateDirections<scaled(), estimating()>(n, xs, ws, vs, es, scaled() ? vScale : 1.0, t1, t2,
                                                                    t3);
                });
        };
        double dkNorm = 0.0;
#if defined(__x86_64__) || defined(__i386__)
        if constexpr (kWide)
            dkNorm = n >= kWideUpdateLength
                         ? updateDirectionQuadsOf(n, xs, ws, vs, es, scaleV, vScale, errors, t1, t2, t3)
                         : pairUpdate();
        else
            dkNorm = pairUpdate();
#else
        dkNorm = pairUpdate();
#endif
        ddNorm += dkNorm;

        // Estimate of ||x - x0|| from the lower-bidiagonal QR of R_k^T.
        const double delta = sn2 * rho;
        const double gammaBar = -cs2 * rho;
        const double rhs = phi - delta * z;
        const double zBar = rhs / gammaBar;
        // With zero tolerances only the output and the rare test below read
        // normDx: it is taken there, from the same two terms.
        const double xxNormBefore = xxNorm;
        if constexpr (!kZeroTolerances)
            normDx = plainSqrt(xxNorm + zBar * zBar);
        const double gamma = plainSqrt(gammaBar * gammaBar + theta * theta);
        cs2 = gammaBar / gamma;
        sn2 = theta / gamma;
        z = rhs / gamma;
        xxNorm += z * z;

        normA = plainSqrt(normASq);
        condA = normA * plainSqrt(ddNorm);
        if constexpr (kDamped) {
            res2 += psi * psi;
            normR = plainSqrt(phiBar * phiBar + res2);
        } else {
            normR = plainSqrt(phiBar * phiBar);
        }
        normATr = alpha * std::fabs(tau);

        // Stop tests, later ones overriding earlier ones.
        const double test1 = normR / normB;
        const double test2 = normR == 0.0 ? 0.0 : normATr / (normA * normR);
        const double test3 = 1.0 / condA;
        // With zero tolerances rtol is a zero, or a NaN where the product in
        // it is not finite: test1 <= rtol can pass only where test1 <= 0.
        bool withinRtol = false;
        if constexpr (kZeroTolerances)
            withinRtol = test1 <= 0.0 && test1 <= btol + atol * normATr * plainSqrt(xxNormBefore + zBar * zBar) / normB;
        else
            withinRtol = test1 <= btol + atol * normATr * normDx / normB;

        if (iter >= iterLimit)
            istop = 7;
        if (test3 <= kEpsilon)
            istop = 6;
        if (test2 <= kEpsilon)
            istop = 5;
        if (test3 <= ctol)
            istop = 3;
        if (test2 <= atol)
            istop = 2;
        if (withinRtol)
            istop = 1;

        if (report) {
            std::fprintf(report, " %6d %12.5e %12.5e %12.5e %12.5e %12.5e\n", iter, normR, test1, test2, normA, condA);
        }
        if constexpr (kZeroTolerances) {
            if (istop != 0)
                normDx = plainSqrt(xxNormBefore + zBar * zBar);
        }
    }

    out->ISTOP = istop;
    out->ITER = iter;
    out->normA = normA;
    out->condA = condA;
    out->normR = normR;
    out->normATr = normATr;
    out->normDx = normDx;
    out->finiteSteps = spread == 0.0;

    // Standard errors of the solution components.
    if (errors) {
        const double t = dampSq > 0.0 ? double(m) : (n < m ? double(m - n) : 1.0);
        const double sigma = out->normR / plainSqrt(t);
        for (int32_t i = 0; i < n; ++i) {
            e->data[i] = plainSqrt(e->data[i]) * sigma;
        }
    }

    if (report) {
        printFinal(report, out);
    }
}

// The solves without and with the wide products, each compiled once. The
// wide one runs only where the processor has AVX, and is built for it: its
// scalar steps then take the three-operand forms of the same operations.
// Everything it calls is inlined into it: the four-wide update of x and w,
// built for AVX, cannot be inlined into the solve's body before that body
// is in the AVX function.
template <bool kRestricted, bool kDamped>
[[gnu::noinline]] void solveNarrow(LsqrInput* in, LsqrOutput* out, LsqrWork* wrk, LsqrFunc* fnc, void* data)
{
    solveLsqr<false, 0, kRestricted, kDamped>(in, out, wrk, fnc, data);
}

#if defined(__x86_64__) || defined(__i386__)
#define LSQR_WIDE_SOLVE [[gnu::noinline, gnu::flatten, gnu::target("avx")]]
#else
#define LSQR_WIDE_SOLVE [[gnu::noinline]]
#endif
template <int32_t kCols, bool kRestricted, bool kDamped>
LSQR_WIDE_SOLVE void solveWide(LsqrInput* in, LsqrOutput* out, LsqrWork* wrk, LsqrFunc* fnc, void* data)
{
    solveLsqr<true, kCols, kRestricted, kDamped>(in, out, wrk, fnc, data);
}
#undef LSQR_WIDE_SOLVE

using SolveRoutine = void (*)(LsqrInput*, LsqrOutput*, LsqrWork*, LsqrFunc*, void*);

// The widths whose undamped wide solves of square systems with zero
// tolerances and no standard errors, in matrices of the laid-out stride,
// have their products laid out in them: the contact systems' (a pair's 24
// contacts of three unknowns, or normal systems of as many unknowns and one
// more).
constexpr int32_t kLaidOutWidths = kLsqrLaidOutWidths;

template <bool kRestricted, std::size_t... width>
constexpr std::array<SolveRoutine, sizeof...(width) + 1> wideSolveTable(std::index_sequence<width...>)
{
    return {&solveWide<0, kRestricted, false>, &solveWide<int32_t(width) + 1, kRestricted, false>...};
}

// Entry 0 for any width, entry n > 0 for n columns.
constexpr auto wideSolves = wideSolveTable<false>(std::make_index_sequence<kLaidOutWidths>());
constexpr auto restrictedWideSolves = wideSolveTable<true>(std::make_index_sequence<kLaidOutWidths>());

template <bool kWide, bool kRestricted, bool kDamped>
void solveOn(LsqrInput* in, LsqrOutput* out, LsqrWork* wrk, LsqrFunc* fnc, void* data)
{
    if constexpr (kWide && !kDamped) {
        const int32_t n = in->cols;
        const bool plain = in->ATOL == 0.0 && in->BTOL == 0.0 && !(in->CONDLIM > 0.0) && !in->standardErrors &&
                           static_cast<const DenseMatrix*>(data)->stride == kLsqrLaidOutStride;
        const std::size_t entry = plain && in->rows == n && n > 0 && n <= kLaidOutWidths ? std::size_t(n) : 0;
        (kRestricted ? restrictedWideSolves : wideSolves)[entry](in, out, wrk, fnc, data);
    } else if constexpr (kWide) {
        solveWide<0, kRestricted, kDamped>(in, out, wrk, fnc, data);
    } else {
        solveNarrow<kRestricted, kDamped>(in, out, wrk, fnc, data);
    }
}

}  // namespace

void lsqr(LsqrInput* in, LsqrOutput* out, LsqrWork* wrk, LsqrFunc* fnc, void* data)
{
    const DenseMatrix* dense = static_cast<const DenseMatrix*>(data);
    const bool wide = fnc->matVec == denseMatVec && dense && dense->rows == in->rows && dense->cols == in->cols &&
                      in->wideProducts && wideProductsSupported();
    // The undamped solve (the contact and joint solves) leaves the damping
    // terms out; a damped one keeps them, on the same path otherwise.
    const bool damped = in->DAMP != 0.0;
    withFlags(wide, in->restricted, [&](auto wideSolve, auto restrictedSolve) {
        if (damped)
            solveOn<wideSolve(), restrictedSolve(), true>(in, out, wrk, fnc, data);
        else
            solveOn<wideSolve(), restrictedSolve(), false>(in, out, wrk, fnc, data);
        return 0.0;
    });
}

void lsqrLaidOut(LsqrInput* in, LsqrOutput* out, LsqrWork* wrk, LsqrFunc* fnc, DenseMatrix* A)
{
    // The entry lsqr() picks for such a system, without its checks (the
    // caller's contract, asserted where assertions are on).
    assert(in->DAMP == 0.0 && in->ATOL == 0.0 && in->BTOL == 0.0 && !(in->CONDLIM > 0.0) && !in->standardErrors);
    assert(in->rows == in->cols && in->cols > 0 && in->cols <= kLaidOutWidths && A && A->rows == in->rows &&
           A->cols == in->cols && A->stride == kLsqrLaidOutStride && fnc->matVec == denseMatVec && in->wideProducts &&
           wideProductsSupported());
    const std::size_t entry = std::size_t(in->cols);
    (in->restricted ? restrictedWideSolves : wideSolves)[entry](in, out, wrk, fnc, A);
}

void LsqrProblemSet::allocate(int32_t rows, int32_t cols)
{
    LsqrProblemSet fresh;
    allocLsqrMem(&fresh.in, &fresh.out, &fresh.wrk, &fresh.fnc, rows, cols);
    swap(fresh);
}

void LsqrProblemSet::free()
{
    freeLsqrMem(in, out, wrk, fnc);
    in = nullptr;
    out = nullptr;
    wrk = nullptr;
    fnc = nullptr;
}

void LsqrProblemSet::prepareSquare(int32_t n)
{
    setLsqrSizes(in, out, wrk, fnc, n, n);
    in->DAMP = 0.0;
    in->ATOL = 0.0;
    in->BTOL = 0.0;
    in->CONDLIM = 0.0;
    in->ITERLIM = (3 * n) / 2;
}

void LsqrProblemSet::solve()
{
    lsqr(in, out, wrk, fnc, fnc->A);
}

void LsqrProblemSet::swap(LsqrProblemSet& other)
{
    std::swap(in, other.in);
    std::swap(out, other.out);
    std::swap(wrk, other.wrk);
    std::swap(fnc, other.fnc);
}
