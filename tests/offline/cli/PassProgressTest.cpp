#include "offline/cli/PassProgress.h"

#include <gtest/gtest.h>

#include <vector>

namespace sprael::offline
{
namespace
{
/** What the master reports over a listening pass and `passes` mastering passes, each figure
    `steps` times per pass, and 1 at the end. */
std::vector<double> reportsOf (int passes, int steps = 20)
{
    std::vector<double> reports;
    for (int i = 0; i < steps; ++i)
        reports.push_back (0.5 * i / steps);
    for (int pass = 0; pass < passes; ++pass)
        for (int i = 0; i < steps; ++i)
            reports.push_back (0.5 + 0.5 * i / steps);
    reports.push_back (1.0);
    return reports;
}
} // namespace

// The master starts its figure again at 0.5 for every pass; the bar never goes back, moves
// within every pass, and is full only at the end, however many passes it takes.
TEST (PassProgressTest, NeverGoesBackAndIsFullOnlyAtTheEnd)
{
    for (const int passes : { 1, 2, 4, 7 })
    {
        SCOPED_TRACE (passes);
        PassProgress bar;
        const auto reports = reportsOf (passes);
        double previous = 0.0;
        for (size_t i = 0; i < reports.size(); ++i)
        {
            const double shown = bar.update (reports[i]);
            EXPECT_GE (shown, previous) << "at report " << i;
            if (i > 0 && reports[i] > reports[i - 1])
            {
                EXPECT_GT (shown, previous) << "stood still at report " << i;
            }
            if (i + 1 < reports.size())
            {
                EXPECT_LT (shown, 1.0) << "full before the end, at report " << i;
            }
            previous = shown;
        }
        EXPECT_EQ (bar.fraction(), 1.0);
    }
}

// The listening pass fills the first half as the master reports it; the first mastering pass
// then its share of the rest.
TEST (PassProgressTest, TheListeningPassFillsTheFirstHalf)
{
    PassProgress bar;
    EXPECT_DOUBLE_EQ (bar.update (0.25), 0.25);
    EXPECT_DOUBLE_EQ (bar.update (0.5), 0.5);
    EXPECT_DOUBLE_EQ (bar.update (0.75), 0.5 + 0.25 * PassProgress::passShare);
}
} // namespace sprael::offline
