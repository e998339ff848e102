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
    const auto half = length / 2;
    Aligned_floats time (length);
    Aligned_floats re (half + 2);
    Aligned_floats im (half + 2);

    fftwf_iodim dimension{ static_cast<int> (length), 1, 1 };

    // The inverse runs on scratch spectra (a copy, or an accumulator that is
    // zeroed right after), so it may destroy them; the forward keeps its input.
    std::lock_guard<std::mutex> guard (planner_lock());
    forwardPlan = fftwf_plan_guru_split_dft_r2c (1, &dimension, 0, nullptr, time.data(), re.data(), im.data(), planningFlags | FFTW_PRESERVE_INPUT);
    inversePlan = fftwf_plan_guru_split_dft_c2r (1, &dimension, 0, nullptr, re.data(), im.data(), time.data(), planningFlags | FFTW_DESTROY_INPUT);

    if (forwardPlan == nullptr || inversePlan == nullptr)
        throw std::bad_alloc();
}

Real_fft_setup::~Real_fft_setup()
{
    std::lock_guard<std::mutex> guard (planner_lock());
    fftwf_destroy_plan (forwardPlan);
    fftwf_destroy_plan (inversePlan);
}

void Real_fft_setup::forward (const float* time, float* re, float* im) const noexcept
{
    const auto half = length / 2;

    // The plan preserves its input (FFTW_PRESERVE_INPUT).
    fftwf_execute_split_dft_r2c (forwardPlan, const_cast<float*> (time), re, im);

    // FFTW leaves Nyquist in element M/2; the packed format keeps it in the
    // imaginary part of element 0, whose true value is always zero.
    im[0] = re[half];
    re[half] = 0.0f;
    im[half] = 0.0f;
}

void Real_fft_setup::inverse (float* re, float* im, float* time) const noexcept
{
    const auto half = length / 2;

    re[half] = im[0];
    im[half] = 0.0f;
    im[0] = 0.0f;
    fftwf_execute_split_dft_c2r (inversePlan, re, im, time);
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
