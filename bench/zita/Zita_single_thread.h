#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <string>

class Convproc;

/** zita-convolver in its fastest single-thread form: vector mode, FFTW's
    measured plans, the library's default density, the smallest partition equal
    to the block size, and every level computed by the calling thread (no level
    threads). Convolves a stereo response channel by channel (left to left,
    right to right).

    The work per block and the output are those of a threaded run; only a
    later level's whole cycle lands in the callback that would wake its thread.

    One thread at a time; process() takes blocks of the given size.
*/
class Zita_single_thread
{
public:
    Zita_single_thread (const juce::AudioBuffer<float>& response, int blockSize);
    ~Zita_single_thread();

    /** In place, two channels of blockSize samples. */
    void process (juce::AudioBuffer<float>& block);

    /** The options given to the library, for the benchmark's header. */
    static std::string options();

    /** The levels the library built: partitions x partition size each. */
    std::string levels() const;

private:
    void run_cycle();

    std::unique_ptr<Convproc> convolver;
    int blockSize;
};
