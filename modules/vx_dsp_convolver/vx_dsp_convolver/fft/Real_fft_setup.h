#pragma once

#include <cstdint>
#include <memory>

#include <fftw3.h>

namespace vx::dsp::fft
{
/** The FFT layer under FFTProcessorVDSP: real transforms of one power-of-two
    length M on split-complex spectra in the packed real format (element 0 holds
    DC in its real part and Nyquist in its imaginary part).

    FFTW does the work, on its interleaved complex layout (about twice as fast as
    its split-array transforms here); the split spectra are converted on the way
    in and out through a scratch array of the caller's. Its planner is not
    thread-safe, so every plan is made and destroyed under one process-wide
    lock, and plans are shared: one set-up per length serves every processor of
    that length, because executing a plan on new arrays is re-entrant. Plans are
    made for 32-byte-aligned arrays; every array passed to the execute functions
    must have that alignment.

    Set-up thread only for create_real_fft_setup(); any thread for the rest.
*/
class Real_fft_setup
{
public:
    explicit Real_fft_setup (uint64_t log2Length);
    ~Real_fft_setup();

    Real_fft_setup (const Real_fft_setup&) = delete;
    Real_fft_setup& operator= (const Real_fft_setup&) = delete;

    uint64_t get_length() const noexcept { return length; }

    /** Packed spectrum of M real samples, each value once the DFT (callers that
        want the platform's doubled spectrum pre-scale the input, which is free
        while they copy it in). Writes elements 0 to M/2 - 1 of re and im and
        leaves every other element at zero. Real-time safe.
    */
    void forward (const float* time, float* re, float* im, fftwf_complex* scratch) const noexcept;

    /** M real samples from a packed spectrum: the circular inverse multiplied
        by M. Real-time safe.
    */
    void inverse (const float* re, const float* im, float* time, fftwf_complex* scratch) const noexcept;

    /** The scratch a transform of this length needs: M/2 + 1 complex values. */
    uint64_t get_scratch_size() const noexcept { return length / 2 + 1; }

private:
    uint64_t length;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
};

/** The shared set-up for 2^log2Length; made on first request (under the
    planner lock), kept until the process ends.
*/
std::shared_ptr<const Real_fft_setup> create_real_fft_setup (uint64_t log2Length);

} // namespace vx::dsp::fft
