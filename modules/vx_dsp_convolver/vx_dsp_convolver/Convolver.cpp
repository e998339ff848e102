/*
 * Turns an impulse response into lists of partitioned stages and runs audio blocks through them.
 * set_ir prepares the response and stores a plan before it builds the stages, because build_stages
 * reads that plan; with fewer lists than inputs, the first list is copied. process reads its input
 * from the caller's buffer, lets the stages add into wet and copies wet back at the end. It also
 * times itself for the duration figures and the load history.
 */
#include "Convolver.h"

#include "Convolution_stage.h"
#include "Impulse_response_preparation.h"
#include "Partition_planner.h"
#include "fft/FFTProcessorVDSP.h"

#include <sentry_juce/sentry_juce/Assertions.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

namespace
{
using Stage = vx::dsp::Convolution_stage<vx::dsp::fft::FFTProcessorVDSP>;

// Gives the span of the load statistics in blocks, fractions kept: 48000 Hz with blocks of 512
// gives 281.25. A block size of zero or less gives 0 instead of a division by zero.
double blocks_in_three_seconds (double sampleRate, int blockSize)
{
    return blockSize > 0 ? 3.0 * sampleRate / static_cast<double> (blockSize) : 0.0;
}
} // namespace

Convolver::Convolver (double sampleRate, int blockSize)
    : sample_rate (sampleRate)
    , block_size (static_cast<uint64_t> (blockSize))
    , load_history (blocks_in_three_seconds (sampleRate, blockSize))
    , wet (2, std::max (blockSize, 0))
{
}

juce::AudioBuffer<float> Convolver::prepare_response (const juce::AudioBuffer<float>& response,
                                                      int inputCount,
                                                      double responseRate,
                                                      double sampleRate,
                                                      float decay)
{
    auto resampled = vx::dsp::resample_response (response, responseRate, sampleRate);
    // Measured before shape_tail runs, so the energy a fade takes away is not made up for by more
    // gain.
    const auto gain = vx::dsp::normalisation_gain (response, resampled, inputCount);
    std::clog << vx::dsp::gain_log_line (gain) << std::endl;
    resampled.applyGain (gain);
    vx::dsp::shape_tail (resampled, decay);
    return resampled;
}

void Convolver::set_ir (const juce::AudioBuffer<float>& response, int inputCount, double responseRate, float decay)
{
    // Their own texts: the partition checks below report "block_size > 0" for
    // the partition length. The partitions and their transforms are whole
    // multiples of the block; any other block would convolve with the wrong
    // transform length.
    VX_ASSERT (this->block_size != 0);
    VX_ASSERT (juce::isPowerOfTwo (this->block_size));

    const auto prepared = prepare_response (response, inputCount, responseRate, sample_rate, decay);

    plan = vx::dsp::plan_partitions (static_cast<uint64_t> (prepared.getNumSamples()), block_size, sample_rate);
    impulse_length = prepared.getNumSamples();

    build_stages (prepared);

    std::cout << stages.size() << " convolvers." << std::endl;

    const auto channels = prepared.getNumChannels();
    const auto length = prepared.getNumSamples();

    if (channels != 0 && length != 0)
    {
        std::cout << "levels (squared):" << std::endl;

        for (int channel = 0; channel < channels; ++channel)
        {
            float level = 0.0f;
            const auto* samples = prepared.getReadPointer (channel);

            for (int i = 0; i < length; ++i)
                level += std::abs (samples[i]);

            std::cout << channel << ": " << level << std::endl;
        }
    }

    scale = 1.0;
    tag = "v";

    // A mono response feeds every input through identical lists. Without any
    // list (a response without channels) there is nothing to copy: silence.
    while (! stages.empty() && stages.size() < static_cast<size_t> (std::max (inputCount, 0)))
    {
        Stage_list copies;

        for (const auto& stage : stages.front())
        {
            // The base class has no means of copying, so the concrete type is needed to
            // copy-construct a separate stage object for each further input.
            auto* concrete = dynamic_cast<const Stage*> (stage.get());
            VX_ASSERT (concrete != nullptr);
            copies.push_back (std::make_shared<Stage> (*concrete));
        }

        stages.push_back (std::move (copies));
    }

    // Sized here so that process can shrink wet without allocating, as long as a buffer has no
    // more channels than this.
    const auto wetChannels = std::max ({ 2, inputCount, static_cast<int> (stages.size()) });
    wet.setSize (wetChannels, static_cast<int> (block_size));
}

// Walks the response from start to end, cutting one partition length per pass and handing it to
// the last stage of each list. The lists grow in step, one stage per run, so the front list stands
// for all of them when counts are checked.
void Convolver::build_stages (const juce::AudioBuffer<float>& prepared)
{
    const auto channels = prepared.getNumChannels();
    const auto length = static_cast<uint64_t> (prepared.getNumSamples());
    const auto& runs = plan.runs;

    stages.clear();
    stages.resize (static_cast<size_t> (channels));

    if (channels == 0)
        return;

    for (auto& list : stages)
        list.push_back (std::make_shared<Stage> (static_cast<uint64_t> (runs.front().size) * block_size, 0, block_size));

    uint64_t samples_consumed = 0;

    while (samples_consumed < length)
    {
        const auto runIndex = stages.front().size() - 1;
        VX_ASSERT (runIndex < runs.size());
        const auto& run = runs[runIndex];
        // Named as in the failed-check texts: block_size is this partition's
        // length, this->block_size the convolver's block.
        const auto block_size = static_cast<uint64_t> (run.size) * this->block_size;

        VX_ASSERT (block_size > 0);
        VX_ASSERT (block_size >= this->block_size);
        VX_ASSERT (samples_consumed >= (block_size - this->block_size));

        juce::AudioBuffer<float> partition (1, static_cast<int> (block_size));
        // The last partition may reach past the end of the response; the clear below leaves that
        // part zero.
        const auto count = static_cast<int> (std::min (block_size, length - samples_consumed));

        for (int channel = 0; channel < channels; ++channel)
        {
            partition.clear();
            partition.copyFrom (0, 0, prepared, channel, static_cast<int> (samples_consumed), count);
            stages[(size_t)channel].back()->add_ir_partition (partition, channel);
        }

        samples_consumed += block_size;

        const auto runFull = stages.front().back()->get_partition_count() == static_cast<uint64_t> (run.count);

        // A further stage is opened only if samples remain for it. Once the last run is reached,
        // its stage takes all that is left.
        if (samples_consumed < length && runFull && runIndex + 1 < runs.size())
        {
            const auto nextSize = static_cast<uint64_t> (runs[runIndex + 1].size) * this->block_size;
            // The start of the new run, less the extra input (nextSize minus one block) that a
            // longer partition has to wait for. With a block of 64 and two partitions of 64
            // consumed, a run of size 2 gives 128 + 64 - 128 = 64.
            const auto offset = samples_consumed + this->block_size - nextSize;

            for (auto& list : stages)
                list.push_back (std::make_shared<Stage> (nextSize, offset, this->block_size));
        }
    }

    // Applies to a response of zero length, where the loop never ran. The emptied lists remain,
    // and process then outputs silence.
    for (auto& list : stages)
        if (! list.empty() && list.back()->get_partition_count() == 0)
            list.pop_back();
}

void Convolver::process (juce::AudioBuffer<float>& buffer, int inputCount)
{
    const auto channels = buffer.getNumChannels();

    if (stages.empty() || channels == 0)
    {
        buffer.clear();
        return;
    }

    const auto start = std::chrono::steady_clock::now();
    const auto samples = buffer.getNumSamples();

    // A longer buffer would outgrow the stages' queues, which are sized for
    // block_size samples per call.
    VX_ASSERT (static_cast<uint64_t> (samples) <= block_size);

    wet.setSize (channels, samples, false, false, true);
    wet.clear();

    const auto lists = static_cast<unsigned> (stages.size());

    for (unsigned i = 0; i < lists; ++i)
    {
        // Spreads the lists evenly over the inputs while the outputs alternate. With two inputs,
        // four lists and two channels, lists 0 to 3 read inputs 0, 0, 1, 1 and write outputs 0, 1,
        // 0, 1.
        const auto product = static_cast<int> (i) * inputCount;
        const auto inputChannel = static_cast<int> (static_cast<unsigned> (product) / lists) % channels;
        const auto outputChannel = static_cast<int> (i) % channels;

        for (const auto& stage : stages[i])
            stage->process_block_internal (buffer, inputChannel, wet, outputChannel);
    }

    // wet still counts as cleared if no stage wrote to it. The buffer is overwritten this late
    // because several lists may read the same input channel from it.
    if (wet.hasBeenCleared())
        buffer.clear();
    else
        for (int channel = 0; channel < channels; ++channel)
            buffer.copyFrom (channel, 0, wet, channel, 0, samples);

    const auto blockDuration = static_cast<double> (samples) / sample_rate;
    const auto t = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    peak_duration = std::max (peak_duration, t);

    const auto b = load_history.span();

    // Jumps to a longer duration at once but falls slowly, by 2 / (1 + b) of the difference: with
    // b = 281.25 that is about 0.7 % per call.
    if (t > smoothed_duration)
        smoothed_duration = t;
    else
        smoothed_duration = smoothed_duration + (t - smoothed_duration) * 2.0 / (1.0 + b);

    last_duration = t;
    // A ratio of 1 means that processing took as long as the block plays.
    load_history.add (t / blockDuration);
}
