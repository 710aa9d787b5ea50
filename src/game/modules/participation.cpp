/*
 * Works out the numbers behind the wizard's pages and keeps the rule for when a promise counts as
 * made. personBlocks turns a budget and a value into offers; chooseValue and choosePersons store
 * the picks in a Choice, confirm activates it once it is complete, and candidatePromises writes
 * out details for active choices alone. The value has to be chosen before the persons, because
 * choosing a value wipes them.
 */
#include "game/modules/participation.h"

#include <algorithm>
#include <cmath>

namespace participation {

namespace {
// Taking off 1e-9 first keeps rounding noise just above a whole number from adding one:
// 20.0000000001 gives 20, not 21.
long long ceilWhole(double v) { return static_cast<long long>(std::ceil(v - 1e-9)); }
}  // namespace

BonusLines bonusLines(double e, double m, int isPremium) {
    double p = isPremium + 1;
    BonusLines b;
    b.victory = {ceilWhole(e * p), ceilWhole(m * p)};
    b.repeatedVictory = {ceilWhole(e / 2 * p), ceilWhole(m / 2 * p)};
    // With e = 100 and isPremium = 1 this is 100 / 3 * 2 = 66.67, so 67 xp.
    b.topSeven = {ceilWhole(e / 3 * p), ceilWhole(m / 3 * p)};
    return b;
}

std::vector<long long> rowCounts(const RowCountInputs& in) {
    auto floorDiv = [](long long a, long long b) {
        long long q = a / b;
        // Integer division truncates toward zero, so -50 / 100 gives 0 and is lowered to -1 here;
        // the clamp below then turns negative counts into 0.
        if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
        return q;
    };
    std::vector<long long> counts{
        in.maxPromises - in.backvoters,
        floorDiv(in.balance, 100),
        floorDiv(in.energy - in.electionPrice, 100),
        in.baseCards,
    };
    for (auto& c : counts) c = std::max<long long>(c, 0);
    return counts;
}

bool valueOffered(long long budget, long long value) { return value > 0 && budget >= 3 * value; }

std::vector<PersonBlock> personBlocks(long long budget, long long value) {
    std::vector<PersonBlock> blocks;
    if (value <= 0 || budget <= 0) return blocks;
    long long last = 0;
    for (size_t k = 0; k < kDivisors.size(); ++k) {
        long long n = budget / value / kDivisors[k];
        // The raise to 3 does not look at the budget again, so values should have passed
        // valueOffered. Budget 100 and value 10 give 3 (raised from 0), 0, 1, 5 and 10, which
        // leaves the blocks 3, 5 and 10 with tags 50, 2 and 1.
        if (k == 0 && n < 3) n = 3;
        if (n > last) {
            blocks.push_back({n, kDivisors[k]});
            last = n;
        }
    }
    return blocks;
}

long long mutualVotesAvailable(long long maxPromises, long long backvoters) {
    return std::max<long long>(maxPromises - backvoters, 0);
}

std::vector<Choice> freshChoices() {
    std::vector<Choice> c(4);
    const char* texts[] = {"back_vote", "promise_a_prize", "promise_a_bulletins", "give_a_card"};
    for (int i = 0; i < 4; ++i) {
        c[i].id = i + 1;
        c[i].text = texts[i];
    }
    return c;
}

void chooseValue(Choice& c, long long value) {
    c.value = value;
    c.amount = 0;
    c.amount_actual.reset();
    c.is_active = 0;
}

void choosePersons(Choice& c, const PersonBlock& block) {
    c.amount = block.tag;
    c.amount_actual = block.count;
    c.is_active = 0;
}

void chooseCard(Choice& c, const std::string& name, const nlohmann::json& badge) {
    // Picking the same card again keeps a confirmed promise; another name, or a first pick, needs
    // a new confirm.
    if (c.card_name != name) c.is_active = 0;
    c.card_name = name;
    c.card_params = badge;
}

bool confirm(Choice& c) {
    switch (c.id) {
        case 1:
            c.is_active = 1;
            c.text = "mutual_vote_given";
            return true;
        case 2:
        case 3:
            if (c.value != 0 && c.amount != 0 && c.amount_actual) {
                c.is_active = 1;
                return true;
            }
            return false;
        case 4:
            if (c.card_name) {
                c.is_active = 1;
                c.text = "you_promise_base_card";
                return true;
            }
            return false;
        default:
            return false;
    }
}

nlohmann::json candidatePromises(const std::vector<Choice>& choices) {
    auto out = nlohmann::json::array();
    for (int id = 1; id <= 4; ++id) {
        // Looked up by id, so the order of `choices` does not matter, and a missing id still
        // yields an inactive object in its place.
        auto it = std::find_if(choices.begin(), choices.end(), [id](const Choice& c) { return c.id == id; });
        nlohmann::json o = {{"is_active", 0}};
        if (it != choices.end() && it->is_active == 1) {
            o["is_active"] = 1;
            if (id == 2) {
                o["prize_money_val"] = it->value;
                o["prize_money_amount"] = it->amount_actual.value_or(0);
            } else if (id == 3) {
                o["prize_bul_val"] = it->value;
                o["prize_bul_amount"] = it->amount_actual.value_or(0);
            } else if (id == 4 && it->card_params.is_object()) {
                for (const char* k : {"type", "count", "level", "multer"})
                    if (it->card_params.contains(k)) o[k] = it->card_params[k];
            }
        }
        out.push_back(o);
    }
    return out;
}

}  // namespace participation
