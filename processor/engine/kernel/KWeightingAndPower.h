#pragma once

// Pass 7, K-weighting and power smoothers with the gate: the last of the loudness lanes' passes.
// Reads what each lane's filter measures, band A's level (for the gate) and each sample's pair of
// variants; writes the lanes' K-weighting states and two cascaded power smoothers (moved only
// while the gate is open), the integration time, the gate's decaying peak and hold, and per
// sample the powers the match reads (the input's and the two variants' around the amount).
// Beside it, one sample after another, the next chunk's side-chain filters. In double
// precision: two biquads and two smoothers a sample and lane vector. Where the filters' and the
// smoothers' states together would not fit the registers (all but AVX-512), the filters run in a
// loop of their own first and the weighted samples wait in the chunk's rows.
template <class V>
struct KernelPasses<V>::KWeightingAndPower
{
    // The loudness gate, one sample at a time: open while band A is within 15 dB of its
    // decaying peak and above -170 dB, held for a second.
    struct Gate
    {
        Gate (State& stateToUse, Chunk& chunkToUse) noexcept
            : s (stateToUse), c (chunkToUse), peak (s.gatePeakDb), decay (s.gatePeakDecayDb), hold (s.gateHold),
              holdSamples (s.gateHoldSamples)
        {
        }

        bool step (int i) noexcept
        {
            // Without branches: the level of a waveform crosses the rearming line all the time.
            const float levelADb = std::min (c.levelADb[i], EngineDesign::loudestMeasuredLevelDb);
            peak = std::max (peak - decay, levelADb);
            const int rearm = (int) (levelADb > peak - 15.0f) & (int) (levelADb > -170.0f);
            hold ^= (hold ^ holdSamples) & -rearm;
            const int open = (int) (hold > 0);
            hold -= open;
            return open != 0;
        }

        void finish() noexcept
        {
            s.gatePeakDb = peak;
            s.gateHold = hold;
        }

        // Whether the hold outlasts the next len samples whatever they do: the hold falls by
        // one a sample or is raised again, so the gate is then open throughout.
        bool heldThrough (int len) const noexcept { return hold >= len && holdSamples >= len; }

        // A step while held through: only the decaying peak and the last rearming count.
        void stepHeld (int i) noexcept
        {
            const float levelADb = std::min (c.levelADb[i], EngineDesign::loudestMeasuredLevelDb);
            peak = std::max (peak - decay, levelADb);
            // Without branches, as in step.
            const int rearm = (int) (levelADb > peak - 15.0f) & (int) (levelADb > -170.0f);
            lastRearm ^= (lastRearm ^ i) & -rearm;
        }

        // After len held steps: the hold as the steps one by one would have left it.
        void finishHeld (int len) noexcept
        {
            hold = lastRearm >= 0 ? holdSamples - (len - lastRearm) : hold - len;
            finish();
        }

        State& s;
        Chunk& c;
        float peak;
        const float decay;
        int hold;
        const int holdSamples;
        int lastRearm = -1;
    };

    // The whole pass for the chunk's len samples, with the next chunk's side-chain filters (or
    // nothing) beside the smoothers.
    template <class Step>
    VORN_ALWAYS_INLINE static void run (State& s, Chunk& c, int len, Step& alongside) noexcept
    {
        D shelf1[doubleVectors], shelf2[doubleVectors], high1[doubleVectors], high2[doubleVectors];
        D p1[doubleVectors], p2[doubleVectors];
        const KWeighting<V> q (s.kShelf, s.kHighPass);

        for (int k = 0; k < (int) doubleVectors; ++k)
        {
            shelf1[k] = V::loadD (s.shelfS1 + k * WD);
            shelf2[k] = V::loadD (s.shelfS2 + k * WD);
            high1[k] = V::loadD (s.highPassS1 + k * WD);
            high2[k] = V::loadD (s.highPassS2 + k * WD);
            p1[k] = V::loadD (s.power1 + k * WD);
            p2[k] = V::loadD (s.power2 + k * WD);
            q.toWorking (shelf1[k], shelf2[k], high1[k], high2[k], p1[k], p2[k]);
        }

        constexpr bool separateWeighting = doubleVectors > 2;

        if constexpr (separateWeighting)
        {
            if constexpr (KWeightingAvx2<V>::applies)
                KWeightingAvx2<V>::weighRows (q, c.laneOutputs, c.laneWeighted, len, shelf1, shelf2, high1, high2);
            else
                q.weighRows (c.laneOutputs, c.laneWeighted, len, shelf1, shelf2, high1, high2);
        }

        // The power smoothers, one sample after another. The companion runs as a local copy,
        // so that its state can stay in registers. The gate runs here too. While it is open
        // the integration time grows by half a second per second until it reaches 8 s; from
        // then on the smoother coefficients stay as they are. While signal plays the gate's
        // hold outlasts the chunk, and no sample needs a decision.
        Step beside = alongside;
        Gate gate (s, c);
        double integration = s.integrationSeconds;
        const double rate = s.sampleRate;
        const D final1 = V::set1D (s.finalCoeff1), final2 = V::set1D (s.finalCoeff2);
        bool anyOpen = false; // whether the smoothers moved, so that the stored powers change

        const auto smooth = [&] (int i, bool open, D c1, D c2)
        {
            for (int k = 0; k < (int) doubleVectors; ++k)
            {
                D w;

                if constexpr (separateWeighting)
                    w = V::loadD (c.laneWeighted[i] + k * WD);
                else
                    w = q.weigh (V::loadFloats (c.laneOutputs[i] + k * WD), shelf1[k], shelf2[k], high1[k], high2[k]);

                if (open)
                {
                    if constexpr (fused)
                    {
                        // w^2 - p1 rounded once: one operation and one register fewer.
                        p1[k] = V::mulAdd (V::mulSub (w, w, p1[k]), c1, p1[k]);
                        p2[k] = V::mulAdd (V::sub (p1[k], p2[k]), c2, p2[k]);
                    }
                    else
                    {
                        const D k2 = V::mul (w, w);
                        p1[k] = V::add (p1[k], V::mul (V::sub (k2, p1[k]), c1));
                        p2[k] = V::add (p2[k], V::mul (V::sub (p1[k], p2[k]), c2));
                    }
                }

                V::storeD (c.lanePowers + k * WD, p2[k]);
            }

            // The three powers the match reads: the input's and the two variants' around the
            // amount, as the filters scaled them (the match scales its thresholds instead).
            const int index = c.variantIndex[i];
            c.powerIn[i] = c.lanePowers[LaneLayout::input];
            c.powerLow[i] = c.lanePowers[LaneLayout::laneOfVariant (index)];
            c.powerHigh[i] = c.lanePowers[LaneLayout::laneOfVariant (index + 1)];
        };

        if (gate.heldThrough (len) && ! (integration < 8.0))
        {
            // As signal plays: open throughout, with the final coefficients.
            anyOpen = len > 0;

            // On AVX2 the coefficients are read from memory where they are used: the registers
            // they would hold keep the side-chain filters' states off the stack.
            const D finals[2] = { final1, final2 };
            constexpr bool finalsFromMemory = fused && separateWeighting;

            // The eight-lane side chain's first step, which differs from the others, comes
            // before the loop.
            constexpr bool firstApart = std::is_same_v<Step, typename SideChainAndLevels::SkewedSections>;

            const auto held = [&] (int i, bool atStart)
            {
                if constexpr (firstApart)
                {
                    if (atStart)
                        beside.step (i);
                    else
                        beside.stepAfterFirst (i);
                }
                else
                {
                    beside.step (i);
                }

                gate.stepHeld (i);

                if constexpr (finalsFromMemory)
                {
                    const D* const coefficients = unseenPointer (finals);
                    smooth (i, true, coefficients[0], coefficients[1]);
                }
                else
                {
                    smooth (i, true, final1, final2);
                }
            };

            int i = 0;

            if (firstApart && len > 0)
                held (i++, true);

            for (; i < len; ++i)
                held (i, false);

            gate.finishHeld (len);
        }
        else
        {
            for (int i = 0; i < len; ++i)
            {
                beside.step (i);
                const bool open = gate.step (i);
                anyOpen |= open;
                D c1 = final1, c2 = final2;

                if (integration < 8.0)
                {
                    c1 = V::set1D (1.0 / (integration * rate));
                    c2 = V::set1D (1.0 / (integration * 0.3125 * rate));

                    if (open)
                        integration = std::min (integration + 0.5 / rate, 8.0);
                }

                smooth (i, open, c1, c2);
            }

            gate.finish();
        }

        beside.finish();
        s.integrationSeconds = integration;

        for (int k = 0; k < (int) doubleVectors; ++k)
        {
            q.toStored (shelf1[k], shelf2[k], high1[k], high2[k], p1[k], p2[k]);
            V::storeD (s.shelfS1 + k * WD, shelf1[k]);
            V::storeD (s.shelfS2 + k * WD, shelf2[k]);
            V::storeD (s.highPassS1 + k * WD, high1[k]);
            V::storeD (s.highPassS2 + k * WD, high2[k]);
            // Scaled there and back the powers could move by a rounding: a shut gate keeps them exactly.
            if (! fused || anyOpen)
            {
                V::storeD (s.power1 + k * WD, p1[k]);
                V::storeD (s.power2 + k * WD, p2[k]);
            }
        }

        // The match's first stage reads a vector past the chunk (see MatchGains).
        for (int i = len; i < Chunk::size; ++i)
        {
            c.powerIn[i] = c.powerLow[i] = c.powerHigh[i] = 1.0;
            c.previousMatchDb[i] = 0.0;
        }
    }
};
