// The manifest built into vantrel.exe, as Windows Vista and later read it:
// the program asks for administrator rights (its machine-wide changes must
// not land in the user's VirtualStore) and names the Windows versions it was
// tested on. Read both as text and through the system's own manifest parser.
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <windows.h>

#include "support/test_paths.h"

namespace {

std::string programPath() {
    return ProgramFolder() + "\\vantrel.exe";
}

// Manifest resource 1 of the program, as text.
std::string manifestText() {
    HMODULE program = LoadLibraryExA(programPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_TRUE(program) << programPath();
    if (!program)
        return "";
    std::string text;
    HRSRC found = FindResourceA(program, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    EXPECT_TRUE(found) << "no manifest resource 1";
    if (found) {
        HGLOBAL loaded = LoadResource(program, found);
        const char *bytes = static_cast<const char *>(LockResource(loaded));
        if (bytes)
            text.assign(bytes, SizeofResource(program, found));
    }
    FreeLibrary(program);
    return text;
}

// The same GUIDs as the system's structures hold them.
const GUID SupportedOs[] = {
    // Vista, 7, 8, 8.1, 10
    {0xe2011457, 0x1546, 0x43c5, {0xa5, 0xfe, 0x00, 0x8d, 0xee, 0xe3, 0xd3, 0xf0}},
    {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}},
    {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}},
    {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}},
    {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}},
};

TEST(Manifest, AsksForAdministratorRightsAndNamesTheTestedWindows) {
    std::string text = manifestText();
    ASSERT_FALSE(text.empty());
    std::smatch m;
    std::regex level("<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v[23]\">\\s*<security>\\s*"
                     "<requestedPrivileges[^>]*>\\s*<requestedExecutionLevel "
                     "level=\"([A-Za-z]+)\" uiAccess=\"false\"/>");
    ASSERT_TRUE(std::regex_search(text, m, level)) << text;
    EXPECT_EQ(m[1].str(), "requireAdministrator");
    for (const char *id :
         {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
          "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
          "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(text.find(std::string("<supportedOS Id=\"") + id + "\"/>"), std::string::npos)
            << id;
    // Windows XP SP2 restarts on an element that declares two namespaces.
    std::regex twoNamespaces("<[^>]*xmlns[^>]*xmlns[^>]*>");
    EXPECT_FALSE(std::regex_search(text, twoNamespaces)) << text;
    EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos)
        << "the common controls 6 stay";
}

// The system's parser takes the manifest whole and finds in it the run level
// and every version.
TEST(Manifest, TheSystemReadsTheRunLevelAndTheVersions) {
    std::string path = programPath();
    ACTCTXA context = {};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = path.c_str();
    context.lpResourceName = MAKEINTRESOURCEA(1);
    HANDLE handle = CreateActCtxA(&context);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << "the manifest does not parse: " << GetLastError();

    // RunlevelInformationInActivationContext
    struct {
        DWORD flags;
        DWORD runLevel; // 1 as invoker, 2 highest available, 3 require administrator
        DWORD uiAccess;
    } runLevel = {0xdeadbeef, 0xdeadbeef, 0xdeadbeef};
    SIZE_T size = 0;
    ASSERT_TRUE(QueryActCtxW(0, handle, nullptr, 5, &runLevel, sizeof runLevel, &size))
        << GetLastError();
    EXPECT_EQ(runLevel.runLevel, 3u);
    EXPECT_EQ(runLevel.uiAccess, 0u);

    // CompatibilityInformationInActivationContext: a count, then per entry a
    // GUID followed by its kind (ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS); the entry's size has
    // grown between Windows versions, so each GUID is looked for in the bytes.
    BYTE compatibility[1024] = {};
    ASSERT_TRUE(QueryActCtxW(0, handle, nullptr, 6, compatibility, sizeof compatibility, &size))
        << GetLastError();
    ASSERT_LE(size, sizeof compatibility);
    for (const GUID &os : SupportedOs) {
        bool found = false;
        for (SIZE_T at = 4; at + sizeof(GUID) + 4 <= size; at += 4) {
            DWORD kind;
            memcpy(&kind, compatibility + at + sizeof(GUID), 4);
            found = found || (memcmp(compatibility + at, &os, sizeof os) == 0 &&
                              kind == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS);
        }
        EXPECT_TRUE(found) << "supported OS " << std::hex << os.Data1;
    }
    ReleaseActCtx(handle);
}

} // namespace
