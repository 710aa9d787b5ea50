// Fixed game content the server rules refer to: levels, PR cards, base-card kinds, election
// offices. The client reads the same ids from its content database; the numbers here are the
// server's rules behind them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gameserver::content {

struct Level {
    int id = 0;
    int64_t exp = 0;  // experience at which this level begins
    int maxCardLevel = 1;
    int minElectionType = 4;
    int maxElections = 1;
    int winExp = 0;
    int maxPromises = 0;
};

// The tables come from the game's content database source (assets/databases/*.sql), read once
// per process; without it a built-in formula stands in (level n at 50·n·(n−1) experience, 99
// cards numbered by type, level and rarity, a small set of locations).
int levelCount();
Level level(int id);  // id 0 when there is no such level
// The level reached with the given experience (1 to levelCount()).
int levelForExp(int64_t exp);

struct Card {
    int id = 0;
    int type = 1;    // 1 white, 2 black, 3 neutral
    int rarity = 1;  // 1 bronze, 2 silver, 3 gold
    int level = 1;
    int actionAmount = 0;
    std::string icon;  // names the neutral cards' kind of effect
};
std::optional<Card> card(int id);
// The card of that level, type and rarity (the inputs are clamped to their ranges).
int cardId(int level, int type, int rarity);

struct Location {
    int64_t id = 0;
    int type = 4;  // election type held there: 2 country, 3 region, 4 city
    int64_t parent = 0;
    std::string nameRu, nameEn, icon, countryIcon;
};
std::vector<Location> locations();
// The game leader's election has a location of its own, outside the content database.
constexpr int64_t kWorldLocation = 100;

// Election offices: type 1 the game's leader, 2 president, 3 governor, 4 mayor.
struct Office {
    int64_t votingSeconds;
    int64_t finishingSeconds;
    int votePrice;         // ballots per vote
    int electionPrice;     // ballots per candidacy
    int votingBonusMoney;  // coins to a voter of the winner
    int bonusExp;          // experience to the winner (plus the level's win_exp)
    int bonusMoney;        // coins to the winner
};
Office office(int type);

// Economy constants.
constexpr int kStartCoins = 100;
constexpr int kStartBallots = 30;
constexpr int kFreeBallots = 10;
constexpr int64_t kFreeBallotSeconds = 3600;
constexpr int kVideoPrize = 10;
constexpr int kVideosPerDay = 5;
constexpr int kChangePartyBallots = 300;
constexpr int kCreatePartyBallots = 2000;
constexpr int kChangePartyLevel = 30;
constexpr int kCreatePartyLevel = 100;
constexpr int kFriendBonusCoins = 300;
constexpr int kPromiseCoins = 20;
constexpr int kPromiseVoteCoins = 5;
constexpr int kSupportCoins = 250;
constexpr int64_t kModerationSeconds = 3600;
constexpr int kSloganMaxChars = 35;
constexpr int kPromiseMaxChars = 130;
int packagePrice(int type);  // 1 bronze 50, 2 silver 200, 3 gold 1000; 0 for any other

}  // namespace gameserver::content
