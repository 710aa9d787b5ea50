/*
 * Shows a guided tour one step at a time, driven by the stored setting "tutorial_step". A screen
 * calls show() with its key; if the current step's row belongs to that key, the overlay and two
 * buttons are drawn into the group the screen passed. The next button reports the step, stores the
 * following number, empties the group and calls show() again, so steps of one screen follow each
 * other directly. When the following step belongs to another screen nothing is drawn, and it waits
 * for that screen to call show().
 */
#include "game/modules/tutorial.h"

#include <map>

#include "game/globals.h"
#include "game/l10n.h"
#include "game/main.h"
#include "game/modules/dorv.h"
#include "game/modules/screen_common.h"
#include "game/modules/screen_kit.h"
#include "game/modules/server_api.h"
#include "game/modules/text_breaker.h"
#include "game/settings_store.h"
#include "platform/runtime.h"
#include "platform/text_layout.h"

namespace game::tutorial {

namespace {

// Columns: ru, en, fr, es, de, script, helper, reward, amount.
const std::map<int, TutorialStep>& table() {
    // Built on the first call and kept for the life of the program, so the pointers stepRow()
    // hands out stay valid. There are no rows 13 and 14; nextStep() jumps over them and has to be
    // changed together with these keys. The script column is compared with the screen key in
    // show(). The amount is text because it is both drawn and joined into a frame name.
    static const std::map<int, TutorialStep> rows = {
        {1,
         {"Привет, будущий кандидат! Прежде чем идти в политику, расскажи немного о себе.",
          "Hello, future candidate! Before you enter politics, tell us a little about yourself.",
          "Bonjour, futur candidat ! Avant d'entrer en politique, parle-nous un peu de toi.",
          "¡Hola, futuro candidato! Antes de entrar en política, cuéntanos un poco sobre ti.",
          "Hallo, künftiger Kandidat! Bevor du in die Politik gehst, erzähl etwas über dich.", "step1",
          "tambrel", "", ""}},
        {2,
         {"Не забудь указать возраст: он может повлиять на твою популярность!",
          "Don't forget to give your age: it may affect your popularity!",
          "N'oublie pas d'indiquer ton âge : il peut influer sur ta popularité !", "",
          "Vergiss nicht, dein Alter anzugeben: Es kann deine Beliebtheit beeinflussen!", "step1", "tambrel", "",
          ""}},
        {3,
         {"Теперь определи свои взгляды: от них зависит, в какой партии ты окажешься.",
          "Now define your views: they decide which party you will be in.",
          "Définis maintenant tes opinions : elles décident de ton parti.",
          "Ahora define tus opiniones: deciden en qué partido estarás.",
          "Lege jetzt deine Ansichten fest: Sie entscheiden über deine Partei.", "step2", "orvik", "", ""}},
        {4,
         {"Привяжи соцсеть, чтобы у кандидата были имя и фото, и выбери стартовый приз.",
          "Link a social network to give your candidate a name and a photo, then pick a start prize.",
          "Relie un réseau social pour un nom et une photo, puis choisis un prix de départ.",
          "Vincula una red social para tener nombre y foto, y elige un premio inicial.",
          "Verknüpfe ein soziales Netzwerk für Name und Foto und wähle einen Startpreis.", "step3", "orvik", "",
          ""}},
        {5,
         {"Добро пожаловать! Начнём с выборов мэра: открой этот блок.",
          "Welcome! Let's start with the mayor elections: open this block.",
          "Bienvenue ! Commençons par les élections municipales : ouvre ce bloc.",
          "¡Bienvenido! Empecemos por las elecciones a alcalde: abre este bloque.",
          "Willkommen! Beginnen wir mit der Bürgermeisterwahl: Öffne diesen Block.", "menu", "tambrel", "coins",
          "20"}},
        {6,
         {"Здесь идут выборы в разных городах. Выбери любые из них.",
          "Elections are running in many cities here. Pick any of them.",
          "Des élections ont lieu dans plusieurs villes. Choisis-en une.",
          "Aquí hay elecciones en muchas ciudades. Elige cualquiera.",
          "Hier laufen Wahlen in vielen Städten. Wähle eine davon.", "choose_election", "tambrel", "", ""}},
        {7,
         {"Голосуй за кандидата: за голос ты получишь его обещания.",
          "Vote for a candidate: your vote earns you his promises.",
          "Vote pour un candidat : ton vote te rapporte ses promesses.",
          "Vota por un candidato: tu voto te da sus promesas.",
          "Stimme für einen Kandidaten: Deine Stimme bringt dir seine Versprechen.", "vote_mayor", "orvik", "",
          ""}},
        {8,
         {"Отлично, ты проголосовал! Когда выборы закончатся, победитель выполнит обещания.",
          "Well done, you voted! When the election ends the winner keeps his promises.",
          "Bravo, tu as voté ! À la fin de l'élection, le gagnant tient ses promesses.",
          "¡Bien, has votado! Al terminar la elección, el ganador cumple sus promesas.",
          "Gut gemacht! Wenn die Wahl endet, hält der Sieger seine Versprechen.", "you_voted", "orvik", "votes",
          "5"}},
        {9,
         {"В пакетах лежат карты для предвыборной кампании. Открой бронзовый пакет.",
          "Packages hold cards for your campaign. Open the bronze package.",
          "Les paquets contiennent des cartes pour ta campagne. Ouvre le paquet de bronze.",
          "Los paquetes tienen cartas para tu campaña. Abre el paquete de bronce.",
          "Pakete enthalten Karten für deinen Wahlkampf. Öffne das Bronzepaket.", "menu", "tambrel", "", ""}},
        {10,
         {"Теперь попробуй сам стать кандидатом на выборах мэра.",
          "Now try to become a candidate in the mayor elections yourself.",
          "Essaie maintenant d'être toi-même candidat aux élections municipales.",
          "Ahora intenta ser tú mismo candidato a alcalde.",
          "Versuche jetzt selbst, Kandidat bei der Bürgermeisterwahl zu werden.", "menu", "tambrel", "", ""}},
        {11,
         {"Пообещай избирателям что-нибудь приятное: так ты соберёшь больше голосов.",
          "Promise the voters something nice: that is how you win more votes.",
          "Promets quelque chose d'agréable aux électeurs : tu gagneras plus de voix.",
          "Promete algo bonito a los votantes: así ganarás más votos.",
          "Versprich den Wählern etwas Schönes: So gewinnst du mehr Stimmen.", "plushki", "orvik", "", ""}},
        {12,
         {"Здесь хранятся твои карты пиара. Загляни в коллекцию.",
          "Your PR cards are kept here. Have a look at your collection.",
          "Tes cartes de communication sont ici. Jette un œil à ta collection.",
          "Aquí están tus cartas de RR. PP. Echa un vistazo a tu colección.",
          "Hier liegen deine PR-Karten. Sieh dir deine Sammlung an.", "menu", "orvik", "xp", "5"}},
        {15,
         {"Пора расти: открой выборы губернатора.", "Time to grow: open the governor elections.",
          "Il est temps de grandir : ouvre les élections de gouverneur.",
          "Es hora de crecer: abre las elecciones a gobernador.",
          "Zeit zu wachsen: Öffne die Gouverneurswahlen.", "menu", "tambrel", "", ""}},
        {16,
         {"Выбери регион и следи за ходом выборов.", "Pick a region and follow the race.",
          "Choisis une région et suis la course.", "Elige una región y sigue la carrera.",
          "Wähle eine Region und verfolge das Rennen.", "", "tambrel", "", ""}},
        {17,
         {"Базовые карты дают бонусы на выборах. Открой их книгу.",
          "Base cards give bonuses in elections. Open their book.",
          "Les cartes de base donnent des bonus aux élections. Ouvre leur livre.",
          "Las cartas base dan bonos en las elecciones. Abre su libro.",
          "Basiskarten geben Boni bei Wahlen. Öffne ihr Buch.", "menu", "orvik", "", ""}},
        {18,
         {"Собирай одинаковые карты, чтобы обменять их на более ценные.",
          "Collect matching cards to trade them for better ones.",
          "Rassemble des cartes identiques pour les échanger contre de meilleures.",
          "Reúne cartas iguales para cambiarlas por otras mejores.",
          "Sammle gleiche Karten, um sie gegen bessere zu tauschen.", "base_cards", "orvik", "", ""}},
        {19,
         {"Это твоя партия. Загляни к однопартийцам.", "This is your party. Visit your fellow members.",
          "Voici ton parti. Rends visite à tes camarades.", "Este es tu partido. Visita a tus compañeros.",
          "Das ist deine Partei. Besuche deine Parteifreunde.", "menu", "tambrel", "", ""}},
        {20,
         {"Лидеры партии могут сделать тебя своим протеже.", "Party leaders can make you their protege.",
          "Les chefs du parti peuvent faire de toi leur protégé.",
          "Los líderes del partido pueden hacerte su protegido.",
          "Parteiführer können dich zu ihrem Schützling machen.", "", "tambrel", "", ""}},
        {21,
         {"Здесь твоя статистика, уровни и ежедневный бонус.",
          "Here are your statistics, levels and daily bonus.", "Voici tes statistiques, niveaux et bonus du jour.",
          "Aquí están tus estadísticas, niveles y bono diario.",
          "Hier sind deine Statistik, Stufen und dein Tagesbonus.", "menu", "orvik", "", ""}},
        {22,
         {"Заходи каждый день за бонусом.", "Come back every day for your bonus.",
          "Reviens chaque jour pour ton bonus.", "Vuelve cada día por tu bono.",
          "Komm jeden Tag für deinen Bonus zurück.", "", "orvik", "", ""}},
        {23,
         {"И последнее: здесь обещания, которые тебе должны. Удачи на выборах!",
          "One last thing: the promises owed to you are here. Good luck in the elections!",
          "Dernière chose : les promesses qu'on te doit sont ici. Bonne chance !",
          "Una última cosa: aquí están las promesas que te deben. ¡Suerte!",
          "Zum Schluss: Hier sind die Versprechen, die man dir schuldet. Viel Glück!", "menu", "tambrel",
          "votes", "10"}},
    };
    return rows;
}

std::string langTutorial() {
    return game::translation().lang_tutorial;
}

// Empties the group but keeps the group itself, so the next step can be drawn into it. Everything
// in it goes, so it should hold nothing but the tutorial. The count is read again on each pass
// because a removal changes it, and a null or removed group is left alone.
void clear(const platform::GroupPtr& group) {
    while (group && !group->isRemoved() && group->numChildren() > 0) group->child(group->numChildren() - 1)->removeSelf();
}

// Veil, the bright copies of the highlights, the guide, the window with counter and message.
void drawOverlay(const platform::GroupPtr& group, const std::vector<platform::ObjectPtr>& highlights, int step,
                 const TutorialStep& row) {
    const auto& gl = g();
    const double w = gl.RIGHT - gl.LEFT, h = gl.BOTTOM - gl.TOP;
    auto veil = platform::display::newRect(group, gl.LEFT + w / 2, gl.TOP + h / 2, w, h);
    veil->setFillColor(0, 0, 0, 0.7);
    veil->name = "tutorialVeil";
    // Returning true marks the touch or tap as handled, so presses stop at the veil and do not go
    // on to the screen under it.
    veil->addEventListener(platform::EventKind::Touch, [](platform::Event&) { return true; });
    veil->addEventListener(platform::EventKind::Tap, [](platform::Event&) { return true; });

    // The highlighted objects stay bright in a still of the screen above the veil.
    struct Taken {
        platform::ObjectPtr object;
        platform::GroupPtr parent;
        size_t index;
        double x, y;
    };
    std::vector<Taken> taken;
    // Highlights are moved above the veil just for the screenshot, then go back to their parents.
    // A null, removed or parentless object is skipped.
    for (const auto& object : highlights) {
        if (!object || object->isRemoved()) continue;
        auto parent = object->parentPtr();
        if (!parent) continue;
        auto index = parent->indexOf(object.get());
        // Read before the insert, because x and y only have meaning relative to the current
        // parent. For unscaled groups: a parent at (100, 50) and an object at (10, 20) give (110,
        // 70) on screen; with the tutorial group at (30, 0) the object gets (80, 70) there and
        // does not appear to move.
        auto onScreen = parent->localToContent(object->x, object->y);
        taken.push_back({object, parent, index.value_or(parent->numChildren()), object->x, object->y});
        auto local = group->contentToLocal(onScreen.x, onScreen.y);
        group->insert(object);
        object->x = local.x;
        object->y = local.y;
    }
    if (!taken.empty()) {
        // Taken now, with the veil and the highlights drawn but not the guide, window or buttons,
        // so those are not caught in the picture and later lie on top of it. If no picture comes
        // back, the objects are still returned and the overlay goes on without it.
        auto still = platform::display::captureScreen();
        if (still) {
            still->name = "tutorialStill";
            // Converted before the insert for the same reason as the highlights: afterwards x and
            // y count from the group.
            auto centre = group->contentToLocal(still->x, still->y);
            group->insert(still);
            still->x = centre.x;
            still->y = centre.y;
        }
        for (auto& t : taken) {
            t.parent->insert(std::min(t.index, t.parent->numChildren()), t.object);
            // Set after the insert, since these numbers belong to the parent the object has just
            // rejoined.
            t.object->x = t.x;
            t.object->y = t.y;
        }
    }

    // The guide at the bottom left.
    kit::image(group, "tutorial/character-glow", 417, 417, gl.LEFT + 160, gl.BOTTOM - 300);
    // The centre is half the picture's height, 51 of 102, above the bottom, so the podium rests on
    // the screen's edge.
    kit::image(group, "tutorial/podium", 330, 102, gl.LEFT + 165, gl.BOTTOM - 51);
    // 233.5 is half the helper's height, which puts the feet 70 above the bottom. The podium is
    // 102 tall, so they overlap by 32, and the helper, added later, is drawn in front.
    auto helper = kit::image(group, "tutorial/" + row.helper, 280, 467, gl.LEFT + 160, gl.BOTTOM - 70 - 233.5);
    helper->name = "tutorialHelper";

    // The help window at the bottom right, its lower edge 162.5 above the bottom.
    const double winX = gl.RIGHT - 517 / 2.0, winY = gl.BOTTOM - 162.5 - 267 / 2.0;
    auto window = kit::image(group, "tutorial/help-window", 517, 267, winX, winY);
    window->name = "tutorialWindow";

    // The counter: "step N from 23", 3 units apart.
    auto counter = platform::display::newGroup(group);
    counter->name = "tutorialCounter";
    // Each piece is its own text object because one text object gets one fill colour here.
    struct Part {
        std::string text;
        const char* color;
    };
    const Part parts[] = {{kit::tr("step"), "#553101"},
                          {std::to_string(step), "#014E55"},
                          {kit::tr("from_tutorial"), "#553101"},
                          {std::to_string(kStepCount), "#014E55"}};
    double x = 0;
    // Measured in the font and size of the pieces, so the gaps match a real space.
    const double space = platform::measureText(" ", gl.fonts.bold, 32, 0, 0).width;
    std::vector<std::shared_ptr<platform::TextObject>> texts;
    for (const auto& p : parts) {
        platform::display::TextOptions o;
        o.parent = counter;
        o.text = p.text;
        o.font = gl.fonts.bold;
        o.fontSize = 32;
        // Made before the text so that it lies behind it; the two share one x and differ by 1 in
        // y.
        auto shadow = platform::display::newText(o);
        shadow->setFillColor(255 / 255.0, 223 / 255.0, 94 / 255.0);
        auto t = platform::display::newText(o);
        t->setFillColor(kit::color(p.color));
        // With the anchor at 0, x is the left edge, which lets the pieces be set one after
        // another. A piece 50 wide with a space of 8 moves x on by 61.
        t->anchorX = shadow->anchorX = 0;
        t->x = shadow->x = x;
        shadow->y = 1;
        // 3 units apart besides the space between the words.
        x += t->width() + 3 + space;
        texts.push_back(t);
    }
    // The loop leaves a gap after the last piece, which is taken off before halving. If x ends at
    // 211 with a gap of 11, the line is 200 wide and starts 100 left of the window's centre.
    counter->x = winX - (x - 3 - space) / 2;
    counter->y = winY - 267 / 2.0 + 38;

    // The message, centred in the window.
    auto message = platform::display::newGroup(group);
    message->name = "tutorialMessage";
    // Built anew for each message, because textBreaker writes the resolved shadow colour back into
    // its options.
    quillcog::TextBreakerOptions b;
    b.size = row.fontSize;
    b.font = gl.fonts.bold;
    b.color = "FFFFFF";
    b.shadow = "000000";
    b.shadowShiftY = 1;
    b.width = 470;
    b.wordspacing = 4;
    b.lineheight = row.fontSize;
    b.align = "center";
    quillcog::textBreaker(row.text(langTutorial()), message, b);
    // Measured only after the words are laid out, as the height depends on how the text wrapped in
    // the chosen language.
    auto mb = message->localBounds();
    double mh = mb.empty() ? 0 : mb.height();
    message->x = winX - 470 / 2.0;
    // Centres the text 25 below the window's middle, whatever its top offset. With yMin -10 and
    // height 100, y becomes winY - 15, so the text runs from winY - 25 to winY + 75.
    message->y = winY + 25 - mh / 2 - (mb.empty() ? 0 : mb.yMin);

    // The reward label at the window's top right corner.
    if (!row.reward.empty()) {
        auto reward = platform::display::newGroup(group);
        reward->name = "tutorialReward";
        reward->x = gl.RIGHT - 50;
        reward->y = winY - 267 / 2.0 - 10;
        kit::image(reward, "tutorial/prize-glow", 196, 196);
        kit::image(reward, "packages/label-" + row.reward, 421 * 0.39, 296 * 0.39);
        // The amount of xp is a picture from the digit sheet, frame "g5" for an amount of 5. If
        // the sheet or the frame is absent, the label appears without a number. Other rewards
        // write the amount as text.
        if (row.reward == "xp") {
            auto xp = kit::image(reward, "packages/xp", 48 * 1.5, 48, 0, 12);
            (void)xp;
            const auto& mg = mainGlobals();
            if (mg.sheetDigits2) {
                if (auto frame = mg.sheetDigits2->frameIndex("g" + row.reward_amount)) {
                    auto digit = platform::display::newImageFromSheet(reward, mg.sheetDigits2, *frame);
                    // Scales the digit to a height of 18, so a frame 36 high gets 0.5. A height of
                    // zero would divide by zero, so it keeps scale 1.
                    double s = digit->height() > 0 ? 18 / digit->height() : 1;
                    digit->xScale = digit->yScale = s;
                    digit->y = -24;
                }
            }
        } else {
            double ih = row.reward == "coins" ? 85 : 95;
            kit::image(reward, "packages/" + row.reward, ih, ih, 0, -14);
            kit::image(reward, "packages/label-" + row.reward + "-digits-bg", 138 * 0.48, 97 * 0.48, 0, 38);
            kit::LabelOptions a;
            a.parent = reward;
            a.text = row.reward_amount;
            a.size = 44 * 0.6;
            a.y = 38;
            a.shadow = "#00000099";
            a.name = "tutorialRewardAmount";
            kit::label(a);
        }
    }
}

// Builds a picture with a caption in a group of its own, so the press handler and the position
// apply to both. Order matters: the group must be in place before the caption's screen bounds are
// compared with it.
platform::GroupPtr button(const platform::GroupPtr& parent, const std::string& picture, double w, double h,
                          double x, double y, const std::string& text, double size, double width,
                          const std::string& name) {
    auto group = platform::display::newGroup(parent);
    group->name = name;
    group->x = x;
    group->y = y;
    kit::image(group, "tutorial/" + picture, w, h);
    kit::LabelOptions l;
    l.parent = group;
    l.text = text;
    l.size = size;
    l.width = width;
    l.shadow = "#00000099";
    l.y = -2;
    auto label = kit::label(l);
    // A caption that takes two lines is centred as a whole.
    auto lb = label->contentBounds();
    auto gb = group->localToContent(0, -2);
    // Shifts the caption so that its middle falls on the point (0, -2) of the button. Bounds from
    // 90 to 130 have their middle at 110; with the point at 100 the caption moves up by 10. The
    // shift is a screen distance used as a local one, which holds while the groups are not scaled.
    // Empty bounds have no middle and are skipped.
    if (!lb.empty()) label->y += gb.y - (lb.yMin + lb.yMax) / 2;
    return group;
}

}  // namespace

const std::string& TutorialStep::text(const std::string& lang) const {
    if (lang == "ru") return text_ru;
    if (lang == "fr") return text_fr;
    if (lang == "es") return text_es;
    if (lang == "de") return text_de;
    // Also the answer for any language code without a column of its own.
    return text_en;
}

// Gives null for a number without a row, such as 13 or 14, so callers must check it.
const TutorialStep* stepRow(int step) {
    auto it = table().find(step);
    return it == table().end() ? nullptr : &it->second;
}

// After the last step this gives a number above kStepCount, which show() refuses to draw and the
// next button takes as the sign of completion.
int nextStep(int step) {
    return step == 12 ? 15 : step + 1;
}

void load() {
    long long step = getSetting("tutorial_step").number();
    if (step < 1 || step > kStepCount) setSetting("tutorial_step", 1);
}

void show(const std::string& screenKey, const platform::GroupPtr& group,
          const std::vector<platform::ObjectPtr>& highlights, std::optional<int> step) {
    if (!group || group->isRemoved()) return;
    // Kept as long long until the range check has passed, so the later cast to int cannot lose
    // anything.
    const long long current = getSetting("tutorial_step").number();
    if (current < 1 || current > kStepCount) return;
    const TutorialStep* row = stepRow(static_cast<int>(current));
    if (!row || row->script != screenKey) return;
    // A caller that passes a step gets that step only. The next button hands the same value on, so
    // after step 1 the stored number is 2, the comparison fails and nothing more is drawn. Without
    // it, step 2 follows at once, as both rows have the key "step1".
    if (step && *step != current) return;
    const int shown = static_cast<int>(current);
    // Has to come before the buttons, because the veil and the still would otherwise cover them.
    drawOverlay(group, highlights, shown, *row);

    const auto& gl = g();
    // Places the buttons 52 below the window's lower edge; at 85 high they leave a gap of 9.5
    // under it. Their centres lie 248 apart at a width of 225, so 23 remain between them.
    const double winX = gl.RIGHT - 517 / 2.0, y = gl.BOTTOM - 162.5 + 52;
    auto cancel = button(group, "grey-btn", 225, 85, winX - 124, y, kit::tr("cancel_tutorial"), 32.5, 140,
                         "tutorialCancel");
    bool last = shown == kStepCount;
    auto next = button(group, "yellow-btn", 225, 84, winX + 124, y,
                       last ? kit::tr("finish_tutorial") : kit::tr("next") + " >", last ? 32.5 : 42, 0,
                       "tutorialNext");

    // The handlers belong to buttons inside this group. A strong pointer in them would make the
    // group own itself through its children and never be freed.
    std::weak_ptr<platform::Group> weak = group;
    kit::onPress(cancel, [weak] {
        // A value below 1 fails the range check in show(), so later calls draw nothing while it is
        // stored.
        setSetting("tutorial_step", -1);
        setSetting("warn_age", 1);
        mainGlobals().analytics.logEvent("leaveTutorial");
        if (auto g = weak.lock()) clear(g);
    });
    // Holds the highlights strongly, so they outlive this step and can be shown again; any removed
    // meanwhile are skipped when the overlay is drawn.
    kit::onPress(next, [weak, screenKey, highlights, step, shown] {
        // The tour does not wait for the reply, and a failure is only printed. The reply handler
        // captures just the number, so it does not depend on the group still being there.
        submitStep(shown, [shown](const Reply& r) {
            if (r.error)
                dorv::decoratedPrint("submitStep failed", shown, r.error->error);
            else
                dorv::decoratedPrint("submitStep", shown, r.json.dump());
        });
        const int following = nextStep(shown);
        // Must be stored before show() runs again, since show() reads the step from the setting
        // and takes no new number from here.
        setSetting("tutorial_step", following);
        auto g = weak.lock();
        if (g) {
            clear(g);
            // Runs after this handler has ended, when the group may have gone, so the weak pointer
            // is locked once more before drawing.
            kit::after(g, 10, [weak, screenKey, highlights, step] {
                if (auto again = weak.lock()) show(screenKey, again, highlights, step);
            });
        }
        // Outside the group check, so completion is logged even if the screen has already closed.
        if (following > kStepCount) mainGlobals().analytics.logEvent("completeTutorial");
    });
}

}  // namespace game::tutorial
