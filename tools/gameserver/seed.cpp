// The starting world: locations of the four offices, parties with roles and slogans, some
// dozens of politicians, running elections at staggered stages, a few played cards, promises on
// the board, house ads and offers. Everything follows from the seed.
#include <algorithm>

#include "gameserver/content.h"
#include "gameserver/world.h"

namespace gameserver {

namespace {

struct PartySeed {
    const char* ru;
    const char* en;
    const char* sloganRu;
    const char* sloganEn;
    const char* color;
    // Matched to kViews by position, so both must keep the same order and length: the third number
    // of Green Path, 5, ends up in its ecology column.
    int views[7];
};

// Parties are inserted in this order, and the seeding loop takes the whole array, so a new party
// needs nothing but a new row here.
const PartySeed kParties[] = {
    {"Зелёный путь",
     "Green Path",
     "Чистый воздух каждому",
     "Clean air for all",
     "2e9e4f",
     {2, 3, 5, 2, 4, 3, 3}},
    {"Союз труда", "Labour Union", "Работа и хлеб", "Work and bread", "c0392b", {3, 1, 3, 3, 2, 2, 4}},
    {"Свободный рынок", "Free Market", "Меньше налогов", "Lower taxes", "f1c40f", {4, 5, 2, 2, 5, 4, 3}},
    {"Наследие", "Heritage", "Традиции сильнее", "Traditions are stronger", "6c3483", {5, 3, 2, 5, 1, 1, 4}},
    {"Открытый мир",
     "Open World",
     "Границы в прошлом",
     "Borders are the past",
     "2e86c1",
     {1, 4, 4, 1, 5, 5, 2}},
    {"Центр", "Centre", "Здравый смысл", "Common sense", "7f8c8d", {3, 3, 3, 3, 3, 3, 3}},
};

const char* const kFirstMale[] = {"Ivan", "Pierre", "Hans",  "Oleg", "Louis",
                                  "Karl", "Artem",  "Jules", "Otto", "Pavel"};
const char* const kFirstFemale[] = {"Anna", "Marie", "Greta", "Olga", "Claire", "Heidi", "Irina", "Sophie"};
const char* const kLast[] = {"Volkov", "Durand",  "Muller", "Petrov",  "Martin",  "Schmidt",
                             "Orlov",  "Bernard", "Weber",  "Smirnov", "Lefevre", "Fischer"};
// Column names that the parties and players tables share. They are pasted into the SQL text,
// because a column name cannot be bound as a parameter, so they must stay fixed literals.
const char* const kViews[] = {"outer_politics", "economics",     "ecology",  "religion",
                              "liberty",        "globalisation", "character"};

}  // namespace

// Builds the world in dependent steps: parties must exist before players can join them, players
// before offices get holders and elections start, and candidates before leaders can back them. It
// all sits in one transaction, so a start that fails midway does not leave rows behind that the
// check on locations would take for a finished world.
void World::seedWorld(int playerCount) {
    // A single location row is enough to count as a world; playerCount is then ignored.
    if (scalar("SELECT COUNT(*) FROM locations") > 0) return;  // an existing world is kept
    db_->exec("BEGIN");
    auto places = content::locations();
    // Added to the same list so that the world also gets a row, a holder and an election like any
    // other place.
    places.push_back({content::kWorldLocation, 1, 0, "Мир", "World", "world", "UN"});
    for (const auto& p : places) {
        db_->run(
            "INSERT INTO locations(id, type, parent_id, name_ru, name_en, icon, country_icon) VALUES(?1, ?2, "
            "?3, ?4, "
            "?5, ?6, ?7)",
            {p.id, int64_t(p.type), p.parent, p.nameRu, p.nameEn, p.icon, p.countryIcon});
    }
    for (const auto& p : kParties) {
        db_->run(
            "INSERT INTO parties(name_ru, name_en, slogan_ru, slogan_en, color, is_moderated, created_at) "
            "VALUES(?1, "
            "?2, ?3, ?4, ?5, 1, ?6)",
            {std::string(p.ru), std::string(p.en), std::string(p.sloganRu), std::string(p.sloganEn),
             std::string(p.color), now_});
        // Read before any other insert can replace it; the view columns are then filled one by one
        // on this row.
        int64_t id = db_->lastInsertId();
        for (int i = 0; i < 7; ++i)
            db_->run(std::string("UPDATE parties SET ") + kViews[i] + "=?2 WHERE id=?1",
                     {id, int64_t(p.views[i])});
    }
    // Distinct country icons in the order the places list them, which keeps the random picks below
    // repeatable. The world itself adds none. Players index this list, so with a playerCount above
    // 0 at least one ordinary place is needed.
    std::vector<std::string> flags;
    for (const auto& p : places)
        if (std::find(flags.begin(), flags.end(), p.countryIcon) == flags.end() &&
            p.id != content::kWorldLocation)
            flags.push_back(p.countryIcon);
    for (int i = 0; i < playerCount; ++i) {
        // One outcome in three gives gender 2, which then selects the female first names and the
        // shorter range of faces, 18 instead of 30.
        int64_t gender = random(1, 3) == 0 ? 2 : 1;
        std::string first = gender == 2 ? kFirstFemale[random(2, std::size(kFirstFemale))]
                                        : kFirstMale[random(2, std::size(kFirstMale))];
        std::string name = first + " " + kLast[random(3, std::size(kLast))];
        int64_t exp = randomRange(4, 0, 20000);
        // The name is bound once and fills both username and name. The level is computed from exp,
        // so the two columns agree from the start.
        db_->run(
            "INSERT INTO players(username, name, age, location, gender, face_index, education, country, exp, "
            "level, "
            "balance, energy, is_bot, created_at, wins, elections) VALUES(?1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, "
            "?8, ?9, "
            "?10, ?11, 1, ?12, ?13, ?14)",
            {name, randomRange(5, 21, 70), randomRange(5, 1, 2), gender,
             randomRange(6, 1, gender == 2 ? 18 : 30), randomRange(5, 1, 3), flags[random(7, flags.size())],
             exp, int64_t(content::levelForExp(exp)), randomRange(8, 100, 5000), randomRange(8, 10, 500),
             now_, randomRange(9, 0, 10), randomRange(9, 10, 30)});
        int64_t id = db_->lastInsertId();
        // The views are stored before bestPartyFor is asked, so the choice of party can take them
        // into account.
        for (const char* k : kViews)
            db_->run(std::string("UPDATE players SET ") + k + "=?2 WHERE id=?1", {id, randomRange(10, 1, 5)});
        joinParty(id, bestPartyFor(id));
    }
    // Office holders, then one running election per location at a different stage each.
    auto bots = db_->query("SELECT id FROM players WHERE is_bot=1 ORDER BY id");
    for (const auto& p : places) {
        if (!bots.empty())
            db_->run("UPDATE locations SET holder_id=?2, times_in_a_row=?3 WHERE id=?1",
                     {p.id, i64(bots[random(40, bots.size())], "id"), randomRange(41, 1, 3)});
        auto o = content::office(p.type);
        // The election is dated back by at least ten minutes and by at most half an hour less than
        // the voting time. With 7200 seconds of voting the age lies between 600 and 5400. The
        // voting time must be at least 2400 seconds, or the range would be upside down.
        int64_t age = randomRange(42, 600, o.votingSeconds - 1800);
        int64_t election = startElection(p.id, now_ - age);
        // Some cards already played, so the battle log has a history.
        for (const auto& cand :
             db_->query("SELECT user_id FROM candidates WHERE election_id=?1 ORDER BY user_id LIMIT 2",
                        {election})) {
            int card = content::cardId(1, 1, static_cast<int>(randomRange(43, 1, 3)));
            // The same amount goes into the candidate's votes and into the feed row, so the log
            // accounts for the votes it shows. Half the age puts the play midway between the start
            // and now: an election begun 1000 seconds ago shows it 500 seconds ago.
            int64_t value = content::card(card)->actionAmount;
            db_->run("UPDATE candidates SET votes=votes+?3 WHERE election_id=?1 AND user_id=?2",
                     {election, i64(cand, "user_id"), value});
            db_->run(
                "INSERT INTO feed(election_id, caster_id, target_id, card_id, votes_value, anyone_affected, "
                "caster_affected, at) VALUES(?1, ?2, 0, ?3, ?4, 0, 1, ?5)",
                {election, i64(cand, "user_id"), int64_t(card), value, now_ - age / 2});
        }
        // Comes after the vote updates, so the places are recorded with the seeded cards counted.
        recordPlaces(election);
    }
    // Proteges: each leader backs a member who runs somewhere.
    for (const auto& party : db_->query("SELECT id, leader_id FROM parties")) {
        // The ordering makes the pick repeatable: the lowest election, then the lowest player. A
        // party with no candidate besides its leader keeps its protege columns untouched.
        auto cand =
            row("SELECT c.user_id, c.election_id FROM candidates c JOIN players p ON p.id=c.user_id WHERE "
                "p.party=?1 AND c.user_id!=?2 ORDER BY c.election_id, c.user_id LIMIT 1",
                {i64(party, "id"), i64(party, "leader_id")});
        if (cand)
            db_->run("UPDATE parties SET leader_protege_id=?2, leader_protege_election=?3 WHERE id=?1",
                     {i64(party, "id"), i64(*cand, "user_id"), i64(*cand, "election_id")});
    }
    // A few promises on the friends board.
    const char* texts[] = {"I will plant a tree for every vote", "Free wifi in every park",
                           "Longer summer holidays", "A bridge over every river"};
    // Bounded by both lists: two bots give two promises, each by a different author.
    for (size_t i = 0; i < std::size(texts) && i < bots.size(); ++i) {
        int64_t author = i64(bots[i], "id");
        db_->run(
            "INSERT INTO promises(user_id, text, status, created_at, votes, disvotes) VALUES(?1, ?2, 2, ?3, "
            "?4, ?5)",
            {author, std::string(texts[i]), now_, randomRange(50, 0, 40), randomRange(51, 0, 10)});
    }
    // House ads and offer-wall rows of the maker's other apps.
    for (int64_t i = 1; i <= 3; ++i) {
        // The number drives file names, links and ids alike: row 1 uses "ad1_ru.png" and
        // "offer1.png", app id 2 and a bonus of 100. Both platforms show the same two pictures, so
        // those parameters are bound once and used twice.
        std::string base = "ad" + std::to_string(i);
        db_->run(
            "INSERT INTO ads(id, android, ios, android_image_ru, android_image_en, ios_image_ru, "
            "ios_image_en, "
            "android_link, ios_link, ios_link_wide, old_app_id) VALUES(?1, 1, 1, ?2, ?3, ?2, ?3, ?4, ?5, ?6, "
            "?7)",
            {i, base + "_ru.png", base + "_en.png",
             "https://example.invalid/store/android/app" + std::to_string(i),
             "https://example.invalid/store/ios/app" + std::to_string(i),
             "https://example.invalid/store/ios-wide/app" + std::to_string(i), i + 1});
        db_->run(
            "INSERT INTO offers(row, app_id, title, text, bonus, image, android_link, ios_link) VALUES(?1, "
            "?2, ?3, ?4, "
            "?5, ?6, ?7, ?8)",
            {i, i + 1, "Game " + std::to_string(i), "Install and play to get coins", i * 100,
             "offer" + std::to_string(i) + ".png",
             "https://example.invalid/store/android/app" + std::to_string(i),
             "https://example.invalid/store/ios/app" + std::to_string(i)});
    }
    db_->exec("COMMIT");
    persist();
}

}  // namespace gameserver
