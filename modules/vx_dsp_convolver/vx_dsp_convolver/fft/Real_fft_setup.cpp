#include "Real_fft_setup.h"

#include "../Split_complex_buffer.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace vx::dsp::fft
{
namespace
{
// Plans are estimated, not measured: FFTW_MEASURE planned transforms 10 to 40 %
// faster here but took 0.4 to 5 s per length, on the set-up thread of every
// process; the engine's transforms are a small part of its work.
constexpr unsigned planningFlags = FFTW_ESTIMATE;

std::mutex& planner_lock()
{
    // Other FFTW users in the process (the framework's FFT) plan without our
    // lock: FFTW's own guard makes its planner safe against them too.
    static const bool threadSafePlanner = []
    {
        fftwf_make_planner_thread_safe();
        return true;
    }();
    juce::ignoreUnused (threadSafePlanner);

    static std::mutex lock;
    return lock;
}
} // namespace

Real_fft_setup::Real_fft_setup (uint64_t log2Length)
    : length (uint64_t{ 1 } << log2Length)
{
    // Planning may scribble on its arrays (FFTW_MEASURE), so it gets its own,
    // with the alignment of every array the plans will later run on.
    Aligned_floats time (length);
    Aligned_floats spectrum (2 * get_scratch_size());
    auto* complex = reinterpret_cast<fftwf_complex*> (spectrum.data());
    const auto n = static_cast<int> (length);

    // The inverse runs on the caller's scratch copy, so it may destroy it.
    std::lock_guard<std::mutex> guard (planner_lock());
    forwardPlan = fftwf_plan_dft_r2c_1d (n, time.data(), complex, planningFlags | FFTW_PRESERVE_INPUT);
    inversePlan = fftwf_plan_dft_c2r_1d (n, complex, time.data(), planningFlags | FFTW_DESTROY_INPUT);

    if (forwardPlan == nullptr || inversePlan == nullptr)
        throw std::bad_alloc();
}

Real_fft_setup::~Real_fft_setup()
{
    std::lock_guard<std::mutex> guard (planner_lock());
    fftwf_destroy_plan (forwardPlan);
    fftwf_destroy_plan (inversePlan);
}

void Real_fft_setup::forward (const float* time, float* re, float* im, fftwf_complex* scratch) const noexcept
{
    const auto half = length / 2;

    // The plan preserves its input (FFTW_PRESERVE_INPUT).
    fftwf_execute_dft_r2c (forwardPlan, const_cast<float*> (time), scratch);

    for (uint64_t k = 0; k < half; ++k)
    {
        re[k] = scratch[k][0];
        im[k] = scratch[k][1];
    }

    // Nyquist goes to the imaginary part of element 0, whose true value is
    // always zero; element M/2 stays empty.
    im[0] = scratch[half][0];
    re[half] = 0.0f;
    im[half] = 0.0f;
}

void Real_fft_setup::inverse (const float* re, const float* im, float* time, fftwf_complex* scratch) const noexcept
{
    const auto half = length / 2;

    for (uint64_t k = 0; k < half; ++k)
    {
        scratch[k][0] = re[k];
        scratch[k][1] = im[k];
    }

    scratch[0][1] = 0.0f;
    scratch[half][0] = im[0];
    scratch[half][1] = 0.0f;
    fftwf_execute_dft_c2r (inversePlan, scratch, time);
}

std::shared_ptr<const Real_fft_setup> create_real_fft_setup (uint64_t log2Length)
{
    // The planner lock must outlive the cache, whose set-ups take it when they
    // are destroyed at exit: statics die in the reverse order of their making.
    planner_lock();
    static std::mutex cacheLock;
    static std::map<uint64_t, std::shared_ptr<const Real_fft_setup>> cache;

    std::lock_guard<std::mutex> guard (cacheLock);
    auto& entry = cache[log2Length];

    if (entry == nullptr)
        entry = std::make_shared<const Real_fft_setup> (log2Length);

    return entry;
}

} // namespace vx::dsp::fft
