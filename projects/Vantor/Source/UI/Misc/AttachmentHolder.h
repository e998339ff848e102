#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** Binds the controls of a component tree to parameters by name and owns the
    bindings: a slider, combo box or button whose component name is a parameter
    ID gets the framework's attachment for it; a name starting with "@" marks a
    control bound to nothing. Each bound control's tooltip shows the parameter's
    name, " : " and its current value text.

    Message thread only. Clear it while the bound controls still exist.
*/
class AttachmentHolder : private juce::ComboBox::Listener, private juce::Slider::Listener, private juce::Button::Listener
{
public:
    explicit AttachmentHolder (juce::AudioProcessorValueTreeState& state);
    ~AttachmentHolder() override;

    /** Binds every descendant of root (not root itself), children before parents. */
    void makeAttachment (juce::Component* root);

    /** Unregisters from every bound control and deletes every attachment. */
    void clear();

    /** Refreshes the control's tooltip on the next turn of the message loop,
        once its attachment has passed the new value on. */
    void updateTooltip (juce::Component* component);

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override;

    template <typename Control, typename Attachment>
    void attachIfControl (juce::Component* child, juce::OwnedArray<Attachment>& attachmentsOfKind);

    juce::AudioProcessorValueTreeState& parameterState;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboBoxAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments;
    std::map<juce::Component*, juce::RangedAudioParameter*> attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttachmentHolder)
};
