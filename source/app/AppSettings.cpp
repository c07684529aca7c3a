/*
 * Keeps the app's memory between runs as key and value pairs in one JUCE properties file. Setters
 * change the values in memory; the file follows after a short delay, or at once through save().
 * Getters for folders and songs check the disk and fall back or leave out what has gone, so
 * callers need not.
 */
#include "app/AppSettings.h"

namespace sprael::app
{
namespace
{
// These names are written into the user's file: renaming one makes the value already saved under
// it unreachable.
constexpr const char* lastFolderKey = "lastFolder";
constexpr const char* exportFolderKey = "exportFolder";
constexpr const char* recentKey = "recentFiles";
constexpr const char* deviceKey = "audioDevice";
constexpr const char* windowKey = "window";
} // namespace

juce::PropertiesFile::Options AppSettings::options()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "KVL Sprael";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    // There the folder is taken from the home folder: where the desktop keeps settings.
    options.folderName = ".config/kvl-sprael";
#else
    options.folderName = "KVL Sprael";
#endif
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A change starts a half-second timer, so several setters called in a row end in one write.
    options.millisecondsBeforeSaving = 500;
    return options;
}

AppSettings::AppSettings() : properties (options()) {}

AppSettings::AppSettings (const juce::File& file) : properties (file, options()) {}

// With nothing saved, or with a folder that has since been removed, this gives the user's music
// folder.
juce::File AppSettings::lastFolder() const
{
    const juce::File folder (properties.getValue (lastFolderKey));
    return properties.getValue (lastFolderKey).isNotEmpty() && folder.isDirectory()
               ? folder
               : juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}

void AppSettings::setLastFolder (const juce::File& folder) { properties.setValue (lastFolderKey, folder.getFullPathName()); }

juce::File AppSettings::lastExportFolder (const juce::File& otherwise) const
{
    const auto saved = properties.getValue (exportFolderKey);
    return saved.isNotEmpty() && juce::File (saved).isDirectory() ? juce::File (saved) : otherwise;
}

void AppSettings::setLastExportFolder (const juce::File& folder) { properties.setValue (exportFolderKey, folder.getFullPathName()); }

juce::Array<juce::File> AppSettings::recentFiles() const
{
    juce::RecentlyOpenedFilesList list;
    list.restoreFromString (properties.getValue (recentKey));
    // Only this copy is pruned. The stored list keeps the entry, so a song on an unplugged drive
    // shows again once the drive is back.
    list.removeNonExistentFiles();
    juce::Array<juce::File> files;
    for (int i = 0; i < list.getNumFiles(); ++i)
        files.add (list.getFile (i));
    return files;
}

void AppSettings::addRecentFile (const juce::File& file)
{
    juce::RecentlyOpenedFilesList list;
    // When a ninth song is added the oldest entry drops out. Adding a song already listed moves it
    // to the front instead of listing it twice.
    list.setMaxNumberOfItems (maximumRecentFiles);
    list.restoreFromString (properties.getValue (recentKey));
    list.addFile (file);
    properties.setValue (recentKey, list.toString());
}

std::unique_ptr<juce::XmlElement> AppSettings::deviceState() const { return properties.getXmlValue (deviceKey); }

// Null removes the key, so deviceState() returns null again, as on a first run.
void AppSettings::setDeviceState (const juce::XmlElement* state)
{
    if (state != nullptr)
        properties.setValue (deviceKey, state);
    else
        properties.removeValue (deviceKey);
}

juce::String AppSettings::windowState() const { return properties.getValue (windowKey); }

void AppSettings::setWindowState (const juce::String& state) { properties.setValue (windowKey, state); }

// Also true when there was nothing to write.
bool AppSettings::save() { return properties.saveIfNeeded(); }
} // namespace sprael::app
