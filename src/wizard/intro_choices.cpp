/*
 * Converts between list rows, stored registry numbers and choices, picks the update question and
 * the support address, and decides the connection check and the next page. None of it needs a
 * window, so the page procedure only moves values in and out.
 */
#include "wizard/intro_choices.h"

#include <cstdio>
#include <windows.h>

#include "base/globals.h"
#include "base/language_file.h"
#include "base/registry_value.h"
#include "resources/resource.h"

int ChoiceList::rowOf(int choice) const {
    // With a placeholder, an unknown choice selects row 0, the placeholder. Without one, -1 leaves
    // nothing selected.
    if (choice < 0 || choice >= count)
        return placeholder ? 0 : -1;
    return choice + (placeholder ? 1 : 0);
}

int ChoiceList::choiceAt(int row) const {
    // Row 0 with a placeholder gives -1. Row 5 of a four-entry list with a placeholder gives 4,
    // which the range test turns into -1.
    int choice = row - (placeholder ? 1 : 0);
    return choice >= 0 && choice < count ? choice : -1;
}

int ChoiceFromSetting(unsigned long stored, int count) {
    if (stored < 1 || stored > static_cast<unsigned long>(count))
        return -1;
    // For example, stored 3 with count 4 gives choice 2; stored 0 or 7 gives -1.
    return static_cast<int>(stored) - 1;
}

IntroSettings LoadIntroSettings() {
    IntroSettings settings;
    {
        RegDwordValue stored(HKEY_LOCAL_MACHINE, SettingsKeyPath, "InetConnectionType", 0);
        stored.noWriteBack = true;
        settings.connectionType = ChoiceFromSetting(stored.value, ConnectionTypeCount);
    }
    {
        RegDwordValue stored(HKEY_LOCAL_MACHINE, SettingsKeyPath, "MaxRateSpeed", 0);
        stored.noWriteBack = true;
        settings.maxRate = ChoiceFromSetting(stored.value, SpeedClassCount);
    }
    RegDwordValue schedule(HKEY_LOCAL_MACHINE, SettingsKeyPath, "Schedule", 0);
    schedule.noWriteBack = true;
    // Any nonzero Schedule means scheduled, but only 1 to 3 also pick the interval: 2 gives weekly
    // (index 1), and 9 falls back to daily (index 0).
    settings.scheduled = schedule.value != 0;
    int interval = ChoiceFromSetting(schedule.value, 3);
    settings.intervalIndex = interval < 0 ? 0 : interval;
    return settings;
}

void StoreConnectionType(int choice) {
    RegDwordValue stored(HKEY_LOCAL_MACHINE, SettingsKeyPath, "InetConnectionType", 0);
    // Here noWriteBack is left unset, unlike in LoadIntroSettings.
    stored.value = static_cast<DWORD>(choice + 1);
}

void StoreMaxRate(int choice) {
    RegDwordValue stored(HKEY_LOCAL_MACHINE, SettingsKeyPath, "MaxRateSpeed", 0);
    stored.value = static_cast<DWORD>(choice + 1);
}

std::string UpdatePromptText(bool firstRun, bool checkDue, int daysSinceLastUpdate) {
    // A due check without a day count (-1) asks the same plain question as a first run.
    if (firstRun || (checkDue && daysSinceLastUpdate == -1))
        return FormatLanguageText(GetText("btnUpdate", "AskUpdateNow"), {ProductCaption});
    if (checkDue)
        return FormatLanguageText(GetText("btnUpdate", "AskUpdateNowRem"), {ProductCaption},
                                  {daysSinceLastUpdate});
    return std::string();
}

std::string SupportPageAddress(const std::string &base, const std::string &affiliate) {
    std::string escaped;
    for (unsigned char c : affiliate) {
        // Only the unreserved URL characters pass unchanged; every other byte becomes %XX, so
        // "A&B" becomes "A%26B".
        bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            escaped += static_cast<char>(c);
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            escaped += hex;
        }
    }
    std::string address = base + "/store/service.asp?Affiliate=" + escaped;
    if (address.size() > 255)
        address.resize(255);
    return address;
}

int ConfirmConnection(int connectionType, bool (*probe)(), bool (*askRetry)(void *),
                      void *context) {
    if (connectionType <= 0)
        return connectionType < 0 ? 0 : connectionType;
    // Each failed probe asks once; the loop ends on a successful probe or a refusal.
    while (!probe()) {
        if (!askRetry(context))
            return 0;
    }
    return connectionType;
}

int PageAfterIntro(IntroChoice choice, bool &reviewMode) {
    reviewMode = choice == IntroReview;
    // Review and restore both lead to the rollback page; only review sets reviewMode.
    return choice == IntroRun ? IDD_ANALYSIS : IDD_ROLLBACK;
}
