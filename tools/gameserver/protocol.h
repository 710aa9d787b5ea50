// The gateway protocol as the server sees it: the decoded form of a request body, the shared
// signing constants (read from the build settings file, never from code), and the checks of the
// common suffix (`auth_hash`) and of the per-action `hash`.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class Config;
}

namespace gameserver {

// The largest magnitude a number of a request may have: every id, type, count and step the game
// sends fits, and no sum or product of a few of them can overflow.
constexpr int64_t kMaxNumber = 2147483647;

// A number field outside its range: the request is refused with this text, nothing is done.
class BadField : public std::runtime_error {
  public:
    explicit BadField(const std::string& field) : std::runtime_error("number out of range: " + field) {}
};

// A decoded form body (or query string). Keeps every pair in order; lookups take the first
// occurrence, so a body that carries the suffix twice is read by its first copy. Texts that are
// not valid UTF-8 are repaired on arrival (each broken byte becomes U+FFFD), so nothing stored
// from a request can make a reply fail to serialise.
class Form {
  public:
    Form() = default;
    static Form parse(std::string_view body);
    explicit Form(std::vector<std::pair<std::string, std::string>> pairs);

    std::optional<std::string> get(const std::string& name) const;
    std::string text(const std::string& name, const std::string& fallback = "") const;
    // Whole number from a decimal field. Missing or not a number ("", "12abc") is nullopt; a
    // number outside lo..hi (overflow included) throws BadField.
    std::optional<int64_t> integer(const std::string& name, int64_t lo = -kMaxNumber,
                                   int64_t hi = kMaxNumber) const;
    int64_t integerOr(const std::string& name, int64_t fallback, int64_t lo = -kMaxNumber,
                      int64_t hi = kMaxNumber) const;
    const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

  private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

// The text with every byte that is not part of a well-formed UTF-8 sequence (overlong forms,
// surrogates and code points beyond U+10FFFF included) replaced by U+FFFD.
std::string repairUtf8(std::string_view s);

// True when the text is one or more ASCII digits (the only shape an id may take in a path).
bool isDigits(std::string_view s);
// Parses a decimal id; rejects empty, signs, non-digits and values beyond int64.
std::optional<int64_t> parseId(std::string_view s);

// The constants shared with the game client.
class Signing {
  public:
    static Signing fromConfig(const platform::Config& config);

    // HMAC-MD5 digest that `auth_hash` carries, of `x` = auth_number followed by the date.
    std::string requestHash(const std::string& x) const;
    // The two forms of the action `hash` over s (prefix + gc + gp + vk + hashed fields):
    // HMAC-MD5 on phones, MD4 on the desktop builds. `linked` is gc + "x" + gp + "x" + vk.
    std::string userHashMobile(const std::string& s, const std::string& linked) const;
    std::string userHashDesktop(const std::string& s, const std::string& linked) const;
    // The action prefix of the given width (1 to 4 characters); "" for any other width.
    std::string prefix(int width) const;

  private:
    std::string text15_, text10_, number10_, key6_;
    std::string word9_, word7_, key15_;
    std::string prefix1_, prefix2_, prefix3_, prefix4_;
};

// The player identity fields of the common suffix.
struct Suffix {
    std::string id, vk, gc, gp, fb, username;
    std::string authNumber, authHash;
    bool norestore = false;
};

Suffix readSuffix(const Form& form);
// "YYYY-MM-DD" of a time in seconds since the epoch, in UTC.
std::string dateText(int64_t epochSeconds);

// Checks auth_hash against the server's date and the day before and after (the client signs
// with its local date). The number must be 1..999999999.
bool authHashValid(const Signing& signing, const Suffix& suffix, int64_t nowSeconds);

// Checks `hash` of a signed action: either digest form is accepted.
bool actionHashValid(const Signing& signing, const Form& form, int prefixWidth,
                     const std::vector<std::string>& hashedFields);

}  // namespace gameserver
