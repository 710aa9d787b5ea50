// Texts of the start-up services, the shared popups, the card art and the widget foundation.
// Placeholders: "##1" is replaced by the caller in a highlight colour; "#N#" breaks a line.
#include "game/l10n.h"

namespace game::l10n::detail {

namespace {

using List = std::vector<std::string>;

// Gives one name, add, to both kinds of entry: four texts or four lists, told apart by the
// argument types. Both overloads fill all four languages, so build finds any language picked by
// chooseLanguage directly and doesn't need its English fallback for these keys.
struct Adder {
    // A reference, so entries land in the caller's table; with a copy they would vanish when
    // addCoreTexts returns. The adder must not outlive that table.
    TextTable& table;
    // Wrapping each argument in std::string copies the characters, so the entry doesn't depend on
    // the lifetime of the pointers passed in.
    void operator()(const char* key, const char* ru, const char* en, const char* fr, const char* de) {
        table.push_back({key,
                         {{"ru", std::string(ru)},
                          {"en", std::string(en)},
                          {"fr", std::string(fr)},
                          {"de", std::string(de)}}});
    }
    // The lists are taken by value and moved into the initialiser's pairs; the map then copies
    // them from there, as initialiser-list elements are const. The lengths aren't compared here,
    // neither between languages nor with listKeys(), so a missing word shows up only as "" from
    // item().
    void operator()(const char* key, List ru, List en, List fr, List de) {
        table.push_back(
            {key,
             {{"ru", std::move(ru)}, {"en", std::move(en)}, {"fr", std::move(fr)}, {"de", std::move(de)}}});
    }
};

}  // namespace

// The first part that textTable() adds, and the only one with list-valued keys. Entries are only
// appended, so a key repeated in a later part would override the one given here when build runs.
void addCoreTexts(TextTable& table) {
    Adder add{table};

    // The seven political views: titles, poles, strength words, the character words.
    add("setting_values_types",
        List{"Внешняя политика", "Экономика", "Экология", "Религия", "Свобода", "Глобализация", "Характер"},
        List{"Foreign policy", "Economy", "Ecology", "Religion", "Freedom", "Globalisation", "Character"},
        List{"Politique étrangère", "Économie", "Écologie", "Religion", "Liberté", "Mondialisation",
             "Caractère"},
        List{"Außenpolitik", "Wirtschaft", "Umwelt", "Religion", "Freiheit", "Globalisierung", "Charakter"});
    // The six pole pairs follow the order of the first six titles in setting_values_types: array1
    // goes with foreign policy, array2 with the economy, up to array6 with globalisation. The
    // seventh title, character, has no pair and uses character_types. Within a pair the position
    // carries the meaning: item("setup_values_array1", 2) is "militarist" in English, so both the
    // order of the keys and the order inside each list have to stay the same in all languages.
    add("setup_values_array1", List{"пацифист", "милитарист"}, List{"pacifist", "militarist"},
        List{"pacifiste", "militariste"}, List{"Pazifist", "Militarist"});
    add("setup_values_array2", List{"социалист", "капиталист"}, List{"socialist", "capitalist"},
        List{"socialiste", "capitaliste"}, List{"Sozialist", "Kapitalist"});
    add("setup_values_array3", List{"эколог", "промышленник"}, List{"environmentalist", "industrialist"},
        List{"écologiste", "industrialiste"}, List{"Umweltschützer", "Industrieller"});
    add("setup_values_array4", List{"атеист", "верующий"}, List{"atheist", "believer"},
        List{"athée", "croyant"}, List{"Atheist", "Gläubiger"});
    add("setup_values_array5", List{"либерал", "консерватор"}, List{"liberal", "conservative"},
        List{"libéral", "conservateur"}, List{"Liberaler", "Konservativer"});
    add("setup_values_array6", List{"патриот", "глобалист"}, List{"patriot", "globalist"},
        List{"patriote", "mondialiste"}, List{"Patriot", "Globalist"});
    // Symmetric around the middle: elements 1 and 5 are the same word, as are 2 and 4, and 3 is
    // neutral. The word alone therefore doesn't tell the side; "Ardent" needs a pole word from one
    // of the pairs beside it. French uses adverbs ("Très", "Plutôt") where the other languages use
    // adjectives.
    add("setup_values_levels", List{"Ярый", "Умеренный", "Нейтральный", "Умеренный", "Ярый"},
        List{"Ardent", "Moderate", "Neutral", "Moderate", "Ardent"},
        List{"Très", "Plutôt", "Neutre", "Plutôt", "Très"},
        List{"Überzeugter", "Gemäßigter", "Neutral", "Gemäßigter", "Überzeugter"});
    // Unlike the levels above, the five words are all different and run from the most excitable to
    // the calmest, so each says by itself where it stands on the scale. Reordering one language
    // would give the same index a different character there.
    add("character_types", List{"Вспыльчивый", "Напористый", "Уравновешенный", "Спокойный", "Невозмутимый"},
        List{"Hot-tempered", "Assertive", "Balanced", "Calm", "Unflappable"},
        List{"Colérique", "Affirmé", "Équilibré", "Calme", "Imperturbable"},
        List{"Hitzköpfig", "Durchsetzungsstark", "Ausgeglichen", "Ruhig", "Unerschütterlich"});

    // Local notifications; the election text is followed by a space and the location's name.
    add("notification_hourly", "Бесплатные бюллетени уже ждут вас! Заходите за ними.",
        "Your free ballots are here! Come and pick them up.",
        "Vos bulletins gratuits sont arrivés ! Venez les récupérer.",
        "Deine Gratis-Stimmen sind da! Komm und hol sie dir.");
    add("notification_daily", "Ежедневный бонус готов. Не пропустите!",
        "Your daily bonus is ready. Don't miss it!", "Votre bonus quotidien est prêt. Ne le manquez pas !",
        "Dein Tagesbonus ist bereit. Lass ihn dir nicht entgehen!");
    // The texts end at the colon without a space, so the separator has to come from whoever
    // appends the location's name.
    add("notification_election",
        "Выборы завершены:", "Election over:", "Élection terminée :", "Wahl beendet:");

    // Account-link popup.
    add("auth", "Привязка аккаунта", "Link your account", "Lier un compte", "Konto verknüpfen");
    add("auth_text", "Привяжите аккаунт соцсети, чтобы сохранить прогресс и фото на любом устройстве.",
        "Link a social account to keep your progress and photo on every device.",
        "Liez un réseau social pour garder votre progression et votre photo sur tous vos appareils.",
        "Verknüpfe ein soziales Netzwerk, damit dein Fortschritt und dein Foto auf jedem Gerät bleiben.");
    // The name is the same in all languages but is still written four times, because the adder has
    // no form for a shared text.
    add("facebook", "Facebook", "Facebook", "Facebook", "Facebook");
    add("vk", "ВКонтакте", "VK", "VK", "VK");

    // Top bar: "new / ballots", "get / ballots", "next in / 12:34".
    add("new", "Новые", "New", "Nouveaux", "Neue");
    // One second line serves both "new" and "get", so the noun has to read well after an adjective
    // and after a verb: "New ballots", "Get ballots". German says "Stimmen" here, the same word it
    // uses for the key "votes".
    add("bulletins", "бюллетени", "ballots", "bulletins", "Stimmen");
    add("after", "Через", "Next in", "Dans", "Noch");
    add("get", "Забрать", "Get", "Prendre", "Hol dir");

    // Card art. A badge is named "<kind> <multiplier> <n> <level>" or "<kind> <multiplier> <max_level>".
    add("action", "Действие", "Effect", "Effet", "Wirkung");
    add("condition", "Условие", "Condition", "Condition", "Bedingung");
    // In a badge the number comes before this word, so element 3 of base_card_types and element 2
    // of base_card_multers at level 4 read "Gold double 4 lvl"; with max_level the badge reads
    // "Gold double max level" and has no number.
    add("level", "ур.", "lvl", "niv.", "lvl");
    add("max_level", "макс. уровень", "max level", "niveau max", "max. Level");
    // The Russian adjectives are feminine to agree with the word for card, and so are the
    // multipliers in base_card_multers. A new kind has to be added at the same position in all
    // four lists, and the count of 6 in listKeys() raised with it.
    add("base_card_types",
        List{"Бронзовая", "Серебряная", "Золотая", "Платиновая", "Изумрудная", "Бриллиантовая"},
        List{"Bronze", "Silver", "Gold", "Platinum", "Emerald", "Diamond"},
        List{"Bronze", "Argent", "Or", "Platine", "Émeraude", "Diamant"},
        List{"Bronze", "Silber", "Gold", "Platin", "Smaragd", "Diamant"});
    add("base_card_multers", List{"базовая", "двойная", "тройная"}, List{"base", "double", "triple"},
        List{"simple", "double", "triple"}, List{"einfach", "doppelt", "dreifach"});

    // Play-card notice and confirmation.
    add("used_card", "сыграл эту карту", "played this card", "a joué cette carte",
        "hat diese Karte gespielt");
    add("continue", "Продолжить", "Continue", "Continuer", "Weiter");
    add("confirm_card_text", "Сыграть эту карту в выборах?", "Play this card in the election?",
        "Jouer cette carte dans l'élection ?", "Diese Karte in der Wahl spielen?");
    add("confirm_card_button", "Сыграть", "Play", "Jouer", "Spielen");

    // Base-card redeem.
    add("white_pr", "Белый пиар", "White PR", "PR blanche", "Weiße PR");
    // The three headings here are standalone titles. For use inside a sentence the *_var1 keys
    // below hold the inflected forms.
    add("neutrals", "Нейтральные", "Neutral", "Neutres", "Neutral");
    add("black_pr", "Чёрный пиар", "Black PR", "PR noire", "Schwarze PR");
    add("drag_here", "Тащите сюда", "Drag here", "Glissez ici", "Hierher ziehen");
    add("drag_info", "Перетащите базовую карту на нужную карту", "Drag the base card onto the card you want",
        "Glissez la carte de base sur la carte voulue", "Zieh die Basiskarte auf die gewünschte Karte");
    add("congrat_base", "Вы выиграли базовую карту", "You've won a base card",
        "Vous avez gagné une carte de base", "Du hast eine Basiskarte gewonnen");

    // Play-card answer. "##1" is the card's name, its conditions or a kind of card (the *_var1 keys).
    add("position", "место", "place", "place", "Platz");
    // Russian has the genitive plural, the form that follows a number such as 5; the word isn't a
    // heading for votes.
    add("votes", "голосов", "votes", "voix", "Stimmen");
    add("warning", "Внимание", "Attention", "Attention", "Achtung");
    // The marker passes through build and text() untouched, so a caller that shows the text
    // without replacing it would print "##1". In Russian it follows the noun and takes a genitive:
    // white_pr_var1 gives "Карту белого пиара сейчас сыграть нельзя."
    add("you_cant_play1", "Карту ##1 сейчас сыграть нельзя.", "You can't play a ##1 card right now.",
        "Vous ne pouvez pas jouer de carte ##1 pour le moment.",
        "Du kannst gerade keine Karte der Sorte ##1 spielen.");
    // Differs from you_cant_play1 only in Russian, where the marker stands before the noun and
    // takes an adjective in the accusative: neutrals_var1 gives "Сейчас нельзя сыграть нейтральную
    // карту." The other three languages repeat the same sentence, so a change of wording there
    // belongs in both entries.
    add("you_cant_play2", "Сейчас нельзя сыграть ##1 карту.", "You can't play a ##1 card right now.",
        "Vous ne pouvez pas jouer de carte ##1 pour le moment.",
        "Du kannst gerade keine Karte der Sorte ##1 spielen.");
    // The Russian marker again follows the noun, so it takes a genitive such as that of
    // white_pr_var1.
    add("you_cant_play3", "Лимит карт ##1 в этих выборах исчерпан.",
        "You have reached the limit of ##1 cards in this election.",
        "Vous avez atteint la limite de cartes ##1 pour cette élection.",
        "Du hast das Limit für Karten der Sorte ##1 in dieser Wahl erreicht.");
    // Russian needs the genitive and English the lower case, so these can't be merged with
    // white_pr and black_pr, although the French and German texts are equal.
    add("white_pr_var1", "белого пиара", "white PR", "PR blanche", "Weiße PR");
    add("black_pr_var1", "чёрного пиара", "black PR", "PR noire", "Schwarze PR");
    add("neutrals_var1", "нейтральную", "neutral", "neutre", "Neutral");
    // The space at the end is part of the text in all four languages: a condition joined straight
    // to it needs no separator, and trimming it would make the two run together.
    add("condition_needed", "Условие для этой карты: ", "Condition for this card: ",
        "Condition de cette carte : ", "Bedingung dieser Karte: ");
    // The name has to replace the marker and can't just be appended: German puts the verb after
    // it, "Du hast die Karte ##1 gespielt".
    add("you_played_card_val", "Вы сыграли карту ##1", "You played the card ##1",
        "Vous avez joué la carte ##1", "Du hast die Karte ##1 gespielt");
    add("you_have_no_card_val", "У вас нет карты ##1", "You don't have the card ##1",
        "Vous n'avez pas la carte ##1", "Dir fehlt die Karte ##1");
    add("no_video", "Сейчас нет доступных видео. Попробуйте позже.",
        "No videos are available right now. Please try again later.",
        "Aucune vidéo n'est disponible pour le moment. Réessayez plus tard.",
        "Gerade sind keine Videos verfügbar. Versuch es später noch einmal.");
    add("no_internet", "Нет подключения к интернету. Проверьте сеть и попробуйте снова.",
        "No internet connection. Check your network and try again.",
        "Pas de connexion Internet. Vérifiez votre réseau et réessayez.",
        "Keine Internetverbindung. Prüfe dein Netzwerk und versuch es erneut.");
    add("retry", "Повторить", "Retry", "Réessayer", "Erneut");

    // Level-up popup: the title stands beside the new level's badge; captions under the icons.
    add("you_riched_level", "Новый уровень", "New level", "Nouveau niveau", "Neues Level");
    add("card_level", "Уровень карт", "Card level", "Niveau cartes", "Kartenlevel");
    add("election_type", "Должность", "Office", "Mandat", "Amt");
    add("elections_qty", "Выборы", "Elections", "Élections", "Wahlen");
    add("per_win", "за победу", "per win", "par victoire", "pro Sieg");
    // Has the same four texts as "promises" in addHubTexts. The keys are looked up separately, so
    // rewording one leaves the other as it was.
    add("reciprocity", "Обещания", "Promises", "Promesses", "Versprechen");
    // Bare office names. The elections part has its own phrases for the office holder
    // (current_president and the like) and for the elections themselves, and doesn't build them
    // from these words.
    add("leader", "Лидер", "Leader", "Leader", "Anführer");
    add("president", "Президент", "President", "Président", "Präsident");
    add("governor", "Губернатор", "Governor", "Gouverneur", "Gouverneur");
    add("mayor", "Мэр", "Mayor", "Maire", "Bürgermeister");

    // Not-enough-currency popup: one line each, no wrapping.
    add("purchase_coins", "Купить монеты", "Buy coins", "Acheter des pièces", "Münzen kaufen");
    // In the keys of this popup "votes" stands for ballots, the currency that is spent, while the
    // key "votes" above is the word for votes.
    add("purchase_votes", "Купить бюллетени", "Buy ballots", "Acheter des bulletins", "Stimmen kaufen");
    add("no_money_text_no_line_break", "Недостаточно монет!", "Not enough coins!", "Pas assez de pièces !",
        "Nicht genug Münzen!");
    add("no_votes_text_no_line_break", "Недостаточно бюллетеней!", "Not enough ballots!",
        "Pas assez de bulletins !", "Nicht genug Stimmen!");
    add("go_to_shop", "В магазин", "To the shop", "Boutique", "Zum Shop");
    // The keys combine a currency (no_money, no_votes) with an action (for_voting,
    // for_participation). Founding a party has only the ballots text:
    // text("no_money_for_party_creation") finds nothing and returns "".
    add("no_money_for_voting", "Не хватает монет для голоса!", "Not enough coins to vote!",
        "Pas assez de pièces pour voter !", "Zu wenig Münzen zum Wählen!");
    add("no_votes_for_voting", "Не хватает бюллетеней для голоса!", "Not enough ballots to vote!",
        "Pas assez de bulletins pour voter !", "Zu wenig Stimmen zum Wählen!");
    add("no_money_for_participation", "Не хватает монет для участия!", "Not enough coins to run!",
        "Pas assez de pièces pour se présenter !", "Zu wenig Münzen für die Kandidatur!");
    add("no_votes_for_participation", "Не хватает бюллетеней для участия!", "Not enough ballots to run!",
        "Pas assez de bulletins pour se présenter !", "Zu wenig Stimmen für die Kandidatur!");
    add("no_votes_for_party_creation", "Не хватает бюллетеней для создания партии!",
        "Not enough ballots to found a party!", "Pas assez de bulletins pour fonder un parti !",
        "Zu wenig Stimmen für eine Parteigründung!");

    // Windows, the error window, the coins and ballots window, loading.
    add("hint", "Подсказка", "Hint", "Astuce", "Hinweis");
    add("error_mess", "Что-то пошло не так. Попробуйте ещё раз.", "Something went wrong. Please try again.",
        "Une erreur s'est produite. Veuillez réessayer.",
        "Etwas ist schiefgelaufen. Bitte versuch es noch einmal.");
    // Close to "retry" but not interchangeable with it: only the French texts are equal, while
    // Russian, English and German use different words.
    add("repeat", "Ещё раз", "Try again", "Réessayer", "Nochmal");
    add("it_is_clear", "Понятно", "Got it", "Compris", "Verstanden");
    // First word, then the reward amount and icon; the second line has no punctuation.
    add("award_for_video", "Получите\nза видео", "Get\nfor a video", "Gagnez\npour une vidéo",
        "Erhalte\nfür ein Video");
    add("download_data", "Загрузка...", "Loading...", "Chargement...", "Wird geladen...");

    // Server errors by HTTP status; 0 and -1 (what the HTTP client reports when no reply came)
    // are a request that never reached the server.
    for (const char* key : {"error_0", "error_-1"})
        add(key, "Нет связи с сервером. Проверьте подключение к интернету.",
            "Can't reach the server. Check your internet connection.",
            "Impossible de joindre le serveur. Vérifiez votre connexion Internet.",
            "Der Server ist nicht erreichbar. Prüfe deine Internetverbindung.");
    // The key is "error_" followed by the decimal status, with no ranges or wildcards. A status
    // without an entry, such as 418, makes text() return "", and has("error_418") tells that apart
    // beforehand.
    add("error_400", "Сервер отклонил запрос.", "The server rejected the request.",
        "Le serveur a refusé la requête.", "Der Server hat die Anfrage abgelehnt.");
    // Shares its wording with 403. Lookup is by exact key, so each status needs an entry even
    // where the texts match.
    add("error_401", "Доступ запрещён.", "Access denied.", "Accès refusé.", "Zugriff verweigert.");
    add("error_403", "Доступ запрещён.", "Access denied.", "Accès refusé.", "Zugriff verweigert.");
    add("error_404", "Сервер не нашёл нужные данные.", "The server couldn't find the data.",
        "Le serveur n'a pas trouvé les données.", "Der Server hat die Daten nicht gefunden.");
    // A timeout that invites an immediate new attempt, whereas 504 below asks the player to come
    // back later.
    add("error_408", "Сервер слишком долго не отвечал. Попробуйте ещё раз.",
        "The server took too long to answer. Please try again.",
        "Le serveur a mis trop de temps à répondre. Veuillez réessayer.",
        "Der Server hat zu lange gebraucht. Bitte versuch es noch einmal.");
    add("error_429", "Слишком много запросов. Подождите немного.", "Too many requests. Please wait a moment.",
        "Trop de requêtes. Patientez un instant.", "Zu viele Anfragen. Bitte warte einen Moment.");
    add("error_500", "Ошибка сервера. Попробуйте позже.", "Server error. Please try again later.",
        "Erreur du serveur. Réessayez plus tard.", "Serverfehler. Bitte versuch es später noch einmal.");
    // Kept word for word the same as 503, so the player sees one message for both; a change here
    // belongs there too.
    add("error_502", "Сервер сейчас недоступен. Попробуйте позже.",
        "The server is unavailable right now. Please try again later.",
        "Le serveur est indisponible pour le moment. Réessayez plus tard.",
        "Der Server ist gerade nicht erreichbar. Bitte versuch es später noch einmal.");
    add("error_503", "Сервер сейчас недоступен. Попробуйте позже.",
        "The server is unavailable right now. Please try again later.",
        "Le serveur est indisponible pour le moment. Réessayez plus tard.",
        "Der Server ist gerade nicht erreichbar. Bitte versuch es später noch einmal.");
    add("error_504", "Сервер не ответил вовремя. Попробуйте позже.",
        "The server didn't answer in time. Please try again later.",
        "Le serveur n'a pas répondu à temps. Réessayez plus tard.",
        "Der Server hat nicht rechtzeitig geantwortet. Bitte versuch es später noch einmal.");
}

}  // namespace game::l10n::detail
