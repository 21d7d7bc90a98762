/*
 * Handles mouse input on the notification-area icon and builds its right-click menu. Every action
 * goes through the four callbacks the owner assigns, and each is checked for being set before it
 * is called.
 */
#include "app/TrayIcon.h"


namespace t0rv4
{

TessalyQuillonTrayIcon::~TessalyQuillonTrayIcon () = default;

juce::PopupMenu TessalyQuillonTrayIcon::createMenu ()
{
    // The menu is asynchronous: the icon may be gone when an item is chosen.
    juce::Component::SafePointer<TessalyQuillonTrayIcon> self (this);
    // call turns a pointer to one callback member into a menu action that reads the member when
    // clicked, so it uses whatever callback is set at that time.
    auto call = [self] (auto member)
    {
        return [self, member]
        {
            if (self != nullptr && (self.getComponent ()->*member) != nullptr)
                (self.getComponent ()->*member) ();
        };
    };

    juce::PopupMenu menu;
    menu.addItem ("Open Tessaly Quillon", call (&TessalyQuillonTrayIcon::onOpen));
    // The tick shows the current state; choosing the item sends the opposite of the state read
    // again at click time.
    menu.addItem ("Minimize to tray", true, isMinimizeToTray != nullptr && isMinimizeToTray (),
        [self]
        {
            if (self != nullptr && self->setMinimizeToTray != nullptr)
                self->setMinimizeToTray (!(self->isMinimizeToTray != nullptr && self->isMinimizeToTray ()));
        });
    menu.addSeparator ();
    menu.addItem ("Quit Tessaly Quillon", call (&TessalyQuillonTrayIcon::onQuit));
    return menu;
}

void TessalyQuillonTrayIcon::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown ())
    {
        const auto at = event.getScreenPosition ();
        // A 1x1 target at the pointer opens the menu where the click was.
        createMenu ().showMenuAsync (juce::PopupMenu::Options ().withTargetScreenArea ({ at.x, at.y, 1, 1 }));
    }
    else if (event.mods.isLeftButtonDown () && !event.mods.isMiddleButtonDown () && onOpen != nullptr)
    {
        // A double-click calls onOpen once more through mouseDoubleClick after this press.
        onOpen ();
    }
}

void TessalyQuillonTrayIcon::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (event.mods.isLeftButtonDown () && !event.mods.isRightButtonDown () && onOpen != nullptr)
        onOpen ();
}
} // namespace t0rv4
