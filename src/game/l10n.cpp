/*
 * Turns the platform's UI language into four language fields, then flattens the multi-language
 * table into one key-to-value map for the UI to read. The init function feeds the result of
 * chooseLanguage into build, which walks textTable(). Lookups go through find, and the typed
 * getters answer a miss or a value of the wrong kind with a shared empty object instead of an
 * error. Reaching the table through translation() is stricter: it throws until the context holds
 * one.
 */
#include "game/l10n.h"

#include <stdexcept>

#include "game/context.h"
#include "platform/system.h"

namespace game {

namespace {
// The getters return references, so a miss needs an object that outlives the call; a local empty
// string would dangle.
const std::string kEmpty;
const std::vector<std::string> kEmptyList;
}  // namespace

const L10nValue* Translation::find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

// The four field names are tested before the map, so a map entry stored under "lang" can't be
// reached here. The reverse holds for has() and find(), which look only at the map and don't know
// the fields.
const std::string& Translation::text(std::string_view key) const {
    if (key == "lang") return lang;
    if (key == "lang_db") return lang_db;
    if (key == "lang_tutorial") return lang_tutorial;
    if (key == "country") return country;
    const L10nValue* v = find(key);
    if (!v) return kEmpty;
    auto* s = std::get_if<std::string>(v);
    return s ? *s : kEmpty;
}

const std::vector<std::string>& Translation::list(std::string_view key) const {
    const L10nValue* v = find(key);
    if (!v) return kEmptyList;
    auto* l = std::get_if<std::vector<std::string>>(v);
    return l ? *l : kEmptyList;
}

// The lower bound is tested before the subtraction because index1 is unsigned and 0 - 1 would
// wrap. For a list of two, 1 and 2 give elements, while 0 and 3 give "".
const std::string& Translation::item(std::string_view key, size_t index1) const {
    const auto& l = list(key);
    return index1 >= 1 && index1 <= l.size() ? l[index1 - 1] : kEmpty;
}

bool Translation::has(std::string_view key) const {
    return find(key) != nullptr;
}

// References handed out earlier for other keys stay valid, since map nodes don't move. For the
// same key they see the new value, but dangle if it changes from text to list or back.
void Translation::set(const std::string& key, L10nValue value) {
    values_[key] = std::move(value);
}

Translation& translation() {
    Translation* t = hasContext() ? ctx().translation : nullptr;
    if (!t) throw std::logic_error("translation is not built");
    return *t;
}

namespace l10n {

LanguageChoice chooseLanguage(std::string_view uiLanguage, std::string country) {
    // Names are compared byte for byte, so the trailing U+202C in the Belarusian entry matters:
    // without it that spelling wouldn't match and would end as English.
    static const char* const kRussian[] = {
        "русский", "Русский", "Беларуская\u202C", "українська", "Українська", "uk", "be",
    };
    std::string name(uiLanguage);
    bool mapped = false;
    for (const char* r : kRussian) {
        if (name == r) {
            name = "ru";
            mapped = true;
            break;
        }
    }
    if (!mapped && (name == "english" || name == "English")) name = "en";
    // Bytes, not characters: a Cyrillic name keeps half a letter and ends as English.
    if (name.size() > 1) name = name.substr(0, 2);

    LanguageChoice c;
    c.lang_tutorial = name;
    // The two fallbacks differ only for Spanish: "es-MX" is cut to "es", giving lang "en" and
    // lang_tutorial "es". The test is case-sensitive, so "DE" ends as "en".
    c.lang = (name == "ru" || name == "en" || name == "de" || name == "fr") ? name : "en";
    if (!(c.lang_tutorial == "ru" || c.lang_tutorial == "en" || c.lang_tutorial == "de" ||
          c.lang_tutorial == "fr" || c.lang_tutorial == "es"))
        c.lang_tutorial = "en";
    c.lang_db = c.lang == "ru" ? "ru" : "en";
    c.country = std::move(country);
    return c;
}

const TextTable& textTable() {
    static const TextTable table = [] {
        TextTable t;
        detail::addCoreTexts(t);
        detail::addHubTexts(t);
        detail::addElectionTexts(t);
        detail::addWizardTexts(t);
        detail::addCampaignTexts(t);
        detail::addResultsTexts(t);
        return t;
    }();
    return table;
}

// These lengths have to agree with the lists in addCoreTexts; a list that grows or shrinks there
// needs its number changed here.
const std::map<std::string, size_t>& listKeys() {
    static const std::map<std::string, size_t> keys = {
        {"setup_values_array1", 2}, {"setup_values_array2", 2}, {"setup_values_array3", 2},
        {"setup_values_array4", 2}, {"setup_values_array5", 2}, {"setup_values_array6", 2},
        {"setup_values_levels", 5}, {"character_types", 5},     {"setting_values_types", 7},
        {"base_card_types", 6},     {"base_card_multers", 3},
    };
    return keys;
}

Translation build(const LanguageChoice& choice, const TextTable& table) {
    Translation t;
    t.lang = choice.lang;
    t.lang_db = choice.lang_db;
    t.lang_tutorial = choice.lang_tutorial;
    t.country = choice.country;
    // Entries are applied in table order through set(), so if a key occurs twice the later entry
    // wins.
    for (const auto& entry : table) {
        auto it = entry.byLanguage.find(choice.lang);
        if (it == entry.byLanguage.end()) it = entry.byLanguage.find("en");
        if (it != entry.byLanguage.end()) t.set(entry.key, it->second);
    }
    return t;
}

Translation init(const platform::SystemInfo& system) {
    return build(chooseLanguage(system.uiLanguage, system.country));
}

}  // namespace l10n
}  // namespace game
