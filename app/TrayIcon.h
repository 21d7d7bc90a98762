#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace t0rv4
{
/** The program's icon in the notification area. A left click opens the window; a
    right click shows the menu "Open", "Minimize to tray" and "Quit". */
class TessalyQuillonTrayIcon : public juce::SystemTrayIconComponent
{
public:
    ~TessalyQuillonTrayIcon () override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    std::function<void ()> onOpen;
    std::function<void ()> onQuit;
    std::function<bool ()> isMinimizeToTray;
    std::function<void (bool)> setMinimizeToTray;

    /** The menu a right click opens. */
    juce::PopupMenu createMenu ();
};
} // namespace t0rv4
