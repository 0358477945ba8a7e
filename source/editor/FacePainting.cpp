/*
 * Paints the animated face from the state that the animation's tick leaves behind, such as
 * slowLevel, warmth, gaze and the particle pools. paint fills the margins and hands over to
 * paintFace, which gathers the values shared by one repaint in a Brush and lays the page drawing
 * and its moving layers over each other. Layers and their rects are looked up by a part name
 * joined with the circuit's name and often a number, in design pixels that are converted to the
 * screen late. Upright pictures go through drawAt, turned or sheared ones through drawTurned.
 * makeDissolveNoise has to fill the noise before a page change can dissolve.
 */
#include "PluginEditor.h"

#include <cmath>

namespace
{
// Both noiseImage and maskImage are accessed over this many pixels each way, one byte per pixel,
// so they must be single-channel images of at least this size.
constexpr int noiseSize = 140;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

constexpr float designSize = 560.0f;
constexpr int numCoalGroups = 3;
constexpr const char* coalGroups[numCoalGroups] = { "A", "B", "C" };
// Phase offsets for wobble, far enough apart that the three groups do not shine in step.
constexpr float glistenOffsets[numCoalGroups] = { 1.0f, 6.1f, 11.2f };
constexpr float warmthOpacity = 0.85f;
constexpr float coalsAtRest = 0.45f, coalsWithDrive = 0.55f, coalsOpacity = 0.85f, coalsWarmth = 0.6f;
constexpr float glistenAtRest = 0.3f, glistenWithDrive = 0.5f;
constexpr float indicatorSwell = 0.07f;
constexpr float shakeReach = 2.5f, shakeThreshold = 0.05f; // design pixels at full drive and level
constexpr float coneSwellAtRest = 0.03f, coneSwellWithDrive = 0.09f, coneShake = 1.5f;
constexpr int maxFlaps = 6, maxFlames = 3, smokeTrails = 3;
constexpr float flapSpeedAtRest = 9.0f, flapSpeedWithDrive = 7.0f, flapSwingAtRest = 0.07f, flapSwingWithDrive = 0.13f;
constexpr float dropSwellAtRest = 0.08f, dropSwellWithDrive = 0.2f, glintCycleSeconds = 2.3f, glintShare = 0.45f;
constexpr float smokeGrowth = 0.35f, smokeRise = 40.0f, smokeSway = 3.5f, smokeFadeIn = 0.2f, smokeOpacity = 1.2f;

// Eases 0 to 1 with no slope at either end, so neighbouring noise cells join without a crease;
// 0.25 becomes 2.5 * 0.0625, about 0.16.
float smoothstep (float t) { return (3.0f - 2.0f * t) * t * t; }
// Rounding down rather than towards zero keeps the result from 0 up to 1 for negative values too:
// -0.25 gives 0.75.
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
        // One more point than cells each way, because the interpolation below reads the next
        // column and row. With 7 cells, pixel 139 falls at 6.95 and reads points 6 and 7, the last
        // one.
        grids[o].resize ((size_t) ((cells[o] + 1) * (cells[o] + 1)));
        // The particles draw from the same rng, so the pattern stays the same only if this runs at
        // the same place in the sequence, before any particle is thrown.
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

    // Stretches the field so that its lowest value becomes 0 and its highest 255, the range
    // dissolveMask works against. The small floor under the divisor avoids dividing by zero if the
    // field is flat.
    juce::Image::BitmapData data (noiseImage, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < noiseSize; ++y)
        for (int x = 0; x < noiseSize; ++x)
            *data.getPixelPointer (x, y) = (juce::uint8) juce::roundToInt ((field[(size_t) (y * noiseSize + x)] - lo) * 255.0f
                                                                            / std::max (hi - lo, 0.000001f));
}

// Spreads the position over the gaps between frames: with 5 frames, 0.6 lands at 2.4, so frame 2
// is shown with frame 3 over it at 0.4. The spring can overshoot, so positions above 1 stay on the
// last frame and negative ones on the first, both without a neighbour. There must be at least one
// frame, which paintMouth checks.
BrandleEditor::MouthBlend BrandleEditor::mouthBlend (float pos, int frames) noexcept
{
    const float f = (float) (frames - 1) * std::min (1.0f, pos);
    const int k = juce::jlimit (0, frames - 1, (int) std::floor (f));
    return { k, (f - (float) k > 0.0f && k + 1 < frames) ? f - (float) k : 0.0f };
}

// A pixel opens once progress passes its noise value. At half way the threshold is 140.25, so
// noise 100 is fully open and noise 150 still closed; the factor 10 leaves a soft edge about 25
// noise levels wide. The factor 1.1 lets the end reach 280.5, enough to open even noise 255
// completely.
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
    // Filled first because paintMargins may return without drawing, and the page drawing may be
    // absent or partly transparent.
    g.fillAll (kv::colours::background);
    paintMargins (g);
    paintFace (g);
}

// Beside (or above and below) the square face the window shows the face's own
// edge drawn out to the window's edge, so the margins carry on its colours
// and its vignette without a seam.
void BrandleEditor::paintMargins (juce::Graphics& g)
{
    const auto face = getDesignArea();
    const auto* drawing = shownPage == panelPage ? layer ("panel") : layer ("page", shownPage);
    if (drawing == nullptr || face.isEmpty() || face == getLocalBounds())
        return;
    const auto& image = drawing->forScale (skin.pixelScale (g));
    if (! image.isValid())
        return;
    const int iw = image.getWidth(), ih = image.getHeight();
    const auto all = getLocalBounds();
    const auto stretch = [&] (juce::Rectangle<int> to, int sx, int sy, int sw, int sh) {
        if (! to.isEmpty())
            g.drawImage (image, to.getX(), to.getY(), to.getWidth(), to.getHeight(), sx, sy, sw, sh);
    };
    // Each strip stretches a single column or row of image pixels across its margin. With a face
    // from x 120 to 680 in a window 800 wide, column 0 fills the left 120 pixels and the last
    // column the right 120. A side without a margin gives an empty rectangle, which stretch skips.
    stretch (all.withRight (face.getX()).withTop (face.getY()).withBottom (face.getBottom()), 0, 0, 1, ih);
    stretch (all.withLeft (face.getRight()).withTop (face.getY()).withBottom (face.getBottom()), iw - 1, 0, 1, ih);
    stretch (all.withBottom (face.getY()).withLeft (face.getX()).withRight (face.getRight()), 0, 0, iw, 1);
    stretch (all.withTop (face.getBottom()).withLeft (face.getX()).withRight (face.getRight()), 0, ih - 1, iw, 1);
}

// The panel page has one drawing of its own, the others are found by index. A page without a
// drawing paints nothing, leaving whatever lies beneath.
void BrandleEditor::paintPage (juce::Graphics& g, int pageIndex, float pixelScale)
{
    const auto* drawing = pageIndex == panelPage ? layer ("panel") : layer ("page", pageIndex);
    if (drawing != nullptr)
        drawing->draw (g, toScreen ({ 0.0f, 0.0f, designSize, designSize }), pixelScale, juce::RectanglePlacement::stretchToFit);
}

void BrandleEditor::drawAt (juce::Graphics& g, const kv::ArtImage* image, juce::Rectangle<float> r, float opacity,
                            float pixelScale) const
{
    // Callers may pass a missing layer or an opacity that has faded to 0. The negated comparison
    // also turns away NaN, and opacities above 1, which the coals can reach, are capped below.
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
    // The padded copies are kept between repaints, keyed by the layer, since making one on every
    // frame would be costly.
    auto& copy = paddedPictures[image];
    // Compares the identity of the pixel data, not the pixels, so it is cheap. It differs on first
    // use and when forScale hands out another picture, for instance after a change of pixel scale.
    if (copy.source != picture)
    {
        copy.source = picture;
        copy.padded = juce::Image (juce::Image::ARGB, picture.getWidth() + 2 * margin, picture.getHeight() + 2 * margin, true);
        juce::Graphics pg (copy.padded);
        pg.drawImageAt (picture, margin, margin);
    }
    // Maps pixels of the padded copy to the screen, and the order matters: padded pixel (8, 8),
    // the picture's own corner, goes to the origin, is scaled, then moved to the target's corner.
    // The turn comes last because its pivot is given in screen pixels.
    const auto place = juce::AffineTransform::translation ((float) -margin, (float) -margin)
                           .scaled (target.getWidth() / (float) picture.getWidth(), target.getHeight() / (float) picture.getHeight())
                           .translated (target.getX(), target.getY())
                           .followedBy (turn);
    juce::Graphics::ScopedSaveState state (g);
    g.setFillType (juce::FillType (copy.padded, place));
    // The box reaches past the turned copy at its corners, where the fill repeats the copy from
    // the opposite side and meets the margin first. At 0.02 radians a copy 200 pixels high is
    // overshot by about 4 pixels, within the margin of 8.
    g.fillRect (copy.padded.getBounds().toFloat().transformedBy (place).getSmallestIntegerContainer());
}

void BrandleEditor::paintDissolve (juce::Graphics& g, float ps)
{
    paintPage (g, priorPage, ps);
    {
        // The inner scope ends the pixel access before the mask is used for clipping, as some
        // image types hand over written pixels only when BitmapData is destroyed.
        const juce::Image::BitmapData noise (noiseImage, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData mask (maskImage, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < noiseSize; ++y)
            for (int x = 0; x < noiseSize; ++x)
                *mask.getPixelPointer (x, y) = dissolveMask (dissolve, *noise.getPixelPointer (x, y));
    }
    // Restores the clip afterwards, or the layers painted later would be cut by the dissolve as
    // well.
    juce::Graphics::ScopedSaveState state (g);
    const auto a = getDesignArea();
    // Each mask pixel covers 560 / 140 = 4 design pixels, placed from the corner of the face
    // rather than of the window.
    g.reduceClipRegion (maskImage, juce::AffineTransform::scale (designSize * getUiScale() / noiseSize).translated ((float) a.getX(), (float) a.getY()));
    paintPage (g, shownPage, ps);
}

// The face, back to front: the drawing, then each animated layer over it.
void BrandleEditor::paintFace (juce::Graphics& g)
{
    // The drive is read now, while the envelopes date from the last tick. The page is shownPage,
    // so during a dissolve the layers above already belong to the new page and the mask mixes just
    // the two drawings.
    const Brush b { g, getUiScale(), skin.pixelScale (g), drive01(), shownPage, zr::circuits[shownPage].name };

    if (dissolve < 1.0f && priorPage != shownPage)
        paintDissolve (g, b.ps);
    else
        paintPage (g, b.page, b.ps);

    paintWarmth (b);
    paintCoals (b);
    paintEmbers (g);
    paintGlisten (b);
    paintIndicator (b);
    paintCableAndValve (b);
    paintMouth (b);
    paintEyes (b);
    paintSpeaker (b);
    paintHangingDrops (b);
    paintFallingDrops (g, b.ps);
    paintSmoke (b);
    paintRings (g);
    paintDroplets (g);
    paintSparks (g, b.ps);
}

// One name finds both the picture and its place, so the two must be named alike in the skin.
void BrandleEditor::paintLayer (const Brush& b, const juce::String& name, float opacity) const
{
    drawAt (b.g, layer (name), rect (name), opacity, b.ps);
}

// A thermal memory's warm-up.
void BrandleEditor::paintWarmth (const Brush& b)
{
    if (warmth > 0.0f)
        paintLayer (b, "warm" + b.name, warmthOpacity * warmth);
}

// The three groups of coals, flickering with the level.
void BrandleEditor::paintCoals (const Brush& b)
{
    // wobble stays within -1 and 1, so slow runs from 0 to 1 and fast from 0.4 to 1. Warmth is
    // added apart from the level, which keeps the coals lit after the sound stops, until the
    // warmth has cooled.
    const float amp = (coalsAtRest + coalsWithDrive * b.drive) * coalsOpacity * slowLevel;
    for (int i = 0; i < numCoalGroups; ++i)
    {
        const float slow = 0.5f + 0.5f * wobble (1.6f * animTime, 3.7f * (float) i);
        const float fast = 0.7f + 0.3f * wobble (9.0f * animTime, 1.0f + 2.3f * (float) i);
        paintLayer (b, juce::String ("coals") + coalGroups[i] + b.name, slow * fast * amp + coalsWarmth * warmth);
    }
}

// The steak's glisten while it cooks.
void BrandleEditor::paintGlisten (const Brush& b)
{
    if (! (slowLevel > 0.0f))
        return;
    // The negative half of the wobble is cut off, so each group rests at 0.3 of this amplitude and
    // flares up to all of it.
    const float amp = (glistenAtRest + glistenWithDrive * b.drive) * slowLevel;
    for (int i = 0; i < numCoalGroups; ++i)
        paintLayer (b, juce::String ("glisten") + coalGroups[i] + b.name,
                    (0.3f + 0.7f * std::max (0.0f, wobble (11.0f * animTime, glistenOffsets[i]))) * amp);
}

// The indicator coal pulses faster the more heat there is.
void BrandleEditor::paintIndicator (const Brush& b)
{
    if (! (glow > 0.0f))
        return;
    // At a steady glow of 0.4 this makes 1.5 + 2 = 3.5 pulses per second. animTime stands still in
    // silence, so the coal then fades without pulsing.
    const float q = 0.5f + 0.5f * std::sin (twoPi * (1.5f + 5.0f * glow) * animTime);
    const auto r = rect ("indicator" + b.name);
    const float k = 1.0f + indicatorSwell * glow * q;
    const auto scaled = r.withSizeKeepingCentre (r.getWidth() * k, r.getHeight() * k);
    if (scaled.getWidth() > 0.0f && scaled.getHeight() > 0.0f)
        drawAt (b.g, layer ("indicator", b.page), scaled, (0.7f + 0.3f * q) * glow, b.ps);
}

// Cable, transformer and valve, shaking with drive and level; the cable
// stretches from its far end to follow the shaking transformer.
void BrandleEditor::paintCableAndValve (const Brush& b)
{
    auto& g = b.g;
    const float d = b.drive;
    // Drive to the power 1.5 keeps low settings calm: half drive at full level gives about 0.88
    // design pixels, full drive 2.5. The two directions wobble at different rates, so the movement
    // does not follow a straight line.
    const float shakeAmp = shakeReach * d * std::sqrt (d) * slowLevel;
    const float dx = shakeAmp * wobble (41.0f * animTime, 11.3f), dy = 0.5f * shakeAmp * wobble (37.0f * animTime, 5.9f);
    const bool shaking = shakeAmp > shakeThreshold;
    if (shaking)
    {
        // Laid down first, so that the moved cable and transformer come over it. Below the
        // threshold none of the three is painted and the page drawing shows there.
        paintLayer (b, "behind" + b.name, 1.0f);
        if (const auto* cable = layer ("cable", b.page))
        {
            const auto root = screenPoint (rect ("cableRoot" + b.name).getPosition()), far = screenPoint (rect ("cableFar" + b.name).getPosition());
            const auto e0 = root - far;
            // Guards the division by this length below; with the two ends almost together the
            // direction would mean nothing either.
            if (std::hypot (e0.x, e0.y) > 1.0f)
            {
                const auto e1 = e0 + juce::Point<float> (b.scale * dx, b.scale * dy);
                // Keeps the far end still and carries the root along with the transformer by
                // turning and stretching. A cable of (100, 0) shaken by (0, 2) turns by about 0.02
                // radians and grows by 0.02 %.
                const auto turn = juce::AffineTransform::translation (-far.x, -far.y)
                                      .rotated (std::atan2 (e1.y, e1.x) - std::atan2 (e0.y, e0.x))
                                      .scaled (std::hypot (e1.x, e1.y) / std::hypot (e0.x, e0.y))
                                      .translated (far.x, far.y);
                drawTurned (g, cable, rect ("cable" + b.name), turn, b.ps);
            }
        }
    }
    // Holds the shift for the transformer and both valve layers, so they move as one. Without
    // shaking the valve layers are still painted, unmoved.
    juce::Graphics::ScopedSaveState state (g);
    if (shaking)
    {
        g.addTransform (juce::AffineTransform::translation (b.scale * dx, b.scale * dy));
        paintLayer (b, "transformer" + b.name, 1.0f);
    }
    // The stronger of the two causes sets the dim layer, while on the hot layer they multiply: at
    // full level a fresh hit leaves 0.9 * 0.2 = 0.18, and a fully blocked grid on top of it about
    // 0.05.
    paintLayer (b, "valveDim" + b.name, std::max (0.85f * gridDip, 0.55f * hitFlash * slowLevel));
    paintLayer (b, "valveHot" + b.name, 0.9f * slowLevel * (1.0f - 0.8f * hitFlash) * (1.0f - 0.7f * gridDip));
}

// The mouth, between neighbouring frames, warm with a thermal memory.
void BrandleEditor::paintMouth (const Brush& b)
{
    if (! (mouthPos > 0.0f && mouthFrames > 0))
        return;
    const auto blend = mouthBlend (mouthPos, mouthFrames);
    const auto mouthRect = rect ("mouth" + b.name);
    const auto frame = [&] (int index, float a) {
        // The warm picture takes the same factor a as its frame, so the two fade in together.
        drawAt (b.g, layer ("mouth" + b.name + juce::String (index)), mouthRect, a, b.ps);
        if (warms (b.page) && warmth > 0.0f)
            drawAt (b.g, layer ("mouthWarm" + juce::String (index)), mouthRect, a * warmthOpacity * warmth, b.ps);
    };
    // The lower frame stays opaque under the fading one. Fading both would let the page drawing
    // show through half way between frames.
    frame (blend.frame, 1.0f);
    if (blend.nextOpacity > 0.0f)
        frame (blend.frame + 1, blend.nextOpacity);
}

// Eyes, with the pupils following the gaze inside the whites, squashed by hits.
void BrandleEditor::paintEyes (const Brush& b)
{
    if (! (gazeWeight > 0.0f || hitPulse > 0.0f))
        return;
    auto& g = b.g;
    const float squash = 1.0f - 0.3f * liveliness[b.page] * hitPulse;
    for (int e = 0; e < 2; ++e)
    {
        const auto* eye = layer ("eye" + b.name + juce::String (e));
        const auto* pupil = layer ("pupil" + b.name + juce::String (e));
        if (eye == nullptr || pupil == nullptr)
            continue;
        const auto eyeRect = rect ("eye" + b.name + juce::String (e));
        // A skin may leave out the rect of the white; the whole eye then bounds the gaze.
        const auto white = skin.manifest.hasRect ("eyeWhite" + b.name + juce::String (e)) ? rect ("eyeWhite" + b.name + juce::String (e)) : eyeRect;
        const auto pr = rect ("pupil" + b.name + juce::String (e));
        drawAt (g, eye, eyeRect, 1.0f, b.ps);

        // Opened anew for each eye, since the clip of the first would hide the pupil of the
        // second.
        juce::Graphics::ScopedSaveState state (g);
        const auto& bitmap = eye->forScale (b.ps);
        if (bitmap.isValid())
        {
            const auto screen = toScreen (eyeRect);
            // Clips to the eye picture's own opacity, scaled to where it was just drawn, so a
            // pupil looking far aside is cut at the outline of the eye.
            g.reduceClipRegion (bitmap, juce::AffineTransform::scale (screen.getWidth() / (float) bitmap.getWidth(),
                                                                      screen.getHeight() / (float) bitmap.getHeight())
                                            .translated (screen.getX(), screen.getY()));
        }
        // How far the pupil's centre may travel each way. A white of 20 by 12 and a pupil 8 wide
        // give 10 - 3 = 7 across and 6 - 2.4 = 3.6 up and down, so the edge of the pupil can pass
        // the white by 1. A pupil too large for its white stays centred.
        const juce::Point<float> range (std::max (white.getWidth() / 2.0f - 0.75f * pr.getWidth() / 2.0f, 0.0f),
                                        std::max (white.getHeight() / 2.0f - 0.6f * pr.getWidth() / 2.0f, 0.0f));
        const auto targetCentre = white.getCentre() + juce::Point<float> (range.x * gaze.x, range.y * gaze.y);
        const auto rest = pr.getCentre();
        // A weight of 0 leaves the pupil where the skin puts it, 1 follows the gaze fully.
        const auto centre = rest + (targetCentre - rest) * gazeWeight;
        drawAt (g, pupil, juce::Rectangle<float> (pr.getWidth() * squash, pr.getHeight() * squash).withCentre (centre), 1.0f, b.ps);
    }
}

// The speaker while sound plays: the cone, the grille's flaps, and flames where the circuit burns.
void BrandleEditor::paintSpeaker (const Brush& b)
{
    if (! (slowLevel > 0.0f))
        return;
    paintCone (b);
    paintFlaps (b);
    if (hasFlames (b.page))
        paintFlames (b);
}

// The cone swells with the fast level and shakes with drive.
void BrandleEditor::paintCone (const Brush& b)
{
    const float d = b.drive;
    // The wobble keeps the swell between 0.5 and 1 of its amplitude, so the cone never shrinks
    // below its drawn size. At full drive and level it grows by at most 12 %.
    const float k = 1.0f + (0.75f + 0.25f * wobble (7.0f * animTime, 9.1f)) * (coneSwellAtRest + coneSwellWithDrive * d) * fastLevel;
    const float shake = coneShake * b.scale * d * d * fastLevel;
    const auto c = screenPoint (rect ("coneCentre" + b.name).getPosition());
    // Scaled about its centre first, then shifted, so the swelling adds no sideways movement of
    // its own. The shake grows with the square of the drive: half drive gives a quarter of it.
    drawTurned (b.g, layer ("cone", b.page), rect ("cone" + b.name),
                juce::AffineTransform::scale (k, k, c.x, c.y)
                    .translated (shake * wobble (33.0f * animTime, 2.7f), shake * wobble (29.0f * animTime, 8.2f)),
                b.ps);
}

// Each flap of the torn grille swings about its pivot.
void BrandleEditor::paintFlaps (const Brush& b)
{
    const float speed = flapSpeedWithDrive * b.drive + flapSpeedAtRest, flapAmp = flapSwingWithDrive * b.drive + flapSwingAtRest;
    for (int k = 0; k < maxFlaps; ++k)
    {
        const auto name = "flap" + b.name + juce::String (k);
        // Skips a missing number and goes on, so flaps may be numbered with gaps.
        if (layer (name) == nullptr)
            continue;
        // At full drive and level a flap swings up to 0.2 radians either way. The offset by k puts
        // each flap at its own point of the wobble.
        const float a = wobble (speed * animTime, 1.9f * (float) k) * slowLevel * flapAmp;
        const auto pivot = screenPoint (rect ("flapPivot" + b.name + juce::String (k)).getPosition());
        drawTurned (b.g, layer (name), rect (name), juce::AffineTransform::rotation (a, pivot.x, pivot.y), b.ps);
    }
}

// Flames lick up from their bases, sheared and stretched.
void BrandleEditor::paintFlames (const Brush& b)
{
    for (int f = 0; f < maxFlames; ++f)
    {
        const auto name = "flame" + b.name + juce::String (f);
        // Unlike the flaps, flames end at the first missing number, so they must be numbered from
        // 0 without gaps.
        if (layer (name) == nullptr)
            break;
        const auto base = screenPoint (rect ("flameBase" + b.name + juce::String (f)).getPosition());
        const float shear = 0.12f * slowLevel * wobble (3.5f * animTime, (float) f + 4.0f);
        const float stretch = 1.0f + (0.22f + 0.1f * wobble (6.0f * animTime, 2.3f * (float) f)) * slowLevel;
        // With the base moved to the origin, height alone decides the movement: a point 50 pixels
        // above it, with shear 0.1 and stretch 1.2, goes 5 pixels aside and ends 60 above, while
        // the base itself stays put.
        drawTurned (b.g, layer (name), rect (name),
                    juce::AffineTransform::translation (-base.x, -base.y)
                        .followedBy (juce::AffineTransform (1.0f, shear, 0.0f, 0.0f, stretch, 0.0f))
                        .translated (base.x, base.y),
                    b.ps);
    }
}

// Drops hanging under the steak swell, with a glint running down each.
void BrandleEditor::paintHangingDrops (const Brush& b)
{
    const int count = dripCount[(size_t) b.page];
    if (! (hasDrips (b.page) && slowLevel > 0.0f && count > 0))
        return;
    auto& g = b.g;
    const float dAmp = (dropSwellAtRest + dropSwellWithDrive * b.drive) * slowLevel;
    for (int j = 0; j < count; ++j)
    {
        const auto name = "drip" + b.name + juce::String (j);
        const auto* drop = layer (name);
        if (drop == nullptr)
            continue;
        const auto r = rect (name);
        // The swell stays between 0.2 and 1 of dAmp, so a drop is longer than drawn while sound
        // plays, by 28 % at most.
        const float swell = 1.0f + (0.6f + 0.4f * wobble (1.7f * animTime, 0.7f + 2.9f * (float) j)) * dAmp;
        paintLayer (b, "dripBehind" + b.name + juce::String (j), 1.0f);
        const float h = std::max (r.getHeight() * swell, 0.0f);
        // Only the height grows and the top edge stays, so the drop keeps hanging from the steak.
        drawAt (g, drop, { r.getX(), r.getY(), r.getWidth(), h }, 1.0f, b.ps);
        // The glint shows for the first 45 % of each cycle of 2.3 seconds, about one second, and
        // the offset by j sets the drops apart. Its opacity follows half a sine over u, zero at
        // both ends, so it neither pops in nor out.
        const float ph = frac (animTime / glintCycleSeconds + 0.37f * (float) j);
        if (ph < glintShare)
        {
            const float u = ph / glintShare;
            const auto c = screenPoint ({ r.getX() + 0.38f * r.getWidth(), r.getY() + h * (0.25f + 0.6f * u) });
            g.setColour (juce::Colour ((juce::uint8) 255, (juce::uint8) 250, (juce::uint8) 225,
                                       std::sin (juce::MathConstants<float>::pi * u) * 0.85f * slowLevel));
            g.fillEllipse (juce::Rectangle<float> (1.26f * b.scale, 1.98f * b.scale).withCentre (c));
        }
    }
}

// Each puff of smoke: resting in the drawing in silence, rising in trails while sound plays.
void BrandleEditor::paintSmoke (const Brush& b)
{
    if (! hasSmoke (b.page))
        return;
    // The loop has no other end than the first missing layer, so puffs must be numbered from 0
    // without gaps.
    for (int k = 0;; ++k)
    {
        const auto name = "smoke" + b.name + juce::String (k);
        const auto* puff = layer (name);
        if (puff == nullptr)
            break;
        const auto r = rect (name);
        // The resting puff gives way as the trails come in: at a smokeAmount of 0.25 it still has
        // 0.75 of its opacity.
        if (smokeAmount < 1.0f)
            drawAt (b.g, puff, r, 1.0f - smokeAmount, b.ps);
        if (! (smokeAmount > 0.0f))
            continue;
        for (int i = 0; i < smokeTrails; ++i)
        {
            // The trails of a puff are a third of a cycle apart, so one is always on its way up
            // while another starts.
            const float ph = frac ((float) i / (float) smokeTrails + smokePhase + 0.37f * (float) k);
            // Zero at both ends of the cycle, which hides the jump from the top back to the puff.
            // It peaks at 0.8 when ph is 0.2; at 0.1 it is 0.9 * 0.5 = 0.45.
            const float alpha = (1.0f - ph) * std::min (ph / smokeFadeIn, 1.0f);
            const float grow = 1.0f + smokeGrowth * ph;
            const float sway = std::sin (2.6f * juce::MathConstants<float>::pi * ph + 2.0f * (float) k);
            // Growth and rise follow the same phase: half way the puff is 17.5 % larger and 20
            // design pixels higher.
            const auto moved = juce::Rectangle<float> (r.getWidth() * grow, r.getHeight() * grow)
                                   .withCentre (r.getCentre())
                                   .translated (smokeSway * sway, -smokeRise * ph);
            drawAt (b.g, puff, moved, smokeOpacity * smokeAmount * alpha, b.ps);
        }
    }
}
