/*
 * Draws the face's short-lived particles for one frame: embers, falling drops, rings, droplets and
 * sparks. Each paint method walks its own container, skips entries that are not alive, and turns
 * age over life into a fraction t that sets opacity, size or colour, so life must not be zero for
 * a live entry. The particles are only read here, not moved or aged. fallingDrop and ringDiameter
 * hold the curves for drops and rings, apart from any drawing.
 */
#include "PluginEditor.h"

#include <cmath>

namespace
{
juce::Rectangle<float> circle (juce::Point<float> centre, float diameter)
{
    return juce::Rectangle<float> (diameter, diameter).withCentre (centre);
}
} // namespace

juce::Rectangle<float> BrandleEditor::fallingDrop (juce::Rectangle<float> b, float t, float size, float& alpha) noexcept
{
    // Hanging and stretching for the first 35 % of its life, then an accelerating fall.
    const float stretch = t < 0.35f ? 1.0f + 0.45f * t / 0.35f : 1.2f;
    // The fall's own clock, 0 while the drop hangs. At t = 0.675 it is 0.5: the drop is at three
    // quarters of its size, 58 * 0.25 = 14.5 times size further down, and still opaque, because
    // fading starts at 0.8.
    const float u = t < 0.35f ? 0.0f : (t - 0.35f) / 0.65f;
    alpha = u < 0.8f ? 1.0f : 1.0f - (u - 0.8f) / 0.2f;
    // Only the height grows, so the top edge stays put while the drop hangs.
    const juce::Rectangle<float> full (b.getX(), b.getY(), b.getWidth(), b.getHeight() * stretch);
    const float shrink = 1.0f - 0.5f * u;
    return full.withSizeKeepingCentre (full.getWidth() * shrink, full.getHeight() * shrink).translated (0.0f, 58.0f * u * u * size);
}

// For the first 60 % of its life the ring is a filled disc growing from 0.3 to 1 times 2R; after
// that it is an outline that grows on to 2.3 times 2R and fades out. Both branches meet at 2R, so
// the size does not jump at the change.
float BrandleEditor::ringDiameter (float t, float R, float& alpha, bool& filled) noexcept
{
    filled = t < 0.6f;
    if (filled)
    {
        alpha = 0.85f;
        return 2.0f * R * (0.3f + 0.7f * t / 0.6f);
    }
    const float v = (t - 0.6f) / 0.4f;
    alpha = juce::jlimit (0.0f, 1.0f, 0.8f * (1.0f - v));
    return 2.0f * R * (1.0f + 1.3f * v);
}

void BrandleEditor::paintEmbers (juce::Graphics& g)
{
    const float s = getUiScale();
    for (const auto& q : embers)
    {
        if (! q.alive || q.age <= 0.0f)
            continue;
        const float t = q.age / q.life;
        // The half sine over t is zero at birth and death; the flicker on top stays between 0.2
        // and 1. The angle is used as a phase, so embers of the same age can flicker differently.
        const float flick = 0.6f + 0.4f * std::sin (23.0f * q.age + q.angle), alpha = std::sin (juce::MathConstants<float>::pi * t) * flick;
        const auto colour = juce::Colour (255, 200, 90).interpolatedWith (juce::Colour (220, 60, 20), t);
        const float wob = std::sin (4.0f * q.age + q.angle);
        const auto centre = screenPoint ({ q.x + 2.0f * wob, q.y });
        const float r = 1.1f * q.size * s;
        juce::Graphics::ScopedSaveState state (g);
        g.setColour (colour.withAlpha (juce::jlimit (0.0f, 1.0f, 0.25f * alpha)));
        g.fillEllipse (circle (centre, 5.0f * r));
        g.setColour (colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)));
        g.fillEllipse (circle (centre, 2.0f * r));
    }
}

void BrandleEditor::paintFallingDrops (juce::Graphics& g, float ps)
{
    const juce::String P (zr::circuits[shownPage].name);
    for (const auto& q : drips)
    {
        if (! q.alive)
            continue;
        // The same name finds both the image and its resting place, for example "dripRare0" for
        // frame 0 of a circuit named Rare.
        const auto name = "drip" + P + juce::String (q.frame);
        const auto* image = layer (name);
        if (image == nullptr)
            continue;
        float alpha = 0.0f;
        const auto drawn = fallingDrop (rect (name), q.age / q.life, q.size, alpha);
        if (alpha > 0.0f && drawn.getWidth() > 0.0f && drawn.getHeight() > 0.0f)
            drawAt (g, image, drawn, std::min (alpha, 1.0f), ps);
    }
}

void BrandleEditor::paintRings (juce::Graphics& g)
{
    const float s = getUiScale();
    const juce::Colour colour (255, 238, 190);
    for (const auto& q : rings)
    {
        if (! q.alive)
            continue;
        float alpha = 0.0f;
        bool filled = false;
        const float diameter = ringDiameter (q.age / q.life, 3.0f * q.size * s, alpha, filled);
        const auto centre = screenPoint ({ q.x, q.y });
        g.setColour (colour.withAlpha (alpha));
        if (filled)
            g.fillEllipse (circle (centre, diameter));
        else
            g.drawEllipse (circle (centre, diameter), 0.6f * s);
    }
}

void BrandleEditor::paintDroplets (juce::Graphics& g)
{
    const float s = getUiScale();
    const juce::Colour colour (255, 230, 160);
    for (const auto& q : droplets)
    {
        if (! q.alive || q.age <= 0.0f)
            continue;
        const float t = q.age / q.life;
        // The square root keeps a droplet bright for longer: at t = 0.75 it still has an opacity
        // of 0.45. The inner maximum keeps the root off negative numbers once age passes life.
        g.setColour (colour.withAlpha (juce::jlimit (0.0f, 1.0f, 0.9f * std::sqrt (std::max (0.0f, 1.0f - t)))));
        g.fillEllipse (circle (screenPoint ({ q.x, q.y }), 2.0f * 0.9f * q.size * s));
    }
}

void BrandleEditor::paintSparks (juce::Graphics& g, float ps)
{
    const float s = getUiScale();
    for (const auto& q : sparks)
    {
        if (! q.alive)
            continue;
        const auto name = "spark" + juce::String (q.frame);
        const auto* image = layer (name);
        const auto r = rect (name);
        if (image == nullptr || r.isEmpty())
            continue;
        const float t = q.age / q.life;
        const auto c = screenPoint ({ q.x, q.y });
        // Opacity and rotation stay on the graphics context, so each spark restores it; otherwise
        // the next one would inherit this turn.
        juce::Graphics::ScopedSaveState state (g);
        // Full opacity up to half the life, then a straight fade: 0.5 at t = 0.75.
        g.setOpacity (juce::jlimit (0.0f, 1.0f, 2.0f * (1.0f - t)));
        g.addTransform (juce::AffineTransform::rotation (q.angle, c.x, c.y));
        image->draw (g, juce::Rectangle<float> (r.getWidth() * q.size * s, r.getHeight() * q.size * s).withCentre (c), ps,
                     juce::RectanglePlacement::stretchToFit);
    }
}
