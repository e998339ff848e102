#pragma once

#include "Convolution_stage_base.h"
#include "Sample_ring.h"
#include "Split_complex_buffer.h"
#include "fft/FFTProcessorVDSP.h"

#include <cstdint>
#include <vector>

namespace vx::dsp
{
/** A uniformly partitioned FFT convolution with partitions of N samples, fed
    and read in chunks of d samples (N a multiple of d), its output delayed by
    an offset E so that the convolution of its partitions lands at impulse-
    response position E + N - d.

    Instead of a delay line of input spectra it keeps one frequency-domain
    accumulator per partition: each new input spectrum is multiplied into all
    of them, the front one is transformed back and emptied, and they rotate.
    Only the first partition's product is computed when a block arrives; the
    others are cut into jobs of a few bins and spread over the calls up to the
    next block, so a long partition's work never lands in one callback.

    Every queue, job list and scratch buffer is sized at set-up: processing
    allocates nothing and takes no lock. Set-up thread until the convolver is
    handed over, then the audio thread only.
*/
template <typename FFTProcessor>
class Convolution_stage final : public Convolution_stage_base
{
public:
    /** Set-up thread. N = blockSize, E = offset, d = hostBlock. */
    Convolution_stage (uint64_t blockSize, uint64_t offset, uint64_t hostBlock);
    Convolution_stage (const Convolution_stage& other) = default;
    Convolution_stage& operator= (const Convolution_stage&) = delete;

    void add_ir_partition (const juce::AudioBuffer<float>& partition, int channel) override;
    uint64_t get_partition_count() const override { return ir.size(); }
    uint64_t get_block_size() const override { return block_size; }

    void process_block_internal (const juce::AudioBuffer<float>& input,
                                 int inputChannel,
                                 juce::AudioBuffer<float>& output,
                                 int outputChannel) override;

    uint64_t get_offset() const noexcept { return offset; }
    uint64_t get_host_block() const noexcept { return host_block; }
    uint64_t get_pending_job_count() const noexcept { return pending_jobs.size(); }
    uint64_t get_jobs_at_block() const noexcept { return jobs_at_block; }
    int get_channel() const noexcept { return channel; }

    /** Bins per deferred job for a stage holding partitionCount partitions. */
    uint64_t job_width (uint64_t partitionCount) const noexcept;

private:
    /** accumulator and partition are indices into fdl storage and ir. */
    struct Mac_job
    {
        uint64_t accumulator;
        uint64_t partition;
        uint64_t first;
        uint64_t end;
    };

    /** The deferred jobs of one block, first in first out, in storage reserved
        at set-up. A copy reserves as much as its original (a plain vector copy
        would hold no spare room), so copied stages never allocate either. */
    class Job_queue
    {
    public:
        Job_queue() = default;
        Job_queue (const Job_queue& other);
        Job_queue& operator= (const Job_queue&) = delete;

        void reserve (uint64_t jobs) { storage.reserve (jobs); }
        uint64_t size() const noexcept { return storage.size() - next; }

        /** Every job has run: the next block's jobs start at the front again. */
        void restart() noexcept;
        void push (const Mac_job& job) noexcept { storage.push_back (job); }
        const Mac_job& pop() noexcept { return storage[next++]; }

    private:
        std::vector<Mac_job> storage;
        uint64_t next = 0;
    };

    Split_complex_buffer& accumulator (uint64_t k) noexcept { return fdl[(fdl_front + k) % fdl.size()]; }
    void run_job (const Mac_job& job) noexcept;
    void run_next_job() noexcept { run_job (pending_jobs.pop()); }
    void schedule_block() noexcept;

    Sample_ring input_fifo;
    Sample_ring output_fifo;
    uint64_t block_size;
    uint64_t offset;
    uint64_t host_block;
    FFTProcessor transform;
    Sample_ring block_fifo;
    Aligned_floats last_output;
    Split_complex_buffer input_spectrum;
    std::vector<Split_complex_buffer> ir;
    std::vector<Split_complex_buffer> fdl; // rotates by fdl_front instead of moving
    uint64_t fdl_front = 0;
    Aligned_floats overlap;
    Job_queue pending_jobs;
    uint64_t jobs_at_block = 0;
    int channel = 0;
    Aligned_floats chunk;
    Aligned_floats output_chunk;
};
extern template class Convolution_stage<fft::FFTProcessorVDSP>;
} // namespace vx::dsp
