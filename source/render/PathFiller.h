#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace sprael::render
{
/** Fills a path with one colour straight into an RGB or ARGB image, pixel for pixel as the
    framework's software renderer fills it under a rectangular clip: the outline is sampled at
    the same 1/256 pixel steps, its edges clamped to the clip in the same way, and the coverage
    blended with the same integer arithmetic.

    The renderer first writes every crossing of the outline into a table with room for dozens of
    crossings in each row of the clip, allocated per shape, and then sorts and walks it. Here the
    outline's segments are bucketed by their first row and the image is painted row by row from
    the segments that cross it, so a row's few crossings never leave the stack. Rows of small
    convex shapes, whose crossings of one direction all lie left of the others, skip the sorting:
    their coverage is summed per pixel as the crossings are sampled. */
class PathFiller
{
public:
    /** Fills `path`, mapped to image pixels by `transform`, clipped to `clip` (image pixels,
        inside the image). The colour is premultiplied, as Colour::getPixelARGB() gives it. */
    void fill (const juce::Image::BitmapData& image, juce::Rectangle<int> clip, const juce::Path& path,
               const juce::AffineTransform& transform, juce::PixelARGB colour);

private:
    /** One crossing of the outline with a row: x in 1/256 pixel, its winding weighted by the
        share of the row it covers (256 for the whole row). */
    struct Edge
    {
        int x;
        int level;
    };

    /** A straight piece of the outline, in 1/256 pixel relative to the clip's top. */
    struct Segment
    {
        double startX;
        double slope; ///< x per y
        int startY; ///< where startX lies
        int top;
        int bottom;
        int stepSize; ///< rows are sampled in pieces of this height
        int winding;
        int next; ///< the next segment starting in the same row, or -1
    };

    /** A row whose crossings of one direction all lie left of those of the other. */
    struct SeparatedRow
    {
        int sign; ///< turns the windings of the crossings on the left positive
        int firstPixel; ///< from the clip's left
        int width; ///< pixels from firstPixel to the last crossing's
        int fullFrom; ///< where the winding covers the whole row (1/256 pixel from the clip's left)
        int fullTo; ///< its end; fullFrom == fullTo if nowhere
    };

    void collectSegments (juce::Rectangle<int> clip, const juce::Path& path, const juce::AffineTransform& transform);
    void addSegment (int clipTop, int clipHeight, float x1, float y1, float x2, float y2);
    static int crossingX (const Segment& s, int y, int step, int leftLimit, int lastX);
    int crossRow (int row, int leftLimit, int rightLimit);
    int mergeRow (int count, bool nonZeroWinding);

    template <class PixelType>
    static void paintRow (PixelType* line, const Edge* edges, int count, juce::PixelARGB colour);
    bool accumulateRow (int row, int leftLimit, int lastX, SeparatedRow& separated);
    void dropFinishedSegments (int rowBottom);
    template <class PixelType>
    void paintArea (PixelType* line, const SeparatedRow& separated, juce::PixelARGB colour);
    int endOfTwoEdgeRows (int row) const;
    template <class PixelType>
    int paintTwoEdgeRows (const juce::Image::BitmapData& image, juce::Rectangle<int> clip, int row, int spanEnd,
                          juce::PixelARGB colour);
    template <class PixelType>
    void paintRows (const juce::Image::BitmapData& image, juce::Rectangle<int> clip, bool nonZeroWinding, juce::PixelARGB colour);

    std::vector<Segment> segments;
    std::vector<int> firstInRow; ///< per clip row, the first segment starting there, or -1
    std::vector<Segment> active; ///< the segments crossing the current row
    std::vector<Edge> rowEdges; ///< the current row's crossings, grown but never shrunk
    std::vector<int> rowArea; ///< per pixel of a separated row, the change in covered area; kept zero
    std::vector<juce::uint8> rowCrossed; ///< per pixel of a separated row, whether a crossing lies in it; kept zero
    int firstRow = 0;
    int endRow = 0;
};
} // namespace sprael::render
