#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Who may look at the web view: the users file with its slow salted password hashes, and the
// sessions of those who logged in.

namespace kv {
class Clock;
}

namespace kv::web {

// The users file: UTF-8 text, one user a line "NAME:HASH", HASH being libsodium's
// crypto_pwhash_str text (Argon2id with its salt and costs).
class UserFile {
public:
    // False with the reason when the file cannot be read or holds a line that is no user.
    bool load(const std::string& path, std::string& error);
    bool empty() const { return users_.empty(); }
    // Whether the password is the user's. An unknown name costs as much time as a known one.
    bool check(const std::string& name, const std::string& password) const;

private:
    std::map<std::string, std::string> users_;
};

// A name the file can hold: 1 to 64 bytes of UTF-8 without ":" and control characters.
bool validUserName(const std::string& name);
// The hash of a password as the file keeps it; empty when it could not be made.
std::string passwordHash(const std::string& password);
// Adds the user to the file (made when missing), or gives a known user the new password. The
// file is replaced as a whole and readable by its owner only. False with the reason.
bool storeUser(const std::string& path, const std::string& name, const std::string& password, std::string& error);

// Logged-in sessions: a random token each, valid for `lifetime` seconds from the login by
// `clock`. Used from any number of threads.
class Sessions {
public:
    static constexpr int kLifetimeSeconds = 8 * 3600;
    explicit Sessions(const Clock& clock, int lifetime = kLifetimeSeconds) : clock_(clock), lifetime_(lifetime) {}

    std::string open(const std::string& user);
    bool valid(const std::string& token);
    void close(const std::string& token);
    int lifetime() const { return lifetime_; }

private:
    const Clock& clock_;
    const int lifetime_;
    std::mutex mutex_;
    std::map<std::string, double> expires_;   // token -> when it ends
};

// The value of cookie `name` in a Cookie header; empty when it has none.
std::string cookieValue(const std::string& header, const std::string& name);

} // namespace kv::web
