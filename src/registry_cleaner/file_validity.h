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

// Case-sensitive substring search that never matches inside a double-byte
// character of the ANSI code page; null when `part` is not in `text`.
const char *findText(const char *text, const char *part);
// The first entry of `list` (`count` entries) that `text` contains, or null.
const char *matchSkipList(const char *text, const char *const *list, int count);
