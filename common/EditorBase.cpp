/*
 * Draws a plug-in editor from a skin's pictures or, without a panel picture, in plain colours with
 * a text header. Positions are held in design pixels: getDesignArea fits the design's proportions
 * into the window, and getUiScale derives from it the factor used for placing, painting and the
 * about panel. The constructor makes the skin and hands out its address, so one object serves the
 * look-and-feel, the logo and the panel. resized refreshes the scale, the panel and the logo, then
 * calls layoutContent, where a derived editor places its parts. logoClicked builds the panel once
 * and reuses it.
 */
#include "kv/EditorBase.h"

namespace kv
{
namespace
{
constexpr int maxWindowSize = 6000;
constexpr float headerHeight = 30.0f; // design pixels of the drawn header
constexpr float margin = 12.0f;
const juce::String makerName ("Quillfen Audio");

#ifdef JucePlugin_VersionString
const juce::String versionString (JucePlugin_VersionString);
#else
const juce::String versionString;
#endif

#ifdef JucePlugin_ManufacturerWebsite
const juce::String makerWebsite (JucePlugin_ManufacturerWebsite);
#else
const juce::String makerWebsite;
#endif

#ifdef JucePlugin_ManufacturerEmail
const juce::String makerEmail (JucePlugin_ManufacturerEmail);
#else
const juce::String makerEmail;
#endif

constexpr int cardWidth = 340, cardHeight = 300; // design pixels
} // namespace

EditorBase::EditorBase (juce::AudioProcessor& p, const ArtSource& source, int dw, int dh)
    : juce::AudioProcessorEditor (p), designWidth (dw), designHeight (dh)
{
    skin = artCache->forSource (source).makeSkin();
    logo.setName (makerName);
    lookAndFeel.skin = &skin;
    setLookAndFeel (&lookAndFeel);
    logo.skin = &skin;
    logo.setTitle (makerName);
    logo.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logo.onClick = [this] { logoClicked(); };
    // Added hidden: resized shows the logo once it finds that the skin has a picture for it.
    addChildComponent (logo);
    // An opaque component must cover all its pixels itself, which the fillAll at the top of paint
    // does.
    setOpaque (true);
}

EditorBase::EditorBase (juce::AudioProcessor& p, int dw, int dh) : EditorBase (p, ArtSource {}, dw, dh) {}

// The look-and-feel must be let go before it is destroyed; JUCE asserts if a component still uses
// it then.
EditorBase::~EditorBase() { setLookAndFeel (nullptr); }

// Setting the size leads to resized and from there to layoutContent, so call this once the parts
// placed there exist.
void EditorBase::setDefaultSize()
{
    setResizable (true, true);
    // The design size is also the smallest size, and no aspect ratio is fixed, so the window can
    // be wider or taller than the design.
    setResizeLimits (designWidth, designHeight, maxWindowSize, maxWindowSize);
    setSize (designWidth, designHeight);
}

// The largest centred rectangle with the design's proportions. An 800 x 400 design in a 1000 x 600
// window gets the smaller ratio, 1.25, so the area is 1000 x 500 at (0, 50), with bands of 50
// above and below.
juce::Rectangle<int> EditorBase::getDesignArea() const
{
    const auto b = getLocalBounds();
    // Without a design size there is no ratio to take, and dividing by zero must be avoided.
    if (designWidth <= 0 || designHeight <= 0)
        return b;
    const float s = std::min ((float) b.getWidth() / (float) designWidth, (float) b.getHeight() / (float) designHeight);
    const int w = juce::roundToInt (s * (float) designWidth), h = juce::roundToInt (s * (float) designHeight);
    return { b.getX() + b.getWidth() / 2 - w / 2, b.getY() + b.getHeight() / 2 - h / 2, w, h };
}

// Window pixels per design pixel, read back from the rounded width of the area so that placed
// parts agree with what is painted there.
float EditorBase::getUiScale() const
{
    return designWidth < 1 ? 1.0f : (float) getDesignArea().getWidth() / (float) designWidth;
}

// Turns a rectangle in design pixels into window pixels. At scale 1.25 with the area at (0, 50), a
// rectangle at (100, 40) of 60 x 20 lands at (125, 100) with 75 x 25. Position and size are
// rounded separately, so rectangles that touch in the design can end up a pixel apart.
juce::Rectangle<int> EditorBase::place (const juce::String& name, juce::Rectangle<float> fallback) const
{
    const auto a = getDesignArea();
    const float s = designWidth <= 0 ? 1.0f : getUiScale();
    const auto r = skin.manifest.rect (name, fallback);
    return { a.getX() + juce::roundToInt (s * r.getX()), a.getY() + juce::roundToInt (s * r.getY()),
             juce::roundToInt (s * r.getWidth()), juce::roundToInt (s * r.getHeight()) };
}

juce::Rectangle<int> EditorBase::getContentArea() const
{
    // The two routes differ a little. For an 800 x 400 design this fallback starts at y = 30 and
    // is 358 high, while the plain route below takes the header off first and then the margin on
    // all four sides, so it starts at 42 and is 346 high.
    if (skin.panel != nullptr || skin.manifest.hasRect ("content"))
        return place ("content", { margin, headerHeight, (float) designWidth - 2.0f * margin,
                                   (float) designHeight - headerHeight - margin });
    const float s = getUiScale();
    auto a = getDesignArea();
    a.removeFromTop (juce::roundToInt (headerHeight * s));
    return a.reduced (juce::roundToInt (margin * s));
}

void EditorBase::paint (juce::Graphics& g)
{
    g.fillAll (colours::background);
    const auto a = getDesignArea();

    // With a panel picture the drawn header is skipped altogether. The order matters: backdrop,
    // then panel, then lettering on top.
    if (skin.panel != nullptr)
    {
        const float p = skin.pixelScale (g);
        paintBackdrop (g);
        if (a.getWidth() > 0 && a.getHeight() > 0)
            skin.panel->draw (g, a.toFloat(), p, juce::RectanglePlacement::stretchToFit);
        if (skin.lettering != nullptr && ! a.isEmpty())
            skin.lettering->draw (g, a.toFloat(), p, juce::RectanglePlacement::stretchToFit);
        return;
    }

    const float s = getUiScale();
    auto header = a.withHeight (std::min (a.getHeight(), juce::roundToInt (headerHeight * s)));
    header = header.withTrimmedLeft (juce::roundToInt (margin * s)).withTrimmedRight (juce::roundToInt (margin * s));
    g.setColour (colours::text);
    g.setFont (LookAndFeel::titleFont (16.0f * s));
    g.drawText (getAudioProcessor()->getName(), header, juce::Justification::centredLeft, true);

    // Only after the name is drawn is the header cut short, so the version text and the line below
    // end 6 design pixels before the logo. The max keeps the right edge from passing the left one
    // in a narrow window.
    if (logo.isVisible())
        header.setRight (std::max (header.getX(), logo.getX() - juce::roundToInt (6.0f * s)));
    g.setColour (colours::text);
    g.setFont (LookAndFeel::bodyFont (LookAndFeel::smallTextHeight * s));
    g.drawText ("v" + versionString, header, juce::Justification::centredRight, true);

    g.setColour (colours::outline);
    g.drawHorizontalLine (a.getY() + header.getHeight(), (float) header.getX(), (float) header.getRight());
}

// Tiles the backdrop over the whole window, then darkens it towards the window's corners. paint
// draws the panel afterwards, so the shading shows only around it.
void EditorBase::paintBackdrop (juce::Graphics& g)
{
    const auto* backdrop = skin.art ("backdrop");
    if (backdrop == nullptr)
        return;
    const auto& picture = backdrop->forScale (skin.pixelScale (g));
    if (! picture.isValid())
        return;
    g.setTiledImageFill (picture, 0, 0, 1.0f);
    g.fillAll();

    const auto a = getDesignArea();
    // Half diagonals: the radii of circles through the corners of the design area and of the
    // window. For an 800 x 400 area in a 1200 x 400 window they are about 447 and 632.
    const float inner = std::hypot ((float) a.getWidth(), (float) a.getHeight()) / 2.0f;
    const float outer = std::hypot ((float) getWidth(), (float) getHeight()) / 2.0f;
    // When the window hardly exceeds the design there is next to nothing to shade. This also
    // catches an empty window, where the division below would be by zero.
    if (1.02f * inner >= outer)
        return;
    const auto centre = getLocalBounds().toFloat().getCentre();
    juce::ColourGradient vignette (juce::Colours::transparentBlack, centre, juce::Colour (0x4d000000),
                                   centre.translated (outer, 0.0f), true);
    // Holds the gradient clear out to the design's corners, at 0.707 of the radius in the example
    // above, and lets it darken only from there. The limits keep this stop apart from the
    // gradient's two ends.
    vignette.addColour (juce::jlimit (0.001, 0.999, (double) (inner / outer)), juce::Colours::transparentBlack);
    g.setGradientFill (vignette);
    g.fillAll();
}

void EditorBase::resized()
{
    // Set before any child is placed, so that whatever reads the skin's scale during layout gets
    // the new one.
    skin.uiScale = designWidth < 1 ? 1.0f : getUiScale();
    if (aboutPanel != nullptr)
    {
        aboutPanel->setScale (getUiScale());
        aboutPanel->setBounds (getLocalBounds());
    }
    if (skin.art ("logo") != nullptr)
    {
        logo.setVisible (true);
        logo.setBounds (logoBounds());
    }
    else
    {
        logo.setVisible (false);
    }
    // Comes last, so a derived editor finds the scale and the logo's bounds already up to date.
    layoutContent (getContentArea());
}

void EditorBase::layoutContent (juce::Rectangle<int>) {}

juce::Rectangle<int> EditorBase::logoBounds() const
{
    // Without a panel the logo sits in the drawn header: 24 design pixels square, 3 from the top
    // of the 30-pixel header and 12 from the right edge. In an 800-wide design it spans x = 764 to
    // 788.
    if (skin.panel != nullptr && skin.manifest.hasRect ("logo"))
        return place ("logo", {});
    const float s = getUiScale();
    const auto a = getDesignArea();
    return { a.getX() + juce::roundToInt (s * (float) (designWidth - 36)), a.getY() + juce::roundToInt (s * 3.0f),
             juce::roundToInt (s * 24.0f), juce::roundToInt (s * 24.0f) };
}

void EditorBase::logoClicked()
{
    if (aboutPanel == nullptr)
    {
        aboutPanel = std::make_unique<AboutPanel> (getAudioProcessor()->getName(), versionString, makerWebsite, makerEmail,
                                                   &skin);
        // Closing the panel gives the keyboard focus back to the logo that opened it. A component
        // that is not showing cannot take the focus, hence the test.
        aboutPanel->onClose = [this] {
            if (logo.isShowing())
                logo.grabKeyboardFocus();
        };
        // Added hidden, so that setVisible below is a real change and visibilityChanged runs to
        // take the focus.
        addChildComponent (*aboutPanel);
    }
    // Needed on first use, because earlier calls of resized had no panel to size.
    aboutPanel->setScale (getUiScale());
    aboutPanel->setBounds (getLocalBounds());
    aboutPanel->setVisible (true);
    aboutPanel->toFront (true);
}

void EditorBase::timerCallback() { stopTimer(); }

//==============================================================================
EditorBase::LogoBadge::LogoBadge() : juce::Button (makerName) {}

void EditorBase::LogoBadge::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto* picture = skin != nullptr ? skin->art ("logo") : nullptr;
    if (picture == nullptr)
        return;
    auto r = getLocalBounds().toFloat();
    // A press shrinks the picture by 4% of its width on each side.
    if (down)
        r = r.reduced (0.04f * r.getWidth());
    picture->draw (g, r, skin->uiScale * g.getInternalContext().getPhysicalPixelScaleFactor(),
                   juce::RectanglePlacement::stretchToFit);
    if (highlighted && ! down)
    {
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillEllipse (r);
    }
    if (focusRing.shows (*this))
    {
        juce::Path ring;
        ring.addEllipse (r.reduced (0.12f * r.getWidth())); // on the badge's dark face, inside its bright rim
        drawFocusRing (g, ring, 2.0f, RingOver::dark);
    }
}

//==============================================================================
EditorBase::AboutPanel::AboutPanel (const juce::String& productName, const juce::String& version, const juce::String& website,
                                    const juce::String& supportEmail, const Skin* artSkin)
    : skin (artSkin)
{
    setWantsKeyboardFocus (true);
    // The small lines in the light text colour too: at these sizes a dim
    // colour falls below a legible contrast on the card.
    const struct
    {
        // A reference, so the loop below sets up the member label itself.
        juce::Label& label;
        juce::String text;
    } labels[] = {
        { titleLabel, productName },
        { versionLabel, "Version " + version },
        { noteLabel, "Free, from " + makerName + "." },
        { licenceLabel, licenceNote },
        { emailLabel, supportEmail.isNotEmpty() ? "Support: " + supportEmail : juce::String() },
    };
    for (const auto& l : labels)
    {
        l.label.setText (l.text, juce::dontSendNotification);
        l.label.setColour (juce::Label::textColourId, colours::text);
        l.label.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (l.label);
    }

    // The click handler keeps its own copy of the address, since the constructor's argument may be
    // gone by the time of a click.
    linkButton.setButtonText (website);
    linkButton.setTitle ("Open " + website);
    linkButton.onClick = [this, website] {
        // Only the build's own web address is ever opened. Without a browser
        // the button says so and keeps the address in view.
        if (! openInBrowser (juce::URL (website)))
            linkButton.setButtonText ("No browser found: " + juce::URL (website).getDomain());
    };
    addAndMakeVisible (linkButton);

    closeButton.setButtonText ("Close");
    // Hiding is all it takes: visibilityChanged then calls onClose, as it does after Escape or a
    // click beside the card.
    closeButton.onClick = [this] { setVisible (false); };
    setScale (1.0f);
    addAndMakeVisible (closeButton);
}

void EditorBase::AboutPanel::setScale (float newScale)
{
    scale = newScale;
    // Design heights, chosen so that the smallest capitals stay at least 9 pixels tall at scale 1.
    const std::pair<juce::Label*, juce::Font> fonts[] = {
        { &titleLabel, LookAndFeel::titleFont (28.0f * scale) },
        { &versionLabel, LookAndFeel::bodyFont (LookAndFeel::smallTextHeight * scale) },
        { &noteLabel, LookAndFeel::bodyFont (LookAndFeel::smallTextHeight * scale) },
        { &licenceLabel, LookAndFeel::bodyFont (LookAndFeel::smallTextHeight * scale) },
        { &emailLabel, LookAndFeel::bodyFont (LookAndFeel::smallTextHeight * scale) },
    };
    for (const auto& [label, font] : fonts)
        label->setFont (font);
    // Called directly because a new scale moves the rows even when the panel's bounds stay the
    // same.
    resized();
    repaint();
}

// The card, centred, at the editor's scale.
juce::Rectangle<int> EditorBase::AboutPanel::card() const
{
    // Leaves at least 8 pixels free on each side. At scale 2 the card wants 680, but a 600-wide
    // window allows 584. Windows under 16 pixels give an empty card, not a negative size.
    const int w = std::min (getWidth() - 16, juce::roundToInt (cardWidth * scale));
    const int h = std::min (getHeight() - 16, juce::roundToInt (cardHeight * scale));
    return getLocalBounds().withSizeKeepingCentre (std::max (0, w), std::max (0, h));
}

void EditorBase::AboutPanel::paint (juce::Graphics& g)
{
    g.fillAll (colours::background.withAlpha (0.88f));
    const auto c = card().toFloat();
    g.setColour (colours::panel);
    g.fillRoundedRectangle (c, 8.0f);
    g.setColour (colours::outline);
    g.drawRoundedRectangle (c.reduced (0.5f), 8.0f, 1.0f);
    g.setColour (colours::accentSoft);
    g.fillRect (c.withHeight (3.0f * scale).reduced (8.0f * scale, 0.0f));
    if (const auto* badge = skin != nullptr ? skin->art ("logo") : nullptr)
        badge->draw (g, juce::Rectangle<float> (48.0f * scale, 48.0f * scale).withCentre ({ c.getCentreX(), c.getY() + 38.0f * scale }),
                     g.getInternalContext().getPhysicalPixelScaleFactor(), juce::RectanglePlacement::centred);
}

void EditorBase::AboutPanel::resized()
{
    const auto px = [this] (float designPixels) { return juce::roundToInt (designPixels * scale); };
    const auto c = card().reduced (px (16.0f), 0);
    const int x = c.getX(), w = c.getWidth();
    int y = card().getY() + px (66.0f);
    // Stacks the rows downwards, each at the card's inner width. From 66 at the top, below the
    // badge, the rows and gaps add up to 288 of the card's 300 design pixels. Row heights follow
    // the scale alone and do not shrink with a clamped card.
    const auto next = [&] (juce::Component& part, float height, float gap = 0.0f) {
        part.setBounds (x, y, w, px (height));
        y += px (height) + px (gap);
    };
    next (titleLabel, 34);
    next (versionLabel, 22);
    next (noteLabel, 24);
    next (licenceLabel, 44, 4);
    next (emailLabel, 22, 8);
    next (linkButton, 28, 8);
    next (closeButton, 28);
}

void EditorBase::AboutPanel::mouseDown (const juce::MouseEvent& e)
{
    // The panel covers the whole editor, so a click beside the card arrives here too and closes
    // it.
    if (! card().contains (e.getPosition()))
        setVisible (false);
}

bool EditorBase::AboutPanel::keyPressed (const juce::KeyPress& key)
{
    if (! key.isKeyCode (juce::KeyPress::escapeKey))
        return false;
    setVisible (false);
    return true;
}

void EditorBase::AboutPanel::visibilityChanged()
{
    if (isVisible() && isShowing())
        grabKeyboardFocus();
    else if (! isVisible() && onClose != nullptr)
        onClose();
}
} // namespace kv
