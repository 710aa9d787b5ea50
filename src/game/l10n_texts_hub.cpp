// Texts of the hub, the tutorial overlay and the three onboarding steps.
// Placeholders: "##1" is shown as a blank by the screens that lay these texts out word by word.
#include "game/l10n.h"

namespace game::l10n::detail {

// Runs second in textTable(), after the core texts. Keys share one flat namespace with the other
// parts, so short ones such as "no", "next" or "high" are taken for the whole game.
void addHubTexts(TextTable& table) {
    // Handles plain texts only. A list-valued key would need an overload like the one in Adder and
    // a line in listKeys().
    auto add = [&](const char* key, const char* ru, const char* en, const char* fr, const char* de) {
        table.push_back({key, {{"ru", std::string(ru)}, {"en", std::string(en)}, {"fr", std::string(fr)},
                               {"de", std::string(de)}}});
    };

    // The hub.
    add("pull_to_update", "Потяните вниз, чтобы обновить", "Pull down to update", "Tirez vers le bas pour actualiser",
        "Nach unten ziehen zum Aktualisieren");
    add("friends", "Друзья", "Friends", "Amis", "Freunde");
    // The marker has a space on each side so that splitting the text into words yields it whole;
    // glued to a neighbour it would no longer be a word of its own.
    add("your_boosters", "Твои ##1 карты", "Your ##1 cards", "Tes ##1 cartes", "Deine ##1 Karten");
    add("base_cards", "Базовые ##1 карты", "Base ##1 cards", "Cartes ##1 de base", "Basis ##1 karten");
    // A unit to follow a number. French and German say "members" where Russian and English say
    // "people".
    add("peoples", "чел.", "people", "membres", "Mitglieder");
    add("statistics", "Статистика", "Statistics", "Statistiques", "Statistik");
    add("promises", "Обещания", "Promises", "Promesses", "Versprechen");

    // The tutorial overlay.
    add("step", "Шаг", "Step", "Étape", "Schritt");
    // The word between the current step and the total, as in "Step 2 of 5" or "Шаг 2 из 5", not a
    // translation of "from".
    add("from_tutorial", "из", "of", "sur", "von");
    add("cancel_tutorial", "Пропустить", "Skip", "Passer", "Beenden");
    add("next", "Далее", "Next", "Suivant", "Weiter");
    add("finish_tutorial", "Завершить", "Finish", "Terminer", "Fertig");

    // Onboarding.
    add("step1", "Биография", "Biography", "Biographie", "Biografie");
    add("step2", "Взгляды", "Views", "Opinions", "Ansichten");
    add("step3", "Старт", "Start", "Départ", "Start");
    add("future_candidate", "Будущий кандидат", "Future candidate", "Futur candidat", "Künftiger Kandidat");
    // A field label; the words for the values aren't among these entries.
    add("sex", "Пол", "Gender", "Sexe", "Geschlecht");
    add("birth_place", "Место рождения", "Birthplace", "Lieu de naissance", "Geburtsort");
    add("age", "Возраст", "Age", "Âge", "Alter");
    add("city", "Город", "City", "Ville", "Stadt");
    add("village", "Деревня", "Village", "Village", "Dorf");
    add("na", "--", "--", "--", "--");
    // Follows the number, so an age of 35 reads "35 years" or "35 лет".
    add("years_old", "лет", "years", "ans", "Jahre");
    add("education", "Образование", "Education", "Éducation", "Bildung");
    // The lowest of the three education values, not the answer to a yes/no question: French
    // "Aucune" and German "Keine" are feminine to agree with the word for education. Used as a
    // plain "no" it would be wrong in English, French and German.
    add("no", "Нет", "None", "Aucune", "Keine");
    // Together with "high" this names a level of education, school and then university; neither
    // key is a general word for size or position.
    add("middle", "Среднее", "School", "Lycée", "Schule");
    add("high", "Высшее", "University", "Université", "Studium");
    add("job", "Профессия", "Job", "Métier", "Beruf");
    add("hobby", "Хобби", "Hobby", "Loisir", "Hobby");
    // The marker falls at a different point of the sentence in each language, so the blank can't
    // be placed by counting words; it has to be found by its "##1".
    add("start_warning", "Все данные ##1 можно будет изменить позже в профиле.",
        "You can change all of this ##1 later in your profile.",
        "Tu pourras modifier tout cela ##1 plus tard dans ton profil.",
        "Du kannst all das ##1 später in deinem Profil ändern.");
    add("back", "Назад", "Back", "Retour", "Zurück");
    add("political_setup", "Политические взгляды", "Political views", "Opinions politiques", "Politische Ansichten");
    add("social_networks", "Социальные сети", "Social networks", "Réseaux sociaux", "Soziale Netzwerke");
    // Here the marker follows the colon in all four languages, parting the request from the
    // benefit it brings.
    add("social_networks_info", "Привяжи аккаунт: ##1 кандидат получит твоё имя и фото.",
        "Link an account: ##1 your candidate gets your name and photo.",
        "Relie un compte : ##1 ton candidat aura ton nom et ta photo.",
        "Verknüpfe ein Konto: ##1 dein Kandidat erhält Namen und Foto.");
    add("start_bonus", "Стартовый бонус", "Start bonus", "Bonus de départ", "Startbonus");
    add("start_game", "Начать игру", "Start game", "Commencer", "Spiel starten");
}

}  // namespace game::l10n::detail
