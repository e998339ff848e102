/*
 * Pins down what a host sees of the processor besides its sound: identity, parameter order, buses,
 * initial state, MIDI handling, factory function and latency. GoogleTest builds a new fixture for
 * each test, so a change to the processor in one test does not reach the next. The current
 * juce::Logger is global to the process, though, so the test that gets one installed has to remove
 * it.
 */
#include <DSP/VantorPluginProcessor.h>

#include <gtest/gtest.h>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

class ProcessorBasics : public ::testing::Test
{
protected:
    // Declared before the processor so that JUCE is initialised before the processor is
    // constructed and shut down after it is destroyed.
    juce::ScopedJuceInitialiser_GUI framework;
    VantorAudioProcessor processor;
};

TEST_F (ProcessorBasics, AFreshProcessorIsTheVantorEffectWithOneUnnamedProgramNoMidiAndAnEditor)
{
    EXPECT_EQ (processor.getName(), "Vantor");
    EXPECT_EQ (processor.getTailLengthSeconds(), 3.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
}

TEST_F (ProcessorBasics, HostProgramCallsChangeNothing)
{
    processor.setCurrentProgram (5);
    processor.changeProgramName (0, "My sound");

    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
}

TEST_F (ProcessorBasics, TheSixParametersAreRegisteredInTheirOrder)
{
    const juce::StringArray expected{ "VantorOn", "VantorFullWet", "VantorInput", "VantorReverb", "VantorOutput", "VantorSound" };
    const auto& registered = processor.getParameters();

    // Stops on a count mismatch, because the loop would otherwise dereference a null pointer for
    // an index past the end.
    ASSERT_EQ (registered.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (registered[i])->paramID, expected[i]);
}

TEST_F (ProcessorBasics, OnlyStereoInWithStereoOutIsAccepted)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    const auto none = juce::AudioChannelSet::disabled();

    struct Case
    {
        juce::AudioChannelSet input, output;
        bool accepted;
    };

    const Case cases[] = {
        { stereo, stereo, true },
        { mono, stereo, false },
        { stereo, mono, false },
        { none, stereo, false },
        { mono, mono, false },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        Layout layout;
        // Even the disabled set takes up a bus entry, so each case has one bus per direction and
        // the channel sets alone decide the result.
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " in, " << c.output.getDescription() << " out";
    }
}

TEST_F (ProcessorBasics, TheDeclaredBusesAreStereoInputAndOutput)
{
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST_F (ProcessorBasics, TheStateHoldsAnEditorSizeOfMinusOneFromTheStart)
{
    const auto ui = processor.parameters.state.getChildWithName ("uiState");

    ASSERT_TRUE (ui.isValid());
    EXPECT_EQ (processor.parameters.state.getType().toString(), "STATE");
    // Checks the type first, since the cast below would also turn the text "-1" into -1.
    EXPECT_TRUE (ui["width"].isInt());
    EXPECT_EQ ((int)ui["width"], -1);
    EXPECT_EQ ((int)ui["height"], -1);
    // Adding the editor size at construction must not leave a step that the user could undo.
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (ProcessorBasics, ProcessingLeavesTheMidiBufferAsItWas)
{
    processor.prepareToPlay (48000.0, 64);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 40);
    // Copied beforehand, because processBlock gets the MIDI buffer by reference and could change
    // it.
    const juce::MidiBuffer before (midi);

    juce::AudioBuffer<float> audio (2, 64);
    audio.clear();
    processor.processBlock (audio, midi);

    // The loop tests just the first iterator for its end, so equal counts keep the second one in
    // range.
    ASSERT_EQ (midi.getNumEvents(), before.getNumEvents());
    for (auto a = midi.begin(), b = before.begin(); a != midi.end(); ++a, ++b)
    {
        EXPECT_EQ ((*a).samplePosition, (*b).samplePosition);
        EXPECT_EQ ((*a).getMessage().getDescription(), (*b).getMessage().getDescription());
    }
}

TEST_F (ProcessorBasics, TheEntryPointMakesAProcessorWithCrashReportingStarted)
{
    std::unique_ptr<juce::AudioProcessor> made (createPluginFilter());

    ASSERT_NE (dynamic_cast<VantorAudioProcessor*> (made.get()), nullptr);
    ASSERT_NE (Sentry::getInstance(), nullptr);
    EXPECT_EQ (juce::Logger::getCurrentLogger(), Sentry::getInstance()->logger.get());
    // JUCE does not own the current logger. Resetting it keeps later tests in this process from
    // logging through this one.
    juce::Logger::setCurrentLogger (nullptr);
}

TEST_F (ProcessorBasics, TheLatencyIsReportedBeforeTheFirstBlock)
{
    // No block is processed here, so the latency must be in place once prepareToPlay returns.
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 512);
}
} // namespace
