/*
 * Checks how AttachmentHolder binds controls to parameters by component name. The fixture builds a
 * small component tree, makeAttachment walks it, and the tests turn the message loop by hand. Two
 * timings are kept apart: a value set on a bound control reaches its parameter at once, while the
 * tooltip follows on a later turn of the loop, so the tests wait for a tooltip before they compare
 * it. Controls have to be unbound with clear() while they still exist.
 */
#include "TestProcessor.h"
#include "UiTestSupport.h"

#include <UI/Misc/AttachmentHolder.h>

using vantor::test::GuiTest;
using vantor::test::TestProcessor;

namespace
{
// The slider sits one level down in group, so binding has to descend into children to reach it.
// The "@" button matches no parameter and yet is left alone, unlike the stray slider in the death
// test.
class Attachments : public GuiTest
{
protected:
    Attachments()
    {
        root.addAndMakeVisible (group);
        group.addAndMakeVisible (reverb);
        root.addAndMakeVisible (sound);
        root.addAndMakeVisible (power);
        root.addAndMakeVisible (program);
        sound.addItemList (juce::StringArray{ "HALL 1", "HALL 2", "ROOM", "PLATE", "GATE", "REVERSE", "DELAY 1", "DELAY 2", "ECHO 1", "ECHO 2", "COSMIC", "PAN ECHO" },
                           1);
    }

    // The controls are declared after the holder and so destroyed before it; clearing here ends
    // the attachments while both sides still exist.
    ~Attachments() override { holder.clear(); }

    juce::String expectedTooltip (const juce::String& id)
    {
        auto* p = processor.parameters.getParameter (id);
        return p->name + " : " + p->getCurrentValueAsText();
    }

    TestProcessor processor;
    AttachmentHolder holder{ processor.parameters };
    juce::Component root, group;
    juce::Slider reverb{ "VantorReverb" };
    juce::ComboBox sound{ "VantorSound" };
    juce::ToggleButton power{ "VantorOn" };
    juce::TextButton program{ "@irBtn1" };
};
} // namespace

TEST_F (Attachments, BoundControlsShowTheirParameterAndValueOnceTheLoopHasTurned)
{
    program.setTooltip ("untouched");
    holder.makeAttachment (&root);

    EXPECT_EQ (reverb.getValue(), 0.5);
    EXPECT_EQ (sound.getSelectedItemIndex(), 0);
    EXPECT_TRUE (power.getToggleState());
    EXPECT_TRUE (reverb.getTooltip().isEmpty());

    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return reverb.getTooltip().isNotEmpty() && power.getTooltip().isNotEmpty()
                                               && sound.getTooltip().isNotEmpty(); }));
    EXPECT_EQ (reverb.getTooltip(), expectedTooltip ("VantorReverb"));
    EXPECT_EQ (sound.getTooltip(), "Sound : HALL 1");
    EXPECT_EQ (power.getTooltip(), expectedTooltip ("VantorOn"));
    EXPECT_EQ (program.getTooltip(), "untouched");
    EXPECT_FALSE (reverb.getWantsKeyboardFocus());
}

TEST_F (Attachments, ChangesRefreshTheTooltipOnTheNextTurnNotAtOnce)
{
    holder.makeAttachment (&root);
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return reverb.getTooltip().isNotEmpty() && sound.getTooltip().isNotEmpty(); }));

    const auto before = reverb.getTooltip();
    // The synchronous notification sets the parameter inside this call; the old tooltip afterwards
    // shows that its refresh is deferred.
    reverb.setValue (0.25, juce::sendNotificationSync);
    EXPECT_EQ (processor.parameters.getParameter ("VantorReverb")->getValue(), 0.25f);
    EXPECT_EQ (reverb.getTooltip(), before);
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return reverb.getTooltip() != before; }));
    EXPECT_EQ (reverb.getTooltip(), expectedTooltip ("VantorReverb"));
    EXPECT_NE (reverb.getTooltip(), before);

    sound.setSelectedItemIndex (10, juce::sendNotificationSync);
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return sound.getTooltip() == "Sound : COSMIC"; }));
    EXPECT_EQ (sound.getTooltip(), "Sound : COSMIC");
    EXPECT_EQ (processor.parameters.getParameter ("VantorSound")->getCurrentValueAsText(), "COSMIC");
}

TEST_F (Attachments, SlidersOnDiscreteParametersMoveInWholeSteps)
{
    juce::Slider choice ("VantorSound"), toggle ("VantorFullWet");
    root.addAndMakeVisible (choice);
    root.addAndMakeVisible (toggle);
    // Leaves choice as the only control in the tree named VantorSound.
    root.removeChildComponent (&sound);
    holder.makeAttachment (&root);

    EXPECT_EQ (choice.getInterval(), 1.0);
    EXPECT_EQ (choice.getMouseDragSensitivity(), 200); // 40 x 11 = 440, capped
    EXPECT_EQ (toggle.getInterval(), 1.0);
    // Two positions are one step apart: 40 x 1 = 40, under the cap of 200.
    EXPECT_EQ (toggle.getMouseDragSensitivity(), 40);
    EXPECT_NE (reverb.getInterval(), 1.0);
    // choice and toggle are locals that go before the fixture's destructor runs, so they are
    // unbound here.
    holder.clear();
}

TEST_F (Attachments, ClearingStopsTheRefreshes)
{
    holder.makeAttachment (&root);
    // Refreshes still pending when the holder is cleared would find their control unbound.
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return reverb.getTooltip().isNotEmpty() && power.getTooltip().isNotEmpty()
                                               && sound.getTooltip().isNotEmpty(); }));
    holder.clear();

    const auto before = reverb.getTooltip();
    reverb.setValue (0.9, juce::sendNotificationSync);
    // Time for a refresh to run if one were still connected; without it the unchanged tooltip
    // would prove nothing.
    runMessageLoopFor (50);
    EXPECT_EQ (reverb.getTooltip(), before);
    EXPECT_EQ (processor.parameters.getParameter ("VantorReverb")->getValue(), 0.5f);
}

using AttachmentsDeathTest = Attachments;

TEST_F (AttachmentsDeathTest, AControlNamedAfterNoParameterStopsTheEditorAfterAWarning)
{
    juce::Slider stray ("VantorVolume");
    group.addAndMakeVisible (stray);
    // The statement runs in a child process, so the holder here stays unbound. The pattern wants
    // the warning before the assertion and lets lines lie between.
    EXPECT_DEATH (holder.makeAttachment (&root),
                  "WARNING: cannot create attachment for parameter VantorVolume: no such parameter(.|\n)*Failed Assertion 'false'");
    group.removeChildComponent (&stray);
}
