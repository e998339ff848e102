#pragma once

#include "AttachmentHolder.h"
#include "CorvelEditor.h"
#include "LookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class VantorAudioProcessor;

/** The plug-in's editor: the front panel over the whole window on black, its
    controls bound to the processor's parameters, resizable from half to twice
    the design size of 1040 x 360 at that ratio. The size lives in the state's
    "uiState" child, so an editor opened later, or after the state was saved
    and loaded, comes back at the same size.

    The process's editors share one look and feel, installed as the framework's
    default while it lives, so the host window, its dialogs and the tooltips
    look like the panel.

    Message thread only. The wrapper deletes it before the processor.
*/
class VantorAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Value::Listener
{
public:
    explicit VantorAudioProcessorEditor (VantorAudioProcessor&);
    ~VantorAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    CorvelEditor& getPanel() const noexcept { return *panel; }

private:
    void valueChanged (juce::Value&) override;

    VantorAudioProcessor& processorRef;
    AttachmentHolder attachmentHolder;
    juce::SharedResourcePointer<AnalogLookAndFeel> sharedLookAndFeel;
    juce::Value widthValue;
    juce::Value heightValue;
    std::unique_ptr<CorvelEditor> panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorAudioProcessorEditor)
};
