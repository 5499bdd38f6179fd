#include "registry_cleaner/file_validity.h"

#include <cstring>
#include <windows.h>

#include "base/log.h"
#include "base/handles.h"
#include "base/wow64.h"

namespace {

// The platform's path limit, terminating zero included.
const int PathBuffer = 260;

// File names whose absence is known to be harmless.
const char *const FileSkipList[] = {"\\XceedCry.dll", "\\XceedSco.dll", "\\UmxEventCli.dll"};

// The next character of a multibyte text (a lead byte takes its trail byte
// along).
const char *nextChar(const char *p) {
    if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1])
        return p + 2;
    return p + 1;
}

const char *findChar(const char *text, char c) {
    for (const char *p = text; *p; p = nextChar(p))
        if (*p == c)
            return p;
    return nullptr;
}

// Tries `test` on the part of `work` before each space, left to right,
// starting after the first character; true at the first success. The text
// is put back as it was.
template <class Test> bool trySpaces(char *work, Test test) {
    if (!*work)
        return false;
    for (char *p = const_cast<char *>(nextChar(work)); *p; p = const_cast<char *>(nextChar(p))) {
        if (*p != ' ')
            continue;
        *p = '\0';
        bool found = test(work);
        *p = ' ';
        if (found)
            return true;
    }
    return false;
}

bool onSearchPath(const char *name) {
    char found[PathBuffer];
    char *filePart;
    return SearchPathA(nullptr, name, ".exe", PathBuffer, found, &filePart) != 0;
}

thread_local DriveTypeScope *CurrentDriveScope;
thread_local int EitherViewScopes;

bool opens(const char *path) {
    return FileHandle().open(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
}

// The file in the view this program sees, or inside an EitherViewScope
// under WOW64 in the 64-bit one too.
bool opensInAView(const char *path) {
    if (opens(path))
        return true;
    if (!EitherViewScopes)
        return false;
    NativeFileSystemScope native;
    return native.active() && opens(path);
}

} // namespace

EitherViewScope::EitherViewScope() {
    ++EitherViewScopes;
}

EitherViewScope::~EitherViewScope() {
    --EitherViewScopes;
}

DriveTypeScope::DriveTypeScope() : outer_(CurrentDriveScope), types_() {
    CurrentDriveScope = this;
}

DriveTypeScope::~DriveTypeScope() {
    CurrentDriveScope = outer_;
}

unsigned DriveTypeScope::typeOf(const char *root) {
    DriveTypeScope *scope = CurrentDriveScope;
    char letter = char(root[0] & ~0x20); // upper case
    if (!scope || letter < 'A' || letter > 'Z')
        return GetDriveTypeA(root);
    unsigned &type = scope->types_[letter - 'A'];
    if (!type)
        type = GetDriveTypeA(root) + 1;
    return type - 1;
}

const char *findText(const char *text, const char *part) {
    size_t length = strlen(part);
    for (const char *p = text; *p; p = nextChar(p))
        if (strncmp(p, part, length) == 0)
            return p;
    return length == 0 ? text : nullptr;
}

const char *matchSkipList(const char *text, const char *const *list, int count) {
    for (int i = 0; i < count; ++i)
        if (findText(text, list[i]))
            return list[i];
    return nullptr;
}

bool probeFile(const char *text, char *scratch) {
    // Room for ".exe" behind the longest text that is still tried with it.
    lstrcpynA(scratch, text, PathBuffer);
    if (opensInAView(scratch))
        return true;
    size_t length = strlen(scratch);
    if (length > 256)
        return true;
    memcpy(scratch + length, ".exe", 5);
    return opensInAView(scratch);
}

bool checkFileReference(const char *text) {
    if (!*text) {
        LogWrite("* Invalid! Empty file name\n");
        return false;
    }
    if (strlen(text) >= 259) {
        LogWrite("* Oversize path %s assumed valid\n", text);
        return true;
    }
    char work[PathBuffer];
    char scratch[PathBuffer + 8]; // probeFile appends ".exe" to up to 256 characters
    strcpy(work, text);

    DWORD needed = ExpandEnvironmentStringsA(work, scratch, PathBuffer);
    if (needed >= PathBuffer) {
        LogWrite("* Oversize expanded path '%s' assumed valid\n", text);
        return true;
    }
    if (needed != 0)
        strcpy(work, scratch);

    // A quoted path ends at its closing quote; what follows are arguments.
    bool quoted = false;
    if (work[0] == '"') {
        memmove(work, work + 1, strlen(work));
        if (char *close = const_cast<char *>(findChar(work, '"')))
            *close = '\0';
        quoted = true;
    }

    if (work[0] && work[1] == ':' && work[2] == '\\') {
        char root[4] = {work[0], ':', '\\', '\0'};
        UINT type = DriveTypeScope::typeOf(root);
        if (type < DRIVE_REMOVABLE || type > DRIVE_RAMDISK) {
            LogWrite("* Unknown drive assumed invalid: '%s'\n", work);
            return false;
        }
        if (type == DRIVE_REMOVABLE || type == DRIVE_CDROM) {
            LogWrite("* Removable media assumed valid: '%s'\n", work);
            return true;
        }
        if (probeFile(work, scratch))
            return true;
        if (!quoted && trySpaces(work, [&](const char *part) { return probeFile(part, scratch); }))
            return true;
        if (matchSkipList(work, FileSkipList, 3)) {
            LogWrite("! SKIPPING invalid file '%s'\n", work);
            return true;
        }
        if (strcmp(work, text) == 0)
            LogWrite("* Invalid file: '%s'\n", text);
        else
            LogWrite("* Invalid file: '%s' => '%s'\n", text, work);
        return false;
    }

    // A bare name, a relative or UNC path: the search path decides, and a
    // name found nowhere is still given the benefit of the doubt.
    if (onSearchPath(work))
        return true;
    if (!quoted && trySpaces(work, onSearchPath))
        return true;
    LogWrite("* No path for missing file, assumed valid: '%s'\n", text);
    return true;
}

bool checkTypeLibPath(const char *text) {
    if (!*text)
        return false;
    if (strlen(text) >= 259)
        return true;
    char path[PathBuffer];
    strcpy(path, text);
    // "app.dll\2" names resource 2 inside app.dll.
    const char *lastDot = nullptr;
    for (const char *p = path; *p; p = nextChar(p))
        if (*p == '.')
            lastDot = p;
    if (lastDot)
        if (char *slash = const_cast<char *>(findChar(lastDot, '\\')))
            *slash = '\0';
    return checkFileReference(path);
}
