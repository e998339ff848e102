/*
 * Builds the parameter layout that the processor hands to its value tree state, together with the
 * functions that turn parameter values into display text and typed text back into values.
 * createParameterLayout() is the entry point; it makes the switches and levels through two small
 * factories, which attach the matching pair of text functions. Nothing here keeps state between
 * calls.
 */
#include "ParameterHelpers.h"

namespace vx::dsp
{
namespace
{
// The parameters keep their IDs for ever; the hint tells hosts that sort by
// version which release introduced them.
constexpr int parameterVersion = 1;

// Shared by the range, the display and the parser, so that the bottom of the travel and the "-oo"
// text stay at the same level.
constexpr float silenceDecibels = -200.0f;

// Single-precision bits 0x41B56B98: puts p = 0.5 at -6.0206 dB.
constexpr float decibelSkew = 22.677536f;

juce::ParameterID makeId (const juce::String& parameterId)
{
    return { parameterId, parameterVersion };
}
} // namespace

juce::StringArray getSoundNames()
{
    // A program's position is its parameter value, so reordering or inserting names changes what a
    // stored index selects.
    return { "HALL 1", "HALL 2", "ROOM", "PLATE", "GATE", "REVERSE", "DELAY 1", "DELAY 2", "ECHO 1", "ECHO 2", "COSMIC", "PAN ECHO" };
}

juce::NormalisableRange<float> getDecibelRange()
{
    // The zero interval means no snapping. With the skew, position p maps to -200 + 200 * p^(1 /
    // 22.677536); p = 0.5 gives about -200 + 193.98 = -6.02 dB.
    return { silenceDecibels, 0.0f, 0.0f, decibelSkew, false };
}

juce::String boolToText (bool value, int)
{
    return value ? "Yes" : "No";
}

bool textToBool (const juce::String& text)
{
    const auto word = text.trim();

    for (auto* yes : { "yes", "on", "true", "1" })
        if (word.equalsIgnoreCase (yes))
            return true;

    return false;
}

juce::String decibelToText (float valueInDecibels, int)
{
    if (valueInDecibels <= silenceDecibels)
        return "-oo dB";

    const juce::String fixed (valueInDecibels, 3);
    // The minus is stripped and the sign written anew, so zero and positive levels get a plus and
    // the sign always takes up one character.
    const auto signedText = juce::String (valueInDecibels < 0.0f ? "-" : "+")
                            + fixed.trimCharactersAtStart ("-");

    const auto integerPart = signedText.upToFirstOccurrenceOf (".", false, false);
    const auto fraction = fixed.fromFirstOccurrenceOf (".", true, false);
    // The sign and integer digits use up the four characters first. For -6.5 the integer part "-6"
    // leaves two, giving "-6.5"; for -12.345 the part "-12" leaves one, only the point, which is
    // then trimmed to "-12"; "-100" leaves none.
    const auto fractionToKeep = integerPart.length() >= 4 ? 0 : 4 - integerPart.length();

    auto text = (integerPart + fraction.substring (0, fractionToKeep)).trimCharactersAtEnd (".");

    // A zero decimal carries nothing and goes too: -3 arrives here as "-3.0" and reads "-3 dB",
    // and 0 reads "+0 dB".
    if (text.endsWith (".00"))
        text = text.dropLastCharacters (3);
    else if (text.endsWith (".0"))
        text = text.dropLastCharacters (2);

    return text + " dB";
}

float textToDecibel (const juce::String& text)
{
    if (text == "-INF" || text == "-oo")
        return silenceDecibels;

    // Reads the leading number and ignores what follows, so "-6.5 dB" gives -6.5.
    return text.getFloatValue();
}

juce::String percentToText (float value, int)
{
    // nearbyint rounds in the current mode, which is to nearest with halves to even.
    const float percent = value * 100.0f;
    // Halves go to the even neighbour: 0.125 is 12.5 and shows "12%", 0.375 is 37.5 and shows
    // "38%".
    return juce::String (static_cast<int> (std::nearbyint (percent))) + "%";
}

float textToPercent (const juce::String& text)
{
    // The result is not limited here: "150" gives 1.5.
    return text.getFloatValue() / 100.0f;
}

std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::String& parameterId,
                                                             const juce::String& name,
                                                             bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (
        makeId (parameterId),
        name,
        defaultValue,
        juce::AudioParameterBoolAttributes()
            .withLabel ({})
            .withCategory (juce::AudioProcessorParameter::genericParameter)
            .withStringFromValueFunction (boolToText)
            .withValueFromStringFunction (textToBool));
}

std::unique_ptr<juce::AudioParameterFloat> makeDecibelParameter (const juce::String& parameterId,
                                                                 const juce::String& name)
{
    // The label stays empty because decibelToText() already writes the unit. The default of 0 dB
    // is the top of the range.
    return std::make_unique<juce::AudioParameterFloat> (
        makeId (parameterId),
        name,
        getDecibelRange(),
        0.0f,
        juce::AudioParameterFloatAttributes()
            .withLabel ({})
            .withCategory (juce::AudioProcessorParameter::genericParameter)
            .withStringFromValueFunction (decibelToText)
            .withValueFromStringFunction (textToDecibel));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    auto reverb = std::make_unique<juce::AudioParameterFloat> (
        makeId (parameterIds::reverb),
        "Reverb",
        juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f),
        0.5f,
        juce::AudioParameterFloatAttributes()
            .withLabel ({})
            .withCategory (juce::AudioProcessorParameter::genericParameter)
            .withStringFromValueFunction (percentToText)
            .withValueFromStringFunction (textToPercent));

    // Default index 0 selects the first name, "HALL 1".
    auto sound = std::make_unique<juce::AudioParameterChoice> (
        makeId (parameterIds::sound),
        "Sound",
        getSoundNames(),
        0,
        juce::AudioParameterChoiceAttributes().withLabel ({}).withCategory (
            juce::AudioProcessorParameter::genericParameter));

    // The group takes ownership of its parameters: reverb and sound are null after the moves. The
    // order of the arguments is the order in the group.
    auto group = std::make_unique<juce::AudioProcessorParameterGroup> (
        parameterIds::groupId,
        parameterIds::groupId,
        " ",
        makeBoolParameter (parameterIds::on, "On", true),
        makeBoolParameter (parameterIds::fullWet, "FullWet", false),
        makeDecibelParameter (parameterIds::input, "Input"),
        std::move (reverb),
        makeDecibelParameter (parameterIds::output, "Output"),
        std::move (sound));

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::move (group));
    return layout;
}

} // namespace vx::dsp
