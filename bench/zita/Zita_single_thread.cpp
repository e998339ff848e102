#include "Zita_single_thread.h"

#include <algorithm>
#include <cstring>

// zita-convolver's public interface always hands every level after the first
// to a thread of its own (start_process), and its own fallback for a level
// without a thread runs the cycle before moving to the next output buffer,
// which brings that level's output one of its periods early. Running every
// level in the calling thread with the threads' timing needs the processor's
// and the levels' private state, so this one file opens it; nothing else of
// the benchmark sees the library's header.
#define private public
#include <zita-convolver.h>
#undef private

namespace
{
constexpr uint32_t zitaOptions = Convproc::OPT_FFTW_MEASURE | Convproc::OPT_VECTOR_MODE;
constexpr float defaultDensity = 0.0f; // the library takes 1 / min (inputs, outputs)
} // namespace

Zita_single_thread::Zita_single_thread (const juce::AudioBuffer<float>& response, int blockSizeToUse)
    : convolver (std::make_unique<Convproc>())
    , blockSize (blockSizeToUse)
{
    convolver->set_options (zitaOptions);
    const auto length = (uint32_t)response.getNumSamples();
    const auto smallestPartition = (uint32_t)std::max (blockSize, (int)Convproc::MINPART);
    convolver->configure (2, 2, length, (uint32_t)blockSize, smallestPartition, Convproc::MAXPART, defaultDensity);

    for (uint32_t c = 0; c < 2; ++c)
        convolver->impdata_create (c, c, 1, const_cast<float*> (response.getReadPointer ((int)c)), 0, (int32_t)length);

    // What start_process does, without starting the level threads.
    convolver->_latecnt = 0;
    convolver->_inpoffs = 0;
    convolver->_outoffs = 0;
    convolver->set_skipcnt (0);
    convolver->reset();
    convolver->_state = Convproc::ST_PROC;
}

// The library's own destructor stops the (idle) levels and frees them.
Zita_single_thread::~Zita_single_thread() = default;

void Zita_single_thread::process (juce::AudioBuffer<float>& block)
{
    for (uint32_t c = 0; c < 2; ++c)
        std::memcpy (convolver->inpdata (c), block.getReadPointer ((int)c), (size_t)blockSize * sizeof (float));

    run_cycle();

    for (uint32_t c = 0; c < 2; ++c)
        std::memcpy (block.getWritePointer ((int)c), convolver->outdata (c), (size_t)blockSize * sizeof (float));
}

void Zita_single_thread::run_cycle()
{
    // Convproc::process, with each later level's cycle run here at the moment
    // its thread would be woken: after the level has moved to its next output
    // buffer, so its output comes when a threaded run gives it. A first level
    // whose partition is the block size has no thread and no latency.
    auto& c = *convolver;
    c._inpoffs += c._quantum;

    if (c._inpoffs == c._inpsize)
        c._inpoffs = 0;

    c._outoffs += c._quantum;

    if (c._outoffs != c._minpart)
        return;

    c._outoffs = 0;

    for (uint32_t k = 0; k < c._nout; ++k)
        std::memset (c._outbuff[k], 0, c._minpart * sizeof (float));

    const auto nextOutputBuffer = [] (Convlevel& level)
    {
        if (++level._opind == 3)
            level._opind = 0;
    };

    for (uint32_t k = 0; k < c._nlevels; ++k)
    {
        auto& level = *c._convlev[k];
        level._outoffs += level._outsize;

        if (level._outoffs == level._parsize)
        {
            level._outoffs = 0;

            if (k == 0 && c._minpart == c._quantum)
            {
                level.process (false);
                nextOutputBuffer (level);
            }
            else
            {
                nextOutputBuffer (level);
                level.process (false);
            }
        }

        for (auto* node = level._out_list; node != nullptr; node = node->_next)
        {
            const auto* from = node->_buff[level._opind] + level._outoffs;
            auto* to = c._outbuff[node->_out];

            for (uint32_t i = 0; i < level._outsize; ++i)
                to[i] += from[i];
        }
    }
}

std::string Zita_single_thread::options()
{
    return "zita-convolver: OPT_FFTW_MEASURE | OPT_VECTOR_MODE, density 0 (library default, 1 / min (inputs, outputs)), "
           "quantum = smallest partition = block size (at least "
           + std::to_string ((int)Convproc::MINPART) + "), largest partition " + std::to_string ((int)Convproc::MAXPART)
           + ", every level computed in the calling thread when its thread would be woken";
}

std::string Zita_single_thread::levels() const
{
    std::string text;

    for (uint32_t k = 0; k < convolver->_nlevels; ++k)
        text += (text.empty() ? "" : " ") + std::to_string (convolver->_convlev[k]->_npar) + "x" + std::to_string (convolver->_convlev[k]->_parsize);

    return text;
}
