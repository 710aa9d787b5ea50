// The arithmetic of standing as a candidate: the bonus lines of the wizard's first page, the
// availability counts of its promise rows, the values and person counts the coin and ballot pages
// offer, and the promise choices with the `params` text of `participateInElection`.
// Pure functions and a value type: the wizard's pages draw from them.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace participation {

// ---- page 1: bonuses ------------------------------------------------------------------------

struct Bonus {
    long long xp = 0, coins = 0;
    bool operator==(const Bonus&) const = default;
};
struct BonusLines {
    Bonus victory, repeatedVictory, topSeven;
};
// e: the election's system experience plus the level's win_exp; m: the system coins.
// The division comes first, then the premium factor (is_premium + 1), then ceil.
BonusLines bonusLines(double e, double m, int isPremium);

// ---- page 2: what each row could offer --------------------------------------------------------

struct RowCountInputs {
    long long maxPromises = 0, backvoters = 0;
    long long balance = 0, energy = 0, electionPrice = 0;
    long long baseCards = 0;  // the sum of the counts of the player's base cards
};
// The counts of rows 1 to 4 (mutual vote, coins, ballots, base card), never below 0.
std::vector<long long> rowCounts(const RowCountInputs& in);

// ---- pages 3: values and persons --------------------------------------------------------------

inline const std::vector<long long> kCoinValues{10, 100, 300, 500, 1000};
inline const std::vector<long long> kBallotValues{1, 10, 30, 50, 100};
inline const std::vector<long long> kDivisors{50, 20, 10, 2, 1};

// A value is offered when the budget covers it for the smallest promise, three persons.
bool valueOffered(long long budget, long long value);

struct PersonBlock {
    long long count = 0;  // persons promised
    long long tag = 0;    // the divisor it came from
    bool operator==(const PersonBlock&) const = default;
};
// The person blocks for a chosen value, left to right: floor(budget / value / divisor) per
// divisor, the first raised to 3, each kept only when above the last kept. At most five.
std::vector<PersonBlock> personBlocks(long long budget, long long value);

// The mutual votes still available: max_promises - backvoters, not below 0.
long long mutualVotesAvailable(long long maxPromises, long long backvoters);

// ---- the choices ----------------------------------------------------------------------------

struct Choice {
    int id = 0;              // 1 mutual vote, 2 coins, 3 ballots, 4 base card
    int is_active = 0;       // the promise is made
    std::string text;        // the row's text key
    long long value = 0;     // 2, 3: per person
    long long amount = 0;    // 2, 3: the tag of the chosen person block
    std::optional<long long> amount_actual;  // 2, 3: persons
    std::optional<std::string> card_name;    // 4
    nlohmann::json card_params;              // 4: the Badge as the server delivered it
};

// The four choices of a fresh opening, none made.
std::vector<Choice> freshChoices();

// A new value per person clears the person choice; a promise already made is unmade until it
// is confirmed again, so nothing unconfirmed is ever sent.
void chooseValue(Choice& c, long long value);
void choosePersons(Choice& c, const PersonBlock& block);
void chooseCard(Choice& c, const std::string& name, const nlohmann::json& badge);
// The confirm button: makes the promise when its choice is complete; gives whether it did.
bool confirm(Choice& c);

// The `params` array of participateInElection: four objects in row order.
nlohmann::json candidatePromises(const std::vector<Choice>& choices);

}  // namespace participation
