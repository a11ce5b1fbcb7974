#pragma once

#include "kd/DevReadout.h"
#include "kd/EditorBase.h"
#include "kd/Knob.h"
#include "kd/LookAndFeel.h"
#include "processor/VornProcessor.h"

#include "PaintedRuns.h"

#include <functional>
#include <map>
#include <memory>

// The product's editor. With every layer of the boxing scene present it shows the
// scene, animated at 60 frames per second from the processor's meter values, with
// an invisible round dial over the bell as the only control. With any layer missing
// it shows the plain face instead: a red knob and a gain-reduction light at 30 fps.
// The face is chosen once, at construction.
class VornEditor final : public kd::EditorBase
{
public:
    // The framework's look with a red value arc over the plain knob.
    class RedKnobLook : public kd::LookAndFeel
    {
    public:
        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    };

    // A look under which a rotary slider draws nothing: the dial over the bell.
    class Blank : public juce::LookAndFeel_V4
    {
    public:
        void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override;
    };

    // A slider that answers clicks only inside the ellipse inscribed in its bounds.
    class RoundDial : public juce::Slider
    {
    private:
        bool hitTest (int x, int y) override;
    };

    // A timer that runs a callback.
    class Timed : public juce::Timer
    {
    public:
        std::function<void()> callback;

    private:
        void timerCallback() override;
    };

    // The gain-reduction light: a red lamp that glows with its level.
    class Led : public juce::Component
    {
    public:
        Led();

        // Clamps to 0..1; ignores moves of 0.001 or less, except the move to exactly 0.
        void setLevel (float v);
        void paint (juce::Graphics& g) override;

        float level = 0.0f;
        bool hidden = false; // draws nothing and asks for no repaint
    };

    explicit VornEditor (VornProcessor& processorToEdit);
    ~VornEditor() override;

    void paint (juce::Graphics& g) override;
    void layoutContent (juce::Rectangle<int> contentArea) override;

    // Stops the frame timer and runs one frame of dt seconds.
    void stepWithTimerStopped (float dt);

    // The microphone's layout rectangle in component pixels, cut to the design area.
    juce::Rectangle<int> micScreenBounds() const;

    // Stops the frame timer and freezes the scene in a fixed, busy pose (no repaint).
    void showStillPose();

    // Where the bell stands for the control's current value, in degrees.
    float targetBellAngle() const;

    // Design pixels to component pixels.
    juce::AffineTransform designTransform() const;

    // "layout." + key in design pixels (all zero when missing), and its corner as a point.
    juce::Rectangle<float> sceneRect (const juce::String& key) const;
    juce::Point<float> scenePoint (const juce::String& key) const;

    // Draws one layer on its design rectangle, moved by t (design pixels), faded by alpha.
    void drawLayer (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> r,
                    juce::AffineTransform t, float alpha);

    // Draws one layer through a single-channel mask stretched over its rectangle.
    void drawLayerMasked (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> r,
                          const juce::Image& mask, juce::AffineTransform t);

    // Component pixels of a mask stretched over design rectangle r, moved by t.
    juce::AffineTransform maskToDesignRect (const juce::Image& mask, juce::Rectangle<float> r, juce::AffineTransform t) const;

    // Step 1 of the scene: the crowd through its fade mask. Stretching the mask costs far
    // more than the crowd itself, so the masked crowd is kept as a picture in component
    // pixels and drawn again as it is until the mask, the art or the size changes.
    void drawCrowd (juce::Graphics& g);

    // The painted runs of a layer picture, found the first time it is drawn.
    const PaintedRuns& paintedRunsOf (const juce::Image& picture);

    // Invalidates the component pixels that a design rectangle covers, grown by 2.
    void repaintDesignRect (juce::Rectangle<float> r);

    juce::AffineTransform recoilTransform (float recoil) const;
    juce::AffineTransform sprayTransform (float progress) const;
    juce::AffineTransform bellTransform (float angle) const;
    juce::AffineTransform lampRaysTransform (float scale) const;

    // The design rectangle the microphone can cover at that recoil.
    juce::Rectangle<float> micBounds (float recoil) const;

    RedKnobLook redKnobLook;
    VornProcessor& processor;
    kd::Knob knob;
    Led led;
    kd::DevReadout devReadout;
    float plainEnvelopeDb = 0.0f;
    int lastBlockCount = 0;
    int plainStaleTicks = 0;
    Blank blankLook;
    RoundDial dial;
    std::unique_ptr<juce::SliderParameterAttachment> dialAttachment;

    // The scene's animation state; the "...Shown" values are what was last painted.
    double clock = 0.0;
    double activeClock = 0.0;
    double lastLoudTime = -100.0;
    int staleTicks = 1000;
    double sinceLastBlock = 0.0; // seconds since the last tick that saw a new block
    double blockSpacing = 0.0;   // seconds between the last two such ticks (pauses left out)
    float frameReductionDb = 0.0f;
    float framePeakDb = -100.0f;
    float frameClipDb = 0.0f;
    float reductionEnvelopeDb = 0.0f;
    float hitGlow = 0.0f;
    float bellAngleShown = 0.0f;
    int micIndexTarget = 1;
    int micIndex = 1;
    int micIndexPrevious = 1;
    float micFade = 1.0f;
    juce::Image micNoise;
    juce::Image micFadeMask;
    float fastPeakDb = -100.0f;
    float slowPeakDb = -100.0f;
    double lastHitTime = -100.0;
    double lastBigHitTime = -100.0;
    double lastClangTime = -100.0;
    bool alternateSide = false;
    float timeSinceHit = 1.0f;
    bool stickLeft = false;
    int stickFrame = 0;
    float recoil = 0.0f;
    float recoilShown = 0.0f;
    float hitStrength = 0.0f;
    float recoilTime = 1.0f;
    bool winceShown = false;
    double winceUntil = -1.0;
    float sprayProgress = 1.0f;
    float sprayShown = 1.0f;
    float ropeSwing = 0.0f;
    float ropeSwingShown = 0.0f;
    double ropeClock = 0.0;
    double ropeClockShown = 0.0;
    float crowdLevel = 0.0f;
    float crowdShown = 0.0f;
    juce::Image crowdNoise;
    juce::Image crowdFadeMask;
    juce::Image rowScratch; // rows of a layer drawn by drawShiftedRows
    std::map<const juce::ImagePixelData*, std::pair<juce::Image, PaintedRuns>> layerRuns; // the picture kept with its runs
    juce::Image crowdDrawn; // the crowd through its mask, in component pixels over crowdDrawnArea
    PaintedRuns crowdDrawnRuns;
    juce::Rectangle<int> crowdDrawnArea;
    juce::Image crowdDrawnMask;   // the mask it was drawn through
    juce::Image crowdDrawnSource; // the picture it was drawn from
    float flicker = 1.0f;
    float flickerShown = 1.0f;
    double nextFlickerTime = 0.0;
    bool evenTick = false;
    float lampLevel = 0.0f;
    float lampShown = 0.0f;
    float raysScale = 1.0f;
    float raysScaleShown = 1.0f;
    float clangLevel = 0.0f;
    float clangShown = 0.0f;
    double nextBlinkTime = 3.0;
    double blinkUntil = -1.0;
    bool blinkShown = false;
    juce::Random random { 0x566F726E }; // "Vorn"
    double lastTickMs = 0.0;            // 0: no tick yet
    Timed frameTimer;

private:
    bool hasSceneArt() const;
    void setUpSceneDial();
    void stepFrame (float dt);
    void animateScene (float dt);
    double expectedBlockSpacing() const;
    void updatePlainLed (float dt);
    void paintPlainFace (juce::Graphics& g);

    // Whether all 21 scene layers and the panel have pictures; the art never
    // changes while the editor lives, so it is looked up once.
    static bool sceneArtIn (const kd::ArtSet& artSet);
    const bool sceneArtPresent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornEditor)
};
