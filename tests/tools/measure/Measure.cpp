// sprael_measure [--reference] FILE...: integrated loudness (LUFS) and true peak (dBTP) of each
// file, measured with libebur128, one line per file: "<integrated> <truePeak> <path>". With
// --reference, the true peak by the tests' long-sinc reference comes before the path.
#include "support/ReferenceTruePeak.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ebur128.h>

#include <cstdio>
#include <memory>
#include <vector>

int main (int argc, char** argv)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    int status = 0;
    // The switch counts only as the first argument; further along it would be opened as a file
    // name.
    const bool withReference = argc > 1 && juce::String (argv[1]) == "--reference";
    const sprael::test::ReferenceTruePeak reference;

    for (int arg = withReference ? 2 : 1; arg < argc; ++arg)
    {
        const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[arg]);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        // One unreadable file doesn't stop the run: the others are still measured and the exit
        // code becomes 1.
        if (reader == nullptr)
        {
            std::fprintf (stderr, "cannot read %s\n", argv[arg]);
            status = 1;
            continue;
        }
        const auto channels = reader->numChannels;
        // MODE_I is needed for the global loudness and MODE_TRUE_PEAK for ebur128_true_peak. The
        // state starts afresh for each file, so no loudness carries over from the one before.
        auto* state = ebur128_init (channels, static_cast<unsigned long> (reader->sampleRate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);

        // Fixed chunks keep this pass's memory independent of the file length: 150000 frames are
        // read as 65536, 65536 and 18928.
        constexpr int chunk = 65536;
        juce::AudioBuffer<float> buffer (static_cast<int> (channels), chunk);
        std::vector<float> interleaved (static_cast<size_t> (chunk) * channels);
        for (juce::int64 start = 0; start < reader->lengthInSamples; start += chunk)
        {
            const auto n = static_cast<int> (std::min<juce::int64> (chunk, reader->lengthInSamples - start));
            reader->read (&buffer, 0, n, start, true, true);
            // libebur128 wants interleaved frames while JUCE keeps one row per channel. In stereo,
            // the right sample of frame 2 goes to index 2 * 2 + 1 = 5.
            for (int i = 0; i < n; ++i)
                for (unsigned c = 0; c < channels; ++c)
                    interleaved[static_cast<size_t> (i) * channels + c] = buffer.getSample (static_cast<int> (c), i);
            ebur128_add_frames_float (state, interleaved.data(), static_cast<size_t> (n));
        }

        double integrated = -200.0, peak = 0.0;
        ebur128_loudness_global (state, &integrated);
        // True peaks come per channel as linear amplitudes; the highest one stands for the file.
        for (unsigned c = 0; c < channels; ++c)
        {
            double channelPeak = 0.0;
            ebur128_true_peak (state, c, &channelPeak);
            peak = std::max (peak, channelPeak);
        }
        ebur128_destroy (&state);
        // Zero has no logarithm, so silence maps to -200. An amplitude of 0.5 gives -6.02.
        const auto toDb = [] (double linear) {
            return linear > 0.0 ? 20.0 * std::log10 (linear) : -200.0;
        };
        std::printf ("%.2f %.2f ", integrated, toDb (peak));
        if (withReference)
        {
            // The reference takes the complete signal in one buffer, so with the switch on, memory
            // grows with the file length.
            juce::AudioBuffer<float> whole (static_cast<int> (channels), static_cast<int> (reader->lengthInSamples));
            reader->read (&whole, 0, whole.getNumSamples(), 0, true, true);
            std::printf ("%.2f ", toDb (reference.peakOf (whole)));
        }
        std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    }
    return status;
}
