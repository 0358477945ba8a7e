// brandle-snapshot: builds the processor and its editor headlessly, plays the demo piece (or
// silence) through the processor for the given time while ticking the editor
// at 60 Hz, and writes the editor as a picture.
#include "CommandLine.h"
#include "DemoSignal.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <iostream>

namespace
{
// The app's icon: the face drawn large, the square around the steak cut out
// as a rounded tile and brought down to the size in halving steps, so that
// small icons stay crisp.
juce::Image iconFrom (juce::AudioProcessorEditor& editor, int size)
{
    // The 300 design pixels of the cut become 1200, above the 1024 that --icon allows, so the
    // steps below only ever shrink the picture.
    constexpr float scale = 4.0f;
    const juce::Rectangle<float> steak { 120.0f, 114.0f, 300.0f, 300.0f }; // design pixels of the 560 x 560 face
    // The cut is measured on a face of this size, so --width and --height must not count here. The
    // caller has drawn its ordinary picture by then.
    editor.setSize (560, 560);
    juce::Image large (juce::Image::ARGB, juce::roundToInt (560 * scale), juce::roundToInt (560 * scale), true,
                       juce::SoftwareImageType());
    {
        juce::Graphics g (large);
        // Draws the editor itself at four times the size instead of enlarging finished pixels,
        // which would blur it.
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintEntireComponent (g, true);
    }
    // The cut starts at pixel 480, 456 of the large picture.
    const auto face = large.getClippedImage ((steak * scale).toNearestInt());
    juce::Image image (juce::Image::ARGB, face.getWidth(), face.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        juce::Path tile;
        tile.addRoundedRectangle (image.getBounds().toFloat(), 0.18f * (float) image.getWidth());
        // Limits the drawing to the tile; the corners outside it stay transparent, as the image
        // was cleared when made. The corner radius is 18 % of the width, 216 of 1200 pixels.
        g.reduceClipRegion (tile);
        g.drawImageAt (face, 0, 0);
    }
    while (image.getWidth() > size)
    {
        // For a size of 128 the widths run 1200, 600, 300, 150, 128. The lower limit makes the
        // last step land on the size exactly, and the loop ends there.
        const int next = std::max (size, image.getWidth() / 2);
        image = image.rescaled (next, next, juce::Graphics::highResamplingQuality);
    }
    return image;
}

int fail (const juce::String& message)
{
    std::cerr << "brandle-snapshot: " << message << "\n";
    return 2;
}
} // namespace

// Sets up the processor, plays audio if asked, places the pointer and only then draws, since the
// picture shows the state the editor has reached by that point.
int main (int argc, char** argv)
{
    std::string out, pageName = "rare";
    int width = 560, height = 560;
    float scale = 1.0f, drive = 0.0f, blend = 100.0f, seconds = 0.0f;
    float modulation = 0.0f;
    // An icon of 0 means that none was asked for; the option's own range starts at 8.
    int icon = 0, oversampling = 2, renderOversampling = 0;
    bool silence = false, automated = false, plain = false, about = false;
    std::string hover;

    CLI::App app { "Draws Brandle's editor, headless, into a PNG, after playing the demo piece (or silence) through it.",
                   "brandle-snapshot" };
    app.add_option ("OUT", out, "the PNG file to write")->required();
    app.add_option ("--width", width, "editor width")->check (CLI::Range (1, 6000))->capture_default_str();
    app.add_option ("--height", height, "editor height")->check (CLI::Range (1, 6000))->capture_default_str();
    app.add_option ("--scale", scale, "display scale")
        ->check (command_line::finiteNumber() & CLI::Range (0.5f, 4.0f))
        ->capture_default_str();
    command_line::addPageOption (app, pageName);
    app.add_option ("--drive", drive, "drive in percent")
        ->check (command_line::finiteNumber() & CLI::Range (0.0f, 100.0f))
        ->capture_default_str();
    app.add_option ("--blend", blend, "wet share in percent")
        ->check (command_line::finiteNumber() & CLI::Range (0.0f, 100.0f))
        ->capture_default_str();
    app.add_option ("--play", seconds, "seconds of audio to play first, the face animating at 60 Hz")
        ->check (command_line::finiteNumber() & CLI::Range (0.0f, 60.0f))
        ->capture_default_str();
    app.add_flag ("--silence", silence, "play silence instead of the demo piece");
    app.add_option ("--modulate-drive", modulation, "a host's modulation of the drive, in percent")
        ->check (command_line::finiteNumber() & CLI::Range (-100.0f, 100.0f))
        ->capture_default_str();
    app.add_flag ("--automated", automated, "the host plays an automation of the drive");
    app.add_flag ("--plain", plain, "the plain editor, as without the face art");
    app.add_option ("--hover", hover, "the knob the pointer rests on, its readout showing")->check (CLI::IsMember ({ "drive", "blend" }));
    app.add_flag ("--about", about, "the about panel open");
    app.add_option ("--oversampling", oversampling, "the playback oversampling factor")
        ->check (CLI::IsMember ({ 2, 4, 8, 16 }))
        ->capture_default_str();
    app.add_option ("--render-oversampling", renderOversampling, "the rendering oversampling factor (0: as playback)")
        ->check (CLI::IsMember ({ 0, 4, 8, 16 }))
        ->capture_default_str();
    app.add_option ("--icon", icon, "write the app's icon instead, SIZE x SIZE: the steak's face, cut square from the editor")
        ->check (CLI::Range (8, 1024));
    if (const auto status = command_line::parseCommandLine (app, argc, argv))
        return *status;

    // The editor needs JUCE's message manager, which this sets up. Declared before the processor
    // and the editor, it is destroyed after both.
    juce::ScopedJuceInitialiser_GUI gui;
    const int page = command_line::pageIndex (pageName);
    BrandleProcessor processor;
    processor.setPlain (parameter_ids::page, (float) page);
    processor.setPlain (parameter_ids::drive, drive);
    processor.setPlain (parameter_ids::blend, blend);
    processor.setOversampling (oversampling);
    processor.setRenderOversampling (renderOversampling);
    // Turns percent into a share: 50 becomes 0.5, and -100 becomes -1.
    processor.setModulation (parameter_index::drive, 0.01f * modulation);
    if (automated)
    {
        BrandleProcessor::HostIndication playing;
        // Marks the drive as automated without moving it; its value stays the one set above.
        playing.automation = BrandleProcessor::automationPlaying;
        processor.setHostIndication (parameter_index::drive, playing);
    }
    // Declared after the processor it refers to, so that it is destroyed first.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plain ? new BrandleEditor (processor, kv::ArtSource {})
                                                              : processor.createEditor());
    editor->setSize (width, height);
    if (auto* brandle = dynamic_cast<BrandleEditor*> (editor.get()))
        brandle->followHost();

    // Play audio through the processor while the face animates at 60 Hz on a simulated clock.
    if (auto* face = dynamic_cast<BrandleEditor*> (editor.get()); face != nullptr && face->hasFace() && seconds > 0.0f)
    {
        constexpr double rate = 48000.0;
        // 48000 / 60 = 800 samples, so one processed block matches one tick of the face.
        constexpr int frame = 800; // one 60 Hz frame at 48 kHz
        double nowMs = 1000.0;
        face->clock = [&nowMs] { return nowMs; };
        processor.prepareToPlay (rate, frame);
        const int total = (int) (seconds * rate);
        // At least a second is made even for a shorter play time, so the piece is longer than one
        // frame and the modulo below has a positive divisor.
        auto audio = tools::makeDemoSignal (rate, std::max (1.0, (double) seconds));
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, frame);
        // Plays whole frames only: 0.51 s is 30.6 frames, of which 30 are played. Less than one
        // frame plays nothing.
        for (int pos = 0; pos + frame <= total; pos += frame)
        {
            // The block is filled anew on each pass because processBlock overwrites it. The modulo
            // keeps the start below the piece's length less one frame, so the copy can't read past
            // its end.
            for (int c = 0; c < 2; ++c)
                if (silence)
                    block.clear (c, 0, frame);
                else
                    block.copyFrom (c, 0, audio, c, pos % (audio.getNumSamples() - frame), frame);
            processor.processBlock (block, midi);
            // Moves the simulated time by the length of the audio just played, so the animation
            // doesn't depend on how fast the machine runs.
            nowMs += 1000.0 / 60.0;
            // Comes after the audio and the clock step, so that the face is drawn from both.
            face->tick();
        }
    }

    // What a user's pointer does: rest on a knob, or click the badge.
    for (auto* child : editor->getChildren())
    {
        // Looks among the editor's direct children and matches the slider's title in any case;
        // without --hover no knob matches.
        if (auto* knob = dynamic_cast<kv::Knob*> (child); knob != nullptr && ! hover.empty()
                                                          && knob->slider.getTitle().equalsIgnoreCase (juce::String (hover)))
            knob->mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f,
                                                0.0f, 0.0f, knob, knob, juce::Time(), {}, juce::Time(), 0, false));
    }
    if (auto* base = dynamic_cast<kv::EditorBase*> (editor.get()); base != nullptr && about)
        base->logoClicked();
    if (auto* brandle = dynamic_cast<BrandleEditor*> (editor.get()))
        brandle->followHost();

    // The software image type keeps the pixels in plain memory, so drawing needs no native image.
    // Width and height grow with the scale: 560 at 1.5 gives 840.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (width * scale), juce::roundToInt (height * scale), true,
                       juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        // Enlarges the drawing while the editor keeps its size, so the layout is that of --width
        // and --height at any scale.
        g.addTransform (juce::AffineTransform::scale (scale));
        editor->paintEntireComponent (g, true);
    }
    // The icon replaces the picture just drawn, so --scale, --width and --height don't set its
    // size, but the played audio and the pointer still show in it.
    if (icon > 0)
        image = iconFrom (*editor, icon);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (out));
    // A FileOutputStream writes at the end of an existing file, so an old picture left here would
    // stay in front of the new one.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        return fail ("cannot write " + file.getFullPathName());
    std::cout << "wrote " << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
