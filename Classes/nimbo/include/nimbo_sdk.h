// nimbo_sdk.h — the backend client's configuration and start-up.
//
// The four settings come from the application's settings file at start-up; the client keeps them for
// the run and registers the API secret with the log, which masks it in every line.
#pragma once

#include <string>

class TNBOptions {
public:
    virtual ~TNBOptions() = default;
    // Whether the device is registered for push after each login rather than once at start-up.
    virtual bool getPush() const { return push_; }
    virtual void setPush(bool push) { push_ = push; }
    // Kept for the settings' shape; the native client does nothing with it.
    virtual bool getDebug() const { return debug_; }
    virtual void setDebug(bool debug) { debug_ = debug; }

private:
    bool push_ = false;
    bool debug_ = false;
};

class NimboSDK {
public:
    static void initialize(const std::string& apiKey, const std::string& secret,
                           const std::string& apiServerUrl, const std::string& apiVersion);
    static void initializeWithOptions(const std::string& apiKey, const std::string& secret,
                                      const std::string& apiServerUrl, const std::string& apiVersion,
                                      TNBOptions* options);

    static const std::string& getApiKey();
    static const std::string& getSecret();
    static const std::string& getApiServerUrl();
    static const std::string& getApiVersion();

    // Forgets the settings and every piece of client state held in memory (session token, me profile,
    // login hook, device profile, push listener, pending Facebook requests); the persisted copies stay.
    // For an orderly exit and between test cases.
    static void shutdown();
};
