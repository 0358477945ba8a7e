// brandle-snapshot OUT.png [--width W] [--height H] [--scale S] [--page rare|medium|well]
//                  [--drive 0..100] [--blend 0..100] [--play SECONDS] [--silence]
// Builds the processor and its editor headlessly, plays the demo piece (or
// silence) through the processor for the given time while ticking the editor
// at 60 Hz, and writes the editor as a picture.
#include "DemoSignal.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <iostream>

namespace
{
void setPlain (BrandleProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

int fail (const juce::String& message)
{
    std::cerr << "brandle-snapshot: " << message << "\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::String out;
    int width = 560, height = 560;
    float scale = 1.0f, drive = 0.0f, blend = 100.0f, seconds = 0.0f;
    bool silence = false;
    int page = 0;
    const juce::StringArray pages { "rare", "medium", "well" };

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const bool hasValue = i + 1 < argc;
        const juce::String value = hasValue ? juce::String (argv[i + 1]) : juce::String();
        if (arg == "--width" && hasValue)
            width = value.getIntValue(), ++i;
        else if (arg == "--height" && hasValue)
            height = value.getIntValue(), ++i;
        else if (arg == "--scale" && hasValue)
            scale = value.getFloatValue(), ++i;
        else if (arg == "--drive" && hasValue)
            drive = value.getFloatValue(), ++i;
        else if (arg == "--blend" && hasValue)
            blend = value.getFloatValue(), ++i;
        else if (arg == "--play" && hasValue)
            seconds = value.getFloatValue(), ++i;
        else if (arg == "--silence")
            silence = true;
        else if (arg == "--page" && hasValue)
            page = pages.indexOf (value.toLowerCase()), ++i;
        else if (! arg.startsWith ("--") && out.isEmpty())
            out = arg;
        else
            return fail ("unknown or incomplete option " + arg);
    }
    if (out.isEmpty())
        return fail ("usage: brandle-snapshot OUT.png [--width W] [--height H] [--scale S] [--page P] [--drive D] [--blend B]");
    if (width < 1 || height < 1 || width > 6000 || height > 6000 || ! (scale >= 0.5f && scale <= 4.0f) || page < 0
        || ! (drive >= 0.0f && drive <= 100.0f) || ! (blend >= 0.0f && blend <= 100.0f) || ! (seconds >= 0.0f && seconds <= 60.0f))
        return fail ("an option is out of range");

    BrandleProcessor processor;
    setPlain (processor, "page", (float) page);
    setPlain (processor, "drive", drive);
    setPlain (processor, "blend", blend);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setSize (width, height);

    // Play audio through the processor while the face animates at 60 Hz on a simulated clock.
    if (auto* face = dynamic_cast<BrandleEditor*> (editor.get()); face != nullptr && face->hasFace() && seconds > 0.0f)
    {
        constexpr double rate = 48000.0;
        constexpr int frame = 800; // one 60 Hz frame at 48 kHz
        double nowMs = 1000.0;
        face->clock = [&nowMs] { return nowMs; };
        processor.prepareToPlay (rate, frame);
        const int total = (int) (seconds * rate);
        auto audio = tools::makeDemoSignal (rate, std::max (1.0, (double) seconds));
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, frame);
        for (int pos = 0; pos + frame <= total; pos += frame)
        {
            for (int c = 0; c < 2; ++c)
                if (silence)
                    block.clear (c, 0, frame);
                else
                    block.copyFrom (c, 0, audio, c, pos % (audio.getNumSamples() - frame), frame);
            processor.processBlock (block, midi);
            nowMs += 1000.0 / 60.0;
            face->tick();
        }
    }

    juce::Image image (juce::Image::ARGB, juce::roundToInt (width * scale), juce::roundToInt (height * scale), true,
                       juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor->paintEntireComponent (g, true);
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (out);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        return fail ("cannot write " + file.getFullPathName());
    std::cout << "wrote " << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
