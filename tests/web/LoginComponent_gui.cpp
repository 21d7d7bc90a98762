/*
 * Tests the login overlay against a local test server, through a real AuthService and SessionStore
 * that share one temporary data folder. Each test gets a fresh view that reports its listener
 * calls and page openings into lists. A test drives the view by filling the fields and clicking,
 * then waits on the message loop until the status label, the listener or the server's request log
 * shows the expected state. Server fault rules add delays or error answers to login and refresh
 * requests.
 */
#include "tests/web/WebTestHelpers.h"
#include "web/LoginComponent.h"
#include "web/SessionStore.h"

#include "BuildConfig.h"

using namespace t0rv4::test;
using namespace t0rv4::test::web;

namespace
{
// Expected status label colours: red for refusals, muted while signing in, green on success,
// compared as the label's text colour.
const juce::Colour red { 0xffe74c3c };
const juce::Colour muted { 0xffa0a0b0 };
const juce::Colour green { 0xff27ae60 };

// Records each listener call by name in arrival order, so a test can compare the whole sequence,
// including that nothing came.
struct ViewEvents : LoginComponent::Listener
{
    juce::StringArray events;
    void loginClosed () override { events.add ("closed"); }
    void createAccountClicked () override { events.add ("createAccount"); }
};

class LoginViewTest : public ::testing::Test
{
protected:
    LocalServer server;
    TempFolder folder;
    // The data folder that both AuthService and SessionStore use; a session saved here is where a
    // newly made view finds its remembered e-mail.
    juce::String dataDir = folder.child ("data").getFullPathName ();
    ViewEvents events;
    juce::StringArray openedPages;
    std::unique_ptr<Api::ApiClient> client = std::make_unique<Api::ApiClient> (server.apiBase ());
    // auth is built on a reference to client, so client must outlive auth.
    std::unique_ptr<AuthService> auth = std::make_unique<AuthService> (*client, dataDir);
    std::unique_ptr<LoginComponent> view;

    void SetUp () override { makeView (); }

    // Resets in dependency order: first the view, which was built on auth, then auth, then the
    // client it holds. This body runs before any member is destroyed, so the server is still alive
    // throughout.
    ~LoginViewTest () override
    {
        view.reset ();
        auth.reset ();
        client.reset ();
    }

    // Can be called again to replace the view, and the assignment destroys the old one. openPage
    // is replaced so that links are recorded instead of opened, and returning true reports the
    // page as opened. setSize lays out the children whose bounds the layout test checks.
    void makeView ()
    {
        view = std::make_unique<LoginComponent> (*auth);
        view->addListener (&events);
        view->openPage = [this] (const juce::String& address)
        {
            openedPages.add (address);
            return true;
        };
        view->setSize (1120, 740);
    }

    // Finds a child by its component ID and casts it to the wanted type; a missing or mistyped
    // child is reported with its ID.
    template <typename Type> Type& child (const juce::String& id)
    {
        auto* c = dynamic_cast<Type*> (view->findChildWithID (id));
        EXPECT_NE (c, nullptr) << id;
        return *c;
    }

    juce::TextEditor& email () { return child<juce::TextEditor> ("email"); }
    juce::TextEditor& password () { return child<juce::TextEditor> ("password"); }
    juce::Button& login () { return child<juce::Button> ("login"); }
    juce::Label& status () { return child<juce::Label> ("status"); }
    juce::Colour statusColour () { return status ().findColour (juce::Label::textColourId); }

    // Pumps for 20 after the click so the queued work can start; the server's answer may still be
    // pending, which is why callers go on waiting with pumpUntil.
    void submit (const juce::String& emailText, const juce::String& passwordText)
    {
        email ().setText (emailText);
        password ().setText (passwordText);
        login ().triggerClick ();
        pump (20);
    }

    // Wraps the rule array in a faults object and sends it to the server's control channel.
    void setFaults (const juce::String& faultsJson) { server.control (json (R"({"faults": )" + faultsJson + "}")); }
};

TEST_F (LoginViewTest, CardAndControlsSitWhereTheLayoutSays)
{
    // The expected origins fit a 360 by 460 card centred with whole-number halving: (1120-360)/2 =
    // 380 and (740-460)/2 = 140, (361-360)/2 = 0, and (300-360)/2 = -30, so a window smaller than
    // the card gives a negative origin rather than zero.
    EXPECT_EQ (LoginComponent::cardOrigin (1120, 740), juce::Point<int> (380, 140));
    EXPECT_EQ (LoginComponent::cardOrigin (361, 461), juce::Point<int> (0, 0));
    EXPECT_EQ (LoginComponent::cardOrigin (300, 400), juce::Point<int> (-30, -30));

    // All bounds are in view coordinates. The controls start 32 in from the card's left edge, at
    // 412, and are 296 wide. The close button sits 8 in from the card's top right corner at (740,
    // 140).
    const std::pair<const char*, juce::Rectangle<int>> cases[] = {
        { "close", { 700, 148, 32, 32 } },
        { "title", { 412, 172, 296, 40 } },
        { "emailLabel", { 412, 244, 296, 20 } },
        { "email", { 412, 264, 296, 36 } },
        { "passwordLabel", { 412, 316, 296, 20 } },
        { "password", { 412, 336, 296, 36 } },
        { "remember", { 412, 380, 140, 24 } },
        { "forgotPassword", { 552, 380, 156, 24 } },
        { "status", { 412, 412, 296, 24 } },
        { "login", { 412, 444, 296, 38 } },
        { "createAccount", { 412, 492, 296, 34 } },
    };
    for (const auto& [id, bounds] : cases)
        EXPECT_EQ (child<juce::Component> (id).getBounds (), bounds) << id;

    // The login button spans x 412 to 708 and y 444 to 482.
    EXPECT_EQ (login ().getRight (), 708);
    EXPECT_EQ (login ().getBottom (), 482);
}

TEST_F (LoginViewTest, PaintsTheDimmedOverlayAndTheCard)
{
    // The snapshot includes the children and uses scale 1, so pixel coordinates equal component
    // coordinates.
    const auto image = view->createComponentSnapshot (view->getLocalBounds (), true, 1.0f);
    // If TQ_SHOT names a file, the snapshot is also saved there as a PNG for looking at by eye;
    // the checks run either way.
    if (auto shot = juce::SystemStats::getEnvironmentVariable ("TQ_SHOT", {}); shot.isNotEmpty ())
    {
        juce::FileOutputStream out { juce::File (shot) };
        juce::PNGImageFormat ().writeImageToStream (image, out);
    }
    // The points follow the card at (380, 140) from the layout test: (390, 150) is just inside its
    // corner, (430, 209) is near the bottom of the title box, and (700, 650) is below the card's
    // bottom edge at 600.
    const std::pair<juce::Point<int>, juce::Colour> cases[] = {
        { { 10, 10 }, juce::Colour (0xcc000000) }, // dimmed window
        { { 390, 150 }, juce::Colour (0xff1e1e3a) }, // inside the card
        { { 430, 209 }, juce::Colour (0xff9b59b6) }, // accent bar under the title
        { { 700, 650 }, juce::Colour (0xcc000000) }, // below the card
    };
    for (const auto& [point, colour] : cases)
        EXPECT_EQ (image.getPixelAt (point.x, point.y).toString (), colour.toString ()) << point.toString ();
}

TEST_F (LoginViewTest, StartsWithTheRememberedEmailOrThePlaceholder)
{
    // A fresh data folder holds no session, so the e-mail field starts empty and shows its
    // placeholder, and remember starts on.
    EXPECT_EQ (email ().getText (), "");
    EXPECT_TRUE (email ().getTextToShowWhenEmpty ().contains ("@"));
    EXPECT_EQ (password ().getTextToShowWhenEmpty (), "Password");
    EXPECT_EQ (password ().getPasswordCharacter (), (juce::juce_wchar)'*');
    EXPECT_TRUE (child<juce::Button> ("remember").getToggleState ());
    EXPECT_EQ (status ().getText (), "");

    // A session saved before the new view is made fills the e-mail field; the non-ASCII address
    // checks that it is read back as UTF-8.
    SessionStore::saveSession (dataDir, "token", juce::String::fromUTF8 ("jörg@example.test"), true);
    makeView ();
    EXPECT_EQ (email ().getText (), juce::String::fromUTF8 ("jörg@example.test"));
}

TEST_F (LoginViewTest, StatusTextsAndColours)
{
    struct Case
    {
        const char* what;
        juce::String email, password;
        juce::String text;
        juce::Colour colour;
        int requests;
    };
    // A blank e-mail or an empty password stops the view before any request is made. The e-mail is
    // trimmed but the password is not, so spaces around the e-mail still sign in, and a password
    // of spaces is sent and refused by the server.
    const Case cases[] = {
        { "e-mail of spaces", "   ", "secret", "Please enter email and password", red, 0 },
        { "no password", demoEmail, "", "Please enter email and password", red, 0 },
        { "wrong password", " " + demoEmail + " ", "wrong", "The e-mail address or password is not correct.", red, 1 },
        { "password of spaces", demoEmail, "   ", "The e-mail address or password is not correct.", red, 1 },
        { "right password", demoEmail, demoPassword, "Signed in!", green, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Resetting the server for each case makes countRequests see only this case's requests.
        server.reset ();
        submit (c.email, c.password);
        ASSERT_TRUE (pumpUntil ([&] { return status ().getText () == c.text; }));
        EXPECT_EQ (statusColour (), c.colour);
        EXPECT_TRUE (login ().isEnabled ());
        EXPECT_TRUE (email ().isEnabled ());
        EXPECT_TRUE (password ().isEnabled ());
        // The field keeps what was typed, spaces included; only the value that is sent is trimmed.
        EXPECT_EQ (email ().getText (), c.email); // the e-mail stays filled
        EXPECT_EQ (countRequests (server, "/auth/login"), c.requests);
    }

    // What was sent: the e-mail trimmed, the password as typed.
    server.reset ();
    submit ("  " + demoEmail + "\t", "  pass word ");
    ASSERT_TRUE (pumpUntil ([&] { return countRequests (server, "/auth/login") == 1; }));
    const auto body = json (apiRequests (server).front ()["body"].toString ());
    EXPECT_EQ (body["email"].toString (), demoEmail);
    EXPECT_EQ (body["password"].toString (), "  pass word ");
}

TEST_F (LoginViewTest, InputsAreDisabledWhileSigningIn)
{
    // A 700 ms delay on the login answer keeps the request pending, so the states seen right after
    // submit are the in-progress ones.
    setFaults (R"([{"path": "/auth/login", "delayMs": 700}])");
    submit (demoEmail, demoPassword);

    EXPECT_EQ (status ().getText (), "Signing in...");
    EXPECT_EQ (statusColour (), muted);
    const std::pair<const char*, bool> cases[] = {
        { "login", false },
        { "email", false },
        { "password", false },
        { "remember", true },
        { "close", true },
        { "createAccount", true },
        { "forgotPassword", true },
    };
    // Only the three controls that start or change a sign-in are disabled; the links, close and
    // remember stay usable.
    for (const auto& [id, enabled] : cases)
        EXPECT_EQ (child<juce::Component> (id).isEnabled (), enabled) << id;

    // Return in the password field goes through the disabled button: nothing more is sent.
    password ().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([&] { return status ().getText () == "Signed in!"; }));
    // The extra 300 after success gives any second request time to arrive before the count.
    pump (300);
    EXPECT_EQ (countRequests (server, "/auth/login"), 1);
    for (const auto& [id, enabled] : cases)
        EXPECT_TRUE (child<juce::Component> (id).isEnabled ()) << id;
}

TEST_F (LoginViewTest, ReturnInThePasswordFieldSignsIn)
{
    email ().setText (demoEmail);
    password ().setText (demoPassword);
    password ().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([&] { return status ().getText () == "Signed in!"; }));
    EXPECT_TRUE (auth->isSignedIn ());
}

TEST_F (LoginViewTest, ClosesItselfShortlyAfterSigningIn)
{
    submit (demoEmail, demoPassword);
    ASSERT_TRUE (pumpUntil ([&] { return status ().getText () == "Signed in!"; }));
    // The close is delayed: 300 after success no event has come, and it then arrives within 2000.
    pump (300);
    EXPECT_TRUE (events.events.isEmpty ());
    ASSERT_TRUE (pumpUntil ([&] { return events.events.contains ("closed"); }, 2000));
    EXPECT_EQ (events.events, juce::StringArray { "closed" });
}

TEST_F (LoginViewTest, DelayedCloseSurvivesTheViewBeingDeleted)
{
    submit (demoEmail, demoPassword);
    ASSERT_TRUE (pumpUntil ([&] { return status ().getText () == "Signed in!"; }));
    // The view is deleted while its delayed close is still pending. events is a fixture member and
    // stays alive, so a late call would show up in the check below.
    view.reset ();
    pump (1000);
    EXPECT_TRUE (events.events.isEmpty ());
}

TEST_F (LoginViewTest, LinksOpenTheMakersPagesThroughThePlatformOpener)
{
    // Both pages are built on the server address from the build configuration.
    const juce::String base (t0rv4::build::serverUrl);
    child<juce::Button> ("forgotPassword").triggerClick ();
    pump (50);
    // Forgot password only opens a page; the listener hears nothing.
    EXPECT_EQ (openedPages, juce::StringArray { base + "/forgot_pass.php" });
    EXPECT_TRUE (events.events.isEmpty ());

    child<juce::Button> ("createAccount").triggerClick ();
    pump (50);
    EXPECT_EQ (openedPages, (juce::StringArray { base + "/forgot_pass.php", base + "/customer_register.php" }));
    // Create account both opens its page and tells the listener.
    EXPECT_EQ (events.events, juce::StringArray { "createAccount" });

    child<juce::Button> ("close").triggerClick ();
    pump (50);
    EXPECT_EQ (events.events, (juce::StringArray { "createAccount", "closed" }));
}

TEST_F (LoginViewTest, ALaterRefreshStillUpdatesAHiddenView)
{
    submit (demoEmail, demoPassword);
    // Waits through sign-in and the delayed close, then hides the view, which stays alive and
    // attached to auth.
    ASSERT_TRUE (pumpUntil ([&] { return events.events.contains ("closed"); }, 3000));
    view->setVisible (false);
    events.events.clear ();

    // A 401 on refresh makes auth report an expired session; the hidden view still shows that
    // message, in red.
    setFaults (R"([{"path": "/auth/refresh", "status": 401}])");
    bool done = false;
    auth->refreshSession ([&] (bool) { done = true; });
    ASSERT_TRUE (pumpUntil ([&] { return done; }));
    EXPECT_EQ (status ().getText (), "Your session has expired. Please sign in again.");
    EXPECT_EQ (statusColour (), red);
}
} // namespace
