/*
 * Walks a component tree and ties each named slider, combo box or button to the parameter whose ID
 * equals its name. Attaching builds the framework's attachment, records the control in a map next
 * to its parameter, and registers this object as a listener. Later control events come back
 * through the listener callbacks, which queue a tooltip refresh that looks the parameter up in
 * that map. Clearing walks the same map to unregister, so the map has to be emptied after that
 * walk.
 */
#include "AttachmentHolder.h"

#include <sentry_juce/sentry_juce.h>

#include <iostream>

namespace
{
constexpr auto unboundPrefix = "@";
constexpr auto tooltipSeparator = " : ";
constexpr int valuePopupHoverTimeoutMs = 700;
// Upper limit in pixels: 12 choices span 11 steps, which would need 440 pixels of drag, so 200 is
// used instead.
constexpr int maxDiscreteDragSensitivity = 200;
constexpr double pixelsPerDiscreteStep = 40.0;

// A null parameter fails all three casts and counts as not discrete, so the result of a failed
// lookup can be passed in.
bool isDiscrete (juce::RangedAudioParameter* parameter)
{
    return dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr
           || dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr
           || dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
}

} // namespace

AttachmentHolder::AttachmentHolder (juce::AudioProcessorValueTreeState& state)
    : parameterState (state)
{
}

// Controls hold raw listener pointers to this object, so they are removed before it goes.
AttachmentHolder::~AttachmentHolder()
{
    clear();
}

// Does nothing unless the child really is a Control, so the caller can try each kind in turn on
// the same child.
template <typename Control, typename Attachment>
void AttachmentHolder::attachIfControl (juce::Component* child, juce::OwnedArray<Attachment>& attachmentsOfKind)
{
    const auto id = child->getName();

    // Leaves before the parameter lookup, so a name like "@irBtn1" causes no warning.
    if (id.isEmpty() || id.startsWith (unboundPrefix))
        return;

    auto* control = dynamic_cast<Control*> (child);

    if (control == nullptr)
        return;

    auto* parameter = parameterState.getParameter (id);

    if (parameter == nullptr)
    {
        std::clog << "WARNING: cannot create attachment for parameter " << id << ": no such parameter" << std::endl;
        VX_ASSERT (false);
    }

    attachmentsOfKind.add (new Attachment (parameterState, id, *control));
    control->setWantsKeyboardFocus (false);
    control->setMouseClickGrabsKeyboardFocus (false);
    // The tooltip refresh finds the parameter through this entry, and clear() finds the control
    // through it.
    attachments[control] = parameter;
    // The listener is added only below, so the first tooltip has to be requested here.
    updateTooltip (control);

    if constexpr (std::is_same_v<Control, juce::ComboBox>)
    {
        control->addListener (static_cast<juce::ComboBox::Listener*> (this));
    }
    else if constexpr (std::is_same_v<Control, juce::Slider>)
    {
        control->addListener (static_cast<juce::Slider::Listener*> (this));
        // The value popup shows while dragging, not on hover. Its parent is whichever component is
        // topmost at this moment; moving the tree into another window later does not change it.
        control->setPopupDisplayEnabled (true, false, control->getTopLevelComponent(), valuePopupHoverTimeoutMs);
        control->setPopupMenuEnabled (true);
    }
    else
    {
        control->addListener (static_cast<juce::Button::Listener*> (this));
    }
}

void AttachmentHolder::makeAttachment (juce::Component* root)
{
    for (auto* child : root->getChildren())
    {
        // Recurses before looking at the name, so controls inside unnamed containers are still
        // bound.
        makeAttachment (child);

        attachIfControl<juce::Slider> (child, sliderAttachments);
        attachIfControl<juce::ComboBox> (child, comboBoxAttachments);
        attachIfControl<juce::Button> (child, buttonAttachments);

        const auto id = child->getName();
        if (id.isEmpty() || id.startsWith (unboundPrefix))
            continue;

        // Discrete parameters move in whole steps, over a drag length that grows with their range.
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
        {
            // Runs after the attachment has given the slider the parameter's range, because the
            // span is taken from the slider. A choice of three runs from 0 to 2: span 2, so 80
            // pixels of drag.
            if (isDiscrete (parameterState.getParameter (id)))
            {
                const auto span = std::abs (slider->getMaximum() - slider->getMinimum());
                slider->setRange (slider->getMinimum(), slider->getMaximum(), 1.0);
                slider->setMouseDragSensitivity (juce::jmin (maxDiscreteDragSensitivity,
                                                             (int)(pixelsPerDiscreteStep * span)));
            }
        }
    }
}

void AttachmentHolder::clear()
{
    // The keys are dereferenced here to recover each control's kind, so the controls must still be
    // alive.
    for (const auto& [component, parameter] : attachments)
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (component))
            box->removeListener (this);
        if (auto* slider = dynamic_cast<juce::Slider*> (component))
            slider->removeListener (this);
        if (auto* button = dynamic_cast<juce::Button*> (component))
            button->removeListener (this);
    }

    attachments.clear();
    comboBoxAttachments.clear();
    sliderAttachments.clear();
    buttonAttachments.clear();
}

void AttachmentHolder::updateTooltip (juce::Component* component)
{
    // The control may be deleted before the callback runs; the safe pointer then yields null and
    // the refresh is dropped.
    juce::Timer::callAfterDelay (0,
                                 [this, safeComponent = juce::Component::SafePointer<juce::Component> (component)]
                                 {
                                     using juce::SettableTooltipClient;
                                     auto* component = safeComponent.getComponent();

                                     if (component == nullptr)
                                         return;

                                     const auto pos = attachments.find (component);
                                     VX_ASSERT (pos != attachments.end());
                                     VX_ASSERT (pos->second);
                                     // clang-format off
                                     VX_ASSERT (dynamic_cast<SettableTooltipClient*>(component));
                                     // clang-format on

                                     dynamic_cast<SettableTooltipClient*> (component)
                                         ->setTooltip (pos->second->name + tooltipSeparator
                                                       + pos->second->getCurrentValueAsText());
                                 });
}

void AttachmentHolder::comboBoxChanged (juce::ComboBox* box)
{
    updateTooltip (box);
}

void AttachmentHolder::sliderValueChanged (juce::Slider* slider)
{
    updateTooltip (slider);
}

void AttachmentHolder::buttonClicked (juce::Button* button)
{
    updateTooltip (button);
}

// Hovering and pressing arrive here as well and merely rebuild the same text.
void AttachmentHolder::buttonStateChanged (juce::Button* button)
{
    updateTooltip (button);
}
