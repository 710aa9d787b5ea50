/*
 * Checks how a system language becomes a language choice, how that choice and a table of texts
 * become a Translation, and whether the built-in table is complete. chooseLanguage gives the
 * choice, and l10n::build then picks one value per key from it. The fallback rules are tested on a
 * small table written here, while the TextTable tests walk the real one and build it for each
 * language. The accessor test alone touches the current run and context, and it clears the context
 * before and after use.
 */
#include "game/l10n.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>

#include "game/context.h"
#include "game/run_state.h"
#include "platform/system.h"

namespace game {
namespace {

using l10n::chooseLanguage;

// The languages that each table entry must carry. Spanish is absent although the tutorial can be
// in it.
const char* const kLanguages[] = {"ru", "en", "fr", "de"};

TEST(Language, Rules) {
    // One system language leads to three separate choices, which need not agree: "es" gives
    // English texts with a Spanish tutorial, and "de" gives German texts with the English database
    // language.
    struct Case {
        std::string ui;
        const char* lang;
        const char* tutorial;
        const char* db;
    };
    // Matching is by exact spelling for names and for "uk" and "be": "uk" gives Russian but
    // "uk-UA" falls to English, and "Беларуская" matches just with its trailing direction mark.
    // For ru, fr, de and es a region after "-" or "_" is ignored. Case matters, so "RU" gives
    // English, as does anything unknown or empty.
    const Case cases[] = {
        {"русский", "ru", "ru", "ru"},    {"Русский", "ru", "ru", "ru"},
        {"українська", "ru", "ru", "ru"}, {"Українська", "ru", "ru", "ru"},
        {"uk", "ru", "ru", "ru"},         {"be", "ru", "ru", "ru"},
        {"uk-UA", "en", "en", "en"},      {"Беларуская\u202C", "ru", "ru", "ru"},
        {"Беларуская", "en", "en", "en"}, {"English", "en", "en", "en"},
        {"english", "en", "en", "en"},    {"de", "de", "de", "en"},
        {"de-DE", "de", "de", "en"},      {"Deutsch", "en", "en", "en"},
        {"fr", "fr", "fr", "en"},         {"fr_FR", "fr", "fr", "en"},
        {"Français", "en", "en", "en"},   {"es", "en", "es", "en"},
        {"es-MX", "en", "es", "en"},      {"en-US", "en", "en", "en"},
        {"ru-RU", "ru", "ru", "ru"},      {"RU", "en", "en", "en"},
        {"it", "en", "en", "en"},         {"r", "en", "en", "en"},
        {"", "en", "en", "en"},           {"C.UTF-8", "en", "en", "en"},
    };
    for (const auto& c : cases) {
        auto choice = chooseLanguage(c.ui, "XX");
        EXPECT_EQ(choice.lang, c.lang) << c.ui;
        EXPECT_EQ(choice.lang_tutorial, c.tutorial) << c.ui;
        EXPECT_EQ(choice.lang_db, c.db) << c.ui;
        // The country is passed through as given and has no part in the choice of language.
        EXPECT_EQ(choice.country, "XX");
    }
}

TEST(Translation, FallsBackToEnglish) {
    // Each key stands for one situation: English alone, equal texts, a text of its own, no English
    // at all, and a list.
    l10n::TextTable table = {
        {"only_en", {{"en", std::string("English")}}},
        {"same_in_de", {{"en", std::string("OK")}, {"de", std::string("OK")}}},
        {"own_de", {{"en", std::string("Hello")}, {"de", std::string("Hallo")}}},
        {"no_en", {{"fr", std::string("Bonjour")}}},
        {"list", {{"en", std::vector<std::string>{"a", "b"}}, {"de", std::vector<std::string>{"x", "y"}}}},
    };
    Translation de = l10n::build(chooseLanguage("de", "DE"), table);
    EXPECT_EQ(de.text("only_en"), "English");
    EXPECT_EQ(de.text("same_in_de"), "OK");
    EXPECT_EQ(de.text("own_de"), "Hallo");
    // English is the one fallback. A key that has just French is absent in German, and text() then
    // gives an empty string instead of failing.
    EXPECT_FALSE(de.has("no_en"));
    EXPECT_EQ(de.text("no_en"), "");
    EXPECT_EQ(de.list("list"), (std::vector<std::string>{"x", "y"}));
    // Items count from 1, so 2 is the second entry, "y". Positions 0 and 3 lie outside the list of
    // two and give empty text.
    EXPECT_EQ(de.item("list", 2), "y");
    EXPECT_EQ(de.item("list", 0), "");
    EXPECT_EQ(de.item("list", 3), "");
    // Asking for the wrong shape gives an empty result: a text read as a list, or a list read as a
    // text on the next line.
    EXPECT_TRUE(de.list("own_de").empty());
    EXPECT_EQ(de.text("list"), "");
    // The choice itself can be read through text() under the names of its fields, next to the keys
    // of the table.
    EXPECT_EQ(de.text("lang"), "de");
    EXPECT_EQ(de.text("lang_db"), "en");
    EXPECT_EQ(de.text("country"), "DE");

    Translation fr = l10n::build(chooseLanguage("fr", "FR"), table);
    // A language's own text needs no English beside it.
    EXPECT_EQ(fr.text("no_en"), "Bonjour");
    EXPECT_EQ(fr.text("own_de"), "Hello");
}

TEST(Translation, InitFromTheSystemAndTheRunAccessor) {
    RunState run;
    run.makeCurrent();
    platform::SystemInfo system;
    system.uiLanguage = "fr_FR";
    system.country = "FR";
    Translation t = l10n::init(system);
    EXPECT_EQ(t.lang, "fr");
    EXPECT_EQ(t.lang_tutorial, "fr");
    EXPECT_EQ(t.lang_db, "en");
    EXPECT_EQ(t.country, "FR");
    EXPECT_EQ(t.text("continue"), "Continuer");

    // Clears whatever context there is, so that the accessor has no translation to return and must
    // throw.
    clearContext();
    EXPECT_THROW(translation(), std::logic_error);
    Context c;
    // The context holds a pointer to t and not a copy, so t has to live until the context is
    // cleared at the end of the test.
    c.translation = &t;
    setContext(std::move(c));
    // Written through the accessor and read back from t, which shows that both are the same
    // object.
    translation().set("badge_type_bronze", std::string("Bronze"));
    EXPECT_EQ(t.text("badge_type_bronze"), "Bronze");
    clearContext();
}

TEST(TextTable, KeysAreUniqueAndNoneShadowsAField) {
    std::set<std::string> seen;
    for (const auto& e : l10n::textTable()) {
        // insert() reports false in second when the key is already there, so a repeated key is
        // named at its second appearance.
        EXPECT_TRUE(seen.insert(e.key).second) << "duplicate " << e.key;
        // text("lang") and the like answer with the language choice, so an entry with such a key
        // would compete with it.
        for (const char* field : {"lang", "lang_db", "lang_tutorial", "country"}) EXPECT_NE(e.key, field);
    }
}

TEST(TextTable, EveryEntryHasAllFourLanguagesOfOneShape) {
    const auto& lists = l10n::listKeys();
    for (const auto& e : l10n::textTable()) {
        // Being in listKeys decides the expected shape: a listed key must hold a list of the given
        // length in each language, and any other key a single text.
        auto listLen = lists.find(e.key);
        for (const char* lang : kLanguages) {
            auto it = e.byLanguage.find(lang);
            // Must be an ASSERT, because the lines below dereference the iterator.
            ASSERT_NE(it, e.byLanguage.end()) << e.key << " lacks " << lang;
            if (listLen != lists.end()) {
                auto* l = std::get_if<std::vector<std::string>>(&it->second);
                ASSERT_NE(l, nullptr) << e.key << " " << lang;
                EXPECT_EQ(l->size(), listLen->second) << e.key << " " << lang;
                for (const auto& s : *l) EXPECT_FALSE(s.empty()) << e.key << " " << lang;
            } else {
                auto* s = std::get_if<std::string>(&it->second);
                ASSERT_NE(s, nullptr) << e.key << " " << lang << " is a list";
                EXPECT_FALSE(s->empty()) << e.key << " " << lang;
            }
        }
    }
    // Goes the other way, from the list keys to the table. A key missing from the table would pass
    // unseen above; here its list comes out empty and the length differs.
    for (const auto& [key, len] : lists) {
        for (const char* lang : kLanguages) {
            Translation t = l10n::build(chooseLanguage(lang, ""));
            EXPECT_EQ(t.list(key).size(), len) << key << " " << lang;
        }
    }
}

// Every key that the start-up services, shared popups, card art and widgets read.
TEST(TextTable, HoldsEveryKeyTheCoreReads) {
    const char* keys[] = {
        // start-up lists
        "setup_values_array1",
        "setup_values_array2",
        "setup_values_array3",
        "setup_values_array4",
        "setup_values_array5",
        "setup_values_array6",
        "setup_values_levels",
        "character_types",
        "setting_values_types",
        // notifications, social logins, top bar
        "notification_hourly",
        "notification_daily",
        "notification_election",
        "auth",
        "auth_text",
        "facebook",
        "vk",
        "new",
        "bulletins",
        "after",
        "get",
        // card art, play-card notice, redeem
        "action",
        "condition",
        "level",
        "max_level",
        "base_card_types",
        "base_card_multers",
        "used_card",
        "continue",
        "confirm_card_text",
        "confirm_card_button",
        "white_pr",
        "neutrals",
        "black_pr",
        "drag_here",
        "drag_info",
        "congrat_base",
        // play-card answer
        "position",
        "votes",
        "warning",
        "you_cant_play1",
        "you_cant_play2",
        "you_cant_play3",
        "white_pr_var1",
        "black_pr_var1",
        "neutrals_var1",
        "condition_needed",
        "you_played_card_val",
        "you_have_no_card_val",
        "no_video",
        "no_internet",
        "retry",
        // level-up popup, offices
        "you_riched_level",
        "card_level",
        "election_type",
        "elections_qty",
        "per_win",
        "reciprocity",
        "president",
        "governor",
        "mayor",
        "leader",
        // not-enough-currency popup and the texts its callers pass
        "purchase_coins",
        "purchase_votes",
        "no_money_text_no_line_break",
        "no_votes_text_no_line_break",
        "go_to_shop",
        "no_money_for_voting",
        "no_votes_for_voting",
        "no_money_for_participation",
        "no_votes_for_participation",
        "no_votes_for_party_creation",
        // windows, error window, coins and ballots window, loading
        "hint",
        "error_mess",
        "repeat",
        "it_is_clear",
        "award_for_video",
        "download_data",
        // server errors
        "error_0",
        "error_404",
        "error_500",
        "error_502",
        "error_503",
        "error_504",
    };
    for (const char* lang : kLanguages) {
        Translation t = l10n::build(chooseLanguage(lang, ""));
        for (const char* key : keys) {
            // Stops the test at a missing key, since the next line dereferences the result.
            ASSERT_NE(t.find(key), nullptr) << key << " in " << lang;
            const auto& v = *t.find(key);
            bool empty = std::holds_alternative<std::string>(v)
                             ? std::get<std::string>(v).empty()
                             : std::get<std::vector<std::string>>(v).empty();
            EXPECT_FALSE(empty) << key << " in " << lang;
        }
    }
}

// Collects the words that start with "##", split at white space: "##a of ##b" gives those two
// words. Being a set, it ignores order and repeats, so a translation may rearrange its sentence.
// Punctuation stays attached, so "##a," and "##a" count as different.
std::set<std::string> placeholders(const std::string& text) {
    std::set<std::string> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        if (word.rfind("##", 0) == 0) out.insert(word);
    return out;
}

bool hasLowerAsciiLetter(const std::string& s) {
    // The unsigned type matters: islower() has no defined result for a negative char, which UTF-8
    // bytes can be.
    for (unsigned char c : s)
        if (std::islower(c)) return true;
    return false;
}

TEST(TextTable, PlaceholdersAndCapitalsAgreeAcrossLanguages) {
    for (const auto& e : l10n::textTable()) {
        auto* en = std::get_if<std::string>(&e.byLanguage.at("en"));
        // Lists are skipped; this test compares single texts.
        if (!en) continue;
        for (const char* lang : kLanguages) {
            // at() and get() throw if a language is missing or holds a list, so this relies on the
            // rule of one shape checked above.
            const auto& s = std::get<std::string>(e.byLanguage.at(lang));
            EXPECT_EQ(placeholders(s), placeholders(*en)) << e.key << " in " << lang;
            // A label in capitals is in capitals everywhere (checked on the Latin scripts).
            if (!hasLowerAsciiLetter(*en) && en->size() > 3 && std::string(lang) != "ru") {
                // Reached when the English text has no small ASCII letter and is longer than three
                // bytes, which leaves short labels free. Small accented letters go unnoticed,
                // since they are not ASCII.
                EXPECT_FALSE(hasLowerAsciiLetter(s)) << e.key << " in " << lang;
            }
        }
    }
}

TEST(TextTable, TextsWithALayoutOfTheirOwn) {
    for (const char* lang : kLanguages) {
        Translation t = l10n::build(chooseLanguage(lang, ""));
        // The video offer: one word, a line feed, then letters, digits and spaces only.
        const std::string& award = t.text("award_for_video");
        auto nl = award.find('\n');
        // Without this stop, a missing line feed would make the first substr() take the whole text
        // and let nl + 1 wrap round to 0.
        ASSERT_NE(nl, std::string::npos) << lang;
        // Bytes from 0x80 up belong to non-ASCII letters in UTF-8 and are let through unchecked. A
        // space is not, which is what holds this part to one word.
        for (unsigned char c : award.substr(0, nl)) EXPECT_TRUE(c >= 0x80 || std::isalnum(c)) << lang;
        for (unsigned char c : award.substr(nl + 1))
            EXPECT_TRUE(c >= 0x80 || std::isalnum(c) || c == ' ') << lang;
        // The conditions text is appended directly, so the lead-in ends with a space.
        EXPECT_EQ(t.text("condition_needed").back(), ' ') << lang;
        // Joined by a space with the location's name.
        EXPECT_NE(t.text("notification_election").back(), ' ') << lang;
    }
}

}  // namespace
}  // namespace game
