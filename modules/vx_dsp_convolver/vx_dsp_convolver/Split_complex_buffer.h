#pragma once

#include <cstdint>

/** An owned spectrum in split-complex form: separate, 32-byte-aligned arrays of
    real and imaginary parts, as the vectorised kernels and the FFT layer expect.

    The two pointers come first and in this order, so the object's address can
    stand for a split-complex descriptor. Copies are deep; there is no move.
*/
struct Split_complex_buffer
{
    float* realp = nullptr;
    float* imagp = nullptr;
    uint64_t size = 0;

    /** Allocates both arrays with n elements each, zero-filled. */
    explicit Split_complex_buffer (uint64_t n = 0);
    Split_complex_buffer (const Split_complex_buffer& other);
    Split_complex_buffer& operator= (const Split_complex_buffer& other);
    ~Split_complex_buffer();

    /** Zeroes both arrays. */
    void clear() noexcept;

    /** Copies both arrays of a buffer of the same size without allocating. */
    void copy_from (const Split_complex_buffer& other) noexcept;
};

namespace vx::dsp
{
/** A 32-byte-aligned float array for the FFT layer's time-domain buffers: the
    FFT plans are made for that alignment, so every array they run on has it.
*/
class Aligned_floats
{
public:
    explicit Aligned_floats (uint64_t n = 0);
    Aligned_floats (const Aligned_floats& other);
    Aligned_floats& operator= (const Aligned_floats& other);
    ~Aligned_floats();

    float* data() noexcept { return values; }
    const float* data() const noexcept { return values; }
    uint64_t size() const noexcept { return count; }
    float& operator[] (uint64_t i) noexcept { return values[i]; }
    float operator[] (uint64_t i) const noexcept { return values[i]; }

private:
    float* values = nullptr;
    uint64_t count = 0;
};

/** posix_memalign at 32 bytes; throws std::bad_alloc when memory is short. */
float* allocate_aligned_floats (uint64_t n);
} // namespace vx::dsp
