// The play-card answer popup: tells how the play of a PR card ended (the server's reply) or that
// there is no network (result -6, made by the start-up's connection check). It draws into a
// layer the caller gives over, waits for its close or continue button, animates out, empties
// the layer (which stays) and calls the callback. It keeps nothing outside the layer.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "game/modules/text_breaker.h"
#include "platform/display.h"

namespace game {

// What the popup shows for a reply: a message (title `warning`, the info icon and a text
// block), the standing of a player (result 9), or only the frame and its buttons.
struct AnswerContent {
    enum class Kind { Message, PlayerStanding, Frame };
    Kind kind = Kind::Frame;
    std::string text;                     // the message, "##1" still in it
    quillcog::Replacements replacements;  // "##1" -> its text, when the code replaces it
    std::string buttonKey = "continue";   // the continue button's label key
};

// The result code of a reply; none when `result` is missing or not a number.
std::optional<long long> answerResult(const nlohmann::json& reply);
// The content for a reply (texts from the run's translation and content database).
AnswerContent answerContent(const nlohmann::json& reply);
// True when the callback is told to reload: `card_id`, as a number, is 90 or 98.
bool answerReloads(const nlohmann::json& reply);

// Draws the popup for `reply` into `layer` after the 300 ms blur. Either button closes it in
// 1000 ms, then the layer is emptied and `callback` receives answerReloads(reply). Presses after
// the first close has begun are ignored, so the callback runs once per popup.
void answerWindow(const nlohmann::json& reply, const platform::GroupPtr& layer,
                  std::function<void(bool reload)> callback);

}  // namespace game
