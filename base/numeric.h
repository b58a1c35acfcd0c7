/*
 * The elementary functions whose results the files depend on: sine, cosine, arc cosine, the
 * two-argument arc tangent and the natural logarithm, computed by the project itself.
 *
 * Every C library rounds these a little differently (the 32-bit Windows runtime and the Linux
 * one disagree in the last bit for about one argument in a few hundred), and the last bit of
 * an angle or a jitter draw shows in the project files, the object files and the logs.  These
 * use only IEEE addition, subtraction, multiplication, division and square root, so they give
 * the same bits on every machine that rounds to nearest without contraction (the build turns
 * contraction off and does its double arithmetic in SSE2 on 32-bit x86).  They evaluate in
 * double-double arithmetic (about 106 bits) and round once at the end, which gives the
 * correctly rounded result for all but rare arguments that lie extremely close to a rounding
 * boundary.  A short evaluation (the series' small tail in plain double) is used whenever its
 * error bound shows that it rounds to that same result, which is nearly always.
 *
 * Plain C, header only, no dependencies: the plug-ins and the hosts both include it.
 */
#ifndef QDL_BASE_NUMERIC_H
#define QDL_BASE_NUMERIC_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Pi, to the double nearest it. */
#define QDL_PI 3.14159265358979323846

/* A double-double: the value hi + lo with |lo| <= half an ulp of hi. */
typedef struct QdlDD {
    double hi, lo;
} QdlDD;

static inline QdlDD qdlDD(double hi, double lo) {
    QdlDD r;
    r.hi = hi;
    r.lo = lo;
    return r;
}

/* a + b exactly, as the rounded sum and its error. */
static inline QdlDD qdlTwoSum(double a, double b) {
    double s = a + b;
    double bb = s - a;
    return qdlDD(s, (a - (s - bb)) + (b - bb));
}
/* The same when |a| >= |b|. */
static inline QdlDD qdlFastTwoSum(double a, double b) {
    double s = a + b;
    return qdlDD(s, b - (s - a));
}
/* a * b exactly (Dekker's product; no fused multiply-add is needed). */
static inline QdlDD qdlTwoProd(double a, double b) {
    const double split = 134217729.0; /* 2^27 + 1 */
    double p = a * b;
    double ta = split * a, tb = split * b;
    double ah = ta - (ta - a), al = a - ah;
    double bh = tb - (tb - b), bl = b - bh;
    return qdlDD(p, ((ah * bh - p) + ah * bl + al * bh) + al * bl);
}
static inline QdlDD qdlAdd(QdlDD x, QdlDD y) {
    QdlDD s = qdlTwoSum(x.hi, y.hi);
    QdlDD t = qdlTwoSum(x.lo, y.lo);
    s = qdlFastTwoSum(s.hi, s.lo + t.hi);
    return qdlFastTwoSum(s.hi, s.lo + t.lo);
}
static inline QdlDD qdlNeg(QdlDD x) { return qdlDD(-x.hi, -x.lo); }
static inline QdlDD qdlSub(QdlDD x, QdlDD y) { return qdlAdd(x, qdlNeg(y)); }
static inline QdlDD qdlMul(QdlDD x, QdlDD y) {
    QdlDD p = qdlTwoProd(x.hi, y.hi);
    return qdlFastTwoSum(p.hi, p.lo + (x.hi * y.lo + x.lo * y.hi));
}
static inline QdlDD qdlMulD(QdlDD x, double d) {
    QdlDD p = qdlTwoProd(x.hi, d);
    return qdlFastTwoSum(p.hi, p.lo + x.lo * d);
}
static inline QdlDD qdlDiv(QdlDD x, QdlDD y) {
    double q1 = x.hi / y.hi;
    QdlDD r = qdlSub(x, qdlMulD(y, q1));
    double q2 = r.hi / y.hi;
    r = qdlSub(r, qdlMulD(y, q2));
    double q3 = r.hi / y.hi;
    QdlDD q = qdlFastTwoSum(q1, q2);
    return qdlAdd(q, qdlDD(q3, 0.0));
}
/* The square root of a double as a double-double. */
static inline QdlDD qdlSqrtD(double z) {
    double s = __builtin_sqrt(z);
    if (s == 0.0) return qdlDD(s, 0.0);
    QdlDD s2 = qdlTwoProd(s, s);
    return qdlFastTwoSum(s, ((z - s2.hi) - s2.lo) / (2.0 * s));
}

static inline uint64_t qdlBits(double d) {
    uint64_t u;
    memcpy(&u, &d, sizeof u);
    return u;
}
static inline double qdlFromBits(uint64_t u) {
    double d;
    memcpy(&d, &u, sizeof d);
    return d;
}
static inline int qdlIsNaN(double d) { return d != d; }
static inline double qdlQuietNaN(void) { return qdlFromBits(0x7FF8000000000000ull); }
static inline double qdlInfinity(void) { return qdlFromBits(0x7FF0000000000000ull); }

/* (-1)^n / (2n+1)!, n = 1..14 */
static const QdlDD kQdlSinTerms[14] = {
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {-0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {-0x1.d1ab1c2dccea3p-94, -0x1.054d0c78aea14p-149},
    {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157},
};

/* (-1)^n / (2n)!, n = 1..15 */
static const QdlDD kQdlCosTerms[15] = {
    {-0x1.0000000000000p-1, 0x0.0p+0},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {-0x1.88e85fc6a4e5ap-89, 0x1.71c37ebd16540p-143},
    {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
    {-0x1.3932c5047d60ep-108, -0x1.832b7b530a627p-162},
};

/* 1 / (2n+1), n = 1..22 */
static const QdlDD kQdlLogTerms[22] = {
    {0x1.5555555555555p-2, 0x1.5555555555555p-56},
    {0x1.999999999999ap-3, -0x1.999999999999ap-57},
    {0x1.2492492492492p-3, 0x1.2492492492492p-57},
    {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},
    {0x1.745d1745d1746p-4, -0x1.745d1745d1746p-59},
    {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58},
    {0x1.1111111111111p-4, 0x1.1111111111111p-60},
    {0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61},
    {0x1.af286bca1af28p-5, 0x1.af286bca1af28p-59},
    {0x1.8618618618618p-5, 0x1.8618618618618p-59},
    {0x1.642c8590b2164p-5, 0x1.642c8590b2164p-60},
    {0x1.47ae147ae147bp-5, -0x1.eb851eb851eb8p-61},
    {0x1.2f684bda12f68p-5, 0x1.2f684bda12f68p-59},
    {0x1.1a7b9611a7b96p-5, 0x1.1a7b9611a7b96p-61},
    {0x1.0842108421084p-5, 0x1.0842108421084p-60},
    {0x1.f07c1f07c1f08p-6, -0x1.f07c1f07c1f08p-61},
    {0x1.d41d41d41d41dp-6, 0x1.0750750750750p-60},
    {0x1.bacf914c1bad0p-6, -0x1.bacf914c1bad0p-60},
    {0x1.a41a41a41a41ap-6, 0x1.0690690690690p-60},
    {0x1.8f9c18f9c18fap-6, -0x1.f3831f3831f38p-61},
    {0x1.7d05f417d05f4p-6, 0x1.7d05f417d05f4p-62},
    {0x1.6c16c16c16c17p-6, -0x1.f49f49f49f49fp-61},
};

/* (2n)! / (4^n (n!)^2 (2n+1)), n = 1..55 */
static const QdlDD kQdlAsinTerms[55] = {
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.3333333333333p-4, 0x1.999999999999ap-59},
    {0x1.6db6db6db6db7p-5, -0x1.2492492492492p-60},
    {0x1.f1c71c71c71c7p-6, 0x1.c71c71c71c71cp-62},
    {0x1.6e8ba2e8ba2e9p-6, -0x1.1745d1745d174p-60},
    {0x1.1c4ec4ec4ec4fp-6, -0x1.d89d89d89d89ep-61},
    {0x1.c99999999999ap-7, -0x1.999999999999ap-61},
    {0x1.7a87878787878p-7, 0x1.e1e1e1e1e1e1ep-61},
    {0x1.3fde50d79435ep-7, 0x1.435e50d79435ep-61},
    {0x1.12ef3cf3cf3cfp-7, 0x1.e79e79e79e79ep-62},
    {0x1.df3bd37a6f4dfp-8, -0x1.90b21642c8591p-62},
    {0x1.a6863d70a3d71p-8, -0x1.70a3d70a3d70ap-62},
    {0x1.782dda12f684cp-8, -0x1.2f684bda12f68p-63},
    {0x1.51ba308d3dcb1p-8, -0x1.cb08d3dcb08d4p-62},
    {0x1.31683bdef7bdfp-8, -0x1.0842108421084p-65},
    {0x1.15ee9d45d1746p-8, -0x1.745d1745d1746p-63},
    {0x1.fcaf8fb6db6dbp-9, 0x1.b6db6db6db6dbp-63},
    {0x1.d3d2a8e0dd67dp-9, -0x1.d67c8a60dd67dp-63},
    {0x1.b026f57b13b14p-9, -0x1.3b13b13b13b14p-63},
    {0x1.90cb77f60c7cep-9, 0x1.8f9c18f9c18fap-66},
    {0x1.750de64d7d05fp-9, 0x1.05f417d05f418p-63},
    {0x1.5c5f56efaaaabp-9, -0x1.5555555555555p-63},
    {0x1.464c0950f7d47p-9, -0x1.882b931057262p-64},
    {0x1.3275586c5f2f0p-9, 0x1.4e5e0a72f0539p-63},
    {0x1.208d3570ae5a6p-9, -0x1.6969696969697p-63},
    {0x1.1052bc5fa960ap-9, -0x1.5bc609a90e7d9p-63},
    {0x1.018f963c229bfp-9, -0x1.4f2094f2094f2p-64},
    {0x1.e82be60d9127ep-10, -0x1.f7047dc11f704p-65},
    {0x1.cf7dea5b6e830p-10, -0x1.15b1e5f75270dp-64},
    {0x1.b8d2e5667ce6cp-10, 0x1.0c9714fbcda3bp-66},
    {0x1.a3f1ef82137eep-10, 0x1.c71c71c71c71cp-65},
    {0x1.90a9f747db95dp-10, -0x1.6a56a56a56a57p-65},
    {0x1.7ed079ed4c037p-10, -0x1.03d226357e16fp-66},
    {0x1.6e40790442038p-10, 0x1.a6f4de9bd37a7p-67},
    {0x1.5ed9a0bd901b6p-10, -0x1.040e6c2b4481dp-64},
    {0x1.507f94c2470bdp-10, 0x1.56070381c0e07p-65},
    {0x1.43195bf54e5d7p-10, -0x1.b9e4b17e4b17ep-64},
    {0x1.3690e51f04536p-10, 0x1.9d9745d1745d1p-64},
    {0x1.2ad29fcd49d54p-10, 0x1.82fbf309b8b57p-64},
    {0x1.1fcd25ae4a26ep-10, 0x1.ca730fcd6e9e0p-65},
    {0x1.1570f16ece10ap-10, 0x1.a9e4bf3a9a378p-64},
    {0x1.0bb020bc1eaa0p-10, 0x1.8c4b078787878p-64},
    {0x1.027e3f7fcd8bfp-10, 0x1.67f632c234f73p-64},
    {0x1.f3a03591c2915p-11, 0x1.22b2be05c0b81p-65},
    {0x1.e337343f5c1f5p-11, 0x1.ef13d589d89d9p-65},
    {0x1.d3af3c78ce2e4p-11, 0x1.8eec64a5294a5p-68},
    {0x1.c4f7c88f08b5ep-11, 0x1.4d45526bca1afp-66},
    {0x1.b701d9e1f038ep-11, -0x1.2bb23e09fab8cp-65},
    {0x1.a9bfcd93a26fdp-11, 0x1.437ecd445d174p-67},
    {0x1.9d2536c99619ap-11, -0x1.fd25b093f5dc8p-70},
    {0x1.9126bdad380c3p-11, -0x1.b9945c5ec813ep-65},
    {0x1.85ba027ef48d7p-11, -0x1.dd7be76e2e2bep-65},
    {0x1.7ad5842a041b9p-11, 0x1.2880cf6e197edp-65},
    {0x1.707089ddf7dc4p-11, 0x1.f99269e145605p-65},
    {0x1.66830f45c9d3fp-11, -0x1.ad72816baa298p-68},
};

static const QdlDD kQdlHalfPi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
static const QdlDD kQdlPi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
static const QdlDD kQdlLn2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};

static inline double qdlAbs(double d) { return d < 0 ? -d : d; }

/*
 * P(X) = sum of terms[n] X^n over n < count.  The first `exact` terms are summed in
 * double-double, the others (small, as the series converge fast) in plain double; *error gets a
 * bound on the error that the plain part adds.  With exact == count the whole sum is in
 * double-double.
 */
static inline QdlDD qdlSeries(QdlDD X, const QdlDD *terms, int count, int exact, double *error) {
    QdlDD p;
    int n;
    if (exact >= count) {
        p = terms[count - 1];
        n = count - 2;
        *error = 0.0;
    } else {
        double t = terms[count - 1].hi, xk = 1.0;
        for (int k = count - 2; k >= exact; --k) t = t * X.hi + terms[k].hi;
        for (int k = 0; k < exact; ++k) xk *= X.hi;
        *error = qdlAbs(t * xk) * 0x1p-48;
        p = qdlDD(t, 0.0);
        n = exact - 1;
    }
    for (; n >= 0; --n) p = qdlAdd(qdlMul(p, X), terms[n]);
    return p;
}

/*
 * Rounds v, whose error is at most `error` (plus the double-double arithmetic's own, about
 * 2^-98 of v), when every value within that error rounds to the same double: then that double
 * is the correctly rounded result.  Returns 0 when the error straddles a rounding boundary.
 */
static inline int qdlRoundsSafely(QdlDD v, double error, double *out) {
    double e = error + qdlAbs(v.hi) * 0x1p-98;
    double a = v.hi + (v.lo + e), b = v.hi + (v.lo - e);
    *out = a;
    return a == b;
}

/* sin(r) and cos(r) for |r| <= pi/4 (a little more is fine), as double-doubles, with the first
 * `exact` series terms in double-double (see qdlSeries); *error bounds the rest's error. */
static inline QdlDD qdlSinReduced(QdlDD r, int exact, double *error) {
    QdlDD r2 = qdlMul(r, r);
    double e;
    QdlDD p = qdlSeries(r2, kQdlSinTerms, 14, exact, &e);
    *error = qdlAbs(r.hi * r2.hi) * e;
    /* r (1 + r2 p) */
    return qdlAdd(r, qdlMul(r, qdlMul(r2, p)));
}
static inline QdlDD qdlCosReduced(QdlDD r, int exact, double *error) {
    QdlDD r2 = qdlMul(r, r);
    double e;
    QdlDD p = qdlSeries(r2, kQdlCosTerms, 15, exact, &e);
    *error = r2.hi * e;
    return qdlAdd(qdlDD(1.0, 0.0), qdlMul(r2, p));
}
/* sin(r) (cosine 0) or cos(r) (cosine 1): a short evaluation when its result is certain,
 * otherwise the whole series in double-double. */
static inline double qdlSinCosReduced(QdlDD r, int cosine) {
    double e, y;
    QdlDD v = cosine ? qdlCosReduced(r, 3, &e) : qdlSinReduced(r, 2, &e);
    if (qdlRoundsSafely(v, e, &y)) return y;
    v = cosine ? qdlCosReduced(r, 15, &e) : qdlSinReduced(r, 14, &e);
    return v.hi;
}

/* x - k pi/2 with k the nearest whole number to x 2/pi, as a double-double; the quadrant
 * k mod 4 in *quadrant.  Exact products against a four-part pi/2 keep about 160 bits for
 * |x| < 2^52; beyond that the remainder is first taken against 2 pi (exactly, as the C
 * library's fmod must), which keeps the result deterministic there too. */
static inline QdlDD qdlReduceHalfPi(double x, int *quadrant) {
    if (x <= 0x1.921fb54442d18p-1 && x >= -0x1.921fb54442d18p-1) {
        *quadrant = 0; /* |x| <= pi/4 (rounded down): already reduced */
        return qdlDD(x, 0.0);
    }
    static const double halfPi[4] = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54,
                                     -0x1.f1976b7ed8fbcp-110, 0x1.4cf98e804177dp-164};
    if (x > 0x1p52 || x < -0x1p52) x = __builtin_fmod(x, 0x1.921fb54442d18p+2);
    double t = x * 0x1.45f306dc9c883p-1;
    double k = (double)(int64_t)(t < 0 ? t - 0.5 : t + 0.5);
    QdlDD r = qdlSub(qdlDD(x, 0.0), qdlTwoProd(k, halfPi[0]));
    r = qdlSub(r, qdlTwoProd(k, halfPi[1]));
    r = qdlSub(r, qdlTwoProd(k, halfPi[2]));
    r = qdlSub(r, qdlDD(k * halfPi[3], 0.0));
    *quadrant = (int)((int64_t)k & 3);
    return r;
}

/* The evaluations below in full: the quick path further down falls back to them, and they are
 * the reference it is tested against. */
static inline double qdlSinSlow(double x) {
    if (x == 0.0 || qdlIsNaN(x)) return x;
    if (x - x != 0.0) return qdlQuietNaN(); /* infinite */
    int q;
    QdlDD r = qdlReduceHalfPi(x, &q);
    switch (q) {
        case 0: return qdlSinCosReduced(r, 0);
        case 1: return qdlSinCosReduced(r, 1);
        case 2: return -qdlSinCosReduced(r, 0);
        default: return -qdlSinCosReduced(r, 1);
    }
}

static inline double qdlCosSlow(double x) {
    if (qdlIsNaN(x)) return x;
    if (x - x != 0.0) return qdlQuietNaN();
    int q;
    QdlDD r = qdlReduceHalfPi(x, &q);
    switch (q) {
        case 0: return qdlSinCosReduced(r, 1);
        case 1: return -qdlSinCosReduced(r, 0);
        case 2: return -qdlSinCosReduced(r, 1);
        default: return qdlSinCosReduced(r, 0);
    }
}

static inline void qdlSinCosSlow(double x, double *sine, double *cosine) {
    if (qdlIsNaN(x) || x - x != 0.0) {
        *sine = *cosine = qdlIsNaN(x) ? x : qdlQuietNaN();
        return;
    }
    if (x == 0.0) {
        *sine = x;
        *cosine = 1.0;
        return;
    }
    int q;
    QdlDD r = qdlReduceHalfPi(x, &q);
    double s = qdlSinCosReduced(r, 0), c = qdlSinCosReduced(r, 1);
    switch (q) {
        case 0: *sine = s; *cosine = c; break;
        case 1: *sine = c; *cosine = -s; break;
        case 2: *sine = -s; *cosine = -c; break;
        default: *sine = -c; *cosine = s; break;
    }
}

/*
 * The quick path of sin and cos for 2^-26 <= |x| <= 2^20 (every angle the commands take).  It
 * keeps about 60 bits where the full evaluation keeps about 106, and returns a result only when
 * its error bound shows that every value within the bound rounds to the same double: that
 * double is then the correctly rounded result, which the full evaluation also gives whenever
 * its own, smaller error does not straddle a rounding boundary.  Otherwise the callers run the
 * full evaluation, so the results are the same bits either way.  u below is 2^-53.
 *
 * Reduction (Cody and Waite): r = x - k pi/2 with pi/2 ~ C1 + C2 + C3, C1 and C2 of 33
 * significant bits, C3 of 53, |pi/2 - (C1 + C2 + C3)| < 2^-122.  |k| < 2^20 has at most 20
 * bits, so k C1 and k C2 are exact.  |x - k pi/2| <= (1/2 + 2^-32) pi/2 < 0.786 (the quotient
 * x 2/pi is rounded twice, each time by at most u |x| 2/pi <= 2^-32), and k |C1 - pi/2| <=
 * 2^-13, so d = x - k C1 has |d| < 1; for k != 0 both x and k C1 are at least 1/2, so both are
 * whole multiples of 2^-53 and d is exact.  rh + rl0 = d - k C2 exactly (two-sum).  Then
 * p3 = k C3 rounded (error <= 2^-52 |p3|) and rl1 = rl0 - p3 rounded (error <= 2^-52 |rl1|),
 * and a two-sum renormalises rh + rl1 exactly.  The reduction's error is thus at most
 * 2^-52 (|p3| + |rl1|) + 2^20 2^-122, and as |sin'| and |cos'| are at most 1 it is also the
 * error it adds to either result.
 */
static inline int qdlFastReduce(double x, double *rh, double *rl, double *error, int *quadrant) {
    double ax = qdlAbs(x);
    if (!(ax >= 0x1p-26 && ax <= 0x1p20)) return 0;
    if (ax <= 0x1.921fb54442d18p-1) {
        /* |x| <= pi/4: already reduced, exactly */
        *rh = x;
        *rl = 0.0;
        *error = 0.0;
        *quadrant = 0;
        return 1;
    }
    /* k = the nearest whole number to t: adding and taking away 1.5 2^52 rounds t to a whole
     * number (|t| < 2^20), without a branch. */
    double t = x * 0x1.45f306dc9c883p-1;
    double k = (t + 0x1.8p52) - 0x1.8p52;
    int32_t ki = (int32_t)k;
    double d = x - k * 0x1.921fb54400000p+0;
    QdlDD r = qdlTwoSum(d, -(k * 0x1.0b4611a600000p-34));
    double p3 = k * 0x1.3198a2e037073p-69;
    double rl1 = r.lo - p3;
    r = qdlTwoSum(r.hi, rl1);
    /* A remainder this small only arises from the sub-2^-26 arguments excluded above or not at
     * all; the bound keeps the products below from underflowing. */
    if (qdlAbs(r.hi) < 0x1p-100) return 0;
    *rh = r.hi;
    *rl = r.lo;
    *error = (qdlAbs(p3) + qdlAbs(rl1)) * 0x1p-52 + 0x1p-101;
    *quadrant = ki & 3;
    return 1;
}

/* The rounding test: vh + vl with error at most `error` rounds to *out whatever the error is.
 * The upper end vh + (vl + e') and the lower end are rounded; e' = e + 2^-98 |vh| makes up for
 * the rounding of vl +- e' (at most u (|vl| + e') <= 2^-98 |vh| (1 - u) - u e while
 * e < 2^-48 |vh| and |vl| <= u |vh|); rounding being monotone, every value between the ends
 * then rounds to the same double. */
static inline int qdlFastRounds(double vh, double vl, double error, double *out) {
    double m = qdlAbs(vh);
    if (!(error < m * 0x1p-48)) return 0;
    double e = error + m * 0x1p-98;
    double a = vh + (vl + e), b = vh + (vl - e);
    *out = a;
    return a == b;
}

/*
 * sin(rh + rl), |rh| < 0.786, |rl| <= u |rh|, z = zh + zl = rh^2 exactly, with the reduction's
 * error eRed.  sin(rh + rl) = sin rh + rl + rl (cos rh - 1) + E, |E| <= rl^2 / 2 <= 2^-107 |rh|.
 *  - rl (cos rh - 1) as rl zh (-1/2 + zh/24): what is left out, rl rh^6/720, and the rounding
 *    are below 2^-11 |rl|.
 *  - sin rh = rh - rh^3/6 + T, T = rh z^2 S(z), S = 1/5! - z/7! + ... + z^7/19!; the series'
 *    remainder is below rh^21/21! < 2^-72 |rh|.  T is computed in plain double: zh^2 rounded
 *    (3u with zh's own rounding counted twice), two products (2u), Horner on S whose terms
 *    after the first are below 1.5 % of it (2.2u with its coefficients' rounding), and one
 *    more rounding when T joins the low part: at most 9u |T|, taken as 2^-49 |T|.
 *  - rh^3/6: rh zh = ph + pl exactly, rh^3 = ph + pl + rh zl, and with -1/6 = s0 + s1 the
 *    product ph s0 = ch + cl0 exactly; the terms added to cl0 are below 3u |rh^3/6| and their
 *    rounding, with what is left out ((pl + rh zl) s1, the constant's own error), is below
 *    2^-100 |rh|.
 *  - rh + ch is exact as a two-sum; the low parts below 4u |rh| are added first (rounding
 *    below 2^-103 |rh|), then T (counted above); the last two-sum is exact.
 * So the error is at most eRed + 2^-49 |T| + 2^-10 |rl| + 2^-70 |rh|, the constants rounded up
 * enough to cover the rounding of this sum itself.
 */
static inline int qdlFastSinR(double rh, double rl, QdlDD z, double eRed, double *out) {
    double zh = z.hi;
    /* S(z) by Horner, from 1/19! down to 1/5! */
    double S = -0x1.2f49b46814157p-57;
    S = S * zh + 0x1.952c77030ad4ap-49;
    S = S * zh - 0x1.ae7f3e733b81fp-41;
    S = S * zh + 0x1.6124613a86d09p-33;
    S = S * zh - 0x1.ae64567f544e4p-26;
    S = S * zh + 0x1.71de3a556c734p-19;
    S = S * zh - 0x1.a01a01a01a01ap-13;
    S = S * zh + 0x1.1111111111111p-7;
    double T = (rh * (zh * zh)) * S;
    QdlDD p = qdlTwoProd(rh, zh);
    QdlDD c = qdlTwoProd(p.hi, -0x1.5555555555555p-3);
    double cl = c.lo + (-0x1.5555555555555p-3 * (p.lo + rh * z.lo) + p.hi * -0x1.5555555555555p-57);
    double corr = rl * zh * (-0.5 + zh * 0x1.5555555555555p-5);
    QdlDD v = qdlFastTwoSum(rh, c.hi);
    double lo = ((v.lo + cl) + (rl + corr)) + T;
    v = qdlFastTwoSum(v.hi, lo);
    double e = eRed + qdlAbs(T) * 0x1p-49 + qdlAbs(rl) * 0x1p-10 + qdlAbs(rh) * 0x1p-70;
    return qdlFastRounds(v.hi, v.lo, e, out);
}

/*
 * cos(rh + rl) with the same inputs.  cos(rh + rl) = cos rh - rl rh + rl (rh - sin rh) + E,
 * |E| <= rl^2 / 2 <= 2^-107.
 *  - -rl rh + rl (rh - sin rh) as -(rl rh)(1 - zh/6): what is left out, rl rh^5/120, and the
 *    rounding are below 2^-8 |rl rh|.
 *  - cos rh = 1 - z/2 + z^2/24 + T, T = z^3 Q(z), Q = -1/6! + z/8! - ... + z^7/20!; the
 *    remainder is below rh^22/22! < 2^-77.  T in plain double: zh^3 (5u with zh's rounding
 *    counted three times), Horner on Q whose terms after the first are below 1.2 % of it
 *    (2.1u), the product and the rounding when T joins the low part: at most 9u |T|, taken as
 *    2^-49 |T|.
 *  - 1 - zh/2 = oh + ol exactly (|zh/2| < 1/2, the halving exact); the rest of -z/2, -zl/2, is
 *    exact.  z^2 = qh + ql0 + 2 zh zl + zl^2 with zh^2 = qh + ql0 exactly; with 1/24 = f0 + f1,
 *    qh f0 = gh + gl0 exactly and the terms added to gl0 and their rounding, with what is left
 *    out, are below 2^-100.
 *  - oh + gh is exact as a two-sum (|gh| < 0.02 < |oh|), the low parts below 4u are added
 *    first (rounding below 2^-103), then T (counted above); the last two-sum is exact.
 * So the error is at most eRed + 2^-49 |T| + 2^-8 |rl rh| + 2^-70.
 */
static inline int qdlFastCosR(double rh, double rl, QdlDD z, double eRed, double *out) {
    double zh = z.hi;
    /* Q(z) by Horner, from 1/20! down to -1/6! */
    double Q = 0x1.e542ba4020225p-62;
    Q = Q * zh - 0x1.6827863b97d97p-53;
    Q = Q * zh + 0x1.ae7f3e733b81fp-45;
    Q = Q * zh - 0x1.93974a8c07c9dp-37;
    Q = Q * zh + 0x1.1eed8eff8d898p-29;
    Q = Q * zh - 0x1.27e4fb7789f5cp-22;
    Q = Q * zh + 0x1.a01a01a01a01ap-16;
    Q = Q * zh - 0x1.6c16c16c16c17p-10;
    QdlDD q = qdlTwoProd(zh, zh);
    double T = (zh * q.hi) * Q;
    double ql = q.lo + 2.0 * zh * z.lo;
    QdlDD g = qdlTwoProd(q.hi, 0x1.5555555555555p-5);
    double gl = g.lo + (ql * 0x1.5555555555555p-5 + q.hi * 0x1.5555555555555p-59);
    QdlDD o = qdlFastTwoSum(1.0, -0.5 * zh);
    double corr = -(rl * rh) * (1.0 - zh * 0x1.5555555555555p-3);
    QdlDD v = qdlFastTwoSum(o.hi, g.hi);
    double lo = ((v.lo + o.lo) + (gl - 0.5 * z.lo) + corr) + T;
    v = qdlFastTwoSum(v.hi, lo);
    double e = eRed + qdlAbs(T) * 0x1p-49 + qdlAbs(rl * rh) * 0x1p-8 + 0x1p-70;
    return qdlFastRounds(v.hi, v.lo, e, out);
}

static inline double qdlSin(double x) {
    double rh, rl, e, y;
    int q;
    if (qdlFastReduce(x, &rh, &rl, &e, &q)) {
        QdlDD z = qdlTwoProd(rh, rh);
        if (q & 1 ? qdlFastCosR(rh, rl, z, e, &y) : qdlFastSinR(rh, rl, z, e, &y))
            return q & 2 ? -y : y;
    }
    return qdlSinSlow(x);
}

static inline double qdlCos(double x) {
    double rh, rl, e, y;
    int q;
    if (qdlFastReduce(x, &rh, &rl, &e, &q)) {
        QdlDD z = qdlTwoProd(rh, rh);
        if (q & 1 ? qdlFastSinR(rh, rl, z, e, &y) : qdlFastCosR(rh, rl, z, e, &y))
            return (q + 1) & 2 ? -y : y;
    }
    return qdlCosSlow(x);
}

/* Both at once, sharing the reduction (the commands that rotate by an angle need both). */
static inline void qdlSinCos(double x, double *sine, double *cosine) {
    double rh, rl, e, s, c;
    int q;
    if (qdlFastReduce(x, &rh, &rl, &e, &q)) {
        QdlDD z = qdlTwoProd(rh, rh);
        if (qdlFastSinR(rh, rl, z, e, &s) && qdlFastCosR(rh, rl, z, e, &c)) {
            switch (q) {
                case 0: *sine = s; *cosine = c; break;
                case 1: *sine = c; *cosine = -s; break;
                case 2: *sine = -s; *cosine = -c; break;
                default: *sine = -c; *cosine = s; break;
            }
            return;
        }
    }
    qdlSinCosSlow(x, sine, cosine);
}

/*
 * qdlSinCos of n angles: sine[i] and cosine[i] get exactly the bits qdlSinCos(x[i]) gives.
 * Four angles go through the quick path at once, as lanes of a vector (two SSE2 registers),
 * doing in each lane the same IEEE operations in the same order as the scalar code, so every
 * lane rounds as the scalar code would; a lane the quick path cannot settle (out of its range,
 * or the rounding test fails for its sine or its cosine) falls back to the full evaluation, as
 * the scalar code does.  The same-bits promise holds because vector and scalar SSE2 arithmetic
 * round alike and the build never contracts.
 */
#if defined(__GNUC__)
/* Everything below is inlined into the two entry points, so that each is built whole for its
 * instruction set. */
#define QDL_VINLINE static inline __attribute__((always_inline))
typedef double QdlV4 __attribute__((vector_size(32)));
typedef int64_t QdlM4 __attribute__((vector_size(32)));

QDL_VINLINE QdlV4 qdlV4(double d) {
    QdlV4 v = {d, d, d, d};
    return v;
}
QDL_VINLINE QdlV4 qdlV4Abs(QdlV4 v) {
    return (QdlV4)((QdlM4)v & (QdlM4){INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX});
}
/* m ? a : b lane by lane, m all ones or all zeros in each lane. */
QDL_VINLINE QdlV4 qdlV4Select(QdlM4 m, QdlV4 a, QdlV4 b) {
    return (QdlV4)((m & (QdlM4)a) | (~m & (QdlM4)b));
}
/* -v in the lanes of m (a flip of the sign bit, which is what negation does). */
QDL_VINLINE QdlV4 qdlV4NegateWhere(QdlM4 m, QdlV4 v) {
    return (QdlV4)((QdlM4)v ^ (m & (QdlM4){INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN}));
}
QDL_VINLINE void qdlV4TwoProd(QdlV4 a, QdlV4 b, QdlV4 *hi, QdlV4 *lo) {
    const QdlV4 split = qdlV4(134217729.0);
    QdlV4 p = a * b;
    QdlV4 ta = split * a, tb = split * b;
    QdlV4 ah = ta - (ta - a), al = a - ah;
    QdlV4 bh = tb - (tb - b), bl = b - bh;
    *hi = p;
    *lo = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}
QDL_VINLINE void qdlV4TwoSum(QdlV4 a, QdlV4 b, QdlV4 *hi, QdlV4 *lo) {
    QdlV4 s = a + b;
    QdlV4 bb = s - a;
    *hi = s;
    *lo = (a - (s - bb)) + (b - bb);
}
QDL_VINLINE void qdlV4FastTwoSum(QdlV4 a, QdlV4 b, QdlV4 *hi, QdlV4 *lo) {
    QdlV4 s = a + b;
    *hi = s;
    *lo = b - (s - a);
}
/* qdlFastRounds lane by lane: the rounded value, and the lanes where it is settled. */
QDL_VINLINE QdlM4 qdlV4Rounds(QdlV4 vh, QdlV4 vl, QdlV4 error, QdlV4 *out) {
    QdlV4 m = qdlV4Abs(vh);
    QdlM4 ok = error < m * qdlV4(0x1p-48);
    QdlV4 e = error + m * qdlV4(0x1p-98);
    QdlV4 a = vh + (vl + e), b = vh + (vl - e);
    *out = a;
    return ok & (a == b);
}

QDL_VINLINE void qdlSinCos4Body(const double *x, double *sine, double *cosine) {
    QdlV4 xv;
    memcpy(&xv, x, sizeof xv);
    /* qdlFastReduce: the lanes up to pi/4 take k = 0, which leaves them exactly as they are
     * (rh = x, rl = 0), and an error of 0 as the scalar code gives them. */
    QdlV4 ax = qdlV4Abs(xv);
    QdlM4 settled = (ax >= qdlV4(0x1p-26)) & (ax <= qdlV4(0x1p20));
    QdlM4 reduced = ax <= qdlV4(0x1.921fb54442d18p-1);
    QdlV4 t = xv * qdlV4(0x1.45f306dc9c883p-1);
    QdlV4 k = qdlV4Select(reduced, qdlV4(0.0), (t + qdlV4(0x1.8p52)) - qdlV4(0x1.8p52));
    /* k + 1.5 2^52 holds k in its low bits, two's complement modulo 2^51 */
    QdlM4 quadrant = (QdlM4)(k + qdlV4(0x1.8p52)) & (QdlM4){3, 3, 3, 3};
    QdlV4 d = xv - k * qdlV4(0x1.921fb54400000p+0);
    QdlV4 rh, rl;
    qdlV4TwoSum(d, -(k * qdlV4(0x1.0b4611a600000p-34)), &rh, &rl);
    QdlV4 p3 = k * qdlV4(0x1.3198a2e037073p-69);
    QdlV4 rl1 = rl - p3;
    qdlV4TwoSum(rh, rl1, &rh, &rl);
    settled &= reduced | (qdlV4Abs(rh) >= qdlV4(0x1p-100));
    QdlV4 eRed = qdlV4Select(reduced, qdlV4(0.0),
                             (qdlV4Abs(p3) + qdlV4Abs(rl1)) * qdlV4(0x1p-52) + qdlV4(0x1p-101));
    QdlV4 zh, zl;
    qdlV4TwoProd(rh, rh, &zh, &zl);

    /* qdlFastSinR */
    QdlV4 S = qdlV4(-0x1.2f49b46814157p-57);
    S = S * zh + qdlV4(0x1.952c77030ad4ap-49);
    S = S * zh - qdlV4(0x1.ae7f3e733b81fp-41);
    S = S * zh + qdlV4(0x1.6124613a86d09p-33);
    S = S * zh - qdlV4(0x1.ae64567f544e4p-26);
    S = S * zh + qdlV4(0x1.71de3a556c734p-19);
    S = S * zh - qdlV4(0x1.a01a01a01a01ap-13);
    S = S * zh + qdlV4(0x1.1111111111111p-7);
    QdlV4 T = (rh * (zh * zh)) * S;
    QdlV4 ph, pl, ch, cl0;
    qdlV4TwoProd(rh, zh, &ph, &pl);
    qdlV4TwoProd(ph, qdlV4(-0x1.5555555555555p-3), &ch, &cl0);
    QdlV4 cl = cl0 + (qdlV4(-0x1.5555555555555p-3) * (pl + rh * zl) +
                      ph * qdlV4(-0x1.5555555555555p-57));
    QdlV4 corr = rl * zh * (qdlV4(-0.5) + zh * qdlV4(0x1.5555555555555p-5));
    QdlV4 vh, vl;
    qdlV4FastTwoSum(rh, ch, &vh, &vl);
    QdlV4 lo = ((vl + cl) + (rl + corr)) + T;
    qdlV4FastTwoSum(vh, lo, &vh, &vl);
    QdlV4 e = eRed + qdlV4Abs(T) * qdlV4(0x1p-49) + qdlV4Abs(rl) * qdlV4(0x1p-10) +
              qdlV4Abs(rh) * qdlV4(0x1p-70);
    QdlV4 s;
    settled &= qdlV4Rounds(vh, vl, e, &s);

    /* qdlFastCosR */
    QdlV4 Q = qdlV4(0x1.e542ba4020225p-62);
    Q = Q * zh - qdlV4(0x1.6827863b97d97p-53);
    Q = Q * zh + qdlV4(0x1.ae7f3e733b81fp-45);
    Q = Q * zh - qdlV4(0x1.93974a8c07c9dp-37);
    Q = Q * zh + qdlV4(0x1.1eed8eff8d898p-29);
    Q = Q * zh - qdlV4(0x1.27e4fb7789f5cp-22);
    Q = Q * zh + qdlV4(0x1.a01a01a01a01ap-16);
    Q = Q * zh - qdlV4(0x1.6c16c16c16c17p-10);
    QdlV4 qh, ql0;
    qdlV4TwoProd(zh, zh, &qh, &ql0);
    QdlV4 Tc = (zh * qh) * Q;
    QdlV4 ql = ql0 + qdlV4(2.0) * zh * zl;
    QdlV4 gh, gl0;
    qdlV4TwoProd(qh, qdlV4(0x1.5555555555555p-5), &gh, &gl0);
    QdlV4 gl = gl0 + (ql * qdlV4(0x1.5555555555555p-5) + qh * qdlV4(0x1.5555555555555p-59));
    QdlV4 oh, ol;
    qdlV4FastTwoSum(qdlV4(1.0), qdlV4(-0.5) * zh, &oh, &ol);
    QdlV4 corrc = -(rl * rh) * (qdlV4(1.0) - zh * qdlV4(0x1.5555555555555p-3));
    QdlV4 wh, wl;
    qdlV4FastTwoSum(oh, gh, &wh, &wl);
    QdlV4 loc = ((wl + ol) + (gl - qdlV4(0.5) * zl) + corrc) + Tc;
    qdlV4FastTwoSum(wh, loc, &wh, &wl);
    QdlV4 ec = eRed + qdlV4Abs(Tc) * qdlV4(0x1p-49) + qdlV4Abs(rl * rh) * qdlV4(0x1p-8) +
               qdlV4(0x1p-70);
    QdlV4 c;
    settled &= qdlV4Rounds(wh, wl, ec, &c);

    /* The quadrant: odd ones swap sine and cosine; the sine is negated in 2 and 3, the
     * cosine in 1 and 2. */
    QdlM4 odd = (quadrant & (QdlM4){1, 1, 1, 1}) != (QdlM4){0, 0, 0, 0};
    QdlM4 q2 = quadrant >= (QdlM4){2, 2, 2, 2};
    QdlM4 q12 = (quadrant == (QdlM4){1, 1, 1, 1}) | (quadrant == (QdlM4){2, 2, 2, 2});
    QdlV4 sv = qdlV4NegateWhere(q2, qdlV4Select(odd, c, s));
    QdlV4 cv = qdlV4NegateWhere(q12, qdlV4Select(odd, s, c));
    memcpy(sine, &sv, sizeof sv);
    memcpy(cosine, &cv, sizeof cv);
    for (int i = 0; i < 4; ++i)
        if (!settled[i]) qdlSinCosSlow(x[i], sine + i, cosine + i);
}

static void qdlSinCos4(const double *x, double *sine, double *cosine) {
    qdlSinCos4Body(x, sine, cosine);
}

#if defined(__x86_64__) || defined(__i386__)
/* The same operations on 256-bit registers where the processor has them: the same bits, in
 * about half the time. */
__attribute__((target("avx2"))) static void qdlSinCos4Wide(const double *x, double *sine,
                                                           double *cosine) {
    qdlSinCos4Body(x, sine, cosine);
}
#endif

static inline void qdlSinCosBlock(const double *x, size_t n, double *sine, double *cosine) {
    void (*four)(const double *, double *, double *) = qdlSinCos4;
#if defined(__x86_64__) || defined(__i386__)
    /* Both calls only read what the runtime found out about the processor at start-up (the
     * first finds it out if that has not happened yet), so there is nothing to keep. */
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) four = qdlSinCos4Wide;
#endif
    size_t i = 0;
    for (; i + 4 <= n; i += 4) four(x + i, sine + i, cosine + i);
    for (; i < n; ++i) qdlSinCos(x[i], sine + i, cosine + i);
}
#undef QDL_VINLINE
#else
static inline void qdlSinCosBlock(const double *x, size_t n, double *sine, double *cosine) {
    for (size_t i = 0; i < n; ++i) qdlSinCos(x[i], sine + i, cosine + i);
}
#endif

/* asin(s) for 0 <= s <= 1/2 given s and s^2 as double-doubles: s (1 + s^2 P(s^2)). */
static inline QdlDD qdlAsinSeries(QdlDD s, QdlDD s2, int exact, double *error) {
    double e;
    QdlDD p = qdlSeries(s2, kQdlAsinTerms, 55, exact, &e);
    *error = qdlAbs(s.hi * s2.hi) * e;
    return qdlAdd(s, qdlMul(s, qdlMul(s2, p)));
}

/* acos(x) as a double-double from the series with `exact` terms in double-double. */
static inline QdlDD qdlAcosDD(double x, int exact, double *error) {
    if (x >= -0.5 && x <= 0.5) {
        /* pi/2 - asin(x), odd in x */
        double a = qdlAbs(x);
        QdlDD as = qdlAsinSeries(qdlDD(a, 0.0), qdlTwoProd(a, a), exact, error);
        if (x < 0) as = qdlNeg(as);
        return qdlSub(kQdlHalfPi, as);
    }
    /* acos(|x|) = 2 asin(sqrt((1 - |x|) / 2)); 1 - |x| and the halving are exact here. */
    double z = (x > 0 ? 1.0 - x : 1.0 + x) * 0.5;
    QdlDD twice = qdlMulD(qdlAsinSeries(qdlSqrtD(z), qdlDD(z, 0.0), exact, error), 2.0);
    *error *= 2.0;
    return x > 0 ? twice : qdlSub(kQdlPi, twice);
}

static inline double qdlAcos(double x) {
    if (qdlIsNaN(x)) return x;
    if (x > 1.0 || x < -1.0) return qdlQuietNaN();
    double e, y;
    QdlDD v = qdlAcosDD(x, 4, &e);
    if (qdlRoundsSafely(v, e, &y)) return y;
    return qdlAcosDD(x, 55, &e).hi;
}

/* log(2^k m) for m in [sqrt(1/2), sqrt(2)) as a double-double: k log 2 + 2 atanh(f),
 * f = (m - 1) / (m + 1), where m - 1 is exact. */
static inline QdlDD qdlLogDD(int k, double m, int exact, double *error) {
    QdlDD f = qdlDiv(qdlDD(m - 1.0, 0.0), qdlTwoSum(m, 1.0));
    QdlDD f2 = qdlMul(f, f);
    double e;
    QdlDD p = qdlSeries(f2, kQdlLogTerms, 22, exact, &e);
    *error = 2.0 * qdlAbs(f.hi * f2.hi) * e;
    QdlDD logm = qdlMulD(qdlAdd(f, qdlMul(f, qdlMul(f2, p))), 2.0);
    return qdlAdd(qdlMulD(kQdlLn2, (double)k), logm);
}

static inline double qdlLog(double x) {
    if (qdlIsNaN(x)) return x;
    if (x < 0.0) return qdlQuietNaN();
    if (x == 0.0) return -qdlInfinity();
    if (x - x != 0.0) return x; /* +infinity */
    /* x = 2^k m with m in [sqrt(1/2), sqrt(2)) */
    int k = 0;
    if (x < 0x1p-1022) {
        x *= 0x1p54;
        k = -54;
    }
    uint64_t u = qdlBits(x);
    k += (int)((u >> 52) & 0x7FF) - 1023;
    double m = qdlFromBits((u & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (m > 0x1.6a09e667f3bcdp+0) {
        m *= 0.5;
        k += 1;
    }
    double e, y;
    QdlDD v = qdlLogDD(k, m, 2, &e);
    if (qdlRoundsSafely(v, e, &y)) return y;
    return qdlLogDD(k, m, 22, &e).hi;
}

/* The square root of a double-double. */
static inline QdlDD qdlSqrtDD(QdlDD z) {
    double s = __builtin_sqrt(z.hi);
    if (s == 0.0) return qdlDD(s, 0.0);
    QdlDD s2 = qdlTwoProd(s, s);
    return qdlFastTwoSum(s, (((z.hi - s2.hi) - s2.lo) + z.lo) / (2.0 * s));
}

/* atan2(b, a) for a >= b >= 0, a > 0 and a in [1, 2), as a double-double.  Two halvings,
 * tan(t/2) = sin t / (1 + cos t), bring the angle below pi/16, where the series
 * u (1 - u^2/3 + u^4/5 - ...) converges fast; the angle is four times the series' sum. */
static inline QdlDD qdlAtanDD(double a, double b, int exact, double *error) {
    /* tan(t/2) = b / (a + sqrt(a^2 + b^2)) */
    QdlDD h = qdlSqrtDD(qdlAdd(qdlTwoProd(a, a), qdlTwoProd(b, b)));
    QdlDD u = qdlDiv(qdlDD(b, 0.0), qdlAdd(qdlDD(a, 0.0), h));
    /* tan(t/4) = u / (1 + sqrt(1 + u^2)) */
    QdlDD one = qdlDD(1.0, 0.0);
    u = qdlDiv(u, qdlAdd(one, qdlSqrtDD(qdlAdd(one, qdlMul(u, u)))));
    QdlDD u2 = qdlMul(u, u);
    double e;
    QdlDD p = qdlSeries(qdlNeg(u2), kQdlLogTerms, 22, exact, &e);
    *error = 4.0 * qdlAbs(u.hi * u2.hi) * e;
    return qdlMulD(qdlSub(u, qdlMul(u, qdlMul(u2, p))), 4.0);
}

/* atan2(y, x) from its first-octant angle t of (max, min) = (|x|, |y|) or (|y|, |x|): the
 * octant's reflections, each a double-double sum without cancellation. */
static inline QdlDD qdlAtan2Place(QdlDD t, int swapped, int left) {
    if (swapped) t = qdlSub(kQdlHalfPi, t);
    if (left) t = qdlSub(kQdlPi, t);
    return t;
}

static inline double qdlAtan2(double y, double x) {
    if (qdlIsNaN(x) || qdlIsNaN(y)) return x + y;
    double ax = qdlAbs(x), ay = qdlAbs(y);
    int left = qdlBits(x) >> 63 != 0; /* x < 0, or x = -0 */
    double r;
    if (ay == 0.0) {
        r = left ? kQdlPi.hi : 0.0;
    } else if (ax == 0.0) {
        r = kQdlHalfPi.hi;
    } else if (ax - ax != 0.0 || ay - ay != 0.0) {
        /* an infinite argument: the limits at the octants' edges */
        if (ax - ax != 0.0 && ay - ay != 0.0)
            r = left ? 0x1.2d97c7f3321d2p+1 : 0x1.921fb54442d18p-1; /* 3 pi/4, pi/4 */
        else if (ay - ay != 0.0)
            r = kQdlHalfPi.hi;
        else
            r = left ? kQdlPi.hi : 0.0;
    } else if (!left && ay < ax * 0x1p-28) {
        /* atan t = t - t^3/3 + ..., and t^3/3 is below a quarter ulp of t: the correctly
         * rounded quotient is the correctly rounded angle (subnormal ones included). */
        r = ay / ax;
    } else {
        int swapped = ay > ax;
        double big = swapped ? ay : ax, small = swapped ? ax : ay;
        /* Both scaled by the same power of two so that the larger lies in [1, 2); the ratio,
         * and so the angle, is unchanged (the smaller may lose bits only below 2^-1022 of the
         * larger, where the angle is that tiny ratio). */
        uint64_t exponent = (qdlBits(big) >> 52) & 0x7FF;
        if (exponent == 0) {
            big *= 0x1p54;
            small *= 0x1p54;
            exponent = (qdlBits(big) >> 52) & 0x7FF;
        }
        int shift = 1023 - (int)exponent;
        while (shift > 1000) {
            big *= 0x1p1000;
            small *= 0x1p1000;
            shift -= 1000;
        }
        while (shift < -1000) {
            big *= 0x1p-1000;
            small *= 0x1p-1000;
            shift += 1000;
        }
        double scale = qdlFromBits((uint64_t)(1023 + shift) << 52);
        big *= scale;
        small *= scale;
        double e;
        QdlDD v = qdlAtan2Place(qdlAtanDD(big, small, 3, &e), swapped, left);
        if (!qdlRoundsSafely(v, e, &r)) {
            v = qdlAtan2Place(qdlAtanDD(big, small, 22, &e), swapped, left);
            r = v.hi;
        }
    }
    return qdlBits(y) >> 63 ? -r : r;
}

#ifdef __cplusplus
}
#endif

#endif
