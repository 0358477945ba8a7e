#include "PluginEditor.h"

#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
constexpr float silenceDb = -100.0f;
constexpr float settle = 0.004f;
constexpr int staleTickLimit = 5;

struct PoolMotion
{
    float gravity, drag; // drag per second, as exp(-drag * dt); 0 = none
};
constexpr PoolMotion sparkMotion { 140.0f, 1.2f }, dripMotion { 0.0f, 0.0f }, ringMotion { 0.0f, 0.0f },
    dropletMotion { 260.0f, 0.5f }, emberMotion { -8.0f, 0.3f };

float decayTo0 (float v, float threshold) { return v < threshold ? 0.0f : v; }

constexpr BrandleEditor::Burst sizzleBurst { 0.18f, 0.2f, 0.7f, 0.6f, 3, { 35.0f, 30.0f, 60.0f, 0.3f, 0.25f, 0.5f, 0.5f } };
constexpr BrandleEditor::Burst splashBurst { 0.16f, 0.1f, 0.6f, 0.4f, 2, { 30.0f, 25.0f, 40.0f, 0.25f, 0.2f, 0.5f, 0.4f } };
} // namespace

float BrandleEditor::wobble (float p, float o) noexcept
{
    return 0.5f * std::sin (1.31f * p + 1.7f * o) + 0.3f * std::sin (2.93f * p + 0.61f * o) + 0.2f * std::sin (5.27f * p + 2.31f * o);
}

void BrandleEditor::burst (juce::Point<float> at, const Burst& b, int extraDroplets)
{
    Particle ring;
    ring.x = at.x;
    ring.y = at.y;
    ring.life = b.lifeRange * rng.nextFloat() + b.lifeBase;
    ring.size = b.sizeRange * rng.nextFloat() + b.sizeBase;
    rings.spawn (ring);
    throwSpatter (at, rng.nextInt (b.dropletChoices) + extraDroplets, b.spatter, -0.6f * ring.life);
}

void BrandleEditor::throwSpatter (juce::Point<float> from, int count, const Spatter& s, float delay)
{
    for (int i = 0; i < count; ++i)
    {
        Particle drop;
        drop.vx = s.vx * (2.0f * rng.nextFloat() - 1.0f);
        drop.vy = -(s.upRange * rng.nextFloat() + s.upBase);
        drop.life = s.lifeRange * rng.nextFloat() + s.lifeBase;
        drop.size = s.sizeRange * rng.nextFloat() + s.sizeBase;
        drop.x = from.x;
        drop.y = from.y;
        drop.age = delay; // they leave when the ring is 60 % through its life
        droplets.spawn (drop);
    }
}

void BrandleEditor::tick()
{
    // Frame time.
    const double now = clock();
    const float dt = lastTickMs > 0 ? juce::jlimit (0.001f, 0.1f, (float) ((now - lastTickMs) * 0.001)) : 1.0f / 60.0f;
    lastTickMs = now;

    // Page and dissolve.
    const int p = page();
    bool dissolving = dissolve < 1.0f;
    if (p != shownPage)
    {
        priorPage = shownPage;
        shownPage = p;
        dissolve = 0.0f;
        dissolving = true;
    }
    if (dissolving)
        dissolve = std::min (1.0f, dissolve + dt / 0.03f);
    const juce::String P (zr::circuits[p].name);
    const auto& traits = faceTraits[p];
    const float K = traits.liveliness;

    // Is sound arriving?
    const int c = processor.blockCount.load (std::memory_order_relaxed);
    bool silent = false;
    if (c == lastBlockCount)
        silent = staleTicks++ > staleTickLimit;
    else
    {
        staleTicks = 0;
        lastBlockCount = c;
    }
    const bool alive = ! silent;

    // Level.
    float levelDb = silenceDb;
    if (alive)
    {
        const float peak = processor.outputPeak.load (std::memory_order_relaxed);
        levelDb = peak > 0.0f ? std::max (silenceDb, 20.0f * std::log10 (peak)) : silenceDb;
    }
    const float l = juce::jlimit (0.0f, 1.0f, (levelDb + 48.0f) / 48.0f);

    // Envelopes.
    slowLevel = decayTo0 (std::max (slowLevel * std::exp (-4.0f * dt), l), settle);
    fastLevel = decayTo0 (std::max (fastLevel * std::exp (-dt / 0.07f), l), settle);

    // Hits and the held level.
    const bool hit = levelDb > -24.0f && levelDb > holdDb + 6.0f;
    if (levelDb > holdDb)
        holdDb += (levelDb - holdDb) * (1.0f - std::exp (-dt / 0.35f));
    else
        holdDb = std::max (holdDb - 30.0f * dt, levelDb);

    // Drive and the animation clock.
    const float d = drive01();
    if (slowLevel > 0.0f)
        animTime += dt;

    // Glow of the indicator coal.
    const float heat = processor.heat.load (std::memory_order_relaxed);
    const float h = heat < 0.0f ? 0.0f : std::sqrt (std::min (heat, 1.0f)) * slowLevel;
    glow += (h - glow) * (1.0f - std::exp (-dt / 0.06f));
    if (h == 0.0f && glow < settle)
        glow = 0.0f;

    // Rare's warmth.
    float w = alive ? processor.thermalLevel.load (std::memory_order_relaxed) : warmth * std::exp (-0.25f * dt);
    if (! warms (p))
        w = 0.0f;
    warmth = w < 0.01f ? 0.0f : w;

    // Hit flash.
    if (hit)
        hitFlash = 1.0f;
    hitFlash = decayTo0 (hitFlash * std::exp (-dt / 0.12f), 0.01f);

    // Medium's grid dip.
    const float g = (gridDips (p) && alive) ? juce::jlimit (0.0f, 1.0f, 2.0f * processor.blockingLevel.load (std::memory_order_relaxed)) : 0.0f;
    gridDip = decayTo0 (std::max (gridDip * std::exp (-dt / 0.07f), g), 0.01f);

    // Gaze, towards the mouse pointer while the editor shows.
    gazeWeight = 1.0f;
    if (showing())
    {
        const auto m = getLocalPoint (nullptr, mousePosition());
        const auto e0 = toScreen (rect ("eye" + P + "0")).getCentre(), e1 = toScreen (rect ("eye" + P + "1")).getCentre();
        const auto centre = (e0 + e1) * 0.5f;
        const auto v = (m - centre) / (140.0f * getUiScale());
        juce::Point<float> t (std::tanh (v.x), std::tanh (v.y));
        const float len = std::hypot (t.x, t.y);
        if (len > 1.0f)
            t /= len;
        gaze += (t - gaze) * (1.0f - std::exp (-dt / 0.05f));
    }

    // Hit pulse.
    if (hit)
        hitPulse = 1.0f;
    hitPulse = decayTo0 (hitPulse * std::exp (-dt / 0.3f), 0.01f);

    // The mouth spring.
    const float target = 0.8f * d + 0.35f * K * hitPulse + 0.035f * slowLevel * wobble (9.0f * animTime, 3.3f);
    const int steps = std::max (1, (int) std::ceil (240.0f * dt));
    const float hs = dt / (float) steps;
    for (int i = 0; i < steps; ++i)
    {
        mouthVel += ((target - mouthPos) * 260.0f - 22.0f * mouthVel) * hs;
        mouthPos += mouthVel * hs;
    }
    if (std::abs (target - mouthPos) < 0.0001f && std::abs (mouthVel) < 0.001f)
    {
        mouthPos = target;
        mouthVel = 0.0f;
    }

    // Sparks off Well's cable.
    const auto sparkFrom = rect ("sparkFrom");
    if (traits.burns && alive && sparkFrom.getWidth() > 0.0f && sparkFrom.getHeight() > 0.0f)
    {
        sparkCredit = std::min (4.0f, sparkCredit + 90.0f * processor.slewHitRatio.load (std::memory_order_relaxed) * dt);
        while (sparkCredit >= 1.0f)
        {
            sparkCredit -= 1.0f;
            const float u = rng.nextFloat(), vx = 75.0f * rng.nextFloat() - 20.0f, up = 70.0f * rng.nextFloat() + 40.0f;
            const float life = 0.45f * rng.nextFloat() + 0.35f, size = 0.6f * rng.nextFloat() + 0.6f;
            const float a = rng.nextFloat(), s = rng.nextFloat();
            Particle q;
            q.frame = rng.nextInt (4);
            q.x = sparkFrom.getX() + u * sparkFrom.getWidth();
            q.y = sparkFrom.getY() + u * sparkFrom.getHeight();
            q.vx = vx;
            q.vy = -up;
            q.life = life;
            q.size = size;
            q.spin = 9.0f * (2.0f * s - 1.0f);
            q.angle = 6.28f * a;
            sparks.spawn (q);
        }
    }

    // Smoke.
    const float smokeTarget = (slowLevel > 0.0f && traits.smokes) ? 1.0f : 0.0f;
    smokeAmount += (smokeTarget - smokeAmount) * (1.0f - std::exp (-2.0f * dt));
    if (smokeTarget == 0.0f && smokeAmount < 0.003f)
        smokeAmount = 0.0f;
    smokePhase = std::fmod (smokePhase + smokeAmount * dt * (0.6f + 0.8f * d) / 3.2f, 1000.0f);

    // Drips falling from the steak.
    if (slowLevel > 0.0f && traits.drips && dripCount[(size_t) p] > 0)
    {
        dripCredit = std::min (2.0f, dripCredit + slowLevel * dt * (1.25f * d + 0.35f));
        while (dripCredit >= 1.0f)
        {
            dripCredit -= 1.0f;
            Particle q;
            q.frame = rng.nextInt (dripCount[(size_t) p]);
            q.life = 0.25f * rng.nextFloat() + 0.55f;
            q.size = 0.4f * rng.nextFloat() + 0.8f;
            drips.spawn (q);
        }
    }

    // Sizzles with their spatter, and embers.
    if (slowLevel > 0.0f)
    {
        if (sizzleSpotCount[(size_t) p] > 0)
        {
            sizzleCredit = std::min (3.0f, sizzleCredit + slowLevel * dt * (12.0f * d + 4.0f) * K);
            while (sizzleCredit >= 1.0f)
            {
                sizzleCredit -= 1.0f;
                auto spot = rect ("sizzleSpot" + P + juce::String (rng.nextInt (sizzleSpotCount[(size_t) p]))).getPosition();
                spot.x += 6.0f * rng.nextFloat() - 3.0f;
                spot.y += 6.0f * rng.nextFloat() - 3.0f;
                burst (spot, sizzleBurst, d > 0.6f ? 1 : 0);
            }
        }
        if (emberSpotCount[(size_t) p] > 0)
        {
            emberCredit = std::min (3.0f, emberCredit + slowLevel * dt * (11.0f * d + 3.0f));
            while (emberCredit >= 1.0f)
            {
                emberCredit -= 1.0f;
                const auto spot = rect ("emberSpot" + P + juce::String (rng.nextInt (emberSpotCount[(size_t) p]))).getPosition();
                Particle e;
                e.x = spot.x;
                e.y = spot.y;
                e.vx = 6.0f * (2.0f * rng.nextFloat() - 1.0f);
                e.vy = -(18.0f * rng.nextFloat() + 10.0f);
                e.life = 0.8f * rng.nextFloat() + 0.8f;
                e.size = 0.6f * rng.nextFloat() + 0.8f;
                e.angle = 6.28f * rng.nextFloat();
                embers.spawn (e);
            }
        }
    }

    // Drops landing make splashes.
    if (! dissolving)
        for (auto& drip : drips)
            if (drip.alive && drip.life > drip.age && drip.age + dt >= drip.life)
            {
                const auto b = rect ("drip" + P + juce::String (drip.frame));
                const juce::Point<float> land (b.getX() + b.getWidth() / 2.0f, b.getBottom() + 58.0f * drip.size);
                burst (land, splashBurst, 1);
            }

    // Update every pool.
    bool anyAlive = false;
    const auto update = [&] (auto& pool, PoolMotion motion) {
        const float drag = motion.drag > 0.0f ? std::exp (-motion.drag * dt) : 1.0f;
        for (auto& q : pool)
        {
            if (! q.alive)
                continue;
            q.age += dt;
            if (q.age > 0.0f)
            {
                q.vy += motion.gravity * dt;
                q.vx *= drag;
                q.vy *= drag;
                q.x += q.vx * dt;
                q.y += q.vy * dt;
                q.angle += q.spin * dt;
            }
            q.alive = q.life > q.age && ! dissolving;
            anyAlive = anyAlive || q.alive;
        }
    };
    update (sparks, sparkMotion);
    update (drips, dripMotion);
    update (rings, ringMotion);
    update (droplets, dropletMotion);
    update (embers, emberMotion);

    // What to repaint.
    const bool eyesMoved = std::hypot (gaze.x - paintedGaze.x, gaze.y - paintedGaze.y) > 0.003f
                           || std::abs (gazeWeight - paintedGazeWeight) > 0.003f || (gazeWeight == 0.0f && paintedGazeWeight > 0.0f);
    const bool moving = slowLevel > 0.0f || glow > 0.0f || hitFlash > 0.0f || gridDip > 0.0f || smokeAmount > 0.0f
                        || dissolving || anyAlive || hitPulse > 0.0f;
    const bool warmthChanged = std::abs (warmth - paintedWarmth) > 0.006f || (warmth == 0.0f && paintedWarmth > 0.0f);

    lastRepaintKind = 0;
    if (moving || d != paintedDrive || wasMoving || warmthChanged || std::abs (mouthPos - paintedMouth) > 0.0005f)
    {
        lastRepaintKind = 1;
        lastRepaintArea = getMovingArea();
        repaint (lastRepaintArea);
        paintedWarmth = warmth;
        paintedGaze = gaze;
        paintedGazeWeight = gazeWeight;
        paintedMouth = mouthPos;
    }
    else if (eyesMoved)
    {
        const juce::String S (zr::circuits[shownPage].name);
        lastRepaintKind = 2;
        lastRepaintArea = toScreen (rect ("eye" + S + "0")).getUnion (toScreen (rect ("eye" + S + "1"))).expanded (2.0f)
                              .getSmallestIntegerContainer();
        repaint (lastRepaintArea);
        paintedGaze = gaze;
        paintedGazeWeight = gazeWeight;
    }
    wasMoving = moving;
    paintedDrive = d;
}
