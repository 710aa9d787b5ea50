// Localisation: the language of the run, chosen once from the platform's UI language, and the
// flat table `translation` of UI texts in that language (English where the language has none).
// The table of texts is static data of the game; a Translation is built from it once per run and
// lives in the context (ctx().translation).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {
struct SystemInfo;
}

namespace game {

// A text, or for the list-valued keys a list of texts.
using L10nValue = std::variant<std::string, std::vector<std::string>>;

// The flat table: the four language fields and every key's value in the chosen language.
class Translation {
  public:
    std::string lang;           // "ru", "en", "de" or "fr": texts and the server's `lang`
    std::string lang_db;        // "ru" or "en": content columns and word-bearing images
    std::string lang_tutorial;  // "ru", "en", "de", "fr" or "es"
    std::string country;        // the locale's country, as the platform reports it

    // The text of a key ("" when the key is absent or holds a list). The four field names
    // answer with their fields.
    const std::string& text(std::string_view key) const;
    // The list of a list-valued key (empty when absent or a text).
    const std::vector<std::string>& list(std::string_view key) const;
    // Element i (1-based) of a list ("" outside it).
    const std::string& item(std::string_view key, size_t index1) const;
    bool has(std::string_view key) const;
    // nullptr when absent.
    const L10nValue* find(std::string_view key) const;
    // Adds or replaces a key (the card art's copies of the base-card names).
    void set(const std::string& key, L10nValue value);
    const std::map<std::string, L10nValue, std::less<>>& values() const { return values_; }

  private:
    std::map<std::string, L10nValue, std::less<>> values_;
};

// The run's flat table (ctx().translation). Throws std::logic_error("translation is not built")
// before it has been installed.
Translation& translation();

namespace l10n {

struct LanguageChoice {
    std::string lang, lang_db, lang_tutorial, country;
};

// One entry of the table of texts: the key's value per language code.
struct TextEntry {
    std::string key;
    std::map<std::string, L10nValue> byLanguage;
};
using TextTable = std::vector<TextEntry>;

// The language rules: exact Russian, Ukrainian and Belarusian names and "uk", "be" -> "ru",
// "english"/"English" -> "en", otherwise the first two bytes, kept for the texts when "ru",
// "en", "de" or "fr" and for the tutorial also when "es"; anything else is English.
LanguageChoice chooseLanguage(std::string_view uiLanguage, std::string country);

// The game's table of texts in ru, en, fr and de.
const TextTable& textTable();

// The list-valued keys and the length of their lists.
const std::map<std::string, size_t>& listKeys();

// The flat table of a choice: each key in `lang`, else in English; keys with neither are absent.
Translation build(const LanguageChoice& choice, const TextTable& table = textTable());

// Chooses the language from the system's UI language and country and builds the flat table.
Translation init(const platform::SystemInfo& system);

namespace detail {
// Parts of the table of texts, one per file of texts.
void addCoreTexts(TextTable& table);
// The hub, the tutorial overlay and the onboarding steps.
void addHubTexts(TextTable& table);
void addElectionTexts(TextTable& table);
void addWizardTexts(TextTable& table);
void addCampaignTexts(TextTable& table);
void addResultsTexts(TextTable& table);
}  // namespace detail

}  // namespace l10n
}  // namespace game
