#pragma once

#include "HeatLight.h"
#include "OversamplingReadout.h"
#include "processor/PluginProcessor.h"
#include "stages/Circuits.h"
#include "kv/EditorBase.h"
#include "kv/FramePacer.h"
#include "kv/Knob.h"

#include <array>
#include <functional>
#include <iterator>
#include <map>


// Brandle's editor. With the three page drawings it shows the living face:
// the drawing of the page, every animated layer driven by the values the
// processor publishes, the Drive and Blend knobs on the drawing and three
// words that choose the page. Without them it is the plain editor: the
// knobs, a cycling page selector and the heat light.
class BrandleEditor : public kv::EditorBase
{
public:
    explicit BrandleEditor (BrandleProcessor& processor);
    BrandleEditor (BrandleProcessor& processor, const kv::ArtSource& art);
    ~BrandleEditor() override;

    struct Particle
    {
        float x = 0, y = 0, vx = 0, vy = 0, age = 0, life = 1, size = 1, spin = 0, angle = 0;
        int frame = 0;
        bool alive = false;
    };

    // How far hits and heat move each circuit's face, in page order: Well,
    // done through, moves half as much.
    static constexpr float liveliness[] = { 1.0f, 1.0f, 0.5f };
    static_assert (std::size (liveliness) == zr::numCircuits, "one liveliness per circuit");
    // The rest of what a face does follows its art: it smokes, drips, and burns
    // (flames in the speaker, sparks off the cable) where it has those layers.
    bool hasSmoke (int page) const;
    bool hasDrips (int page) const;
    bool hasFlames (int page) const;
    // The first circuit's drawing is the editor's panel; the others' are "page" + their name.
    static constexpr int panelPage = 0;
    // The face shows the circuit's own memory: it glows as a thermal memory
    // warms, and the grill dips as a valve's grid blocks.
    static bool warms (int page) noexcept { return zr::circuits[page].voicing.thermalDepth > 0.0f; }
    static bool gridDips (int page) noexcept { return zr::circuits[page].voicing.blocking > 0.0f; }

    // A fixed set of particles that knows its own capacity.
    template <std::size_t N>
    struct ParticlePool
    {
        static constexpr std::size_t capacity = N;
        Particle slots[N];

        Particle* begin() noexcept { return slots; }
        Particle* end() noexcept { return slots + N; }
        const Particle* begin() const noexcept { return slots; }
        const Particle* end() const noexcept { return slots + N; }

        // Into the first free slot; when none is free the particle is dropped.
        void spawn (Particle p) noexcept
        {
            for (auto& slot : slots)
                if (! slot.alive)
                {
                    p.alive = true;
                    slot = p;
                    return;
                }
        }
    };

    static float wobble (float phase, float offset) noexcept;
    // The quietest output level the face shows; its level scale runs from here to 0 dB.
    static constexpr float levelFloorDb = -48.0f;

    // How a burst of spatter is thrown: sideways speed, upward speed, life and
    // size, each as base + range * r with r drawn in that order per droplet.
    struct Spatter
    {
        float vx, upBase, upRange, lifeBase, lifeRange, sizeBase, sizeRange;
    };

    // A ring (a sizzle or a splash) with its spatter: the ring's life and size as
    // base + range * r, then nextInt (dropletChoices) droplets (plus any extra).
    struct Burst
    {
        float lifeBase, lifeRange, sizeBase, sizeRange;
        int dropletChoices;
        Spatter spatter;
    };

    // Shapes the painting uses, as pure functions of the animation state.
    struct MouthBlend
    {
        int frame;         // drawn at opacity 1
        float nextOpacity; // of frame + 1, 0 when there is none
    };
    static MouthBlend mouthBlend (float mouthPos, int frames) noexcept;
    static juce::uint8 dissolveMask (float dissolve, juce::uint8 noise) noexcept;
    // A falling drop's rectangle (design pixels) and opacity, from its picture's rect b.
    static juce::Rectangle<float> fallingDrop (juce::Rectangle<float> b, float t, float size, float& alpha) noexcept;
    // A ring's diameter and alpha at progress t, radius R; filled says whether it is a dot.
    static float ringDiameter (float t, float R, float& alpha, bool& filled) noexcept;

    bool hasFace() const;
    int page() const;
    float drive01() const;
    const kv::ArtImage* layer (const juce::String& name) const;
    const kv::ArtImage* layer (const juce::String& name, int pageIndex) const;
    juce::Rectangle<float> rect (const juce::String& name) const;
    juce::Rectangle<float> toScreen (juce::Rectangle<float> r) const;
    juce::Rectangle<int> getMovingArea() const;

    // One animation frame; returns whether anything on the face moved or is still settling.
    bool tick();
    // One frame of the editor's clock: the face's animation and what the host
    // shows; returns whether anything moved, so that the clock can rest.
    bool frame();
    bool isAtRest() const { return clockPacer.isResting(); }
    bool somethingToShow() const;
    void paint (juce::Graphics& g) override;
    void paintPage (juce::Graphics& g, int pageIndex, float pixelScale);
    void drawAt (juce::Graphics& g, const kv::ArtImage* image, juce::Rectangle<float> r, float opacity, float pixelScale) const;
    void paintFace (juce::Graphics& g);
    void paintMargins (juce::Graphics& g);
    void layoutContent (juce::Rectangle<int> contentArea) override;
    // The size the user leaves the editor at is the instance's: it reopens at it.
    void resized() override;
    // What the host does to the parameters, shown on the knobs: modulation
    // and its own marks (automated, mapped). Polled, as they come from the host.
    // Returns whether something is showing that still has to move on (a readout).
    bool followHost();
    // The mark a knob shows for the host's view of its parameter.
    static juce::Colour markFor (const BrandleProcessor::HostIndication& indication);
    // The settings menu, from a right-click anywhere (on the knobs too) or
    // Shift+F10; over a knob it offers to type the knob's value first.
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    // `anchor`: opened from the keyboard (or the plate), the menu opens at that
    // control; otherwise at the pointer.
    void showSettingsMenu (kv::Knob* over = nullptr, juce::Component* anchor = nullptr);
    // Shift+F10: the menu of the control that has the keyboard (`focused`).
    void showKeyboardMenu (juce::Component* focused);
    static constexpr int enterValueItem = 1000;
    // A field over the knob for an exact value in its own units; Return
    // applies it as one gesture, Escape or leaving it cancels, and text that
    // is not a number changes nothing.
    void beginTyping (kv::Knob& knob);
    bool applyTypedValue();
    void endTyping();
    // The readout by the knob that is hovered, dragged or keyed, polled with the host's marks.
    bool followReadouts();
    // The pointer moving over the editor wakes its clock from rest.
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    // An invisible button over a word of the drawing: the lit word is painted,
    // and a ring when the keyboard is on it; Space or Return chooses it.
    class WordButton : public juce::Button
    {
    public:
        WordButton() : juce::Button ({}) { setWantsKeyboardFocus (true); }
        void paintButton (juce::Graphics&, bool, bool) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void focusGained (FocusChangeType cause) override { focusRing.gained (*this, cause); }
        void focusLost (FocusChangeType) override { focusRing.lost (*this); }
        kv::FocusRing focusRing;
    };

    // Test hooks: the clock, the mouse position on screen and whether the
    // editor counts as showing. They default to the framework's answers.
    std::function<double()> clock;
    std::function<juce::Point<float>()> mousePosition;
    std::function<bool()> showing;
    // How the settings menu is shown: the framework's popup by default, at the
    // anchor or (null) at the pointer; the callback gets the chosen item (0 when dismissed).
    std::function<void (juce::PopupMenu, juce::Component*, std::function<void (int)>)> presentMenu;

private:
    friend struct BrandleEditorProbe;

    // What one animation frame knows of the moment, shared by its steps.
    struct Frame
    {
        float dt = 0;           // seconds since the last frame
        int page = 0;
        juce::String name;      // the circuit's name, which its layers end with
        float liveliness = 1;
        bool dissolving = false;
        bool alive = false;     // whether blocks are arriving
        bool hit = false;
        float drive = 0;
    };
    Frame beginFrame();
    void followLevel (Frame& f);
    void updateIndicatorGlow (const Frame& f);
    void updateWarmth (const Frame& f);
    void updateValve (const Frame& f);
    void updatePupils (const Frame& f);
    void updateMouth (const Frame& f);
    void spawnSparks (const Frame& f);
    void updateSmoke (const Frame& f);
    void spawnDrips (const Frame& f);
    void spawnSizzles (const Frame& f);
    void spawnEmbers (const Frame& f);
    void splashLandedDrops (const Frame& f);
    bool moveParticles (const Frame& f);
    void repaintWhatMoved (const Frame& f, bool anyAlive);

    void throwSpatter (juce::Point<float> from, int count, const Spatter& how, float delay);
    void burst (juce::Point<float> at, const Burst& how, int extraDroplets);
    // What painting one frame of the face needs, shared by its steps.
    struct Brush
    {
        juce::Graphics& g;
        float scale;      // screen pixels per design pixel
        float ps;         // the pixel scale pictures are chosen for
        float drive;
        int page;
        juce::String name; // the circuit's name, which its layers end with
    };
    void paintLayer (const Brush& b, const juce::String& name, float opacity) const;
    void paintWarmth (const Brush& b);
    void paintCoals (const Brush& b);
    void paintGlisten (const Brush& b);
    void paintIndicator (const Brush& b);
    void paintCableAndValve (const Brush& b);
    void paintMouth (const Brush& b);
    void paintEyes (const Brush& b);
    void paintSpeaker (const Brush& b);
    void paintCone (const Brush& b);
    void paintFlaps (const Brush& b);
    void paintFlames (const Brush& b);
    void paintHangingDrops (const Brush& b);
    void paintSmoke (const Brush& b);

    void makeDissolveNoise();
    void paintDissolve (juce::Graphics& g, float pixelScale);
    void paintEmbers (juce::Graphics& g);
    void paintFallingDrops (juce::Graphics& g, float pixelScale);
    void paintRings (juce::Graphics& g);
    void paintDroplets (juce::Graphics& g);
    void paintSparks (juce::Graphics& g, float pixelScale);
    juce::Point<float> screenPoint (juce::Point<float> designPoint) const;

    BrandleProcessor& processor;
    kv::Knob driveKnob, blendKnob;
    kv::Selector pageSelector;
    WordButton wordButtons[zr::numCircuits];
    std::unique_ptr<juce::ParameterAttachment> pageAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> pageBoxAttachment;
    HeatLight heatLight;
    kv::ValueBubble readoutBubble;
    juce::TextEditor valueField;
    kv::Knob* typingInto = nullptr;
    double readoutLastWanted = 0.0; // when a knob last wanted the readout, in milliseconds
    double lastMenuEventTime = -1.0; // a right-click reaches the editor twice: once as itself, once as a listener
    OversamplingReadout oversamplingReadout;

    int lastBlockCount = 0, staleTicks = 0;
    double lastTickMs = 0;
    float animTime = 0, slowLevel = 0, fastLevel = 0, holdDb = -100, glow = 0, warmth = 0, gridDip = 0, hitFlash = 0;
    float gazeWeight = 0;
    juce::Point<float> gaze, paintedGaze;
    float paintedGazeWeight = 0, hitPulse = 0, mouthPos = 0, mouthVel = 0, paintedMouth = 0;
    int mouthFrames = 0;
    float smokeAmount = 0, smokePhase = 0;
    float sparkCredit = 0, dripCredit = 0, sizzleCredit = 0, emberCredit = 0;
    std::array<int, zr::numCircuits> sizzleSpotCount {}, emberSpotCount {}, dripCount {};
    float paintedDrive = -1, paintedWarmth = 0;
    bool wasMoving = false;
    int shownPage = 0, priorPage = 0;
    float dissolve = 1;
    juce::Image noiseImage, maskImage;
    ParticlePool<24> sparks, rings;
    ParticlePool<6> drips;
    ParticlePool<48> droplets;
    ParticlePool<40> embers;
    juce::Random rng { 3342 };
    kv::FramePacer clockPacer;
    bool sizeRestored = false; // resizes before the saved size is restored are not the user's
    void openAtSavedSize();

    // Pictures with a transparent margin, made once per picture, for drawTurned.
    struct Padded
    {
        juce::Image source, padded;
    };
    std::map<const kv::ArtImage*, Padded> paddedPictures;
    void drawTurned (juce::Graphics& g, const kv::ArtImage* image, juce::Rectangle<float> r,
                     const juce::AffineTransform& turn, float pixelScale);

    // What the last tick asked to repaint (for tests): 0 nothing, 1 the moving area, 2 the eyes.
    int lastRepaintKind = 0;
    juce::Rectangle<int> lastRepaintArea;
};
