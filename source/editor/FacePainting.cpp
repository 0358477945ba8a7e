#include "PluginEditor.h"

#include <cmath>

namespace
{
constexpr int noiseSize = 140;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

float smoothstep (float t) { return (3.0f - 2.0f * t) * t * t; }
float frac (float v) { return v - std::floor (v); }
} // namespace

// Three octaves of value noise from the animation's own random sequence, so
// the dissolve pattern is the same in every editor.
void BrandleEditor::makeDissolveNoise()
{
    const int cells[3] = { 7, 14, 28 };
    const float weights[3] = { 1.0f, 0.5f, 0.25f };
    std::vector<float> grids[3];
    for (int o = 0; o < 3; ++o)
    {
        grids[o].resize ((size_t) ((cells[o] + 1) * (cells[o] + 1)));
        for (auto& v : grids[o])
            v = rng.nextFloat();
    }

    std::vector<float> field ((size_t) (noiseSize * noiseSize), 0.0f);
    float lo = 1.0e9f, hi = -1.0e9f;
    for (int y = 0; y < noiseSize; ++y)
        for (int x = 0; x < noiseSize; ++x)
        {
            float n = 0.0f;
            for (int o = 0; o < 3; ++o)
            {
                const int c = cells[o], stride = c + 1;
                const float fy = (float) (c * y) / noiseSize, fx = (float) (c * x) / noiseSize;
                const int iy = (int) fy, ix = (int) fx;
                const float sy = smoothstep (fy - (float) iy), sx = smoothstep (fx - (float) ix);
                const auto& gr = grids[o];
                const float top = gr[(size_t) (iy * stride + ix)] * (1.0f - sx) + gr[(size_t) (iy * stride + ix + 1)] * sx;
                const float bottom = gr[(size_t) ((iy + 1) * stride + ix)] * (1.0f - sx) + gr[(size_t) ((iy + 1) * stride + ix + 1)] * sx;
                n += weights[o] * (top * (1.0f - sy) + bottom * sy);
            }
            field[(size_t) (y * noiseSize + x)] = n;
            lo = std::min (lo, n);
            hi = std::max (hi, n);
        }

    juce::Image::BitmapData data (noiseImage, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < noiseSize; ++y)
        for (int x = 0; x < noiseSize; ++x)
            *data.getPixelPointer (x, y) = (juce::uint8) juce::roundToInt ((field[(size_t) (y * noiseSize + x)] - lo) * 255.0f
                                                                            / std::max (hi - lo, 0.000001f));
}

BrandleEditor::MouthBlend BrandleEditor::mouthBlend (float pos, int frames) noexcept
{
    const float f = (float) (frames - 1) * std::min (1.0f, pos);
    const int k = juce::jlimit (0, frames - 1, (int) std::floor (f));
    return { k, (f - (float) k > 0.0f && k + 1 < frames) ? f - (float) k : 0.0f };
}

juce::uint8 BrandleEditor::dissolveMask (float progress, juce::uint8 noise) noexcept
{
    return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((progress * 1.1f * 255.0f - (float) noise) * 10.0f));
}

void BrandleEditor::paint (juce::Graphics& g)
{
    if (! hasFace())
    {
        kv::EditorBase::paint (g);
        return;
    }
    g.fillAll (kv::colours::background);
    paintFace (g);
}

void BrandleEditor::paintPage (juce::Graphics& g, int pageIndex, float pixelScale)
{
    const auto* drawing = pageIndex == 0 ? layer ("panel") : layer ("page", pageIndex);
    if (drawing != nullptr)
        drawing->draw (g, toScreen ({ 0.0f, 0.0f, 560.0f, 560.0f }), pixelScale, juce::RectanglePlacement::stretchToFit);
}

void BrandleEditor::drawAt (juce::Graphics& g, const kv::ArtImage* image, juce::Rectangle<float> r, float opacity,
                            float pixelScale) const
{
    if (image == nullptr || ! (opacity > 0.0f) || r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (std::min (opacity, 1.0f));
    image->draw (g, toScreen (r), pixelScale, juce::RectanglePlacement::stretchToFit);
}

// Draws a layer at its rect, moved by a transform on the screen. The software
// renderer is very slow when a picture's outline is turned or sheared by a tiny
// amount, so the picture is filled over its axis-aligned bounds instead, from a
// copy with a transparent margin wide enough that the fill's tiling never shows.
void BrandleEditor::drawTurned (juce::Graphics& g, const kv::ArtImage* image, juce::Rectangle<float> r,
                                const juce::AffineTransform& turn, float pixelScale)
{
    if (image == nullptr || r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;
    const auto& picture = image->forScale (pixelScale);
    const auto target = toScreen (r);
    if (! picture.isValid() || target.isEmpty())
        return;

    constexpr int margin = 8;
    auto& copy = paddedPictures[image];
    if (copy.source != picture)
    {
        copy.source = picture;
        copy.padded = juce::Image (juce::Image::ARGB, picture.getWidth() + 2 * margin, picture.getHeight() + 2 * margin, true);
        juce::Graphics pg (copy.padded);
        pg.drawImageAt (picture, margin, margin);
    }
    const auto place = juce::AffineTransform::translation ((float) -margin, (float) -margin)
                           .scaled (target.getWidth() / (float) picture.getWidth(), target.getHeight() / (float) picture.getHeight())
                           .translated (target.getX(), target.getY())
                           .followedBy (turn);
    juce::Graphics::ScopedSaveState state (g);
    g.setFillType (juce::FillType (copy.padded, place));
    g.fillRect (copy.padded.getBounds().toFloat().transformedBy (place).getSmallestIntegerContainer());
}

void BrandleEditor::paintDissolve (juce::Graphics& g, float ps)
{
    paintPage (g, priorPage, ps);
    {
        const juce::Image::BitmapData noise (noiseImage, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData mask (maskImage, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < noiseSize; ++y)
            for (int x = 0; x < noiseSize; ++x)
                *mask.getPixelPointer (x, y) = dissolveMask (dissolve, *noise.getPixelPointer (x, y));
    }
    juce::Graphics::ScopedSaveState state (g);
    const auto a = getDesignArea();
    g.reduceClipRegion (maskImage, juce::AffineTransform::scale (560.0f * getUiScale() / noiseSize).translated ((float) a.getX(), (float) a.getY()));
    paintPage (g, shownPage, ps);
}

void BrandleEditor::paintFace (juce::Graphics& g)
{
    const float s = getUiScale(), ps = skin.pixelScale (g);
    const float d = drive01();
    const int p = shownPage;
    const juce::String P (zr::circuits[p].name);
    const auto at = [&] (const juce::String& name, float opacity) { drawAt (g, layer (name), rect (name), opacity, ps); };

    // The drawing, or the dissolve from the previous one.
    if (dissolve < 1.0f && priorPage != shownPage)
        paintDissolve (g, ps);
    else
        paintPage (g, p, ps);

    // Rare's warm-up.
    if (warmth > 0.0f)
        at ("warmRare", 0.85f * warmth);

    // Coals.
    const float amp = (0.45f + 0.55f * d) * 0.85f * slowLevel;
    const char* const groups[3] = { "A", "B", "C" };
    for (int i = 0; i < 3; ++i)
    {
        const float slow = 0.5f + 0.5f * wobble (1.6f * animTime, 3.7f * (float) i);
        const float fast = 0.7f + 0.3f * wobble (9.0f * animTime, 1.0f + 2.3f * (float) i);
        at (juce::String ("coals") + groups[i] + P, slow * fast * amp + 0.6f * warmth);
    }

    // Embers.
    paintEmbers (g);

    // Glisten.
    if (slowLevel > 0.0f)
    {
        const float gAmp = (0.3f + 0.5f * d) * slowLevel;
        const float offsets[3] = { 1.0f, 6.1f, 11.2f };
        for (int i = 0; i < 3; ++i)
            at (juce::String ("glisten") + groups[i] + P, (0.3f + 0.7f * std::max (0.0f, wobble (11.0f * animTime, offsets[i]))) * gAmp);
    }

    // The indicator coal.
    if (glow > 0.0f)
    {
        const float q = 0.5f + 0.5f * std::sin (twoPi * (1.5f + 5.0f * glow) * animTime);
        const auto r = rect ("indicator" + P);
        const float k = 1.0f + 0.07f * glow * q;
        const auto scaled = r.withSizeKeepingCentre (r.getWidth() * k, r.getHeight() * k);
        if (scaled.getWidth() > 0.0f && scaled.getHeight() > 0.0f)
            drawAt (g, layer ("indicator", p), scaled, (0.7f + 0.3f * q) * glow, ps);
    }

    // Cable, transformer and valve, shaking with drive and level.
    const float shakeAmp = 2.5f * d * std::sqrt (d) * slowLevel;
    const float dx = shakeAmp * wobble (41.0f * animTime, 11.3f), dy = 0.5f * shakeAmp * wobble (37.0f * animTime, 5.9f);
    if (shakeAmp > 0.05f)
    {
        at ("behind" + P, 1.0f);
        if (const auto* cable = layer ("cable", p))
        {
            const auto root = screenPoint (rect ("cableRoot" + P).getPosition()), far = screenPoint (rect ("cableFar" + P).getPosition());
            const auto e0 = root - far;
            if (std::hypot (e0.x, e0.y) > 1.0f)
            {
                const auto e1 = e0 + juce::Point<float> (s * dx, s * dy);
                const auto turn = juce::AffineTransform::translation (-far.x, -far.y)
                                      .rotated (std::atan2 (e1.y, e1.x) - std::atan2 (e0.y, e0.x))
                                      .scaled (std::hypot (e1.x, e1.y) / std::hypot (e0.x, e0.y))
                                      .translated (far.x, far.y);
                drawTurned (g, cable, rect ("cable" + P), turn, ps);
            }
        }
    }
    {
        juce::Graphics::ScopedSaveState state (g);
        if (shakeAmp > 0.05f)
        {
            g.addTransform (juce::AffineTransform::translation (s * dx, s * dy));
            at ("transformer" + P, 1.0f);
        }
        at ("valveDim" + P, std::max (0.85f * gridDip, 0.55f * hitFlash * slowLevel));
        at ("valveHot" + P, 0.9f * slowLevel * (1.0f - 0.8f * hitFlash) * (1.0f - 0.7f * gridDip));
    }

    // The mouth, between neighbouring frames.
    if (mouthPos > 0.0f && mouthFrames > 0)
    {
        const auto blend = mouthBlend (mouthPos, mouthFrames);
        const auto mouthRect = rect ("mouth" + P);
        const auto frame = [&] (int index, float a) {
            drawAt (g, layer ("mouth" + P + juce::String (index)), mouthRect, a, ps);
            if (warms (p) && warmth > 0.0f)
                drawAt (g, layer ("mouthWarm" + juce::String (index)), mouthRect, a * 0.85f * warmth, ps);
        };
        frame (blend.frame, 1.0f);
        if (blend.nextOpacity > 0.0f)
            frame (blend.frame + 1, blend.nextOpacity);
    }

    // Eyes, with the pupils following the gaze.
    if (gazeWeight > 0.0f || hitPulse > 0.0f)
    {
        const float squash = 1.0f - 0.3f * faceTraits[p].liveliness * hitPulse;
        for (int e = 0; e < 2; ++e)
        {
            const auto* eye = layer ("eye" + P + juce::String (e));
            const auto* pupil = layer ("pupil" + P + juce::String (e));
            if (eye == nullptr || pupil == nullptr)
                continue;
            const auto eyeRect = rect ("eye" + P + juce::String (e));
            const auto white = skin.manifest.hasRect ("eyeWhite" + P + juce::String (e)) ? rect ("eyeWhite" + P + juce::String (e)) : eyeRect;
            const auto pr = rect ("pupil" + P + juce::String (e));
            drawAt (g, eye, eyeRect, 1.0f, ps);

            juce::Graphics::ScopedSaveState state (g);
            const auto& bitmap = eye->forScale (ps);
            if (bitmap.isValid())
            {
                const auto screen = toScreen (eyeRect);
                g.reduceClipRegion (bitmap, juce::AffineTransform::scale (screen.getWidth() / (float) bitmap.getWidth(),
                                                                          screen.getHeight() / (float) bitmap.getHeight())
                                                .translated (screen.getX(), screen.getY()));
            }
            const juce::Point<float> range (std::max (white.getWidth() / 2.0f - 0.75f * pr.getWidth() / 2.0f, 0.0f),
                                            std::max (white.getHeight() / 2.0f - 0.6f * pr.getWidth() / 2.0f, 0.0f));
            const auto targetCentre = white.getCentre() + juce::Point<float> (range.x * gaze.x, range.y * gaze.y);
            const auto rest = pr.getCentre();
            const auto centre = rest + (targetCentre - rest) * gazeWeight;
            drawAt (g, pupil, juce::Rectangle<float> (pr.getWidth() * squash, pr.getHeight() * squash).withCentre (centre), 1.0f, ps);
        }
    }

    // The speaker: cone, grille flaps, and Well's flames.
    if (slowLevel > 0.0f)
    {
        {
            const float k = 1.0f + (0.75f + 0.25f * wobble (7.0f * animTime, 9.1f)) * (0.03f + 0.09f * d) * fastLevel;
            const float shake = 1.5f * s * d * d * fastLevel;
            const auto c = screenPoint (rect ("coneCentre" + P).getPosition());
            drawTurned (g, layer ("cone", p), rect ("cone" + P),
                        juce::AffineTransform::scale (k, k, c.x, c.y)
                            .translated (shake * wobble (33.0f * animTime, 2.7f), shake * wobble (29.0f * animTime, 8.2f)),
                        ps);
        }
        const float speed = 7.0f * d + 9.0f, flapAmp = 0.13f * d + 0.07f;
        for (int k = 0; k < 6; ++k)
        {
            const auto name = "flap" + P + juce::String (k);
            if (layer (name) == nullptr)
                continue;
            const float a = wobble (speed * animTime, 1.9f * (float) k) * slowLevel * flapAmp;
            const auto pivot = screenPoint (rect ("flapPivot" + P + juce::String (k)).getPosition());
            drawTurned (g, layer (name), rect (name), juce::AffineTransform::rotation (a, pivot.x, pivot.y), ps);
        }
        if (faceTraits[p].burns)
            for (int f = 0; f < 3; ++f)
            {
                const auto name = "flameWell" + juce::String (f);
                if (layer (name) == nullptr)
                    break;
                const auto b = screenPoint (rect ("flameBaseWell" + juce::String (f)).getPosition());
                const float shear = 0.12f * slowLevel * wobble (3.5f * animTime, (float) f + 4.0f);
                const float stretch = 1.0f + (0.22f + 0.1f * wobble (6.0f * animTime, 2.3f * (float) f)) * slowLevel;
                drawTurned (g, layer (name), rect (name),
                            juce::AffineTransform::translation (-b.x, -b.y)
                                .followedBy (juce::AffineTransform (1.0f, shear, 0.0f, 0.0f, stretch, 0.0f))
                                .translated (b.x, b.y),
                            ps);
            }
    }

    // Drops hanging under the steak.
    if (faceTraits[p].drips && slowLevel > 0.0f && dripCount[(size_t) p] > 0)
    {
        const float dAmp = (0.08f + 0.2f * d) * slowLevel;
        for (int j = 0; j < dripCount[(size_t) p]; ++j)
        {
            const auto name = "drip" + P + juce::String (j);
            const auto* drop = layer (name);
            if (drop == nullptr)
                continue;
            const auto b = rect (name);
            const float swell = 1.0f + (0.6f + 0.4f * wobble (1.7f * animTime, 0.7f + 2.9f * (float) j)) * dAmp;
            at ("dripBehind" + P + juce::String (j), 1.0f);
            const float h = std::max (b.getHeight() * swell, 0.0f);
            drawAt (g, drop, { b.getX(), b.getY(), b.getWidth(), h }, 1.0f, ps);
            const float ph = frac (animTime / 2.3f + 0.37f * (float) j);
            if (ph < 0.45f)
            {
                const float u = ph / 0.45f;
                const auto c = screenPoint ({ b.getX() + 0.38f * b.getWidth(), b.getY() + h * (0.25f + 0.6f * u) });
                g.setColour (juce::Colour ((juce::uint8) 255, (juce::uint8) 250, (juce::uint8) 225,
                                           std::sin (juce::MathConstants<float>::pi * u) * 0.85f * slowLevel));
                g.fillEllipse (juce::Rectangle<float> (1.26f * s, 1.98f * s).withCentre (c));
            }
        }
    }

    // Falling drops.
    paintFallingDrops (g, ps);

    // Smoke.
    if (faceTraits[p].smokes)
        for (int k = 0;; ++k)
        {
            const auto name = "smoke" + P + juce::String (k);
            const auto* puff = layer (name);
            if (puff == nullptr)
                break;
            const auto b = rect (name);
            if (smokeAmount < 1.0f)
                drawAt (g, puff, b, 1.0f - smokeAmount, ps);
            if (smokeAmount > 0.0f)
                for (int i = 0; i < 3; ++i)
                {
                    const float ph = frac ((float) i / 3.0f + smokePhase + 0.37f * (float) k);
                    const float alpha = (1.0f - ph) * std::min (ph / 0.2f, 1.0f);
                    const float grow = 1.0f + 0.35f * ph;
                    const float sway = std::sin (2.6f * juce::MathConstants<float>::pi * ph + 2.0f * (float) k);
                    const auto r = juce::Rectangle<float> (b.getWidth() * grow, b.getHeight() * grow)
                                       .withCentre (b.getCentre())
                                       .translated (3.5f * sway, -40.0f * ph);
                    drawAt (g, puff, r, 1.2f * smokeAmount * alpha, ps);
                }
        }

    // Rings, droplets and sparks, above everything.
    paintRings (g);
    paintDroplets (g);
    paintSparks (g, ps);
}
