#pragma once

#include "app/Exporter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sprael::app
{
/** What an export reports: the figures sprael-master prints, its plot of the loudness in and out,
    and the command that writes the same file. */
class ReportView : public juce::Component
{
public:
    ReportView (const Exporter::Outcome& outcome, const juce::String& command);

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::String& getText() const noexcept { return text; }

private:
    juce::String text;
    juce::Image plot;
    juce::TextEditor figures;
};
} // namespace sprael::app
