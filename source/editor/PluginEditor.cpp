/*
 * Builds the plug-in's editor and connects its controls to the parameters, the host and the
 * settings menu. With complete art it shows the animated face with a button per circuit; without
 * it, a plain layout with a page selector and a heat lamp. clockPacer drives everything that
 * changes by itself: somethingToShow() is its cheap check, frame() does the work through tick()
 * and followHost(). Menus and typed values run asynchronously on top of that, with typingInto
 * naming the knob being edited. The constructor sets the controls up before it restores the size,
 * and starts the clock last.
 */
#include "PluginEditor.h"
#include "SettingsMenu.h"

#include "processor/PluginProcessor.h"

#include <KVArt.h>

namespace
{
constexpr int designSize = 560;
constexpr int animationHz = 60;
constexpr int wordRadioGroup = 3342;
constexpr float readoutTextHeight = kv::LookAndFeel::smallTextHeight;
constexpr double readoutLingerMs = 400.0;  // the readout stays this long after the pointer leaves

// Wraps the resource tables built into the binary; the other constructor accepts any source of
// art.
kv::ArtSource compiledArt()
{
    return { KVArt::namedResourceList, KVArt::namedResourceListSize, KVArt::getNamedResource };
}

const char* const driveHelp = "How hard the stage is pushed. The character changes across the sweep, not just the amount - "
                              "and the output level does not. Double-click to reset.";
const char* const blendHelp = "How much of the driven signal you keep. The dry side is delayed to match, so there is no "
                              "phase cancellation. Double-click to reset.";
const char* const pageHelp = "Which circuit is in the path. Rare is soft and compressive, Medium has a turn partway up, "
                             "Well hits a wall early. Click to advance.";
} // namespace


BrandleEditor::BrandleEditor (BrandleProcessor& p) : BrandleEditor (p, compiledArt()) {}

BrandleEditor::BrandleEditor (BrandleProcessor& p, const kv::ArtSource& art)
    : kv::EditorBase (p, art, designSize, designSize),
      processor (p),
      driveKnob (p.parameters, parameter_ids::drive, "Drive"),
      blendKnob (p.parameters, parameter_ids::blend, "Blend"),
      pageSelector ("Page", kv::Selector::Mode::cycle),
      heatLight (p),
      oversamplingReadout (p),
      clockPacer (*this, animationHz, [this] { return frame(); }, [this] { return somethingToShow(); })
{
    // Time, pointer position, visibility and menu display go through replaceable callables rather
    // than direct calls. The clock counts in milliseconds, the unit of readoutLingerMs.
    clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    mousePosition = [] { return juce::Desktop::getMousePosition().toFloat(); };
    showing = [this] { return isShowing(); };
    presentMenu = [this] (juce::PopupMenu menu, juce::Component* anchor, std::function<void (int)> chosen) {
        menu.setLookAndFeel (&getLookAndFeel()); // the editor's palette, not the host's
        // Inside the editor rather than in a window of its own: the keyboard
        // stays with the editor (a host's window may not hand it on), the menu
        // never reaches past the plug-in, and its area repaints as it closes.
        auto options = juce::PopupMenu::Options().withParentComponent (this);
        options = anchor != nullptr ? options.withTargetComponent (anchor) : options.withMousePosition();
        menu.showMenuAsync (options, std::move (chosen));
    };

    // Parameter to words: a value of 1 turns on the word at index 1 and turns the others off. No
    // notification is sent, so a change from the host is not sent back as a new one.
    if (auto* pageParameter = p.parameters.getParameter (parameter_ids::page))
        pageAttachment = std::make_unique<juce::ParameterAttachment> (*pageParameter, [this] (float v) {
            const int k = juce::roundToInt (v);
            for (int i = 0; i < zr::numCircuits; ++i)
                wordButtons[i].setToggleState (k == i, juce::dontSendNotification);
        });

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter (parameter_ids::page)))
    {
        // The items must be in place before the attachment is made, since it selects the current
        // one straight away. Their ids start at 1 because a ComboBox uses 0 for no selection.
        pageSelector.addItemList (choice->choices, 1);
        pageBoxAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (p.parameters, parameter_ids::page,
                                                                                                      pageSelector);
    }

    driveKnob.slider.setHelpText (driveHelp);
    driveKnob.setSkin (&skin, "knob");
    pageSelector.setHelpText (pageHelp);
    pageSelector.setSkin (&skin, "selector");
    heatLight.skin = &skin;
    heatLight.repaint();
    heatLight.setTitle ("Heat");
    heatLight.setDescription ("How much the stage is currently adding.");
    blendKnob.slider.setHelpText (blendHelp);
    blendKnob.setSkin (&skin, "blend");

    addAndMakeVisible (driveKnob);
    addAndMakeVisible (blendKnob);
    oversamplingReadout.onClick = [this] { showSettingsMenu (nullptr, &oversamplingReadout); };
    addAndMakeVisible (oversamplingReadout);
    addMouseListener (this, true); // a right-click on any part opens the settings
    setWantsKeyboardFocus (true);

    // Tab goes through the knobs, the words, the badge and the oversampling plate, in that order.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    // Starts at 1 because JUCE takes 0 as no explicit order. The drive knob gets 1, the blend knob
    // 2 and the first word 3.
    int focusOrder = 1;
    for (juce::Component* c : { static_cast<juce::Component*> (&driveKnob), static_cast<juce::Component*> (&blendKnob) })
        c->setExplicitFocusOrder (focusOrder++);
    for (auto& word : wordButtons)
        word.setExplicitFocusOrder (focusOrder++);
    pageSelector.setExplicitFocusOrder (focusOrder++);
    logo.setExplicitFocusOrder (focusOrder++);
    oversamplingReadout.setExplicitFocusOrder (focusOrder++);

    // Added but hidden: the bubble appears when followReadouts() wants it, the text field when
    // beginTyping() opens it.
    addChildComponent (readoutBubble);
    valueField.setJustification (juce::Justification::centred);
    valueField.setSelectAllWhenFocused (true);
    valueField.setColour (juce::TextEditor::backgroundColourId, kv::colours::panel);
    valueField.setColour (juce::TextEditor::textColourId, kv::colours::text);
    valueField.setColour (juce::TextEditor::outlineColourId, kv::colours::accent);
    valueField.setColour (juce::TextEditor::focusedOutlineColourId, kv::colours::accent);
    valueField.onReturnKey = [this] { applyTypedValue(); };
    // Escape and loss of focus both drop what was typed; only Return applies it.
    valueField.onEscapeKey = [this] { endTyping(); };
    valueField.onFocusLost = [this] { endTyping(); };
    addChildComponent (valueField);

    // The plain editor is complete at this point. The words, frame counts and particle set-up
    // below belong to the face, so this path starts the clock itself and returns.
    if (! hasFace())
    {
        addAndMakeVisible (pageSelector);
        addAndMakeVisible (heatLight);
        openAtSavedSize();
        clockPacer.start();
        return;
    }

    blendKnob.focusRingOver = kv::RingOver::light; // the thermometer's pale face
    // The readout by the knob replaces the knobs' own small windows in the face.
    driveKnob.setValueWindowEnabled (false);
    blendKnob.setValueWindowEnabled (false);
    for (int i = 0; i < zr::numCircuits; ++i)
    {
        auto& word = wordButtons[i];
        word.setName (zr::circuits[i].name);
        word.setTitle (zr::circuits[i].name);
        word.setDescription (zr::circuits[i].description);
        word.setRadioGroupId (wordRadioGroup, juce::sendNotification);
        word.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // A click chooses the page as one complete gesture; the attachment turns the word on.
        word.onClick = [this, i] {
            if (pageAttachment != nullptr)
                pageAttachment->setValueAsCompleteGesture ((float) i);
        };
        addAndMakeVisible (word);
    }
    // The attachment reports changes only, so the word for the current page has to be lit by hand
    // once the buttons are set up.
    if (pageAttachment != nullptr)
        pageAttachment->sendInitialUpdate();

    // Both page fields start at the current page, so opening the editor does not count as a page
    // change.
    shownPage = priorPage = page();
    const float d = drive01();
    paintedDrive = d;
    // The mouth's position runs to 0.8 at full drive; a drive of 50 % gives 0.4.
    mouthPos = paintedMouth = 0.8f * d;

    // Frames are counted by asking for the next number until one is missing, so the numbering must
    // have no gaps: with frames 0, 1 and 3, frame 3 is not found. Only the Rare set is probed, and
    // its count stands for the mouth as a whole.
    while (skin.art ("mouthRare" + juce::String (mouthFrames)) != nullptr)
        ++mouthFrames;
    for (int pg = 0; pg < zr::numCircuits; ++pg)
    {
        const juce::String name (zr::circuits[pg].name);
        // Spots are mere positions, so a rectangle in the manifest is enough; drips below must
        // have an image.
        while (skin.manifest.hasRect ("sizzleSpot" + name + juce::String (sizzleSpotCount[(size_t) pg])))
            ++sizzleSpotCount[(size_t) pg];
        while (skin.manifest.hasRect ("emberSpot" + name + juce::String (emberSpotCount[(size_t) pg])))
            ++emberSpotCount[(size_t) pg];
        while (skin.art ("drip" + name + juce::String (dripCount[(size_t) pg])) != nullptr)
            ++dripCount[(size_t) pg];
    }

    noiseImage = juce::Image (juce::Image::SingleChannel, 140, 140, true);
    maskImage = juce::Image (juce::Image::SingleChannel, 140, 140, true);
    makeDissolveNoise();

    // Blocks processed before the editor opened must not pass for new sound in somethingToShow().
    lastBlockCount = processor.blockCount.load();
    openAtSavedSize();
    clockPacer.start();
}

// The pacer's callbacks use this object, so it is stopped before any member is destroyed.
BrandleEditor::~BrandleEditor() { clockPacer.stop(); }

// Sound the face shows (blocks of silence, as a stopped host may run, do not
// count), a value that changed or a knob that wants its readout, from atomics
// and flags alone.
bool BrandleEditor::somethingToShow() const
{
    // Checked before the face, because the knobs' readouts work in the plain editor too.
    if (driveKnob.wantsReadout() || blendKnob.wantsReadout())
        return true;
    if (! hasFace())
        return false;
    const bool sound = processor.blockCount.load (std::memory_order_relaxed) != lastBlockCount
                       && processor.outputPeak.load (std::memory_order_relaxed) > juce::Decibels::decibelsToGain (levelFloorDb);
    // An exact comparison of floats works here, as paintedDrive starts out as a result of
    // drive01(): an unchanged parameter gives the same value again.
    return sound || page() != shownPage || drive01() != paintedDrive;
}

bool BrandleEditor::frame()
{
    // The face is advanced first and its result kept. followHost() then stands on the left of the
    // "or" so that it runs on every frame; the other way round, a moving face would stop the
    // readouts and host marks from updating.
    const bool faceMoved = hasFace() && tick();
    return followHost() || faceMoved;
}

// These also arrive from the child components, through the mouse listener added in the
// constructor, so moving over a knob wakes the clock as well.
void BrandleEditor::mouseMove (const juce::MouseEvent&) { clockPacer.wake(); }
void BrandleEditor::mouseEnter (const juce::MouseEvent&) { clockPacer.wake(); }
void BrandleEditor::mouseDrag (const juce::MouseEvent&) { clockPacer.wake(); }

// Order matters: setDefaultSize() and setSize() both lead to resized(), which stores the size in
// the processor once sizeRestored is set. Setting the flag last keeps the default from overwriting
// the saved size before it is read.
void BrandleEditor::openAtSavedSize()
{
    setDefaultSize();
    // A width or height of 0 means there is no saved size, and the default stays. A saved size
    // outside the limits is brought to the nearest one, so 3000 with a maximum of 1120 opens at
    // 1120.
    if (const auto [width, height] = processor.getEditorSize(); width > 0 && height > 0)
        if (auto* limits = getConstrainer())
            setSize (juce::jlimit (limits->getMinimumWidth(), limits->getMaximumWidth(), width),
                     juce::jlimit (limits->getMinimumHeight(), limits->getMaximumHeight(), height));
    sizeRestored = true;
    followHost();
}

void BrandleEditor::resized()
{
    kv::EditorBase::resized();
    if (sizeRestored)
        processor.setEditorSize (getWidth(), getHeight());
}

juce::Colour BrandleEditor::markFor (const BrandleProcessor::HostIndication& indication)
{
    // The host's colour where it gives one; otherwise one of the palette's
    // that says what is going on. Automation that runs says more than a mapping.
    const auto orDefault = [] (juce::Colour given, juce::Colour fallback) { return given.isTransparent() ? fallback : given; };
    switch (indication.automation)
    {
        case BrandleProcessor::automationPlaying: return orDefault (indication.automationColour, kv::colours::good);
        case BrandleProcessor::automationRecording: return orDefault (indication.automationColour, kv::colours::accent);
        case BrandleProcessor::automationOverriding: return orDefault (indication.automationColour, kv::colours::warn);
        default: break;
    }
    // A mapping comes after the three active states but before any other automation state. A
    // mapped parameter whose automation is present but in none of those states thus gets the
    // mapping colour.
    if (indication.mapped)
        return orDefault (indication.mappingColour, kv::colours::text);
    if (indication.automation != 0)
        return orDefault (indication.automationColour, kv::colours::textDim);
    // Transparent stands for no mark.
    return juce::Colours::transparentBlack;
}

// Brings the readouts, the oversampling plate and both knobs in line with the processor, and
// returns whether any of it moved. frame() calls it for each tick, and it is also called directly
// when the editor opens and after a menu choice.
bool BrandleEditor::followHost()
{
    bool moved = followReadouts();
    if (oversamplingReadout.update())
    {
        resized(); // the plate's width follows its text
        moved = true;
    }
    const std::pair<kv::Knob*, int> knobs[] = { { &driveKnob, parameter_index::drive }, { &blendKnob, parameter_index::blend } };
    for (const auto& [knob, index] : knobs)
    {
        const float offset = processor.modulationOf (index);
        const double value = processor.getParameters()[index]->getValue();
        // Both numbers are on the normalised 0 to 1 scale: a value of 0.8 with an offset of 0.3
        // shows as 1.0. An offset of zero clears the modulated value instead of setting it equal
        // to the knob's own.
        const auto modulated = offset != 0.0f ? std::optional<double> (juce::jlimit (0.0, 1.0, value + offset)) : std::nullopt;
        const auto mark = markFor (processor.hostIndication (index));
        // Must come before the setters below; after them the old and new values would be equal and
        // no change would be seen.
        moved = moved || modulated != knob->modulatedValue() || mark != knob->hostMark();
        knob->setModulatedValue (modulated);
        knob->setHostMark (mark);
    }
    return moved;
}

// The face counts only as a whole: the panel must be loaded, and each page must have its own layer
// except panelPage, which needs none. One missing layer selects the plain editor.
bool BrandleEditor::hasFace() const
{
    if (skin.panel == nullptr || ! skin.panel->isLoaded())
        return false;
    for (int i = 0; i < zr::numCircuits; ++i)
        if (i != panelPage && layer ("page", i) == nullptr)
            return false;
    return true;
}

// Reads the parameter's atomic value, so it is cheap enough for somethingToShow(). The clamp makes
// the result usable as an index into zr::circuits.
int BrandleEditor::page() const
{
    return juce::jlimit (0, zr::numCircuits - 1, juce::roundToInt (processor.parameters.getRawParameterValue (parameter_ids::page)->load()));
}

// The parameter runs in percent: a raw value of 50 becomes 0.5.
float BrandleEditor::drive01() const
{
    return juce::jlimit (0.0f, 1.0f, 0.01f * processor.parameters.getRawParameterValue (parameter_ids::drive)->load());
}

const kv::ArtImage* BrandleEditor::layer (const juce::String& name) const { return skin.art (name); }

const kv::ArtImage* BrandleEditor::layer (const juce::String& name, int pageIndex) const
{
    // The clamp keeps an out-of-range page from reading past the table of circuits.
    return skin.art (name + zr::circuits[juce::jlimit (0, zr::numCircuits - 1, pageIndex)].name);
}

// Frame 0 stands for the whole sequence, here and in hasFlames().
bool BrandleEditor::hasSmoke (int pageIndex) const { return layer ("smoke" + juce::String (zr::circuits[pageIndex].name) + "0") != nullptr; }
bool BrandleEditor::hasDrips (int pageIndex) const { return dripCount[(size_t) pageIndex] > 0; }
bool BrandleEditor::hasFlames (int pageIndex) const { return layer ("flame" + juce::String (zr::circuits[pageIndex].name) + "0") != nullptr; }

// A name without an entry falls back to an empty rectangle, which callers can test for.
juce::Rectangle<float> BrandleEditor::rect (const juce::String& name) const { return skin.manifest.rect (name, {}); }

// Design units to editor pixels: scale, then shift by the design area's corner. With a scale of
// 1.5 and a corner at (10, 20), the rectangle (100, 40, 20, 10) becomes (160, 80, 30, 15).
juce::Rectangle<float> BrandleEditor::toScreen (juce::Rectangle<float> r) const
{
    const auto a = getDesignArea().toFloat();
    const float s = getUiScale();
    return { a.getX() + r.getX() * s, a.getY() + r.getY() * s, r.getWidth() * s, r.getHeight() * s };
}

juce::Point<float> BrandleEditor::screenPoint (juce::Point<float> p) const
{
    // Goes through a rectangle of no size so that points and layers share one mapping and stay
    // aligned.
    return toScreen ({ p.x, p.y, 0.0f, 0.0f }).getPosition();
}

juce::Rectangle<int> BrandleEditor::getMovingArea() const
{
    // The whole design square, rounded outwards so that a fractional edge is still covered.
    return toScreen ({ 0.0f, 0.0f, 560.0f, 560.0f }).getSmallestIntegerContainer();
}

void BrandleEditor::layoutContent (juce::Rectangle<int>)
{
    // The oversampling plate: in the face's dark top-left corner, in the
    // plain editor under the page selector.
    constexpr float readoutHeight = 26.0f;
    // Measured in design units at the design height, like the other numbers given to place().
    const float readoutWidth = oversamplingReadout.widthFor (readoutHeight);
    oversamplingReadout.setBounds (hasFace() ? place ("oversampling", { 14.0f, 14.0f, readoutWidth, readoutHeight })
                                             : place ("oversampling", { 60.0f, 494.0f, readoutWidth, readoutHeight }));
    if (hasFace())
    {
        // The 6 is added after place(), so it is a margin in pixels that does not grow with the
        // editor.
        driveKnob.setBounds (place ("knob", { 234.0f, 89.3f, 71.5f, 71.5f }).expanded (6));
        blendKnob.setBounds (place ("blend", { 329.1f, 254.6f, 35.7f, 35.7f }).expanded (6));
        // The clickable areas come from the manifest alone, under the circuit's key and not its
        // name. A missing entry leaves the word with an empty area.
        for (int i = 0; i < zr::numCircuits; ++i)
            wordButtons[i].setBounds (place (juce::String (zr::circuits[i].key) + "Hit", {}));
        return;
    }
    driveKnob.setBounds (place ("knob", { 130.0f, 56.0f, 260.0f, 260.0f }));
    blendKnob.setBounds (place ("blend", { 400.0f, 232.0f, 96.0f, 96.0f }));
    heatLight.setBounds (place ("light", { 256.0f, 352.0f, 48.0f, 48.0f }));
    pageSelector.setBounds (place ("selector", { 60.0f, 424.0f, 440.0f, 50.0f }));
}

void BrandleEditor::mouseDown (const juce::MouseEvent& e)
{
    // A click on the editor's own background arrives twice (as its own event
    // and as a listener of its children); one menu is enough.
    const double time = (double) e.eventTime.toMilliseconds();
    if (! e.mods.isPopupMenu() || time == lastMenuEventTime)
        return;
    lastMenuEventTime = time;
    // The click may land on a part inside a knob, such as its slider. The parent search does not
    // consider the component itself, so the cast tries that first.
    auto* knob = dynamic_cast<kv::Knob*> (e.originalComponent);
    if (knob == nullptr && e.originalComponent != nullptr)
        knob = e.originalComponent->findParentComponentOfClass<kv::Knob>();
    showSettingsMenu (knob);
}

bool BrandleEditor::keyPressed (const juce::KeyPress& key)
{
    // The editor itself holds the keyboard after a click on its background:
    // Tab goes into its controls rather than out to the host's.
    if (key.isKeyCode (juce::KeyPress::tabKey) && hasKeyboardFocus (false))
    {
        auto traverser = createKeyboardFocusTraverser();
        const auto all = traverser->getAllComponents (this);
        // Shift+Tab enters from the far end, so the backward order matches the forward one. The
        // key is consumed even if there is nothing to focus.
        if (! all.empty())
            (key.getModifiers().isShiftDown() ? all.back() : all.front())->grabKeyboardFocus();
        return true;
    }
    // Other keys are declined, so they can travel on to whoever handles them next.
    if (! settings_menu::opensMenu (key))
        return false;
    showKeyboardMenu (juce::Component::getCurrentlyFocusedComponent());
    return true;
}

void BrandleEditor::showKeyboardMenu (juce::Component* focused)
{
    // At the control that has the keyboard; on a knob, with its value to type.
    if (focused == nullptr || ! isParentOf (focused))
        focused = this;
    auto* knob = dynamic_cast<kv::Knob*> (focused);
    if (knob == nullptr)
        knob = focused->findParentComponentOfClass<kv::Knob>();
    showSettingsMenu (knob, knob != nullptr ? static_cast<juce::Component*> (knob) : focused);
}

void BrandleEditor::showSettingsMenu (kv::Knob* over, juce::Component* anchor)
{
    // The menu answers later, when the editor or the knob may be gone. Safe pointers turn null in
    // that case, and each is checked before use.
    juce::Component::SafePointer<BrandleEditor> self (this);
    juce::Component::SafePointer<kv::Knob> knob (over);
    auto menu = settings_menu::build (processor);
    if (over != nullptr)
    {
        // A PopupMenu only appends, so putting the value entry on top means building a new menu
        // and adding the settings after it.
        juce::PopupMenu withValue;
        withValue.addItem (enterValueItem, "Enter value" + juce::String::fromUTF8 ("\u2026"));
        withValue.addSeparator();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            withValue.addItem (it.getItem());
        menu = withValue;
    }
    presentMenu (std::move (menu), anchor, [self, knob] (int chosen) {
        if (self == nullptr)
            return;
        if (chosen == enterValueItem)
        {
            // After the menu's window has gone: while it is there it holds the
            // keyboard, and the box could not take it.
            juce::MessageManager::callAsync ([self, knob] {
                if (self != nullptr && knob != nullptr)
                    self->beginTyping (*knob);
            });
            return;
        }
        // Every result but enterValueItem goes on to the settings menu, so that id must differ
        // from the ids used there. A menu closed without a choice arrives here as 0.
        settings_menu::apply (self->processor, chosen);
        self->followHost(); // the readout shows the choice at once
    });
}

// Opens the text field over the knob, filled with its current value. It stays open until
// applyTypedValue() succeeds or endTyping() is called.
void BrandleEditor::beginTyping (kv::Knob& knob)
{
    typingInto = &knob;
    const float s = getUiScale();
    const int h = juce::roundToInt (1.8f * readoutTextHeight * s), w = juce::roundToInt (80.0f * s);
    auto r = juce::Rectangle<int> (w, h).withCentre (knob.getBounds().getCentre());
    valueField.setFont (kv::LookAndFeel::bodyFont (readoutTextHeight * s));
    // Centred on the knob, then pushed back inside the editor if the field would stick out over an
    // edge.
    valueField.setBounds (r.constrainedWithin (getLocalBounds()));
    valueField.setText (knob.parameter != nullptr ? knob.parameter->getCurrentValueAsText() : juce::String(),
                        juce::dontSendNotification);
    valueField.setVisible (true);
    valueField.toFront (true);
    // Has to follow setVisible(), since a hidden component cannot take the keyboard. Selecting
    // everything lets the first key replace the old value.
    valueField.grabKeyboardFocus();
    valueField.selectAll();
}

bool BrandleEditor::applyTypedValue()
{
    if (typingInto == nullptr)
        return false;
    const auto unit = typingInto->parameter != nullptr ? typingInto->parameter->getLabel() : juce::String();
    const auto value = kv::parseTypedValue (valueField.getText(), unit);
    if (! value)
    {
        valueField.selectAll(); // not a number: nothing changes, and it can be typed again
        return false;
    }
    // The value has to be set before endTyping(), which clears typingInto.
    typingInto->slider.setPlainAsGesture (*value);
    endTyping();
    return true;
}

void BrandleEditor::endTyping()
{
    auto* knob = typingInto;
    // Cleared before the field is hidden: hiding it can take its focus and call endTyping() again
    // through onFocusLost. That second call then finds no knob and leaves the focus alone.
    typingInto = nullptr;
    valueField.setVisible (false);
    // Hands the keyboard back to the knob that was edited, so that arrow keys or Tab carry on from
    // there.
    if (knob != nullptr && knob->isShowing())
        knob->slider.grabKeyboardFocus();
}

bool BrandleEditor::followReadouts()
{
    const double now = clock();
    // There is one bubble for both knobs, and the first that wants it gets it: drive wins over
    // blend.
    for (auto* knob : { &driveKnob, &blendKnob })
        if (knob->isVisible() && knob->wantsReadout())
        {
            readoutLastWanted = now;
            readoutBubble.showFor (knob->readoutText(), knob->getBounds(), readoutTextHeight * getUiScale());
            readoutBubble.toFront (false);
            return true;
        }
    // If a knob last wanted its readout at 1000 ms, the bubble is still there at 1400 and goes on
    // the first frame after that. Until then the method returns true, so frame() goes on reporting
    // activity.
    if (readoutBubble.isVisible() && now - readoutLastWanted > readoutLingerMs)
        readoutBubble.setVisible (false);
    return readoutBubble.isVisible();
}

void BrandleEditor::WordButton::paintButton (juce::Graphics& g, bool, bool)
{
    // The button draws nothing but its focus ring, so without keyboard focus it leaves the face
    // beneath untouched.
    if (! focusRing.shows (*this))
        return;
    const float width = std::max (1.5f, 0.05f * (float) getHeight());
    const auto r = getLocalBounds().toFloat().reduced (1.25f * width);
    juce::Path ring;
    ring.addRoundedRectangle (r, 0.2f * r.getHeight());
    kv::drawFocusRing (g, ring, width, getToggleState() ? kv::RingOver::light : kv::RingOver::dark); // the lit word is bright
}

bool BrandleEditor::WordButton::keyPressed (const juce::KeyPress& key)
{
    // Space and Return are tried first; anything else gets the standard button handling.
    return kv::pressOnSpaceOrReturn (*this, key) || juce::Button::keyPressed (key);
}
