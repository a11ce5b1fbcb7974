#pragma once

#include <juce_graphics/juce_graphics.h>

#include "PaintedRuns.h"

#include <array>
#include <atomic>

// The scene's pure helpers: which microphone picture a control value shows, the
// easing of levels, the dissolve masks and the layer names.

// The control values at which the microphone pictures "mic0" ... "mic100" are drawn.
inline constexpr std::array<float, 6> micBreakpoints { 0.0f, 30.0f, 50.0f, 65.0f, 80.0f, 100.0f };

// The stick's pictures, indexed by the editor's stick frame.
inline constexpr std::array<const char*, 5> stickFrameNames { "stickGuard", "stickRMid", "stickR", "stickLMid", "stickL" };

// The microphone picture (0..5) for control value v, given the picture shown now: the
// nearest breakpoint, but a midpoint must be passed by 1.5 before the picture changes.
int micFrameForValue (float v, int current);

// A value, or 0 when it is a NaN or an infinity.
float finiteOrZero (float v);

// Takes a meter value the audio thread raises (exchanging it for 0); a NaN or an
// infinity that reached it is taken as 0, so that no envelope sticks at it.
float takeFiniteMeter (std::atomic<float>& meter);

// One step of an exponential approach to target with time constant tau; lands exactly
// on the target once within 0.001 of it.
float approach (float current, float target, float dt, float tau);

// Brightness 0..1 for a gain reduction in dB.
float glowFromReduction (float dB);

// The Hermite step from 0 at edge0 to 1 at edge1.
float smoothStep (float edge0, float edge1, float x);

// The spray's opacity at run progress p: in over the first tenth, out smoothly after the half.
float sprayAlpha (float p);

// The vertical shake of the front ropes after time seconds at an amplitude.
juce::AffineTransform ropesTransform (double time, float amplitude);

// A single-channel image of fractal value noise flattened to an even spread over
// 0..255, so that a rising threshold reveals its pixels in a cloudy order.
void makeDissolveMask (juce::Image& out, int width, int height, int seed, int cells, int octaves);

// Writes into alpha (same size as noise) the pixels of noise revealed at progress p:
// all 0 at p = 0, all 255 at p = 1, each pixel fading in over about 0.14 of the run.
void renderDissolveAlpha (const juce::Image& noise, juce::Image& alpha, float p);

// Draws an ARGB picture whose transform to the context's pixels is one the renderer
// copies to whole pixels (a translation, rounded when it is off them by less than an
// eighth of a pixel), copying only the bands of runs, the picture's painted parts: the
// same pixels (faded, within one level: the renderer weights the first pixel of each run
// it copies a level higher than the rest). For any other transform or context it draws
// nothing and returns false.
bool drawPaintedRuns (juce::Graphics& g, const juce::Image& picture, const PaintedRuns& runs, const juce::AffineTransform& toContext);

// Copies an ARGB picture into an ARGB target whose top left lies at origin (context
// pixels) where drawPaintedRuns would place it: what drawing it on clear pixels leaves
// there. For any other transform it copies nothing and returns false.
bool copyToWholePixels (juce::Image& target, juce::Point<int> origin, const juce::Image& picture, const juce::AffineTransform& toContext);

// Draws an ARGB picture with a clear margin whose transform to the context's pixels
// keeps one pixel per pixel and moves rows only sideways (a horizontal shear with a
// whole-pixel vertical offset) or is a translation by a fraction of a pixel upwards or
// downwards: each row is a shifted copy blending two neighbouring pixels as the
// renderer's bilinear resampling does, at a fraction of its cost, made and drawn only
// where the picture's painted runs reach. For any other transform it draws nothing and
// returns false. scratch is kept between calls.
bool drawShiftedRows (juce::Graphics& g, const juce::Image& picture, const PaintedRuns& runs, const juce::AffineTransform& toContext,
                      juce::Image& scratch);

// Reduces the clip to a single-channel mask stretched by maskToContext onto a rectangle
// of whole context pixels, resampled bilinearly as the renderer does (within one level)
// and applied unscaled, at a fraction of the cost. For any other mask, transform or
// context it leaves the clip as it is and returns false.
bool clipToStretchedMask (juce::Graphics& g, const juce::Image& mask, const juce::AffineTransform& maskToContext);

// Multiplies an ARGB picture whose top left lies at origin (context pixels) by a
// single-channel mask stretched by maskToContext onto a rectangle of whole pixels, as
// drawing it on clear pixels through clipToStretchedMask would leave it (within one
// level); clear outside the mask. For any other mask or transform it leaves the picture
// as it is and returns false.
bool multiplyByStretchedMask (juce::Image& picture, juce::Point<int> origin, const juce::Image& mask,
                              const juce::AffineTransform& maskToContext);

// "mic0" ... "mic100" for picture index 0..5.
juce::String micFrameName (int index);

// The stick picture's name; the index is clamped into 0..4.
juce::String stickFrameName (int index);
