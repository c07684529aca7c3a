#pragma once

#include "dsp/stages/Biquad.h"

#include <array>
#include <cstddef>

namespace sprael::dsp
{
/** A cascade of biquads in transposed direct form II taken a block of eight samples at a time:
    the block's outputs, and the state after it, as weighted sums of the state before and the
    block's inputs. Those sums do not wait on one another as the sample-by-sample recursion does,
    so a vector unit can take them at its full rate. It keeps the sections too, for the
    sample-by-sample form. The state is each section's z1 then z2, in order; every column below
    is 64-byte aligned. */
class CascadeBlockForm
{
public:
    static constexpr std::size_t length = 8;
    static constexpr std::size_t maximumSections = 8;
    static constexpr std::size_t stateRows = 2 * maximumSections;

    /** Takes the sections' coefficients, in order, and works the sums out from them. */
    void build (const BiquadCoefficients* designs, std::size_t numDesigns) noexcept;

    std::size_t numSections() const noexcept { return count; }
    const BiquadCoefficients& section (std::size_t k) const noexcept { return sections[k]; }

    /** One sample through the sections, sample by sample, as Biquad::processSample takes it;
        `state` holds each section's z1 then z2 and is carried on. */
    double sample (double* state, double x) const noexcept;

    /** Column j (state j) or k (input k) of each sum: `length` rows for outputs, `stateRows`
        for the next state. */
    const double* outputFromState (std::size_t j) const noexcept { return outputState.data() + j * length; }
    const double* outputFromInput (std::size_t k) const noexcept { return outputInput.data() + k * length; }
    const double* stateFromState (std::size_t j) const noexcept { return stateState.data() + j * stateRows; }
    const double* stateFromInput (std::size_t k) const noexcept { return stateInput.data() + k * stateRows; }

private:
    alignas (64) std::array<double, length * stateRows> outputState {};
    alignas (64) std::array<double, length * length> outputInput {};
    alignas (64) std::array<double, stateRows * stateRows> stateState {};
    alignas (64) std::array<double, stateRows * length> stateInput {};
    std::array<BiquadCoefficients, maximumSections> sections {};
    std::size_t count = 0;
};

/** Where one or two channels of a cascade in block form stand: the state at the start of the
    block under way (the current state when none is), and that block's inputs so far. Blocks
    count from the reset (or the last catch-up), so how a stream is cut into runs changes no
    output. */
struct CascadeBlockRun
{
    /** Takes the block under way sample by sample through the sections of `form`, so that
        `state` is the current state and no block is under way: before the sections change,
        which would otherwise change the part of the block already out. */
    void catchUp (const CascadeBlockForm& form, std::size_t channels) noexcept;

    alignas (64) double state[2][CascadeBlockForm::stateRows] {};
    alignas (64) double inputs[2][CascadeBlockForm::length] {};
    std::size_t filled = 0;
};
} // namespace sprael::dsp
