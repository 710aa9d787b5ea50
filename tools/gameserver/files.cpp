// The image store: avatars, party logos and promise photos, kept as files named only from the
// kind and a numeric id.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gameserver/world.h"

namespace gameserver {

namespace fs = std::filesystem;

std::string World::imageFileName(const std::string& kind, int64_t id) {
    return kind + std::to_string(id) + (kind == "party" ? ".png" : ".jpg");
}

namespace {

bool looksLikeImage(const std::string& b) {
    bool jpeg = b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF &&
                static_cast<unsigned char>(b[1]) == 0xD8 && static_cast<unsigned char>(b[2]) == 0xFF;
    bool png = b.size() >= 8 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
    return jpeg || png;
}

}  // namespace

namespace {

// A party logo uploaded by a founder-to-be: the creation form uploads it before the party exists
// and reads it back under the player's own id.
fs::path founderLogo(const std::string& filesDir, int64_t player) {
    return fs::path(filesDir) / "images" / ("partyfounder" + std::to_string(player) + ".png");
}

std::string writeFile(const fs::path& target, const std::string& bytes) {
    fs::create_directories(target.parent_path());
    fs::path tmp = target;
    tmp += ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return "cannot store the picture";
    }
    fs::rename(tmp, target);
    return "";
}

std::optional<std::string> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

std::string World::storeImage(int64_t player, const std::string& kind, const std::string& bytes) {
    if (!looksLikeImage(bytes)) return "not a JPEG or PNG picture";
    if (kind == "party") {
        if (auto error = writeFile(founderLogo(filesDir_, player), bytes); !error.empty()) return error;
        // The leader's upload is also his party's logo.
        int64_t party = scalar("SELECT party FROM players WHERE id=?1", {player});
        if (party > 0 && partyRole(party, player) == 1)
            return writeFile(fs::path(filesDir_) / "images" / imageFileName("party", party), bytes);
        return "";
    }
    if (kind != "avatar" && kind != "promise") return "unknown image kind";
    if (auto error = writeFile(fs::path(filesDir_) / "images" / imageFileName(kind, player), bytes);
        !error.empty())
        return error;
    if (kind == "avatar") db_->run("UPDATE players SET is_img_uploaded=1 WHERE id=?1", {player});
    return "";
}

void World::adoptFounderLogo(int64_t player, int64_t party) {
    if (auto bytes = readFile(founderLogo(filesDir_, player)))
        writeFile(fs::path(filesDir_) / "images" / imageFileName("party", party), *bytes);
}

std::optional<std::string> World::storedPicture(const std::string& filesDir, const std::string& kind,
                                                int64_t id) {
    if (kind != "avatar" && kind != "promise") return std::nullopt;
    return readFile(fs::path(filesDir) / "images" / imageFileName(kind, id));
}

std::optional<std::string> World::image(const std::string& kind, int64_t id) {
    if (kind != "avatar" && kind != "party" && kind != "promise") return std::nullopt;
    // party<N> is party N's logo; while no party N exists it is the logo player N uploaded for the
    // party he is founding.
    if (kind == "party" && !row("SELECT id FROM parties WHERE id=?1", {id}))
        return readFile(founderLogo(filesDir_, id));
    return readFile(fs::path(filesDir_) / "images" / imageFileName(kind, id));
}

}  // namespace gameserver
