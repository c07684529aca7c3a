// The desktop app's own waits, on a 4-minute song: opening it (reading and the listening pass,
// until the garden and the readouts show it) and exporting its master (sprael-master's command
// run inside the app, on its thread). scripts/bench-app.sh sets them beside sprael-master's time.
#include "app/Exporter.h"
#include "app/Player.h"
#include "app/SongLoader.h"
#include "offline/DemoTrack.h"
#include "plugin/Processor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <thread>

namespace
{
constexpr double songSeconds = 240.0;

/** The song, written once per process. */
const juce::File& fourMinuteSong()
{
    static const juce::TemporaryFile file (".wav");
    static const bool written = [] {
        const auto audio = sprael::offline::DemoTrack::generate (48000.0, songSeconds, 1);
        juce::WavAudioFormat wav;
        auto stream = file.getFile().createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 24, {}, 0));
        stream.release();
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }();
    juce::ignoreUnused (written);
    return file.getFile();
}

void waitFor (const std::function<bool()>& done)
{
    while (! done())
        std::this_thread::sleep_for (std::chrono::microseconds (200));
}

void AppOpensAFourMinuteSong (benchmark::State& state)
{
    const auto& song = fourMinuteSong();
    sprael::Processor processor;
    for (auto _ : state)
    {
        sprael::app::SongLoader loader (processor);
        loader.start (song);
        waitFor ([&] { return loader.stage() == sprael::app::SongLoader::Stage::read; });
        loader.listen (sprael::app::Player::renderBlock);
        waitFor ([&] { return loader.stage() == sprael::app::SongLoader::Stage::listened; });
        benchmark::DoNotOptimize (loader.take());
    }
}

void AppExportsAFourMinuteSong (benchmark::State& state)
{
    const auto& song = fourMinuteSong();
    const juce::TemporaryFile master (".wav");
    for (auto _ : state)
    {
        master.getFile().deleteFile();
        sprael::app::Exporter exporter;
        exporter.start ({ song, master.getFile(), 0, 100.0f, 0.0f });
        waitFor ([&] { return ! exporter.busy(); });
        if (exporter.take()->status != 0)
            state.SkipWithError ("the export failed");
    }
}
} // namespace

BENCHMARK (AppOpensAFourMinuteSong)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
BENCHMARK (AppExportsAFourMinuteSong)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
