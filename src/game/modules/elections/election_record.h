// The election records as the game server sends them: one election (`ElectionInfo`, single
// form) with its ranked candidates (`CandidateInfo`), the short entries of the list form, and
// the small rules both election screens share (the state, the promise count, portraits).
// Plain values: read once from a reply, never tied to the reply's lifetime. Numbers that arrive
// as text are converted; a missing field reads as 0 or "".
//
//   CandidateInfo, ElectionInfo, ElectionListEntry    the records and their readers
//   ElectionState, stateOf                           voting or finishing, decided once per drawing
//   ElectionRoom, roomStatus                          one row of the rooms list and its status icon
//   participateDecision                               the participate tap: a warning or the wizard
//   facePath, flagPath, locationPath                 picture names of portraits, flags, places
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace game::elections {

struct CandidateInfo {
    long long candidate_id = 0;
    std::string name;
    std::string country;
    long long level = 0;
    long long party_id = 0;
    std::string color;  // six hexadecimal digits, "" when the party has none
    long long gender = 0, face_index = 0, is_img_uploaded = 0;
    long long votes = 0;
    long long card1 = 0;                    // the mutual-vote promise: not 0 when made
    long long card2 = 0, card2_number = 0;  // coins per voter, and for how many voters
    long long card3 = 0, card3_number = 0;  // ballots per voter, and for how many voters
    std::string card4;                      // JSON text of a Badge, "" when none
    nlohmann::json raw = nlohmann::json::object();

    static CandidateInfo fromJson(const nlohmann::json& j);
    // One for each of card1..card3 above 0, one for a card4 that is not "".
    int presentsAmount() const;
};

// The `candidates` part of a record: `data` "1".."cnt" in the server's ranking ("1" leads).
struct Candidates {
    long long cnt = 0;
    long long sum = 0;  // votes of all candidates, not only of those shown
    std::vector<CandidateInfo> data;

    // `data` may come as an object keyed "1".."cnt" or as an array; at most `cnt` entries are
    // taken when `cnt` is given, and cnt never exceeds what arrived.
    static Candidates fromJson(const nlohmann::json& j);
};

struct ElectionInfo {
    long long id = 0;  // the location's id
    long long election_id = 0;
    long long selected_candidate = 0;
    long long voting_end_time = 0;     // seconds; above 0 while voting runs
    long long finishing_end_time = 0;  // seconds; read once voting has ended
    long long election_type = 0;       // 1 game leader, 2 president, 3 governor, 4 mayor
    long long vote_price = 0;
    long long election_price = 0;
    long long voting_bonus_of_the_system_money = 0;
    long long election_bonus_of_the_system_exp = 0;
    long long election_bonus_of_the_system_money = 0;
    std::string name_ru, name_en, city, icon, country_icon;
    // The current office holder.
    long long mayor_id = 0;
    std::string mayor_name;
    long long age = 0, level = 0;
    std::string country;
    long long gender = 0, face_index = 0, is_img_uploaded = 0;
    long long party_id = 0;
    std::string color;
    long long last_mayor_times_in_a_row = 0;
    Candidates candidates;
    nlohmann::json raw = nlohmann::json::object();

    // A record only for an object that carries `id`; anything else ("" , null, a list, an
    // error answer) is no record and draws nothing.
    static std::optional<ElectionInfo> fromJson(const nlohmann::json& j);
    // `name_` + lang_db ("ru" or "en"), falling back to name_en.
    std::string locationName(const std::string& langDb) const;
};

// One entry of the list form (getElectionInfo with a list of ids).
struct ElectionListEntry {
    long long id = 0;  // the location's id
    long long election_id = 0;
    long long election_type = 0;
    std::string icon;  // may be ""
    std::string country_icon;
    std::string name;  // `name_` + the text language, else name_en
    nlohmann::json raw = nlohmann::json::object();
};
// Entries of an array (or of an object keyed "1".."cnt"); entries that are not objects are
// skipped. `lang` is the language code sent with requests.
std::vector<ElectionListEntry> electionListFromJson(const nlohmann::json& j, const std::string& lang);

// One room of the rooms list (`getElectionRooms`): the holder's fields carry the "mayor" names
// for every office. Numbers are converted; texts are shown as they came.
struct ElectionRoom {
    long long election_id = 0;
    std::string city, icon, country_icon;
    long long user_wins = 0;
    long long mayor_id = 0;
    std::string mayor_name;
    long long gender = 0, face_index = 0, is_img_uploaded = 0;
    std::string last_mayor_times_in_a_row, current_candidates, current_voters;
    long long is_voting_active = 0, is_user_voted = 0, is_user_elected = 0, user_prize_not_taken = 0;

    static ElectionRoom fromJson(const nlohmann::json& j);
    nlohmann::json toJson() const;
    // 1 a prize waits, 5 running while voting, 4 voted while voting, 3 an open vote, 2 over.
    int status() const;
    // The player stands here and voting runs: the campaign screen opens, else the election screen.
    bool opensCampaign() const { return is_user_elected >= 1 && is_voting_active == 1; }
};

enum class ParticipateDecision { LevelWarning, AmountWarning, Wizard };
// The level rule first (the game leader's election, type 1, is exempt; a smaller type is a
// higher office), then the number of free candidacies.
ParticipateDecision participateDecision(long long minElectionType, long long electionType,
                                        long long maxElections, long long activeElections);

enum class ElectionState { Voting, Finishing };
// Voting while voting_end_time is above 0.
ElectionState stateOf(const ElectionInfo& e);
const char* statusName(ElectionState s);  // "voting", "finishing"

// "faces/" + male|female (gender 2) + two-digit face_index: for kit::image (adds the suffix).
std::string facePath(long long gender, long long faceIndex);
// "images/flags/" + code + ".png" (no resolution suffix).
std::string flagPath(const std::string& countryCode);
// "goroda/" + icon: for kit::image.
std::string locationPath(const std::string& icon);

// Whether a picture name taken from a server reply may be put into a file path: letters,
// digits, '_' and '-' only, 1 to 64 characters. Others draw the placeholder instead.
bool safePictureName(const std::string& name);

}  // namespace game::elections
