// Convolution engines side by side, each as its own users would run it on one
// thread: ours, zita-convolver in its fastest single-thread form (vector mode,
// default density, smallest partition = block size, every level computed in
// the calling thread: see Zita_single_thread) and juce::dsp::Convolution
// (uniform and NonUniform {8192}), on the same stereo responses and the same
// input noise, 48 kHz.
//
//   convolver_bench                 every response length and block size
//   convolver_bench --seconds 10    seconds of audio per measurement (15)
//   convolver_bench --rounds 5      measurements per engine, the median shown (3)
//   convolver_bench --response 5 --block 256   one response length, one block size
//   convolver_bench --ours-only     only our engine (for profiling)
//   convolver_bench --vantor-smoke  one short pass, for CTest
//
// Figures per engine: CPU per second of audio (thread CPU time), median, 99.9th
// percentile and largest block time, set-up time, heap held, and ours / zita.

#include "Zita_single_thread.h"

#include <vx_dsp_convolver/vx_dsp_convolver.h>

#include <juce_dsp/juce_dsp.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
bool oursOnly = false;

double thread_cpu_seconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1.0e-9;
}

double now_seconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

size_t heap_in_use()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/** A decaying noise tail (about -60 dB at the end), fixed seed. */
juce::AudioBuffer<float> decaying_noise_response (int length)
{
    std::mt19937 generator (1234u);
    std::normal_distribution<float> normal (0.0f, 1.0f);
    juce::AudioBuffer<float> response (2, length);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            response.setSample (c, i, normal (generator) * std::pow (10.0f, -3.0f * (float)i / (float)length));

    return response;
}

juce::AudioBuffer<float> input_noise (int length)
{
    std::mt19937 generator (99u);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    juce::AudioBuffer<float> input (2, length);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            input.setSample (c, i, uniform (generator));

    return input;
}

/** Keeps the engines' console lines out of the table. */
class Quiet_console
{
public:
    Quiet_console()
        : out (std::cout.rdbuf (sink.rdbuf()))
        , log (std::clog.rdbuf (sink.rdbuf()))
    {
    }

    ~Quiet_console()
    {
        std::cout.rdbuf (out);
        std::clog.rdbuf (log);
    }

private:
    std::ostringstream sink;
    std::streambuf* out;
    std::streambuf* log;
};

/** One engine: set up from a (prepared) stereo response, then stereo blocks in place. */
struct Engine
{
    virtual ~Engine() = default;
    virtual void set_up (const juce::AudioBuffer<float>& response, int blockSize) = 0;
    virtual void process (juce::AudioBuffer<float>& block) = 0;
};

struct Our_engine final : Engine
{
    std::unique_ptr<Convolver> convolver;

    void set_up (const juce::AudioBuffer<float>& response, int blockSize) override
    {
        Quiet_console quiet;
        convolver = std::make_unique<Convolver> (sampleRate, blockSize);
        convolver->set_ir (response, 2, sampleRate, 1.0f);
    }

    void process (juce::AudioBuffer<float>& block) override { convolver->process (block, 2); }
};

struct Zita_engine final : Engine
{
    std::unique_ptr<Zita_single_thread> convolver;

    void set_up (const juce::AudioBuffer<float>& response, int blockSize) override
    {
        convolver = std::make_unique<Zita_single_thread> (response, blockSize);
    }

    void process (juce::AudioBuffer<float>& block) override { convolver->process (block); }
};

struct Juce_engine final : Engine
{
    explicit Juce_engine (int headSize)
        : head (headSize)
    {
    }

    int head;
    std::unique_ptr<juce::dsp::Convolution> convolution;

    void set_up (const juce::AudioBuffer<float>& response, int blockSize) override
    {
        convolution = head > 0 ? std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform{ head })
                               : std::make_unique<juce::dsp::Convolution>();
        convolution->prepare ({ sampleRate, (juce::uint32)blockSize, 2 });

        auto copy = response;
        convolution->loadImpulseResponse (std::move (copy), sampleRate, juce::dsp::Convolution::Stereo::yes, juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

        // Loading runs on the engine's own thread and is picked up by process();
        // then it cross-fades from the empty engine: let both finish.
        juce::AudioBuffer<float> silence (2, blockSize);

        while (convolution->getCurrentIRSize() != response.getNumSamples())
        {
            silence.clear();
            process (silence);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        for (int i = 0; i < (int)(0.2 * sampleRate) / blockSize + 2; ++i)
        {
            silence.clear();
            process (silence);
        }
    }

    void process (juce::AudioBuffer<float>& block) override
    {
        juce::dsp::AudioBlock<float> audio (block);
        convolution->process (juce::dsp::ProcessContextReplacing<float> (audio));
    }
};

struct Figures
{
    std::string plan; // ours: the partition runs, count x size in blocks; zita: its levels
    double cpuMsPerSecond = 0.0;
    double medianUs = 0.0;
    double p999Us = 0.0;
    double maxUs = 0.0;
    double setUpMs = 0.0;
    double heapMb = 0.0;
    std::vector<float> firstOutput; // for the cross-check
};

Figures measure (Engine& engine, const juce::AudioBuffer<float>& response, const juce::AudioBuffer<float>& input, int blockSize)
{
    Figures figures;
    const auto heapBefore = heap_in_use();
    const auto setUpStart = now_seconds();
    engine.set_up (response, blockSize);
    figures.setUpMs = (now_seconds() - setUpStart) * 1000.0;
    figures.heapMb = ((double)heap_in_use() - (double)heapBefore) / (1024.0 * 1024.0);

    const auto blocks = input.getNumSamples() / blockSize;
    juce::AudioBuffer<float> block (2, blockSize);
    std::vector<double> times ((size_t)blocks);
    const auto cpuStart = thread_cpu_seconds();

    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, b * blockSize, blockSize);

        const auto start = std::chrono::steady_clock::now();
        engine.process (block);
        times[(size_t)b] = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        if ((int)figures.firstOutput.size() < 4 * 48000)
            figures.firstOutput.insert (figures.firstOutput.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }

    const auto cpu = thread_cpu_seconds() - cpuStart;
    const auto audioSeconds = (double)blocks * blockSize / sampleRate;
    figures.cpuMsPerSecond = cpu * 1000.0 / audioSeconds;

    std::sort (times.begin(), times.end());
    figures.medianUs = times[times.size() / 2] * 1.0e6;
    figures.p999Us = times[std::min (times.size() - 1, (size_t)std::ceil (0.999 * (double)times.size()) - 1)] * 1.0e6;
    figures.maxUs = times.back() * 1.0e6;
    return figures;
}

/** Relative difference of two outputs, in dB: same response, same input. */
double difference_db (const std::vector<float>& a, const std::vector<float>& b)
{
    const auto n = std::min (a.size(), b.size());
    double signal = 0.0, error = 0.0;

    for (size_t i = 0; i < n; ++i)
    {
        signal += (double)a[i] * a[i];
        error += ((double)a[i] - b[i]) * ((double)a[i] - b[i]);
    }

    return 10.0 * std::log10 (std::max (error, 1.0e-300) / signal);
}

void print_row (const char* name, const Figures& f, const Figures& zita)
{
    std::printf ("  %-22s %9.1f %9.1f %10.1f %10.1f %9.1f %8.1f %10.2f %10.2f\n",
                 name,
                 f.cpuMsPerSecond,
                 f.medianUs,
                 f.p999Us,
                 f.maxUs,
                 f.setUpMs,
                 f.heapMb,
                 f.cpuMsPerSecond / zita.cpuMsPerSecond,
                 f.p999Us / zita.p999Us);
}

int rounds = 3;

/** Per figure, the median over the rounds: a busy machine disturbs single runs. */
Figures median_of (std::vector<Figures> runs)
{
    const auto median = [&] (double Figures::*field)
    {
        std::vector<double> values;

        for (const auto& run : runs)
            values.push_back (run.*field);

        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    };

    Figures result;
    result.cpuMsPerSecond = median (&Figures::cpuMsPerSecond);
    result.medianUs = median (&Figures::medianUs);
    result.p999Us = median (&Figures::p999Us);
    result.maxUs = median (&Figures::maxUs);
    result.setUpMs = median (&Figures::setUpMs);
    result.heapMb = median (&Figures::heapMb);
    result.firstOutput = std::move (runs.front().firstOutput);

    for (const auto& run : runs)
        result.plan += (result.plan.empty() ? "" : " | ") + run.plan;

    return result;
}

void compare (double responseSeconds, int blockSize, double audioSeconds)
{
    const auto raw = decaying_noise_response ((int)(responseSeconds * sampleRate));

    // The other engines get the response exactly as ours convolves it
    // (resampled and normalised), so their outputs must agree.
    juce::AudioBuffer<float> response;
    {
        Quiet_console quiet;
        response = Convolver::prepare_response (raw, 2, sampleRate, sampleRate, 1.0f);
    }

    const auto input = input_noise ((int)(audioSeconds * sampleRate));
    std::vector<Figures> runs[4];
    const char* names[4] = { "ours", "zita-convolver", "juce uniform", "juce NonUniform{8192}" };

    // Engines take turns within each round, so a slow spell of the machine
    // hits all of them alike.
    for (int round = 0; round < rounds; ++round)
    {
        for (int engine = 0; engine < (oursOnly ? 1 : 4); ++engine)
        {
            std::unique_ptr<Engine> instance;

            if (engine == 0)
                instance = std::make_unique<Our_engine>();
            else if (engine == 1)
                instance = std::make_unique<Zita_engine>();
            else
                instance = std::make_unique<Juce_engine> (engine == 2 ? 0 : 8192);

            // Ours prepares the raw response itself; the others get its result.
            runs[engine].push_back (measure (*instance, engine == 0 ? raw : response, input, blockSize));

            if (engine == 0)
                for (const auto& run : static_cast<Our_engine&> (*instance).convolver->get_plan().runs)
                    runs[0].back().plan += (runs[0].back().plan.empty() ? "" : " ") + std::to_string (run.count) + "x" + std::to_string (run.size);
            else if (engine == 1)
                runs[1].back().plan = static_cast<Zita_engine&> (*instance).convolver->levels();
        }
    }

    if (oursOnly)
    {
        std::printf ("response %.1f s, block %d\n", responseSeconds, blockSize);
        const auto ours = median_of (runs[0]);
        print_row (names[0], ours, ours);
        return;
    }

    Figures figures[4];

    for (int engine = 0; engine < 4; ++engine)
        figures[engine] = median_of (runs[engine]);

    std::printf ("response %.1f s, block %d (ours vs juce NonUniform output: %.0f dB, vs zita-convolver: %.0f dB)\n", responseSeconds, blockSize, difference_db (figures[3].firstOutput, figures[0].firstOutput), difference_db (figures[1].firstOutput, figures[0].firstOutput));

    for (int engine = 0; engine < 4; ++engine)
        print_row (names[engine], figures[engine], figures[1]);

    std::printf ("  plans of ours, per round (partitions x blocks): %s\n", figures[0].plan.c_str());
    std::printf ("  levels of zita-convolver, per round (partitions x samples): %s\n", figures[1].plan.c_str());

    std::fflush (stdout);
}

/** Set-up of a new 5 s stereo convolver once the process has planned before. */
void set_up_speed (int runs)
{
    const auto response = decaying_noise_response ((int)(5.0 * sampleRate));
    Quiet_console quiet;
    std::vector<double> times;

    for (int run = 0; run < runs + 1; ++run)
    {
        const auto start = now_seconds();
        Convolver convolver (sampleRate, 256);
        convolver.set_ir (response, 2, sampleRate, 1.0f);
        times.push_back ((now_seconds() - start) * 1000.0);
    }

    const auto prepareStart = now_seconds();
    const auto prepared = Convolver::prepare_response (response, 2, sampleRate, sampleRate, 1.0f);
    const auto prepareMs = (now_seconds() - prepareStart) * 1000.0;

    std::vector<double> later (times.begin() + 1, times.end());
    std::sort (later.begin(), later.end());

    std::fprintf (stdout, "set-up of a 5 s stereo convolver, B = 256: first %.1f ms, later median %.1f ms (of which resampling and gain %.1f ms)\n\n", times.front(), later[later.size() / 2], prepareMs);
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    bool smoke = false;
    double audioSeconds = 15.0;
    std::vector<double> responses{ 0.5, 2.0, 5.0, 10.0 };
    std::vector<int> blocks{ 64, 256, 1024 };

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--vantor-smoke") == 0)
            smoke = true;
        else if (std::strcmp (argv[i], "--seconds") == 0 && i + 1 < argc)
            audioSeconds = std::atof (argv[++i]);
        else if (std::strcmp (argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--ours-only") == 0)
            oursOnly = true;
        else if (std::strcmp (argv[i], "--response") == 0 && i + 1 < argc)
            responses = { std::atof (argv[++i]) };
        else if (std::strcmp (argv[i], "--block") == 0 && i + 1 < argc)
            blocks = { std::atoi (argv[++i]) };
    }

    std::printf ("%s\n", Zita_single_thread::options().c_str());

    if (smoke)
    {
        rounds = 1;
        set_up_speed (1);
        compare (0.5, 256, 1.0);
        return 0;
    }

    set_up_speed (10);
    std::printf ("  %-22s %9s %9s %10s %10s %9s %8s %10s %10s\n", "engine", "CPU ms/s", "median us", "p99.9 us", "max us", "setup ms", "heap MB", "CPU/zita", "p99.9/zita");

    for (const auto seconds : responses)
        for (const auto block : blocks)
            compare (seconds, block, audioSeconds);

    return 0;
}
