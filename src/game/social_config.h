// The onboarding content lists (`socialData` of the game): jobs and hobbies, each entry a word in
// English and in Russian. The settings `work` and `hobby` and the server store 1-based positions
// in these lists, so their order never changes.
#pragma once

#include <string>
#include <vector>

namespace game::social_config {

struct Entry {
    std::string name_en;
    std::string name_ru;
};

const std::vector<Entry>& jobs();
const std::vector<Entry>& hobbies();

// The entry's word in the content language: name_ru for "ru", name_en otherwise.
const std::string& nameFor(const Entry& entry, const std::string& langDb);
// Every entry's word in list order.
std::vector<std::string> names(const std::vector<Entry>& list, const std::string& langDb);

}  // namespace game::social_config
