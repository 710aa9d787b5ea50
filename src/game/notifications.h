// Local reminders: the free ballots, the daily bonus and the end of each election the player
// takes part in. The schedule follows the player's record: every intake cancels everything
// pending and schedules the three kinds again. Stateless; works on the current runtime's
// notification service.
#pragma once

#include <string>

namespace game {

struct UserData;

// Schedules one reminder `seconds` ahead: the text, sound "alarm.caf", custom data
// {msg: "Alarm"}, badge 2 on "win", "mac" and "android", elsewhere the icon's badge plus 1.
void genNotificationWithText(double seconds, const std::string& text);
// Outside "win", "mac" and "android" the icon's badge becomes 0; then every pending reminder
// of the game is cancelled.
void clearNotifications();
// Schedules the reminders of one record (bonus countdowns above 0, each running election).
void genNotifications(const UserData& record);
// Hands clearNotifications and genNotifications to the record intake.
void installNotificationHooks();

}  // namespace game
