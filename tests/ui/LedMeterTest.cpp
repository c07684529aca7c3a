#include "ui/UiTestSupport.h"

#include "ui/LedMeter.h"
#include "ui/Palette.h"

#include <cmath>

namespace sprael::test
{
using namespace sprael::ui;
namespace colours = theme::colours;

namespace
{
/** Counts the repaints asked of the component it is attached to. */
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}
    int count = 0;
};

float fromDb (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

const juce::Colour unlit { 0xff474c53 };
} // namespace

class LedMeterTest : public UiTest
{
protected:
    LedMeterTest()
    {
        meter.setBounds (0, 0, 14, 104);
        meter.setVisible (true);
    }

    /** How many segments of an editor-sized meter are lit, from the bottom; checks each segment's colour. */
    static int litCount (LedMeter& m)
    {
        const auto image = render (m);
        int count = 0;
        for (int i = 0; i < LedMeter::segments; ++i)
        {
            // Segment i: 8 x 5 pixels from x 3, its top at 95 - 7 i.
            const auto top = 95 - 7 * i;
            const auto pixel = image.getPixelAt (7, top + 2);
            const auto on = i == 13 ? colours::ledRed : (i >= 10 ? colours::ledAmber : colours::ledGreen);
            EXPECT_TRUE (pixel == on || pixel == unlit) << i << ": 0x" << pixel.toDisplayString (true);
            if (pixel == on)
            {
                EXPECT_EQ (count, i) << "segment " << i << " lit above a dark one";
                ++count;
            }
        }
        return count;
    }

    LedMeter meter;
};

TEST_F (LedMeterTest, SegmentsSitOnASevenPixelPitchWithTwoPixelGaps)
{
    EXPECT_EQ (colours::line.brighter (0.15f).getARGB(), 0xff474c53u);
    meter.setLevel (fromDb (2.0f));
    const auto image = render (meter);
    for (int i = 0; i < LedMeter::segments; ++i)
    {
        const auto top = 95 - 7 * i;
        const auto colour = image.getPixelAt (7, top + 2);
        // Rows top .. top + 4 and columns 3 .. 10 are the segment; around it is the well.
        for (int y = top; y < top + 5; ++y)
            for (int x = 4; x < 10; ++x)
                EXPECT_EQ (image.getPixelAt (x, y), colour) << i << " at " << x << ", " << y;
        EXPECT_NE (image.getPixelAt (6, top - 1), colour) << i;
        EXPECT_NE (image.getPixelAt (6, top + 5), colour) << i;
        EXPECT_NE (image.getPixelAt (2, top + 2), colour) << i;
        EXPECT_NE (image.getPixelAt (11, top + 2), colour) << i;
    }
    EXPECT_EQ (image.getPixelAt (7, 95 + 2), colours::ledGreen);
    EXPECT_EQ (image.getPixelAt (7, 95 - 7 * 9 + 2), colours::ledGreen);
    EXPECT_EQ (image.getPixelAt (7, 95 - 7 * 10 + 2), colours::ledAmber);
    EXPECT_EQ (image.getPixelAt (7, 95 - 7 * 12 + 2), colours::ledAmber);
    EXPECT_EQ (image.getPixelAt (7, 4 + 2), colours::ledRed);
}

TEST_F (LedMeterTest, SegmentsLightAtTheirThresholds)
{
    // Segment i lights at 51 (2i + 1) / 28 - 48 dBFS: -46.2, -42.5, -38.9 ... -13.4, -9.8, -6.1, -2.5, +1.2.
    const struct
    {
        float linear;
        int lit;
    } cases[] = {
        { 0.0f, 0 },
        { -1.0f, 0 },
        { fromDb (-100.0f), 0 },
        { fromDb (-46.3f), 0 },
        { fromDb (-46.1f), 1 },
        { fromDb (-38.8f), 3 },
        { fromDb (-13.3f), 10 },
        { fromDb (-9.7f), 11 },
        { fromDb (-2.4f), 13 },
        { 1.0f, 13 },
        { fromDb (1.1f), 13 },
        { 1.2f, 14 },
        { fromDb (10.0f), 14 },
    };
    for (const auto& c : cases)
    {
        LedMeter fresh;
        fresh.setBounds (0, 0, 14, 104);
        fresh.setLevel (c.linear);
        EXPECT_EQ (litCount (fresh), c.lit) << c.linear;
    }
}

TEST_F (LedMeterTest, RisesAtOnceAndFallsByAFixedStepPerUpdate)
{
    meter.setLevel (1.0f);
    EXPECT_NEAR (meter.getShown(), 48.0f / 51.0f, 1e-6f);

    // A lower peak lets the display fall by at most 0.015 per update.
    meter.setLevel (fromDb (-20.0f));
    EXPECT_NEAR (meter.getShown(), 48.0f / 51.0f - 0.015f, 1e-6f);

    // A peak close below the display is reached without overshooting.
    const auto target = meter.getShown() - 0.01f;
    meter.setLevel (fromDb (target * 51.0f - 48.0f));
    EXPECT_NEAR (meter.getShown(), target, 1e-5f);

    // A new, higher peak is shown at once.
    meter.setLevel (fromDb (3.0f));
    EXPECT_FLOAT_EQ (meter.getShown(), 1.0f);
}

TEST_F (LedMeterTest, FullScaleBurstThenSilenceGoesDarkAfter61UpdatesAndEmptyAfter63)
{
    meter.setLevel (1.0f);
    for (int update = 1; update <= 63; ++update)
    {
        meter.setLevel (0.0f);
        if (update == 60)
        {
            EXPECT_EQ (litCount (meter), 1);
        }
        if (update == 61)
        {
            EXPECT_EQ (litCount (meter), 0);
        }
        if (update == 62)
        {
            EXPECT_GT (meter.getShown(), 0.0f);
        }
    }
    EXPECT_EQ (meter.getShown(), 0.0f);
}

TEST_F (LedMeterTest, RepaintsOnlyWhenTheDisplayMovesMoreThanAThousandth)
{
    auto* counter = new RepaintCounter();
    meter.setCachedComponentImage (counter); // the meter owns it from here

    const auto tiny = [] (float shown) {
        return fromDb (shown * 51.0f - 48.0f);
    };
    const struct
    {
        float linear;
        int repaints;
    } steps[] = {
        { 0.0f, 0 }, // silence on a dark meter
        { tiny (0.5f), 1 }, // rise
        { tiny (0.5f), 0 }, // steady
        { tiny (0.5008f), 0 }, // a move of 0.0008
        { tiny (0.502f), 1 }, // a move of 0.002
        { tiny (0.5012f), 0 }, // a fall of 0.0008
        { 0.0f, 1 }, // a fall of 0.015
    };
    for (const auto& s : steps)
    {
        const auto before = counter->count;
        const auto shownBefore = meter.getShown();
        meter.setLevel (s.linear);
        EXPECT_EQ (counter->count - before, s.repaints) << s.linear;
        if (s.repaints == 0)
        {
            EXPECT_EQ (meter.getShown(), shownBefore) << s.linear;
        }
    }
}
} // namespace sprael::test
