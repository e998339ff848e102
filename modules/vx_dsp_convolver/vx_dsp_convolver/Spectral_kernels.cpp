#include "Spectral_kernels.h"

// The kernels are compiled for AVX2 and a baseline, picked when the program is
// loaded. ThreadSanitizer cannot run that load-time choice (it runs before the
// sanitizer's own start-up), so its builds take the baseline only.
#if defined(__SANITIZE_THREAD__)
    #define VX_KERNEL_TARGETS
#else
    #define VX_KERNEL_TARGETS __attribute__ ((target_clones ("avx2", "default")))
#endif

namespace
{
// The product is rounded before it is added, as a multiply into temporaries
// followed by an add would round it. Builds are ISO C++ (no floating-point
// contraction), so no fused multiply-add changes the result between targets;
// the wider target only widens the vectors.
VX_KERNEL_TARGETS void complex_mac_range (float* __restrict accRe,
                                                                            float* __restrict accIm,
                                                                            const float* __restrict xRe,
                                                                            const float* __restrict xIm,
                                                                            const float* __restrict hRe,
                                                                            const float* __restrict hIm,
                                                                            uint64_t count) noexcept
{
    for (uint64_t i = 0; i < count; ++i)
    {
        const float productRe = xRe[i] * hRe[i] - xIm[i] * hIm[i];
        const float productIm = xRe[i] * hIm[i] + xIm[i] * hRe[i];
        accRe[i] = accRe[i] + productRe;
        accIm[i] = accIm[i] + productIm;
    }
}

VX_KERNEL_TARGETS void real_mac_range (float* __restrict y,
                                                                         const float* __restrict x,
                                                                         float k,
                                                                         uint64_t n) noexcept
{
    for (uint64_t i = 0; i < n; ++i)
        y[i] = x[i] * k + y[i];
}
} // namespace

void multiply_accumulate (Split_complex_buffer& accumulator,
                          const Split_complex_buffer& X,
                          const Split_complex_buffer& H,
                          uint64_t first,
                          uint64_t end) noexcept
{
    if (end <= first)
        return;

    float dc = 0.0f;
    float nyquist = 0.0f;

    if (first == 0)
    {
        dc = X.realp[0] * H.realp[0] + accumulator.realp[0];
        nyquist = X.imagp[0] * H.imagp[0] + accumulator.imagp[0];
    }

    complex_mac_range (accumulator.realp + first,
                       accumulator.imagp + first,
                       X.realp + first,
                       X.imagp + first,
                       H.realp + first,
                       H.imagp + first,
                       end - first);

    if (first == 0)
    {
        accumulator.realp[0] = dc;
        accumulator.imagp[0] = nyquist;
    }
}

namespace vx::dsp
{
void real_multiply_add (float* y, const float* x, float k, uint64_t n) noexcept
{
    real_mac_range (y, x, k, n);
}
} // namespace vx::dsp
