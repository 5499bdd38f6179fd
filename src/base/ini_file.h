// Reading and writing single values of INI files such as win.ini, with the
// section and key search rules the startup manager relies on. No Windows
// header: the reader and writer are also built natively and fuzzed.
#pragma once

#include <string>

// The text after "key=" in the section, up to the line end; "" when the file,
// the section or the key is missing.
std::string IniReadValue(const char *path, const char *section, const char *key);

// Sets the key to `text`, or removes its line when `text` is null. Creates the
// file when it is missing. Returns the previous text ("" when there was none).
// `written` (optional) tells whether the file now holds the change.
std::string IniWriteValue(const char *path, const char *section, const char *key, const char *text,
                          bool *written = nullptr);

// Puts `content` in the file the way IniWriteValue does: written whole
// beside it first, then swapped in, so that a write cut short (a full disk, a
// crash) leaves the earlier file as it was. A read-only file is not replaced.
// False when the file does not now hold the content.
bool ReplaceFileContent(const char *path, const std::string &content);

#ifdef _WIN32
// How IniWriteValue puts a written file in the place of an existing one where
// Windows cannot replace a file in one step (95, 98, Me): the old file moves
// to a free name beside it, the new one takes its name, the old one goes.
// When the second step fails the old file is moved back. False on failure.
bool iniReplaceByRenaming(const char *target, const char *fresh);
#endif

// The same rules on a file's content in memory: the value, and the new content.
std::string iniReadFromText(const std::string &content, const char *section, const char *key);
// Returns false when nothing is to be changed (removing a key that is absent).
bool iniWriteToText(std::string &content, const char *section, const char *key, const char *text,
                    std::string *previous);
