#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace vx::dsp
{
/** One uniformly partitioned convolution of one input channel with one
    contiguous segment of an impulse response.
*/
class Convolution_stage_base
{
public:
    virtual ~Convolution_stage_base() = default;

    /** Set-up thread: appends one partition (channel 0 of the buffer, at least
        get_block_size() samples). */
    virtual void add_ir_partition (const juce::AudioBuffer<float>& partition, int channel) = 0;

    virtual uint64_t get_partition_count() const = 0;
    virtual uint64_t get_block_size() const = 0;

    /** Audio thread. No allocation, no locks beyond the convolver lock.
        Takes every sample of the input channel, adds finished samples into the
        output channel. */
    virtual void process_block_internal (const juce::AudioBuffer<float>& input,
                                         int inputChannel,
                                         juce::AudioBuffer<float>& output,
                                         int outputChannel) = 0;
};
} // namespace vx::dsp
