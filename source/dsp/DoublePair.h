#pragma once

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
    #define SPRAEL_DOUBLE_PAIR_SSE2 1
#endif

namespace sprael::dsp
{
/** Two doubles that go through the same arithmetic side by side, such as the left and right
    channel of a filter. Every x86-64 processor holds them in one SSE2 register, which halves
    the instructions; elsewhere they are two plain doubles. Both forms do the same IEEE
    operations in the same order, so they give identical results. */
struct DoublePair
{
#if SPRAEL_DOUBLE_PAIR_SSE2
    __m128d v;

    static DoublePair of (double a, double b) noexcept { return { _mm_set_pd (b, a) }; }
    static DoublePair both (double x) noexcept { return { _mm_set1_pd (x) }; }
    double first() const noexcept { return _mm_cvtsd_f64 (v); }
    double second() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend DoublePair operator* (DoublePair a, DoublePair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
#else
    double a, b;

    static DoublePair of (double x, double y) noexcept { return { x, y }; }
    static DoublePair both (double x) noexcept { return { x, x }; }
    double first() const noexcept { return a; }
    double second() const noexcept { return b; }

    friend DoublePair operator+ (DoublePair p, DoublePair q) noexcept { return { p.a + q.a, p.b + q.b }; }
    friend DoublePair operator- (DoublePair p, DoublePair q) noexcept { return { p.a - q.a, p.b - q.b }; }
    friend DoublePair operator* (DoublePair p, DoublePair q) noexcept { return { p.a * q.a, p.b * q.b }; }
#endif
};
} // namespace sprael::dsp
