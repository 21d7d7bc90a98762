#if defined(__linux__)
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include <juce_gui_basics/juce_gui_basics.h>

namespace t0rv4::test
{
// A display without a window manager lacks atoms that JUCE's windows refer to. The
// program's own handler forgives those errors; the test process needs one too.
void tolerateDisplayErrors ()
{
#if defined(__linux__)
    if (juce::XWindowSystem::getInstance ()->getDisplay () != nullptr)
        juce::X11Symbols::getInstance ()->xSetErrorHandler ([] (::Display*, ::XErrorEvent*) { return 0; });
#endif
}
} // namespace t0rv4::test
