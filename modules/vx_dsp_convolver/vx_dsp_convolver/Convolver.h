#pragma once

#include "Convolution_stage_base.h"
#include "Load_history.h"
#include "Partition_plan.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/** The zero-latency convolution engine: convolves every channel of a buffer in
    place with an impulse response, through one list of partitioned stages per
    routed channel (two lists: each channel through its own; four: true stereo,
    left and right each to both sides).

    Built off the audio thread (construction and set_ir), then handed to the
    audio thread, which only calls process(). process() allocates nothing,
    takes no lock and does no I/O: every queue, job list and work buffer is
    sized by set_ir().
*/
class Convolver
{
public:
    using Stage_list = std::vector<std::shared_ptr<vx::dsp::Convolution_stage_base>>;

    /** Any thread. An empty convolver: process() returns silence. */
    Convolver (double sampleRate, int blockSize);

    /** Set-up thread, once, before the convolver is made current. Resamples the
        response to the processing rate, normalises its level (logging
        "IR Gain: "), fades its tail unless decay is 1, plans the partitions by
        measured cost and builds the stages. block_size must be a power of two.
    */
    void set_ir (const juce::AudioBuffer<float>& response, int inputCount, double responseRate, float decay);

    /** Audio thread. No allocation, no locks beyond the convolver lock.
        buffer holds block_size samples per channel (at most that many; a shorter
        buffer delays the output until enough samples have arrived).
    */
    void process (juce::AudioBuffer<float>& buffer, int inputCount);

    double get_sample_rate() const noexcept { return sample_rate; }
    uint64_t get_block_size() const noexcept { return block_size; }

    /** Statistics: seconds of the latest, the longest and the smoothed
        (about three seconds) process() call; load ratios, oldest first. Read
        them where process() is not running. */
    double get_last_duration() const noexcept { return last_duration; }
    double get_peak_duration() const noexcept { return peak_duration; }
    double get_smoothed_duration() const noexcept { return smoothed_duration; }
    const vx::dsp::Load_history& get_load_history() const noexcept { return load_history; }

    const Partition_plan& get_plan() const noexcept { return plan; }
    int get_impulse_length() const noexcept { return impulse_length; }
    const std::vector<Stage_list>& get_stages() const noexcept { return stages; }

    /** The response as the stages hold it: resampled, normalised (the
        "IR Gain: " line goes to the log stream) and faded. Set-up thread. */
    static juce::AudioBuffer<float> prepare_response (const juce::AudioBuffer<float>& response,
                                                      int inputCount,
                                                      double responseRate,
                                                      double sampleRate,
                                                      float decay);

private:
    void build_stages (const juce::AudioBuffer<float>& prepared);

    double last_duration = 0.0;
    double peak_duration = 0.0;
    double smoothed_duration = 0.0;
    double scale = 1.0;
    std::vector<Stage_list> stages;
    double sample_rate;
    uint64_t block_size;
    vx::dsp::Load_history load_history;
    Partition_plan plan;
    std::string tag;
    int impulse_length = 0;
    juce::AudioBuffer<float> wet;
};
