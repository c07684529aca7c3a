// The path filler against the framework's own software renderer: every shape is filled by both
// into copies of one busy image, and the two must agree on every pixel, clip edges included.
#include "render/PathFiller.h"

#include "support/ImageCompare.h"

#include <gtest/gtest.h>

#include <functional>

namespace sprael::render
{
namespace
{
// The side of every test image. `busyBackground` stores `2 * x` and `2 * y` in a byte, which
// reaches 190 here; a side above 128 would wrap and repeat colours. The shapes' coordinates below
// are chosen for this size too.
constexpr int imageSize = 96;

/** An opaque picture with a different colour in every pixel, so no blend hides behind a flat one. */
juce::Image busyBackground (juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image image (format, imageSize, imageSize, false, juce::SoftwareImageType());
    // The fixed seed makes every call return the same picture, which the comparisons rest on: each
    // way of filling starts from a background of its own.
    juce::Random random (17);
    for (int y = 0; y < imageSize; ++y)
        for (int x = 0; x < imageSize; ++x)
            image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> (random.nextInt (256)), static_cast<juce::uint8> (2 * x), static_cast<juce::uint8> (2 * y)));
    return image;
}

// One fill, described once for both ways of painting it. The clip is in image pixels and is not
// moved by `transform`, which applies to the path alone.
struct Fill
{
    juce::Path path;
    juce::AffineTransform transform;
    juce::Rectangle<int> clip;
    juce::Colour colour;
};

juce::Image byRenderer (const Fill& f, juce::Image::PixelFormat format = juce::Image::ARGB)
{
    auto image = busyBackground (format);
    juce::Graphics g (image);
    g.reduceClipRegion (f.clip);
    g.setColour (f.colour);
    g.fillPath (f.path, f.transform);
    return image;
}

// The clip is cut to the image first because the filler is handed bare pixel data. The inner block
// ends the pixel access before the image is handed out.
juce::Image byFiller (const Fill& f, juce::Image::PixelFormat format)
{
    auto image = busyBackground (format);
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        PathFiller filler;
        filler.fill (pixels, f.clip.getIntersection (image.getBounds()), f.path, f.transform, f.colour.getPixelARGB());
    }
    return image;
}

// Stroking happens here, once, so both sides receive the same finished outline and only the
// filling is compared.
juce::Path stroked (const juce::Path& centre, const juce::PathStrokeType& type)
{
    juce::Path outline;
    type.createStrokedPath (outline, centre);
    return outline;
}

// Heights are subtracted because y grows downwards. `stem (40.37f, 90.6f, 80.0f, 6.3f)` runs from
// (40.37, 90.6) to (46.67, 10.6); its control point (40.37, 42.6) is straight above the base, so
// the stem starts out vertical and leans towards the tip.
juce::Path stem (float x, float bottom, float height, float lean)
{
    juce::Path centre;
    centre.startNewSubPath (x, bottom);
    centre.quadraticTo (x, bottom - 0.6f * height, x + lean, bottom - height);
    return stroked (centre, { 2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
}

juce::Path root (float x, float top, float depth)
{
    juce::Path centre;
    centre.startNewSubPath (x, top);
    centre.quadraticTo (x + 3.0f, top + 0.5f * depth, x - 5.0f, top + depth);
    return stroked (centre, { 1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt });
}

juce::Path ellipse (float x, float y, float w, float h)
{
    juce::Path p;
    p.addEllipse (x, y, w, h);
    return p;
}

// Two overlapping stars in one path, so the winding rule shows: non-zero fills where they overlap,
// even-odd leaves holes there.
juce::Path star (bool nonZero)
{
    juce::Path p;
    p.addStar ({ 47.3f, 45.6f }, 7, 12.0f, 40.0f, 0.3f);
    p.addStar ({ 52.1f, 49.9f }, 5, 5.0f, 30.0f);
    p.setUsingNonZeroWinding (nonZero);
    return p;
}

/** Many nearly level edges inside a single row, where the renderer samples below a pixel. */
juce::Path sawInOneRow()
{
    juce::Path p;
    p.startNewSubPath (3.0f, 40.2f);
    // The teeth alternate between y 40.9 and 40.3, three pixels apart: k = 1 gives (6, 40.3), k =
    // 2 gives (9, 40.9). All of them stay in row 40; only the long closing side reaches row 41.
    for (int k = 0; k < 30; ++k)
        p.lineTo (3.0f + 3.0f * static_cast<float> (k), (k % 2) == 0 ? 40.9f : 40.3f);
    p.lineTo (93.0f, 41.7f);
    p.closeSubPath();
    return p;
}

juce::Path line (float x1, float y1, float x2, float y2, float thickness)
{
    juce::Path p;
    p.addLineSegment ({ x1, y1, x2, y2 }, thickness);
    return p;
}

const juce::Rectangle<int> whole (0, 0, imageSize, imageSize);
const juce::Colour green (0xff2f7a3c);
// Translucent, so the background shows through even where a pixel is fully covered; `green`
// replaces it there.
const juce::Colour sand = juce::Colour (0xffd9b98a).withAlpha (0.55f);

struct FillCase
{
    const char* name;
    // Builds the fill when the test runs, so the parameter itself holds just a name and a
    // function.
    std::function<Fill()> make;
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside `FillCase`; without
// it a failure would print the parameter as raw bytes.
void PrintTo (const FillCase& c, std::ostream* os)
{
    *os << c.name;
}

class PathFillerMatchesRenderer : public ::testing::TestWithParam<FillCase>
{
};

TEST_P (PathFillerMatchesRenderer, OnEveryPixel)
{
    const auto f = GetParam().make();
    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        SCOPED_TRACE (format == juce::Image::ARGB ? "ARGB" : "RGB");
        const auto expected = byRenderer (f, format);
        // Two untouched backgrounds would also agree, so a case that misses its clip must fail
        // here instead of passing without testing anything.
        ASSERT_GT (test::differingPixels (expected, busyBackground (format)), 0) << "the case paints nothing";
        EXPECT_EQ (test::differingPixels (byFiller (f, format), expected), 0);
    }
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    Shapes, PathFillerMatchesRenderer,
    ::testing::Values (
        FillCase { "Stem", [] {
                      return Fill { stem (40.37f, 90.6f, 80.0f, 6.3f), {}, whole, green };
                  } },
        FillCase { "TranslucentRoot", [] {
                      return Fill { root (30.81f, 12.6f, 70.0f), {}, whole, sand };
                  } },
        FillCase { "Petal", [] {
                      return Fill { ellipse (20.13f, 31.77f, 7.1f, 7.1f), {}, whole, juce::Colour (0xffff6fa5).withAlpha (0.95f) };
                  } },
        FillCase { "Leaf", [] {
                      return Fill { ellipse (60.4f, 20.9f, 15.4f, 7.0f), {}, whole, juce::Colour (0xff3f9a48) };
                  } },
        FillCase { "Streak", [] {
                      return Fill { line (70.2f, 10.7f, 66.1f, 15.3f, 1.8f), {}, whole, juce::Colour (0xd94fa3e0) };
                  } },
        FillCase { "Hairline", [] {
                      // Thinner than a pixel, so no pixel is ever fully covered.
                      return Fill { line (5.5f, 80.1f, 90.2f, 83.4f, 0.3f), {}, whole, green };
                  } },
        FillCase { "ClippedOnEverySide", [] {
                      // The clip lies wholly inside this ellipse: each row's span starts left of x
                      // = 13 and ends right of x = 74, and has to be cut at both.
                      return Fill { ellipse (-20.3f, -10.6f, 130.2f, 118.1f), {}, { 13, 9, 61, 70 }, sand };
                  } },
        FillCase { "StemLeavingTheClip", [] {
                      // The stem comes in through the clip's bottom and leaves through its left
                      // side, at about y = 34.
                      return Fill { stem (33.6f, 95.0f, 90.0f, -9.0f), {}, { 30, 20, 10, 50 }, green };
                  } },
        FillCase { "NonZeroStar", [] {
                      return Fill { star (true), {}, whole, sand };
                  } },
        FillCase { "EvenOddStar", [] {
                      return Fill { star (false), {}, whole, sand };
                  } },
        FillCase { "SawInOneRow", [] {
                      return Fill { sawInOneRow(), {}, whole, green };
                  } },
        FillCase { "Translated", [] {
                      return Fill { stem (26.2f, 24.6f, 20.0f, 3.1f), juce::AffineTransform::translation (14.0f, 66.0f), whole, green };
                  } },
        FillCase { "Scaled", [] {
                      // The move comes before the scaling: the left edge goes from 10.3 to (10.3 +
                      // 4) * 1.5 = 21.45.
                      return Fill { ellipse (10.3f, 12.9f, 30.0f, 9.0f), juce::AffineTransform::translation (4.0f, 6.0f).scaled (1.5f), whole, sand };
                  } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (PathFiller, MatchesTheRendererOnRandomCurvedShapes)
{
    juce::Random random (4242);
    const auto coordinate = [&random] {
        // From -12 up to 108, so shapes can pass the image by 12 pixels on every side.
        return random.nextFloat() * 120.0f - 12.0f;
    };
    PathFiller filler; // one filler for all shapes, as the garden keeps it
    for (int shape = 0; shape < 40; ++shape)
    {
        // At most 19 pixels come off each side, so the clip stays inside the image and needs no
        // intersection before the filler gets it.
        Fill f { {}, {}, whole.reduced (random.nextInt (20)), juce::Colour (static_cast<juce::uint32> (random.nextInt())) };
        f.path.startNewSubPath (coordinate(), coordinate());
        // Counting down to 0 inclusive gives one to six curves, never an empty shape.
        for (int k = random.nextInt (6); k >= 0; --k)
            f.path.quadraticTo (coordinate(), coordinate(), coordinate(), coordinate());
        f.path.closeSubPath();
        f.path.setUsingNonZeroWinding (random.nextBool());

        auto image = busyBackground();
        {
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
            filler.fill (pixels, f.clip, f.path, f.transform, f.colour.getPixelARGB());
        }
        EXPECT_EQ (test::differingPixels (image, byRenderer (f)), 0) << "shape " << shape;
    }
}

/** Small ellipses everywhere a flower puts them: at every kind of sub-pixel offset, from dots
    to leaves, lying across the clip's edges, and two of them in one path, overlapping. */
TEST (PathFiller, MatchesTheRendererOnSmallEllipsesAtManyPlacements)
{
    juce::Random random (9731);
    PathFiller filler;
    for (int shape = 0; shape < 300; ++shape)
    {
        const auto width = 0.4f + random.nextFloat() * (shape % 3 == 0 ? 24.0f : 8.0f);
        // Even shapes are circles, odd ones get a height of their own.
        const auto height = shape % 2 == 0 ? width : 0.4f + random.nextFloat() * 12.0f;
        // Every fourth one straddles a side of the clip.
        const auto nearEdge = shape % 4 == 0;
        // 14 and 78 are the clip's left and right sides, as 9 and 80 are its top and bottom. The
        // centre lands within two pixels of one of each, so near a corner: a width of 8 at side 14
        // gives x from 8 to 12 and a centre from 12 to 16.
        const auto x = nearEdge ? (random.nextBool() ? 14.0f : 78.0f) - 0.5f * width + random.nextFloat() * 4.0f - 2.0f
                                : 4.0f + random.nextFloat() * 70.0f;
        const auto y = nearEdge ? (random.nextBool() ? 9.0f : 80.0f) - 0.5f * height + random.nextFloat() * 4.0f - 2.0f
                                : 4.0f + random.nextFloat() * 70.0f;
        Fill f { ellipse (x, y, width, height), {}, nearEdge ? juce::Rectangle<int> (14, 9, 64, 71) : whole, shape % 5 == 0 ? green : juce::Colour (static_cast<juce::uint32> (random.nextInt())) };
        // The second ellipse has the same size and starts within the first one's bounds. Shapes
        // divisible by both 7 and 6, such as 42, also use even-odd winding, which leaves their
        // overlap unfilled.
        if (shape % 7 == 0)
            f.path.addEllipse (x + random.nextFloat() * width, y + random.nextFloat() * height, width, height);
        f.path.setUsingNonZeroWinding (shape % 6 != 0);

        // All random numbers are drawn before this loop, so both formats get the same shape.
        for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
        {
            auto image = busyBackground (format);
            {
                const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
                filler.fill (pixels, f.clip, f.path, f.transform, f.colour.getPixelARGB());
            }
            EXPECT_EQ (test::differingPixels (image, byRenderer (f, format)), 0)
                << "shape " << shape << (format == juce::Image::ARGB ? " ARGB" : " RGB") << " at " << x << ", " << y << " size "
                << width << " x " << height;
        }
    }
}
} // namespace
} // namespace sprael::render
