/*
 * Derives the block sums by running the sample-by-sample recursion on unit states and a unit
 * impulse, then storing what comes out as columns. Because sample() serves both build() and
 * catchUp(), the two forms describe the same filter, and a partly filled block can be finished by
 * replaying its inputs.
 */
#include "dsp/stages/CascadeBlockForm.h"

#include <algorithm>

namespace sprael::dsp
{
namespace
{
using State = std::array<double, CascadeBlockForm::stateRows>;
} // namespace

double CascadeBlockForm::sample (double* state, double x) const noexcept
{
    for (std::size_t k = 0; k < count; ++k)
    {
        const auto& c = sections[k];
        double& z1 = state[2 * k];
        double& z2 = state[2 * k + 1];
        const double y = c.b0 * x + z1;
        z1 = (c.b1 * x + z2) - c.a1 * y;
        z2 = c.b2 * x - c.a2 * y;
        x = y;
    }
    return x;
}

void CascadeBlockForm::build (const BiquadCoefficients* designs, std::size_t numDesigns) noexcept
{
    // Designs past maximumSections are dropped; the columns and rows of unused sections stay zero
    // from the fills below.
    count = std::min (numDesigns, maximumSections);
    std::copy_n (designs, count, sections.begin());
    const std::size_t states = 2 * count;
    outputState.fill (0.0);
    outputInput.fill (0.0);
    stateState.fill (0.0);
    stateInput.fill (0.0);

    // The sums are linear: each column is what one unit state, or one unit input, gives.
    for (std::size_t j = 0; j < states; ++j)
    {
        State s {};
        s[j] = 1.0;
        for (std::size_t i = 0; i < length; ++i)
            outputState[j * length + i] = sample (s.data(), 0.0);
        std::copy (s.begin(), s.end(), stateState.begin() + static_cast<std::ptrdiff_t> (j * stateRows));
    }

    // An input at sample k acts as an impulse at 0 does, k samples later.
    std::array<double, length> response {};
    // after[m] is the state once m samples have run, the impulse being the first of them.
    std::array<State, length + 1> after {};
    for (std::size_t i = 0; i < length; ++i)
    {
        after[i + 1] = after[i];
        response[i] = sample (after[i + 1].data(), i == 0 ? 1.0 : 0.0);
    }
    for (std::size_t k = 0; k < length; ++k)
    {
        // Rows before k stay zero, since an output cannot depend on a later input.
        for (std::size_t i = k; i < length; ++i)
            outputInput[k * length + i] = response[i - k];
        // Input k has length - k samples left to act: the last one, k = 7, leaves the state
        // after[1].
        const auto& s = after[length - k];
        std::copy (s.begin(), s.end(), stateInput.begin() + static_cast<std::ptrdiff_t> (k * stateRows));
    }
}

void CascadeBlockRun::catchUp (const CascadeBlockForm& form, std::size_t channels) noexcept
{
    // The state still dates from the block's start, so the stored inputs are replayed in time
    // order; the outputs, already delivered, are discarded.
    for (std::size_t t = 0; t < filled; ++t)
        for (std::size_t c = 0; c < std::min<std::size_t> (channels, 2); ++c)
            form.sample (state[c], inputs[c][t]);
    filled = 0;
}
} // namespace sprael::dsp
