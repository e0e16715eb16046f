#pragma once

#include "app/CommandHistory.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// How the changes of a run are told to people and programs away from the
// terminal: a desktop notification for a lost link and a webhook document.

// The title and text of the notification of a lost link, in the window's words.
extern const char kLostTitle[];
std::string LostText(const VerdictChange& change);

// One line about a change, for people: what the page shows now and before.
std::string ChangeSummary(const VerdictChange& change);

// The document a webhook receives: the run's time ("time", Unix seconds),
// its changes as --changes --format json prints them ("changes") and one
// summary line per change ("text"), which chat services show as the
// message. The characters chat services read as markup (& < >) are
// written as entities there, so an address shows as it is and cannot
// mention or link anyone.
nlohmann::json WebhookDocument(std::int64_t runTime, const std::vector<VerdictChange>& changes);
