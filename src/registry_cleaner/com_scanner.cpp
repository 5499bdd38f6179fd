#include "registry_cleaner/com_scanner.h"

#include <cstring>
#include <utility>

#include "analysis/findings.h"
#include "base/globals.h"
#include "base/handles.h"
#include "base/log.h"
#include "base/registry_value.h"
#include "base/wow64.h"
#include "changes/session_files.h"
#include "registry_cleaner/file_validity.h"

const char *const ServerKinds[ServerKindCount] = {"InprocHandler", "InprocHandler32",
                                                  "InprocServer",  "InprocServer32",
                                                  "LocalServer",   "LocalServer32"};

namespace {

// Registrations known to be reported wrongly; matched as case-sensitive
// substrings of the key name.
const char *const ClsidSkipList[] = {"{64AA1D7A-2D19-48F5-B075-25F09F072758}",
                                     "{CA9231BB-C5D9-4B62-BD73-DBB66DDD2F7C}"};
const char *const ProgIdSkipList[] = {"HKCRADCS", "HKCRHeaderFooter.HeaderFooter.1"};
const char *const TypeLibSkipList[] = {"{D27CDB6B-AE6D-11CF-96B8-444553540000}",
                                       "{D00CBD6F-3C17-42D0-8BA7-9A1ADADDA889}"};
const char *const InterfaceSkipList[] = {
    "{14728482-C156-4695-A982-E5E04A7ECFDA}", "{14F8C178-5C75-44D6-9BD1-2BE55DB9EB1E}",
    "{2446513C-4C7B-4827-8758-32577F8BBA7F}", "{2723F95E-2E17-49B4-99AD-BEBFB989749F}",
    "{302DCBE7-8F7E-45E3-BE01-94AE181F37DF}", "{3786A872-A423-41A8-90E4-12260A9B9A21}",
    "{3FC93D8A-22E2-44BC-A13C-805B38190FF2}", "{41077DDB-E63F-46B8-8BEB-2902840AC5B3}",
    "{4C1BC7A8-7D4D-430D-A3D8-53AB6E77248C}", "{5CA6DC60-BF4B-11d6-BD18-004854626FBC}",
    "{6D948FC6-FB0E-4441-AAB5-EE3AC2C190D5}", "{6EE4DCBB-CE99-4994-A12A-242CEBDD691C}",
    "{85E29AA6-C7EC-4429-9934-B7A8E6990F98}", "{8DAAF588-5151-47C9-A5AF-DB58F51ADF48}",
    "{9C5A9335-9119-42E0-B821-F4726C8F8ABD}", "{A0C684E4-E6CE-442D-8291-FB01653C4F14}",
    "{A648E88E-6C78-4373-A64E-665C05B4075B}", "{AB99B3DF-24FA-42B8-9596-D8CFC7DDDB0A}",
    "{B2C54D6C-634B-42B5-9481-CEAB1283EF29}", "{BB6B3587-D827-4931-A607-5D8CBDEBF4D0}",
    "{BEB6B659-DC09-4A82-B187-EC268C44EB44}", "{C21BB396-D99A-453C-9856-A89CC3DA03FE}",
    "{C47A778D-5406-4DAB-B0C9-503B2AB1E979}", "{C63EADBF-26DA-435F-86AA-732AFF782B6C}",
    "{C68F6D6C-7BCF-48D3-8A98-4CC2450B2156}", "{C8DA3399-8196-4CB3-ADD9-30280DCC1A2F}",
    "{CD4B93B3-17E6-4AE9-B56D-D341C2E1146E}", "{CE16B951-7ACD-4628-9EE4-61137BCD625E}",
    "{E39AF4C0-235A-4127-9B9E-40FF35B88B28}", "{E74348DF-1DAD-490E-8E73-6D3AF27EAAED}",
    "{E7FAC46C-484A-437A-9B9D-E7FE7AAB38B4}", "{FD38F12D-60FB-44F3-B187-C30FF3EC054C}",
    "{D2A2F5F2-EBA6-11CD-AF37-02608CA1D0B7}", "{E6F787C2-C759-4403-B1BD-9359CB96EB04}"};

template <size_t N> const char *skipMatch(const char *name, const char *const (&list)[N]) {
    return matchSkipList(name, list, int(N));
}

// Key names are at most 255 characters; a shorter buffer would end a walk
// at the first long name.
const DWORD NameBuffer = 260;
const DWORD ValueBuffer = 250;

const uint32_t ClassesRoot = HiveClassesRoot;

// The scans only read: opening with write access would fail on keys an
// ordinary user may not change, and a type library that cannot be opened
// counts as invalid.
bool openKey(HKEY parent, const char *path, RegKey &key) {
    return key.open(parent, path) == ERROR_SUCCESS;
}

bool enumKey(HKEY key, DWORD index, char (&name)[NameBuffer]) {
    DWORD length = NameBuffer;
    return RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

// The candidates of a scan, by index like enumKey, passing over the node
// under which 64-bit Windows keeps the other view's registrations: it is no
// registration itself, and deleting it would take every 32-bit one along.
bool enumCandidate(HKEY key, DWORD &index, char (&name)[NameBuffer]) {
    while (enumKey(key, index, name)) {
        if (!IsRegistryViewNode(name))
            return true;
        ++index;
    }
    return false;
}

// Value data as text up to its first zero byte.
std::string dataText(const BYTE *data, DWORD size) {
    const char *text = reinterpret_cast<const char *>(data);
    return std::string(text, strnlen(text, size));
}

// The data of the key's first value, as text; "" when it has none.
std::string firstValueText(HKEY key) {
    char name[ValueBuffer];
    BYTE data[ValueBuffer];
    DWORD nameLength = sizeof name, size = sizeof data, type;
    if (RegEnumValueA(key, 0, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
        return "";
    return dataText(data, size);
}

// The default value's data, found by walking the values by index; a value
// too long for the buffer is passed over.
std::string defaultValueByIndex(HKEY key) {
    for (DWORD i = 0;; ++i) {
        char name[ValueBuffer];
        BYTE data[ValueBuffer];
        DWORD nameLength = sizeof name, size = sizeof data, type;
        LONG result = RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &size);
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS)
            return "";
        if (name[0] == '\0')
            return dataText(data, size);
    }
}

std::string defaultValue(HKEY key) {
    BYTE data[ValueBuffer];
    DWORD size = sizeof data, type;
    if (RegQueryValueExA(key, "", nullptr, &type, data, &size) != ERROR_SUCCESS)
        return "";
    return dataText(data, size);
}

// A selected command on `keyPath`, the start of every record the scans make.
RegistryCommand selectedCommand(uint32_t command, uint32_t hive, const char *keyPath) {
    RegistryCommand c = emptyCommand();
    c.selected = 1;
    c.command = command;
    c.hive = hive;
    setField(c.keyPath, keyPath);
    return c;
}

RegistryCommand record(uint32_t command, const std::string &keyPath, const char *valueName) {
    RegistryCommand c = selectedCommand(command, ClassesRoot, keyPath.c_str());
    setField(c.valueName, valueName);
    c.valueType = REG_SZ;
    return c;
}

// A finding whose keys could not be saved whole stays on the list, but
// unselected: deleting it would leave an undo that cannot bring it all back.
void addFinding(std::vector<RegistryCommand> &findings, const RegistryCommand &finding,
                bool saved) {
    findings.push_back(finding);
    if (saved)
        return;
    findings.back().selected = 0;
    LogWrite("! Registry key \"HKCR\\%s\" not selected: its undo would be incomplete\n",
             finding.keyPath);
}

// `first` + `second` in `buffer` when they fit, as a key name always does;
// otherwise in `spill`. No allocation in the usual case.
template <size_t N>
const char *joined(char (&buffer)[N], std::string &spill, const char *first, const char *second) {
    size_t firstLength = strlen(first), secondLength = strlen(second);
    if (firstLength + secondLength < N) {
        memcpy(buffer, first, firstLength);
        memcpy(buffer + firstLength, second, secondLength + 1);
        return buffer;
    }
    spill = std::string(first) + second;
    return spill.c_str();
}

std::string folded(const char *text) {
    std::string name(text);
    CharUpperBuffA(&name[0], DWORD(name.size()));
    return name;
}

} // namespace

NameIndex::NameIndex(const std::vector<std::string> &names) {
    names_.reserve(names.size());
    for (const std::string &name : names)
        names_.insert(folded(name.c_str()));
}

NameIndex::NameIndex(const std::vector<RegistryCommand> &findings) {
    names_.reserve(findings.size());
    for (const RegistryCommand &c : findings)
        names_.insert(folded(c.valueName));
}

void NameIndex::add(const char *name) {
    names_.insert(folded(name));
}

bool NameIndex::contains(const char *name) const {
    // Folded in a buffer kept from one look-up to the next: a scan asks once
    // per key, and a fresh text each time would cost an allocation each.
    probe_.assign(name);
    CharUpperBuffA(&probe_[0], DWORD(probe_.size()));
    return names_.count(probe_) != 0;
}

namespace {

// How many values and subkeys `key` holds, so that an enumeration can stop at
// the last one instead of asking once more for the end. Unknown counts are
// the largest number: the walk then runs until the system says it is done.
void countEntries(HKEY key, DWORD &subkeys, DWORD &values) {
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        subkeys = values = MAXDWORD;
}

// An enumeration that stopped at the count or at the system's end of the
// list went through all of it.
bool walkedAll(DWORD index, DWORD count, LONG result) {
    return index >= count || result == ERROR_NO_MORE_ITEMS;
}

// A subkey the caller holds open already, so that the walk need not open it
// again.
struct OpenSubkey {
    const char *name;
    HKEY key;
};

// The values and subkeys of the open `key`, whose path is `keyPath`, in the
// order the registry lists them; a subkey is opened through its parent, one
// name at a time, unless it is `known`.
bool snapshotOpenKey(HKEY key, uint32_t hiveNumber, const char *keyPath,
                     std::vector<RegistryCommand> &list, OpenSubkey known = {nullptr, nullptr}) {
    // A record holds a key path of up to 519 characters: a longer one would
    // put its values back somewhere else.
    bool whole = strlen(keyPath) < sizeof RegistryCommand().keyPath;
    DWORD subkeyCount, valueCount;
    countEntries(key, subkeyCount, valueCount);
    bool anyValue = false;
    LONG result = ERROR_SUCCESS;
    DWORD i = 0;
    for (; i < valueCount; ++i) {
        char name[NameBuffer];
        BYTE data[260];
        DWORD nameLength = sizeof name, size = sizeof data, type;
        result = RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &size);
        if (result == ERROR_MORE_DATA) {
            whole = false; // more than a record holds
            continue;
        }
        if (result != ERROR_SUCCESS)
            break;
        RegistryCommand c = selectedCommand(CommandSetValue, hiveNumber, keyPath);
        setField(c.valueName, name);
        setRawData(c, data, size);
        c.valueType = type;
        list.push_back(c);
        anyValue = true;
    }
    whole = whole && walkedAll(i, valueCount, result);
    std::string prefix(keyPath);
    if (prefix.empty() || prefix.back() != '\\')
        prefix += '\\';
    const size_t prefixLength = prefix.size();
    char name[NameBuffer];
    result = ERROR_SUCCESS;
    for (i = 0; i < subkeyCount; ++i) {
        DWORD length = NameBuffer;
        result = RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS)
            break;
        prefix.resize(prefixLength);
        prefix += name;
        RegKey opened;
        HKEY subkey = known.key && lstrcmpiA(name, known.name) == 0 ? known.key
                      : openKey(key, name, opened)                    ? opened.get()
                                                                      : nullptr;
        if (!subkey || !snapshotOpenKey(subkey, hiveNumber, prefix.c_str(), list))
            whole = false;
    }
    whole = whole && walkedAll(i, subkeyCount, result);
    // A key with values or subkeys comes back with them; an empty leaf needs
    // a record of its own.
    if (!anyValue && i == 0) {
        RegistryCommand c = selectedCommand(CommandSetValue, hiveNumber, keyPath);
        setKeyOnly(c);
        list.push_back(c);
    }
    return whole;
}

} // namespace

bool snapshotKey(HKEY hive, const char *keyPath, std::vector<RegistryCommand> &list) {
    RegKey key;
    if (!openKey(hive, keyPath, key))
        return false;
    return snapshotOpenKey(key, HiveNumber(hive), keyPath, list);
}

namespace {

// The snapshot of a finding's key from the handle its check kept open, or by
// its path when the check had none.
bool snapshotFinding(RegKey &kept, const std::string &keyPath, std::vector<RegistryCommand> &list) {
    if (!kept.get())
        return snapshotKey(HKEY_CLASSES_ROOT, keyPath.c_str(), list);
    return snapshotOpenKey(kept, ClassesRoot, keyPath.c_str(), list);
}

// ServerKinds from this one on are local servers.
const int FirstLocalServer = 4;

// A local server runs in a process of its own, so 32-bit programs use 64-bit
// ones too: on 64-bit Windows a local server in either System32 will do.
bool checkServerPath(int kind, const char *path) {
    if (kind < FirstLocalServer)
        return checkFileReference(path);
    EitherViewScope eitherView;
    return checkFileReference(path);
}

} // namespace

bool checkClsid(HKEY classes, const char *guid, bool invalidServer[ServerKindCount],
                RegKey *servers) {
    for (int k = 0; k < ServerKindCount; ++k)
        invalidServer[k] = false;
    RegKey key;
    if (!openKey(classes, guid, key))
        return false;
    std::string paths[ServerKindCount];
    char name[NameBuffer];
    for (DWORD i = 0; enumKey(key, i, name); ++i)
        for (int k = 0; k < ServerKindCount; ++k)
            if (lstrcmpiA(name, ServerKinds[k]) == 0) {
                RegKey server;
                if (openKey(key, name, server))
                    paths[k] = defaultValueByIndex(server);
                if (servers)
                    servers[k] = std::move(server);
            }

    bool anyValid = false, anyInvalid = false;
    for (int k = 0; k < ServerKindCount; ++k) {
        if (paths[k].empty())
            continue;
        if (checkServerPath(k, paths[k].c_str()))
            anyValid = true;
        else
            anyInvalid = invalidServer[k] = true;
    }
    if (anyValid || !anyInvalid)
        return false;
    // Only a finding's log line names the class.
    std::string className = firstValueText(key);
    if (const char *entry = skipMatch(guid, ClsidSkipList)) {
        LogWrite("! SKIPPING invalid CLSID %s, name %s, matched %s\n", guid, className.c_str(),
                 entry);
        return false;
    }
    LogWrite("* Invalid CLSID %s, Name %s \n", guid, className.c_str());
    return true;
}

bool checkProgId(const char *name, const NameIndex &allClsids, RegKey *classKeyKept) {
    // Only keys that name a class are judged; a key that cannot be opened
    // names none. One open of both levels is one round trip less.
    RegKey classKey;
    char buffer[NameBuffer + 8];
    std::string spill;
    if (!openKey(HKEY_CLASSES_ROOT, joined(buffer, spill, name, "\\CLSID"), classKey))
        return false;
    std::string clsid = firstValueText(classKey);
    if (clsid.empty() || clsid[0] != '{')
        clsid = "{" + clsid + "}";
    if (allClsids.contains(clsid.c_str()))
        return false;
    if (const char *entry = skipMatch(name, ProgIdSkipList)) {
        LogWrite("! SKIPPING invalid ProgID: %s, matched %s\n", name, entry);
        return false;
    }
    LogWrite("* Invalid ProgID: %s\n", name);
    LogWrite("* Invalid ProgID: %s, Name %s\n", name, clsid.c_str());
    if (classKeyKept)
        *classKeyKept = std::move(classKey);
    return true;
}

namespace {

const char *const Win64Platform = "Win64";

// The TypeLib key is one for both views on 64-bit Windows: each path is
// judged in the file system of the programs it was registered for, so that
// a 64-bit library in System32 is not looked for in SysWOW64.
bool checkPlatformPath(const char *platform, const char *path) {
    if (platform != Win64Platform)
        return checkTypeLibPath(path);
    NativeFileSystemScope native;
    return checkTypeLibPath(path);
}

} // namespace

bool checkTypeLib(HKEY typeLibs, const char *guid, RegKey *libraryKept) {
    // A 64-bit path counts only where 64-bit programs can use it: on 32-bit
    // Windows a library with nothing but a Win64 path is invalid.
    static const char *const Platforms[] = {"Win16", "Win32", Win64Platform};
    const int platformCount = IsWow64() ? 3 : 2;
    bool valid = false;
    RegKey library;
    if (openKey(typeLibs, guid, library)) {
        char version[NameBuffer];
        for (DWORD v = 0; enumKey(library, v, version); ++v) {
            RegKey versionKey;
            if (!openKey(library, version, versionKey))
                continue;
            char locale[NameBuffer];
            for (DWORD l = 0; enumKey(versionKey, l, locale); ++l) {
                for (int p = 0; p < platformCount; ++p) {
                    const char *platform = Platforms[p];
                    RegKey pathKey;
                    std::string sub = std::string(locale) + "\\" + platform;
                    if (!openKey(versionKey, sub.c_str(), pathKey))
                        continue;
                    std::string path = firstValueText(pathKey);
                    if (checkPlatformPath(platform, path.c_str()))
                        valid = true;
                }
                if (valid)
                    break;
            }
        }
    }
    if (valid)
        return false;
    if (const char *entry = skipMatch(guid, TypeLibSkipList)) {
        LogWrite("! SKIPPING invalid Typelib: %s, matched %s\n", guid, entry);
        return false;
    }
    LogWrite("* Invalid TypeLib: %s\n", guid);
    if (libraryKept)
        *libraryKept = std::move(library);
    return true;
}

bool checkInterface(HKEY interfaces, const char *guid, const NameIndex &allTypeLibs,
                    const NameIndex &invalidTypeLibs, RegKey *libraryKeyKept) {
    RegKey libraryKey;
    char buffer[NameBuffer + 8];
    std::string spill;
    if (!openKey(interfaces, joined(buffer, spill, guid, "\\TYPELIB"), libraryKey))
        return false;
    std::string library = defaultValue(libraryKey);
    if (library.empty())
        return false;
    if (allTypeLibs.contains(library.c_str()) && !invalidTypeLibs.contains(library.c_str()))
        return false;
    if (const char *entry = skipMatch(guid, InterfaceSkipList)) {
        LogWrite("! SKIPPING invalid Interface: %s, Name %s, matched %s\n", guid, library.c_str(),
                 entry);
        return false;
    }
    LogWrite("* Invalid Interface: %s, Name %s\n", guid, library.c_str());
    if (libraryKeyKept)
        *libraryKeyKept = std::move(libraryKey);
    return true;
}

// Each scan starts its snapshot list afresh: the rollback record of the next
// apply pass holds the keys of this analysis's findings only.
void scanClsids() {
    DriveTypeScope drives;
    CurrentRollback.clsidRestore.clear();
    if (CancelRequested)
        return;
    RegKey classes;
    if (!openKey(HKEY_CLASSES_ROOT, "CLSID", classes))
        return;
    char guid[NameBuffer];
    for (DWORD i = 0; enumCandidate(classes, i, guid); ++i) {
        bool invalidServer[ServerKindCount];
        RegKey servers[ServerKindCount];
        if (checkClsid(classes, guid, invalidServer, servers))
            for (int k = 0; k < ServerKindCount; ++k) {
                if (!invalidServer[k])
                    continue;
                std::string keyPath = std::string("CLSID\\") + guid + "\\" + ServerKinds[k];
                bool saved = snapshotFinding(servers[k], keyPath, CurrentRollback.clsidRestore);
                addFinding(Findings.InvalidClsids, record(CommandDeleteKeyTree, keyPath, guid),
                           saved);
            }
        Findings.AllClsids.push_back(guid);
        if (CancelRequested)
            break;
    }
}

namespace {

// On 64-bit Windows the ProgIDs are one for both views but the classes are
// not: a ProgID of a 64-bit class names a class the 32-bit view lacks.
void addNativeViewClasses(NameIndex &index) {
    REGSAM native = NativeViewAccess();
    if (!native)
        return;
    RegKey classes;
    if (classes.open(HKEY_CLASSES_ROOT, "CLSID", KEY_READ | native) != ERROR_SUCCESS)
        return;
    char guid[NameBuffer];
    for (DWORD i = 0; enumKey(classes, i, guid); ++i)
        index.add(guid);
}

} // namespace

void scanProgIds() {
    CurrentRollback.progIdRestore.clear();
    if (CancelRequested)
        return;
    NameIndex classes(Findings.AllClsids);
    addNativeViewClasses(classes);
    char name[NameBuffer];
    for (DWORD i = 0; enumCandidate(HKEY_CLASSES_ROOT, i, name); ++i) {
        RegKey classKey;
        if (checkProgId(name, classes, &classKey)) {
            // The CLSID subkey the check read is still open: the snapshot
            // takes it from there.
            RegKey progId;
            bool saved = openKey(HKEY_CLASSES_ROOT, name, progId) &&
                         snapshotOpenKey(progId, ClassesRoot, name, CurrentRollback.progIdRestore,
                                         OpenSubkey{"CLSID", classKey});
            addFinding(Findings.InvalidProgIds, record(CommandDeleteKeyTree, name, name), saved);
        }
    }
}

void scanTypeLibs() {
    DriveTypeScope drives;
    CurrentRollback.typeLibRestore.clear();
    if (CancelRequested)
        return;
    RegKey typeLibs;
    if (!openKey(HKEY_CLASSES_ROOT, "TYPELIB", typeLibs))
        return;
    char guid[NameBuffer];
    for (DWORD i = 0; enumCandidate(typeLibs, i, guid); ++i) {
        RegKey library;
        if (checkTypeLib(typeLibs, guid, &library)) {
            std::string keyPath = std::string("TYPELIB\\") + guid + "\\";
            bool saved = snapshotFinding(library, keyPath, CurrentRollback.typeLibRestore);
            addFinding(Findings.InvalidTypeLibs, record(CommandDeleteKeyTree, keyPath, guid),
                       saved);
        }
        Findings.AllTypeLibs.push_back(guid);
    }
}

void scanInterfaces() {
    CurrentRollback.interfaceRestore.clear();
    if (CancelRequested)
        return;
    RegKey interfaces;
    if (!openKey(HKEY_CLASSES_ROOT, "INTERFACE", interfaces))
        return;
    NameIndex all(Findings.AllTypeLibs), invalid(Findings.InvalidTypeLibs);
    char guid[NameBuffer];
    for (DWORD i = 0; enumCandidate(interfaces, i, guid); ++i) {
        RegKey libraryKey;
        if (checkInterface(interfaces, guid, all, invalid, &libraryKey)) {
            std::string keyPath = std::string("INTERFACE\\") + guid + "\\TYPELIB\\";
            bool saved = snapshotFinding(libraryKey, keyPath, CurrentRollback.interfaceRestore);
            addFinding(Findings.InvalidInterfaces, record(CommandDeleteValue, keyPath, ""), saved);
        }
    }
}
