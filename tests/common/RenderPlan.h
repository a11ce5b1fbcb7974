#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// The blocks a host feeds the plug-in in the comparison run: block sizes, parameter
// moves and bypass switches, all at block boundaries as a host delivers them. The
// hosted plug-in and the processor driven directly follow the same plan.
struct RenderStep
{
    int numSamples = 0;
    bool setsAmount = false;
    float amount = 0.0f;        // the value of "vorn", 0 to 100, when setsAmount
    bool bypassed = false;
};

class RenderPlan
{
public:
    static constexpr int maximumBlockSize = 4096;
    static constexpr double seconds = 2.6;

    // One instance runs the plan at each rate in turn, prepared again for each.
    static constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0 };

    static int lengthInSamples (double sampleRate)
    {
        return at (sampleRate, seconds);
    }

    static std::vector<RenderStep> forSampleRate (double sampleRate)
    {
        std::vector<RenderStep> steps;

        // Default amount (never set), one block size.
        addBlocks (steps, at (sampleRate, 0.52), { 512 }, false, [] (int) { return -1.0f; });

        // A jump to 70 in a hit, then odd and tiny blocks.
        addBlocks (steps, at (sampleRate, 1.02) - at (sampleRate, 0.52), { 64, 1, 333, 1024 }, false,
                   [] (int index) { return index == 0 ? 70.0f : -1.0f; });

        // Bypassed from within one hit to within the next.
        addBlocks (steps, at (sampleRate, 1.51) - at (sampleRate, 1.02), { 480 }, true, [] (int) { return -1.0f; });

        // The amount swept from 0 to 100, a new value every block.
        const int sweepLength = at (sampleRate, 2.11) - at (sampleRate, 1.51);
        const int sweepBlocks = (sweepLength + 255) / 256;
        addBlocks (steps, sweepLength, { 256 }, false,
                   [sweepBlocks] (int index) { return 100.0f * (float) index / (float) (sweepBlocks - 1); });

        // The largest block, at a value between two steps of the parameter.
        addBlocks (steps, at (sampleRate, 2.5) - at (sampleRate, 2.11), { maximumBlockSize }, false,
                   [] (int index) { return index == 0 ? 95.55f : -1.0f; });

        // Bypass switched on and off every 32 samples, shorter than the look-ahead.
        const int togglingLength = lengthInSamples (sampleRate) - at (sampleRate, 2.5);

        for (int done = 0, index = 0; done < togglingLength; ++index)
        {
            RenderStep step;
            step.numSamples = std::min (32, togglingLength - done);
            step.bypassed = (index % 2) == 0;
            steps.push_back (step);
            done += step.numSamples;
        }

        return steps;
    }

private:
    static int at (double sampleRate, double time)
    {
        return (int) std::lround (sampleRate * time);
    }

    template <typename AmountForBlock>
    static void addBlocks (std::vector<RenderStep>& steps, int length, std::vector<int> blockSizes, bool bypassed,
                           AmountForBlock amountForBlock)
    {
        for (int done = 0, index = 0; done < length; ++index)
        {
            RenderStep step;
            step.numSamples = std::min (blockSizes[(size_t) index % blockSizes.size()], length - done);
            step.bypassed = bypassed;
            const float amount = amountForBlock (index);
            step.setsAmount = amount >= 0.0f;
            step.amount = amount;
            steps.push_back (step);
            done += step.numSamples;
        }
    }
};
