#pragma once

#include "../Split_complex_buffer.h"
#include "Real_fft_setup.h"

#include <cstdint>
#include <memory>

namespace vx::dsp::fft
{
/** A real FFT of one power-of-two length M with its own time-domain work
    buffer (M samples) and spectrum (M/2 + 2 elements, packed real format).

    Nothing normalises: the forward transform gives twice the DFT, the inverse
    the circular inverse multiplied by M, so one forward-multiply-inverse chain
    of two forward spectra is 4 M times the true convolution.

    Construction and copies: set-up thread (construction prints its
    "planing size" lines). Transforms: the one thread that uses this processor;
    they allocate nothing and take no lock.
*/
class FFTProcessorVDSP
{
public:
    explicit FFTProcessorVDSP (uint64_t length);
    FFTProcessorVDSP (const FFTProcessorVDSP& other);
    FFTProcessorVDSP& operator= (const FFTProcessorVDSP&) = delete;
    ~FFTProcessorVDSP() = default;

    uint64_t length;
    uint64_t log2_length;
    std::shared_ptr<const Real_fft_setup> setup;
    Aligned_floats work_buffer;
    Split_complex_buffer spectrum;

    /** Reads exactly M/2 samples of source, zero-pads to M and transforms into
        the processor's spectrum. */
    void forward (const float* source) noexcept;

    /** The same from a block held in two pieces (a ring buffer's two halves),
        first + second = M/2 samples, into a spectrum of at least M/2 + 2 elements. */
    void forward (const float* first, uint64_t firstCount, const float* second, uint64_t secondCount, Split_complex_buffer& destination) noexcept;

    /** Inverse transform of the processor's spectrum into the work buffer. */
    void inverse() noexcept;

    /** Inverse transform of another spectrum into the work buffer. */
    void inverse (const Split_complex_buffer& source) noexcept;

private:
    Aligned_floats scratch; // the FFT layer's interleaved spectrum
    fftwf_complex* scratch_spectrum() noexcept { return reinterpret_cast<fftwf_complex*> (scratch.data()); }
};
} // namespace vx::dsp::fft
