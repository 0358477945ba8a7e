/*
 * Turns a processor's parameters into control ports, in the processor's own order, and converts
 * between a port's plain units and the parameter's 0..1. Each port's limits come from plainOf, and
 * normalisedOf clamps to them, so they must be set before it is used. A parameter without a range
 * keeps 0..1 on both sides.
 */
#include "Ports.h"

#include <cmath>

namespace lv2juce
{
namespace
{
const juce::RangedAudioParameter* rangedOf (const juce::AudioProcessorParameter* p)
{
    return dynamic_cast<const juce::RangedAudioParameter*> (p);
}

// Symbols are C identifiers: anything else becomes an underscore.
juce::String symbolFrom (const juce::String& id)
{
    juce::String s;
    for (auto c : id)
        s << (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128 ? juce::String::charToString (c) : juce::String ("_"));
    // A C identifier can't be empty or start with a digit: "2nd-gain" ends as "p_2nd_gain".
    if (s.isEmpty() || juce::CharacterFunctions::isDigit (s[0]))
        s = "p_" + s;
    return s;
}
} // namespace

float ControlPort::plainOf (float normalised) const
{
    if (const auto* ranged = rangedOf (parameter))
        return ranged->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
    return normalised;
}

float ControlPort::normalisedOf (float plain) const
{
    const float clamped = juce::jlimit (minimum, maximum, plain);
    // Whole-number ports round before converting, so 2.6 lands on the step for 3.
    if (const auto* ranged = rangedOf (parameter))
        return ranged->convertTo0to1 (isInteger ? std::round (clamped) : clamped);
    return clamped;
}

std::vector<ControlPort> controlPortsOf (juce::AudioProcessor& processor)
{
    std::vector<ControlPort> ports;
    for (auto* p : processor.getParameters())
    {
        ControlPort port;
        port.parameter = p;
        const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (p);
        port.symbol = symbolFrom (withId != nullptr ? withId->paramID : juce::String (p->getParameterIndex()));
        port.name = p->getName (256);
        port.unitLabel = p->getLabel();
        port.minimum = port.plainOf (0.0f);
        port.maximum = port.plainOf (1.0f);
        port.defaultValue = port.plainOf (p->getDefaultValue());
        if (p->isDiscrete() && rangedOf (p) != nullptr)
        {
            const auto& range = rangedOf (p)->getNormalisableRange();
            port.isInteger = range.interval == 1.0f && range.start == std::round (range.start);
            // Names are kept only when there is one for each whole value: a range of 0 to 3 needs
            // exactly 4, otherwise the port stays a plain integer.
            if (port.isInteger && p->getAllValueStrings().size() == (int) (port.maximum - port.minimum) + 1)
                port.choices = p->getAllValueStrings();
        }
        ports.push_back (port);
    }
    return ports;
}
} // namespace lv2juce
