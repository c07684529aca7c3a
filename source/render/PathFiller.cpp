#include "render/PathFiller.h"

#include "render/PixelRuns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sprael::render
{
namespace
{
constexpr int subPixels = 256;
constexpr size_t maxSeparatedSegments = 64;

template <class PixelType>
forcedinline void blendRun (PixelType* pixel, int width, juce::PixelARGB colour, int level)
{
    colour.multiplyAlpha (level);
    render::PixelRuns::blend (pixel, width, colour);
}

template <class PixelType>
forcedinline void blendPixel (PixelType& pixel, juce::PixelARGB colour, int level)
{
    if (level >= 255)
        pixel.blend (colour);
    else
        pixel.blend (colour, static_cast<juce::uint32> (level));
}

/** A stem runs down the image a row, several kilobytes, at a time, past what the cache fetches
    by itself; asking for a coming row's pixel early hides the wait for it. */
constexpr int rowsAhead = 3;

template <class PixelType>
forcedinline void prefetchAhead (const juce::uint8* line, size_t stride, int x, bool inSpan)
{
#if defined(__GNUC__)
    if (inSpan)
        __builtin_prefetch (reinterpret_cast<const PixelType*> (line + rowsAhead * stride) + x / subPixels, 1);
#else
    juce::ignoreUnused (line, stride, x, inSpan);
#endif
}

/** What paintRow paints for one span covered at level 255 from x1 to x2 (1/256 pixel). */
template <class PixelType>
forcedinline void paintSpan (PixelType* line, int x1, int x2, juce::PixelARGB colour)
{
    const auto first = x1 / subPixels;
    const auto last = x2 / subPixels;
    if (first == last)
    {
        const auto level = ((x2 - x1) * 255) / subPixels;
        if (level > 0)
            blendPixel (line[first], colour, level);
        return;
    }

    const auto left = ((subPixels - (x1 & 255)) * 255) / subPixels;
    if (left > 0)
        blendPixel (line[first], colour, left);
    // At level 255 the colour is used as it is.
    if (last > first + 1)
        blendRun (line + first + 1, last - first - 1, colour, 255);
    const auto right = ((x2 & 255) * 255) / subPixels;
    if (right > 0)
        blendPixel (line[last], colour, right);
}
} // namespace

void PathFiller::fill (const juce::Image::BitmapData& image, juce::Rectangle<int> clip, const juce::Path& path,
                       const juce::AffineTransform& transform, juce::PixelARGB colour)
{
    jassert (juce::Rectangle<int> (image.width, image.height).contains (clip));

    if (clip.isEmpty() || path.isEmpty()
        || ! path.getBoundsTransformed (transform).getSmallestIntegerContainer().intersects (clip))
        return;

    collectSegments (clip, path, transform);
    if (segments.empty())
        return;
    const auto rowLength = static_cast<size_t> (clip.getWidth()) + 2;
    if (rowArea.size() < rowLength)
    {
        rowArea.resize (rowLength);
        rowCrossed.resize (rowLength);
    }

    if (image.pixelFormat == juce::Image::ARGB)
        paintRows<juce::PixelARGB> (image, clip, path.isUsingNonZeroWinding(), colour);
    else if (image.pixelFormat == juce::Image::RGB)
        paintRows<juce::PixelRGB> (image, clip, path.isUsingNonZeroWinding(), colour);
    else
        jassertfalse;
}

void PathFiller::collectSegments (juce::Rectangle<int> clip, const juce::Path& path, const juce::AffineTransform& transform)
{
    segments.clear();
    firstInRow.assign (static_cast<size_t> (clip.getHeight()), -1);
    firstRow = clip.getHeight();
    endRow = 0;

    juce::PathFlatteningIterator piece (path, transform);
    while (piece.next())
        addSegment (clip.getY(), clip.getHeight(), piece.x1, piece.y1, piece.x2, piece.y2);
}

void PathFiller::addSegment (int clipTop, int clipHeight, float x1, float y1, float x2, float y2)
{
    // The renderer's arithmetic step by step, types included: float products rounded once into
    // doubles, so that every sample lands on the same 1/256 of a pixel.
    auto top = juce::roundToInt (y1 * 256.0f) - subPixels * clipTop;
    auto bottom = juce::roundToInt (y2 * 256.0f) - subPixels * clipTop;
    if (top == bottom)
        return;

    const auto startY = top;
    auto winding = -1;
    if (top > bottom)
    {
        std::swap (top, bottom);
        winding = 1;
    }
    top = std::max (top, 0);
    bottom = std::min (bottom, subPixels * clipHeight);
    if (top >= bottom)
        return;

    const double startX = 256.0f * x1;
    const double slope = (x2 - x1) / (y2 - y1);
    const auto stepSize = juce::jlimit (1, subPixels, subPixels / (1 + static_cast<int> (std::abs (slope))));

    const auto row = top / subPixels;
    auto& first = firstInRow[static_cast<size_t> (row)];
    segments.push_back ({ startX, slope, startY, top, bottom, stepSize, winding, first });
    first = static_cast<int> (segments.size()) - 1;
    firstRow = std::min (firstRow, row);
    endRow = std::max (endRow, (bottom - 1) / subPixels + 1);
}

int PathFiller::crossingX (const Segment& s, int y, int step, int leftLimit, int lastX)
{
    // Sampled in the middle of the piece, as the renderer samples it.
    const auto x = juce::roundToInt (s.startX + s.slope * ((y + (step >> 1)) - s.startY));
    return std::min (std::max (x, leftLimit), lastX);
}

int PathFiller::crossRow (int row, int leftLimit, int rightLimit)
{
    // Each segment is sampled in pieces that never span two rows, as the renderer samples it,
    // so starting again at the row's top finds the same pieces.
    const auto rowTop = row * subPixels;
    const auto rowBottom = rowTop + subPixels;
    const auto lastX = rightLimit - 1;
    auto count = 0;
    size_t kept = 0;

    for (const auto& s : active)
    {
        // A segment adds at most one crossing per 1/256 of the row.
        if (rowEdges.size() < static_cast<size_t> (count) + subPixels)
            rowEdges.resize (rowEdges.size() + 2 * static_cast<size_t> (subPixels));
        auto* edge = rowEdges.data() + count;

        const auto end = std::min (s.bottom, rowBottom);
        for (auto y = std::max (s.top, rowTop); y < end;)
        {
            const auto step = std::min (s.stepSize, end - y);
            *edge++ = { crossingX (s, y, step, leftLimit, lastX), s.winding * step };
            y += step;
        }
        count = static_cast<int> (edge - rowEdges.data());

        if (s.bottom > rowBottom)
            active[kept++] = s;
    }
    active.resize (kept);
    return count;
}

int PathFiller::mergeRow (int count, bool nonZeroWinding)
{
    auto* edges = rowEdges.data();

    // Insertion sort for the usual few crossings; a row of the meadow's jagged top holds
    // hundreds, gathered against their order. Crossings at one x are summed below, so their
    // order among themselves does not matter.
    if (count > 16)
    {
        std::sort (edges, edges + count, [] (const Edge& x, const Edge& y) { return x.x < y.x; });
    }
    else
    {
        for (int i = 1; i < count; ++i)
        {
            const auto e = edges[i];
            auto j = i;
            for (; j > 0 && edges[j - 1].x > e.x; --j)
                edges[j] = edges[j - 1];
            edges[j] = e;
        }
    }

    // Crossings at one x merge; the running winding becomes a coverage level of 0 .. 255.
    int merged = 0;
    int winding = 0;
    for (int i = 0; i < count;)
    {
        const auto x = edges[i].x;
        for (; i < count && edges[i].x == x; ++i)
            winding += edges[i].level;

        auto level = std::abs (winding);
        if (level >= subPixels)
        {
            if (nonZeroWinding)
            {
                level = 255;
            }
            else
            {
                level &= 511;
                if (level >= subPixels)
                    level = 511 - level;
            }
        }
        edges[merged++] = { x, level };
    }
    edges[merged - 1].level = 0;
    return merged;
}

template <class PixelType>
void PathFiller::paintRows (const juce::Image::BitmapData& image, juce::Rectangle<int> clip, bool nonZeroWinding,
                            juce::PixelARGB colour)
{
    const auto leftLimit = subPixels * clip.getX();
    const auto rightLimit = subPixels * clip.getRight();
    active.clear();

    for (auto row = firstRow; row < endRow;)
    {
        for (auto index = firstInRow[static_cast<size_t> (row)]; index >= 0; index = segments[static_cast<size_t> (index)].next)
            active.push_back (segments[static_cast<size_t> (index)]);

        const auto spanEnd = endOfTwoEdgeRows (row);
        if (spanEnd > row)
        {
            row = paintTwoEdgeRows<PixelType> (image, clip, row, spanEnd, colour);
            continue;
        }

        if (! active.empty())
        {
            auto* line = reinterpret_cast<PixelType*> (image.getLinePointer (clip.getY() + row)) + clip.getX();
            SeparatedRow separated;
            // The meadow's jagged top would be summed in vain.
            if (active.size() <= maxSeparatedSegments && accumulateRow (row, leftLimit, rightLimit - 1, separated))
            {
                paintArea (line, separated, colour);
            }
            else
            {
                const auto count = crossRow (row, leftLimit, rightLimit);
                if (count >= 2)
                    paintRow (line - clip.getX(), rowEdges.data(), mergeRow (count, nonZeroWinding), colour);
            }
        }
        ++row;
    }
}

int PathFiller::endOfTwoEdgeRows (int row) const
{
    // Most rows of a stem or a root cross just its two sides, each once, a whole row high.
    if (active.size() != 2)
        return row;
    const auto& a = active[0];
    const auto& b = active[1];
    const auto rowTop = row * subPixels;
    if (a.stepSize != subPixels || b.stepSize != subPixels || a.top > rowTop || b.top > rowTop)
        return row;
    return std::min (a.bottom, b.bottom) / subPixels;
}

template <class PixelType>
int PathFiller::paintTwoEdgeRows (const juce::Image::BitmapData& image, juce::Rectangle<int> clip, int row, int spanEnd,
                                  juce::PixelARGB colour)
{
    // Two crossings of a whole row each: whatever their windings, the row is covered fully
    // between them and the renderer's level there is 255.
    const auto leftLimit = subPixels * clip.getX();
    const auto lastX = subPixels * clip.getRight() - 1;
    // Copies, not references: the pixels written below may alias anything, so every field read
    // through a reference would be loaded again for each row.
    const auto a = active[0];
    const auto b = active[1];
    const auto* const starts = firstInRow.data();
    auto* line = image.getLinePointer (clip.getY() + row);
    const auto stride = static_cast<size_t> (image.lineStride);
    do
    {
        const auto middle = row * subPixels + subPixels / 2;
        auto xa = std::min (std::max (juce::roundToInt (a.startX + a.slope * (middle - a.startY)), leftLimit), lastX);
        auto xb = std::min (std::max (juce::roundToInt (b.startX + b.slope * (middle - b.startY)), leftLimit), lastX);
        if (xa > xb)
            std::swap (xa, xb);
        prefetchAhead<PixelType> (line, stride, xa, row + rowsAhead < spanEnd);
        paintSpan (reinterpret_cast<PixelType*> (line), xa, xb, colour);
        line += stride;
        ++row;
    } while (row < spanEnd && starts[row] < 0);

    const auto rowTop = row * subPixels;
    active.erase (std::remove_if (active.begin(), active.end(), [rowTop] (const Segment& s) { return s.bottom <= rowTop; }),
                  active.end());
    return row;
}

bool PathFiller::accumulateRow (int row, int leftLimit, int lastX, SeparatedRow& separated)
{
    // A row of a small convex shape (a petal, a leaf, a drop) holds dozens of crossings, but all
    // those of one direction lie left of all those of the other. Then the winding climbs from 0
    // to the share of the row the shape covers and falls back to 0, never beyond, and each
    // pixel's coverage is the area under it, summed crossing by crossing without sorting them.
    // The sums are made with the crossings' own windings and kept only if the row turns out to be
    // such a row; a segment's crossings run one way, so its first and last bound them.
    const auto rowTop = row * subPixels;
    const auto rowBottom = rowTop + subPixels;
    const auto clipPixel = leftLimit / subPixels;
    auto* area = rowArea.data();
    auto* crossed = rowCrossed.data();
    int minX[2] = { std::numeric_limits<int>::max(), std::numeric_limits<int>::max() };
    int maxX[2] = { std::numeric_limits<int>::min(), std::numeric_limits<int>::min() };
    int total[2] = { 0, 0 };

    auto finished = 0;
    for (const auto& s : active)
    {
        const auto top = std::max (s.top, rowTop);
        const auto end = std::min (s.bottom, rowBottom);
        const auto add = [&] (int y, int step) {
            const auto x = crossingX (s, y, step, leftLimit, lastX);
            const auto pixel = (x >> 8) - clipPixel;
            const auto level = s.winding * step;
            const auto right = level * (x & 255);
            area[pixel] += level * subPixels - right;
            area[pixel + 1] += right;
            crossed[pixel] = 1;
            return x;
        };
        const auto first = add (top, std::min (s.stepSize, end - top));
        auto last = first;
        for (auto y = top + s.stepSize; y < end; y += s.stepSize)
            last = add (y, std::min (s.stepSize, end - y));

        const auto side = s.winding > 0 ? 1 : 0;
        minX[side] = std::min (minX[side], std::min (first, last));
        maxX[side] = std::max (maxX[side], std::max (first, last));
        total[side] += end - top;
        finished += s.bottom <= rowBottom ? 1 : 0;
    }

    const auto firstPixel = std::min (minX[0], minX[1]) / subPixels - clipPixel;
    const auto width = std::max (maxX[0], maxX[1]) / subPixels - clipPixel - firstPixel + 1;
    const auto opening = maxX[1] <= minX[0] ? 1 : 0;
    if (total[0] != total[1] || total[0] > subPixels || maxX[opening] > minX[1 - opening])
    {
        std::fill (area + firstPixel, area + firstPixel + width + 1, 0);
        std::fill (crossed + firstPixel, crossed + firstPixel + width, juce::uint8 { 0 });
        return false;
    }

    separated.sign = opening == 1 ? 1 : -1;
    separated.firstPixel = firstPixel;
    separated.width = width;
    // Where the whole row is covered the renderer's level is 255, not 256.
    separated.fullFrom = total[0] == subPixels ? maxX[opening] - leftLimit : 0;
    separated.fullTo = total[0] == subPixels ? minX[1 - opening] - leftLimit : 0;
    if (finished > 0)
        dropFinishedSegments (rowBottom);
    return true;
}

void PathFiller::dropFinishedSegments (int rowBottom)
{
    active.erase (std::remove_if (active.begin(), active.end(), [rowBottom] (const Segment& s) { return s.bottom <= rowBottom; }),
                  active.end());
}

template <class PixelType>
void PathFiller::paintArea (PixelType* line, const SeparatedRow& separated, juce::PixelARGB colour)
{
    // Pixels holding a crossing get the area under the winding, as the renderer sums it there;
    // the pixels between two crossings are painted at the winding's level as one run. The sums
    // were made with the crossings' own signs; `sign` turns them positive.
    auto* area = rowArea.data() + separated.firstPixel;
    auto* crossed = rowCrossed.data() + separated.firstPixel;
    line += separated.firstPixel;
    auto covered = 0;
    for (int i = 0; i < separated.width;)
    {
        covered += area[i];
        area[i] = 0;
        if (crossed[i] != 0)
        {
            crossed[i] = 0;
            const auto left = (separated.firstPixel + i) * subPixels;
            const auto full = std::max (0, std::min (separated.fullTo, left + subPixels) - std::max (separated.fullFrom, left));
            const auto level = (separated.sign * covered - full) / subPixels;
            if (level > 0)
                blendPixel (line[i], colour, level);
            ++i;
            continue;
        }

        auto end = i + 1;
        for (; crossed[end] == 0; ++end)
        {
            covered += area[end];
            area[end] = 0;
        }
        const auto level = std::min (separated.sign * covered / subPixels, 255);
        if (level > 0)
            blendRun (line + i, end - i, colour, level);
        i = end;
    }
    area[separated.width] = 0;
}

template <class PixelType>
void PathFiller::paintRow (PixelType* line, const Edge* edges, int count, juce::PixelARGB colour)
{
    // Partly covered pixels collect the coverage of every piece of the row inside them; whole
    // pixels between two crossings are painted as one run.
    auto x = edges[0].x;
    auto pending = 0;
    for (int i = 1; i < count; ++i)
    {
        const auto level = edges[i - 1].level;
        const auto endX = edges[i].x;
        const auto endPixel = endX / subPixels;

        if (endPixel == x / subPixels)
        {
            pending += (endX - x) * level;
        }
        else
        {
            pending = (pending + (subPixels - (x & 255)) * level) / subPixels;
            const auto pixel = x / subPixels;
            if (pending > 0)
                blendPixel (line[pixel], colour, pending);
            if (level > 0 && endPixel > pixel + 1)
                blendRun (line + pixel + 1, endPixel - pixel - 1, colour, level);
            pending = (endX & 255) * level;
        }
        x = endX;
    }

    pending /= subPixels;
    if (pending > 0)
        blendPixel (line[x / subPixels], colour, pending);
}
} // namespace sprael::render
