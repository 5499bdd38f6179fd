// A fresh, empty folder in the test prefix's temporary folder, deleted with
// everything in it when the object goes.
#pragma once

#include <string>

class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    // The folder, with a trailing backslash.
    const std::string &path() const { return path_; }
    // path() + relative.
    std::string operator/(const std::string &relative) const { return path_ + relative; }

    // Writes a file below the folder (creating its folders); returns its path.
    std::string write(const std::string &relative, const std::string &content) const;
    // Creates a folder below the folder (and its parents); returns its path.
    std::string makeFolder(const std::string &relative) const;
    // Copies a whole folder tree into the scratch folder under `relative`.
    std::string copyTree(const std::string &from, const std::string &relative) const;

  private:
    std::string path_;
};

// The whole content of a file; "" when it cannot be read.
std::string ReadFileBytes(const std::string &path);
bool FileExists(const std::string &path);
// Deletes a folder and everything in it.
void DeleteTree(const std::string &path);

// The Unix path of a Windows path under Wine; "" elsewhere.
std::string UnixPath(const std::string &windowsPath);
// Makes `link` a Unix symbolic link to `target` (both Windows paths), as a
// user's link or junction would stand in a folder; Wine shows it as a
// directory with the reparse-point attribute.
bool CreateUnixSymlink(const std::string &target, const std::string &link);
// Removes such a link where Windows calls cannot (a link to a device).
bool RemoveUnixSymlink(const std::string &link);
