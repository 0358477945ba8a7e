#include "PluginEditor.h"

#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
constexpr float silenceDb = -100.0f;
constexpr float settle = 0.004f;            // envelopes below this rest at 0
constexpr int staleTickLimit = 5;           // ticks without a new block before the face counts as silent
constexpr float defaultFrameSeconds = 1.0f / 60.0f;
constexpr float minFrameSeconds = 0.001f, maxFrameSeconds = 0.1f;
constexpr float dissolveSeconds = 0.03f;

// The level the face follows: the output peak over a 48 dB range.
constexpr float levelRangeDb = -BrandleEditor::levelFloorDb;
constexpr float slowLevelDecayPerSecond = 4.0f;
constexpr float fastLevelSeconds = 0.07f;
constexpr float hitFloorDb = -24.0f, hitJumpDb = 6.0f; // a hit: this loud, and this far above the held level
constexpr float holdRiseSeconds = 0.35f, holdFallDbPerSecond = 30.0f;

constexpr float glowSeconds = 0.06f;
constexpr float warmthCoolPerSecond = 0.25f, warmthFloor = 0.01f;
constexpr float hitFlashSeconds = 0.12f, hitPulseSeconds = 0.3f, flashFloor = 0.01f;
constexpr float gridDipScale = 2.0f, gridDipSeconds = 0.07f;

constexpr float gazeReach = 140.0f; // design pixels from between the eyes to a full look aside
constexpr float gazeSeconds = 0.05f;

// The mouth: a spring towards the drive, opened by hits and moving with the level.
constexpr float mouthDriveShare = 0.8f, mouthHitShare = 0.35f, mouthWobbleShare = 0.035f;
constexpr float mouthStiffness = 260.0f, mouthDamping = 22.0f, mouthStepsPerSecond = 240.0f;

// How many particles each effect starts per second, and the most it saves up.
constexpr float sparksPerSlewHit = 90.0f, maxSparkCredit = 4.0f;
constexpr float smokeRisePerSecond = 2.0f, smokeFloor = 0.003f, smokeCycleSeconds = 3.2f;
constexpr float maxDripCredit = 2.0f, dripsAtFullDrive = 1.25f, dripsAtRest = 0.35f;
constexpr float maxSizzleCredit = 3.0f, sizzlesAtFullDrive = 12.0f, sizzlesAtRest = 4.0f;
constexpr float maxEmberCredit = 3.0f, embersAtFullDrive = 11.0f, embersAtRest = 3.0f;
constexpr float extraSpatterAboveDrive = 0.6f;
constexpr float splashBelowDrop = 58.0f; // design pixels below a drop's picture, scaled by its size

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

// One frame of the animation: each effect follows what the processor
// published since the last, then only what moved is repainted.
bool BrandleEditor::tick()
{
    auto now = beginFrame();
    followLevel (now);
    updateIndicatorGlow (now);
    updateWarmth (now);
    updateValve (now);
    updatePupils (now);
    updateMouth (now);
    spawnSparks (now);
    updateSmoke (now);
    spawnDrips (now);
    spawnSizzles (now);
    spawnEmbers (now);
    splashLandedDrops (now);
    const bool anyAlive = moveParticles (now);
    repaintWhatMoved (now, anyAlive);
    // Blocks of silence (a host that runs its plug-ins while stopped) leave the face at rest.
    return wasMoving || lastRepaintKind != 0 || mouthVel != 0.0f;
}

// Frame time, the page (starting a dissolve when it changed), and whether sound is arriving.
BrandleEditor::Frame BrandleEditor::beginFrame()
{
    Frame f;
    const double now = clock();
    f.dt = lastTickMs > 0 ? juce::jlimit (minFrameSeconds, maxFrameSeconds, (float) ((now - lastTickMs) * 0.001)) : defaultFrameSeconds;
    lastTickMs = now;

    f.page = page();
    f.dissolving = dissolve < 1.0f;
    if (f.page != shownPage)
    {
        priorPage = shownPage;
        shownPage = f.page;
        dissolve = 0.0f;
        f.dissolving = true;
    }
    if (f.dissolving)
        dissolve = std::min (1.0f, dissolve + f.dt / dissolveSeconds);
    f.name = zr::circuits[f.page].name;
    f.liveliness = liveliness[f.page];

    const int c = processor.blockCount.load (std::memory_order_relaxed);
    bool silent = false;
    if (c == lastBlockCount)
        silent = staleTicks++ > staleTickLimit;
    else
    {
        staleTicks = 0;
        lastBlockCount = c;
    }
    f.alive = ! silent;
    return f;
}

// The output level, its slow and fast envelopes, hits, the held level, the drive and the animation clock.
void BrandleEditor::followLevel (Frame& f)
{
    float levelDb = silenceDb;
    if (f.alive)
    {
        const float peak = processor.outputPeak.load (std::memory_order_relaxed);
        levelDb = peak > 0.0f ? std::max (silenceDb, 20.0f * std::log10 (peak)) : silenceDb;
    }
    const float l = juce::jlimit (0.0f, 1.0f, (levelDb + levelRangeDb) / levelRangeDb);

    slowLevel = decayTo0 (std::max (slowLevel * std::exp (-slowLevelDecayPerSecond * f.dt), l), settle);
    fastLevel = decayTo0 (std::max (fastLevel * std::exp (-f.dt / fastLevelSeconds), l), settle);

    f.hit = levelDb > hitFloorDb && levelDb > holdDb + hitJumpDb;
    if (levelDb > holdDb)
        holdDb += (levelDb - holdDb) * (1.0f - std::exp (-f.dt / holdRiseSeconds));
    else
        holdDb = std::max (holdDb - holdFallDbPerSecond * f.dt, levelDb);

    f.drive = drive01();
    if (slowLevel > 0.0f)
        animTime += f.dt;
}

// The indicator coal glows with the heat while sound plays.
void BrandleEditor::updateIndicatorGlow (const Frame& f)
{
    const float heat = processor.heat.load (std::memory_order_relaxed);
    const float h = heat < 0.0f ? 0.0f : std::sqrt (std::min (heat, 1.0f)) * slowLevel;
    glow += (h - glow) * (1.0f - std::exp (-f.dt / glowSeconds));
    if (h == 0.0f && glow < settle)
        glow = 0.0f;
}

// A thermal memory's warmth: followed while sound plays, cooling slowly after.
void BrandleEditor::updateWarmth (const Frame& f)
{
    float w = f.alive ? processor.thermalLevel.load (std::memory_order_relaxed) : warmth * std::exp (-warmthCoolPerSecond * f.dt);
    if (! warms (f.page))
        w = 0.0f;
    warmth = w < warmthFloor ? 0.0f : w;
}

// The valve flashes on hits and dims as its grid blocks.
void BrandleEditor::updateValve (const Frame& f)
{
    if (f.hit)
        hitFlash = 1.0f;
    hitFlash = decayTo0 (hitFlash * std::exp (-f.dt / hitFlashSeconds), flashFloor);

    const float g = (gridDips (f.page) && f.alive)
                        ? juce::jlimit (0.0f, 1.0f, gridDipScale * processor.blockingLevel.load (std::memory_order_relaxed))
                        : 0.0f;
    gridDip = decayTo0 (std::max (gridDip * std::exp (-f.dt / gridDipSeconds), g), flashFloor);
}

// The pupils look towards the mouse pointer while the editor shows.
void BrandleEditor::updatePupils (const Frame& f)
{
    gazeWeight = 1.0f;
    if (! showing())
        return;
    const auto m = getLocalPoint (nullptr, mousePosition());
    const auto e0 = toScreen (rect ("eye" + f.name + "0")).getCentre(), e1 = toScreen (rect ("eye" + f.name + "1")).getCentre();
    const auto centre = (e0 + e1) * 0.5f;
    const auto v = (m - centre) / (gazeReach * getUiScale());
    juce::Point<float> t (std::tanh (v.x), std::tanh (v.y));
    const float len = std::hypot (t.x, t.y);
    if (len > 1.0f)
        t /= len;
    gaze += (t - gaze) * (1.0f - std::exp (-f.dt / gazeSeconds));
}

// The mouth's spring, stepped finely enough to stay stable at any frame time.
void BrandleEditor::updateMouth (const Frame& f)
{
    if (f.hit)
        hitPulse = 1.0f;
    hitPulse = decayTo0 (hitPulse * std::exp (-f.dt / hitPulseSeconds), flashFloor);

    const float target = mouthDriveShare * f.drive + mouthHitShare * f.liveliness * hitPulse
                         + mouthWobbleShare * slowLevel * wobble (9.0f * animTime, 3.3f);
    const int steps = std::max (1, (int) std::ceil (mouthStepsPerSecond * f.dt));
    const float hs = f.dt / (float) steps;
    for (int i = 0; i < steps; ++i)
    {
        mouthVel += ((target - mouthPos) * mouthStiffness - mouthDamping * mouthVel) * hs;
        mouthPos += mouthVel * hs;
    }
    if (std::abs (target - mouthPos) < 0.0001f && std::abs (mouthVel) < 0.001f)
    {
        mouthPos = target;
        mouthVel = 0.0f;
    }
}

// Sparks fly off the cable as often as the slew limit holds.
void BrandleEditor::spawnSparks (const Frame& f)
{
    const auto sparkFrom = rect ("sparkFrom");
    if (! (hasFlames (f.page) && f.alive && sparkFrom.getWidth() > 0.0f && sparkFrom.getHeight() > 0.0f))
        return;
    sparkCredit = std::min (maxSparkCredit, sparkCredit + sparksPerSlewHit * processor.slewHitRatio.load (std::memory_order_relaxed) * f.dt);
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

// Smoke rises while sound plays, faster with drive.
void BrandleEditor::updateSmoke (const Frame& f)
{
    const float smokeTarget = (slowLevel > 0.0f && hasSmoke (f.page)) ? 1.0f : 0.0f;
    smokeAmount += (smokeTarget - smokeAmount) * (1.0f - std::exp (-smokeRisePerSecond * f.dt));
    if (smokeTarget == 0.0f && smokeAmount < smokeFloor)
        smokeAmount = 0.0f;
    smokePhase = std::fmod (smokePhase + smokeAmount * f.dt * (0.6f + 0.8f * f.drive) / smokeCycleSeconds, 1000.0f);
}

// Juices drip from the steak.
void BrandleEditor::spawnDrips (const Frame& f)
{
    const int count = dripCount[(size_t) f.page];
    if (! (slowLevel > 0.0f && hasDrips (f.page) && count > 0))
        return;
    dripCredit = std::min (maxDripCredit, dripCredit + slowLevel * f.dt * (dripsAtFullDrive * f.drive + dripsAtRest));
    while (dripCredit >= 1.0f)
    {
        dripCredit -= 1.0f;
        Particle q;
        q.frame = rng.nextInt (count);
        q.life = 0.25f * rng.nextFloat() + 0.55f;
        q.size = 0.4f * rng.nextFloat() + 0.8f;
        drips.spawn (q);
    }
}

// Sizzles on the grill, each a ring with its spatter.
void BrandleEditor::spawnSizzles (const Frame& f)
{
    const int count = sizzleSpotCount[(size_t) f.page];
    if (! (slowLevel > 0.0f && count > 0))
        return;
    sizzleCredit = std::min (maxSizzleCredit, sizzleCredit + slowLevel * f.dt * (sizzlesAtFullDrive * f.drive + sizzlesAtRest) * f.liveliness);
    while (sizzleCredit >= 1.0f)
    {
        sizzleCredit -= 1.0f;
        auto spot = rect ("sizzleSpot" + f.name + juce::String (rng.nextInt (count))).getPosition();
        spot.x += 6.0f * rng.nextFloat() - 3.0f;
        spot.y += 6.0f * rng.nextFloat() - 3.0f;
        burst (spot, sizzleBurst, f.drive > extraSpatterAboveDrive ? 1 : 0);
    }
}

// Embers rise from the coals.
void BrandleEditor::spawnEmbers (const Frame& f)
{
    const int count = emberSpotCount[(size_t) f.page];
    if (! (slowLevel > 0.0f && count > 0))
        return;
    emberCredit = std::min (maxEmberCredit, emberCredit + slowLevel * f.dt * (embersAtFullDrive * f.drive + embersAtRest));
    while (emberCredit >= 1.0f)
    {
        emberCredit -= 1.0f;
        const auto spot = rect ("emberSpot" + f.name + juce::String (rng.nextInt (count))).getPosition();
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

// A drop that lands this frame makes a splash.
void BrandleEditor::splashLandedDrops (const Frame& f)
{
    if (f.dissolving)
        return;
    for (auto& drip : drips)
        if (drip.alive && drip.life > drip.age && drip.age + f.dt >= drip.life)
        {
            const auto b = rect ("drip" + f.name + juce::String (drip.frame));
            const juce::Point<float> land (b.getX() + b.getWidth() / 2.0f, b.getBottom() + splashBelowDrop * drip.size);
            burst (land, splashBurst, 1);
        }
}

// Ages and moves every particle; a dissolve clears them. Returns whether any lives.
bool BrandleEditor::moveParticles (const Frame& f)
{
    bool anyAlive = false;
    const auto update = [&] (auto& pool, PoolMotion motion) {
        const float drag = motion.drag > 0.0f ? std::exp (-motion.drag * f.dt) : 1.0f;
        for (auto& q : pool)
        {
            if (! q.alive)
                continue;
            q.age += f.dt;
            if (q.age > 0.0f)
            {
                q.vy += motion.gravity * f.dt;
                q.vx *= drag;
                q.vy *= drag;
                q.x += q.vx * f.dt;
                q.y += q.vy * f.dt;
                q.angle += q.spin * f.dt;
            }
            q.alive = q.life > q.age && ! f.dissolving;
            anyAlive = anyAlive || q.alive;
        }
    };
    update (sparks, sparkMotion);
    update (drips, dripMotion);
    update (rings, ringMotion);
    update (droplets, dropletMotion);
    update (embers, emberMotion);
    return anyAlive;
}

// Repaints the moving area when anything there moved, or only the eyes when only the pupils did.
void BrandleEditor::repaintWhatMoved (const Frame& f, bool anyAlive)
{
    const bool eyesMoved = std::hypot (gaze.x - paintedGaze.x, gaze.y - paintedGaze.y) > 0.003f
                           || std::abs (gazeWeight - paintedGazeWeight) > 0.003f || (gazeWeight == 0.0f && paintedGazeWeight > 0.0f);
    const bool moving = slowLevel > 0.0f || glow > 0.0f || hitFlash > 0.0f || gridDip > 0.0f || smokeAmount > 0.0f
                        || f.dissolving || anyAlive || hitPulse > 0.0f;
    const bool warmthChanged = std::abs (warmth - paintedWarmth) > 0.006f || (warmth == 0.0f && paintedWarmth > 0.0f);

    lastRepaintKind = 0;
    if (moving || f.drive != paintedDrive || wasMoving || warmthChanged || std::abs (mouthPos - paintedMouth) > 0.0005f)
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
    paintedDrive = f.drive;
}
