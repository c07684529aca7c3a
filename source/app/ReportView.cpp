/*
 * Shows an export's text in a read-only editor with the loudness plot, if there is one, scaled to
 * the same width below it. The constructor fixes the component's size from the plot's proportions,
 * and resized() and paint() rely on the same margins.
 */
#include "app/ReportView.h"

#include "ui/Palette.h"

namespace sprael::app
{
namespace
{
constexpr int reportWidth = 760;
constexpr int textHeight = 230;
} // namespace

ReportView::ReportView (const Exporter::Outcome& outcome, const juce::String& command) : plot (outcome.plot)
{
    // A non-zero status shows the errors in place of the report; the command follows in both
    // cases.
    text = outcome.status == 0 ? outcome.report : outcome.errors;
    text << "\n\nThe same file from a terminal:\n"
         << command;
    figures.setMultiLine (true);
    figures.setReadOnly (true);
    figures.setScrollbarsShown (true);
    figures.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
    figures.setColour (juce::TextEditor::backgroundColourId, theme::colours::wellBottom);
    figures.setColour (juce::TextEditor::textColourId, theme::colours::text);
    figures.setColour (juce::TextEditor::outlineColourId, theme::colours::line);
    figures.setText (text, false);
    addAndMakeVisible (figures);

    // Keeps the plot's proportions: 1520 by 800 pixels becomes 760 by 400. An invalid image takes
    // no height, which also avoids dividing by its zero width.
    const auto plotHeight = plot.isValid() ? juce::roundToInt (reportWidth * static_cast<float> (plot.getHeight()) / static_cast<float> (plot.getWidth())) : 0;
    // The 36 is three margins of 12: above the text, between text and plot, and below the plot.
    // paint() subtracts the same 36 to recover the plot's height, so change them together.
    setSize (reportWidth + 24, textHeight + plotHeight + 36);
}

void ReportView::resized() { figures.setBounds (12, 12, reportWidth, textHeight); }

void ReportView::paint (juce::Graphics& g)
{
    g.fillAll (theme::colours::panel);
    if (plot.isValid())
        g.drawImage (plot, juce::Rectangle<float> (12.0f, textHeight + 24.0f, reportWidth, static_cast<float> (getHeight() - textHeight - 36)),
                     juce::RectanglePlacement::centred);
}
} // namespace sprael::app
