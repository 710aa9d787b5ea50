// Texts of the results chain: the winner page, the results views and their bonus blocks.
#include "game/l10n.h"

namespace game::l10n::detail {

// Appends one entry per key, with its four translations, to the caller's table. Nothing already
// there is cleared or looked up, so a second call on the same table would append the same keys
// again.
void addResultsTexts(TextTable& table) {
    // The four texts are told apart by position alone: Russian, English, French, German. All are
    // plain strings, so two swapped arguments still compile and show up only as the wrong
    // language.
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
    // The promises screen.
    add("you_promised", "Вы обещали голос", "You promised a vote", "Vous avez promis un vote",
        "Sie haben eine Stimme versprochen");
    add("you_level", "Ваш уровень", "Your level", "Votre niveau", "Ihr Level");
    // The line break is part of the text, so a new translation has to place its own.
    add("you_can_vote", "Вы можете\nголосовать взаимно за", "You can\nvote back for", "Vous pouvez\nvoter en retour pour",
        "Sie können\nzurückwählen für");
    // The next four keys hold a whole phrase per office, so nothing has to be inflected or joined,
    // unlike the wizard's "elections_in".
    add("for_leader_elected", "На выборах лидера игры", "Game leader election", "Élection du leader du jeu",
        "Wahl zum Spielleiter");
    add("for_president_elected", "На выборах президента", "Presidential election", "Élection présidentielle",
        "Präsidentenwahl");
    add("for_governor_elected", "На выборах губернатора", "Governor election", "Élection du gouverneur",
        "Gouverneurswahl");
    add("for_mayor_elected", "На выборах мэра", "Mayor election", "Élection du maire", "Bürgermeisterwahl");
}

}  // namespace game::l10n::detail
