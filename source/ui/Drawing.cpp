/*
 * Paints knobs, panels, the meter well, captions and the header band from plain rectangles and
 * values, keeping no state between calls. A knob is drawn in layers: knobGeometry turns its area
 * into a centre and radii once, then the track, value arc, cap and indicator go on from back to
 * front using those same numbers. The routines change the colour, and some the font, of the
 * Graphics they are given without restoring them.
 */
#include "ui/Drawing.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <cmath>

namespace sprael::theme
{
namespace
{
// A stroke is centred on its path, so a one-pixel outline of 0 to 10 runs along 0.5 to 9.5 and
// fills whole pixels inside the edge. The size stops at zero for areas under a pixel.
juce::Rectangle<float> insetHalfPixel (juce::Rectangle<float> r)
{
    return { r.getX() + 0.5f, r.getY() + 0.5f, std::max (r.getWidth() - 1.0f, 0.0f),
             std::max (r.getHeight() - 1.0f, 0.0f) };
}

juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

juce::Path arc (float cx, float cy, float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    return p;
}

// Angle 0 points up and grows clockwise, as in addCentredArc: a quarter turn gives (cx + radius,
// cy). The cosine is subtracted because y runs downwards.
juce::Point<float> onCircle (float cx, float cy, float radius, float angle)
{
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

// The extra spacing is a proportion of the height, so 10 adds about one pixel per character, and
// widths measured with this font include it.
juce::Font captionFont (float height)
{
    return makeFont (fonts().interSemiBold, height).withExtraKerningFactor (0.1f);
}

struct KnobGeometry
{
    float cx, cy, outer, track, radius, cap;
    bool large;
};

// Works from the shorter side, centred in the area with a 2-pixel margin. A 44 by 44 area at the
// origin gives outer 20, centre (22, 22), track 2.5 (0.09 of 20 is raised to the minimum), radius
// 17.75 and cap 13.5. Very small areas give a negative cap, so drawKnob tests it before drawing
// one.
KnobGeometry knobGeometry (juce::Rectangle<float> area)
{
    KnobGeometry k {};
    const auto s = std::min (area.getWidth(), area.getHeight());
    k.outer = std::max (s - 4.0f, 0.0f) / 2.0f;
    k.cx = area.getX() + (area.getWidth() - s) / 2.0f + 2.0f + k.outer;
    k.cy = area.getY() + (area.getHeight() - s) / 2.0f + 2.0f + k.outer;
    k.large = k.outer > 60.0f;
    k.track = k.large ? 6.0f : juce::jlimit (2.5f, 3.4f, 0.09f * k.outer);
    k.radius = k.outer - k.track / 2.0f - 1.0f;
    k.cap = k.radius - k.track / 2.0f - std::max (0.1f * k.outer, 3.0f);
    return k;
}

void drawValueArc (juce::Graphics& g, const KnobGeometry& k, float from, float to, juce::Colour tint)
{
    const auto path = arc (k.cx, k.cy, k.radius, from, to);
    // The wide, faint stroke goes first so that the solid arc covers its middle and leaves a glow
    // along both edges.
    g.setColour (tint.withAlpha (0.22f));
    g.strokePath (path, roundStroke (2.4f * k.track));
    // The gradient spans the whole knob, not the arc, so the colour at a given angle stays put
    // while the value moves.
    g.setGradientFill (juce::ColourGradient (tint, k.cx - k.outer, k.cy + k.outer, tint.brighter (0.35f),
                                             k.cx + k.outer, k.cy - k.outer, false));
    g.strokePath (path, roundStroke (k.track));
}

void drawCap (juce::Graphics& g, const KnobGeometry& k, bool hover)
{
    const auto r = k.cap;
    const auto d = 2.0f * r;
    const auto o = k.large ? 3.0f : 1.0f;
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    // Growing the circle by o while fixing its top one pixel below the cap's shifts its centre
    // down by 1 + o: 2 pixels on a small knob, 4 on a large one.
    g.fillEllipse (k.cx - r - o, k.cy - r + 1.0f, d + 2.0f * o, d + 2.0f * o);

    const juce::Rectangle<float> cap { k.cx - r, k.cy - r, d, d };
    g.setGradientFill (juce::ColourGradient (colours::surface.brighter (hover ? 0.12f : 0.06f), k.cx, cap.getY(),
                                             colours::panel, k.cx, cap.getBottom(), false));
    g.fillEllipse (cap);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (cap, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    const auto inner = std::max (d - 3.0f, 0.0f);
    g.drawEllipse (k.cx - inner / 2.0f, k.cy - inner / 2.0f, inner, inner, 1.0f);
}

void drawIndicator (juce::Graphics& g, const KnobGeometry& k, float angle, juce::Colour tint)
{
    if (k.large)
    {
        // The dot is 8 across and centred 12 inside the cap's edge, which leaves 8 pixels of cap
        // outside it.
        const auto centre = onCircle (k.cx, k.cy, k.cap - 12.0f, angle);
        g.setColour (tint);
        g.fillEllipse (centre.x - 4.0f, centre.y - 4.0f, 8.0f, 8.0f);
        return;
    }
    const auto from = onCircle (k.cx, k.cy, 0.35f * k.cap, angle);
    const auto to = onCircle (k.cx, k.cy, 0.85f * k.cap, angle);
    juce::Path pointer;
    pointer.startNewSubPath (from);
    pointer.lineTo (to);
    g.setColour (colours::text);
    g.strokePath (pointer, roundStroke (juce::jlimit (1.6f, 2.4f, 0.09f * k.cap)));
}
} // namespace

juce::Colour tintOf (const juce::Component& component)
{
    // The property is read as a signed int; the cast to uint32 keeps its bits, so an opaque ARGB
    // colour stored as a negative number comes back intact.
    if (const auto* tint = component.getProperties().getVarPointer ("tint"))
        return juce::Colour (static_cast<juce::uint32> (static_cast<int> (*tint)));
    return colours::accent;
}

void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize)
{
    g.setColour (colours::focus.withAlpha (0.9f));
    g.drawRoundedRectangle (insetHalfPixel (r), cornerSize, 1.5f);
}

void drawKnob (juce::Graphics& g, juce::Rectangle<float> area, float proportion, float startAngle,
               float endAngle, juce::Colour tint, bool hover, bool bipolar)
{
    const auto k = knobGeometry (area);
    const auto value = startAngle + proportion * (endAngle - startAngle);
    // A bipolar knob fills from the middle of its sweep: with angles -2.4 to 2.4, a proportion of
    // 0.25 gives -1.2 and an arc from -1.2 to 0.
    const auto origin = bipolar ? (startAngle + endAngle) / 2.0f : startAngle;

    g.setColour (colours::line);
    g.strokePath (arc (k.cx, k.cy, k.radius, startAngle, endAngle), roundStroke (k.track));

    // Round caps would turn an arc of no length into a dot, so none is drawn at the origin. Below
    // the origin the ends swap, keeping from under to.
    if (std::abs (value - origin) > 0.001f)
        drawValueArc (g, k, std::min (value, origin), std::max (value, origin), tint);

    // Small knobs have no room for a cap: they are arcs only.
    if (k.cap < 5.0f)
        return;

    drawCap (g, k, hover);
    drawIndicator (g, k, value, tint);
}

void drawPanel (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize)
{
    const auto corner = std::max (cornerSize, 10.0f);
    g.setColour (colours::panel);
    g.fillRoundedRectangle (r, corner);
    g.setColour (colours::line);
    g.drawRoundedRectangle (insetHalfPixel (r), corner, 1.0f);
}

void drawMeterWell (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize)
{
    g.setGradientFill (juce::ColourGradient (colours::wellTop.darker (0.35f), r.getX(), r.getY(), colours::wellBottom,
                                             r.getX(), r.getBottom(), false));
    g.fillRoundedRectangle (r, cornerSize);
    g.setColour (colours::line);
    g.drawRoundedRectangle (insetHalfPixel (r), cornerSize, 1.0f);
}

void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                  juce::Justification justification, float maxHeight)
{
    g.setFont (captionFont (std::min (10.5f, maxHeight)));
    g.setColour (colours::textMuted.brighter (0.25f));
    g.drawText (text.toUpperCase(), area, justification, false);
}

void drawSectionTitle (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    const auto font = captionFont (10.0f);
    const auto title = text.toUpperCase();
    // The 16 extra pixels leave 8 on each side of the text. In an area 200 wide, a 64-wide title
    // gives tw 80 and tx 60, so each rule is 54 long after its 6-pixel gap; a title too wide for
    // the area gets rules of zero length.
    const auto tw = font.getStringWidthFloat (title) + 16.0f;
    const auto tx = area.getX() + (area.getWidth() - tw) / 2.0f;
    const auto ty = area.getY() + (area.getHeight() - 16.0f) / 2.0f;

    g.setFont (font);
    g.setColour (colours::textDim);
    g.drawText (title, juce::Rectangle<float> (tx, ty, tw, 16.0f), juce::Justification::centred, false);

    // Both rules share one whole-pixel row so they stay crisp.
    const auto ly = static_cast<float> (std::lround (ty + 8.0f));
    g.setColour (colours::line);
    g.fillRect (juce::Rectangle<float> (area.getX(), ly, std::max (tx - 6.0f - area.getX(), 0.0f), 1.0f));
    g.fillRect (juce::Rectangle<float> (tx + tw + 6.0f, ly, std::max (area.getRight() - (tx + tw) - 6.0f, 0.0f), 1.0f));
}

void drawHeader (juce::Graphics& g, int width, const juce::Drawable* logo, const juce::String& title,
                 const juce::String& tagline)
{
    g.setColour (colours::header);
    g.fillRect (0, 0, width, 56);
    g.setColour (colours::line);
    g.fillRect (0, 55, width, 1);

    // Without a logo its space stays empty, as the title and tagline have fixed positions.
    if (logo != nullptr)
        logo->drawWithin (g, { 18.0f, 13.0f, 76.0f, 30.0f },
                          juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);

    g.setFont (makeFont (fonts().groteskBold, 24.0f));
    g.setColour (colours::text);
    g.drawText (title.toUpperCase(), juce::Rectangle<float> (102.0f, 10.0f, 360.0f, 26.0f),
                juce::Justification::centredLeft, false);

    g.setFont (captionFont (9.5f));
    g.setColour (colours::textMuted);
    g.drawText (tagline.toUpperCase(), juce::Rectangle<float> (102.0f, 34.0f, 360.0f, 12.0f),
                juce::Justification::centredLeft, false);
}
} // namespace sprael::theme
