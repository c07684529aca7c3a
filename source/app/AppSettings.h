#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace sprael::app
{
/** What the app remembers between runs: the last folder, the recent songs, the audio device and
    the window's size. Kept in the user's settings folder (on Linux ~/.config/kvl-sprael). */
class AppSettings
{
public:
    static constexpr int maximumRecentFiles = 8;

    /** The settings in their usual place. */
    AppSettings();
    /** The settings in a file of the caller's, for tests. */
    explicit AppSettings (const juce::File& file);

    juce::File lastFolder() const;
    void setLastFolder (const juce::File& folder);

    /** Where the last master was written; `otherwise` the first time. */
    juce::File lastExportFolder (const juce::File& otherwise) const;
    void setLastExportFolder (const juce::File& folder);

    /** The recent songs, newest first; only those that still exist. */
    juce::Array<juce::File> recentFiles() const;
    void addRecentFile (const juce::File& file);

    /** The audio device as the device manager last described it; empty the first time. */
    std::unique_ptr<juce::XmlElement> deviceState() const;
    void setDeviceState (const juce::XmlElement* state);

    /** The window's place and size, as the window describes them. */
    juce::String windowState() const;
    void setWindowState (const juce::String& state);

    /** Writes the file now (it is also written when this goes). */
    bool save();

    static juce::PropertiesFile::Options options();

private:
    juce::PropertiesFile properties;
};
} // namespace sprael::app
