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
    Panel() { panel.setSize (1040, 360); }

    void bind()
    {
        holder.makeAttachment (&panel);
        ASSERT_TRUE (runMessageLoopUntil ([this]
                                          { return panel.getFullWetButton().getTooltip().startsWith ("FullWet : "); }));
    }

    void press (int k)
    {
        // Clicks and the selector's notification arrive through the message loop.
        const auto before = selected();
        panel.getProgramButton (k - 1).triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return selected() != before; }));
        runMessageLoopFor (20);
    }

    juce::String selected() const { return panel.getSoundSelector().getText(); }

    static bool lit (SVGLed& lamp) { return lamp.getOn()->isVisible(); }

    ~Panel() override { holder.clear(); }

    vx::dsp::Corvel<float> effect;
    TestProcessor processor;
    AttachmentHolder holder{ processor.parameters };
    CorvelEditor panel{ "Vantor", effect };
};

void setParameter (TestProcessor& p, const char* id, float normalised)
{
    p.parameters.getParameter (id)->setValueNotifyingHost (normalised);
}
} // namespace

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
    panel.getSoundSelector().setSelectedItemIndex (10, juce::sendNotificationSync); // COSMIC

    for (int n = 0; n < 6; ++n)
        EXPECT_EQ (lit (panel.getProgramLed (n)), n == 5) << "lamp " << n;
    EXPECT_TRUE (lit (panel.getTopRowLed()));
    EXPECT_FALSE (lit (panel.getBottomRowLed()));

    panel.getSoundSelector().setSelectedItemIndex (3, juce::sendNotificationSync); // PLATE
    EXPECT_TRUE (lit (panel.getProgramLed (1)));
    EXPECT_FALSE (lit (panel.getProgramLed (5)));
    EXPECT_TRUE (lit (panel.getBottomRowLed()));
    EXPECT_FALSE (lit (panel.getTopRowLed()));
}

TEST_F (Panel, PowerOffDarkensTheLampsAndDisablesEverythingButFullWet)
{
    bind();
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

    setParameter (processor, "VantorOn", 1.0f);
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return panel.getOnButton().getToggleState(); }));
    EXPECT_TRUE (panel.getReverbSlider().isEnabled());
    EXPECT_TRUE (lit (panel.getProgramLed (3)));
    EXPECT_TRUE (lit (panel.getTopRowLed()));
}

TEST_F (Panel, APanelOpenedWithThePowerOffKeepsItsLampsDarkAndControlsEnabled)
{
    setParameter (processor, "VantorOn", 0.0f);
    bind();
    for (int n = 0; n < 6; ++n)
        EXPECT_FALSE (lit (panel.getProgramLed (n)));
    EXPECT_TRUE (panel.getInputSlider().isEnabled());
}

TEST_F (Panel, TheClipLampFollowsChangesOfTheEffectsFlag)
{
    bind();
    effect.inputClip = true;
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return lit (panel.getInputClipLed()); },
                                      1000));

    // A program change darkens it; it lights again only when clipping stops and starts again.
    press (3);
    EXPECT_FALSE (lit (panel.getInputClipLed()));
    runMessageLoopFor (100);
    EXPECT_FALSE (lit (panel.getInputClipLed()));

    effect.inputClip = false;
    runMessageLoopFor (100);
    effect.inputClip = true;
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return lit (panel.getInputClipLed()); },
                                      1000));
}

TEST_F (Panel, TheArtworkFillsThePanelAtItsRatioAndTheLinkCoversTheTopLeftCorner)
{
    EXPECT_EQ (panel.getWebLink().getBounds(), juce::Rectangle<int> (0, 0, 166, 58));
    EXPECT_EQ (panel.getArtwork().getTransform(), juce::AffineTransform::scale (2.0f));

    panel.setSize (700, 180);
    EXPECT_EQ (panel.getWebLink().getBounds(), juce::Rectangle<int> (0, 0, 112, 29));
    EXPECT_EQ (panel.getArtwork().getTransform(), juce::AffineTransform::translation (90.0f, 0.0f));
    // Without a web address set in the build, the link goes nowhere.
    EXPECT_FALSE (panel.getWebLink().getURL().isWellFormed() && juce::String (VANTOR_WEBSITE_URL_FOR_TESTS).isEmpty());
}

TEST_F (Panel, TheFullWetExplanationGivesWayToTheParameterTooltip)
{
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
    EXPECT_EQ (thumb->getBounds().getCentreX() - slider.getX(), thumb->getWidth() / 2);
    slider.setValue (slider.getMaximum(), juce::sendNotificationSync);
    EXPECT_EQ (thumb->getBounds().getCentreX() - slider.getX(), slider.getWidth() - thumb->getWidth() / 2);
}

// Off screen no shadow is showing; the end-to-end test takes the pictures with them.
TEST_F (Panel, LooksLikeTheUnitAtOneAndTwoTimesTheDesignSize)
{
    bind();
    panel.getSoundSelector().setSelectedItemIndex (2, juce::sendNotificationSync); // ROOM
    effect.inputClip = true;
    runMessageLoopFor (300); // lamp and shadow fades

    for (auto [w, h] : { std::pair{ 1040, 360 }, std::pair{ 2080, 720 } })
    {
        panel.setSize (w, h);
        snapshot (panel); // the first paint lets the buttons take their look
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            g.drawImageAt (snapshot (panel), 0, 0);
        }
        const auto file = saveArtefact (image, "panel-" + juce::String (w) + "x" + juce::String (h) + ".png");
        EXPECT_TRUE (file.existsAsFile());

        // The power switch is latched in, the program buttons are up, a lit lamp shows its "on" picture.
        EXPECT_FALSE (findChildByName (panel.getOnButton().getButtonRoot(), "normal")->isVisible());
        EXPECT_TRUE (findChildByName (panel.getProgramButton (0).getButtonRoot(), "normal")->isVisible());
        EXPECT_TRUE (lit (panel.getProgramLed (1)));
        EXPECT_TRUE (lit (panel.getInputClipLed()));
    }
}
