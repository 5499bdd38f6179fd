// A 32-bit program on 64-bit Windows runs under WOW64: the registry shows it
// the 32-bit view of the keys Windows keeps twice, and System32 is
// redirected to SysWOW64. What the program judges there must not depend on
// its being 32-bit.
#pragma once

#include <windows.h>

// True when this process runs under WOW64; false on 32-bit Windows and on
// systems without the call (Windows 95 to 2000).
bool IsWow64();

// The nodes under which Windows keeps one view's own copy of a shared key
// ("Wow6432Node", and "Wow6464Node" on ARM); never a registration of their
// own. Compared without regard to letter case.
bool IsRegistryViewNode(const char *keyName);

// The access flag that opens a key in the 64-bit view under WOW64; 0
// elsewhere, where older systems would refuse an unknown access bit.
REGSAM NativeViewAccess();

// While one lives, this thread sees the 64-bit file system under WOW64
// (System32 is System32, not SysWOW64). Nothing happens on other systems.
// Keep it around file checks only: a library loaded meanwhile would be
// looked for among the 64-bit ones.
class NativeFileSystemScope {
  public:
    NativeFileSystemScope();
    ~NativeFileSystemScope();
    NativeFileSystemScope(const NativeFileSystemScope &) = delete;
    NativeFileSystemScope &operator=(const NativeFileSystemScope &) = delete;
    // True when redirection is off for this scope.
    bool active() const { return active_; }

  private:
    void *old_ = nullptr;
    bool active_ = false;
};
