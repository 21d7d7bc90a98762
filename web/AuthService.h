#pragma once

#include "web/ApiClient.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

/** The signed-in user as the web API describes it. */
struct AuthUser
{
    juce::String id;
    juce::String email;
    juce::String displayName;
    juce::String avatarUrl;
};

/** Reads the four user fields from a JSON object; anything else gives an empty user. */
AuthUser parseAuthUser (const juce::var& value);

/** The lifetime member of a sign-in or refresh answer in seconds: 3600 when missing,
    its integer value when present (0 for null or text that is no number). */
juce::int64 expiresInFrom (const juce::var& data);

/** The refresh timer's delay: one minute before expiry, never sooner than 30 s and
    never later than 24 h. */
int refreshDelayMs (juce::int64 expiresInSeconds);

/** Keeps the sign-in session of one user on the message thread: signs in, hands the
    access token to the web API client, refreshes it before it expires and after a 401,
    restores a remembered session and tells its listeners about every change. */
class AuthService : public juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener () = default;
        virtual void authStateChanged (bool signedIn) = 0;
        virtual void authError (const juce::String& message) = 0;
        virtual void sessionRestoreStarted () { }
        virtual void sessionRestoreFinished (bool signedIn) { juce::ignoreUnused (signedIn); }
    };

    /** dataDirOverride is owned by the caller and must outlive the service. */
    AuthService (Api::ApiClient& client, const juce::String& dataDirOverride);
    ~AuthService () override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    bool isSignedIn () const noexcept { return signedIn; }
    const juce::String& getDataDirOverride () const noexcept { return dataDirOverride; }
    const AuthUser& getUser () const noexcept { return user; }

    void signIn (const juce::String& email, const juce::String& password, bool rememberMe);

    /** Refreshes the access token with the refresh token held. Only one refresh runs
        at a time: a call while one is under way waits for its outcome. An answer that
        comes after a sign-in replaced that token changes nothing; the completion then
        receives whether a user is signed in. */
    void refreshSession (std::function<void (bool)> done);

    void restoreSession ();

    void timerCallback () override;

private:
    bool applySession (const juce::var& accessToken, const juce::var& newRefreshToken, juce::int64 expiresIn,
        const juce::String& email, bool remember);
    void failSignIn (const juce::String& message);
    void finishRefresh (bool result);

    Api::ApiClient& apiClient;
    const juce::String& dataDirOverride;
    bool signedIn = false;
    AuthUser user;
    juce::String refreshToken;
    juce::String lastEmail;
    bool rememberMe = true;
    juce::ListenerList<Listener> listeners;

    // Completions waiting for the refresh under way; empty when none runs.
    bool refreshInFlight = false;
    std::vector<std::function<void (bool)>> refreshWaiters;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AuthService)
    JUCE_DECLARE_NON_COPYABLE (AuthService)
};
