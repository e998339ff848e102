/*
 * Pins down the number format that the convolution relies on: FFTProcessorVDSP::forward takes half
 * a transform length of samples, pads them with zeros and leaves a doubled spectrum, and inverse
 * brings that back to work_buffer without scaling it down. The spectrum is packed, with the real
 * DC value in realp[0] and the real Nyquist value in imagp[0], and multiply_accumulate must treat
 * that element apart from the complex bins. The expected values are worked out by hand or by a
 * plain double-precision DFT.
 */
#include "ConvolverTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using vx::dsp::fft::FFTProcessorVDSP;
using vx::test::Console_capture;

// Builds a spectrum with 2 in every bin, which makes the products below easy to predict. The
// result is returned by value and so outlives the local processor.
Split_complex_buffer impulse_spectrum (uint64_t length)
{
    Console_capture quiet;
    FFTProcessorVDSP processor (length);
    std::vector<float> impulse (length, 0.0f);
    impulse[0] = 1.0f;
    processor.forward (impulse.data());
    return processor.spectrum;
}

TEST (FFTProcessor, ConstructionPrintsTheLengthAndItsPowerOfTwoThenDone)
{
    Console_capture console;
    FFTProcessorVDSP processor (1024);

    EXPECT_EQ (console.output(), "planing size 1024( 2^10 )\n[done]\n");
    EXPECT_EQ (processor.log2_length, 10u);
    // The spectrum has length / 2 + 2 elements, here 512 + 2, two more than the packed bins need.
    EXPECT_EQ (processor.spectrum.size, 514u);
    EXPECT_EQ (processor.work_buffer.size(), 1024u);
}

TEST (FFTProcessor, ALengthOfTwoHasAThreeElementSpectrumHoldingDcAndNyquist)
{
    Console_capture quiet;
    FFTProcessorVDSP processor (2);
    // One sample is enough for a length of 2, as forward reads only half the length. The padded
    // input is 3, 0, so DC is 3 + 0 and Nyquist 3 - 0, and both appear doubled as 6.
    const float samples[] = { 3.0f };

    processor.forward (samples);

    ASSERT_EQ (processor.spectrum.size, 3u);
    EXPECT_EQ (processor.spectrum.realp[0], 6.0f);
    EXPECT_EQ (processor.spectrum.imagp[0], 6.0f);

    for (uint64_t i = 1; i < 3; ++i)
    {
        EXPECT_EQ (processor.spectrum.realp[i], 0.0f);
        EXPECT_EQ (processor.spectrum.imagp[i], 0.0f);
    }
}

TEST (FFTProcessor, AUnitImpulseGivesTwiceTheFlatSpectrumInPackedForm)
{
    const uint64_t length = 64;
    const auto spectrum = impulse_spectrum (length);

    // Element 0 holds two real numbers, DC and Nyquist, so its imaginary part is 2 here while that
    // of the other bins is 0.
    EXPECT_EQ (spectrum.realp[0], 2.0f);
    EXPECT_EQ (spectrum.imagp[0], 2.0f);

    for (uint64_t i = 1; i < length / 2; ++i)
    {
        EXPECT_EQ (spectrum.realp[i], 2.0f) << i;
        EXPECT_EQ (spectrum.imagp[i], 0.0f) << i;
    }

    // Nyquist is packed into element 0, so elements 32 and 33 are no bins and must stay zero.
    for (uint64_t i = length / 2; i < length / 2 + 2; ++i)
    {
        EXPECT_EQ (spectrum.realp[i], 0.0f) << i;
        EXPECT_EQ (spectrum.imagp[i], 0.0f) << i;
    }
}

TEST (FFTProcessor, ForwardIsTwiceTheDftOfTheZeroPaddedHalfAndInverseIsMTimesTheInverseDft)
{
    Console_capture quiet;
    const uint64_t length = 256;
    FFTProcessorVDSP processor (length);
    const auto source = vx::test::noise (1, (int)length / 2, 3u);

    processor.forward (source.getReadPointer (0));

    // Double-precision DFT of the zero-padded block, for comparison. Rounding
    // of a length-M single-precision FFT stays within a few eps * sqrt (log2 M)
    // of the spectrum's scale (the block's energy norm).
    const auto half = length / 2;
    double norm = 0.0;
    double worst = 0.0;

    for (uint64_t i = 0; i < half; ++i)
        norm += (double)source.getSample (0, (int)i) * source.getSample (0, (int)i);

    norm = std::sqrt (norm);

    for (uint64_t k = 0; k <= half; ++k)
    {
        std::complex<double> sum;

        for (uint64_t i = 0; i < half; ++i)
            sum += (double)source.getSample (0, (int)i) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * (double)(k * i) / (double)length);

        const auto expected = 2.0 * sum;
        std::complex<double> actual;

        // Unpacks the stored form: bins 0 and 128 are real and share element 0, and the others are
        // read as they stand.
        if (k == 0)
            actual = { processor.spectrum.realp[0], 0.0 };
        else if (k == half)
            actual = { processor.spectrum.imagp[0], 0.0 };
        else
            actual = { processor.spectrum.realp[k], processor.spectrum.imagp[k] };

        worst = std::max (worst, std::abs (actual - expected));
    }

    const auto eps = std::ldexp (1.0, -24);
    // log2 (256) = 8 gives the root, and the leading 2 matches the doubled spectrum.
    EXPECT_LT (worst, 2.0 * norm * 8.0 * eps * std::sqrt (8.0));

    // Back: 2 x M times the block, zero-padded.
    processor.inverse();

    for (uint64_t i = 0; i < length; ++i)
    {
        // The factor is 2 from forward times 256 from inverse, so a sample of 0.5 comes back as
        // 256. The padded half must return to zero.
        const auto expected = i < half ? 2.0 * (double)length * source.getSample (0, (int)i) : 0.0;
        EXPECT_NEAR (processor.work_buffer[i], expected, 2.0 * (double)length * norm * 16.0 * eps) << i;
    }
}

TEST (FFTProcessor, ACopyTransformsIndependentlyOfItsOriginal)
{
    Console_capture console;
    FFTProcessorVDSP original (16);
    const float ones[8] = { 1, 1, 1, 1, 1, 1, 1, 1 };
    original.forward (ones);
    const auto before = original.spectrum;

    // Copied after a transform, so the original has contents that a shared buffer would let the
    // copy overwrite.
    FFTProcessorVDSP copy (original);
    EXPECT_EQ (console.output(), "planing size 16( 2^4 )\n[done]\n") << "a copy writes no console text";

    const float impulse[8] = { 1, 0, 0, 0, 0, 0, 0, 0 };
    copy.forward (impulse);
    copy.inverse();

    EXPECT_NE (copy.work_buffer.data(), original.work_buffer.data());
    // The impulse of 1 is doubled by forward and multiplied by the length of 16 by inverse.
    EXPECT_EQ (copy.work_buffer[0], 32.0f);
    EXPECT_EQ (original.work_buffer[0], 2.0f) << "the original still holds its own doubled input";

    for (uint64_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ (original.spectrum.realp[i], before.realp[i]);
        EXPECT_EQ (original.spectrum.imagp[i], before.imagp[i]);
    }
}

TEST (MultiplyAccumulate, FromBinZeroMultipliesDcAndNyquistAsRealsAndTheRestAsComplex)
{
    const auto h = impulse_spectrum (32);
    Split_complex_buffer accumulator (h.size);
    accumulator.realp[0] = 1.0f;
    accumulator.imagp[0] = -1.0f;
    accumulator.realp[5] = 0.5f;

    // Element 0 takes two separate real products: 1 + 2 x 2 = 5 and -1 + 2 x 2 = 3. As a complex
    // product, (2 + 2i) squared = 8i would have given 1 and 7. Bin 5 shows that the product is
    // added to what is there: 0.5 + 4 = 4.5.
    multiply_accumulate (accumulator, h, h, 0, h.size);

    EXPECT_EQ (accumulator.realp[0], 5.0f);
    EXPECT_EQ (accumulator.imagp[0], 3.0f);
    EXPECT_EQ (accumulator.realp[5], 4.5f);

    for (uint64_t i = 1; i < 16; ++i)
    {
        EXPECT_EQ (accumulator.realp[i], i == 5 ? 4.5f : 4.0f) << i;
        EXPECT_EQ (accumulator.imagp[i], 0.0f) << i;
    }
}

TEST (MultiplyAccumulate, IsThePlainComplexProductNotTheConjugate)
{
    Split_complex_buffer x (4), h (4), accumulator (4);
    x.realp[1] = 1.0f;
    x.imagp[1] = 2.0f;
    h.realp[1] = 3.0f;
    h.imagp[1] = 4.0f;

    // (1 + 2i)(3 + 4i) = 3 - 8 + (4 + 6)i = -5 + 10i. Conjugating either factor would give a real
    // part of 11.
    multiply_accumulate (accumulator, x, h, 1, 4);

    EXPECT_EQ (accumulator.realp[1], -5.0f);
    EXPECT_EQ (accumulator.imagp[1], 10.0f);
}

TEST (MultiplyAccumulate, ARangeAboveZeroLeavesThePackedElementAndAnEmptyRangeChangesNothing)
{
    const auto h = impulse_spectrum (32);
    Split_complex_buffer accumulator (h.size);

    // The end of the range is exclusive, so 8 to 8 covers no bin and the new accumulator keeps its
    // zeros.
    multiply_accumulate (accumulator, h, h, 8, 8);

    for (uint64_t i = 0; i < h.size; ++i)
        EXPECT_EQ (accumulator.realp[i], 0.0f) << i;

    // Starting at 1 must skip the packed product altogether, so that a spectrum can be worked
    // through in several ranges with element 0 counted only in the one that starts at 0.
    multiply_accumulate (accumulator, h, h, 1, h.size);

    EXPECT_EQ (accumulator.realp[0], 0.0f);
    EXPECT_EQ (accumulator.imagp[0], 0.0f);
    EXPECT_EQ (accumulator.realp[1], 4.0f);
}
} // namespace
