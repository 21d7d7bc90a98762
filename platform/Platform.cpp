#include "platform/Platform.h"

namespace t0rv4::platform
{
namespace
{
juce::String quotedArgument (const juce::String& argument, bool always)
{
    if (! always && argument.isNotEmpty() && ! argument.containsAnyOf (" \t\n\v\""))
        return argument;

    juce::String result ("\"");
    int backslashes = 0;
    for (auto c : argument)
    {
        if (c == '\\')
        {
            ++backslashes;
            continue;
        }
        result << juce::String::repeatedString ("\\", c == '"' ? backslashes * 2 + 1 : backslashes);
        backslashes = 0;
        result << juce::String::charToString (c);
    }
    return result + juce::String::repeatedString ("\\", backslashes * 2) + "\"";
}
} // namespace

// Always quoted, and escaped as CommandLineToArgvW reads it back, so a quote inside
// an argument can never close it early and add arguments of its own.
juce::String quoteElevatedParameters (const juce::StringArray& arguments)
{
    juce::String text;
    for (auto& argument : arguments)
        text << quotedArgument (argument, true) << ' ';
    return text;
}

juce::String windowsCommandLine (const juce::StringArray& arguments)
{
    juce::StringArray quoted;
    for (auto& argument : arguments)
        quoted.add (quotedArgument (argument, false));
    return quoted.joinIntoString (" ");
}
} // namespace t0rv4::platform
