#pragma once

namespace vx::dsp
{
/** The parameter IDs: the product prefix followed by the parameter's name. */
namespace parameterIds
{
inline constexpr const char* groupId = "Vantor";
inline constexpr const char* on = "VantorOn";
inline constexpr const char* fullWet = "VantorFullWet";
inline constexpr const char* input = "VantorInput";
inline constexpr const char* reverb = "VantorReverb";
inline constexpr const char* output = "VantorOutput";
inline constexpr const char* sound = "VantorSound";
} // namespace parameterIds

/** Finds a parameter of a parameter state by ID and hands it out as a reference
    of the type it is bound to, e.g.
        juce::AudioParameterBool& on = ParameterLookup (parameters, "VantorOn");
    An unknown ID or a parameter of another type is a failed check: the bindings
    are made once, in the processor's constructor, so a mismatch is a programming
    error that must not run on.
*/
class ParameterLookup
{
public:
    ParameterLookup (juce::AudioProcessorValueTreeState& stateToSearch, juce::String idToFind)
        : state (stateToSearch)
        , parameterId (std::move (idToFind))
    {
    }

    template <typename ParameterType>
    operator ParameterType&() const
    {
        auto* baseParameter = state.getParameter (parameterId);
        VX_ASSERT (baseParameter);
        auto* concreteParameter = dynamic_cast<ParameterType*> (baseParameter);
        VX_ASSERT (concreteParameter);
        return *concreteParameter;
    }

private:
    juce::AudioProcessorValueTreeState& state;
    juce::String parameterId;
};

/** The twelve programs in their index order. */
juce::StringArray getSoundNames();

/** The level travel of Input and Output: -200 .. 0 dB with a skew that puts
    -6.02 dB (half the amplitude) at mid travel. */
juce::NormalisableRange<float> getDecibelRange();

/** "Yes" or "No". The length limit is ignored. */
juce::String boolToText (bool value, int maximumLength);

/** "yes", "on", "true" or "1" in any letter case, with white space around it,
    is true; everything else is false. */
bool textToBool (const juce::String& text);

/** At most four characters (sign and point included) before " dB", cut off,
    never rounded; -200 dB and below reads "-oo dB". */
juce::String decibelToText (float valueInDecibels, int maximumLength);

/** "-INF" and "-oo" (exactly) are -200 dB; anything else is read as a number. */
float textToDecibel (const juce::String& text);

/** The amount as a whole percentage, halves rounded to even: 0.5 is "50%". */
juce::String percentToText (float value, int maximumLength);

/** "25%" and "25" both give 0.25. */
float textToPercent (const juce::String& text);

/** A switch with an empty label and the Yes/No text functions. */
std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::String& parameterId,
                                                             const juce::String& name,
                                                             bool defaultValue);

/** A level in dB on the decibel travel, default 0 dB. */
std::unique_ptr<juce::AudioParameterFloat> makeDecibelParameter (const juce::String& parameterId,
                                                                 const juce::String& name);

/** The six parameters in their host order (On, FullWet, Input, Reverb, Output,
    Sound), in the one group "Vantor". Message thread (processor construction). */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace vx::dsp
