// Text anyone can read at the default size, measured on the pixels a user
// sees: every line drawn as text, in every state of the editor, is at least
// 9 px tall in capitals and stands out from what lies under it by 4.5:1 on
// its median pixel. Focus rings change the control they mark by 3:1.
#include "common/ArtFixture.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>

#include "EditorProbe.h"

namespace
{
double contrast (juce::PixelARGB a, juce::PixelARGB b) { return kv_testing::contrast (juce::Colour (a), juce::Colour (b)); }

// One line of text as drawn: where its glyphs lie on the picture and how tall
// its capitals are there.
struct TextLine
{
    juce::Rectangle<float> area;
    float capHeight = 0.0f;
    float baseline = 0.0f;
};

// Passes every drawing call to a software renderer and notes each glyph. With
// the text left out it draws everything but the glyphs, so the two pictures
// differ exactly in the text's pixels.
class TextNotingContext final : public juce::LowLevelGraphicsContext
{
public:
    TextNotingContext (juce::Image& image, bool drawText) : inner (image), withText (drawText) {}

    std::vector<TextLine> lines;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override
    {
        transform = juce::AffineTransform::translation (o).followedBy (transform);
        inner.setOrigin (o);
    }
    void addTransform (const juce::AffineTransform& t) override
    {
        transform = t.followedBy (transform);
        inner.addTransform (t);
    }
    float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { inner.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
    bool isClipEmpty() const override { return inner.isClipEmpty(); }
    void saveState() override
    {
        saved.push_back (transform);
        inner.saveState();
    }
    void restoreState() override
    {
        restore();
        inner.restoreState();
    }
    void beginTransparencyLayer (float opacity) override
    {
        saved.push_back (transform);
        inner.beginTransparencyLayer (opacity);
    }
    void endTransparencyLayer() override
    {
        restore();
        inner.endTransparencyLayer();
    }
    void setFill (const juce::FillType& f) override { inner.setFill (f); }
    void setOpacity (float o) override { inner.setOpacity (o); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }
    void fillRect (const juce::Rectangle<int>& r, bool replace) override { inner.fillRect (r, replace); }
    void fillRect (const juce::Rectangle<float>& r) override { inner.fillRect (r); }
    void fillRectList (const juce::RectangleList<float>& r) override { inner.fillRectList (r); }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.fillPath (p, t); }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { inner.drawImage (i, t); }
    void drawLine (const juce::Line<float>& l) override { inner.drawLine (l); }
    void setFont (const juce::Font& f) override { inner.setFont (f); }
    const juce::Font& getFont() override { return inner.getFont(); }

    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        note (glyph, t);
        if (withText)
            inner.drawGlyph (glyph, t);
    }

private:
    void restore()
    {
        if (! saved.empty())
        {
            transform = saved.back();
            saved.pop_back();
        }
    }

    // The glyph's outline placed as the renderer places it: the font's height
    // scales the typeface's unit outline, then the glyph's and the context's transforms.
    void note (int glyph, const juce::AffineTransform& t)
    {
        const auto& font = inner.getFont();
        auto* typeface = font.getTypefacePtr().get();
        if (typeface == nullptr || font.getHeight() <= 0.0f)
            return;
        const auto placed = juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(), font.getHeight())
                                .followedBy (t)
                                .followedBy (transform);
        juce::Path outline, capital;
        typeface->getOutlineForGlyph (glyph, outline);
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions ("H", glyphs, offsets);
        if (outline.isEmpty() || glyphs.isEmpty())
            return;
        typeface->getOutlineForGlyph (glyphs[0], capital);
        const float capHeight = capital.getBoundsTransformed (placed).getHeight();
        const auto area = outline.getBoundsTransformed (placed);
        const float baseline = juce::Point<float>().transformedBy (placed).y;
        // Glyphs of one size on one baseline, a space or so apart, make one line.
        for (auto& line : lines)
            if (std::abs (line.baseline - baseline) < 0.5f && std::abs (line.capHeight - capHeight) < 0.05f
                && line.area.expanded (capHeight, 0.0f).intersects (area))
            {
                line.area = line.area.getUnion (area);
                return;
            }
        lines.push_back ({ area, capHeight, baseline });
    }

    juce::LowLevelGraphicsSoftwareRenderer inner;
    bool withText;
    juce::AffineTransform transform;
    std::vector<juce::AffineTransform> saved;
};

struct Picture
{
    juce::Image image;
    std::vector<TextLine> lines;
};

using Painter = std::function<void (juce::Graphics&)>;

Picture paint (juce::Rectangle<int> size, const Painter& painter, bool withText)
{
    juce::Image image (juce::Image::RGB, size.getWidth(), size.getHeight(), true, juce::SoftwareImageType());
    TextNotingContext context (image, withText);
    {
        juce::Graphics g (context);
        painter (g);
    }
    return { image, context.lines };
}

struct LineMeasure
{
    TextLine line;
    double medianContrast = 0.0;
    int pixels = 0;
};

// Each line's text pixels are those the text changed; each is compared with
// the same pixel without the text.
std::vector<LineMeasure> measureText (juce::Rectangle<int> size, const Painter& painter)
{
    const auto shown = paint (size, painter, true);
    const auto bare = paint (size, painter, false);
    const juce::Image::BitmapData withText (shown.image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData without (bare.image, juce::Image::BitmapData::readOnly);
    std::vector<LineMeasure> measures;
    // A pixel belongs to the last line drawn over it: text covered by a card
    // or a menu is not there to read.
    std::vector<bool> claimed ((size_t) (size.getWidth() * size.getHeight()));
    for (auto it = shown.lines.rbegin(); it != shown.lines.rend(); ++it)
    {
        const auto& line = *it;
        std::vector<double> contrasts;
        const auto area = line.area.getSmallestIntegerContainer().expanded (1).getIntersection (shown.image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto a = withText.getPixelColour (x, y).getPixelARGB();
                const auto b = without.getPixelColour (x, y).getPixelARGB();
                const auto index = (size_t) (y * size.getWidth() + x);
                if (a.getNativeARGB() != b.getNativeARGB() && ! claimed[index])
                {
                    claimed[index] = true;
                    contrasts.push_back (contrast (a, b));
                }
            }
        if (contrasts.empty())
            continue; // hidden under something else
        std::nth_element (contrasts.begin(), contrasts.begin() + (long) contrasts.size() / 2, contrasts.end());
        measures.push_back ({ line, contrasts[contrasts.size() / 2], (int) contrasts.size() });
    }
    return measures;
}

// Every line of text inside `within` (all of the picture if empty).
void expectLegible (juce::Rectangle<int> size, const Painter& painter, const std::string& state,
                    juce::Rectangle<int> within = {})
{
    const auto measures = measureText (size, painter);
    int lines = 0;
    for (const auto& m : measures)
    {
        if (! within.isEmpty() && ! within.toFloat().contains (m.line.area))
            continue;
        ++lines;
        const auto where = m.line.area.toNearestInt().toString();
        EXPECT_GE (m.line.capHeight, 9.0f) << state << ": capitals too small at " << where << " (" << m.line.capHeight << " px)";
        EXPECT_GE (m.medianContrast, 4.5) << state << ": too faint at " << where << " (" << m.medianContrast << ":1, " << m.pixels << " pixels)";
    }
    EXPECT_GT (lines, 0) << state << ": no text found";
}

void expectLegible (juce::Component& editor, const std::string& state, juce::Rectangle<int> within = {})
{
    expectLegible (editor.getLocalBounds(), [&] (juce::Graphics& g) { editor.paintEntireComponent (g, true); }, state,
                   within);
}

// A menu's items as its window draws them, one under another, the first one highlighted.
void expectLegible (juce::PopupMenu& menu, juce::LookAndFeel& lf, const std::string& state)
{
    constexpr int width = 240;
    std::vector<std::pair<juce::PopupMenu::Item, int>> items;
    int height = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        int w = width, h = 0;
        lf.getIdealPopupMenuItemSize (it.getItem().text, it.getItem().isSeparator, -1, w, h);
        items.emplace_back (it.getItem(), h);
        height += h;
    }
    ASSERT_FALSE (items.empty());
    expectLegible ({ width, height }, [&] (juce::Graphics& g) {
        lf.drawPopupMenuBackground (g, width, height);
        int y = 0;
        for (const auto& [item, h] : items)
        {
            g.saveState();
            g.setOrigin (0, y);
            lf.drawPopupMenuItem (g, { width, h }, item.isSeparator, item.isEnabled, y == 0, item.isTicked,
                                  item.subMenu != nullptr, item.text, item.shortcutKeyDescription, nullptr, nullptr);
            g.restoreState();
            y += h;
        }
    }, state);
}

void hover (kv::Knob& knob)
{
    knob.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                       0.0f, &knob.slider, &knob.slider, juce::Time(), {}, juce::Time(), 0, false));
}

struct Legibility : ::testing::TestWithParam<bool>
{
    BrandleProcessor processor;
    std::unique_ptr<BrandleEditor> editor = GetParam() ? std::make_unique<BrandleEditor> (processor)
                                                       : std::make_unique<BrandleEditor> (processor, kv::ArtSource {});
    BrandleEditorProbe probe { *editor };

    void SetUp() override
    {
        editor->setSize (560, 560);
        processor.setPlain (parameter_ids::drive, 42.0f);
        editor->followHost();
    }
};
} // namespace

INSTANTIATE_TEST_SUITE_P (BothEditors, Legibility, ::testing::Values (true, false),
                          [] (const auto& p) { return p.param ? "Face" : "Plain"; });

// The plate and the readout, the box a value is typed in, the settings menu
// and the about card.
TEST_P (Legibility, EveryTextInEveryState)
{
    hover (probe.drive());
    editor->followHost();
    ASSERT_TRUE (probe.readout().isVisible());
    expectLegible (*editor, "readout");

    editor->beginTyping (probe.blend());
    ASSERT_TRUE (probe.valueField().isVisible());
    expectLegible (*editor, "typing");
    editor->endTyping();

    std::vector<juce::PopupMenu> menus;
    editor->presentMenu = [&] (juce::PopupMenu menu, juce::Component*, std::function<void (int)>) { menus.push_back (menu); };
    editor->showSettingsMenu (nullptr, &probe.oversampling());
    editor->showKeyboardMenu (&probe.drive().slider);
    ASSERT_EQ (menus.size(), 2u);
    for (auto& menu : menus)
        expectLegible (menu, editor->getLookAndFeel(), "menu");

    // The editor is dimmed behind the card: only the card is there to read.
    editor->logoClicked();
    juce::Rectangle<int> card;
    for (auto* child : editor->getChildren())
        if (auto* about = dynamic_cast<kv::EditorBase::AboutPanel*> (child); about != nullptr && about->isVisible())
            card = about->card() + about->getPosition();
    ASSERT_FALSE (card.isEmpty());
    expectLegible (*editor, "about", card);
}

// The words under the grill are lettering in the art, on flat boxes: their
// text pixels are those that stand out from the box's own colour.
TEST (Legibility, TheWordsOnEveryPage)
{
    BrandleProcessor processor;
    BrandleEditor editor (processor);
    ASSERT_TRUE (editor.hasFace());
    editor.setSize (560, 560);
    BrandleEditorProbe probe (editor);
    for (int page = 0; page < 3; ++page)
    {
        processor.setPlain (parameter_ids::page, (float) page);
        editor.followHost();
        const auto picture = editor.createComponentSnapshot (editor.getLocalBounds());
        for (auto* word : probe.wordButtons())
        {
            SCOPED_TRACE (std::to_string (page) + " " + word->getName().toStdString());
            const auto box = word->getBounds().reduced (4);
            std::map<juce::uint32, int> counts;
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                    ++counts[picture.getPixelAt (x, y).getARGB()];
            const auto background = juce::Colour (
                std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; })->first);
            std::vector<double> contrasts;
            int top = box.getBottom(), bottom = box.getY();
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                    if (const double c = contrast (picture.getPixelAt (x, y).getPixelARGB(), background.getPixelARGB()); c > 1.2)
                    {
                        contrasts.push_back (c);
                        top = std::min (top, y);
                        bottom = std::max (bottom, y + 1);
                    }
            ASSERT_FALSE (contrasts.empty());
            std::nth_element (contrasts.begin(), contrasts.begin() + (long) contrasts.size() / 2, contrasts.end());
            EXPECT_GE (contrasts[contrasts.size() / 2], 4.5);
            EXPECT_GE (bottom - top, 9) << "capitals";
        }
    }
}

