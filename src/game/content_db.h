// The read-only content database shipped with the game (resources "databases/data.db"): tables
// `levels`, `cards` and `locations`. One ContentDb owns its connection for the whole run; the
// getters query it on every call (no cache), with the id always bound as a parameter.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/sqlite.h"

namespace game {

// One row keyed by column name: INTEGER columns as numbers, TEXT columns as texts. Empty for an
// id that has no row.
using ContentRow = platform::sql::Row;
using LevelRow = ContentRow;     // table `levels`
using CardRow = ContentRow;      // table `cards`
using LocationRow = ContentRow;  // table `locations`

// An id as callers have it: a whole number, a text holding one, or a JSON number or text
// (server records send either). Anything else names no row.
class ContentId {
  public:
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) ContentId(T id)
        : id_(static_cast<long long>(id)) {}
    ContentId(double id);
    ContentId(std::string_view text);
    ContentId(const char* text) : ContentId(std::string_view(text ? text : "")) {}
    ContentId(const std::string& text) : ContentId(std::string_view(text)) {}
    ContentId(const nlohmann::json& id);

    const std::optional<long long>& value() const { return id_; }

  private:
    std::optional<long long> id_;
};

class ContentDb {
  public:
    // Opens the file read-only. Throws platform::sql::Error when it cannot.
    static std::unique_ptr<ContentDb> open(const std::string& path);
    explicit ContentDb(std::unique_ptr<platform::sql::Database> db) : db_(std::move(db)) {}

    LevelRow level(const ContentId& id) const;
    CardRow card(const ContentId& id) const;
    LocationRow location(const ContentId& id) const;

    // The card books run their own queries on the same connection.
    platform::sql::Database& database() { return *db_; }

  private:
    ContentRow row(const char* table, const ContentId& id) const;
    std::unique_ptr<platform::sql::Database> db_;
};

// The default place of the file among the resources.
std::string contentDbPath(const std::string& resourcesFolder);

// The run's content database (ctx().content); an empty row when none is open.
LevelRow getLevelData(const ContentId& id);
CardRow getCardData(const ContentId& id);
LocationRow getLocationData(const ContentId& id);

}  // namespace game
