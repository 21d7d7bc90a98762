// Kept apart from the other helpers: the X headers define macros that clash with them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace t0rv4::test
{
void tolerateDisplayErrors ()
{
    if (juce::XWindowSystem::getInstance ()->getDisplay () != nullptr)
        juce::X11Symbols::getInstance ()->xSetErrorHandler ([] (::Display*, ::XErrorEvent*) { return 0; });
}
} // namespace t0rv4::test
