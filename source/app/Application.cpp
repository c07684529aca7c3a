/*
 * Builds the program's parts in initialise(), each after the ones it refers to, and takes them
 * down in shutdown() from the window back to the settings. A song named on the command line goes
 * through songArgument() and on to the view's open(), at start as well as when another instance
 * passes its command line over. A quit request ends an export under way before the application
 * leaves.
 */
#include "app/Application.h"

#include "plugin/Processor.h"

namespace sprael::app
{
Application::Application() = default;
Application::~Application() = default;

const juce::String Application::getApplicationName() { return "KVL Sprael"; }
const juce::String Application::getApplicationVersion() { return JucePlugin_VersionString; }
bool Application::moreThanOneInstanceAllowed() { return true; }

juce::File Application::songArgument (const juce::StringArray& arguments)
{
    for (const auto& argument : arguments)
        if (argument.isNotEmpty() && ! argument.startsWith ("-"))
        {
            // A file manager may pass a URI rather than a path.
            if (argument.startsWith ("file://"))
                return juce::URL (argument).getLocalFile();
            // An absolute path is kept as it is and a relative one is resolved: in /music, "a.wav"
            // becomes /music/a.wav.
            return juce::File::getCurrentWorkingDirectory().getChildFile (argument.unquoted());
        }
    return {};
}

void Application::initialise (const juce::String&)
{
    settings = std::make_unique<AppSettings>();
    processor = std::make_unique<Processor>();
    player = std::make_unique<Player> (*processor);

    const auto saved = settings->deviceState();
    devices.initialise (0, Player::maximumOutputChannels, saved.get(), true);
    devices.addAudioCallback (player.get());

    view = std::make_unique<AppView> (*processor, *player, &devices, *settings);
    window = std::make_unique<MainWindow> (getApplicationName(), *view);
    if (const auto state = settings->windowState(); state.isNotEmpty())
        window->restoreWindowStateFromString (state);
    window->setVisible (true);
    view->grabKeyboardFocus();

    if (const auto song = songArgument (getCommandLineParameterArray()); song != juce::File())
        view->open (song);
}

void Application::shutdown()
{
    if (window != nullptr)
        settings->setWindowState (window->getWindowStateAsString());
    settings->setDeviceState (devices.createStateXml().get());
    // The device thread calls the player, so the callback is removed before the player is freed.
    // The window then goes before the view it shows, and the view before the player and processor
    // it refers to.
    devices.removeAudioCallback (player.get());
    devices.closeAudioDevice();
    window.reset();
    view.reset();
    player.reset();
    processor.reset();
    settings->save();
    settings.reset();
}

void Application::systemRequestedQuit()
{
    // An export under way is taken back whole: nothing half-written stays behind.
    if (view != nullptr && view->getExporter().busy())
    {
        // Stopping waits for the export's thread, so the window is hidden first rather than left
        // on screen unresponsive.
        if (window != nullptr)
            window->setVisible (false);
        view->stopExport();
    }
    quit();
}

void Application::anotherInstanceStarted (const juce::String& commandLine)
{
    // Quoted parts stay whole when the line is split, so a path with spaces remains one argument.
    if (view != nullptr)
        if (const auto song = songArgument (juce::StringArray::fromTokens (commandLine, true)); song != juce::File())
            view->open (song);
}
} // namespace sprael::app
