/*
 * Drives the whole front panel headless, bound to a test processor's parameters and built on a
 * real effect, and checks its controls, lamps, layout and drawn pixels. Input goes in as clicks,
 * selector changes, parameter changes or audio blocks; results are read from component state or
 * from rendered images. Everything runs on one thread, so clicks, timer ticks and fades advance
 * only while a test turns the message loop. Most tests call bind() first, since the panel's
 * controls reach the parameters only through the attachment holder.
 */
#include "TestProcessor.h"
#include "UiTestSupport.h"

#include <UI/Misc/AttachmentHolder.h>
#include <UI/Misc/CorvelEditor.h>
#include <vx_dsp/vx_dsp.h>

using vantor::test::GuiTest;
using vantor::test::TestProcessor;

namespace
{
class Panel : public GuiTest
{
protected:
    // This is the artwork's design size; the pixel bounds and bands expected below hold for it
    // unless a test resizes the panel.
    Panel() { panel.setSize (1040, 360); }

    // Waits for the "FullWet : " prefix, not just for any tooltip, because that button already
    // carries an explanation before binding. A failed ASSERT here leaves only this helper; the
    // calling test runs on.
    void bind()
    {
        holder.makeAttachment (&panel);
        ASSERT_TRUE (runMessageLoopUntil ([this]
                                          { return panel.getFullWetButton().getTooltip().startsWith ("FullWet : "); }));
    }

    // Takes the button's number from 1 to 6, while getProgramButton counts from 0. It waits for
    // the selection to change, so it suits only presses that do change it; pressing the lit button
    // qualifies, as that switches rows.
    void press (int k)
    {
        // Clicks and the selector's notification arrive through the message loop.
        const auto before = selected();
        panel.getProgramButton (k - 1).triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return selected() != before; }));
        // Lets notifications that follow the change of the selector's text arrive before the
        // caller looks at lamps or parameters.
        runMessageLoopFor (20);
    }

    juce::String selected() const { return panel.getSoundSelector().getText(); }

    // True as soon as the "on" picture is visible, even part of the way through its fade;
    // ClipLamp::fullyLit also asks for full opacity.
    static bool lit (SVGLed& lamp) { return lamp.getOn()->isVisible(); }

    /** Where a component of the artwork lies on the panel. */
    juce::Rectangle<int> onPanel (juce::Component& c) const
    {
        // getBounds() is relative to the component's parent, so the conversion starts from the
        // parent, not from the component itself.
        return panel.getLocalArea (c.getParentComponent(), c.getBounds());
    }

    /** The panel as the window shows it, on the editor's black. */
    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (snapshot (panel), 0, 0);
        return image;
    }

    // The panel is declared after the holder and destroyed first, so the attachments have to end
    // here, while its controls still exist.
    ~Panel() override { holder.clear(); }

    // Declared before the panel that is built on it, so it outlives the panel.
    vx::dsp::Corvel<float> effect;
    TestProcessor processor;
    AttachmentHolder holder{ processor.parameters };
    CorvelEditor panel{ "Vantor", effect };
};

// Takes the normalised value from 0 to 1, not the parameter's own range; for the power switch 0 is
// off and 1 is on.
void setParameter (TestProcessor& p, const char* id, float normalised)
{
    p.parameters.getParameter (id)->setValueNotifyingHost (normalised);
}

/** The share of an area's pixels that are bright red, as a lit lamp is. */
double brightRedShare (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Red must be strong and also lead green: (223, 20, 59) counts, while white fails
            // because 255 is not above 255 + 60. Blue is not looked at.
            if (p.getRed() > 170 && p.getRed() > p.getGreen() + 60)
                ++n;
        }
    // The area's size is the divisor, so the area must not be empty.
    return (double)n / (area.getWidth() * area.getHeight());
}

/** Mean difference of the colour channels of two areas of the same size. */
double meanDifference (const juce::Image& a, juce::Rectangle<int> areaA, const juce::Image& b, juce::Rectangle<int> areaB)
{
    // Pixels are paired by their offset from each area's corner, so the areas may lie in different
    // places and images. The size is taken from areaA alone. If red differs by 30 in each pixel
    // and the other channels agree, the result is 30 / 3 = 10.
    double sum = 0.0;
    for (int y = 0; y < areaA.getHeight(); ++y)
        for (int x = 0; x < areaA.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (areaA.getX() + x, areaA.getY() + y);
            const auto q = b.getPixelAt (areaB.getX() + x, areaB.getY() + y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                   + std::abs (p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * areaA.getWidth() * areaA.getHeight());
}

/** Mean brightness (0 ... 255) of an area. */
double meanLevel (const juce::Image& image, juce::Rectangle<int> area)
{
    // Brightness is the largest of the three channels, so pure red counts as 255, the same as
    // white.
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getBrightness() * 255.0;
    return sum / (area.getWidth() * area.getHeight());
}
} // namespace

// Attachments are found by component name, so these names are a contract: renaming a bound control
// would cut it off from its parameter.
TEST_F (Panel, BoundControlsCarryTheParameterIdsAndProgramButtonsKeepTheirNames)
{
    EXPECT_EQ (panel.getName(), "Vantor");
    EXPECT_EQ (panel.getInputSlider().getName(), "VantorInput");
    EXPECT_EQ (panel.getReverbSlider().getName(), "VantorReverb");
    EXPECT_EQ (panel.getOutputSlider().getName(), "VantorOutput");
    EXPECT_EQ (panel.getOnButton().getName(), "VantorOn");
    EXPECT_EQ (panel.getFullWetButton().getName(), "VantorFullWet");
    EXPECT_EQ (panel.getSoundSelector().getName(), "VantorSound");
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (panel.getProgramButton (k).getName(), "@irBtn" + juce::String (k + 1));

    // From y = -30 with a height of 20 the selector ends at -10, wholly above the panel's top
    // edge: it holds the selection without being seen.
    EXPECT_EQ (panel.getSoundSelector().getBounds(), juce::Rectangle<int> (0, -30, 150, 20));
    EXPECT_FALSE (findChildByName (&panel.getArtwork(), "Info")->isVisible());
    EXPECT_FALSE (findChildByName (&panel.getArtwork(), "INFO")->isVisible());
}

TEST_F (Panel, ProgramButtonsKeepTheRowAndPressingTheLitButtonAgainSwitchesRows)
{
    bind();
    struct Step
    {
        int button;
        const char* expected;
    };
    // Button k stands for the list indices 2(k - 1) and 2(k - 1) + 1, the even one in the top row
    // and the odd one in the bottom row. From PLATE (3, bottom) button 4 gives 2 x 3 + 1 = 7,
    // DELAY 2, and button 1 then gives 1, HALL 2. Button 6 gives 11, PAN ECHO; pressed again while
    // lit, it changes to the top row and gives 10, COSMIC.
    const Step steps[] = {
        { 1, "HALL 2" },
        { 1, "HALL 1" },
        { 2, "ROOM" },
        { 2, "PLATE" },
        { 4, "DELAY 2" },
        { 1, "HALL 2" },
        { 6, "PAN ECHO" },
        { 6, "COSMIC" },
        { 3, "GATE" },
        { 5, "ECHO 1" },
    };

    // The first press below relies on this start: button 1 is already lit, so it switches rows.
    EXPECT_EQ (selected(), "HALL 1");
    for (const auto& step : steps)
    {
        press (step.button);
        EXPECT_EQ (selected(), step.expected) << "after button " << step.button;
    }
    // The selection reaches the parameter through its attachment.
    EXPECT_TRUE (runMessageLoopUntil (
        [&]
        { return processor.parameters.getParameter ("VantorSound")->getCurrentValueAsText() == "ECHO 1"; }));
}

TEST_F (Panel, LampsShowThePairAndTheRowOfTheProgramWhilePowered)
{
    bind();
    // Index 10 is pair 10 / 2 = 5 and even, hence lamp 5 and the top row. The synchronous
    // notification updates the lamps within the call, so no turn of the loop is needed before they
    // are read.
    panel.getSoundSelector().setSelectedItemIndex (10, juce::sendNotificationSync); // COSMIC

    for (int n = 0; n < 6; ++n)
        EXPECT_EQ (lit (panel.getProgramLed (n)), n == 5) << "lamp " << n;
    EXPECT_TRUE (lit (panel.getTopRowLed()));
    EXPECT_FALSE (lit (panel.getBottomRowLed()));

    // Index 3 is pair 3 / 2 = 1 and odd, hence lamp 1 and the bottom row.
    panel.getSoundSelector().setSelectedItemIndex (3, juce::sendNotificationSync); // PLATE
    EXPECT_TRUE (lit (panel.getProgramLed (1)));
    EXPECT_FALSE (lit (panel.getProgramLed (5)));
    EXPECT_TRUE (lit (panel.getBottomRowLed()));
    EXPECT_FALSE (lit (panel.getTopRowLed()));
}

TEST_F (Panel, PowerOffDarkensTheLampsAndDisablesEverythingButFullWet)
{
    bind();
    // Index 6 lights lamp 3 in the top row. As this is not the program the panel starts with,
    // finding lamp 3 lit again at the end shows that the selection outlived the power-off.
    panel.getSoundSelector().setSelectedItemIndex (6, juce::sendNotificationSync); // DELAY 1
    ASSERT_TRUE (panel.getOnButton().getToggleState());

    panel.getOnButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return ! panel.getOnButton().getToggleState(); }));
    EXPECT_FALSE (processor.parameters.getParameter ("VantorOn")->getValue() > 0.5f);
    for (int n = 0; n < 6; ++n)
        EXPECT_FALSE (lit (panel.getProgramLed (n)));
    EXPECT_FALSE (lit (panel.getTopRowLed()));
    EXPECT_FALSE (lit (panel.getInputClipLed()));
    EXPECT_FALSE (panel.getInputSlider().isEnabled());
    EXPECT_FALSE (panel.getOutputSlider().isEnabled());
    for (int k = 0; k < 6; ++k)
        EXPECT_FALSE (panel.getProgramButton (k).isEnabled());
    EXPECT_TRUE (panel.getFullWetButton().isEnabled());

    // Power comes back through the parameter instead of a click, which covers the other direction
    // of the attachment.
    setParameter (processor, "VantorOn", 1.0f);
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return panel.getOnButton().getToggleState(); }));
    EXPECT_TRUE (panel.getReverbSlider().isEnabled());
    EXPECT_TRUE (lit (panel.getProgramLed (3)));
    EXPECT_TRUE (lit (panel.getTopRowLed()));
}

TEST_F (Panel, APanelOpenedWithThePowerOffKeepsItsLampsDarkAndControlsEnabled)
{
    // Set before bind(), so the switch takes its off state from the attachment and is not clicked.
    // Unlike a click, this leaves the Input slider enabled.
    setParameter (processor, "VantorOn", 0.0f);
    bind();
    for (int n = 0; n < 6; ++n)
        EXPECT_FALSE (lit (panel.getProgramLed (n)));
    EXPECT_TRUE (panel.getInputSlider().isEnabled());
}

/** A panel on a running effect: blocks of a given peak go through the effect
    on this thread, between slices of the message loop, as the audio thread
    would run them beside the panel's timer. */
class ClipLamp : public Panel
{
protected:
    ClipLamp()
    {
        // The effect is prepared for the block that runBlock feeds it, 64 samples in 2 channels,
        // before the first block runs.
        effect.prepare ({ 48000.0, (juce::uint32)block.getNumSamples(), 2 });
        bind();
    }

    // Runs one block of constant level, 1.5 being above full scale and 0.25 well below it. The
    // block is refilled on each call because the effect writes its output over the input.
    void runBlock (bool clipping)
    {
        // 64 samples at 48 kHz: 1.3 ms, far shorter than a timer tick.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), clipping ? 1.5f : 0.25f, block.getNumSamples());
        juce::dsp::AudioBlock<float> audio (block);
        effect.process (juce::dsp::ProcessContextReplacing<float> (audio));
    }

    /** Blocks of one kind, one every 5 ms of the message loop. */
    void keepRunning (bool clipping, int milliseconds)
    {
        // The count advances in steps of 5, so 50 ms means ten blocks, and a duration of 1 ms
        // still runs exactly one block.
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 5)
        {
            runBlock (clipping);
            runMessageLoopFor (5);
        }
    }

    bool fullyLit() { return lit (panel.getInputClipLed()) && panel.getInputClipLed().getOn()->getAlpha() == 1.0f; }

    /** The millisecond counter when the lamp is seen to turn lit or dark,
        polled every millisecond; -1 after two seconds without. */
    double whenTheLampTurns (bool toLit)
    {
        // No blocks are run while polling, so the effect stays as the last block left it. If the
        // lamp already has the wanted state, the current time is returned at once.
        const auto end = juce::Time::getMillisecondCounterHiRes() + 2000.0;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            if (lit (panel.getInputClipLed()) == toLit)
                return juce::Time::getMillisecondCounterHiRes();
            runMessageLoopFor (1);
        }
        return -1.0;
    }

    juce::AudioBuffer<float> block{ 2, 64 };
};

TEST_F (ClipLamp, OneClippingBlockAmongCleanOnesLightsTheLampFullyAndHoldsItForThreeHundredMilliseconds)
{
    // Clean blocks come first, so that the lamp is known to be dark and the clipping block is a
    // fresh onset.
    keepRunning (false, 100);
    ASSERT_FALSE (lit (panel.getInputClipLed()));

    // The loop is not turned between these two blocks, so the panel's timer gets no chance to look
    // while the clip is the latest block.
    runBlock (true);
    runBlock (false); // the clip is over before the panel looks
    const auto litAt = whenTheLampTurns (true);
    ASSERT_GE (litAt, 0.0) << "a clip of one block was missed";
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return fullyLit(); },
                                      1000))
        << "lit, but never fully";

    // Ten ticks of 33 ms after the tick that saw the clip. Timer ticks come
    // late on a busy machine, never early: the margins are wide above, a
    // tick's rounding below.
    const auto darkAt = whenTheLampTurns (false);
    ASSERT_GE (darkAt, 0.0) << "the hold never ended";
    // Ten ticks of 33 ms make 330 ms, which leaves 50 ms below for rounding and for the moment the
    // lamp was first seen lit.
    EXPECT_GE (darkAt - litAt, 280.0);
    EXPECT_LE (darkAt - litAt, 1000.0);
}

enum class Step
{
    programChange,
    powerOff,
    powerOffWithALateOnset, // the audio thread runs on a little before it sees the switch
    powerOn
};

// One parameterised case: the steps are taken in order, and the name serves both the failure
// messages and the generated test name.
struct StepsCase
{
    const char* name;
    std::vector<Step> steps;
};

// googletest finds this function through the type's namespace and prints the case by name instead
// of as raw bytes.
void PrintTo (const StepsCase& c, std::ostream* os)
{
    *os << c.name;
}

// Takes the steps of a case while clipping goes on. The panel is operated by real clicks, and the
// effect's own switch is set separately, which makes it possible to run blocks between the two.
class ClipLampAfterRefreshes : public ClipLamp, public ::testing::WithParamInterface<StepsCase>
{
protected:
    void take (Step step)
    {
        if (step == Step::programChange)
        {
            // Starting from 3, successive changes press 3, 4, 5 and so on, with 6 wrapping round
            // to 1. Each press therefore moves to another button and does not merely switch rows
            // on the lit one.
            press (nextButton);
            nextButton = nextButton % 6 + 1;
            return;
        }

        const bool on = step == Step::powerOn;
        // A click toggles, so a step must ask for the opposite of the present state. A powerOn
        // while the power is on would switch it off and wait in vain.
        panel.getOnButton().triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return panel.getOnButton().getToggleState() == on; }));
        if (step == Step::powerOffWithALateOnset)
        {
            // The effect is still on here although the button is already off. The clean block ends
            // the running clip and the next one starts a new clip, which the dark panel must not
            // show.
            runBlock (false);
            runBlock (true);
        }
        // The effect follows only now, after the button has changed, in the order in which an
        // audio thread would notice the switch.
        effect.state->on = on;
    }

    int nextButton = 3;
};

TEST_P (ClipLampAfterRefreshes, ClippingThatGoesOnKeepsTheLampDarkUntilItStopsAndStartsAgain)
{
    // Ten clipping blocks without a gap: the lamp lights for this onset, and the same clipping
    // then carries on through the steps.
    keepRunning (true, 50);
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return fullyLit(); },
                                      1000));

    for (const auto step : GetParam().steps)
    {
        take (step);
        // Checked before the loop turns again, so the step itself has to darken the lamp rather
        // than a later timer tick.
        EXPECT_FALSE (lit (panel.getInputClipLed()));

        // Clipping goes on; switched off, the effect passes the blocks
        // through and its flag stays as it was.
        for (int elapsed = 0; elapsed < 400; elapsed += 50)
        {
            // Eight slices of 50 ms span about twelve timer ticks; checking after each slice tells
            // when a lamp that came on by mistake did so.
            keepRunning (true, 50);
            ASSERT_FALSE (lit (panel.getInputClipLed())) << "lit by clipping that never stopped, " << elapsed + 50 << " ms on";
        }
    }

    // Cases that end switched off are powered on first, since the final check needs an effect that
    // is running. The clipping is still the old one, so power alone must not light the lamp.
    if (! effect.state->on)
    {
        take (Step::powerOn);
        keepRunning (true, 200);
        ASSERT_FALSE (lit (panel.getInputClipLed())) << "lit by clipping that never stopped";
    }

    // A gap shorter than a tick still counts as clipping that stopped.
    runBlock (false);
    // Just one clipping block follows the gap, and none run while the lamp is awaited, so a single
    // short onset has to be enough to light it fully.
    keepRunning (true, 1);
    EXPECT_TRUE (runMessageLoopUntil ([&]
                                      { return fullyLit(); },
                                      1000));
}

INSTANTIATE_TEST_SUITE_P (ProgramChangesAndPowerClicks,
                          ClipLampAfterRefreshes,
                          ::testing::Values (StepsCase{ "one program change", { Step::programChange } },
                                             StepsCase{ "two program changes", { Step::programChange, Step::programChange } },
                                             StepsCase{ "three program changes", { Step::programChange, Step::programChange, Step::programChange } },
                                             StepsCase{ "power off", { Step::powerOff } },
                                             StepsCase{ "a program change, then power off", { Step::programChange, Step::powerOff } },
                                             StepsCase{ "a program change, power off and on", { Step::programChange, Step::powerOff, Step::powerOn } },
                                             StepsCase{ "power off with an onset before the effect sees it", { Step::powerOffWithALateOnset } }),
                          [] (const auto& info)
                          {
                              // Test names may hold only letters, digits and underscores, and must
                              // differ within the suite. "power off, then on" would become
                              // "power_off_then_on"; digits and capitals are dropped too, so cases
                              // must not differ by those alone.
                              auto name = juce::String (info.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz ");
                              return name.replaceCharacter (' ', '_').toStdString();
                          });

TEST_F (Panel, TheArtworkFillsThePanelAtItsRatioAndTheLinkCoversTheTopLeftCorner)
{
    // The link scales with the panel's width and height separately: at 700 x 180 it is 166 x 700 /
    // 1040 = 111.7, rounded to 112, by 58 x 180 / 360 = 29.
    EXPECT_EQ (panel.getWebLink().getBounds(), juce::Rectangle<int> (0, 0, 166, 58));
    EXPECT_EQ (panel.getArtwork().getTransform(), juce::AffineTransform::scale (2.0f));

    panel.setSize (700, 180);
    EXPECT_EQ (panel.getWebLink().getBounds(), juce::Rectangle<int> (0, 0, 112, 29));
    // The artwork keeps its ratio and is centred. It is 520 x 180 unscaled, so here the height
    // limits the scale to 1 and the spare 700 - 520 = 180 pixels leave 90 on each side.
    EXPECT_EQ (panel.getArtwork().getTransform(), juce::AffineTransform::translation (90.0f, 0.0f));
}

TEST_F (Panel, TheLogoLinksToTheAddressSetInTheBuild)
{
    const juce::String address (VANTOR_WEBSITE_URL_FOR_TESTS);
    EXPECT_EQ (panel.getWebLink().getURL().toString (false), address);
    EXPECT_EQ (panel.getWebLink().getTooltip(), address);
    // A build without an address hides the link, so the test holds for both kinds of build.
    EXPECT_EQ (panel.getWebLink().isVisible(), address.isNotEmpty());
}

// Builds its own panels with the address as an argument, so both cases are covered whatever
// address the build has.
TEST_F (GuiTest, TheLogoIsALinkWithAnAddressAndPlainPanelWithout)
{
    struct Case
    {
        const char* address;
        bool isLink;
    };
    const Case cases[] = {
        { "https://vantor.example/", true },
        { "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("address '") + c.address + "'");
        vx::dsp::Corvel<float> effect;
        CorvelEditor panel ("Vantor", effect, c.address);
        panel.setBounds (0, 0, 1040, 360);
        // getComponentAt passes over invisible components, the panel itself included, so without
        // this the lookup would find nothing.
        panel.setVisible (true);
        auto& link = panel.getWebLink();

        // What the mouse finds over the logo decides the cursor, the tooltip and the click.
        auto* underMouse = panel.getComponentAt (juce::Point<int> (80, 29));
        ASSERT_NE (underMouse, nullptr);
        // What lies under the mouse without a link need not offer tooltips at all; that counts as
        // an empty tooltip and matches the empty address.
        auto* tooltipClient = dynamic_cast<juce::TooltipClient*> (underMouse);
        const auto tooltip = tooltipClient != nullptr ? tooltipClient->getTooltip() : juce::String();

        EXPECT_EQ (underMouse == &link, c.isLink);
        EXPECT_EQ (link.getURL().toString (false), juce::String (c.address));
        EXPECT_EQ (tooltip, juce::String (c.address));
        EXPECT_TRUE (underMouse->getMouseCursor()
                     == (c.isLink ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor));
    }
}

TEST_F (Panel, TheFullWetExplanationGivesWayToTheParameterTooltip)
{
    // Read before binding, while the panel's own explanation is still in place.
    EXPECT_TRUE (panel.getFullWetButton().getTooltip().startsWith ("If enabled, the reverb mix can go to 100% wet"));
    bind();
    runMessageLoopFor (20);
    EXPECT_EQ (panel.getFullWetButton().getTooltip(),
               "FullWet : " + processor.parameters.getParameter ("VantorFullWet")->getCurrentValueAsText());
}

TEST_F (Panel, SliderThumbsSitAtTheEndsOfTheirTrackAtMinimumAndMaximum)
{
    bind();
    auto& slider = panel.getReverbSlider();
    auto* thumb = slider.getThumb();

    slider.setValue (slider.getMinimum(), juce::sendNotificationSync);
    // The thumb's whole width stays inside the slider. For a slider 100 wide and a thumb 20 wide,
    // the centre runs from 10 to 100 - 10 = 90. The thumb moves within setValue, so the loop is
    // not turned.
    EXPECT_EQ (thumb->getBounds().getCentreX() - slider.getX(), thumb->getWidth() / 2);
    slider.setValue (slider.getMaximum(), juce::sendNotificationSync);
    EXPECT_EQ (thumb->getBounds().getCentreX() - slider.getX(), slider.getWidth() - thumb->getWidth() / 2);
}

TEST_F (Panel, LooksLikeTheUnitAtOneAndTwoTimesTheDesignSize)
{
    bind();
    panel.getSoundSelector().setSelectedItemIndex (2, juce::sendNotificationSync); // ROOM
    // No block runs in this test, so the clip flag is raised by hand.
    effect.inputClip = true;
    runMessageLoopFor (300); // lamp and shadow fades

    struct Lamp
    {
        const char* name;
        SVGLed& lamp;
        bool lit;
    };
    // ROOM has index 2: pair 2 / 2 = 1 and even, so program lamp 1 and the top row lamp are
    // expected lit.
    std::vector<Lamp> lamps{ { "top row", panel.getTopRowLed(), true },
                             { "bottom row", panel.getBottomRowLed(), false },
                             { "clip", panel.getInputClipLed(), true } };
    for (int n = 0; n < 6; ++n)
        lamps.push_back ({ "program", panel.getProgramLed (n), n == 1 });

    for (auto [w, h] : { std::pair{ 1040, 360 }, std::pair{ 2080, 720 } })
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        panel.setSize (w, h);
        snapshot (panel); // the first paint lets the buttons take their look
        runMessageLoopFor (200);
        const auto image = render();
        saveArtefact (image, "panel-" + juce::String (w) + "x" + juce::String (h) + ".png");

        // The power switch is latched in, the program buttons are up.
        EXPECT_FALSE (findChildByName (panel.getOnButton().getButtonRoot(), "normal")->isVisible());
        EXPECT_TRUE (findChildByName (panel.getProgramButton (0).getButtonRoot(), "normal")->isVisible());

        // A lit lamp shows its bright red "on" picture, a dark one its deep red "off".
        for (size_t i = 0; i < lamps.size(); ++i)
        {
            // The area is that of the "on" picture for dark lamps too, as a hidden component keeps
            // its bounds. It is worked out anew for each panel size, because the lamps move with
            // the artwork.
            const auto share = brightRedShare (image, onPanel (*lamps[i].lamp.getOn()));
            SCOPED_TRACE (juce::String (lamps[i].name) + " lamp " + juce::String ((int)i) + ", bright red share "
                          + juce::String (share));
            // The wide gap between the two limits leaves room for smoothed edges and for glow from
            // neighbouring lamps.
            if (lamps[i].lit)
                EXPECT_GT (share, 0.25);
            else
                EXPECT_LT (share, 0.02);
        }
    }
}

TEST_F (Panel, SliderThumbsAreDrawnWhereTheirValuesPutThem)
{
    bind();

    for (auto* slider : { &panel.getInputSlider(), &panel.getReverbSlider(), &panel.getOutputSlider() })
    {
        SCOPED_TRACE (slider->getName());
        auto& thumb = *slider->getThumb();
        const auto tw = thumb.getWidth();

        // At the minimum the thumb's centre is half a thumb right of the
        // slider's left edge, at the maximum half a thumb left of its right edge.
        auto thumbArea = [&] (int centreX)
        {
            // Only x is replaced; height and vertical position come from the thumb as it stands.
            // Both areas can thus be worked out before the slider is moved.
            const auto area = thumb.getBounds().withX (centreX - tw / 2);
            // Trimming 4 pixels from each side keeps the rounded corners, and the background
            // behind them, out of the comparison.
            return panel.getLocalArea (thumb.getParentComponent(), area).reduced (4);
        };
        const auto atMinimum = thumbArea (slider->getX() + tw / 2);
        const auto atMaximum = thumbArea (slider->getRight() - tw / 2);

        slider->setValue (slider->getMinimum(), juce::sendNotificationSync);
        const auto low = render();
        slider->setValue (slider->getMaximum(), juce::sendNotificationSync);
        const auto high = render();

        // The thumb's picture is where the value puts it, and gone from the other
        // end. The thumbs are drawn over the lamps, so nothing of the clip lamp
        // reaches the Input thumb at its maximum.
        EXPECT_LT (meanDifference (low, atMinimum, high, atMaximum), 1.0);
        // Without these two checks, a thumb that is not drawn at all could pass the comparison
        // above.
        EXPECT_GT (meanDifference (low, atMinimum, high, atMinimum), 20.0);
        EXPECT_GT (meanDifference (low, atMaximum, high, atMaximum), 20.0);
    }
}

TEST_F (Panel, AProgramButtonThatWasNeverPressedCastsItsShadow)
{
    bind();
    auto& button = panel.getProgramButton (3);
    const auto withShadow = render();

    // Hiding both shadows and rendering again without turning the loop leaves the shadows as the
    // only difference between the two images.
    button.getNearShadow()->asComponent().setVisible (false);
    button.getFarShadow()->asComponent().setVisible (false);
    const auto withoutShadow = render();

    // The band under the button's cap, where the shadow falls (offset down by 2
    // and 6, blurred by 2 and 10 units), is darker with it than without.
    const auto element = onPanel (*button.getButtonRoot());
    // At this size one artwork unit is 2 pixels, so the offsets of 2 and 6 units come to 4 and 12
    // pixels, both within the band's 16.
    const juce::Rectangle<int> band (element.getX(), element.getBottom(), element.getWidth(), 16);
    const auto darkening = meanLevel (withoutShadow, band) - meanLevel (withShadow, band);
    EXPECT_GT (darkening, 3.0) << "mean level under the button " << meanLevel (withShadow, band) << " with its shadow, "
                               << meanLevel (withoutShadow, band) << " without";
}
