// sprael_jack_recorder OUT.raw SECONDS PORT...
// Records the given JACK output ports for SECONDS of the server's time into OUT.raw (32-bit
// float, interleaved, the server's rate), then prints "xruns N" and "rate R": how often the
// server missed a deadline while it recorded. A test's view of what reached the sound card.
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::vector<jack_port_t*> ports;
// Sized once before activation, so the process callback writes into it without allocating or
// locking.
std::vector<float> recording;
std::size_t framesWanted = 0;
// Shared between JACK's process thread, which advances it, and main, which polls it to learn when
// the recording is full.
std::atomic<std::size_t> framesDone { 0 };
std::atomic<int> xruns { 0 };

int process (jack_nframes_t frames, void*)
{
    const auto channels = ports.size();
    auto done = framesDone.load();
    // Clips the last block and makes later cycles write nothing: with 480000 frames wanted and
    // blocks of 1024, cycle 469 takes the remaining 768, then count stays 0.
    const auto count = std::min<std::size_t> (frames, framesWanted - done);
    for (std::size_t c = 0; c < channels; ++c)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (ports[c], frames));
        // Interleaves by frame: with two channels, frame 3 of channel 1 lands at index 7.
        for (std::size_t i = 0; i < count; ++i)
            recording[(done + i) * channels + c] = in[i];
    }
    // Stored only after every channel is copied, so the count never covers frames still being
    // written.
    framesDone.store (done + count);
    return 0;
}

int noteXrun (void*)
{
    ++xruns;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: sprael_jack_recorder OUT.raw SECONDS PORT...\n");
        return 2;
    }
    jack_status_t status {};
    // JackNoStartServer makes the open fail when no server is running, instead of launching one.
    auto* client = jack_client_open ("sprael-recorder", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "sprael_jack_recorder: no JACK server\n");
        return 1;
    }
    const auto rate = jack_get_sample_rate (client);
    const auto channels = static_cast<std::size_t> (argc - 3);
    framesWanted = static_cast<std::size_t> (std::atof (argv[2]) * rate);
    recording.assign (framesWanted * channels, 0.0f);
    for (std::size_t c = 0; c < channels; ++c)
        ports.push_back (jack_port_register (client, ("in_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    jack_set_process_callback (client, process, nullptr);
    jack_set_xrun_callback (client, noteXrun, nullptr);
    // The buffer, ports and callbacks must be ready by here, as process may run at once; JACK also
    // refuses connections for an inactive client. Cycles before the connections below are recorded
    // as silence.
    if (jack_activate (client) != 0)
        return 1;
    for (std::size_t c = 0; c < channels; ++c)
        if (jack_connect (client, argv[3 + c], jack_port_name (ports[c])) != 0)
        {
            std::fprintf (stderr, "sprael_jack_recorder: cannot connect %s\n", argv[3 + c]);
            return 1;
        }
    while (framesDone.load() < framesWanted)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    // Closing ends the callbacks, so the recording and the xrun count no longer change when read
    // below.
    jack_client_close (client);

    auto* out = std::fopen (argv[1], "wb");
    if (out == nullptr || std::fwrite (recording.data(), sizeof (float), recording.size(), out) != recording.size())
        return 1;
    std::fclose (out);
    // The end-to-end test matches these as whole lines, such as "xruns 0" and "rate 48000".
    std::printf ("xruns %d\nrate %u\n", xruns.load(), rate);
    return 0;
}
