#pragma once

// Pass 6, drive and clip: the third of the loudness lanes' passes. Reads the gains of the lanes
// that may drive (from LaneLayout::firstDriving on), their side-chain samples and the lanes'
// pre-gain, drive, inverse drive and post-gain; adds to what those lanes' filters measure the
// difference the soft clipper makes. The samples in which some lane clips are listed first,
// without branches (waveform peaks cross the clipping line all the time), and only they get the
// clipper: a tanh each, two samples to a vector on AVX-512.
template <class V>
struct KernelPasses<V>::DriveAndClip
{
    VORN_ALWAYS_INLINE static void run (const State& s, Chunk& c, int len) noexcept
    {
        F preGain[floatVectors], postGain[floatVectors], drive[floatVectors], inverseDrive[floatVectors];
        MF driveOn[floatVectors];

        for (int j = 0; j < (int) floatVectors; ++j)
        {
            preGain[j] = V::load (s.lanePreGain + j * WF);
            postGain[j] = V::load (s.lanePostGain + j * WF);
            drive[j] = V::load (s.laneDrive + j * WF);
            inverseDrive[j] = V::load (s.laneInverseDrive + j * WF);
            driveOn[j] = V::gt (V::load (s.laneDriveOn + j * WF), zeroF());
        }

        constexpr int firstDriving = LaneLayout::firstDriving / WF;
        int clipping = 0; // samples in which some lane clips

        // The list may hold more samples than clip: the correction below decides exactly. Pre-gain
        // and drive in one factor (0 where the drive is off) round the drive by a few parts in 10^7
        // at most, so a line 10^-6 below 1 lists every sample that clips.
        F listedDrive[floatVectors];

        for (int j = firstDriving; j < (int) floatVectors; ++j)
            listedDrive[j] = V::select (driveOn[j], V::abs (V::mul (preGain[j], drive[j])), zeroF());

        const F listingLine = V::set1 (1.0f - 1.0e-6f);

        for (int i = 0; i < len; ++i)
        {
            bool clips = false;

            for (int j = firstDriving; j < (int) floatVectors; ++j)
            {
                // The gains stay; a clipping sample's drive is computed again from them.
                const F g = V::load (c.laneValues[i] + j * WF);
                const F x = V::mul (V::mul (g, V::lanePattern (0.0f, c.variantSideChain[i], j)), listedDrive[j]);
                clips |= V::any (V::gt (V::abs (x), listingLine));
            }

            c.clipping[clipping] = i;
            clipping += clips ? 1 : 0;
        }

        int listed = 0; // the next sample of the list to correct

        if constexpr (WF == LaneLayout::count)
        {
            // Only the upper half of the lanes drives: two listed samples share a vector, which
            // halves the long chains of dependent operations that wait in the processor. An odd
            // one out is taken twice (both halves the same sample, stored alike).
            const F pre = V::upperHalfTwice (preGain[0]), driveBoth = V::upperHalfTwice (drive[0]);
            const F inverseBoth = V::upperHalfTwice (inverseDrive[0]), post = V::upperHalfTwice (postGain[0]);
            const MF on = V::upperHalfTwice (driveOn[0]);

            for (; listed < clipping; listed += 2)
            {
                const int a = c.clipping[listed], b = c.clipping[std::min (listed + 1, clipping - 1)];
                const F g = V::upperHalves (c.laneValues[a], c.laneValues[b]);
                const F w = V::mul (V::mul (g, V::upperPatterns (c.variantSideChain[a], c.variantSideChain[b])), pre);
                const F x = V::mul (w, driveBoth);
                const MF clipped = V::both (V::gt (V::abs (x), V::set1 (1.0f)), on);
                const F out = V::upperHalves (c.laneOutputs[a], c.laneOutputs[b]);
                const F correction = V::mul (V::sub (V::mul (Math::template softClip<fused> (x), inverseBoth), w), post);
                V::storeUpperHalves (c.laneOutputs[a], c.laneOutputs[b], V::select (clipped, V::add (out, correction), out));
            }
        }

        for (; listed < clipping; ++listed)
        {
            const int i = c.clipping[listed];

            for (int j = firstDriving; j < (int) floatVectors; ++j)
            {
                // W of the drive stage: gain, side-chain sample, pre-gain.
                const F w = V::mul (V::mul (V::load (c.laneValues[i] + j * WF), V::lanePattern (0.0f, c.variantSideChain[i], j)),
                                    preGain[j]);
                const F x = V::mul (w, drive[j]);
                const MF clipped = V::both (V::gt (V::abs (x), V::set1 (1.0f)), driveOn[j]);
                const F out = V::load (c.laneOutputs[i] + j * WF);
                const F correction = V::mul (V::sub (V::mul (Math::template softClip<fused> (x), inverseDrive[j]), w), postGain[j]);
                V::store (c.laneOutputs[i] + j * WF, V::select (clipped, V::add (out, correction), out));
            }
        }
    }
};
