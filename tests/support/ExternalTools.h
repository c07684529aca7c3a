#pragma once

#include "offline/delivery/LossyCodec.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace sprael::test
{
/** Runs a command-line tool (sox, ffmpeg, flac, ...); its exit code (-1 when it cannot start or
    does not end within two minutes), its output in `output` if given. */
int runTool (const juce::StringArray& command, juce::String* output = nullptr);

/** An audio stream as FFmpeg sees it: its codec ("pcm_s32le", "flac"), its depth, and every
    sample it decodes (as 32-bit float) at the rate it decodes at. */
struct Decoded
{
    juce::String codec;
    int bits = 0;
    double rate = 0.0;
    juce::AudioBuffer<float> audio;
};

/** What the ffmpeg command-line tool decodes of a file; no samples when it cannot. */
Decoded decodeWithFfmpeg (const juce::File& file);

/** A tag of the file's container or first stream, as ffprobe reads it ("" when missing). */
juce::String probeTag (const juce::File& file, const juce::String& tag);

/** The longest frame FFmpeg decodes a format in, seconds: what "within one codec frame" allows. */
double frameSeconds (offline::LossyCodec::Format format, double rate);
} // namespace sprael::test
