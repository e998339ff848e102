#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

/** The recipes of the twelve programs, in program order. Each renders a wet-only
    impulse response at 48 kHz: two channels (left to left, right to right), or
    four for a true-stereo response (left to left, left to right, right to left,
    right to right).
*/
struct ProgramRecipe
{
    juce::String name;
    std::function<juce::AudioBuffer<float>()> render;
};

std::vector<ProgramRecipe> getProgramRecipes();
