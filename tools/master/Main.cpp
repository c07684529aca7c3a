// sprael-master: masters audio files towards a loudness target with the plug-in's engine.
#include "offline/MasterCommand.h"
#include "offline/cli/StopSignal.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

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

// The plots in the product's colours and typefaces.
static sprael::offline::PlotStyle productPlotStyle()
{
    namespace theme = sprael::theme;
    sprael::offline::PlotStyle style;
    style.background = theme::colours::background;
    style.title = theme::colours::text;
    style.legend = theme::colours::textDim;
    style.scale = theme::colours::textMuted;
    style.grid = theme::colours::line;
    const auto& fonts = theme::fonts();
    style.regular = fonts.interRegular;
    style.medium = fonts.interMedium;
    style.semiBold = fonts.interSemiBold;
    style.bold = fonts.groteskBold;
    return style;
}

int main (int argc, char** argv)
{
    // Before anything is written: a signal from here on stops the run cleanly.
    sprael::offline::StopSignal::install();
    juce::ScopedJuceInitialiser_GUI framework; // fonts and images for the plots
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return sprael::offline::MasterCommand::run (args, std::cout, std::cerr, errorStreamIsTerminal(), productPlotStyle());
}
