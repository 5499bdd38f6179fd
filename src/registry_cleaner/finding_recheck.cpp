/*
 * Re-judges the selected COM findings and broken installations against the registry as it is now,
 * and deselects each one whose rule no longer holds. leaveMendedComFindingsAlone opens HKCR\CLSID,
 * TYPELIB and INTERFACE once and holds a DriveTypeScope for the whole run. It then passes each
 * category through leaveAlone with a predicate built on the scanner's check for that kind.
 * TypeLibs must be rechecked before Interfaces, because the names of the libraries that are still
 * invalid feed the interface check. leaveMendedInstallationsAlone runs a fresh scan and matches
 * programs by key name, ignoring case.
 */
#include "registry_cleaner/finding_recheck.h"

#include <string>
#include <vector>
#include <windows.h>

#include "base/handles.h"
#include "base/log.h"
#include "base/wow64.h"
#include "registry_cleaner/broken_installations.h"
#include "registry_cleaner/com_scanner.h"
#include "registry_cleaner/file_validity.h"

namespace {

// The names of the subkeys of HKCR\`path` as they are now, in the view
// `view` asks for (0: the program's own).
std::vector<std::string> subkeyNames(const char *path, REGSAM view = 0) {
    std::vector<std::string> names;
    RegKey key;
    // When the key does not open, the list comes back empty; `view` is OR-ed into the access mask,
    // so 0 keeps the program's own view.
    if (key.open(HKEY_CLASSES_ROOT, path, KEY_READ | view) != ERROR_SUCCESS)
        return names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        // RegEnumKeyExA takes the buffer size in `length` and writes the name's length back, so it
        // is reset before each call; any result other than ERROR_SUCCESS, including the end of the
        // list, ends the walk.
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    return names;
}

// The part of `keyPath` between its first and second backslash: the GUID of
// "CLSID\{...}\InprocServer32" or "INTERFACE\{...}\TYPELIB\".
std::string secondPart(const std::string &keyPath) {
    // Example: "CLSID\{X}\InprocServer32" yields "{X}"; "CLSID\{X}" has no second backslash, so
    // npos takes the rest, also "{X}"; a path without any backslash yields "".
    size_t start = keyPath.find('\\');
    if (start == std::string::npos)
        return "";
    size_t end = keyPath.find('\\', start + 1);
    return keyPath.substr(start + 1, end == std::string::npos ? end : end - start - 1);
}

// The finding holds only when checkClsid still judges the class and marks the server kind named by
// the key's last part as invalid. With no backslash, rfind gives npos, npos + 1 wraps to 0, and
// the whole path becomes the kind. A kind matching none of ServerKinds makes the finding count as
// mended.
bool clsidHolds(HKEY classes, const RegistryCommand &finding) {
    std::string keyPath = fieldText(finding.keyPath);
    std::string kind = keyPath.substr(keyPath.rfind('\\') + 1);
    bool invalidServer[ServerKindCount];
    if (!checkClsid(classes, secondPart(keyPath).c_str(), invalidServer))
        return false;
    for (int k = 0; k < ServerKindCount; ++k)
        if (lstrcmpiA(kind.c_str(), ServerKinds[k]) == 0)
            return invalidServer[k];
    return false;
}

// Only selected findings are tested; each one whose predicate is false is logged, deselected and
// counted, and the count is returned.
template <class Holds> int leaveAlone(std::vector<RegistryCommand> &list, Holds holds) {
    int left = 0;
    for (RegistryCommand &finding : list) {
        if (!finding.selected || holds(finding))
            continue;
        LogWrite("! Registry key \"HKCR\\%s\" left alone: it is no longer invalid\n",
                 fieldText(finding.keyPath).c_str());
        finding.selected = 0;
        ++left;
    }
    return left;
}

// Lets the caller skip building a name index when nothing in a list is selected.
bool anySelected(const std::vector<RegistryCommand> &list) {
    for (const RegistryCommand &finding : list)
        if (finding.selected)
            return true;
    return false;
}

} // namespace

int leaveMendedComFindingsAlone(FindingsRecord &findings) {
    // Kept for the whole function so that the file checks below ask each drive's type only once.
    DriveTypeScope drives;
    int left = 0;
    RegKey classes, typeLibs, interfaces;
    // Each key is opened once and shared by every check; when a key failed to open, its lambdas
    // return false and every selected finding of that kind is deselected.
    classes.open(HKEY_CLASSES_ROOT, "CLSID");
    typeLibs.open(HKEY_CLASSES_ROOT, "TYPELIB");
    interfaces.open(HKEY_CLASSES_ROOT, "INTERFACE");

    left += leaveAlone(findings.InvalidClsids,
                       [&](const RegistryCommand &f) { return classes && clsidHolds(classes, f); });
    if (anySelected(findings.InvalidProgIds)) {
        // On 64-bit Windows a ProgID may name a class of the other view.
        std::vector<std::string> classNames = subkeyNames("CLSID");
        // NativeViewAccess gives a nonzero access flag only when there is another view, whose
        // CLSID names are then added as well, so a ProgID that names a class of either view is
        // found.
        if (REGSAM native = NativeViewAccess())
            for (const std::string &name : subkeyNames("CLSID", native))
                classNames.push_back(name);
        NameIndex registered(classNames);
        left += leaveAlone(findings.InvalidProgIds, [&](const RegistryCommand &f) {
            return checkProgId(fieldText(f.keyPath).c_str(), registered);
        });
    }
    // The libraries still invalid, selected or not: an interface stays
    // broken while its library does.
    std::vector<std::string> stillInvalid;
    // Each TypeLib finding, selected or not, is checked once here by its value name, and the
    // predicate below only compares names case-insensitively against this list.
    for (const RegistryCommand &f : findings.InvalidTypeLibs) {
        bool holds = typeLibs && checkTypeLib(typeLibs, fieldText(f.valueName).c_str());
        if (holds)
            stillInvalid.push_back(fieldText(f.valueName));
    }
    left += leaveAlone(findings.InvalidTypeLibs, [&](const RegistryCommand &f) {
        for (const std::string &name : stillInvalid)
            if (lstrcmpiA(name.c_str(), fieldText(f.valueName).c_str()) == 0)
                return true;
        return false;
    });
    if (anySelected(findings.InvalidInterfaces)) {
        // Registered libraries are read from the program's own view only; `invalid` carries the
        // libraries found still broken above.
        NameIndex registered(subkeyNames("TYPELIB")), invalid(stillInvalid);
        left += leaveAlone(findings.InvalidInterfaces, [&](const RegistryCommand &f) {
            return interfaces && checkInterface(interfaces,
                                                secondPart(fieldText(f.keyPath)).c_str(),
                                                registered, invalid);
        });
    }
    return left;
}

// Runs a whole new broken-installation scan. A selected program stays selected only when the new
// scan holds an entry with `valid` false and the same key name (case-insensitive); a program
// missing from the new scan is deselected as mended.
int leaveMendedInstallationsAlone(BrokenProgramList &broken) {
    BrokenProgramList now;
    scanBrokenInstallations(now);
    int left = 0;
    for (InstalledProgram &program : broken.programs) {
        if (!program.selected)
            continue;
        bool stillBroken = false;
        for (const InstalledProgram &found : now.programs)
            if (!found.valid && lstrcmpiA(found.keyName.c_str(), program.keyName.c_str()) == 0)
                stillBroken = true;
        if (stillBroken)
            continue;
        LogWrite("! Broken installation \"%s\" left alone: it is no longer broken\n",
                 program.displayName.c_str());
        program.selected = false;
        ++left;
    }
    return left;
}
