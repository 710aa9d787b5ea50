/*
 * Reads single rows of the shipped SQLite tables by id. Each accepted form of id is first reduced
 * to an optional whole number, which the three table getters hand with their table name to one
 * shared query. An unusable id, no match and a failed query all give an empty row, so callers test
 * for emptiness instead of catching errors.
 */
#include "game/content_db.h"

#include <cmath>
#include <vector>

#include "game/context.h"
#include "platform/log.h"
#include "platform/system.h"

namespace game {

namespace sql = platform::sql;

namespace {

std::optional<long long> wholeOf(double d) {
    // The 9.0e18 bound stays below the long long maximum of about 9.22e18, so the cast is always
    // defined. 3.0 gives 3; 3.5, NaN and infinity give none.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e18) return std::nullopt;
    return static_cast<long long>(d);
}

}  // namespace

ContentId::ContentId(double id) : id_(wholeOf(id)) {}

ContentId::ContentId(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // At most 18 digits after the sign keeps the sum below 10^18, so it cannot overflow. Empty
    // text or a lone sign leaves no id.
    if (i == text.size() || text.size() - i > 18) return;
    long long v = 0;
    for (; i < text.size(); ++i) {
        // id_ is set only after the loop, so "12a" gives no id rather than 12.
        if (text[i] < '0' || text[i] > '9') return;
        v = v * 10 + (text[i] - '0');
    }
    id_ = negative ? -v : v;
}

ContentId::ContentId(const nlohmann::json& id) {
    if (id.is_number_integer())
        id_ = id.get<long long>();
    else if (id.is_number())
        id_ = wholeOf(id.get<double>());
    else if (id.is_string())
        id_ = ContentId(std::string_view(id.get_ref<const std::string&>())).value();
}

std::unique_ptr<ContentDb> ContentDb::open(const std::string& path) {
    return std::make_unique<ContentDb>(sql::Database::open(path, sql::Mode::ReadOnly));
}

ContentRow ContentDb::row(const char* table, const ContentId& id) const {
    if (!id.value() || !db_) return {};
    try {
        // SQL cannot bind a table name, so it is concatenated; the callers pass only literals.
        auto rows = db_->query(std::string("SELECT * FROM ") + table + " WHERE id = ?1",
                               {static_cast<int64_t>(*id.value())});
        if (rows.empty()) return {};
        return rows.back();
    } catch (const sql::Error& e) {
        platform::logLine(std::string("content: ") + table + " read failed: " + e.what());
        return {};
    }
}

ContentRow ContentDb::level(const ContentId& id) const {
    return row("levels", id);
}
ContentRow ContentDb::card(const ContentId& id) const {
    return row("cards", id);
}
ContentRow ContentDb::location(const ContentId& id) const {
    return row("locations", id);
}

std::string contentDbPath(const std::string& resourcesFolder) {
    return platform::Folders::join(resourcesFolder, "databases/data.db");
}

namespace {
// Checks hasContext first because ctx() throws when nothing is installed.
const ContentDb* runContent() {
    return hasContext() ? ctx().content : nullptr;
}
}  // namespace

ContentRow getLevelData(const ContentId& id) {
    auto* db = runContent();
    return db ? db->level(id) : ContentRow{};
}

ContentRow getCardData(const ContentId& id) {
    auto* db = runContent();
    return db ? db->card(id) : ContentRow{};
}

ContentRow getLocationData(const ContentId& id) {
    auto* db = runContent();
    return db ? db->location(id) : ContentRow{};
}

}  // namespace game
