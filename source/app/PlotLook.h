#pragma once

#include "offline/LoudnessPlot.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace sprael::app
{
/** The loudness plots in the product's colours and typefaces: sprael-master's and the app's
    report alike. Header only, so the command-line tool takes it without the app. */
inline offline::PlotStyle productPlotStyle()
{
    offline::PlotStyle style;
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
} // namespace sprael::app
