/*
 * Opens the plug-in's editor on a real processor and checks how its size and the "uiState" tree in
 * the processor's state follow each other, then its tooltips, parameter bindings and shared look
 * and feel. A size comes in as stored properties, a loaded state file or a constrained resize. It
 * is brought within 520 x 180 and 2080 x 720 at the ratio 1040 : 360, and the result is written
 * back to the state. A resize reaches the state at once, but a changed state reaches an open
 * editor through the message loop, so tests wait until both agree.
 */
#include <DSP/VantorPluginProcessor.h>
#include <UI/Misc/VantorPluginEditor.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
/** No look and feel of its own: the editor must install and remove the shared one. */
class EditorWindow : public ::testing::Test
{
protected:
    // Looked up on every call, since loading a state may put another tree in place of the one seen
    // before. Without such a child the result is an invalid tree, whose properties read as void.
    juce::ValueTree uiState() { return processor.parameters.state.getChildWithName ("uiState"); }

    /** A void value leaves the property out. */
    void storeSize (const juce::var& width, const juce::var& height)
    {
        for (const auto& [name, value] : { std::pair ("width", width), std::pair ("height", height) })
        {
            if (value.isVoid())
                uiState().removeProperty (name, nullptr);
            else
                uiState().setProperty (name, value, nullptr);
        }
    }

    /** What a state file holds: a fresh processor's state with that size, or
        with no "uiState" at all for void values. */
    static juce::MemoryBlock stateFileWithSize (const juce::var& width, const juce::var& height)
    {
        // A separate processor, so the one under test sees nothing of this state until load().
        VantorAudioProcessor saved;
        auto savedUiState = saved.parameters.state.getChildWithName ("uiState");
        if (width.isVoid())
            saved.parameters.state.removeChild (savedUiState, nullptr);
        else
            savedUiState.setProperty ("width", width, nullptr).setProperty ("height", height, nullptr);
        juce::MemoryBlock file;
        saved.getStateInformation (file);
        return file;
    }

    /** As the stand-alone wrapper loads a state file. */
    void load (const juce::MemoryBlock& file) { processor.setStateInformation (file.getData(), (int)file.getSize()); }

    // A missing property converts to 0, so a state without a size reads as (0, 0) and a fresh one
    // as (-1, -1); neither equals a size that a test waits for.
    juce::Point<int> storedSize() { return { (int)uiState()["width"], (int)uiState()["height"] }; }

    // Gives up after 400 turns of 5 ms, about two seconds. The condition is asked once more at the
    // end, so success on the last turn still counts.
    static bool runMessageLoopUntil (const std::function<bool()>& done)
    {
        for (int turn = 0; turn < 400 && ! done(); ++turn)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return done();
    }

    /** A few more turns, for notifications posted after a wait was over. */
    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }

    // Tells whether an editor has installed the shared look and feel, judged by the type of the
    // current default.
    static bool defaultIsAnalog()
    {
        return dynamic_cast<AnalogLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
    }

    // Declared before the processor, so the message manager exists before the processor is built
    // and until after it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    VantorAudioProcessor processor;
};

constexpr double designRatio = 1040.0 / 360.0;

/** Within the limits and at the design ratio, to the rounding of one pixel. */
void expectAllowedSize (juce::Point<int> size)
{
    EXPECT_GE (size.x, 520);
    EXPECT_LE (size.x, 2080);
    EXPECT_GE (size.y, 180);
    EXPECT_LE (size.y, 720);
    // Either side may have been derived from the other, so one match is enough. For example 1003 x
    // 347 passes by its height, as 1003 / 2.889 rounds to 347, although 347 * 2.889 rounds to
    // 1002.
    EXPECT_TRUE (size.x == juce::roundToInt (size.y * designRatio) || size.y == juce::roundToInt (size.x / designRatio))
        << size.x << " x " << size.y;
}

/** Every bounds a component is given, in order. */
class BoundsRecorder : private juce::ComponentListener
{
public:
    // Registers for the recorder's lifetime, so the component must outlive it. Callbacks come
    // during each change, so a wrong size held for a moment between two right ones is recorded
    // too.
    explicit BoundsRecorder (juce::Component& c)
        : component (c)
    {
        component.addComponentListener (this);
    }
    ~BoundsRecorder() override { component.removeComponentListener (this); }

    std::vector<juce::Rectangle<int>> seen;

private:
    // Both flags are ignored: a pure move is recorded as well as a resize.
    void componentMovedOrResized (juce::Component& c, bool, bool) override { seen.push_back (c.getBounds()); }

    juce::Component& component;
};
} // namespace

TEST_F (EditorWindow, AFreshStateOpensAtTheDesignSizeAndStoresIt)
{
    // The precondition of the test: a fresh processor holds no size.
    ASSERT_EQ (storedSize(), juce::Point<int> (-1, -1));
    VantorAudioProcessorEditor editor (processor);

    EXPECT_EQ (editor.getWidth(), 1040);
    EXPECT_EQ (editor.getHeight(), 360);
    // Opening alone writes the size back, with no turn of the message loop.
    EXPECT_EQ (storedSize(), juce::Point<int> (1040, 360));
    EXPECT_EQ (editor.getPanel().getBounds(), editor.getLocalBounds());
    EXPECT_TRUE (editor.isResizable());
    EXPECT_DOUBLE_EQ (editor.getConstrainer()->getFixedAspectRatio(), designRatio);
    EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 520);
    EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 180);
    EXPECT_EQ (editor.getConstrainer()->getMaximumWidth(), 2080);
    EXPECT_EQ (editor.getConstrainer()->getMaximumHeight(), 720);
}

TEST_F (EditorWindow, StoredSizesAreTakenOrBroughtWithinTheLimitsAtTheRatioAndWrittenBackAndWhatIsNoSizeCountsAsNone)
{
    struct Case
    {
        juce::var width, height;
        int expectedWidth, expectedHeight;
    };
    // The expected sizes follow from the limits and the ratio. 1040 x 720 keeps its width, and
    // 1040 / 2.889 gives a height of 360; 100000 x 5 is raised to the least height, 180, and 180 *
    // 2.889 gives a width of 520. A pair with one unusable half falls back to the design size as a
    // whole.
    const Case cases[] = {
        { -1, 540, 1040, 360 }, // half a stored pair is no stored size
        { 1560, -1, 1040, 360 },
        { 1560, 540, 1560, 540 }, // inside the limits at the ratio: as stored
        { 2080, 720, 2080, 720 },
        { 520, 180, 520, 180 },
        { 4000, 1500, 2080, 720 },    // too large
        { 100, 30, 520, 180 },        // too small
        { 1040, 720, 1040, 360 },     // off the ratio
        { 100000, 5, 520, 180 },      // far off the ratio: the width follows the height
        { "1560", "540", 1560, 540 }, // numbers kept as text, as they always were
        { 1560.0, 540.0, 1560, 540 },
        { 0, 0, 1040, 360 }, // not positive, not a number, past an int or missing: no stored size
        { 1560, -5000, 1040, 360 },
        { "abc", 540, 1040, 360 },
        { 1e300, 540, 1040, 360 },
        { std::numeric_limits<double>::infinity(), 540, 1040, 360 },
        { 1560, std::nan (""), 1040, 360 },
        { {}, 540, 1040, 360 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width.toString() + " x " + c.height.toString());
        // Stored while no editor is open, since the previous round's editor is gone by now; the
        // constructor alone has to deal with the value.
        storeSize (c.width, c.height);
        VantorAudioProcessorEditor editor (processor);

        EXPECT_EQ (editor.getWidth(), c.expectedWidth);
        EXPECT_EQ (editor.getHeight(), c.expectedHeight);
        EXPECT_EQ (storedSize(), juce::Point<int> (c.expectedWidth, c.expectedHeight));
    }
}

TEST_F (EditorWindow, ResizingKeepsTheLimitsAndTheRatioAndTheStateFollowsEveryStep)
{
    VantorAudioProcessorEditor editor (processor);

    // A host resize, and the corner grip's drags, go through the constrainer.
    for (auto wanted : { juce::Point<int> (1300, 450), { 3000, 900 }, { 300, 300 }, { 1800, 400 } })
    {
        SCOPED_TRACE (wanted.toString());
        // The wanted sizes are one at the ratio, one too large, one too small and one off the
        // ratio. The last three have no exact result here, only the rules that expectAllowedSize()
        // checks.
        editor.setBoundsConstrained ({ 0, 0, wanted.x, wanted.y });
        const juce::Point<int> size (editor.getWidth(), editor.getHeight());
        expectAllowedSize (size);
        // No loop turn in between: the state is written during the resize itself.
        EXPECT_EQ (storedSize(), size);
    }
}

TEST_F (EditorWindow, AChangedStoredSizeResizesTheOpenEditorOnTheMessageLoop)
{
    VantorAudioProcessorEditor editor (processor);
    storeSize (1560, 540);
    EXPECT_EQ (editor.getWidth(), 1040); // notifications are asynchronous
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return editor.getWidth() == 1560; }));
    EXPECT_EQ (editor.getHeight(), 540);

    // Too wide and too low at once. The wait is for any change from 1560, and the size that
    // results must be allowed and must have replaced the 5000 x 100 in the state.
    storeSize (5000, 100);
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return editor.getWidth() != 1560; }));
    expectAllowedSize ({ editor.getWidth(), editor.getHeight() });
    EXPECT_EQ (storedSize(), juce::Point<int> (editor.getWidth(), editor.getHeight()));
}

TEST_F (EditorWindow, TheSizeComesBackInANewEditorAndThroughSavedState)
{
    {
        // The inner scope closes this editor, so the next one can learn the size from the
        // processor's state alone.
        VantorAudioProcessorEditor editor (processor);
        editor.setBoundsConstrained ({ 0, 0, 1560, 540 });
    }
    EXPECT_EQ (VantorAudioProcessorEditor (processor).getWidth(), 1560);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // A second processor shares nothing with the first, so the size can reach its editor only
    // through the saved bytes.
    VantorAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int)saved.getSize());
    VantorAudioProcessorEditor editor (restored);
    EXPECT_EQ (editor.getWidth(), 1560);
    EXPECT_EQ (editor.getHeight(), 540);
}

TEST_F (EditorWindow, AStateLoadedWhileTheEditorIsOpenSetsItsSizeAndLaterResizesAreSaved)
{
    struct Case
    {
        const char* what;
        juce::var width, height; // void: the loaded state has no "uiState"
        int expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        { "a size at the ratio", 780, 270, 780, 270 },
        { "a size past the limits", 4000, 1500, 2080, 720 },
        { "no stored size", -1, -1, 1040, 360 },
        { "no uiState at all", {}, {}, 1040, 360 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = stateFileWithSize (c.width, c.height);

        VantorAudioProcessorEditor editor (processor);
        // The previous round left 1300 x 450 in the processor, so every case is brought to the
        // same start. For the last two cases this is also the expected size: there the wait hangs
        // on the state, where 1040 x 360 has to be written in place of the missing size.
        editor.setBoundsConstrained ({ 0, 0, 1040, 360 });
        load (file);
        const juce::Point<int> expected (c.expectedWidth, c.expectedHeight);
        EXPECT_TRUE (runMessageLoopUntil ([&]
                                          { return juce::Point<int> (editor.getWidth(), editor.getHeight()) == expected
                                                   && storedSize() == expected; }))
            << "editor " << editor.getWidth() << " x " << editor.getHeight() << ", state " << storedSize().toString();

        // The window resized afterwards: the next save holds that size.
        editor.setBoundsConstrained ({ 0, 0, 1300, 450 });
        // The saved bytes are read back as a tree, which shows that the resize reached the state
        // that gets saved and not a tree left over from before the load.
        juce::MemoryBlock next;
        processor.getStateInformation (next);
        const auto tree = juce::ValueTree::readFromData (next.getData(), next.getSize()).getChildWithName ("uiState");
        EXPECT_EQ ((int)tree["width"], 1300);
        EXPECT_EQ ((int)tree["height"], 450);
    }
}

TEST_F (EditorWindow, ItsOwnerIsToldWhenASizeFromTheStateChangedItsSizeAndNeverForResizesOfItsOwn)
{
    VantorAudioProcessorEditor editor (processor);
    editor.setBoundsConstrained ({ 0, 0, 1040, 360 });
    // One entry for each call, holding the editor's size at that moment, so both the number of
    // calls and their timing can be checked.
    std::vector<juce::Point<int>> told;
    editor.onStoredSizeApplied = [&]
    { told.push_back ({ editor.getWidth(), editor.getHeight() }); };

    struct Step
    {
        const char* what;
        enum
        {
            stateFile,
            storedSize,
            resize
        } how;
        int width, height;
        juce::Point<int> expected;
        bool tells;
    };
    // The steps run in order on one editor, and each starts from the size the last one left. The
    // second is silent because the first has already brought the editor to 780 x 270, and the last
    // tells because the resize before it left 1560 x 540.
    const Step steps[] = {
        { "a state file of another size", Step::stateFile, 780, 270, { 780, 270 }, true },
        { "a state file of the same size", Step::stateFile, 780, 270, { 780, 270 }, false },
        { "a state file past the limits", Step::stateFile, 4000, 1500, { 2080, 720 }, true },
        { "the host or the corner grip resizing", Step::resize, 1300, 450, { 1300, 450 }, false },
        { "another resize", Step::resize, 1560, 540, { 1560, 540 }, false },
        { "a size stored from outside", Step::storedSize, 1040, 360, { 1040, 360 }, true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Cleared before the step acts, so a call made while it acts counts as well.
        told.clear();
        if (step.how == Step::stateFile)
            load (stateFileWithSize (step.width, step.height));
        else if (step.how == Step::storedSize)
            storeSize (step.width, step.height);
        else
            editor.setBoundsConstrained ({ 0, 0, step.width, step.height });

        // Rebinding after a load, and the size values' notifications, a
        // resize's own write-back among them, come through the message loop.
        EXPECT_TRUE (runMessageLoopUntil ([&]
                                          { return juce::Point<int> (editor.getWidth(), editor.getHeight()) == step.expected
                                                   && storedSize() == step.expected; }));
        // The condition above may hold at once, as after a resize or a file of the same size.
        // Without these extra turns a late, unwanted call would go unseen.
        settle();

        // A telling step must give exactly one entry with the final size; a second call or one at
        // an intermediate size fails the comparison.
        if (step.tells)
            EXPECT_EQ (told, std::vector<juce::Point<int>>{ step.expected }) << "told " << told.size() << " times";
        else
            EXPECT_TRUE (told.empty()) << "told " << told.size() << " times";
    }
}

TEST_F (EditorWindow, UnderItsWindowsBannerTheEditorStaysWhereItWasPutAndGetsNoSizePastTheLimits)
{
    // The stand-alone window puts its editor 30 px down, under the banner
    // that says the input is muted, and follows the editor's size.
    const juce::Point<int> placed (0, 30);
    VantorAudioProcessorEditor editor (processor);
    juce::Component window;
    // Larger than the greatest editor size plus the 30 pixels above it, so the window leaves room
    // for every step.
    window.setSize (3000, 1000);
    window.addAndMakeVisible (editor);
    editor.setTopLeftPosition (placed);
    // Created after the editor is placed, so the move to (0, 30) is not among the recorded bounds.
    BoundsRecorder recorder (editor);

    struct Step
    {
        const char* what;
        bool isWindowResize; // or a state file loaded
        juce::var width, height;
        juce::Point<int> expected;
    };
    // Again each step starts from the last one's size. A width of 100000 cut to 16 bits would be
    // 34464, or -31072 when signed; the expected 520 x 180 comes from the full number. A size that
    // is no number leaves the open editor at 780 x 270, where a newly opened one would take 1040 x
    // 360.
    const Step steps[] = {
        { "a state past the limits", false, 4000, 1500, { 2080, 720 } },
        { "a state whose width wraps at 16 bits", false, 100000, 5, { 520, 180 } },
        { "a state at the ratio", false, 780, 270, { 780, 270 } },
        { "a state whose size is no number", false, "abc", "xyz", { 780, 270 } },
        { "the window resized", true, 1300, 450, { 1300, 450 } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        recorder.seen.clear();
        if (step.isWindowResize)
            editor.setBoundsConstrained ({ placed.x, placed.y, step.width, step.height }); // as the wrapper does
        else
            load (stateFileWithSize (step.width, step.height));

        EXPECT_TRUE (runMessageLoopUntil ([&]
                                          { return juce::Point<int> (editor.getWidth(), editor.getHeight()) == step.expected
                                                   && storedSize() == step.expected; }))
            << "editor " << editor.getWidth() << " x " << editor.getHeight() << ", state " << storedSize().toString();
        // Bounds set by late notifications are to be recorded before the check below.
        settle();

        EXPECT_EQ (editor.getPosition(), placed);
        // The final size is not enough: every bounds given on the way must keep the position and
        // stay within the limits and the ratio.
        for (const auto& bounds : recorder.seen)
        {
            SCOPED_TRACE ("the editor got " + bounds.toString());
            EXPECT_EQ (bounds.getPosition(), placed);
            expectAllowedSize ({ bounds.getWidth(), bounds.getHeight() });
        }
    }
}

TEST_F (EditorWindow, TheControlsTooltipsReadTheParametersNamesAndValues)
{
    VantorAudioProcessorEditor editor (processor);
    auto& panel = editor.getPanel();

    struct Case
    {
        juce::SettableTooltipClient& control;
        const char* tooltip;
    };
    // Each text is the parameter's name, " : " and its value as text, with units such as dB or %
    // where the parameter has them.
    const Case atDefaults[] = {
        { panel.getInputSlider(), "Input : +0 dB" },
        { panel.getReverbSlider(), "Reverb : 50%" },
        { panel.getOutputSlider(), "Output : +0 dB" },
        { panel.getOnButton(), "On : Yes" },
        { panel.getFullWetButton(), "FullWet : No" },
        { panel.getSoundSelector(), "Sound : HALL 1" },
    };
    // The tooltips are filled in through the message loop; the sound selector's stands as the sign
    // that the first round has arrived.
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return panel.getSoundSelector().getTooltip().isNotEmpty(); }));
    for (const auto& c : atDefaults)
        EXPECT_EQ (c.control.getTooltip(), c.tooltip);

    // Moved controls tell their new value on the next turn of the loop.
    panel.getReverbSlider().setValue (0.25, juce::sendNotificationSync);
    panel.getInputSlider().setValue (-6.0, juce::sendNotificationSync);
    panel.getFullWetButton().setToggleState (true, juce::sendNotificationSync);
    // The index counts from 0, so 10 is the eleventh sound. This control is changed last, and the
    // wait below is for its new text.
    panel.getSoundSelector().setSelectedItemIndex (10, juce::sendNotificationSync);
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return panel.getSoundSelector().getTooltip() == "Sound : COSMIC"; }));
    EXPECT_EQ (panel.getReverbSlider().getTooltip(), "Reverb : 25%");
    EXPECT_EQ (panel.getInputSlider().getTooltip(), "Input : -6 dB");
    EXPECT_EQ (panel.getFullWetButton().getTooltip(), "FullWet : Yes");
    // The program buttons belong to no single parameter value shown here, and their tooltips stay
    // empty.
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE (panel.getProgramButton (k).getTooltip().isEmpty());
}

TEST_F (EditorWindow, EditorsShareOneLookAndFeelThatIsTheDefaultUntilTheLastGoes)
{
    // The fixture installs no look and feel, so whatever is found after this line was put there by
    // an editor.
    ASSERT_FALSE (defaultIsAnalog());
    auto first = std::make_unique<VantorAudioProcessorEditor> (processor);
    ASSERT_TRUE (defaultIsAnalog());
    auto* shared = &juce::LookAndFeel::getDefaultLookAndFeel();

    // The second editor has its own processor, so the sharing is across plug-in instances and not
    // just within one.
    VantorAudioProcessor otherProcessor;
    auto second = std::make_unique<VantorAudioProcessorEditor> (otherProcessor);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    EXPECT_EQ (&first->getLookAndFeel(), shared);
    EXPECT_EQ (&second->getLookAndFeel(), shared);

    // The editor that installed the look and feel goes first: the default must survive while the
    // second is still open.
    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    second.reset();
    // With the last editor gone, the default is no longer the shared look and feel.
    EXPECT_FALSE (defaultIsAnalog());
}

TEST_F (EditorWindow, ThePanelsControlsAreBoundToTheProcessorsParameters)
{
    VantorAudioProcessorEditor editor (processor);
    auto& panel = editor.getPanel();

    panel.getReverbSlider().setValue (0.25, juce::sendNotificationSync);
    // Read straight after the synchronous change: the binding itself needs no turn of the message
    // loop, though the tooltip does.
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("VantorReverb")->load(), 0.25f);

    panel.getSoundSelector().setSelectedItemIndex (7, juce::sendNotificationSync);
    // The selector's index maps directly to the choice: counted from 0, 7 is "DELAY 2".
    EXPECT_EQ (processor.parameters.getParameter ("VantorSound")->getCurrentValueAsText(), "DELAY 2");

    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return panel.getReverbSlider().getTooltip().isNotEmpty(); }));
    // The expected start is taken from the parameter's own name, so this checks where the tooltip
    // gets its text and not a fixed wording.
    EXPECT_TRUE (panel.getReverbSlider().getTooltip().startsWith (processor.parameters.getParameter ("VantorReverb")->name + " : "));
}
