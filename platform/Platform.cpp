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

namespace
{
juce::String quotedArgument (const juce::String& argument)
{
    if (argument.isNotEmpty() && ! argument.containsAnyOf (" \t\n\v\""))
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

juce::String windowsCommandLine (const juce::StringArray& arguments)
{
    juce::StringArray quoted;
    for (auto& argument : arguments)
        quoted.add (quotedArgument (argument));
    return quoted.joinIntoString (" ");
}
} // namespace t0rv4::platform
