// Texts of the election rooms list, the election screen, the vote confirmation and the
// participation warnings. Placeholders such as "##amount##" stand as words of their own.
#include "game/l10n.h"

namespace game::l10n::detail {

// Fills in only texts, no lists, so list() gives an empty list for each key added here and item()
// gives "".
void addElectionTexts(TextTable& table) {
    // Taking all four languages as parameters makes a forgotten translation a compile error
    // instead of a silent fall back to English in build.
    auto add = [&table](const char* key, const char* ru, const char* en, const char* fr, const char* de) {
        table.push_back({key,
                         {{"ru", std::string(ru)},
                          {"en", std::string(en)},
                          {"fr", std::string(fr)},
                          {"de", std::string(de)}}});
    };

    // Both lists.

    // The rooms list.
    add("choose_an_election", "Выберите выборы", "Choose an election", "Choisissez une élection",
        "Wähle eine Wahl");
    // The colon is part of the label here and in number_of_voters, with the space before it that
    // French requires, so the caller adds only the number.
    add("number_of_candidates", "Кандидатов:", "Candidates:", "Candidats :", "Kandidaten:");
    add("number_of_voters", "Избирателей:", "Voters:", "Électeurs :", "Wähler:");
    add("wins", "Побед", "Wins", "Victoires", "Siege");
    // The office holder, per office.
    add("current_game_leader", "Лидер игры", "Game leader", "Leader du jeu", "Spielführer");
    // Each office has a whole phrase instead of "current" plus a name: the order of words and
    // their endings depend on the language, and the game leader's text has no word for "current"
    // at all.
    add("current_president", "Действующий президент", "Current president", "Président actuel",
        "Amtierender Präsident");
    add("current_governor", "Действующий губернатор", "Current governor", "Gouverneur actuel",
        "Amtierender Gouverneur");
    add("current_mayor", "Действующий мэр", "Current mayor", "Maire actuel", "Amtierender Bürgermeister");

    // The election screen.
    add("elections", "Выборы", "Elections", "Élections", "Wahlen");
    add("voting_in_progress", "Идёт голосование", "Voting in progress", "Vote en cours", "Abstimmung läuft");
    add("voting_ended", "Голосование окончено", "Voting has ended", "Vote terminé", "Abstimmung beendet");
    add("times_in_a_row", "Побед подряд", "Wins in a row", "Victoires d'affilée", "Siege in Folge");
    add("top", "Топ", "Top", "Top", "Top");
    // Starts in lower case and is a genitive plural in Russian, so it reads on after "top" and a
    // number: "Top 5 contenders", "Топ 5 претендентов на победу".
    add("win_contenders", "претендентов на победу", "contenders", "prétendants", "Anwärter");
    add("promises_of_the_candidates", "Обещания кандидатов", "Candidates' promises", "Promesses",
        "Versprechen");
    // The key says default, but the text tells the player that the order is random.
    add("sort_default", "Случайно", "Random", "Au hasard", "Zufällig");
    add("sort_gift", "По обещаниям", "By promises", "Promesses", "Versprechen");
    add("sort_party", "По партиям", "By party", "Par parti", "Nach Partei");
    add("participate", "Участвовать", "Run", "Se présenter", "Kandidieren");
    // A verb with the candidate as its subject ("Обещает:", "Verspricht:"), although the English
    // looks like the noun. The noun is "promises" in the hub texts, and swapping the two would
    // break the other languages.
    add("candidate_promises", "Обещает:", "Promises:", "Promet :", "Verspricht:");
    add("vote", "Голосовать", "Vote", "Voter", "Wählen");
    add("you_voted", "Ваш голос", "Your vote", "Votre vote", "Ihre Stimme");

    // The vote confirmation.
    add("confirm_your_vote", "Подтвердите голос", "Confirm your vote", "Confirmez votre vote",
        "Stimme bestätigen");
    add("you_will_receive_this", "Вы получите", "You will receive", "Vous recevrez", "Sie erhalten");
    add("mutual_vote", "Ответный голос", "Return vote", "Vote en retour", "Gegenstimme");
    add("bonus_of_the_system", "Бонус системы", "System bonus", "Bonus du système", "Systembonus");
    // Starts in lower case because it qualifies something shown before it and isn't a heading.
    add("in_case_of_victory", "в случае победы", "if he wins", "en cas de victoire", "bei einem Sieg");

    // The participation warnings.
    add("game_leader_elections", "выборы лидера игры", "game leader elections", "l'élection du leader",
        "Spielführerwahl");
    // The four *_elections phrases are shaped for the ##max_election_type## slot below, hence the
    // lower case outside German and the article in French. With governor_elections the warning
    // reads "For now you may only run in governor elections and below."
    add("president_elections", "выборы президента", "presidential elections", "la présidentielle",
        "Präsidentenwahl");
    add("governor_elections", "выборы губернатора", "governor elections", "l'élection du gouverneur",
        "Gouverneurswahl");
    add("mayor_elections", "выборы мэра", "mayor elections", "l'élection du maire", "Bürgermeisterwahl");
    // Only the highest office is named and "and below" covers the rest, so one marker is enough at
    // any level.
    add("not_enough_level_for_election",
        "Ваш уровень слишком мал. Сейчас вам доступны только ##max_election_type## и ниже.",
        "Your level is too low. For now you may only run in ##max_election_type## and below.",
        "Votre niveau est trop bas. Pour l'instant vous pouvez viser ##max_election_type## et moins.",
        "Ihr Level ist zu niedrig. Derzeit nur ##max_election_type## und darunter.");
    // The number stands after a colon, away from the noun, so no language has to inflect for it: a
    // limit of 3 gives "as many elections as your level allows: 3 at a time."
    add("not_enough_free_elections",
        "Вы уже участвуете в максимуме выборов для вашего уровня: ##amount## одновременно.",
        "You already run in as many elections as your level allows: ##amount## at a time.",
        "Vous êtes déjà candidat au maximum d'élections permis : ##amount## à la fois.",
        "Sie kandidieren bereits in so vielen Wahlen wie erlaubt: ##amount## gleichzeitig.");
}

}  // namespace game::l10n::detail
