/*
 * Pins down how parameters look to a host and to a user: their text, value ranges, IDs, order and
 * defaults. The ParameterText and ParameterRange tests call the conversion functions directly,
 * while the ParameterSet tests build a processor with the full layout and go through the parameter
 * objects, which shows that the conversions are wired to the right parameters. The last tests
 * cover typed lookup by ID, including the failures that end the process. Expected values are kept
 * in tables of input and result.
 */
#include "NullProcessor.h"

#include <vx_dsp/vx_dsp.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct ParameterSet : ::testing::Test
{
    vx::test::NullProcessor host;
    // Registers the layout's parameters with host and keeps a reference to it, so host must be
    // declared first: it is then built before the state and destroyed after it. GoogleTest makes a
    // new fixture for each test, so no value carries over.
    juce::AudioProcessorValueTreeState state{ host, nullptr, "STATE", vx::dsp::createParameterLayout() };

    // getParameter returns null for an unknown ID, so pass only IDs that are in the layout.
    juce::RangedAudioParameter& parameter (const char* id) { return *state.getParameter (id); }
};
} // namespace

TEST (ParameterText, DecibelsAreCutToFourCharactersNotRounded)
{
    // The four characters include the sign and the point: -6.96 keeps "-6.9", and -12.34 keeps
    // "-12." and then loses the bare point. A value within a thousandth of a whole number, such as
    // -9.9996, still reads as that number. Silence starts at exactly -200, so -199.9996 is shown
    // as a number.
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "+0 dB" },
        { -0.04f, "-0 dB" },
        { -0.1f, "-0.1 dB" },
        { -1.5f, "-1.5 dB" },
        { -6.0206f, "-6 dB" },
        { -6.96f, "-6.9 dB" },
        { -9.9996f, "-10 dB" },
        { -12.34f, "-12 dB" },
        { -99.95f, "-99 dB" },
        { -123.4f, "-123 dB" },
        { -199.9996f, "-200 dB" },
        { -200.0f, "-oo dB" },
        { -350.0f, "-oo dB" },
        { 6.0f, "+6 dB" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (vx::dsp::decibelToText (value, 100), juce::String (text)) << "value " << value;
}

TEST (ParameterText, DecibelTextReadsNumbersAndOnlyTheExactWordsForSilence)
{
    // The words for silence are case-sensitive: "-OO" is not one of them and is read as a number.
    // Text without a number gives 0 dB, which is unity gain and not silence.
    const std::pair<const char*, float> cases[] = {
        { "-INF", -200.0f },
        { "-oo", -200.0f },
        { "-OO", 0.0f },
        { "-12.5 dB", -12.5f },
        { "  -3", -3.0f },
        { "loud", 0.0f },
        { "", 0.0f },
    };

    for (const auto& [text, value] : cases)
        EXPECT_EQ (vx::dsp::textToDecibel (text), value) << "text '" << text << "'";

    EXPECT_NE (vx::dsp::textToDecibel ("-Inf"), -200.0f);
}

TEST (ParameterText, PercentagesRoundHalvesToEven)
{
    // 0.125 and 0.375 are exact in binary, so they are true ties at 12.5 and 37.5 and go to the
    // even neighbours 12 and 38.
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "0%" },
        { 0.5f, "50%" },
        { 1.0f, "100%" },
        { 0.125f, "12%" },
        { 0.375f, "38%" },
        { 0.333f, "33%" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (vx::dsp::percentToText (value, 100), juce::String (text)) << "value " << value;

    // The percent sign is optional, and text without a number gives zero.
    EXPECT_FLOAT_EQ (vx::dsp::textToPercent ("25%"), 0.25f);
    EXPECT_FLOAT_EQ (vx::dsp::textToPercent ("25"), 0.25f);
    EXPECT_FLOAT_EQ (vx::dsp::textToPercent ("many"), 0.0f);
}

TEST (ParameterText, SwitchesReadYesOnTrueAndOneInAnyCase)
{
    // Surrounding blanks, tabs and line breaks are ignored, and whatever is not a known word for
    // yes counts as no, including "enabled" and empty text.
    const std::pair<const char*, bool> cases[] = {
        { "yes", true },
        { "On", true },
        { " TRUE ", true },
        { "1", true },
        { "\tyes\n", true },
        { "no", false },
        { "off", false },
        { "0", false },
        { "", false },
        { "enabled", false },
    };

    for (const auto& [text, value] : cases)
        EXPECT_EQ (vx::dsp::textToBool (text), value) << "text '" << text << "'";

    EXPECT_EQ (vx::dsp::boolToText (true, 1), "Yes");
    EXPECT_EQ (vx::dsp::boolToText (false, 1), "No");
}

TEST (ParameterRange, DecibelTravelPutsHalfTheAmplitudeAtMidTravel)
{
    const auto range = vx::dsp::getDecibelRange();

    // The skew is compared bit for bit, so even a last-digit change of the travel shows. memcpy
    // reads the bits of the float without breaking the aliasing rules.
    juce::uint32 skewBits = 0;
    std::memcpy (&skewBits, &range.skew, sizeof (skewBits));
    EXPECT_EQ (skewBits, 0x41B56B98u);

    // JUCE maps a position p to -200 + 200 * p^(1 / skew). Placing -6.0206 dB at 0.5 takes a skew
    // of ln 0.5 / ln (193.98 / 200), about 22.68; position 0.25 then gives 0.25^(1 / 22.68) =
    // 0.9407, which is -11.86 dB.
    const std::pair<float, float> points[] = { { 0.5f, -6.0206f }, { 0.1f, -19.31f }, { 0.25f, -11.86f }, { 0.75f, -2.52f }, { 0.9f, -0.93f }, { 0.0f, -200.0f } };
    for (const auto& [position, decibels] : points)
        EXPECT_NEAR (range.convertFrom0to1 (position), decibels, 0.005f) << "position " << position;
}

TEST_F (ParameterSet, HoldsSixParametersInHostOrderInOneGroup)
{
    const char* ids[] = { "VantorOn", "VantorFullWet", "VantorInput", "VantorReverb", "VantorOutput", "VantorSound" };
    const char* names[] = { "On", "FullWet", "Input", "Reverb", "Output", "Sound" };

    const auto& parameters = host.getParameters();
    // Stops here on a wrong count, because the loop indexes six entries.
    ASSERT_EQ (parameters.size(), 6);

    for (int i = 0; i < 6; ++i)
    {
        // The host's list holds base-class pointers without an ID, so each entry is cast to the
        // class that has one.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), ids[i]);
        EXPECT_EQ (withId->getName (100), names[i]);
        EXPECT_EQ (withId->getLabel(), "");
        EXPECT_EQ (withId->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
    }

    // false keeps the search to the top level, so the count is of direct subgroups only.
    const auto groups = host.getParameterTree().getSubgroups (false);
    ASSERT_EQ (groups.size(), 1);
    EXPECT_EQ (groups[0]->getID(), "Vantor");
    EXPECT_EQ (groups[0]->getName(), "Vantor");
    EXPECT_EQ (groups[0]->getSeparator(), " ");
    EXPECT_EQ (groups[0]->getParameters (false).size(), 6);
}

TEST_F (ParameterSet, FreshParametersShowTheirDefaults)
{
    const std::pair<const char*, const char*> cases[] = {
        { "VantorOn", "Yes" },
        { "VantorFullWet", "No" },
        { "VantorInput", "+0 dB" },
        { "VantorReverb", "50%" },
        { "VantorOutput", "+0 dB" },
        { "VantorSound", "HALL 1" },
    };

    // Reads the default through the parameter's own text conversion, so a wrong default and a
    // wrong formatter both show up here.
    for (const auto& [id, text] : cases)
        EXPECT_EQ (parameter (id).getCurrentValueAsText(), text) << id;
}

TEST_F (ParameterSet, InputReadsMinusSixAtMidTravelAndSilenceAtTheBottom)
{
    auto& input = parameter ("VantorInput");
    EXPECT_NEAR (input.convertFrom0to1 (0.5f), -6.0206f, 0.0005f);
    EXPECT_EQ (input.getText (0.5f, 100), "-6 dB");
    EXPECT_EQ (input.getText (0.0f, 100), "-oo dB");
}

TEST_F (ParameterSet, TextIsClampedIntoTheRange)
{
    auto& input = parameter ("VantorInput");
    // getValueForText returns a position from 0 to 1, which is converted back to decibels to show
    // the clamping: +6 ends at the top of the range, 0 dB, and -300 at the bottom, -200 dB.
    EXPECT_FLOAT_EQ (input.convertFrom0to1 (input.getValueForText ("+6")), 0.0f);
    EXPECT_FLOAT_EQ (input.convertFrom0to1 (input.getValueForText ("-300")), -200.0f);
    EXPECT_FLOAT_EQ (input.convertFrom0to1 (input.getValueForText ("-INF")), -200.0f);

    auto& reverb = parameter ("VantorReverb");
    EXPECT_FLOAT_EQ (reverb.convertFrom0to1 (reverb.getValueForText ("150%")), 1.0f);

    auto& on = parameter ("VantorOn");
    EXPECT_EQ (on.getValueForText (" TRUE "), 1.0f);
    EXPECT_EQ (on.getValueForText ("enabled"), 0.0f);
}

TEST_F (ParameterSet, SoundSelectsByExactName)
{
    auto& sound = parameter ("VantorSound");
    EXPECT_EQ (sound.convertFrom0to1 (sound.getValueForText ("ROOM")), 2.0f);
    // Names are matched with their case; an unknown one falls back to index 0, HALL 1.
    EXPECT_EQ (sound.convertFrom0to1 (sound.getValueForText ("room")), 0.0f);
    EXPECT_EQ (sound.convertFrom0to1 (sound.getValueForText ("PAN ECHO")), 11.0f);
    // getText takes a position from 0 to 1, so index 5 of 0 to 11 is first converted to 5 / 11.
    EXPECT_EQ (sound.getText (sound.convertTo0to1 (5.0f), 100), "REVERSE");
}

TEST_F (ParameterSet, LookupBindsEachParameterByItsType)
{
    // The declared type on the left selects the conversion, so the same lookup expression yields a
    // bool, float or choice parameter.
    juce::AudioParameterBool& on = vx::dsp::ParameterLookup (state, "VantorOn");
    juce::AudioParameterFloat& input = vx::dsp::ParameterLookup (state, "VantorInput");
    juce::AudioParameterChoice& sound = vx::dsp::ParameterLookup (state, "VantorSound");

    EXPECT_EQ (&on, state.getParameter ("VantorOn"));
    EXPECT_EQ (&input, state.getParameter ("VantorInput"));
    EXPECT_EQ (sound.choices.size(), 12);
}

TEST_F (ParameterSet, LookupOfAnUnknownIdOrAnotherTypeEndsTheProcess)
{
    // The last argument must match the text the dying process writes to stderr. The two patterns
    // tell the failures apart: the first for an ID that is not found, the second for a parameter
    // of another type.
    EXPECT_DEATH (
        {
            juce::AudioParameterBool& missing = vx::dsp::ParameterLookup (state, "VantorVolume");
            (void)missing;
        },
        "baseParameter");
    EXPECT_DEATH (
        {
            juce::AudioParameterChoice& wrong = vx::dsp::ParameterLookup (state, "VantorInput");
            (void)wrong;
        },
        "concreteParameter");
}
