/*
 * Runs zero-padded real transforms by passing the processor's own buffers to a shared
 * Real_fft_setup. Forward and inverse both use work_buffer: the first fills it with input, the
 * second leaves its result there, so an inverse result must be read before the next transform.
 */
#include "FFTProcessorVDSP.h"

#include <cmath>
#include <cstring>
#include <iostream>

namespace vx::dsp::fft
{
namespace
{
uint64_t truncated_log2 (uint64_t length)
{
    return static_cast<uint64_t> (std::log2f (static_cast<float> (length)));
}

// The platform's forward transform returns twice the DFT; doubling while
// copying in is exact in binary floating point and costs nothing extra.
void copy_doubled (float* destination, const float* source, uint64_t count) noexcept
{
    for (uint64_t i = 0; i < count; ++i)
        destination[i] = source[i] * 2.0f;
}
} // namespace

// For a length of 8, the spectrum gets 6 elements and scratch 10 floats, which hold 5 interleaved
// complex bins.
FFTProcessorVDSP::FFTProcessorVDSP (uint64_t lengthToUse)
    : length (lengthToUse)
    , log2_length (truncated_log2 (lengthToUse))
    , work_buffer (lengthToUse)
    , spectrum (lengthToUse / 2 + 2)
    , scratch (2 * (lengthToUse / 2 + 1))
{
    std::cout << "planing size " << length << "( 2^" << log2_length << " )" << std::endl;
    setup = create_real_fft_setup (log2_length);
    std::cout << "[done]" << std::endl;
}

// The set-up comes from the per-length cache, so copying plans nothing new. Scratch is only sized,
// because each transform fills it before reading it.
FFTProcessorVDSP::FFTProcessorVDSP (const FFTProcessorVDSP& other)
    : length (other.length)
    , log2_length (other.log2_length)
    , setup (create_real_fft_setup (other.log2_length))
    , work_buffer (other.work_buffer)
    , spectrum (other.spectrum)
    , scratch (other.scratch.size())
{
}

void FFTProcessorVDSP::forward (const float* source) noexcept
{
    // The null second piece has a count of 0, so it is never read.
    forward (source, length / 2, nullptr, 0, spectrum);
}

void FFTProcessorVDSP::forward (const float* first, uint64_t firstCount, const float* second, uint64_t secondCount, Split_complex_buffer& destination) noexcept
{
    const auto half = length / 2;
    auto* work = work_buffer.data();

    copy_doubled (work, first, firstCount);
    copy_doubled (work + firstCount, second, secondCount);
    // Clearing starts at half, so the two pieces must fill everything below it; a shorter input
    // would leave old samples in the gap.
    std::memset (work + half, 0, (length - half) * sizeof (float));
    setup->forward (work, destination.realp, destination.imagp, scratch_spectrum());
}

void FFTProcessorVDSP::inverse() noexcept
{
    inverse (spectrum);
}

void FFTProcessorVDSP::inverse (const Split_complex_buffer& source) noexcept
{
    setup->inverse (source.realp, source.imagp, work_buffer.data(), scratch_spectrum());
}
} // namespace vx::dsp::fft
