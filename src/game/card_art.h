// The faces of the two collectibles: a PR card's big and small face and a base card (badge).
// Each draw function builds a new group centred on the face, inserts it on top of `parent` (the
// stage when none) and returns it; it starts no animation, listener or timer. The caller
// places, scales and removes the group like any display object.
//
// Sections: records - the words and colours - draw functions.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/display.h"

namespace game {

// ---- records --------------------------------------------------------------------------------

// The player's holding of one PR card.
struct PlayerCard {
    nlohmann::json id;     // the card's row id: a number or a text holding one
    long long count = 0;   // whole cards held
    long long pieces = 0;  // pieces of the next card, 0..4

    // From a server record: `id` (or `card_id` when there is no `id`), `count`, `pieces`;
    // numbers may arrive as text. Anything unreadable reads 0.
    static PlayerCard fromJson(const nlohmann::json& j);
    nlohmann::json toJson() const;
    // The id as a number, 0 when it is not one.
    long long idNumber() const;
};

// A base card held or won. Kinds 1..6 (bronze, silver, gold, platina, izumrud, brilliant),
// multipliers 1..3 (base, double, triple), levels 1..10 or 11 for the maximum level.
struct Badge {
    int type = 1;
    int multer = 1;
    int level = 9;
    std::optional<long long> count = 9;  // none: the field was absent

    // From a record whose fields may be numbers or texts holding them. Missing or unreadable
    // kind, multiplier and level take the defaults above; values out of range are clamped into
    // it. A missing count stays missing.
    static Badge fromJson(const nlohmann::json& j);
};

// ---- the words and colours ------------------------------------------------------------------

namespace card_art {

// Card type word: 1 "white", 2 "black", anything else "neutral".
std::string typeWord(long long type);
// Card rarity word: 1 "bronze", 2 "silver", anything else "gold".
std::string metalWord(long long rarity);
// Badge words; out-of-range values take the first entry.
std::string badgeKindWord(int type);
std::string badgeMulterWord(int multer);
// The level a badge is drawn with: 11 for kinds 4..6, else its own.
int badgeLevel(const Badge& badge);

struct CardColors {
    int nameR = 255, nameG = 255, nameB = 255;
    std::string count = "577391";
    std::string levelWord = "CCE6FF";
    std::string levelNumber = "FFFFFF";
};
CardColors cardColors(long long type, long long rarity);

// The number of the small card's count label: a whole number without a fraction ("3"), else
// one decimal place ("2.6").
std::string countLabel(long long count, long long pieces);

// The badge's display name, e.g. "Gold Double 3 level" or "Izumrud Base max level". Copies the
// kind and multiplier names into the translation table first (keys "badge_type_<word>" and
// "badge_multer_<word>").
std::string badgeName(const Badge& badge);

}  // namespace card_art

// ---- draw functions -------------------------------------------------------------------------

// A big or small card face. `cardId` is the record that was drawn (not the bare id); the
// object's `name` is the card's name in the content language.
class CardView : public platform::Group {
  public:
    PlayerCard cardId;
    // Small card: the piece mask in use (0..4), none when the card is drawn complete.
    std::optional<int> maskNumber;

    static std::shared_ptr<CardView> create(platform::Runtime* rt);

  private:
    explicit CardView(platform::Runtime* rt) : platform::Group(Kind::Group, rt) {}
};

// A badge; the object's `name` is the badge's display name.
class BadgeView : public platform::Group {
  public:
    std::string badgeImage;  // "images/base-cards/base-card-<kind>", no suffix or extension
    std::shared_ptr<platform::ImageObject> shadow;  // with drawShadow only

    static std::shared_ptr<BadgeView> create(platform::Runtime* rt);

  private:
    explicit BadgeView(platform::Runtime* rt) : platform::Group(Kind::Group, rt) {}
};

// The big face, 433 x 635: name, icon, count plaque (count > 0), effect and condition blocks.
std::shared_ptr<CardView> drawBigCard(const PlayerCard& card, const platform::GroupPtr& parent = nullptr);

// The small face, 232 x 338. A card with count 0 shows only its collected pieces (mask of its
// piece number over the parts outline); `whole` draws the piece number as 0.
std::shared_ptr<CardView> drawSmallCard(const PlayerCard& card, bool whole = false,
                                        const platform::GroupPtr& parent = nullptr);

struct BadgeOptions {
    bool noCount = false;     // draw as if the count were 1
    bool drawShadow = false;  // add the shadow image under the badge
};

// A base card; no record draws the defaults (bronze, base, level 9, count 9).
std::shared_ptr<BadgeView> drawBadge(const std::optional<Badge>& badge, const BadgeOptions& options = {},
                                     const platform::GroupPtr& parent = nullptr);

}  // namespace game
