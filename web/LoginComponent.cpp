/*
 * Shows a sign-in card centred over a dimmed background, with every control placed at fixed
 * offsets inside a 360 by 460 card. submit checks the fields and starts a sign-in through
 * AuthService. The component listens to that service, so it can switch the inputs back on and show
 * errors or success. After a success it waits briefly, then tells its own listeners to close. The
 * create-account and forgot-password controls open server pages through openPage. The email field
 * is filled from SessionStore at start.
 */
#include "web/LoginComponent.h"

#include "BuildConfig.h"
#include "platform/Platform.h"
#include "web/SessionStore.h"

// GCC 12 and later take the framework's listener iteration for a dangling pointer in
// optimised builds; it is not one (the iterator unlinks itself before it goes).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace
{
// The view's own words and colours.
namespace say
{
const juce::String title { "Sign In" };
const juce::String email { "Email" };
const juce::String password { "Password" };
const juce::String emailPlaceholder { "name@example.com" };
const juce::String passwordPlaceholder { "Password" };
const juce::String rememberMe { "Remember me" };
const juce::String login { "Login" };
const juce::String createAccount { "Create Account" };
const juce::String forgotPassword { "Forgot password?" };
const juce::String close { "X" };
const juce::String missingInput { "Please enter email and password" };
const juce::String signingIn { "Signing in..." };
const juce::String signedIn { "Signed in!" };
} // namespace say

namespace colour
{
const juce::Colour dim { 0xcc000000 };
const juce::Colour card { 0xff1e1e3a };
const juce::Colour accent { 0xff9b59b6 };
const juce::Colour title { 0xffececec };
const juce::Colour muted { 0xffa0a0b0 };
const juce::Colour white { 0xffffffff };
const juce::Colour createAccount { 0xff2c2c54 };
const juce::Colour fieldBackground { 0xff212140 };
const juce::Colour fieldOutline { 0xff2a2a4a };
const juce::Colour placeholder { 0x80a0a0b0 };
const juce::Colour error { 0xffe74c3c };
const juce::Colour success { 0xff27ae60 };
} // namespace colour

constexpr int cardWidth = 360;
constexpr int cardHeight = 460;
constexpr int closeDelayMs = 600;

const juce::String forgotPasswordPage { "/forgot_pass.php" };
const juce::String registerPage { "/customer_register.php" };

// Joins the build's server address with a page path such as "/forgot_pass.php".
juce::String pageAddress (const juce::String& page)
{
    return juce::String (t0rv4::build::serverUrl) + page;
}

void styleLabel (juce::Label& label, const juce::String& text, juce::Font font, juce::Colour textColour,
    juce::Justification justification = juce::Justification::centredLeft)
{
    // No notification is sent, so styling never triggers the label's listeners.
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, textColour);
    label.setJustificationType (justification);
}

void styleEditor (juce::TextEditor& editor, const juce::String& placeholder)
{
    editor.setMultiLine (false);
    editor.setFont (juce::Font (14.0f));
    editor.setColour (juce::TextEditor::backgroundColourId, colour::fieldBackground);
    editor.setColour (juce::TextEditor::textColourId, colour::title);
    editor.setColour (juce::TextEditor::outlineColourId, colour::fieldOutline);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, colour::accent);
    editor.setTextToShowWhenEmpty (placeholder, colour::placeholder);
}

void styleButton (juce::TextButton& button, const juce::String& text, juce::Colour fill, juce::Colour textColour)
{
    button.setButtonText (text);
    button.setColour (juce::TextButton::buttonColourId, fill);
    button.setColour (juce::TextButton::textColourOffId, textColour);
    button.setColour (juce::TextButton::textColourOnId, textColour);
}
} // namespace

// openPage starts as the platform's external opener. Every handler checks it before calling, so it
// may be left empty.
LoginComponent::LoginComponent (AuthService& service)
    : openPage (t0rv4::platform::openExternally)
    , authService (service)
    , forgotPasswordLink (say::forgotPassword, juce::URL (pageAddress (forgotPasswordPage)))
{
    styleLabel (
        titleLabel, say::title, juce::Font (22.0f, juce::Font::bold), colour::title, juce::Justification::centred);
    styleLabel (emailLabel, say::email, juce::Font (12.0f), colour::muted);
    styleLabel (passwordLabel, say::password, juce::Font (12.0f), colour::muted);
    // The component IDs let each control be looked up by name among the children.
    titleLabel.setComponentID ("title");
    emailLabel.setComponentID ("emailLabel");
    passwordLabel.setComponentID ("passwordLabel");

    styleEditor (emailEditor, say::emailPlaceholder);
    emailEditor.setComponentID ("email");
    styleEditor (passwordEditor, say::passwordPlaceholder);
    passwordEditor.setPasswordCharacter ((juce::juce_wchar)'*');
    passwordEditor.setComponentID ("password");

    rememberToggle.setButtonText (say::rememberMe);
    rememberToggle.setColour (juce::ToggleButton::textColourId, colour::muted);
    rememberToggle.setComponentID ("remember");

    styleButton (loginButton, say::login, colour::accent, colour::white);
    loginButton.setComponentID ("login");
    styleButton (createAccountButton, say::createAccount, colour::createAccount, colour::title);
    createAccountButton.setComponentID ("createAccount");
    styleButton (closeButton, say::close, juce::Colours::transparentBlack, colour::muted);
    closeButton.setComponentID ("close");

    forgotPasswordLink.setColour (juce::HyperlinkButton::textColourId, colour::muted);
    forgotPasswordLink.setFont (juce::Font (12.0f), false, juce::Justification::centred);
    forgotPasswordLink.setComponentID ("forgotPassword");

    styleLabel (statusLabel, {}, juce::Font (12.0f), colour::muted, juce::Justification::centred);
    statusLabel.setComponentID ("status");

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &emailLabel, &passwordLabel, &emailEditor,
             &passwordEditor, &rememberToggle, &loginButton, &createAccountButton, &forgotPasswordLink, &closeButton,
             &statusLabel })
        addAndMakeVisible (c);

    // The component is registered before any sign-in can start, so every answer reaches authError
    // or authStateChanged. The destructor removes it again.
    authService.addListener (this);
    // The stored email is set without a change notification. The remember toggle starts on
    // whatever was stored.
    emailEditor.setText (SessionStore::loadStoredEmail (authService.getDataDirOverride ()), false);
    rememberToggle.setToggleState (true, juce::dontSendNotification);

    loginButton.onClick = [this] { submit (); };
    // Through the button, so Return does nothing while a sign-in is under way.
    passwordEditor.onReturnKey = [this] { loginButton.triggerClick (); };
    createAccountButton.onClick = [this]
    {
        if (openPage)
            openPage (pageAddress (registerPage));
        listeners.call ([] (Listener& l) { l.createAccountClicked (); });
    };
    // The handler is replaced with one that goes through openPage, like the create-account button.
    forgotPasswordLink.open = [this]
    {
        if (openPage)
            openPage (pageAddress (forgotPasswordPage));
    };
    closeButton.onClick = [this] { listeners.call ([] (Listener& l) { l.loginClosed (); }); };
}

LoginComponent::~LoginComponent ()
{
    authService.removeListener (this);
}

void LoginComponent::addListener (Listener* listener)
{
    listeners.add (listener);
}
void LoginComponent::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

// For example, an 800 by 600 component gives an origin of (220, 70). A component smaller than the
// card gives a negative origin.
juce::Point<int> LoginComponent::cardOrigin (int width, int height)
{
    return { (width - cardWidth) / 2, (height - cardHeight) / 2 };
}

void LoginComponent::paint (juce::Graphics& g)
{
    const auto origin = cardOrigin (getWidth (), getHeight ());
    const auto card = juce::Rectangle<int> (origin.x, origin.y, cardWidth, cardHeight).toFloat ();

    g.fillAll (colour::dim);
    g.setColour (colour::card);
    g.fillRoundedRectangle (card, 12.0f);
    g.setColour (colour::accent.withAlpha ((juce::uint8)0x4c));
    g.drawRoundedRectangle (card, 12.0f, 1.0f);
    g.setColour (colour::accent);
    // The accent line is inset 40 pixels on each side: 40 + 280 + 40 = 360, the card's width.
    g.fillRect (origin.x + 40, origin.y + 68, 280, 2);
}

void LoginComponent::resized ()
{
    const auto o = cardOrigin (getWidth (), getHeight ());
    auto place = [o] (juce::Component& c, int x, int y, int w, int h) { c.setBounds (o.x + x, o.y + y, w, h); };

    // All offsets are relative to the card. The 32-pixel margins and 296-pixel widths add up to
    // 360. The close button sits 8 pixels from the right and top edges.
    place (closeButton, 320, 8, 32, 32);
    place (titleLabel, 32, 32, 296, 40);
    place (emailLabel, 32, 104, 296, 20);
    place (emailEditor, 32, 124, 296, 36);
    place (passwordLabel, 32, 176, 296, 20);
    place (passwordEditor, 32, 196, 296, 36);
    place (rememberToggle, 32, 240, 140, 24);
    place (forgotPasswordLink, 172, 240, 156, 24);
    place (statusLabel, 32, 272, 296, 24);
    place (loginButton, 32, 304, 296, 38);
    place (createAccountButton, 32, 352, 296, 34);
}

void LoginComponent::submit ()
{
    // Only the email is trimmed; a password is sent exactly as typed. If either field is empty, no
    // request is made.
    const auto email = emailEditor.getText ().trim ();
    const auto password = passwordEditor.getText ();
    if (email.isEmpty () || password.isEmpty ())
    {
        showStatus (say::missingInput, colour::error);
        return;
    }

    // The inputs are switched off before signIn, so a callback that switches them back on always
    // comes after. This holds even when the callback arrives during the call.
    setInputsEnabled (false);
    showStatus (say::signingIn, colour::muted);
    authService.signIn (email, password, rememberToggle.getToggleState ());
}

void LoginComponent::setInputsEnabled (bool enabled)
{
    // The remember toggle, the create-account button, the close button and the link stay enabled.
    loginButton.setEnabled (enabled);
    emailEditor.setEnabled (enabled);
    passwordEditor.setEnabled (enabled);
}

void LoginComponent::showStatus (const juce::String& text, juce::Colour textColour)
{
    statusLabel.setColour (juce::Label::textColourId, textColour);
    statusLabel.setText (text, juce::dontSendNotification);
}

void LoginComponent::authError (const juce::String& message)
{
    setInputsEnabled (true);
    showStatus (message, colour::error);
}

void LoginComponent::authStateChanged (bool signedIn)
{
    // The component reacts to any change of session state from the service, not only to a sign-in
    // that it started.
    setInputsEnabled (true);
    if (!signedIn)
        return; // the reason came through authError just before

    showStatus (say::signedIn, colour::success);
    // The timer handler is set before the timer starts. The 600 ms delay keeps the success message
    // on screen before listeners are told to close.
    closeTimer.onTime = [this] { listeners.call ([] (Listener& l) { l.loginClosed (); }); };
    closeTimer.startTimer (closeDelayMs);
}
