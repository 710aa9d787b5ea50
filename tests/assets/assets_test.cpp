// Checks the built asset tree against its sources: every manifest picture in both forms at its
// size, the image-sheet frame tables, the content database, the sounds and the private fonts.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The tests compare these two trees: the built assets, and the sources whose manifests say what
// should have been built. Both roots come from the build as macros.
const fs::path kAssets = QUORVANE_ASSETS_DIR;
const fs::path kSources = fs::path(QUORVANE_SOURCE_DIR) / "assets";

// One entry of a manifest. The line number is kept so that a failure can point at the entry to
// mend.
struct ManifestLine {
    std::string path;
    std::vector<std::string> fields;  // the columns after the path
    int line = 0;
};

std::vector<ManifestLine> readManifest(const fs::path& file) {
    std::ifstream in(file);
    std::vector<ManifestLine> out;
    std::string text;
    // Counts every line, including the blank ones and comments skipped below, so the number
    // matches what an editor shows.
    for (int n = 1; std::getline(in, text); ++n) {
        std::istringstream ls(text);
        ManifestLine m;
        // The extraction fails on a blank line, which also ensures the path has a first character
        // to test.
        if (!(ls >> m.path) || m.path[0] == '#') continue;
        for (std::string f; ls >> f;) m.fields.push_back(f);
        m.line = n;
        out.push_back(m);
    }
    return out;
}

std::string doubleForm(const std::string& path) {
    auto dot = path.rfind('.');
    return path.substr(0, dot) + "@2x" + path.substr(dot);
}

// The negative default cannot equal a real picture's size, so a missing file shows up as a plain
// size mismatch in the tests.
struct Size {
    int width = -1, height = -1;
};

// PNG size through Cairo; -1 when the file is missing or not a PNG.
Size pngSize(const fs::path& file) {
    // Cairo returns a surface object even when it fails, so the status has to be checked before
    // the size is read, and the surface is destroyed in either case.
    cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
    Size size;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        size.width = cairo_image_surface_get_width(s);
        size.height = cairo_image_surface_get_height(s);
    }
    cairo_surface_destroy(s);
    return size;
}

// Read-only access to the built content database, with every value returned as text. Each test
// opens its own connection and closes it by scope.
class ContentDb {
  public:
    ContentDb() {
        sqlite3_open_v2((kAssets / "databases/data.db").c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
    }
    ~ContentDb() { sqlite3_close(db_); }
    // The error code is that of the latest call on the connection, so this tells whether the open
    // worked only when asked right after construction, as the tests do.
    bool ok() const { return db_ && sqlite3_errcode(db_) == SQLITE_OK; }

    // Rows of a query as text columns; parameters are bound, never spliced.
    std::vector<std::vector<std::string>> rows(const std::string& sql,
                                               const std::vector<std::string>& params = {},
                                               bool bindAsInteger = false) const {
        // A query that does not compile is recorded as a test failure and gives no rows, so the
        // caller goes on and may fail again on the empty result.
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return out;
        }
        // SQLite numbers parameters from 1. The integer flag applies to all of them at once, and
        // then each must be numeric text, since stoll throws otherwise. Text is copied by SQLite
        // because of SQLITE_TRANSIENT.
        for (size_t i = 0; i < params.size(); ++i) {
            if (bindAsInteger)
                sqlite3_bind_int64(st, int(i + 1), std::stoll(params[i]));
            else
                sqlite3_bind_text(st, int(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                auto* t = sqlite3_column_text(st, c);
                // A NULL column comes back as a null pointer; the marker keeps it distinct from an
                // empty string, and tests compare against it.
                row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
        return out;
    }
    long long number(const std::string& sql) const {
        auto r = rows(sql);
        return r.empty() ? -1 : std::stoll(r[0][0]);
    }

  private:
    sqlite3* db_ = nullptr;
};

// The set is for lookups and folds repeated paths together; the first test below is the one that
// reports duplicates.
std::set<std::string> manifestPaths() {
    std::set<std::string> paths;
    for (auto& m : readManifest(kSources / "images.manifest")) paths.insert(m.path);
    return paths;
}

// ---------------------------------------------------------------------------------------------

TEST(AssetImages, EveryManifestEntryExistsInBothFormsAtItsSize) {
    auto entries = readManifest(kSources / "images.manifest");
    // Guards against an empty or cut-off manifest, with which the loop would check little or
    // nothing and still pass.
    ASSERT_GT(entries.size(), 300u);
    std::set<std::string> seen;
    for (auto& e : entries) {
        SCOPED_TRACE("images.manifest:" + std::to_string(e.line) + " " + e.path);
        EXPECT_TRUE(seen.insert(e.path).second) << "listed twice";
        // The first column holds the size and is read next, so a line without it ends the test
        // here instead of indexing an empty list.
        ASSERT_FALSE(e.fields.empty());
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(e.fields[0].c_str(), "%dx%d", &w, &h), 2);
        // The manifest gives the normal size, and the double form must be exactly twice that: an
        // entry of 40x30 needs files of 40x30 and 80x60. Both files are measured, so a missing one
        // fails too.
        Size normal = pngSize(kAssets / e.path);
        Size twice = pngSize(kAssets / doubleForm(e.path));
        EXPECT_EQ(normal.width, w);
        EXPECT_EQ(normal.height, h);
        EXPECT_EQ(twice.width, 2 * w);
        EXPECT_EQ(twice.height, 2 * h);
    }
}

// Checks the naming rule on its own, since the size test depends on it. The expected names are
// written out, and the files must exist under them.
TEST(AssetImages, DoubleFormPutsTheSuffixBeforeTheExtension) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"images/popups/close-btn.png", "images/popups/close-btn@2x.png"},
        {"images/main/bg.jpg", "images/main/bg@2x.jpg"},
        {"images/faces/male07.png", "images/faces/male07@2x.png"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(doubleForm(c.path), c.expected);
        EXPECT_TRUE(fs::exists(kAssets / c.expected)) << c.expected;
    }
}

// These pictures belong to numbered or named families, where one missing member is easy to
// overlook. Only the manifest is consulted here; the size test above covers the files of
// everything it lists.
TEST(AssetImages, NamedPictureFamiliesAreComplete) {
    auto paths = manifestPaths();
    std::vector<std::string> required = {"images/brinmoore.png",
                                         "images/share_banner-ru.png",
                                         "images/share_banner-en.png",
                                         "images/flags/RU.png",
                                         "images/flags/GB.png",
                                         "images/flags/US.png",
                                         "images/choose_election/location00.png",
                                         "images/card-icons/random.png",
                                         "images/avatar_default.png",
                                         "images/party_default.png",
                                         "images/promise_default.png"};
    // Numbers below ten get a leading zero, so the names run from male01 to male30; the female
    // faces follow the same rule up to 18.
    for (int i = 1; i <= 30; ++i)
        required.push_back("images/faces/male" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png");
    for (int i = 1; i <= 18; ++i)
        required.push_back("images/faces/female" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                           ".png");
    // Three tones by three metals, each in a big and a small form: 18 pictures.
    for (const char* t : {"white", "black", "neutral"})
        for (const char* m : {"bronze", "silver", "gold"}) {
            required.push_back(std::string("images/card-popups/big-cards/card-big-") + t + "-" + m + ".png");
            required.push_back(std::string("images/card-popups/small-cards/card-small-") + t + "-" + m +
                               ".png");
        }
    // Each tier needs its base card and a maximum-level picture in both languages, three pictures
    // per tier.
    for (const char* k : {"bronze", "silver", "gold", "platina", "izumrud", "brilliant"}) {
        required.push_back(std::string("images/base-cards/base-card-") + k + ".png");
        for (const char* lang : {"ru", "en"})
            required.push_back(std::string("images/base-cards/max-lvl-") + k + "-" + lang + ".png");
    }
    for (const char* m : {"base", "double", "triple"})
        for (const char* lang : {"ru", "en"})
            required.push_back(std::string("images/base-cards/") + m + "-card-" + lang + ".png");
    for (int i = 0; i <= 4; ++i) required.push_back("images/card-popups/mask/" + std::to_string(i) + ".png");
    for (int i = 1; i <= 5; ++i)
        required.push_back("images/choose_election/status-" + std::to_string(i) + ".png");
    // Each graph picture is paired with a button picture of the same number.
    for (int i = 1; i <= 7; ++i) {
        required.push_back("images/graph" + std::to_string(i) + ".png");
        required.push_back("images/graph" + std::to_string(i) + "btn.png");
    }
    for (int v : {10, 100, 300, 500, 1000})
        required.push_back("images/promises/coin-" + std::to_string(v) + ".png");
    for (int v : {1, 10, 20, 30, 50, 100})
        required.push_back("images/promises/votes-" + std::to_string(v) + ".png");
    // Uses EXPECT so that one run lists all the missing names, not just the first.
    for (auto& r : required) EXPECT_TRUE(paths.count(r)) << r << " missing from the manifest";
}

// A frame table names the rectangles cut from an image sheet. A table that disagrees with its
// picture would cut the wrong pixels, so sizes, bounds and the set of names are all checked.
TEST(AssetImages, SheetFrameTablesMatchTheirSheets) {
    struct Case {
        const char* sheet;
        std::vector<std::string> frames;
    };
    // The level sheet has 30 frames, b1 to b10, s1 to s10 and g1 to g10; the digit sheet has
    // frames named 1 to 10.
    std::vector<std::string> levels, rows;
    for (const char* metal : {"b", "s", "g"})
        for (int i = 1; i <= 10; ++i) levels.push_back(metal + std::to_string(i));
    for (int i = 1; i <= 10; ++i) rows.push_back(std::to_string(i));
    Case cases[] = {{"images/base-cards/card-level", levels}, {"images/card-shop/digits", rows}};
    for (auto& c : cases) {
        // The normal and the double form each have a table and a picture of their own.
        for (int scale : {1, 2}) {
            std::string base = std::string(c.sheet) + (scale == 2 ? "@2x" : "");
            SCOPED_TRACE(base);
            std::ifstream in(kAssets / (base + ".json"));
            ASSERT_TRUE(in.good());
            auto table = nlohmann::json::parse(in);
            Size image = pngSize(kAssets / (base + ".png"));
            // Both tables state the sheet size in normal units. A sheet stated as 100 wide must
            // have a picture 100 wide in the normal form and 200 in the double one.
            EXPECT_EQ(table.at("sheetContentWidth").get<int>() * scale, image.width);
            EXPECT_EQ(table.at("sheetContentHeight").get<int>() * scale, image.height);
            std::set<std::string> names;
            for (auto& f : table.at("frames")) {
                names.insert(f.at("name").get<std::string>());
                // Frame rectangles are compared without scaling, so they are in the pixels of the
                // picture beside the table. A frame may touch the right or bottom edge but not
                // cross it.
                int x = f.at("x"), y = f.at("y"), w = f.at("width"), h = f.at("height");
                EXPECT_GT(w, 0);
                EXPECT_GT(h, 0);
                EXPECT_LE(x + w, image.width) << f.dump();
                EXPECT_LE(y + h, image.height) << f.dump();
            }
            // Comparing whole sets catches a missing frame as well as an unexpected one, while the
            // order in the table does not matter.
            EXPECT_EQ(names, std::set<std::string>(c.frames.begin(), c.frames.end()));
        }
    }
}

// ---------------------------------------------------------------------------------------------

TEST(AssetContentDb, LevelsRunFromOneWithoutGapsAndRise) {
    ContentDb db;
    ASSERT_TRUE(db.ok());
    auto levels = db.rows(
        "SELECT id, exp, max_card_level, min_election_type, max_elections, max_promises FROM levels ORDER BY "
        "id");
    ASSERT_GE(levels.size(), 100u) << "party creation opens at level 100";
    // The starting values let the first row pass the comparisons: experience 0 is above -1, and an
    // election type of up to 5 is accepted.
    long long prevExp = -1, prevCard = 0, prevType = 5;
    std::set<long long> cardLevels;
    for (size_t i = 0; i < levels.size(); ++i) {
        auto& r = levels[i];
        SCOPED_TRACE("level " + r[0]);
        // Rows come sorted by id, so comparing each id with its position finds any gap, repeat or
        // wrong start: if 7 were missing, the seventh row would read 8.
        EXPECT_EQ(std::stoll(r[0]), static_cast<long long>(i + 1));
        long long exp = std::stoll(r[1]), card = std::stoll(r[2]), type = std::stoll(r[3]);
        // Experience must rise strictly, or two levels would begin at the same point. The card
        // level may stay the same or rise, and the election type may stay or fall, down to 1.
        EXPECT_GT(exp, prevExp);
        EXPECT_GE(card, prevCard);
        EXPECT_LE(type, prevType) << "offices open from mayor upwards";
        EXPECT_GE(type, 1);
        EXPECT_GE(std::stoll(r[4]), 1);
        EXPECT_GE(std::stoll(r[5]), 1);
        cardLevels.insert(card);
        prevExp = exp, prevCard = card, prevType = type;
    }
    EXPECT_EQ(std::stoll(levels[0][1]), 0) << "the first level begins at the start";
    // As the card level never falls, finding all eleven values means that each one covers a single
    // unbroken run of player levels.
    EXPECT_EQ(cardLevels, (std::set<long long>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}))
        << "the books need a player-level range for every card level";
}

// Three types by eleven levels give 33 pairs, each with exactly three cards. The sorted list must
// equal 1, 2, 3, so a missing rarity and a doubled one, such as 1, 1, 2, 3, both fail.
TEST(AssetContentDb, EveryTypeAndLevelHasOneCardOfEachRarity) {
    ContentDb db;
    ASSERT_TRUE(db.ok());
    for (int type = 1; type <= 3; ++type)
        for (int level = 1; level <= 11; ++level) {
            auto ids = db.rows("SELECT rarity FROM cards WHERE type = ? AND level = ? ORDER BY rarity",
                               {std::to_string(type), std::to_string(level)}, true);
            std::vector<std::string> rarities;
            for (auto& r : ids) rarities.push_back(r[0]);
            EXPECT_EQ(rarities, (std::vector<std::string>{"1", "2", "3"}))
                << "type " << type << " level " << level;
        }
}

TEST(AssetContentDb, CardsHaveTextsInBothLanguagesAndDrawableIcons) {
    ContentDb db;
    ASSERT_TRUE(db.ok());
    auto paths = manifestPaths();
    // The checks below go by column position: 3 is the icon and 4 to 9 are the six texts. Changing
    // this list means changing those indexes.
    auto cards = db.rows(
        "SELECT id, type, action_amount, icon, name_ru, name_en, description_ru, description_en, "
        "conditions_ru, "
        "conditions_en FROM cards");
    ASSERT_FALSE(cards.empty());
    for (auto& c : cards) {
        SCOPED_TRACE("card " + c[0]);
        for (int col = 4; col <= 9; ++col)
            EXPECT_FALSE(c[col].empty() || c[col] == "<null>") << "column " << col;
        // The icon must be both listed in the manifest and present in the built tree, so a stale
        // file that is no longer listed does not pass.
        EXPECT_TRUE(paths.count("images/card-icons/" + c[3] + ".png")) << c[3];
        EXPECT_TRUE(fs::exists(kAssets / ("images/card-icons/" + c[3] + ".png")));
        // The sign of the amount has to suit the type: above zero for type 1, below zero for type
        // 2. Other types are left unchecked.
        if (c[1] == "1") {
            EXPECT_GT(std::stoll(c[2]), 0) << "white PR helps its player";
        } else if (c[1] == "2") {
            EXPECT_LT(std::stoll(c[2]), 0) << "black PR hurts a rival";
        }
    }
}

// A caller may bind an id as text or as a number and must get the same rows. In SQLite this
// depends on the column's affinity: an id stored as a number in a column without one would not
// match the text "90".
TEST(AssetContentDb, CardsNamedByIdExistAndIdsMatchAsTextOrNumber) {
    ContentDb db;
    ASSERT_TRUE(db.ok());
    for (const char* id : {"90", "98", "1", "99"}) {
        auto asText = db.rows("SELECT * FROM cards WHERE id = ?", {id});
        auto asNumber = db.rows("SELECT * FROM cards WHERE id = ?", {id}, true);
        // Requires one row first, since two empty results would also compare equal.
        ASSERT_EQ(asNumber.size(), 1u) << id;
        EXPECT_EQ(asText, asNumber) << id;
    }
    // Ids outside the data give an empty result, not a query failure.
    EXPECT_TRUE(db.rows("SELECT * FROM cards WHERE id = ?", {"200"}, true).empty());
    EXPECT_TRUE(db.rows("SELECT * FROM levels WHERE id = ?", {"0"}, true).empty());
    EXPECT_TRUE(db.rows("SELECT * FROM levels WHERE id = ?", {"-1"}, true).empty());
}

TEST(AssetContentDb, LocationsCoverEveryOfficeAndTheirPicturesExist) {
    ContentDb db;
    ASSERT_TRUE(db.ok());
    auto paths = manifestPaths();
    std::map<std::string, int> kinds;
    // The table is joined to itself to fetch the parent's kind. A left join keeps the locations
    // without a parent, whose last column then reads "<null>"; an inner join would drop them from
    // the checks.
    auto locations = db.rows(
        "SELECT l.id, l.kind, l.icon, l.country_icon, l.name_ru, l.name_en, p.kind FROM locations l "
        "LEFT JOIN locations p ON p.id = l.parent_id");
    for (auto& l : locations) {
        SCOPED_TRACE("location " + l[0]);
        ++kinds[l[1]];
        EXPECT_FALSE(l[4].empty());
        EXPECT_FALSE(l[5].empty());
        // Both pictures are optional, so NULL is accepted, but a name that is given must lead to a
        // picture in the manifest.
        if (l[2] != "<null>") {
            EXPECT_TRUE(paths.count("images/goroda/" + l[2] + ".png")) << l[2];
        }
        if (l[3] != "<null>") {
            EXPECT_TRUE(paths.count("images/flags/" + l[3] + ".png")) << l[3];
        }
        // The tree has three levels: a city lies in a region, a region in a country, and anything
        // else has no parent. A city whose parent row is missing reads "<null>" and fails as well.
        const std::string expectedParent = l[1] == "city"     ? "region"
                                           : l[1] == "region" ? "country"
                                                              : "<null>";
        EXPECT_EQ(l[6], expectedParent);
    }
    // The loop accepts any mix of kinds, even an empty table, so these make sure that each of the
    // three occurs.
    EXPECT_GT(kinds["country"], 0);
    EXPECT_GT(kinds["region"], 0);
    EXPECT_GT(kinds["city"], 0);
}

// ---------------------------------------------------------------------------------------------

uint32_t le32(const std::string& b, size_t at) {
    // Reads four bytes, lowest first: 24 08 00 00 in hex gives 0x24 + 0x800 = 2084. The casts stop
    // a char above 127 from being sign-extended, and the top byte is widened first so its shift
    // cannot overflow an int. The caller must have four bytes left at the offset.
    return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// The files are named .mp3 but must hold WAVE data, so the test reads the bytes and ignores the
// extension.
TEST(AssetSounds, EverySoundIsANonSilentWaveOfItsLength) {
    auto sounds = readManifest(kSources / "sounds.manifest");
    std::set<std::string> names;
    for (auto& s : sounds) {
        SCOPED_TRACE(s.path);
        names.insert(s.path);
        std::ifstream in(kAssets / s.path, std::ios::binary);
        ASSERT_TRUE(in.good());
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // 44 bytes is the plain WAVE header: 12 for RIFF, 24 for a basic format chunk and 8 for
        // the data chunk's head. It also makes the fixed offsets below valid.
        ASSERT_GE(bytes.size(), 44u);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(bytes.substr(8, 4), "WAVE");
        // The RIFF length leaves out its own tag and length field, which are 8 bytes; a cut-off
        // file would not match.
        EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
        // Walk the chunks for the format and the samples.
        uint32_t rate = 0, byteRate = 0, dataBytes = 0;
        int16_t peak = 0;
        // Chunks start after the 12-byte RIFF head, each with a 4-byte name and a 4-byte length.
        // Walking them copes with extra chunks and with any order.
        for (size_t at = 12; at + 8 <= bytes.size();) {
            std::string id = bytes.substr(at, 4);
            uint32_t len = le32(bytes, at + 4);
            if (id == "fmt ") {
                // Offsets count from the chunk's head: the body starts at 8, with the sample rate
                // 4 bytes into it and the byte rate 8.
                rate = le32(bytes, at + 12);
                byteRate = le32(bytes, at + 16);
            } else if (id == "data") {
                dataBytes = len;
                // Reads the data as 16-bit little-endian samples and keeps the largest magnitude.
                // The loop stops at the declared length or the end of the file, whichever comes
                // first, and never reads half a sample.
                for (size_t i = at + 8; i + 1 < at + 8 + len && i + 1 < bytes.size(); i += 2)
                    peak = std::max<int16_t>(
                        peak, std::abs(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8)));
            }
            // Chunks are padded to an even size and the length leaves the padding out: a chunk of
            // 5 bytes moves the position on by 8 + 5 + 1 = 14.
            at += 8 + len + (len & 1);
        }
        // Both stay zero if no format chunk was found; the byte rate is the divisor below.
        ASSERT_GT(rate, 0u);
        ASSERT_GT(byteRate, 0u);
        // Bytes divided by bytes per second: 44100 bytes at 88200 per second last 0.5 s. The
        // manifest's second column after the path gives the expected length, met to within 10 ms.
        double seconds = double(dataBytes) / byteRate;
        EXPECT_NEAR(seconds, std::stod(s.fields.at(1)), 0.01);
        // The peak must pass about a tenth of the 16-bit full scale of 32767, so a silent or
        // nearly silent file fails.
        EXPECT_GT(peak, 3000) << "audible";
    }
    // These names have to stay in the manifest; without this list, a sound dropped from it would
    // simply no longer be tested.
    std::vector<std::string> required = {"sounds/button.mp3", "sounds/logo.mp3", "sounds/music/music1.mp3",
                                         "sounds/music/music2.mp3", "sounds/music/music3.mp3"};
    for (const char* e : {"award1", "award2", "button", "cardblocks", "chairs", "coins", "cut", "defeat",
                          "levelup", "stat-drop", "stat-slide", "victory"})
        required.push_back(std::string("sounds/") + e + ".mp3");
    for (auto& r : required) EXPECT_TRUE(names.count(r)) << r;
}

// ---------------------------------------------------------------------------------------------

TEST(AssetFonts, PrivateConfigurationServesTheGameNamesFromTheShippedFiles) {
    const fs::path dir = kAssets / "fonts";
    // A separate configuration, loaded only from the shipped file, keeps the fonts installed on
    // the test machine from answering for a missing one.
    FcConfig* config = FcConfigCreate();
    ASSERT_TRUE(
        FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>((dir / "fonts.conf").c_str()), FcTrue));
    ASSERT_TRUE(FcConfigBuildFonts(config));
    // The set belongs to the configuration, so it is not freed here.
    FcFontSet* set = FcConfigGetFonts(config, FcSetSystem);
    ASSERT_NE(set, nullptr);
    // Three files serve the four names tested below, as "CoreMellowCpRegular" and "DejaVu Sans"
    // share one.
    EXPECT_EQ(set->nfont, 3) << "only the shipped faces";
    struct Case {
        const char* family;
        const char* file;
    } cases[] = {{"CoreMellowCpRegular", "DejaVuSans.ttf"},
                 {"CoreMellowCpBold", "DejaVuSans-Bold.ttf"},
                 {"PTSansBold", "DejaVuSansCondensed-Bold.ttf"},
                 {"DejaVu Sans", "DejaVuSans.ttf"}};
    for (auto& c : cases) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(c.family));
        // Fontconfig expects both substitutions before a match: the first applies the
        // configuration's rules, such as family aliases, and the second fills in what the pattern
        // leaves open.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        ASSERT_NE(match, nullptr) << c.family;
        FcChar8* file = nullptr;
        // The string stays owned by the match, so it has to be compared before the pattern is
        // destroyed.
        FcPatternGetString(match, FC_FILE, 0, &file);
        // Fontconfig answers with the nearest font even for an unknown family, so a match alone
        // proves nothing; the full path shows that the intended file was chosen.
        EXPECT_EQ(fs::path(reinterpret_cast<const char*>(file)), dir / c.file) << c.family;
        FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
}

}  // namespace
