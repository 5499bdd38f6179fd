// The introduction page's choices and settings, kept apart from its window so
// that the rules can be tested without one.
#pragma once

#include <string>

const int ConnectionTypeCount = 4; // none, dial-up, cable or DSL, point-to-point
const int SpeedClassCount = 5;
const int PointToPoint = 3;

// A drop-down list of choices: `count` real entries, preceded by a
// placeholder row while nothing has been chosen.
struct ChoiceList {
    int count;
    bool placeholder;
    // The list row that shows `choice` (-1 for nothing chosen).
    int rowOf(int choice) const;
    // The choice that list row `row` stands for; -1 for the placeholder and
    // for a row that does not exist.
    int choiceAt(int row) const;
};

// A stored setting (0 not chosen, 1 to count the choice + 1) as the choice it
// means; -1 when not chosen or out of range, so that a damaged value never
// becomes an index beyond the lists.
int ChoiceFromSetting(unsigned long stored, int count);

struct IntroSettings {
    int connectionType; // -1 not chosen, else 0 to 3
    int maxRate;        // -1 not chosen, else 0 to 4
    bool scheduled;
    int intervalIndex; // 0 daily, 1 weekly, 2 monthly
};
// Reads "InetConnectionType", "MaxRateSpeed" and "Schedule".
IntroSettings LoadIntroSettings();
// Store a choice as soon as it is made: "InetConnectionType" and
// "MaxRateSpeed" = choice + 1.
void StoreConnectionType(int choice);
void StoreMaxRate(int choice);

// The question of the update prompt at the wizard's start, or "" when no
// check is due.
std::string UpdatePromptText(bool firstRun, bool checkDue, int daysSinceLastUpdate);

// The vendor's support page for the partner `affiliate`, at most 255
// characters. The partner's name is escaped so that it cannot change the
// address it is put into.
std::string SupportPageAddress(const std::string &base, const std::string &affiliate);

// Probes the connection until it answers or `askRetry` says to give up;
// returns the connection type for this run: `connectionType` itself, or 0
// (no Internet tests) after giving up. No probe when no type was chosen.
int ConfirmConnection(int connectionType, bool (*probe)(), bool (*askRetry)(void *context),
                      void *context);

enum IntroChoice { IntroRun, IntroReview, IntroRestore };
// The page that follows the introduction page, and whether the rollback page
// opens in review mode.
int PageAfterIntro(IntroChoice choice, bool &reviewMode);
