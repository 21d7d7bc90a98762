#include "platform/Platform.h"

namespace t0rv4::platform
{
juce::String quoteElevatedParameters (const juce::StringArray& arguments)
{
    juce::String text;
    for (auto& argument : arguments)
    {
        juce::String quoted = argument;
        if (! quoted.startsWithChar ('"'))
            quoted = "\"" + quoted;
        if (! quoted.endsWithChar ('"') || quoted.length() == 1)
            quoted << '"';
        text << quoted << ' ';
    }
    return text;
}
} // namespace t0rv4::platform
