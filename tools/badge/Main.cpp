// brandle-badge OUTDIR: draws the maker's badge (44 x 44 design pixels) and
// writes logo@1x.png, logo@2x.png and logo@3x.png into OUTDIR. The shipped
// pictures in common/art/ were made with it.
#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
constexpr int designSize = 44;

void drawBadge (juce::Graphics& g, float s)
{
    const auto r = juce::Rectangle<float> (0.0f, 0.0f, designSize * s, designSize * s);
    const auto centre = r.getCentre();

    // A warm dark disc with an ember rim.
    juce::ColourGradient disc (juce::Colour (0xff3a2a22), centre.translated (-6 * s, -8 * s), juce::Colour (0xff1a1412),
                               centre.translated (10 * s, 14 * s), true);
    g.setGradientFill (disc);
    g.fillEllipse (r.reduced (1.0f * s));
    g.setColour (juce::Colour (0xffff7a3d));
    g.drawEllipse (r.reduced (2.0f * s), 2.0f * s);

    // A quill: a curved vane with a spine, nib down to the left.
    juce::Path vane;
    vane.startNewSubPath (14 * s, 32 * s);
    vane.cubicTo (15 * s, 20 * s, 24 * s, 11 * s, 33 * s, 9 * s);
    vane.cubicTo (31 * s, 18 * s, 25 * s, 27 * s, 14 * s, 32 * s);
    vane.closeSubPath();
    g.setColour (juce::Colour (0xfff2e9dc));
    g.fillPath (vane);

    juce::Path spine;
    spine.startNewSubPath (11 * s, 35 * s);
    spine.cubicTo (17 * s, 26 * s, 24 * s, 17 * s, 32 * s, 10 * s);
    g.setColour (juce::Colour (0xff8a4a2a));
    g.strokePath (spine, juce::PathStrokeType (1.3f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Barbs cut into the vane.
    g.setColour (juce::Colour (0xff3a2a22));
    for (int i = 0; i < 4; ++i)
    {
        const float t = 0.3f + 0.16f * (float) i;
        const float x = 14 * s + t * 19 * s, y = 32 * s - t * 23 * s;
        g.drawLine (x, y, x + 4.5f * s, y + 1.0f * s, 0.8f * s);
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: brandle-badge OUTDIR\n";
        return 2;
    }
    const juce::File dir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! dir.isDirectory())
    {
        std::cerr << "brandle-badge: " << dir.getFullPathName() << " is not a folder\n";
        return 2;
    }
    for (int scale = 1; scale <= 3; ++scale)
    {
        juce::Image image (juce::Image::ARGB, designSize * scale, designSize * scale, true);
        {
            juce::Graphics g (image);
            drawBadge (g, (float) scale);
        }
        const auto file = dir.getChildFile ("logo@" + juce::String (scale) + "x.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        {
            std::cerr << "brandle-badge: cannot write " << file.getFullPathName() << "\n";
            return 2;
        }
        std::cout << "wrote " << file.getFullPathName() << "\n";
    }
    return 0;
}
