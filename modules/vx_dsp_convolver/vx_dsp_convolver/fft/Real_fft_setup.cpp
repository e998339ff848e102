#include "Real_fft_setup.h"

#include "../Split_complex_buffer.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

namespace vx::dsp::fft
{
namespace
{
std::mutex& planner_lock()
{
    static std::mutex lock;
    return lock;
}

std::atomic<unsigned>& planning_flags()
{
    static std::atomic<unsigned> flags{ FFTW_ESTIMATE };
    return flags;
}
} // namespace

Real_fft_setup::Real_fft_setup (uint64_t log2Length, unsigned planningFlags)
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
        entry = std::make_shared<const Real_fft_setup> (log2Length, get_fft_planning_flags());

    return entry;
}

void set_fft_planning_flags (unsigned flags)
{
    planning_flags() = flags;
}

unsigned get_fft_planning_flags()
{
    return planning_flags();
}
} // namespace vx::dsp::fft
