#pragma once

#include "kv/LookAndFeel.h"
#include "kv/WindowKeyboard.h"

#include <juce_audio_processors/juce_audio_processors.h>

// kv: the catalogue's skinned UI library, shared by its products' editors.
namespace kv
{
// The base of every editor of the catalogue: a fixed design canvas scaled
// uniformly into any window and centred, named rects placed from the
// manifest, the face picture or a drawn header, the maker's badge and an
// about panel.
class EditorBase : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    EditorBase (juce::AudioProcessor& processor, const ArtSource& source, int designWidth, int designHeight);
    EditorBase (juce::AudioProcessor& processor, int designWidth, int designHeight);
    ~EditorBase() override;

    void setDefaultSize();
    juce::Rectangle<int> getDesignArea() const;
    float getUiScale() const;
    juce::Rectangle<int> place (const juce::String& name, juce::Rectangle<float> fallback) const;
    juce::Rectangle<int> getContentArea() const;

    void paint (juce::Graphics& g) override;
    void paintBackdrop (juce::Graphics& g);
    void resized() override;
    virtual void layoutContent (juce::Rectangle<int> contentArea);
    juce::Rectangle<int> logoBounds() const;
    void logoClicked();

    class LogoBadge : public juce::Button
    {
    public:
        LogoBadge();
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
        bool keyPressed (const juce::KeyPress& key) override { return pressOnSpaceOrReturn (*this, key); }
        void focusGained (FocusChangeType cause) override { focusRing.gained (*this, cause); }
        void focusLost (FocusChangeType) override { focusRing.lost (*this); }
        const Skin* skin = nullptr;
        FocusRing focusRing;
    };

    // A card over the dimmed editor: the badge, the name, the version, the
    // licence, the web address and the support address. It closes on Close,
    // on Escape and on a click beside the card.
    class AboutPanel : public juce::Component
    {
    public:
        AboutPanel (const juce::String& productName, const juce::String& version, const juce::String& website,
                    const juce::String& supportEmail = {}, const Skin* skin = nullptr);
        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent& e) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void visibilityChanged() override;
        juce::Rectangle<int> card() const;
        // The card and its text grow with the editor: design pixels times this.
        void setScale (float newScale);
        // Called as the panel closes (the editor gives the keyboard back to the badge).
        std::function<void()> onClose;
        // Opens the web address; false when no browser could be started.
        std::function<bool (const juce::URL&)> openInBrowser = [] (const juce::URL& url) { return url.launchInDefaultBrowser(); };

        // What the user may do with the program, and under which licence the framework comes.
        static constexpr const char* licenceNote = "Free software under the GNU GPL, version 3 or later "
                                                   "(GPL-3.0-or-later). Built with JUCE, used under the GPL v3.";
        juce::Label titleLabel, versionLabel, noteLabel, licenceLabel, emailLabel;
        juce::TextButton linkButton, closeButton;
        const Skin* skin = nullptr;
        float scale = 1.0f;
    };

protected:
    void timerCallback() override;

    std::unique_ptr<AboutPanel> aboutPanel;
    juce::SharedResourcePointer<ArtStoreCache> artCache;
    Skin skin;
    LogoBadge logo;
    LookAndFeel lookAndFeel;
    int designWidth, designHeight;

private:
    WindowKeyboard keyboard { *this };
};
} // namespace kv
