// The scene's animation: each frame takes what the audio thread published, detects
// hits, moves every element's small state machine and repaints only what changed.

#include "VornEditor.h"

#include "SceneFunctions.h"

#include <cmath>

namespace
{
// Ticks without a new block that still count as audio flowing; hosts with large
// buffers deliver blocks further apart, and then up to twice their spacing counts too.
constexpr int staleLimit = 10;
constexpr int staleCeiling = 1000;
constexpr double blockSpacingAllowance = 2.0;

// Longer gaps between blocks than this are pauses of the audio, not block spacing.
constexpr double longestBlockSpacing = 0.4;

// Quieter input than this for longer than activeHold makes the scene inactive.
constexpr float loudDb = -60.0f;
constexpr double activeHold = 0.5;

constexpr float peakFloorDb = -100.0f;

// No real input peaks above full scale for long; a larger value (an overloaded float bus, a
// click from a broken plug-in upstream) counts as a full-scale peak, so that it cannot raise
// the hit detector's slow envelope out of reach of the hits that follow.
constexpr float peakCeilingDb = 0.0f;
constexpr float envelopeFallDbPerSecond = 200.0f;

// Hit detector.
constexpr float hitFloorDb = -45.0f;
constexpr float hitJumpDb = 4.0f;
constexpr float hitWindowDb = 12.0f;
constexpr float bigHitWindowDb = 1.5f;
constexpr double hitSpacing = 0.07;
constexpr double bigHitSpacing = 3.0;
constexpr float fastFallDbPerSecond = 60.0f;
constexpr float slowFallDbPerSecond = 2.0f;

// The stick's punch: half way, full, half way, back to guard.
constexpr float punchHalfWayUntil = 0.035f;
constexpr float punchFullUntil = 0.16f;
constexpr float punchEnd = 0.21f;

constexpr float micDissolveSeconds = 0.18f;
constexpr float winceSeconds = 0.14f;
constexpr float sprayRunSeconds = 0.45f;
constexpr float blinkSeconds = 0.13f;
constexpr double flickerPeriod = 0.12;
constexpr float clangHold = 0.08f;
constexpr float clangFade = 0.12f;
constexpr float clangClipDb = 0.25f;

enum StickFrame
{
    guard = 0,
    rightHalfWay,
    rightFull,
    leftHalfWay,
    leftFull
};

// x - k, y - k, width + 2k, height + 2k, never below 0.
juce::Rectangle<float> grown (juce::Rectangle<float> r, float k)
{
    return r.expanded (k);
}
} // namespace

double VornEditor::expectedBlockSpacing() const
{
    // The host's block length, when it said, bounds how far apart blocks come.
    const auto rate = processor.getSampleRate();
    const auto length = processor.getBlockSize();
    const auto nominal = rate > 0.0 && length > 0 ? juce::jmin (longestBlockSpacing, length / rate) : 0.0;
    return juce::jmax (blockSpacing, nominal);
}

float VornEditor::targetBellAngle() const
{
    const auto v = processor.apvts.getRawParameterValue ("vorn")->load();
    return (v - 30.0f) * 2.0f + sceneRect ("bellAngle").getX();
}

void VornEditor::animateScene (float dt)
{
    // 1. Clock and meter intake: the maxima are taken only when a new block has come.
    // They cover the audio since the previous take (audioSpan seconds), however many
    // frames that took to arrive.
    clock += dt;
    sinceLastBlock += dt;
    const auto blocks = processor.blockCount.load (std::memory_order_relaxed);
    const auto fresh = blocks != lastBlockCount;
    lastBlockCount = blocks;
    auto audioSpan = 0.0f;

    if (fresh)
    {
        audioSpan = (float) sinceLastBlock;

        if (sinceLastBlock <= longestBlockSpacing)
            blockSpacing = sinceLastBlock;

        sinceLastBlock = 0.0;
        staleTicks = 0;
        frameReductionDb = takeFiniteMeter (processor.gainReductionDb);
        const auto peak = takeFiniteMeter (processor.inputPeak);
        framePeakDb = peak > 0.0f ? juce::jlimit (peakFloorDb, peakCeilingDb, 20.0f * std::log10 (peak)) : peakFloorDb;
        frameClipDb = takeFiniteMeter (processor.clipDb);
    }
    else
    {
        staleTicks = juce::jmin (staleTicks + 1, staleCeiling);
    }

    // Audio has stopped: the scene comes to rest even if the host never calls again.
    const auto stopped = staleTicks > staleLimit && sinceLastBlock > blockSpacingAllowance * expectedBlockSpacing();

    if (stopped)
    {
        frameClipDb = 0.0f;
        frameReductionDb = 0.0f;
        framePeakDb = peakFloorDb;
    }

    // 2. Activity: blocks coming and something loud within the last half second.
    auto active = false;

    if (! stopped)
    {
        if (framePeakDb > loudDb)
            lastLoudTime = clock;

        active = clock - lastLoudTime <= activeHold;

        if (active)
            activeClock += dt;
    }

    // 3. Gain-reduction envelope and the (hidden) light.
    reductionEnvelopeDb = juce::jmax (reductionEnvelopeDb - envelopeFallDbPerSecond * dt,
                                      active ? frameReductionDb : 0.0f);

    if (reductionEnvelopeDb < 0.05f)
        reductionEnvelopeDb = 0.0f;

    led.setLevel (juce::jlimit (0.0f, 1.0f, glowFromReduction (reductionEnvelopeDb)));

    // 4. Hit detector: a jump over the fast envelope, near the loudest recent level.
    // The envelopes fall with the audio's time: by the span a take covers, when it
    // comes, and not on the frames that wait for the next block.
    auto hit = false;
    auto bigHit = false;
    auto strength = 0.0f;

    if (fresh && active)
    {
        slowPeakDb = juce::jmax (slowPeakDb - slowFallDbPerSecond * audioSpan, framePeakDb);

        if (framePeakDb > hitFloorDb && framePeakDb > fastPeakDb + hitJumpDb && framePeakDb > slowPeakDb - hitWindowDb
            && clock - lastHitTime >= hitSpacing)
        {
            hit = true;
            lastHitTime = clock;
            strength = juce::jlimit (0.35f, 1.0f, 1.0f - (slowPeakDb - framePeakDb) / hitWindowDb);
            bigHit = framePeakDb >= slowPeakDb - bigHitWindowDb && clock - lastBigHitTime >= bigHitSpacing;
        }

        fastPeakDb = juce::jmax (fastPeakDb - fastFallDbPerSecond * audioSpan, framePeakDb);
    }
    else if (! active)
    {
        fastPeakDb = slowPeakDb = peakFloorDb;
    }

    // 5. Bell: follows the control at once.
    const auto angle = targetBellAngle();

    if (angle != bellAngleShown)
    {
        bellAngleShown = angle;
        repaintDesignRect (grown (sceneRect ("bell"), 2.0f));
    }

    // 6. Microphone picture: a change waits for a running dissolve to end.
    const auto value = processor.apvts.getRawParameterValue ("vorn")->load();
    micIndexTarget = micFrameForValue (value, micIndexTarget);

    if (micFade >= 1.0f && micIndexTarget != micIndex)
    {
        micIndexPrevious = micIndex;
        micIndex = micIndexTarget;
        micFade = 0.0f;
    }

    if (micFade < 1.0f)
    {
        micFade = juce::jmin (micFade + dt / micDissolveSeconds, 1.0f);
        renderDissolveAlpha (micNoise, micFadeMask, micFade);
        repaintDesignRect (micBounds (recoilShown));
    }

    // 7. Stick: sides alternate, the right first.
    int frame;

    if (hit)
    {
        timeSinceHit = 0.0f;
        stickLeft = alternateSide;
        alternateSide = ! alternateSide;
        frame = stickLeft ? leftHalfWay : rightHalfWay;
    }
    else
    {
        if (timeSinceHit < punchEnd)
            timeSinceHit += dt;

        const auto halfWay = stickLeft ? leftHalfWay : rightHalfWay;
        const auto full = stickLeft ? leftFull : rightFull;

        if (timeSinceHit < punchHalfWayUntil)
            frame = halfWay;
        else if (timeSinceHit < punchFullUntil)
            frame = full;
        else if (timeSinceHit < punchEnd)
            frame = halfWay;
        else
            frame = guard;
    }

    if (frame != stickFrame)
    {
        stickFrame = frame;
        repaintDesignRect (sceneRect ("stick"));
    }

    // 8. Recoil: a quick rise to the hit's strength, then an exponential decay.
    if (hit)
    {
        recoilTime = 0.0f;
        hitStrength = strength;
    }

    if (recoilTime < 1.0f)
    {
        recoilTime += dt;
        recoil = recoilTime < 0.04f ? hitStrength * recoilTime / 0.04f
                                    : hitStrength * std::exp (-(recoilTime - 0.04f) / 0.09f);

        if (recoilTime > 0.04f && recoil < 0.01f)
        {
            recoil = 0.0f;
            recoilTime = 1.0f;
        }
    }

    // 9. Wince: only the settled mic30 picture has a face for it.
    const auto settled = micIndex == 1 && micFade >= 1.0f;

    if (hit && settled)
        winceUntil = clock + winceSeconds;

    const auto wince = settled && clock < winceUntil;

    if (recoil != recoilShown || wince != winceShown)
    {
        const auto old = micBounds (recoilShown);
        recoilShown = recoil;
        winceShown = wince;
        repaintDesignRect (old.getUnion (micBounds (recoil)));
    }

    // 10. Spray on a big hit.
    if (bigHit)
    {
        lastBigHitTime = clock;
        sprayProgress = 0.0f;
    }

    if (sprayProgress < 1.0f)
        sprayProgress = juce::jmin (sprayProgress + dt / sprayRunSeconds, 1.0f);

    if (sprayProgress != sprayShown)
    {
        const auto spray = sceneRect ("spray");
        const auto old = sprayShown < 1.0f ? spray.transformedBy (sprayTransform (sprayShown)) : juce::Rectangle<float>();
        sprayShown = sprayProgress;
        repaintDesignRect (grown (old.getUnion (spray.transformedBy (sprayTransform (sprayProgress))), 2.0f));
    }

    // 11. Ropes: the shake decays and is refreshed on every other tick while it lasts.
    ropeSwing *= std::exp (-dt / 0.22f);

    if (ropeSwing < 0.02f)
        ropeSwing = 0.0f;

    if (ropeSwing > 0.0f)
        ropeClock += dt;

    evenTick = ! evenTick;

    if ((ropeSwing > 0.0f && (evenTick || hit)) || (ropeSwing == 0.0f && ropeSwingShown > 0.0f))
    {
        ropeSwingShown = ropeSwing;
        ropeClockShown = ropeClock;
        const auto ropes = sceneRect ("ropesFront");
        repaintDesignRect (ropes.withY (ropes.getY() - 3.0f).withHeight (ropes.getHeight() + 6.0f));
    }

    // 12. Glow: the strongest recent hit, fading.
    if (active)
        hitGlow = hit ? juce::jmax (strength, hitGlow) : hitGlow * std::exp (-dt / 0.8f);
    else
        hitGlow = 0.0f;

    // 13. Crowd: rises with the loudness-matching gain, lifted a little by the hits.
    float target, tau;

    if (active)
    {
        const auto matchGain = finiteOrZero (processor.matchGainDb.load (std::memory_order_relaxed));
        target = juce::jlimit (0.0f, 1.0f, 0.08f + 0.92f * juce::jlimit (0.0f, 1.0f, matchGain / 18.0f) + 0.15f * hitGlow);
        tau = target > crowdLevel ? 0.5f : 1.0f;
    }
    else
    {
        target = 0.0f;
        tau = 0.35f;
    }

    crowdLevel = approach (crowdLevel, target, dt, tau);

    // 14. Flicker of the camera flashes.
    if (crowdLevel < 0.03f && target == 0.0f)
    {
        crowdLevel = 0.0f;
        flicker = 1.0f;
    }
    else if (crowdLevel > 0.25f && active && clock >= nextFlickerTime)
    {
        flicker = 0.25f + 0.75f * random.nextFloat();
        nextFlickerTime = clock + flickerPeriod;
    }
    else if (crowdLevel <= 0.25f || ! active)
    {
        flicker = 1.0f;
    }

    // 15. Crowd repaint, at most on every other tick, and once when it reaches 0.
    if ((evenTick && (std::abs (crowdLevel - crowdShown) >= 0.02f || flicker != flickerShown))
        || (crowdLevel != crowdShown && crowdLevel == 0.0f))
    {
        crowdShown = crowdLevel;
        flickerShown = flicker;

        if (crowdShown > 0.0f)
            renderDissolveAlpha (crowdNoise, crowdFadeMask, crowdShown);

        repaintDesignRect (sceneRect ("crowd").getUnion (sceneRect ("flashes")));
    }

    // 16. Blink, timed by active time, where the stick picture allows it.
    const auto allowed = active && sceneRect ("blinkOK" + stickFrameName (stickFrame)).getX() > 0.5f;

    if (active && activeClock >= nextBlinkTime)
    {
        blinkUntil = clock + blinkSeconds;
        nextBlinkTime = activeClock + 2.5 + (double) (4.0f * random.nextFloat());
    }

    const auto blink = allowed && blinkUntil > clock;

    if (blink != blinkShown)
    {
        blinkShown = blink;
        repaintDesignRect (sceneRect ("blink"));
    }

    // 17. Lamp and its rays, pulsing at 2.5 Hz while lit.
    lampLevel = glowFromReduction (reductionEnvelopeDb);

    if (lampLevel < 0.004f)
    {
        lampLevel = 0.0f;
        raysScale = 1.0f;
    }
    else
    {
        raysScale = 0.9f + 0.1f * lampLevel
                    + 0.05f * lampLevel * std::sin (5.0f * juce::MathConstants<float>::pi * (float) clock);
    }

    if (std::abs (lampLevel - lampShown) > 0.003f || std::abs (raysScale - raysScaleShown) > 0.002f
        || (lampLevel != lampShown && lampLevel == 0.0f))
    {
        const auto largest = juce::jmax (1.0f, raysScaleShown, raysScale);
        const auto rays = sceneRect ("lampRays").transformedBy (lampRaysTransform (largest));
        lampShown = lampLevel;
        raysScaleShown = raysScale;
        repaintDesignRect (grown (sceneRect ("lampLit").getUnion (rays), 1.0f));
    }

    // 18. Clang when the output clips on a hit.
    if (hit && frameClipDb >= clangClipDb)
        lastClangTime = clock;

    const auto sinceClang = (float) (clock - lastClangTime);
    clangLevel = sinceClang < clangHold ? 1.0f : juce::jmax (0.0f, 1.0f - (sinceClang - clangHold) / clangFade);

    if (std::abs (clangLevel - clangShown) > 0.01f
        || (clangLevel != clangShown && (clangLevel == 0.0f || clangLevel == 1.0f)))
    {
        clangShown = clangLevel;
        repaintDesignRect (grown (sceneRect ("clang").getUnion (sceneRect ("bell")), 1.0f));
    }
}
