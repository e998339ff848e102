// The stand-alone app: JUCE's stand-alone wrapper window and plug-in holder,
// started by an application class of our own so that every way of quitting
// saves the effect's state. The wrapper's own application saves it only from
// the window's close button and the system's quit request; quitting on SIGINT
// (or any other direct quit) would lose the changes of the session. The class
// also keeps the window on its screen.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <UI/Misc/WindowOnScreenKeeper.h>

#include <iostream>
#include <memory>

namespace
{
class VantorStandaloneApp final : public juce::JUCEApplication
{
public:
    VantorStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // The wrapper's window places itself on the primary display without
        // checking there is one: with an X server that reports no screen (one
        // that went away, say) it would crash instead of saying so.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::cerr << "Vantor: the display reports no screen; quitting." << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(),
                                                                     background,
                                                                     appProperties.getUserSettings(),
                                                                     false);
        // The wrapper has placed its window for the editor's size from before
        // that was fitted to the display: put it on the screen before it shows.
        onScreenKeeper = std::make_unique<WindowOnScreenKeeper> (*mainWindow);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        if (mainWindow != nullptr && mainWindow->pluginHolder != nullptr)
            mainWindow->pluginHolder->savePluginState();

        onScreenKeeper = nullptr;
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            // Let the dialogs close first, then ask again.
            juce::Timer::callAfterDelay (100, []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit(); });
            return;
        }

        quit();
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<WindowOnScreenKeeper> onScreenKeeper;
};
} // namespace

START_JUCE_APPLICATION (VantorStandaloneApp)
