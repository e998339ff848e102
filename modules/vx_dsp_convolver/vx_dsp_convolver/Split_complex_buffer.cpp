/*
 * Implements the ownership of the aligned arrays behind both buffer types. allocate_aligned_floats
 * leaves its memory uninitialised, so each constructor zeroes the arrays or copies into them at
 * once. An object never shares its arrays, and it releases them with std::free, which is how
 * posix_memalign memory is returned. Assignment replaces the arrays even when the sizes match, so
 * it allocates and makes pointers taken earlier dangle.
 */
#include "Split_complex_buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vx::dsp
{
float* allocate_aligned_floats (uint64_t n)
{
    void* memory = nullptr;

    // An empty array still gets a valid pointer, so copies and kernels never
    // have to tell "empty" from "failed".
    if (posix_memalign (&memory, 32, (n > 0 ? n : 1) * sizeof (float)) != 0)
        throw std::bad_alloc();

    return static_cast<float*> (memory);
}

Aligned_floats::Aligned_floats (uint64_t n)
    : values (allocate_aligned_floats (n))
    , count (n)
{
    std::memset (values, 0, count * sizeof (float));
}

Aligned_floats::Aligned_floats (const Aligned_floats& other)
    : values (allocate_aligned_floats (other.count))
    , count (other.count)
{
    std::memcpy (values, other.values, count * sizeof (float));
}

Aligned_floats& Aligned_floats::operator= (const Aligned_floats& other)
{
    if (this != &other)
    {
        // The new array is allocated before the old one is freed, so if std::bad_alloc is thrown,
        // values and count still describe the old contents.
        auto* fresh = allocate_aligned_floats (other.count);
        std::memcpy (fresh, other.values, other.count * sizeof (float));
        std::free (values);
        values = fresh;
        count = other.count;
    }

    return *this;
}

Aligned_floats::~Aligned_floats()
{
    std::free (values);
}
} // namespace vx::dsp

Split_complex_buffer::Split_complex_buffer (uint64_t n)
    : realp (vx::dsp::allocate_aligned_floats (n))
    , imagp (vx::dsp::allocate_aligned_floats (n))
    , size (n)
{
    clear();
}

Split_complex_buffer::Split_complex_buffer (const Split_complex_buffer& other)
    : realp (vx::dsp::allocate_aligned_floats (other.size))
    , imagp (vx::dsp::allocate_aligned_floats (other.size))
    , size (other.size)
{
    // size already equals other.size here, so copy_from copies every element.
    copy_from (other);
}

Split_complex_buffer& Split_complex_buffer::operator= (const Split_complex_buffer& other)
{
    if (this != &other)
    {
        auto* freshReal = vx::dsp::allocate_aligned_floats (other.size);
        auto* freshImag = vx::dsp::allocate_aligned_floats (other.size);
        std::memcpy (freshReal, other.realp, other.size * sizeof (float));
        std::memcpy (freshImag, other.imagp, other.size * sizeof (float));
        std::free (realp);
        std::free (imagp);
        realp = freshReal;
        imagp = freshImag;
        size = other.size;
    }

    return *this;
}

Split_complex_buffer::~Split_complex_buffer()
{
    std::free (realp);
    std::free (imagp);
}

void Split_complex_buffer::clear() noexcept
{
    std::memset (realp, 0, size * sizeof (float));
    std::memset (imagp, 0, size * sizeof (float));
}

void Split_complex_buffer::copy_from (const Split_complex_buffer& other) noexcept
{
    // The smaller size limits the copy. With 8 elements here and 4 in other, elements 0 to 3 are
    // overwritten and 4 to 7 keep their old values.
    const auto n = other.size < size ? other.size : size;
    std::memcpy (realp, other.realp, n * sizeof (float));
    std::memcpy (imagp, other.imagp, n * sizeof (float));
}
