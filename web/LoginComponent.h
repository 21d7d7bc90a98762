#pragma once

#include "web/AuthService.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The sign-in card: an overlay that dims the window beneath and shows a fixed
    360 x 460 card with e-mail, password, "Remember me", the sign-in button and links
    to the maker's pages. Starts a sign-in through the service, shows its outcome and
    asks its owner to close it. */
class LoginComponent : public juce::Component, private AuthService::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener () = default;
        virtual void loginClosed () = 0;
        virtual void createAccountClicked () = 0;
    };

    explicit LoginComponent (AuthService& service);
    ~LoginComponent () override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void paint (juce::Graphics&) override;
    void resized () override;

    /** Opens a web page of the maker's server in the user's browser. */
    std::function<bool (const juce::String& address)> openPage;

    /** Top-left corner of the card in a view of the given size. */
    static juce::Point<int> cardOrigin (int width, int height);

private:
    /** A link that opens its page through the platform layer rather than a shell. */
    class PageLink : public juce::HyperlinkButton
    {
    public:
        using juce::HyperlinkButton::HyperlinkButton;
        std::function<void ()> open;

    private:
        void clicked () override
        {
            if (open)
                open ();
        }
    };

    void authStateChanged (bool signedIn) override;
    void authError (const juce::String& message) override;
    void sessionRestoreStarted () override { }
    void sessionRestoreFinished (bool) override { }

    void submit ();
    void setInputsEnabled (bool enabled);
    void showStatus (const juce::String& text, juce::Colour colour);

    AuthService& authService;
    juce::Label titleLabel;
    juce::Label emailLabel;
    juce::Label passwordLabel;
    juce::TextEditor emailEditor;
    juce::TextEditor passwordEditor;
    juce::ToggleButton rememberToggle;
    juce::TextButton loginButton;
    juce::TextButton createAccountButton;
    PageLink forgotPasswordLink;
    juce::TextButton closeButton;
    juce::Label statusLabel;
    juce::ListenerList<Listener> listeners;

    // Closes the view a moment after a sign-in. A member, so that nothing of it
    // outlives the view, not even at a quit within the delay.
    struct CloseTimer : juce::Timer
    {
        std::function<void ()> onTime;
        void timerCallback () override
        {
            stopTimer ();
            onTime ();
        }
    };
    CloseTimer closeTimer;

    JUCE_DECLARE_NON_COPYABLE (LoginComponent)
};
