#pragma once

#include <array>
#include <vector>

namespace sprael::dsp
{
/** A gain gliding towards its target as a one-pole smoother does, each sample closing the same
    fraction of the distance left, taken in closed form over a run: k samples on, the distance
    has shrunk by r^k. Each sample's gain then depends on no other's, so a run's loop goes in
    vectors; the powers of r and their sums come from a table made in prepare. */
class GainGlide
{
public:
    /** r = e^(-1 / (timeConstant * sampleRate)), for runs of up to maximumLength samples. The
        gain stays where it is. */
    void prepare (double sampleRate, double timeConstant, int maximumLength);

    void setTarget (float gain) noexcept { target = gain; }
    /** Puts the gain at `gain` at once, without a glide. */
    void jumpTo (float gain) noexcept { current = gain; }
    float gain() const noexcept { return current; }

    /** out[c][i] = in[c][i] times the gain i + 1 samples on, for both channels, and moves the
        gain on by `length` samples (at most maximumLength); returns the sum of those gains. */
    double apply (const std::array<const float*, 2>& in, const std::array<float*, 2>& out, int length) noexcept;

private:
    std::vector<float> decay; // r^k for k = 1, 2, ... samples on
    std::vector<double> decaySums; // the sums of the first k of them
    float current = 1.0f;
    float target = 1.0f;
};
} // namespace sprael::dsp
