#include "Zita_single_thread.h"

#include <algorithm>
#include <cstring>

// zita-convolver's public interface always hands every level after the first
// to a thread of its own (start_process). Its single-thread form, in which
// each level's cycle runs in the calling thread when it falls due, is only
// reachable through the processor's private state, so this one file opens it.
// Nothing else of the benchmark sees the library's header.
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

    // What start_process does, without starting the level threads: each
    // level's readout then computes its own cycle (Convlevel::readout).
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

    convolver->process (true);

    for (uint32_t c = 0; c < 2; ++c)
        std::memcpy (block.getWritePointer ((int)c), convolver->outdata (c), (size_t)blockSize * sizeof (float));
}

std::string Zita_single_thread::options()
{
    return "zita-convolver: OPT_FFTW_MEASURE | OPT_VECTOR_MODE, density 0 (library default, 1 / min (inputs, outputs)), "
           "quantum = smallest partition = block size (at least "
           + std::to_string ((int)Convproc::MINPART) + "), largest partition " + std::to_string ((int)Convproc::MAXPART)
           + ", every level in the calling thread";
}

std::string Zita_single_thread::levels() const
{
    std::string text;

    for (uint32_t k = 0; k < convolver->_nlevels; ++k)
        text += (text.empty() ? "" : " ") + std::to_string (convolver->_convlev[k]->_npar) + "x" + std::to_string (convolver->_convlev[k]->_parsize);

    return text;
}
