/*
 * Gathers chunks of d samples into blocks of N, convolves each block with the stored partition
 * spectra, and mixes the result into the output. Samples pass from input_fifo through chunk to
 * block_fifo; a full block is transformed, its first product is inverted at once, and the products
 * for later blocks wait in pending_jobs. The following calls work those jobs off while emitting d
 * samples each by overlap-add. Partitions must be added before processing starts, since adding one
 * allocates.
 */
#include "Convolution_stage.h"

#include "Spectral_kernels.h"
#include "fft/FFTProcessorVDSP.h"

#include <sentry_juce/sentry_juce/Assertions.h>

#include <algorithm>
#include <cstring>

namespace vx::dsp
{
template <typename FFTProcessor>
Convolution_stage<FFTProcessor>::Convolution_stage (uint64_t blockSize, uint64_t offsetToUse, uint64_t hostBlock)
    // The host hands over at most d samples per call, so d samples can wait
    // at most; the output side holds a produced chunk plus what waits for a
    // shorter host buffer.
    : input_fifo (2 * hostBlock)
    , output_fifo (4 * hostBlock)
    , block_size (blockSize)
    , offset (offsetToUse)
    , host_block (hostBlock)
    , transform (2 * blockSize)
    , block_fifo (blockSize + offsetToUse)
    , last_output (2 * blockSize)
    , input_spectrum (blockSize + 2)
    , overlap (blockSize + 2)
    , chunk (hostBlock)
    , output_chunk (hostBlock)
{
    VX_ASSERT (blockSize >= hostBlock && hostBlock > 0);
}

template <typename FFTProcessor>
Convolution_stage<FFTProcessor>::Job_queue::Job_queue (const Job_queue& other)
    : next (other.next)
{
    storage.reserve (other.storage.capacity());
    storage = other.storage;
}

template <typename FFTProcessor>
void Convolution_stage<FFTProcessor>::Job_queue::restart() noexcept
{
    storage.clear();
    next = 0;
}

template <typename FFTProcessor>
uint64_t Convolution_stage<FFTProcessor>::job_width (uint64_t partitionCount) const noexcept
{
    const auto bins = block_size + 2;
    const auto callsPerBlock = block_size / host_block;
    // Spreads the deferred bins over the calls of one block, rounded down to a multiple of 8. With
    // N = 512, d = 64 and 4 partitions, 3 * 514 / 8 gives 192 bins per job.
    const auto spread = partitionCount > 0 ? ((partitionCount - 1) * bins / callsPerBlock) & ~uint64_t{ 7 } : 0;

    // Very small host blocks (d < 8) can round the width down to nothing; the
    // smallest job is then 8 bins, or the whole spectrum when it is shorter.
    return std::min (bins, std::max (spread, uint64_t{ 8 }));
}

template <typename FFTProcessor>
void Convolution_stage<FFTProcessor>::add_ir_partition (const juce::AudioBuffer<float>& partition, int channelToUse)
{
    VX_ASSERT (static_cast<uint64_t> (partition.getNumSamples()) >= block_size);

    transform.forward (partition.getReadPointer (0));
    ir.push_back (transform.spectrum);
    fdl.emplace_back (block_size + 2);
    channel = channelToUse;

    const auto width = job_width (ir.size());
    const auto jobsPerPartition = (block_size + width - 1) / width;
    // Mirrors the loop in schedule_block: the same width gives the same rounded-up count, so
    // pushing there never reallocates. With N = 512 and a width of 192, 4 partitions need 3 * 3 =
    // 9 jobs.
    pending_jobs.reserve ((ir.size() - 1) * jobsPerPartition);
}

template <typename FFTProcessor>
void Convolution_stage<FFTProcessor>::run_job (const Mac_job& job) noexcept
{
    multiply_accumulate (fdl[job.accumulator], input_spectrum, ir[job.partition], job.first, job.end);
}

template <typename FFTProcessor>
void Convolution_stage<FFTProcessor>::schedule_block() noexcept
{
    const auto partitions = ir.size();
    const auto bins = block_size + 2;

    multiply_accumulate (accumulator (0), input_spectrum, ir[0], 0, bins);

    // Every job of the previous block has run, so the queue restarts at the
    // front of storage reserved for a full block's jobs.
    pending_jobs.restart();

    const auto width = job_width (partitions);

    // Accumulator k collects what is due k blocks from now. Its storage index is fixed here
    // because fdl_front advances before the jobs run: with 3 partitions and a front of 2, k = 1 is
    // index 0, the next front.
    for (uint64_t k = 1; k < partitions; ++k)
        for (uint64_t first = 0; first < block_size; first += width)
            pending_jobs.push ({ (fdl_front + k) % partitions, k, first, std::min (bins, first + width) });
}

template <typename FFTProcessor>
void Convolution_stage<FFTProcessor>::process_block_internal (const juce::AudioBuffer<float>& input,
                                                              int inputChannel,
                                                              juce::AudioBuffer<float>& output,
                                                              int outputChannel)
{
    const auto incoming = static_cast<uint64_t> (input.getNumSamples());
    VX_ASSERT (incoming <= input_fifo.free_space());
    input_fifo.push (input.getReadPointer (inputChannel), incoming);

    // At most d - 1 samples wait between calls, so with at most d arriving, one chunk per call is
    // enough and 2 * d of space suffices.
    if (input_fifo.size() >= host_block)
    {
        input_fifo.pop (chunk.data(), host_block);
        std::memset (output_chunk.data(), 0, host_block * sizeof (float));
        block_fifo.push (chunk.data(), host_block);
        auto n = block_fifo.size();

        if (n < block_size + offset)
        {
            if (get_pending_job_count() > 0)
            {
                // Jobs are pending only after a block, when block_fifo holds at least E samples,
                // so n - offset cannot wrap. The quota reaches zero one call before the next
                // block: with N = 512, d = 64 and 9 jobs, the first call has remaining = 0.75 and
                // stops at 6 left.
                const auto remaining = 1.0f - static_cast<float> (n - offset + host_block) / static_cast<float> (block_size);

                while (static_cast<float> (get_pending_job_count()) > static_cast<float> (jobs_at_block) * remaining)
                    run_next_job();
            }
        }
        else
        {
            // The tail of the previous inverse transform, still unscaled.
            std::memcpy (overlap.data(), transform.work_buffer.data() + block_size, block_size * sizeof (float));

            // Leftover jobs still read input_spectrum, which the forward transform overwrites.
            // When N equals d, no paced call falls between blocks and they all run here.
            while (get_pending_job_count() > 0)
                run_next_job();

            const auto block = block_fifo.peek (block_size);
            transform.forward (block.first, block.firstCount, block.second, block.secondCount, input_spectrum);
            block_fifo.discard (block_size);

            VX_ASSERT (ir.size() == fdl.size());

            if (! ir.empty())
            {
                schedule_block();
                jobs_at_block = get_pending_job_count();

                auto& front = accumulator (0);
                transform.inverse (front);
                std::memcpy (last_output.data(), transform.work_buffer.data(), 2 * block_size * sizeof (float));
                // Emptied only after its inverse, this accumulator becomes the furthest one once
                // the front moves on.
                front.clear();
                fdl_front = (fdl_front + 1) % fdl.size();
            }
            else
            {
                jobs_at_block = 0;
                std::memset (last_output.data(), 0, 2 * block_size * sizeof (float));
            }
        }

        n = block_fifo.size();

        // While the first fill holds fewer than E samples, the zeroed chunk goes out. After a
        // block, m runs from 0 in the call that completed it up to N - d, hence the N - d delay.
        if (n >= offset)
        {
            const auto m = n - offset;
            const auto scale = static_cast<float> (0.25 / static_cast<double> (2 * block_size));
            const auto* last = last_output.data() + m;
            const auto* tail = overlap.data() + m;
            auto* out = output_chunk.data();

            for (uint64_t i = 0; i < host_block; ++i)
                out[i] = scale * last[i] + scale * tail[i];
        }

        VX_ASSERT (host_block <= output_fifo.free_space());
        output_fifo.push (output_chunk.data(), host_block);
    }

    const auto wanted = static_cast<uint64_t> (output.getNumSamples());

    // A shortfall adds nothing and leaves the samples queued: at 32 per call with d = 64, the
    // first call adds nothing, the second takes 32 of 64 and the third takes the rest.
    if (output_fifo.size() >= wanted)
    {
        const auto ready = output_fifo.peek (wanted);
        output.addFrom (outputChannel, 0, ready.first, static_cast<int> (ready.firstCount));

        if (ready.secondCount > 0)
            output.addFrom (outputChannel, static_cast<int> (ready.firstCount), ready.second, static_cast<int> (ready.secondCount));

        output_fifo.discard (wanted);
    }
}

template class Convolution_stage<fft::FFTProcessorVDSP>;
} // namespace vx::dsp
