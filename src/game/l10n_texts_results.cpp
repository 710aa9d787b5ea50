// Texts of the results chain: the winner page, the results views and their bonus blocks.
#include "game/l10n.h"

namespace game::l10n::detail {

void addResultsTexts(TextTable& table) {
    auto add = [&table](const char* key, const char* ru, const char* en, const char* fr, const char* de) {
        table.push_back({key, {{"ru", std::string(ru)}, {"en", std::string(en)}, {"fr", std::string(fr)},
                               {"de", std::string(de)}}});
    };
    add("election_is_ended", "Выборы завершены", "The election is over", "L'élection est terminée",
        "Die Wahl ist vorbei");
    add("election_results", "Итоги выборов", "Election results", "Résultats de l'élection", "Wahlergebnis");
    add("status", "Статус:", "Status:", "Statut :", "Status:");
    add("voter", "Избиратель", "Voter", "Électeur", "Wähler");
    add("candidate", "Кандидат", "Candidate", "Candidat", "Kandidat");
    add("additional_bonuses", "Дополнительные бонусы", "Additional bonuses", "Bonus supplémentaires",
        "Zusätzliche Boni");
}

}  // namespace game::l10n::detail
