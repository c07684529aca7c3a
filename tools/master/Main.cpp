// sprael-master: masters audio files towards a loudness target with the plug-in's engine.
#include "app/PlotLook.h"
#include "offline/MasterCommand.h"
#include "offline/cli/StopSignal.h"

#include <juce_events/juce_events.h>

#include <iostream>

#if JUCE_WINDOWS
    #include <io.h>
    #include <stdio.h>
static bool errorStreamIsTerminal() { return _isatty (_fileno (stderr)) != 0; }
#else
    #include <unistd.h>
static bool errorStreamIsTerminal() { return isatty (STDERR_FILENO) != 0; }
#endif

int main (int argc, char** argv)
{
    // Before anything is written: a signal from here on stops the run cleanly.
    sprael::offline::StopSignal::install();
    juce::ScopedJuceInitialiser_GUI framework; // fonts and images for the plots
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return sprael::offline::MasterCommand::run (args, std::cout, std::cerr, errorStreamIsTerminal(), sprael::app::productPlotStyle());
}
