#pragma once

// Pass 9, output. Reads the dry and side-chain lines L samples back, the limiter's gains (pass 5),
// the output stage's settings (pass 1) and the linear match gains (pass 2); writes the host's
// channels, and raises the block's clip peak. Per sample and channel: the gain on the delayed dry
// sample, the drive stage where some sample of the vector drives (W = gain x side chain x
// pre-gain, X = W x drive; where |X| > 1 the soft clipper's correction, a tanh), then the match
// gain. Without drive in the chunk, two products a sample.
template <class V>
struct KernelPasses<V>::Output
{
    static void run (State& s, Chunk& c, KernelBlock& b, int start, int len, bool drives) noexcept
    {
        const int count = paddedF (len);
        F clipPeak = V::set1 (b.clipPeak);

        for (int ch = 0; ch < b.numChannels; ++ch)
        {
            // Read in place: with len <= L this chunk's writes lie past its reads (the padding's
            // lanes may read anything finite and are not kept).
            const float* delayedDry = s.dryDelay.data() + ch * s.lineStride + start + 1;
            const float* delayedSideChain = s.sidechainDelay.data() + ch * s.lineStride + start + 1;
            float* out = b.channels[ch] + start; // whole vectors straight out, the rest through work0

            for (int i = 0; i < count; i += WF)
            {
                const F gain = V::load (c.gain + i);
                F y = V::mul (gain, V::load (delayedDry + i));
                const MF driveOn = V::gt (V::load (c.driveOn + i), zeroF());

                if (drives && V::any (driveOn))
                {
                    const F w = V::mul (V::mul (gain, V::load (delayedSideChain + i)), V::load (c.preGain + i));
                    const F x = V::mul (w, V::load (c.drive + i));
                    const MF clipped = V::both (V::gt (V::abs (x), V::set1 (1.0f)), driveOn);

                    if (V::any (clipped))
                    {
                        const F correction = V::mul (V::sub (V::mul (Math::softClip (x), V::load (c.inverseDrive + i)), w),
                                                     V::load (c.postGain + i));
                        y = V::select (clipped, V::add (y, correction), y);
                        clipPeak = V::select (clipped, V::maxStd (V::abs (x), clipPeak), clipPeak);
                    }
                }

                const F result = V::mul (y, V::load (c.matchGain + i));

                if (i + WF <= len)
                    V::store (out + i, result);
                else
                {
                    V::store (c.work0, result);
                    std::copy (c.work0, c.work0 + (len - i), out + i);
                }
            }
        }

        alignas (64) float peaks[(std::size_t) WF];
        V::store (peaks, clipPeak);

        for (int k = 0; k < WF; ++k)
            b.clipPeak = std::max (peaks[k], b.clipPeak);
    }
};
