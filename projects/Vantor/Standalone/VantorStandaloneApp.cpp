// The stand-alone app: JUCE's stand-alone wrapper window and plug-in holder,
// started by an application class of our own so that every way of quitting
// saves the effect's state. The wrapper's own application saves it only from
// the window's close button and the system's quit request; quitting on SIGINT
// (or any other direct quit) would lose the changes of the session. The class
// also keeps the window on its screen and chooses JACK on a first run while a
// JACK server runs.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <UI/Misc/WindowOnScreenKeeper.h>

#include <iostream>
#include <memory>

namespace
{
/** The device to open when the settings hold no device set-up. The framework
    tries ALSA before JACK, so it would open ALSA whenever an ALSA device
    exists, even while a JACK server runs. A server runs when the JACK device
    type lists devices after a scan (which starts none); the type's own
    default device is then preferred. Otherwise, and whenever a set-up is
    saved, the framework chooses as it always did. The wrapper saves an empty
    "audioSetup" after a run on the default device: that is no set-up. */
juce::String preferredDefaultDeviceName (const juce::PropertySet& settings)
{
    if (settings.getXmlValue ("audioSetup") != nullptr)
        return {};

    const std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());

    if (jack == nullptr)
        return {};

    jack->scanForDevices();
    return jack->getDeviceNames (false)[jack->getDefaultDeviceIndex (false)];
}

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

        auto* settings = appProperties.getUserSettings();
        const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(),
                                                                     background,
                                                                     settings,
                                                                     false,
                                                                     preferredDefaultDeviceName (*settings));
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
