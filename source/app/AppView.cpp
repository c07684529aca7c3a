/*
 * Joins the plug-in's editor to a transport bar and carries a song from file to playback to
 * exported master. Reading, listening and exporting run in the background; a 30 Hz timer calls
 * poll(), which collects their results and starts the next step. The player and the listening pass
 * share one processor, so the player must detach before the pass begins and attaches again only
 * when a song is ready. refreshTransport() then derives the texts and the buttons' states from the
 * loader, exporter, player and song.
 */
#include "app/AppView.h"

#include "app/PlotLook.h"
#include "app/ReportView.h"

#include "dsp/engine/ProductRules.h"
#include "plugin/ParameterIds.h"
#include "plugin/Processor.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace sprael::app
{
namespace
{
constexpr int barTop = AppView::editorHeight;
const juce::Rectangle<float> barPanel { 14.0f, barTop + 2.0f, 1072.0f, 80.0f };
const juce::Rectangle<int> timeArea { 864, barTop + 12, 92, 28 };
const juce::Rectangle<int> statusArea { 30, barTop + 50, 1040, 24 };

// Cuts to whole seconds and treats negative times as zero: 187.9 gives 3:07.
juce::String clock (double seconds)
{
    const auto whole = static_cast<int> (std::max (0.0, seconds));
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

// The zeros go first and then the point: 48000 becomes 48.0, then 48., then 48 kHz, while 44100
// stays 44.1 kHz.
juce::String kiloHertz (double rate)
{
    return juce::String (rate / 1000.0, 1).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") + " kHz";
}

/** The device selector in a dialog, telling its owner when it closes. */
class AudioSettingsPanel : public juce::Component
{
public:
    // The selector offers no inputs and no MIDI, only outputs, shown as stereo pairs.
    AudioSettingsPanel (juce::AudioDeviceManager& devices, std::function<void()> closed)
        : selector (devices, 0, 0, 1, Player::maximumOutputChannels, false, false, true, false), onClosed (std::move (closed))
    {
        addAndMakeVisible (selector);
        setSize (520, 360);
    }
    // Reporting from the destructor covers every way the dialog can close. The selector is a
    // member and so still exists while the callback runs.
    ~AudioSettingsPanel() override
    {
        if (onClosed)
            onClosed();
    }
    void resized() override { selector.setBounds (getLocalBounds().reduced (8)); }

private:
    juce::AudioDeviceSelectorComponent selector;
    std::function<void()> onClosed;
};
} // namespace

// A null device manager means that the owner plays the sound; the audio settings then do nothing
// and the status names no device.
AppView::AppView (Processor& processorToShow, Player& playerToDrive, juce::AudioDeviceManager* deviceManager, AppSettings& appSettings)
    : processor (processorToShow), player (playerToDrive), devices (deviceManager), settings (appSettings), loader (processorToShow)
{
    setLookAndFeel (&lookAndFeel);
    editor.reset (processor.createEditorIfNeeded());
    addAndMakeVisible (*editor);

    for (auto* button : { &openButton, &playButton, &loopButton, &exportButton, &audioButton })
    {
        addAndMakeVisible (*button);
        // The keys belong to the window, whatever was pressed last.
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
    }
    addAndMakeVisible (positionBar);
    // The button flips its own state before onClick runs, so the handler below reads the new
    // state.
    loopButton.setClickingTogglesState (true);
    openButton.setTooltip ("Open a song (Ctrl+O), or drop one on the window.");
    playButton.setTooltip ("Play or pause (Space).");
    loopButton.setTooltip ("Play the song round and round (L).");
    exportButton.setTooltip ("Write the master with the current settings (Ctrl+E).");
    audioButton.setTooltip ("Choose the sound card.");

    openButton.onClick = [this] {
        chooseAndOpen();
    };
    playButton.onClick = [this] {
        togglePlay();
    };
    loopButton.onClick = [this] {
        setLooping (loopButton.getToggleState());
    };
    audioButton.onClick = [this] {
        showAudioSettings();
    };
    positionBar.onSeek = [this] (double seconds) {
        player.seek (seconds);
    };

    setWantsKeyboardFocus (true);
    // This calls resized(), which places the editor, so the editor must exist by now.
    setSize (width, height);
    refreshTransport();
    startTimerHz (30);
}

// The order matters. The timer stops first so that no poll() starts new work, then the exporter
// and the player let go. The processor is told about the editor while it still exists, and the
// look and feel is cleared last, before the member it points to is destroyed.
AppView::~AppView()
{
    stopTimer();
    exporter.stop();
    player.detach();
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    setLookAndFeel (nullptr);
}

// The layout is fixed: it uses constants and ignores the component's actual size.
void AppView::resized()
{
    editor->setBounds (0, 0, width, editorHeight);
    openButton.setBounds (26, barTop + 12, 70, 28);
    playButton.setBounds (104, barTop + 12, 78, 28);
    loopButton.setBounds (190, barTop + 12, 62, 28);
    positionBar.setBounds (262, barTop + 8, 594, 36);
    exportButton.setBounds (956, barTop + 12, 66, 28);
    audioButton.setBounds (1026, barTop + 12, 52, 28);
}

void AppView::paint (juce::Graphics& g)
{
    g.setColour (theme::colours::background);
    g.fillRect (0, barTop, width, barHeight);
    theme::drawPanel (g, barPanel, 8.0f);

    g.setColour (theme::colours::text);
    g.setFont (theme::makeFont (theme::fonts().groteskMedium, 13.5f));
    g.drawText (timeText, timeArea, juce::Justification::centred, false);

    g.setFont (theme::makeFont (theme::fonts().interRegular, 12.5f));
    g.setColour (theme::colours::text.withAlpha (0.85f));
    g.drawFittedText (status, statusArea, juce::Justification::centredLeft, 1);
}

// Only one file can wait. If A is loading and B and then C are asked for, C replaces B and opens
// after A. The old song stays attached while the new file is read, so a file that fails at that
// stage leaves it playable.
void AppView::open (const juce::File& file)
{
    if (loader.busy())
    {
        waiting = file; // the latest wish wins
        return;
    }
    refusal.clear();
    exportNote.clear();
    loader.start (file);
    refreshTransport();
}

// Called by poll() once the file is read. From here until songReady() there is no song, so play
// and export are refused.
void AppView::startListening()
{
    // The processor is the player's until it lets go; then the listening pass has it alone.
    player.detach();
    song.reset();
    positionBar.setSong (nullptr);
    loader.listen (Player::renderBlock);
}

// Runs only after both reading and listening succeeded, so a refused file never enters the recent
// list or changes the last folder.
void AppView::songReady (const std::shared_ptr<Song>& ready)
{
    song = ready;
    // The loop button keeps its state from song to song, so the player is given it again for each
    // one.
    player.setLooping (loopButton.getToggleState());
    player.attach (ready);
    positionBar.setSong (ready);
    settings.addRecentFile (ready->file());
    settings.setLastFolder (ready->file().getParentDirectory());
    if (onSongOpened)
        onSongOpened();
    // JUCE expects a component to be on screen before it takes the focus.
    if (isShowing())
        grabKeyboardFocus();
}

// Moves the loader on by at most one step per call: a file that is read starts the listening pass,
// and a finished or failed one is taken and settled. The other stages need nothing but a fresh
// status line.
void AppView::poll()
{
    switch (loader.stage())
    {
        case SongLoader::Stage::read:
            startListening();
            break;
        case SongLoader::Stage::failed:
        case SongLoader::Stage::listened:
        {
            // Noted before take(), so the choice below does not depend on the stage that take()
            // leaves behind.
            const auto failed = loader.stage() == SongLoader::Stage::failed;
            auto taken = loader.take();
            if (! failed && taken != nullptr)
                songReady (taken);
            else
                refusal = loader.file().getFileName() + ": " + loader.error();
            // The exchange empties the waiting slot before open() runs. If the loader is still
            // busy, open() puts the file back, so the wish is not lost. Once the next file starts,
            // the refusal of the previous one is cleared.
            if (waiting != juce::File())
                open (std::exchange (waiting, juce::File()));
            break;
        }
        case SongLoader::Stage::idle:
        case SongLoader::Stage::reading:
        case SongLoader::Stage::listening:
            break;
    }
    if (auto outcome = exporter.take())
        exportEnded (*outcome);
    refreshTransport();
}

// Builds a line such as: song.wav, 4:00, 44.1 kHz, playing on the device at 48 kHz (converted).
// The last part appears only when the rates differ by more than half a hertz.
juce::String AppView::songDescription() const
{
    if (song == nullptr)
        return {};
    auto text = song->file().getFileName() + juce::String::fromUTF8 ("  \xc2\xb7  ") + clock (song->seconds())
                + juce::String::fromUTF8 ("  \xc2\xb7  ") + kiloHertz (song->sampleRate());
    if (devices == nullptr)
        return text; // played by its owner, not through a sound card of ours
    if (devices->getCurrentAudioDevice() == nullptr)
        return text + juce::String::fromUTF8 ("  \xc2\xb7  ") + "no sound card open: choose one under AUDIO";
    const auto rate = devices->getCurrentAudioDevice()->getCurrentSampleRate();
    text << juce::String::fromUTF8 ("  \xc2\xb7  ") << "playing on " << devices->getCurrentAudioDevice()->getName();
    if (std::abs (rate - song->sampleRate()) > 0.5)
        text << " at " << kiloHertz (rate) << " (converted)";
    return text;
}

// Runs on each timer tick and after user actions, so it repaints the texts only when they change.
// The status has an order of precedence: loading, then an export or its result, then a refusal,
// then the song, then the hint.
void AppView::refreshTransport()
{
    juce::String newStatus;
    const auto stage = loader.stage();
    // The read stage counts as loading too, otherwise the line would flash another text between
    // reading and listening.
    if (stage == SongLoader::Stage::reading || stage == SongLoader::Stage::read || stage == SongLoader::Stage::listening)
        newStatus = "Listening to " + loader.file().getFileName() + juce::String::fromUTF8 ("\xe2\x80\xa6 ")
                    + juce::String (juce::roundToInt (loader.progress() * 100.0)) + " %";
    else if (exporter.busy() || exportNote.isNotEmpty())
        newStatus = exportStatus();
    else if (refusal.isNotEmpty())
        newStatus = refusal; // until the next song is asked for
    else if (song != nullptr)
        newStatus = songDescription();
    else
        newStatus = "Drop a song here (WAV, AIFF or FLAC), or press OPEN (Ctrl+O).";
    if (newStatus != status)
    {
        status = newStatus;
        repaint (statusArea);
    }

    const auto playing = player.isPlaying();
    playButton.setButtonText (playing ? "PAUSE" : "PLAY");
    playButton.setEnabled (song != nullptr);
    exportButton.setEnabled (song != nullptr && ! exporter.busy());

    const auto position = player.positionSeconds();
    // While the mouse is held on the bar the player's position is not written to it, so a drag is
    // not pulled back.
    if (! positionBar.isMouseButtonDown())
        positionBar.setPosition (position);
    const auto newTime = song != nullptr ? clock (position) + " / " + clock (song->seconds()) : juce::String();
    // The text shows whole seconds, so in playback this repaints about once a second rather than
    // thirty times.
    if (newTime != timeText)
    {
        timeText = newTime;
        repaint (timeArea);
    }
    // The out lane fills in as the song is heard.
    if (playing)
        positionBar.repaint();
}

void AppView::timerCallback() { poll(); }

void AppView::togglePlay()
{
    if (song == nullptr)
        return;
    player.setPlaying (! player.isPlaying());
    refreshTransport();
}

void AppView::setLooping (bool shouldLoop)
{
    // Set without notification, so that onClick does not call this method again. The L key comes
    // this way without a click.
    loopButton.setToggleState (shouldLoop, juce::dontSendNotification);
    player.setLooping (shouldLoop);
}

// The parameter takes a normalised value, 1 for after and 0 for before. The gesture calls mark it
// as one complete user action for the parameter's listeners.
void AppView::setListenAfter (bool after)
{
    auto* listen = processor.apvts.getParameter (ids::listen);
    listen->beginChangeGesture();
    listen->setValueNotifyingHost (after ? 1.0f : 0.0f);
    listen->endChangeGesture();
}

void AppView::chooseAndOpen()
{
    // launchAsync() returns at once, so the chooser must live on as a member until its callback.
    // Export uses the same member, so opening either dialog replaces the previous chooser.
    chooser = std::make_unique<juce::FileChooser> ("Open a song", settings.lastFolder(), "*.wav;*.wave;*.aif;*.aiff;*.aifc;*.flac");
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& chosen) {
                              // An empty file means that the dialog was cancelled.
                              if (chosen.getResult() != juce::File())
                                  open (chosen.getResult());
                          });
}

void AppView::showOpenMenu()
{
    const auto recent = settings.recentFiles();
    if (recent.isEmpty())
    {
        chooseAndOpen();
        return;
    }
    juce::PopupMenu menu;
    menu.addItem (1, juce::String::fromUTF8 ("Open a song\xe2\x80\xa6  (Ctrl+O)"));
    menu.addSectionHeader ("Recent");
    for (int i = 0; i < recent.size(); ++i)
        menu.addItem (2 + i, recent[i].getFileName());
    // Item 1 is the file dialog and recent songs start at 2, so the third song returns 4 and has
    // index 2. A dismissed menu returns 0 and matches neither branch. The list is captured by
    // value, so the indices still fit if the settings change meanwhile.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (openButton), [this, recent] (int chosen) {
        if (chosen == 1)
            chooseAndOpen();
        else if (chosen >= 2 && chosen - 2 < recent.size())
            open (recent[chosen - 2]);
    });
}

void AppView::showAudioSettings()
{
    if (devices == nullptr)
        return;
    // The device changes only while nothing plays, so the change cannot click.
    resumeAfterSettings = player.isPlaying();
    player.setPlaying (false);
    juce::DialogWindow::LaunchOptions dialog;
    dialog.dialogTitle = "Audio";
    dialog.dialogBackgroundColour = theme::colours::panel;
    // The dialog may outlive the window as the app quits.
    dialog.content.setOwned (new AudioSettingsPanel (*devices, [view = juce::Component::SafePointer<AppView> (this)] {
        if (view == nullptr)
            return;
        // Without an explicit choice of device the state is null, which removes the saved entry.
        view->settings.setDeviceState (view->devices->createStateXml().get());
        if (view->resumeAfterSettings)
            view->player.setPlaying (true);
        view->resumeAfterSettings = false;
    }));
    dialog.componentToCentreAround = this;
    dialog.useNativeTitleBar = true;
    dialog.resizable = false;
    dialog.launchAsync();
}

// Returns false for keys it does not use, so that they pass on to the parent component. The plain
// letters match only without modifiers; the command modifier is Ctrl, or Command on macOS.
bool AppView::keyPressed (const juce::KeyPress& key)
{
    const auto command = juce::ModifierKeys::commandModifier;
    if (key == juce::KeyPress::spaceKey)
        togglePlay();
    else if (key == juce::KeyPress ('b') || key == juce::KeyPress ('B'))
        setListenAfter (false);
    else if (key == juce::KeyPress ('a') || key == juce::KeyPress ('A'))
        setListenAfter (true);
    else if (key == juce::KeyPress ('l') || key == juce::KeyPress ('L'))
        setLooping (! loopButton.getToggleState());
    else if (key == juce::KeyPress ('o', command, 0))
        chooseAndOpen();
    else if (key == juce::KeyPress ('e', command, 0))
        chooseAndExport();
    else if (key == juce::KeyPress ('q', command, 0))
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }
    else
        return false;
    return true;
}

// True means only that the export has started; its result arrives later through poll(). The
// settings are copied into the request here, so moving a control during the export does not affect
// it.
bool AppView::exportTo (const juce::File& file)
{
    if (song == nullptr || exporter.busy())
        return false;
    Exporter::Request request;
    request.input = song->file();
    request.output = file;
    // The raw values are in the parameters' own units, not normalised to the range 0 to 1.
    request.seed = static_cast<int> (processor.apvts.getRawParameterValue (ids::seed)->load());
    request.waterPercent = processor.apvts.getRawParameterValue (ids::water)->load();
    request.sunPercent = processor.apvts.getRawParameterValue (ids::sun)->load();
    exported.reset();
    exportNote.clear();
    exporter.start (request, productPlotStyle());
    refreshTransport();
    return true;
}

void AppView::chooseAndExport()
{
    if (song == nullptr || exporter.busy())
        return;
    const auto& input = song->file();
    // For Song.wav this suggests Song-mastered.wav, in the folder of the last export or, the first
    // time, beside the song.
    const auto suggested = settings.lastExportFolder (input.getParentDirectory())
                               .getChildFile (input.getFileNameWithoutExtension() + "-mastered" + input.getFileExtension());
    // Whatever sprael-master writes: the input's own formats and the lossy ones it encodes.
    chooser = std::make_unique<juce::FileChooser> ("Export the master", suggested,
                                                   "*.wav;*.wave;*.aif;*.aiff;*.aifc;*.flac;*.mp3;*.m4a;*.opus;*.ogg");
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [this] (const juce::FileChooser& chosen) {
                              const auto file = chosen.getResult();
                              if (file == juce::File())
                                  return;
                              // The folder is remembered as soon as it is chosen, even if the
                              // export then fails. exportTo() checks the song and the exporter
                              // again, as both may have changed while the dialog was open.
                              settings.setLastExportFolder (file.getParentDirectory());
                              exportTo (file);
                          });
}

void AppView::stopExport() { exporter.stop(); }

juce::String AppView::exportStatus() const
{
    if (exporter.busy())
        return "Exporting " + exporter.request().output.getFileName() + juce::String::fromUTF8 ("\xe2\x80\xa6 ")
               + juce::String (juce::roundToInt (exporter.progress() * 100.0)) + " %";
    return exportNote;
}

// The outcome is kept whether or not the export succeeded. The status has room for one line, so a
// failure shows only the first line of its errors, and the report opens only after a success and
// when reports are wanted.
void AppView::exportEnded (const Exporter::Outcome& outcome)
{
    if (outcome.status == 0)
        exportNote = "Exported " + outcome.output.getFileName() + juce::String::fromUTF8 (" \xe2\x9c\x93  ") + songDescription();
    else
        exportNote = outcome.errors.upToFirstOccurrenceOf ("\n", false, false);
    exported = outcome;
    if (! showReports || outcome.status != 0)
        return;
    juce::DialogWindow::LaunchOptions dialog;
    dialog.dialogTitle = "Exported " + outcome.output.getFileName();
    dialog.dialogBackgroundColour = theme::colours::panel;
    dialog.content.setOwned (new ReportView (outcome, Exporter::commandLine (exporter.request())));
    dialog.componentToCentreAround = this;
    dialog.useNativeTitleBar = true;
    dialog.resizable = false;
    dialog.launchAsync();
}

// Exactly one file is accepted, so a drag of two is turned down as a whole. The type is not
// checked here: a file the loader refuses ends as a message in the status line.
bool AppView::isInterestedInFileDrag (const juce::StringArray& files) { return files.size() == 1; }

void AppView::filesDropped (const juce::StringArray& files, int, int)
{
    if (! files.isEmpty())
        open (juce::File (files[0]));
}
} // namespace sprael::app
