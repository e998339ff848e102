/*
 * Builds a parameter state for tests that bind controls without the real processor: six parameters
 * under "Vantor" IDs, and a "uiState" child for the window size.
 */
#include "TestProcessor.h"

namespace vantor::test
{
namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
{
    // The order matters, since a choice parameter stores an index: 0, the default below, is "HALL
    // 1" and 10 is "COSMIC".
    const juce::StringArray sounds{ "HALL 1", "HALL 2", "ROOM", "PLATE", "GATE", "REVERSE", "DELAY 1", "DELAY 2", "ECHO 1", "ECHO 2", "COSMIC", "PAN ECHO" };
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterBool> ("VantorOn", "On", true));
    layout.add (std::make_unique<juce::AudioParameterBool> ("VantorFullWet", "FullWet", false));
    layout.add (std::make_unique<juce::AudioParameterFloat> ("VantorInput", "Input", juce::NormalisableRange<float> (-200.0f, 0.0f), 0.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> ("VantorReverb", "Reverb", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
    layout.add (std::make_unique<juce::AudioParameterFloat> ("VantorOutput", "Output", juce::NormalisableRange<float> (-200.0f, 0.0f), 0.0f));
    layout.add (std::make_unique<juce::AudioParameterChoice> ("VantorSound", "Sound", sounds, 0));
    return layout;
}
} // namespace

TestProcessor::TestProcessor()
    : parameters (*this, nullptr, "STATE", makeLayout())
{
    // A width and height of -1 stand for no stored size, as in the real processor's fresh state.
    parameters.state.appendChild (juce::ValueTree ("uiState").setProperty ("width", -1, nullptr).setProperty ("height", -1, nullptr),
                                  nullptr);
}
} // namespace vantor::test
