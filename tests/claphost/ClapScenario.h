#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// A reproducible run of blocks for comparing the CLAP plug-in with the processor driven
// directly: block sizes from 1 to 4096 frames and, in about a third of the blocks, one to three
// host values for the parameter "vorn" (the last of them is the one the block hears).
struct ClapScenario
{
    struct ParameterChange
    {
        uint32_t time;
        double value;
    };

    struct Block
    {
        uint32_t frames;
        std::vector<ParameterChange> changes;
    };

    static std::vector<Block> makeBlocks (uint64_t seed, int64_t totalFrames)
    {
        std::vector<Block> blocks;
        uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;

        const auto next = [&state] (uint32_t range)
        {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return (uint32_t) ((state >> 11) % range);
        };

        // Values from the whole range, including its ends, a few just outside it, and the default.
        const auto nextValue = [&]
        {
            switch (next (10))
            {
                case 0:  return 0.0;
                case 1:  return 100.0;
                case 2:  return next (2) == 0 ? -3.5 : 140.0;
                case 3:  return 30.0;
                default: return next (1000001) / 10000.0;
            }
        };

        for (int64_t position = 0; position < totalFrames;)
        {
            Block block;
            block.frames = (uint32_t) std::min<int64_t> (1 + next (4096), totalFrames - position);

            if (next (3) == 0)
                for (uint32_t i = 0, count = 1 + next (3); i < count; ++i)
                    block.changes.push_back ({ next (block.frames), nextValue() });

            // Events reach the plug-in in time order.
            std::stable_sort (block.changes.begin(), block.changes.end(),
                              [] (const auto& a, const auto& b) { return a.time < b.time; });

            position += block.frames;
            blocks.push_back (std::move (block));
        }

        return blocks;
    }
};
