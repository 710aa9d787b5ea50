/*
 * Holds two fixed bilingual word lists, each built on first use and then shared by reference, and
 * picks the word that fits the content language.
 */
#include "game/social_config.h"

namespace game::social_config {

const std::vector<Entry>& jobs() {
    // Stored position 2 means DOCTOR, so a word inserted above it would change the meaning of
    // numbers already saved; add new ones at the end.
    static const std::vector<Entry> list = {
        {"IT SPECIALIST", "IT - СПЕЦИАЛИСТ"},
        {"DOCTOR", "ВРАЧ"},
        {"JOURNALIST", "ЖУРНАЛИСТ"},
        {"PILOT", "ПИЛОТ"},
        {"POLICEMAN", "ПОЛИЦЕЙСКИЙ"},
        {"COOK", "ПОВАР"},
        {"ACTOR", "АКТЕР"},
        {"FIREFIGHTER", "ПОЖАРНЫЙ"},
        {"PHOTOGRAPHER", "ФОТОГРАФ"},
        {"ATHLETE", "СПОРТСМЕН"},
        {"UNEMPLOYED", "БЕЗРАБОТНЫЙ"},
    };
    return list;
}

const std::vector<Entry>& hobbies() {
    static const std::vector<Entry> list = {
        {"TRAVELS", "ПУТЕШЕСТВИЯ"},
        {"LANGUAGE LEARNING", "ИЗУЧЕНИЕ ЯЗЫКОВ"},
        {"FITNESS", "ФИТНЕС"},
        {"COOKERY", "КУЛИНАРИЯ"},
        {"COMP. GAMES", "КОМП. ИГРЫ"},
        {"NEEDLEWORK", "РУКОДЕЛИЕ"},
        {"STAMP COLLECTING", "СОБИРАНИЕ МАРОК"},
        {"CARS", "АВТОМОБИЛИ"},
        {"HUNTING AND FISHING", "ОХОТА И РЫБАЛКА"},
    };
    return list;
}

// The result refers into `entry`, so it must not outlive it. The match is exact: "RU" gives the
// English word.
const std::string& nameFor(const Entry& entry, const std::string& langDb) {
    return langDb == "ru" ? entry.name_ru : entry.name_en;
}

std::vector<std::string> names(const std::vector<Entry>& list, const std::string& langDb) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& e : list) out.push_back(nameFor(e, langDb));
    return out;
}

}  // namespace game::social_config
