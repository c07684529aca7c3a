#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <FLAC/stream_decoder.h>

#include <vector>

namespace sprael::offline
{
/** Reads FLAC and stops at the first fault. The framework's reader passes over a frame that does
    not decode, so what follows moves earlier, and trusts the header's length, which may be short
    of the frames the file holds. This one fails the read that meets a decoder error or a gap in
    the frames (fault() says where and what), and its length is where the frames really end. */
class FlacFileReader : public juce::AudioFormatReader
{
public:
    /** Takes the stream and reads the header; check fault() before reading. */
    explicit FlacFileReader (juce::InputStream* source);
    ~FlacFileReader() override;

    /** Why the file cannot be read whole ("is damaged at 0:03.1 (...)"), or empty. */
    const juce::String& fault() const { return problem; }

    /** The length the header promises; lengthInSamples is what the frames hold. */
    juce::int64 promisedLength() const { return promised; }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override;

private:
    enum class Mode
    {
        reading, // frames fill the reservoir and must follow each other
        probing, // seeks that ask whether a sample is there; errors mean only "no"
        counting // frames are counted to the end of the file
    };

    bool reaches (juce::int64 sample);
    juce::int64 lastSampleReached();
    void countFramesToTheEnd();
    void noteDamage (const juce::String& what);
    void takeFrame (const FLAC__Frame& frame, const FLAC__int32* const buffer[]);

    static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte[], size_t*, void*);
    static FLAC__StreamDecoderSeekStatus seekBytes (const FLAC__StreamDecoder*, FLAC__uint64, void*);
    static FLAC__StreamDecoderTellStatus tellBytes (const FLAC__StreamDecoder*, FLAC__uint64*, void*);
    static FLAC__StreamDecoderLengthStatus lengthInBytes (const FLAC__StreamDecoder*, FLAC__uint64*, void*);
    static FLAC__bool atEnd (const FLAC__StreamDecoder*, void*);
    static FLAC__StreamDecoderWriteStatus frameDecoded (const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*);
    static void metadataRead (const FLAC__StreamDecoder*, const FLAC__StreamMetadata*, void*);
    static void decoderError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*);

    FLAC__StreamDecoder* decoder = nullptr;
    Mode mode = Mode::reading;
    juce::String problem;
    juce::int64 promised = 0;
    juce::int64 framesEnd = 0; // counting: one past the last sample of the frames seen
    std::vector<std::vector<int>> reservoir; // the frame last decoded, from reservoirStart
    juce::int64 reservoirStart = 0;
    int reservoirLength = 0;
};
} // namespace sprael::offline
