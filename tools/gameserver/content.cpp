/*
 * Serves the fixed game content from one process-wide set of tables, filled on first use and only
 * read afterwards. The SQL scripts are run into a throwaway in-memory database and copied out; if
 * that fails at any step, the partial result is dropped and formulas fill the tables instead. An
 * index from card kind to id is then built the same way for both sources. Lookups hand out copies,
 * so callers cannot alter the shared tables. Office terms and package prices don't depend on the
 * tables and come from plain switches.
 */
#include "gameserver/content.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/sqlite.h"

namespace gameserver::content {

namespace {

struct Tables {
    std::vector<Level> levels;  // index = id - 1
    std::map<int, Card> cards;
    std::map<std::tuple<int, int, int>, int> cardByKind;  // (level, type, rarity) -> id
    std::vector<Location> locations;
};

// Level 10, for example, begins at 50 * 10 * 9 = 4500 experience, allows cards up to level 1 + 9 /
// 3 = 4, offices from type 3 down to city, 3 elections, 150 win experience and 8 promises.
Level formulaLevel(int id) {
    Level l;
    l.id = id;
    l.exp = 50LL * id * (id - 1);
    l.maxCardLevel = std::min(11, 1 + (id - 1) / 3);
    l.minElectionType = id >= 15 ? 2 : id >= 7 ? 3 : 4;
    l.maxElections = 1 + id / 5;
    l.winExp = 50 + 10 * id;
    l.maxPromises = 3 + id / 2;
    return l;
}

void fallback(Tables& t) {
    for (int id = 1; id <= 30; ++id) t.levels.push_back(formulaLevel(id));
    for (int id = 1; id <= 99; ++id) {
        // Ids count through rarity first, then type, then level. Id 50 has i = 49: level 6, type
        // 2, rarity 2, so its strength is 12 and its amount -24.
        int i = id - 1;
        Card c;
        c.id = id;
        c.level = i / 9 + 1;
        c.type = (i / 3) % 3 + 1;
        c.rarity = i % 3 + 1;
        int strength = c.level * c.rarity;
        c.actionAmount = c.type == 1 ? 3 * strength : c.type == 2 ? -2 * strength : strength;
        c.icon = c.type == 3 ? "detective" : "";
        t.cards[id] = c;
    }
    const Location places[] = {
        {1, 2, 0, "Россия", "Russia", "", "RU"},     {2, 3, 1, "Подмосковье", "Moscow Oblast", "", "RU"},
        {3, 4, 2, "Москва", "Moscow", "", "RU"},     {4, 4, 2, "Подольск", "Podolsk", "", "RU"},
        {5, 2, 0, "Франция", "France", "", "FR"},    {6, 3, 5, "Прованс", "Provence", "", "FR"},
        {7, 4, 6, "Марсель", "Marseille", "", "FR"}, {8, 4, 6, "Ницца", "Nice", "", "FR"}};
    t.locations.assign(std::begin(places), std::end(places));
}

// Runs the content SQL into a private in-memory database and reads the three tables.
bool loadSql(Tables& t, const std::filesystem::path& dir) {
    // The error code overload reports a missing folder as a plain false instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return false;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".sql") files.push_back(e.path());
    if (files.empty()) return false;
    // Directory order is unspecified; sorting fixes the run order, so a script must sort after
    // those whose tables it uses.
    std::sort(files.begin(), files.end());
    try {
        auto db = platform::sql::Database::open(":memory:");
        for (const auto& f : files) {
            std::ifstream in(f);
            std::stringstream ss;
            ss << in.rdbuf();
            db->exec(ss.str());
        }
        using platform::sql::asInt;
        using platform::sql::asText;
        using platform::sql::col;
        for (const auto& r : db->query("SELECT * FROM levels ORDER BY id")) {
            Level l;
            l.id = static_cast<int>(asInt(col(r, "id")));
            l.exp = asInt(col(r, "exp"));
            l.maxCardLevel = static_cast<int>(asInt(col(r, "max_card_level")));
            l.minElectionType = static_cast<int>(asInt(col(r, "min_election_type")));
            l.maxElections = static_cast<int>(asInt(col(r, "max_elections")));
            l.winExp = static_cast<int>(asInt(col(r, "win_exp")));
            l.maxPromises = static_cast<int>(asInt(col(r, "max_promises")));
            // level() indexes by id - 1, so ids 1, 2, 4 must be rejected here: at 4 the vector
            // holds 2 rows and 3 was expected.
            if (l.id != static_cast<int>(t.levels.size()) + 1) return false;  // levels have no gaps
            t.levels.push_back(l);
        }
        for (const auto& r : db->query("SELECT id, type, rarity, level, action_amount, icon FROM cards")) {
            Card c;
            c.id = static_cast<int>(asInt(col(r, "id")));
            c.type = static_cast<int>(asInt(col(r, "type")));
            c.rarity = static_cast<int>(asInt(col(r, "rarity")));
            c.level = static_cast<int>(asInt(col(r, "level")));
            c.actionAmount = static_cast<int>(asInt(col(r, "action_amount")));
            c.icon = asText(col(r, "icon"));
            t.cards[c.id] = c;
        }
        for (const auto& r : db->query("SELECT * FROM locations ORDER BY id")) {
            Location l;
            l.id = asInt(col(r, "id"));
            std::string kind = asText(col(r, "kind"));
            l.type = kind == "country" ? 2 : kind == "region" ? 3 : 4;
            l.parent = asInt(col(r, "parent_id"));
            l.nameRu = asText(col(r, "name_ru"));
            l.nameEn = asText(col(r, "name_en"));
            l.icon = asText(col(r, "icon"));
            l.countryIcon = asText(col(r, "country_icon"));
            t.locations.push_back(l);
        }
    } catch (const std::exception&) {
        return false;
    }
    return !t.levels.empty() && !t.cards.empty() && !t.locations.empty();
}

const Tables& tables() {
    static Tables t;
    static std::once_flag once;
    std::call_once(once, [] {
        if (!loadSql(t, std::filesystem::path(QUORVANE_SOURCE_DIR) / "assets" / "databases")) {
            // loadSql can fail after it has already stored some rows; without this reset the
            // fallback levels would be appended to them.
            t = Tables{};
            fallback(t);
        }
        // Ids come in ascending order, so if two cards share a kind the higher id wins.
        for (const auto& [id, c] : t.cards) t.cardByKind[{c.level, c.type, c.rarity}] = id;
    });
    return t;
}

}  // namespace

int levelCount() {
    return static_cast<int>(tables().levels.size());
}

Level level(int id) {
    const auto& l = tables().levels;
    if (id < 1 || id > static_cast<int>(l.size())) return Level{};
    return l[id - 1];
}

// With the fallback thresholds 0, 100 and 300, an experience of 250 gives level 2. Starting at 1
// covers values below the first threshold.
int levelForExp(int64_t exp) {
    const auto& l = tables().levels;
    int result = 1;
    for (const auto& row : l)
        if (row.exp <= exp) result = row.id;
    return result;
}

std::optional<Card> card(int id) {
    const auto& c = tables().cards;
    auto it = c.find(id);
    if (it == c.end()) return std::nullopt;
    return it->second;
}

// Returns 0 when the content has no card of the clamped kind.
int cardId(int level, int type, int rarity) {
    const auto& m = tables().cardByKind;
    auto it = m.find({std::clamp(level, 1, 11), std::clamp(type, 1, 3), std::clamp(rarity, 1, 3)});
    return it == m.end() ? 0 : it->second;
}

std::vector<Location> locations() {
    return tables().locations;
}

// The values follow the field order of Office. Type 3 means a day of voting, an hour of finishing,
// 2 ballots per vote, 20 per candidacy, 20 coins for a winner's voter, and 200 experience and 200
// coins for the winner. Any unlisted type gets the city terms.
Office office(int type) {
    switch (type) {
        case 1:
            return {3 * 86400, 3600, 5, 50, 50, 500, 500};
        case 2:
            return {2 * 86400, 3600, 3, 30, 30, 300, 300};
        case 3:
            return {86400, 3600, 2, 20, 20, 200, 200};
        default:
            return {12 * 3600, 3600, 1, 10, 10, 100, 100};
    }
}

int packagePrice(int type) {
    switch (type) {
        case 1:
            return 50;
        case 2:
            return 200;
        case 3:
            return 1000;
        default:
            return 0;
    }
}

}  // namespace gameserver::content
