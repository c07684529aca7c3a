#pragma once

#include "app/Song.h"

#include <atomic>
#include <memory>
#include <thread>

namespace sprael
{
class Processor;
}

namespace sprael::app
{
/** Opens a song on a worker thread in two steps: reading the file (while whatever played before
    goes on), then the listening pass on the processor, once the owner has let go of it. The
    owner polls it from the message thread. */
class SongLoader
{
public:
    enum class Stage
    {
        idle,
        reading,
        failed, ///< the file could not be read: error() says why in one line
        read, ///< read; waiting for listen(), once the processor is free
        listening,
        listened ///< the song is ready to play; take it with take()
    };

    explicit SongLoader (Processor& processorToUse);
    ~SongLoader();

    /** Starts reading a file; false while another is on its way. */
    bool start (const juce::File& file);
    /** Runs the listening pass on the processor; nothing else may touch it until listened. */
    void listen (int blockSize);
    /** Takes the song once listened, or the error once failed, and goes idle. */
    std::shared_ptr<Song> take();

    Stage stage() const noexcept { return current.load(); }
    bool busy() const noexcept;
    double progress() const noexcept { return fraction.load(); }
    const juce::File& file() const noexcept { return source; }
    const juce::String& error() const noexcept { return why; }

    /** How long the last song took from start() to listened, ms. */
    double lastOpeningMs() const noexcept { return openingMs; }

private:
    void join();

    Processor& processor;
    std::thread worker;
    std::atomic<Stage> current { Stage::idle };
    std::atomic<double> fraction { 0.0 };
    juce::File source;
    juce::String why;
    std::shared_ptr<Song> song;
    double startedMs = 0.0;
    std::atomic<double> openingMs { 0.0 };
};
} // namespace sprael::app
