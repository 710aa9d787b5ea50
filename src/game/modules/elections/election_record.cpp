/*
 * Reads server replies into plain records and derives from them what the screens decide on: the
 * voting state, a room's status, the participate outcome and picture paths. ElectionInfo reads its
 * candidates through Candidates, which reads each through CandidateInfo. The readers tolerate
 * incomplete input by falling back to defaults, so the rules further down work on the values alone
 * and need no JSON checks.
 */
#include "game/modules/elections/election_record.h"

#include <algorithm>
#include <cctype>

#include "platform/json_util.h"

namespace game::elections {

namespace js = platform::json;
using Json = nlohmann::json;

namespace {

// A missing key and a real 0 look the same to callers; where the difference matters, as for cnt,
// js::has is asked as well.
long long num(const Json& j, const char* key) {
    return js::integer(j, key, 0);
}
std::string txt(const Json& j, const char* key) {
    return js::text(j, key, "");
}

}  // namespace

CandidateInfo CandidateInfo::fromJson(const Json& j) {
    CandidateInfo c;
    // Something that is not an object gives an empty candidate instead of being dropped, so those
    // after it keep their rank in the list.
    if (!j.is_object()) return c;
    c.raw = j;
    c.candidate_id = num(j, "candidate_id");
    c.name = txt(j, "name");
    c.country = txt(j, "country");
    c.level = num(j, "level");
    c.party_id = num(j, "party_id");
    c.color = txt(j, "color");
    c.gender = num(j, "gender");
    c.face_index = num(j, "face_index");
    c.is_img_uploaded = num(j, "is_img_uploaded");
    c.votes = num(j, "votes");
    c.card1 = num(j, "card1");
    c.card2 = num(j, "card2");
    c.card2_number = num(j, "card2_number");
    c.card3 = num(j, "card3");
    c.card3_number = num(j, "card3_number");
    c.card4 = txt(j, "card4");
    return c;
}

int CandidateInfo::presentsAmount() const {
    // Counts kinds of promise, not amounts: card1 = 1, card2 = 50, card3 = 0 and an empty card4
    // give 2. card2_number and card3_number play no part.
    return (card1 > 0 ? 1 : 0) + (card2 > 0 ? 1 : 0) + (card3 > 0 ? 1 : 0) + (card4.empty() ? 0 : 1);
}

Candidates Candidates::fromJson(const Json& j) {
    Candidates c;
    if (!j.is_object()) return c;
    c.sum = num(j, "sum");
    const Json& data = js::field(j, "data");
    long long cnt = num(j, "cnt");
    if (data.is_object() && js::has(j, "cnt")) {
        // Keyed "1".."cnt": the ranking is the key, not the order the object happens to list.
        for (long long i = 1; i <= cnt; ++i) {
            auto it = data.find(std::to_string(i));
            // The first gap ends the ranking: keys "1", "2", "4" with cnt 4 give two candidates.
            // It also ends the loop early when cnt is far larger than the data.
            if (it == data.end()) break;
            c.data.push_back(CandidateInfo::fromJson(*it));
        }
    } else {
        auto list = js::list(data);
        // A given 0 empties the list, while a negative cnt is ignored and keeps it whole. The sign
        // is tested before the cast, which would turn a negative number into a huge one.
        if (js::has(j, "cnt") && cnt >= 0 && static_cast<size_t>(cnt) < list.size()) list.resize(cnt);
        for (const auto& e : list) c.data.push_back(CandidateInfo::fromJson(e));
    }
    // Replaces the server's number with what was really read, so cnt can serve as a bound for
    // data. sum stays as sent.
    c.cnt = static_cast<long long>(c.data.size());
    return c;
}

std::optional<ElectionInfo> ElectionInfo::fromJson(const Json& j) {
    // contains comes before the [] access because operator[] on a const object requires the key to
    // exist. An id of 0 still makes a record; only a missing or null one does not.
    if (!j.is_object() || !j.contains("id") || j["id"].is_null()) return std::nullopt;
    ElectionInfo e;
    e.raw = j;
    e.id = num(j, "id");
    e.election_id = num(j, "election_id");
    e.selected_candidate = num(j, "selected_candidate");
    e.voting_end_time = num(j, "voting_end_time");
    e.finishing_end_time = num(j, "finishing_end_time");
    e.election_type = num(j, "election_type");
    e.vote_price = num(j, "vote_price");
    e.election_price = num(j, "election_price");
    e.voting_bonus_of_the_system_money = num(j, "voting_bonus_of_the_system_money");
    e.election_bonus_of_the_system_exp = num(j, "election_bonus_of_the_system_exp");
    e.election_bonus_of_the_system_money = num(j, "election_bonus_of_the_system_money");
    e.name_ru = txt(j, "name_ru");
    e.name_en = txt(j, "name_en");
    e.city = txt(j, "city");
    e.icon = txt(j, "icon");
    e.country_icon = txt(j, "country_icon");
    e.mayor_id = num(j, "mayor_id");
    e.mayor_name = txt(j, "mayor_name");
    e.age = num(j, "age");
    e.level = num(j, "level");
    e.country = txt(j, "country");
    e.gender = num(j, "gender");
    e.face_index = num(j, "face_index");
    e.is_img_uploaded = num(j, "is_img_uploaded");
    e.party_id = num(j, "party_id");
    e.color = txt(j, "color");
    e.last_mayor_times_in_a_row = num(j, "last_mayor_times_in_a_row");
    e.candidates = Candidates::fromJson(js::field(j, "candidates"));
    return e;
}

std::string ElectionInfo::locationName(const std::string& langDb) const {
    // Looks in raw, not in name_ru or name_en, so any language the server sends works without a
    // new field. It depends on raw having been filled by fromJson.
    std::string n = js::text(raw, "name_" + langDb, "");
    return n.empty() ? name_en : n;
}

std::vector<ElectionListEntry> electionListFromJson(const Json& j, const std::string& lang) {
    std::vector<ElectionListEntry> out;
    for (const auto& e : js::list(j)) {
        // Skipped entries leave no gap, so a position here may differ from the one in the reply;
        // match entries by id.
        if (!e.is_object()) continue;
        ElectionListEntry x;
        x.raw = e;
        x.id = num(e, "id");
        x.election_id = num(e, "election_id");
        x.election_type = num(e, "election_type");
        x.icon = txt(e, "icon");
        x.country_icon = txt(e, "country_icon");
        x.name = js::text(e, "name_" + lang, "");
        // An empty translation falls back to English just as a missing one does.
        if (x.name.empty()) x.name = txt(e, "name_en");
        out.push_back(std::move(x));
    }
    return out;
}

ElectionRoom ElectionRoom::fromJson(const Json& j) {
    ElectionRoom r;
    if (!j.is_object()) return r;
    r.election_id = num(j, "election_id");
    r.city = txt(j, "city");
    r.icon = txt(j, "icon");
    r.country_icon = txt(j, "country_icon");
    r.user_wins = num(j, "user_wins");
    r.mayor_id = num(j, "mayor_id");
    r.mayor_name = txt(j, "mayor_name");
    r.gender = num(j, "gender");
    r.face_index = num(j, "face_index");
    r.is_img_uploaded = num(j, "is_img_uploaded");
    // Kept as text here, unlike the field of the same name in ElectionInfo, which is a number.
    r.last_mayor_times_in_a_row = txt(j, "last_mayor_times_in_a_row");
    r.current_candidates = txt(j, "current_candidates");
    r.current_voters = txt(j, "current_voters");
    r.is_voting_active = num(j, "is_voting_active");
    r.is_user_voted = num(j, "is_user_voted");
    r.is_user_elected = num(j, "is_user_elected");
    r.user_prize_not_taken = num(j, "user_prize_not_taken");
    return r;
}

// Writes the same keys fromJson reads, so a room survives the round trip. A new field must be
// added in both, and since the room keeps no raw copy, other keys of the reply are lost.
Json ElectionRoom::toJson() const {
    return Json{{"election_id", election_id},
                {"city", city},
                {"icon", icon},
                {"country_icon", country_icon},
                {"user_wins", user_wins},
                {"mayor_id", mayor_id},
                {"mayor_name", mayor_name},
                {"gender", gender},
                {"face_index", face_index},
                {"is_img_uploaded", is_img_uploaded},
                {"last_mayor_times_in_a_row", last_mayor_times_in_a_row},
                {"current_candidates", current_candidates},
                {"current_voters", current_voters},
                {"is_voting_active", is_voting_active},
                {"is_user_voted", is_user_voted},
                {"is_user_elected", is_user_elected},
                {"user_prize_not_taken", user_prize_not_taken}};
}

int ElectionRoom::status() const {
    // Only exactly 1 counts as active, the same test opensCampaign makes.
    bool voting = is_voting_active == 1;
    // The order of the tests is the priority. A waiting prize wins over everything, and standing
    // wins over having voted: elected 1 and voted 1 give 5 while voting runs, not 4. Once voting
    // is over, all cases without a prize give 2.
    if (user_prize_not_taken == 1) return 1;
    if (is_user_elected > 0) return voting ? 5 : 2;
    if (is_user_voted > 0) return voting ? 4 : 2;
    if (voting) return 3;
    return 2;
}

ParticipateDecision participateDecision(long long minElectionType, long long electionType,
                                        long long maxElections, long long activeElections) {
    // With a minimum type of 3, a president's election (2) gives the level warning, while types 3
    // and 4 pass on to the next test.
    if (minElectionType > electionType && electionType != 1) return ParticipateDecision::LevelWarning;
    // Also catches more active candidacies than the maximum: 3 allowed and 4 active leave -1.
    if (maxElections - activeElections <= 0) return ParticipateDecision::AmountWarning;
    return ParticipateDecision::Wizard;
}

ElectionState stateOf(const ElectionInfo& e) {
    // A missing voting_end_time reads as 0 and therefore counts as finishing; finishing_end_time
    // is not consulted.
    return e.voting_end_time > 0 ? ElectionState::Voting : ElectionState::Finishing;
}

const char* statusName(ElectionState s) {
    return s == ElectionState::Voting ? "voting" : "finishing";
}

bool safePictureName(const std::string& name) {
    // The empty name has to be refused here, since all_of is true for an empty range.
    if (name.empty() || name.size() > 64) return false;
    // Dots and slashes fail, so "../x" cannot lead out of the picture folder. The unsigned char
    // parameter matters: isalnum is undefined for negative values, which bytes above 127 can be as
    // plain char.
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '_' || c == '-'; });
}

std::string facePath(long long gender, long long faceIndex) {
    // A negative index becomes 0, and indexes up to 9 get a leading zero: gender 2 with index 7
    // gives "faces/female07", gender 1 with 12 gives "faces/male12". Any gender but 2 uses the
    // male set.
    if (faceIndex < 0) faceIndex = 0;
    std::string n = std::to_string(faceIndex);
    if (faceIndex <= 9) n = "0" + n;
    return std::string("faces/") + (gender == 2 ? "female" : "male") + n;
}

std::string flagPath(const std::string& countryCode) {
    return "images/flags/" + (safePictureName(countryCode) ? countryCode : std::string("unknown")) + ".png";
}

// An empty icon, which list entries may have, fails the name check and gives "goroda/unknown".
std::string locationPath(const std::string& icon) {
    return "goroda/" + (safePictureName(icon) ? icon : std::string("unknown"));
}

}  // namespace game::elections
