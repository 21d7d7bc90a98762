#pragma once

#include "app/LaunchOptions.h"
#include "app/TrayIcon.h"
#include "ui/MainComponent.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace t0rv4
{
/** The program's one top-level window. It hosts the library window, owns the icon in
    the notification area, remembers its placement and can hide itself into the tray. */
class MainWindow : public juce::DocumentWindow, private juce::Timer
{
public:
    MainWindow (const LaunchOptions& options, juce::PropertiesFile* settings);
    ~MainWindow () override;

    /** Stores the placement under "window" while the window is showing and not minimised. */
    void saveWindowState ();

    /** Shows the window again, un-minimised, in front and with keyboard focus. */
    void restoreFromTray ();

    /** True while the window is hidden into the notification area. */
    bool isHiddenToTray () const { return hiddenToTray; }

    /** True when the tray icon really sits in a notification area, so that a window
        hidden there can be brought back by clicking it. */
    bool hasTrayIcon () const;

    MainComponent* getMainComponent () const { return content; }
    TessalyQuillonTrayIcon* getTrayIcon () const { return trayIcon.get (); }

    void resized () override;
    void moved () override;
    void closeButtonPressed () override;
    void minimiseButtonPressed () override;

private:
    void timerCallback () override;
    bool minimizeToTray () const;
    void keepStoredPlacement (juce::Rectangle<int> stored);
    void confirmPlacement ();
    void hideToTray ();

    juce::PropertiesFile* settings;
    MainComponent* content = nullptr;
    std::unique_ptr<TessalyQuillonTrayIcon> trayIcon;
    bool hiddenToTray = false;
    juce::Rectangle<int> placementToConfirm;

    JUCE_DECLARE_NON_COPYABLE (MainWindow)
};
} // namespace t0rv4
