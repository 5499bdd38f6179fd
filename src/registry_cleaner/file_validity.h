// Whether a file named in the registry still exists: the one rule set the
// registry cleaner judges every registration by. The rules lean towards
// "valid": only a certainly missing file on a fixed, network or RAM drive, a
// drive that does not exist and an empty text count as invalid, so that no
// registration is proposed for deletion on doubtful grounds.
#pragma once

// True when the reference (as the registry holds it: maybe quoted, with
// arguments or %VARIABLES%) is valid. Logs every decision other than a plain
// "the file is there".
bool checkFileReference(const char *text);
// The same for a type library path, which may name a resource inside the
// file ("C:\App\app.dll\2" is judged as "C:\App\app.dll").
bool checkTypeLibPath(const char *text);
// Whether the file opens (also with ".exe" appended); a path longer than 256
// characters that does not open is assumed present. `scratch` holds at least
// 260 bytes.
bool probeFile(const char *text, char *scratch);

// While one lives on this thread, a file that the 32-bit view of a 64-bit
// Windows lacks still counts as there when the 64-bit view has it: for a
// path that programs of both kinds use, such as an out-of-process server's.
// Nothing changes on 32-bit Windows.
class EitherViewScope {
  public:
    EitherViewScope();
    ~EitherViewScope();
    EitherViewScope(const EitherViewScope &) = delete;
    EitherViewScope &operator=(const EitherViewScope &) = delete;
};

// While one lives, checkFileReference asks each drive letter's type only
// once on this thread: a scan judges thousands of paths on a handful of
// drives, and each question is a round trip to the system's mount manager.
// Scans hold one for their whole run; drive types do not change meanwhile in
// any way that matters to them.
class DriveTypeScope {
  public:
    DriveTypeScope();
    ~DriveTypeScope();
    DriveTypeScope(const DriveTypeScope &) = delete;
    DriveTypeScope &operator=(const DriveTypeScope &) = delete;
    // The type of a root such as "C:\", remembered when a scope lives.
    static unsigned typeOf(const char *root);

  private:
    DriveTypeScope *outer_;
    unsigned types_[26]; // 0 not asked yet, otherwise the type + 1
};

// Case-sensitive substring search that never matches inside a double-byte
// character of the ANSI code page; null when `part` is not in `text`.
const char *findText(const char *text, const char *part);
// The first entry of `list` (`count` entries) that `text` contains, or null.
const char *matchSkipList(const char *text, const char *const *list, int count);
