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

std::string World::storeImage(int64_t player, const std::string& kind, const std::string& bytes) {
    if (!looksLikeImage(bytes)) return "not a JPEG or PNG picture";
    int64_t id = player;
    if (kind == "party") {
        // A party logo belongs to the party the uploader leads.
        int64_t party = scalar("SELECT party FROM players WHERE id=?1", {player});
        if (party <= 0 || partyRole(party, player) != 1) return "only a party leader may upload its logo";
        id = party;
    } else if (kind != "avatar" && kind != "promise") {
        return "unknown image kind";
    }
    fs::path dir = fs::path(filesDir_) / "images";
    fs::create_directories(dir);
    fs::path target = dir / imageFileName(kind, id);
    fs::path tmp = target;
    tmp += ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return "cannot store the picture";
    }
    fs::rename(tmp, target);
    if (kind == "avatar") db_->run("UPDATE players SET is_img_uploaded=1 WHERE id=?1", {player});
    return "";
}

std::optional<std::string> World::image(const std::string& kind, int64_t id) {
    if (kind != "avatar" && kind != "party" && kind != "promise") return std::nullopt;
    fs::path p = fs::path(filesDir_) / "images" / imageFileName(kind, id);
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace gameserver
