#pragma once

#include "AttachmentHolder.h"
#include "CorvelEditor.h"
#include "DisplayFittingConstrainer.h"
#include "LookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class VantorAudioProcessor;

/** The plug-in's editor: the front panel over the whole window on black, its
    controls bound to the processor's parameters, resizable from half to twice
    the design size of 1040 x 360 at that ratio, and in a window on the
    desktop never larger than lets the whole window fit its display. The size
    lives in the state's "uiState" child, so an editor opened later, or after
    the state was saved and loaded, comes back at the same size. When the
    processor's whole state is replaced while the editor is open (a state file
    loaded), the editor binds to the new tree: it takes the loaded size, and
    its later sizes are what the next save holds.

    A stored size is brought within the limits and onto the ratio before it is
    applied, and only the size changes: where the editor sits is its window's
    business (the stand-alone wrapper puts it under its banner). A stored
    width or height that is missing or not a positive number is no stored
    size: the editor keeps its size and stores that.

    The process's editors share one look and feel, installed as the framework's
    default while it lives, so the host window, its dialogs and the tooltips
    look like the panel.

    Message thread only. The wrapper deletes it before the processor.
*/
class VantorAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   private juce::Value::Listener,
                                   private juce::ValueTree::Listener,
                                   private juce::AsyncUpdater
{
public:
    explicit VantorAudioProcessorEditor (VantorAudioProcessor&);
    ~VantorAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    CorvelEditor& getPanel() const noexcept { return *panel; }

    /** Called once the editor has taken a size from the state that changed its
        size (a state loaded while it is open, a size set from outside), never
        for the user's or the host's resizes. The editor only resizes; this
        is where the owner of its window may put the window back on its
        display. */
    std::function<void()> onStoredSizeApplied;

private:
    /** Gives the editor the stored size, as the constrainer makes it, or
        stores the current size when there is none. */
    void valueChanged (juce::Value&) override;
    void valueTreeRedirected (juce::ValueTree&) override;
    void handleAsyncUpdate() override;

    /** Binds the size values to the "uiState" child of the processor's current
        tree, stores the current size there if it holds none, and applies it. */
    void bindSizeToState();

    VantorAudioProcessor& processorRef;
    AttachmentHolder attachmentHolder;
    juce::SharedResourcePointer<AnalogLookAndFeel> sharedLookAndFeel;
    DisplayFittingConstrainer sizeConstrainer{ *this };
    juce::Value widthValue;
    juce::Value heightValue;
    std::unique_ptr<CorvelEditor> panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorAudioProcessorEditor)
};
