/*
 * Keeps the sign-in session for the API client. signIn and restoreSession obtain tokens;
 * applySession then installs the access token in the client, stores the refresh token through
 * SessionStore and arms a timer to refresh one minute before expiry. refreshSession sends one
 * refresh at a time and queues each caller's completion until finishRefresh reports the result. A
 * successful refresh is followed by a session check that also reloads the user. All API callbacks
 * reach the service only through a weak reference, and listeners hear of state changes, errors and
 * restore progress.
 */
#include "web/AuthService.h"

#include "platform/Platform.h"
#include "web/SessionStore.h"

// GCC 12 and later take the framework's listener iteration for a dangling pointer in
// optimised builds; it is not one (the iterator unlinks itself before it goes).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace
{
const juce::String unableToSignIn { "Unable to sign in. Please try again." };
const juce::String missingSessionData { "The server response was missing session data." };

constexpr juce::int64 defaultLifetimeSeconds = 3600;
constexpr int minimumDelayMs = 30000;
constexpr int maximumDelayMs = 24 * 60 * 60 * 1000;

// Texts and numbers convert to text; null, objects and arrays give empty text.
juce::String valueText (const juce::var& value)
{
    // Numbers and booleans are converted by var::toString. Null, objects and arrays give empty
    // text, so a token of the wrong type fails the emptiness check in applySession.
    if (value.isString () || value.isInt () || value.isInt64 () || value.isDouble () || value.isBool ())
        return value.toString ();
    return {};
}

juce::var member (const juce::var& object, const char* name)
{
    // An absent member, or a value that is not an object, gives a void var.
    return object.getProperty (name, juce::var ());
}

// The leading integer of a text, without overflow: digits past the fifteenth are ignored.
juce::int64 leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer ();
    while (p.isWhitespace ())
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    juce::int64 value = 0;
    // Fifteen digits stay below 10^15, so the int64 cannot overflow. Example: "3600s" gives 3600,
    // " -20" gives -20 and "abc" gives 0.
    for (int digits = 0; p.isDigit () && digits < 15; ++p, ++digits)
        value = value * 10 + (*p - '0');
    return negative ? -value : value;
}
} // namespace

AuthUser parseAuthUser (const juce::var& value)
{
    if (!value.isObject ())
        return {};
    return { valueText (member (value, "id")), valueText (member (value, "email")),
        valueText (member (value, "displayName")), valueText (member (value, "avatarUrl")) };
}

juce::int64 expiresInFrom (const juce::var& data)
{
    auto* object = data.getDynamicObject ();
    if (object == nullptr || !object->hasProperty ("expiresIn"))
        return defaultLifetimeSeconds;

    const auto& value = object->getProperty ("expiresIn");
    // A bool counts as 1 or 0 seconds.
    if (value.isInt () || value.isInt64 () || value.isBool ())
        return (juce::int64)value;
    // Clamped before the cast, since converting an out-of-range double to an integer is undefined.
    if (value.isDouble ())
        return (juce::int64)juce::jlimit (-1.0e15, 1.0e15, (double)value);
    if (value.isString ())
        return leadingInteger (value.toString ());
    // A null or object-valued expiresIn gives 0, which refreshDelayMs turns into the 30 second
    // minimum.
    return 0;
}

int refreshDelayMs (juce::int64 expiresInSeconds)
{
    // The clamp to ±10^12 keeps seconds * 1000 within int64.
    const auto seconds = juce::jlimit<juce::int64> (-1'000'000'000'000, 1'000'000'000'000, expiresInSeconds);
    // A lifetime above 90 seconds refreshes one minute before expiry: 3600 gives 3,540,000 ms and
    // 91 gives 31,000. A lifetime of 90 or less gives 30,000.
    const juce::int64 delay = seconds - 60 > 30 ? seconds * 1000 - 60000 : minimumDelayMs;
    // Keeps the timer between 30 seconds and one day, so 100000 seconds gives 86,400,000 ms and
    // the cast to int is exact.
    return (int)juce::jlimit<juce::int64> (minimumDelayMs, maximumDelayMs, delay);
}

//==============================================================================
AuthService::AuthService (Api::ApiClient& client, const juce::String& dataDir)
    : apiClient (client)
    , dataDirOverride (dataDir)
{
    const juce::WeakReference<AuthService> weak (this);
    // The hooks run on the message thread and may outlive this service; through the weak reference
    // they then do nothing. A 401 starts a refresh with no completion to call.
    apiClient.onUnauthorized = [weak]
    {
        if (auto* self = weak.get ())
            self->refreshSession ({});
    };
    apiClient.onMaintenance = [weak]
    {
        if (auto* self = weak.get ())
            self->listeners.call ([] (Listener& l) { l.authError (Api::errorMessageForStatus (423)); });
    };
}

AuthService::~AuthService ()
{
    stopTimer ();
}

void AuthService::addListener (Listener* listener)
{
    listeners.add (listener);
}
void AuthService::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void AuthService::signIn (const juce::String& email, const juce::String& password, bool remember)
{
    // Stored before the request and read back from the service when the answer arrives.
    rememberMe = remember;

    auto* body = new juce::DynamicObject ();
    // The var takes ownership of the object, which is freed with the last copy of content.
    const juce::var content (body);
    body->setProperty ("email", email);
    body->setProperty ("password", password);
    body->setProperty ("deviceId", apiClient.getDeviceId ());
    body->setProperty ("deviceName", t0rv4::platform::physicalHostName ());

    const juce::WeakReference<AuthService> weak (this);
    apiClient.post (
        "/auth/login", content,
        [weak, email] (Api::Response response)
        {
            auto* self = weak.get ();
            if (self == nullptr)
                return;
            if (!response.ok)
            {
                // The server's message is preferred; the generic text covers answers that carry
                // none.
                self->failSignIn (response.errorMessage.isNotEmpty () ? response.errorMessage : unableToSignIn);
                return;
            }
            const auto& data = response.data;
            // The user is set before applySession, so listeners told of the sign-in already see
            // it.
            self->user = parseAuthUser (member (data, "user"));
            self->applySession (member (data, "accessToken"), member (data, "refreshToken"), expiresInFrom (data),
                email, self->rememberMe);
        },
        false);
}

bool AuthService::applySession (const juce::var& accessToken, const juce::var& newRefreshToken, juce::int64 expiresIn,
    const juce::String& email, bool remember)
{
    const auto access = valueText (accessToken);
    const auto refresh = valueText (newRefreshToken);
    // Both tokens are required. A partial answer fails the sign-in and leaves the client's access
    // token and the stored refresh token as they were.
    if (access.isEmpty () || refresh.isEmpty ())
    {
        failSignIn (missingSessionData);
        return false;
    }

    apiClient.setAccessToken (access);
    refreshToken = refresh;
    lastEmail = email;
    rememberMe = remember;
    SessionStore::saveSession (dataDirOverride, refreshToken, email, remember);
    // Each successful session restarts the timer with the new lifetime.
    startTimer (refreshDelayMs (expiresIn));
    signedIn = true;
    listeners.call ([] (Listener& l) { l.authStateChanged (true); });
    return true;
}

void AuthService::failSignIn (const juce::String& message)
{
    signedIn = false;
    stopTimer ();
    // authError is sent before authStateChanged(false), so listeners get the message before the
    // signed-out state.
    listeners.call ([&message] (Listener& l) { l.authError (message); });
    listeners.call ([] (Listener& l) { l.authStateChanged (false); });
}

void AuthService::refreshSession (std::function<void (bool)> done)
{
    // With no refresh token there is nothing to send: the caller hears false at once and no
    // listener is told.
    if (refreshToken.isEmpty ())
    {
        if (done)
            done (false);
        return;
    }

    // A rotating server accepts each refresh token once: never send it twice.
    refreshWaiters.push_back (std::move (done));
    // A caller arriving during a refresh only adds its completion; finishRefresh answers all of
    // them with one result.
    if (refreshInFlight)
        return;
    refreshInFlight = true;

    auto* body = new juce::DynamicObject ();
    const juce::var content (body);
    body->setProperty ("refreshToken", refreshToken);

    const juce::WeakReference<AuthService> weak (this);
    apiClient.post (
        "/auth/refresh", content,
        [weak, sentToken = refreshToken] (Api::Response response)
        {
            auto* self = weak.get ();
            if (self == nullptr)
                return;
            // A sign-in since this refresh was sent replaced the session: the answer
            // must neither sign the new user out nor bring the old session back.
            if (self->refreshToken != sentToken)
            {
                // A stale answer only releases the waiters, each told whether a session is signed
                // in now.
                self->finishRefresh (self->signedIn);
                return;
            }
            if (!response.ok)
            {
                // failSignIn clears the signed-in state and stops the timer before the waiters
                // hear false.
                self->failSignIn (response.errorMessage);
                self->finishRefresh (false);
                return;
            }

            const auto& data = response.data;
            if (!self->applySession (member (data, "accessToken"), member (data, "refreshToken"), expiresInFrom (data),
                    self->lastEmail, self->rememberMe))
            {
                // applySession has already reported the missing data through failSignIn.
                self->finishRefresh (false);
                return;
            }

            // A 401 here must not start yet another refresh.
            Api::Request check;
            check.method = Api::Method::Get;
            check.path = "/auth/session";
            check.requiresAuth = true;
            check.skipUnauthorizedHook = true;
            check.callback = [weak] (Api::Response session)
            {
                if (auto* s = weak.get ())
                {
                    if (session.ok)
                        s->user = parseAuthUser (session.data);
                    // The waiters hear true only when the session check succeeds. A failed check
                    // reports false but keeps the new tokens and the timer.
                    s->finishRefresh (session.ok);
                }
            };
            self->apiClient.enqueue (std::move (check));
        },
        false);
}

void AuthService::finishRefresh (bool result)
{
    refreshInFlight = false;
    // Moved out and cleared before any completion runs, so a completion that calls refreshSession
    // starts a new round with its own waiter list.
    auto waiters = std::move (refreshWaiters);
    refreshWaiters.clear ();
    for (auto& done : waiters)
        if (done)
            done (result);
}

void AuthService::timerCallback ()
{
    // The timer fires once; applySession starts it again after a successful refresh.
    stopTimer ();
    refreshSession ({});
}

void AuthService::restoreSession ()
{
    const auto storedToken = SessionStore::loadStoredRefreshToken (dataDirOverride);
    // Both the session file and a non-empty stored token are needed; otherwise restore ends as
    // failed without any request.
    if (!SessionStore::sessionFilePath (dataDirOverride).existsAsFile () || storedToken.isEmpty ())
    {
        listeners.call ([] (Listener& l) { l.sessionRestoreFinished (false); });
        return;
    }

    refreshToken = storedToken;
    lastEmail = SessionStore::loadStoredEmail (dataDirOverride);
    listeners.call ([] (Listener& l) { l.sessionRestoreStarted (); });

    const juce::WeakReference<AuthService> weak (this);
    // The stored refresh token goes through the normal refresh path, and that result, including
    // the session check, decides sessionRestoreFinished.
    refreshSession (
        [weak] (bool restored)
        {
            if (auto* self = weak.get ())
                self->listeners.call ([restored] (Listener& l) { l.sessionRestoreFinished (restored); });
        });
}
