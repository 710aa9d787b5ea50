// Texts of the participation wizard and its promise pages.
// Placeholders: "##type##", "##place##", "##1", "##2", "##promises##" are replaced by the caller.
#include "game/l10n.h"

namespace game::l10n::detail {

// Appends the wizard's entries in the same shape as the results texts. Some are whole sentences,
// some are templates with markers, and some are fragments that end open, such as "Run for". A
// marker has to be spelled identically in all four languages, because the caller finds it by its
// text.
void addWizardTexts(TextTable& table) {
    auto add = [&table](const char* key, const char* ru, const char* en, const char* fr, const char* de) {
        table.push_back({key, {{"ru", std::string(ru)}, {"en", std::string(en)}, {"fr", std::string(fr)},
                               {"de", std::string(de)}}});
    };
    // With the text of "mayora" put in for ##type##, the English reads "Election of the mayor
    // ##place##" and the German "Wahl des Bürgermeisters ##place##". The article is fixed in the
    // template, so an office word must fit after "des" and "du" as it stands.
    add("elections_in", "Выборы ##type## ##place##", "Election of the ##type## ##place##",
        "Élection du ##type## ##place##", "Wahl des ##type## ##place##");
    // These four office words are in the genitive where the language marks it ("лидера",
    // "Anführers"), as the title template needs. They would read wrongly as standalone labels in
    // Russian or German.
    add("leadera", "лидера", "leader", "leader", "Anführers");
    add("presidenta", "президента", "president", "président", "Präsidenten");
    add("governora", "губернатора", "governor", "gouverneur", "Gouverneurs");
    add("mayora", "мэра", "mayor", "maire", "Bürgermeisters");
    add("in_city", "в городе", "in", "à", "in");
    add("bonus_for_victory", "Бонус за победу", "Bonus for a victory", "Bonus de victoire", "Siegbonus");
    add("bonus_for_repeated_victory", "За повторную победу", "For a repeated victory", "Victoire répétée",
        "Erneuter Sieg");
    // Ends open and reads on into "top7": "For entering the" + "top 7", "Einzug in die" + "Top 7".
    // The German article agrees with that continuation, so change the two together.
    add("bonus_for_entering", "За вход в", "For entering the", "Entrée dans le", "Einzug in die");
    add("top7", "топ-7", "top 7", "top 7", "Top 7");
    add("participate2", "Участвовать за", "Run for", "Se présenter pour", "Kandidieren für");
    add("back_vote", "Взаимный голос", "Mutual vote", "Vote mutuel", "Gegenstimme");
    add("mutual_vote_given", "Вы обещали взаимный голос", "You promised a mutual vote",
        "Vous avez promis un vote mutuel", "Gegenstimme versprochen");
    add("promise_a_prize", "Обещать монеты", "Promise coins", "Promettre des pièces", "Münzen versprechen");
    add("promise_a_bulletins", "Обещать бюллетени", "Promise ballots", "Promettre des bulletins",
        "Stimmzettel versprechen");
    add("give_a_card", "Обещать базовую карту", "Promise a base card", "Promettre une carte de base",
        "Basiskarte versprechen");
    add("you_promise_base_card", "Вы обещали базовую карту", "You promised a base card",
        "Carte de base promise", "Basiskarte versprochen");
    // A separate key from "you_promised" in the results texts, which names a vote; this one ends
    // in a colon and leaves the promise open.
    add("you_promised2", "Вы обещали:", "You promised:", "Promis :", "Versprochen:");
    add("promise_of_prize_money", "Обещание монет", "Coins for voters", "Pièces aux électeurs",
        "Münzen für Wähler");
    add("promise_to_give_bulletins", "Обещание бюллетеней", "Ballots for voters", "Bulletins aux électeurs",
        "Stimmzettel für Wähler");
    add("confirm_the_base_card", "Базовая карта", "A base card", "Carte de base", "Basiskarte");
    add("mutual_vote_desc",
        "Пообещайте проголосовать за тех, кто проголосует за вас, в их выборах.",
        "Promise to vote in their elections for those who vote for you.",
        "Promettez de voter à leurs élections pour ceux qui votent pour vous.",
        "Versprich, bei ihren Wahlen für alle zu stimmen, die für dich stimmen.");
    // Level 3 with 2 promises left gives "At level 3 you can still make promises: 2". The count
    // stands after a colon, so the noun keeps one form whatever the number. Unlike the named
    // markers, ##1 and ##2 have no closing "##".
    add("your_level_mutual_vote", "На уровне ##1 вы можете дать ещё обещаний: ##2",
        "At level ##1 you can still make promises: ##2", "Niveau ##1 : promesses encore possibles : ##2",
        "Auf Stufe ##1 noch mögliche Versprechen: ##2");
    // The marker stands mid-sentence, at a different place in each language, so the text cannot be
    // split into a fixed start and end around it.
    add("list_of_promises", "Ваши обещания — в разделе ##promises## главного меню.",
        "Your promises are listed under ##promises## in the main menu.",
        "Vos promesses figurent sous ##promises## au menu principal.",
        "Deine Versprechen stehen unter ##promises## im Hauptmenü.");
    add("promise_to_vote_in_response", "Обещать голос", "Promise a vote", "Promettre un vote",
        "Stimme versprechen");
    add("you_cant_make_promises", "Обещаний не осталось", "No promises left", "Plus de promesses",
        "Keine Versprechen übrig");
    // Asks for an amount per voter, not a total: an answer of 5 with 20 voters comes to 100 coins.
    add("promise_money_desc", "Сколько монет получит каждый ваш избиратель, если вы победите?",
        "How many coins will each of your voters get if you win?",
        "Combien de pièces chaque électeur recevra-t-il si vous gagnez ?",
        "Wie viele Münzen bekommt jeder deiner Wähler, wenn du gewinnst?");
    // Per voter as well, and like the coins it is tied to winning.
    add("promise_bulletins_desc", "Сколько бюллетеней получит каждый ваш избиратель, если вы победите?",
        "How many ballots will each of your voters get if you win?",
        "Combien de bulletins chaque électeur recevra-t-il si vous gagnez ?",
        "Wie viele Stimmzettel bekommt jeder deiner Wähler, wenn du gewinnst?");
    add("number_of_persons", "Скольким избирателям:", "For how many voters:", "Pour combien d'électeurs :",
        "Für wie viele Wähler:");
    add("approve_the_promotion", "Подтвердить", "Confirm", "Confirmer", "Bestätigen");
    add("your_base_cards", "Ваши базовые карты", "Your base cards", "Vos cartes de base", "Deine Basiskarten");
    add("you_have_no_base_cards", "У вас нет базовых карт", "You have no base cards",
        "Vous n'avez pas de carte de base", "Du hast keine Basiskarten");
    // Unlike coins and ballots, which go to each voter, the card goes to a single one, so this
    // text asks for no amount.
    add("base_card_support", "Карту получит избиратель, который принесёт вам победу.",
        "The card goes to a voter who brings you the victory.",
        "La carte ira à un électeur qui vous mène à la victoire.",
        "Die Karte geht an einen Wähler, der dir zum Sieg verhilft.");
    add("approve_the_card", "Обещать карту", "Promise the card", "Promettre la carte", "Karte versprechen");
}

}  // namespace game::l10n::detail
