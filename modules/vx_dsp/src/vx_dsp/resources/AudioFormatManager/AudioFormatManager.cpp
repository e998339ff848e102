/*
 * Builds the shared format list: registration order is probing order, and the false flag keeps the
 * enciphered format from becoming the default.
 */
#include "AudioFormatManager.h"

namespace vx::dsp
{
HYIRAudioFormat::HYIRAudioFormat()
    : DRMAudioFormat ("Halyard IR", ".hyir")
{
}

HYIRAudioFormat::~HYIRAudioFormat() = default;

JUCE_IMPLEMENT_SINGLETON (AudioFormatManager)

AudioFormatManager::AudioFormatManager()
{
    registerBasicFormats();
    registerFormat (new HYIRAudioFormat(), false);
}

AudioFormatManager::~AudioFormatManager()
{
    clearSingletonInstance();
}

} // namespace vx::dsp
