// Texts of the campaign screen: the PR card tabs, the feed of played cards, the own-place chart
// and the call for support.
#include "game/l10n.h"

namespace game::l10n::detail {

// Appends to whatever the table already holds and checks no duplicates, so calling it twice on one
// table would store each entry twice.
void addCampaignTexts(TextTable& table) {
    // The texts go in the order Russian, English, French, German. All are plain C strings, so two
    // swapped arguments still compile and simply show the wrong language.
    auto add = [&table](const char* key, const char* ru, const char* en, const char* fr, const char* de) {
        table.push_back({key, {{"ru", std::string(ru)}, {"en", std::string(en)}, {"fr", std::string(fr)},
                               {"de", std::string(de)}}});
    };
    add("you_have_no_any_cards", "У вас нет таких карт", "You have no cards of this kind",
        "Aucune carte de ce type", "Keine Karten dieser Art");
    add("news_feed", "Лента событий", "News feed", "Fil d'actualité", "Neuigkeiten");
    add("no_events_happened", "Пока ничего не произошло", "Nothing has happened yet", "Rien ne s'est encore passé",
        "Noch ist nichts passiert");
    add("everybody_got", "Все получили:", "Everybody got:", "Tout le monde :", "Alle erhielten:");
    // French and German leave out the verb here and in the next entry, so the line reads as a name
    // and a colon with the gain after it.
    add("player_receives", "Игрок получил:", "The player got:", "Le joueur :", "Der Spieler:");
    add("you_receive", "Вы получили:", "You got:", "Vous :", "Du:");
    add("your_preliminary_results", "Ваши предварительные результаты", "Your preliminary results",
        "Vos résultats provisoires", "Deine vorläufigen Ergebnisse");
    add("ask_friends_for_help", "Попросите друзей о поддержке", "Ask your friends for support",
        "Demandez du soutien à vos amis", "Bitte Freunde um Unterstützung");
    // The sentence is left open in each language ("post of", "poste de", "Amt des"), so the name
    // of the office has to come after it.
    add("i_am_running_for_the_position", "Я баллотируюсь на должность", "I am running for the post of",
        "Je me présente au poste de", "Ich kandidiere für das Amt des");
    add("support_me_in_game", "Поддержите меня в игре!", "Support me in the game!", "Soutenez-moi dans le jeu !",
        "Unterstütze mich im Spiel!");
}

}  // namespace game::l10n::detail
