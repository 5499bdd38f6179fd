/*
 * Finds uninstall registrations whose programs are gone and removes them together with their
 * Windows Installer registration. scanBrokenInstallations reads each subkey of the Uninstall key
 * into broken.programs. It marks a record broken when its install folder is missing from a fixed
 * drive or, for a program that is not an installer product, when checkFileReference rejects its
 * uninstall string. judgeInstallerProducts then ties installer products under UserData to those
 * records and marks a product broken when a program or library it registers is missing.
 * broken.InstallerComponents, keyed by product code, carries component entries from the scan to
 * removeBrokenInstallations, which removes only selected records and sizes its progress with
 * countRemovalSteps.
 */
#include "registry_cleaner/broken_installations.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <shlobj.h>

#include "base/handles.h"
#include "base/log.h"
#include "base/registry_value.h"
#include "base/shell_folder.h"
#include "changes/change_operations.h"
#include "registry_cleaner/file_validity.h"

const char UninstallKeyPath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char InstallerUserDataPath[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData";

namespace {

// Reads a text value from under HKEY_LOCAL_MACHINE, passing "" to the reader as its default;
// readDword below does the same for a DWORD with default 0.
std::string readText(const std::string &keyPath, const char *name) {
    RegStringValue value(HKEY_LOCAL_MACHINE, keyPath.c_str(), name, "");
    value.noWriteBack = true;
    return value.value;
}

DWORD readDword(const std::string &keyPath, const char *name) {
    RegDwordValue value(HKEY_LOCAL_MACHINE, keyPath.c_str(), name, 0);
    value.noWriteBack = true;
    return value.value;
}

std::vector<std::string> components(const char *path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char *p = path;; ++p) {
        if (*p == '\\' || *p == '/' || *p == '\0') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
            if (!*p)
                break;
        } else {
            part += *p;
        }
    }
    return parts;
}

// The Common Files folder: from the shell where it knows it (shell 5 and
// later), otherwise from where setups read it.
std::string commonFilesFolder() {
    std::string folder = ShellFolderPath(CSIDL_PROGRAM_FILES_COMMON);
    if (!folder.empty())
        return folder;
    return readText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir");
}

// Missing component files that do not make a product broken: folders,
// files of Windows itself and of shared components, and anything that is
// not a program or library.
bool ignoredMissingFile(const std::string &path, const std::string &windows,
                        const std::string &commonFiles) {
    // A trailing slash marks a folder. The caller skips empty paths before it gets here.
    char last = path.back();
    if (last == '\\' || last == '/')
        return true;
    if (isInsideFolder(path.c_str(), windows.c_str()) ||
        (!commonFiles.empty() && isInsideFolder(path.c_str(), commonFiles.c_str())))
        return true;
    // Only the listed extensions, compared without case, make a missing file count:
    // C:\App\Tool.DLL counts, while C:\App\readme.txt is ignored.
    char extension[_MAX_EXT];
    _splitpath(path.c_str(), nullptr, nullptr, nullptr, extension);
    for (const char *program : {".exe", ".com", ".lib", ".dll", ".ocx", ".bat", ".cmd"})
        if (lstrcmpiA(extension, program) == 0)
            return false;
    return true;
}

// The packed form of a product code in braces, as the installer names its
// product keys: the first three groups reversed, the hexadecimal digits of
// every byte of the last two swapped. Empty for a name of another form.
std::string packedProductCode(const std::string &keyName) {
    // Each underscore must be a hexadecimal digit and every other character must match exactly, so
    // a valid name has 38 characters and yields 32 digits.
    static const char Form[] = "{________-____-____-____-____________}";
    if (keyName.size() != sizeof Form - 1)
        return "";
    std::string digits;
    for (size_t i = 0; i < keyName.size(); ++i) {
        if (Form[i] != '_' ? keyName[i] != Form[i]
                           : !isxdigit(static_cast<unsigned char>(keyName[i])))
            return "";
        if (Form[i] == '_')
            digits += keyName[i];
    }
    std::string packed;
    // Reverse iterators from rend() walk each group from its last digit back to its first.
    // Example: {12345678-9ABC-DEF0-1234-56789ABCDEF0} gives 87654321, CBA9 and 0FED, then the
    // swapped pairs give 21436587A9CBED0F.
    for (auto group : {std::make_pair(0, 8), std::make_pair(8, 12), std::make_pair(12, 16)})
        packed.append(digits.rend() - group.second, digits.rend() - group.first);
    for (size_t i = 16; i < digits.size(); i += 2) {
        packed += digits[i + 1];
        packed += digits[i];
    }
    return packed;
}

// The uninstall record an installer product belongs to, or null. A record
// carries at most one product. The record whose key name packs to the
// product's key name is the product's own; otherwise only a record whose key
// name is no product code at all, when it is the one such record of that
// name and the product the one product of that name. Anything else is
// ambiguous: the product is then left unattached, so that no other
// product's installer keys are ever proposed for removal.
InstalledProgram *recordOfProduct(BrokenProgramList &broken, const std::string &product,
                                  const std::string &name, long sameNamedProducts) {
    InstalledProgram *byName = nullptr;
    int namedRecords = 0, unnamedCandidates = 0;
    for (InstalledProgram &program : broken.programs) {
        // Only installer records that have this display name and no product yet are candidates, so
        // a record already attached to an earlier product is never taken again.
        if (!program.isWindowsInstaller || program.displayName != name ||
            !program.productCode.empty())
            continue;
        ++namedRecords;
        std::string packed = packedProductCode(program.keyName);
        if (!packed.empty() && lstrcmpiA(packed.c_str(), product.c_str()) == 0)
            return &program;
        // A key name that is a product code, but not this one, rules that record out; only key
        // names of another form can match by name.
        if (packed.empty()) {
            byName = &program;
            ++unnamedCandidates;
        }
    }
    // Example: two products named X under this user give sameNamedProducts 2, so even a single
    // unnamed record of that name is left unattached.
    if (unnamedCandidates == 1 && sameNamedProducts == 1)
        return byName;
    // Nothing is logged when no candidate record carries the name at all.
    if (namedRecords > 0)
        LogWrite("! Installer product %s \"%s\" matches no single uninstall entry: its "
                 "installer keys are not proposed for removal\n",
                 product.c_str(), name.c_str());
    return nullptr;
}

void judgeInstallerProducts(BrokenProgramList &broken) {
    std::vector<std::string> users;
    // Each subkey of UserData is walked as one user's set of Products and Components keys.
    enumerateKey(HKEY_LOCAL_MACHINE, InstallerUserDataPath, nullptr, nullptr, &users);
    char windowsFolder[MAX_PATH] = "";
    GetWindowsDirectoryA(windowsFolder, MAX_PATH);
    const std::string windows = windowsFolder, commonFiles = commonFilesFolder();
    for (const std::string &user : users) {
        const std::string userPath = std::string(InstallerUserDataPath) + "\\" + user;
        const std::string productsPath = userPath + "\\Products";
        std::vector<std::string> products;
        enumerateKey(HKEY_LOCAL_MACHINE, productsPath.c_str(), nullptr, nullptr, &products);
        // Names are read first, so each product can be weighed against how many of this user's
        // products share its name.
        std::vector<std::string> names;
        for (const std::string &product : products)
            names.push_back(
                readText(productsPath + "\\" + product + "\\InstallProperties", "DisplayName"));
        for (size_t i = 0; i < products.size(); ++i) {
            const std::string &product = products[i], &name = names[i];
            // A product without a display name cannot match any record.
            if (name.empty())
                continue;
            InstalledProgram *program = recordOfProduct(broken, product, name,
                                                        std::count(names.begin(), names.end(), name));
            if (!program)
                continue;
            program->productCode = product;
            program->userDataKeyPath = productsPath + "\\" + product;
            // Creating the product's entry is what lets the component pass below collect files for
            // it. Products left unattached get no entry, and their components are skipped.
            broken.InstallerComponents[product].clear();
        }

        const std::string componentsPath = userPath + "\\Components";
        std::vector<std::string> componentKeys;
        enumerateKey(HKEY_LOCAL_MACHINE, componentsPath.c_str(), nullptr, nullptr, &componentKeys);
        for (const std::string &component : componentKeys) {
            const std::string componentPath = componentsPath + "\\" + component;
            std::vector<std::string> codes, paths;
            // Under a component key, each value is taken to be named by a product code and to hold
            // the file path that product registers.
            enumerateKey(HKEY_LOCAL_MACHINE, componentPath.c_str(), &codes, &paths, nullptr);
            for (size_t i = 0; i < codes.size() && i < paths.size(); ++i) {
                const std::string &path = paths[i];
                auto list = broken.InstallerComponents.find(codes[i]);
                // Paths with no drive letter, or on a drive that is not fixed, are neither judged
                // nor recorded.
                if (path.empty() || !isOnFixedDrive(path.c_str()) ||
                    list == broken.InstallerComponents.end())
                    continue;
                // Existing files are recorded too, so their component registrations are removed
                // along with the product.
                if (pathExists(path.c_str())) {
                    list->second.push_back({componentPath, path, true});
                    continue;
                }
                if (ignoredMissingFile(path, windows, commonFiles))
                    continue;
                // A missing program or library marks the attached record broken and selects it for
                // removal.
                for (InstalledProgram &program : broken.programs)
                    if (program.productCode == codes[i]) {
                        program.valid = false;
                        program.selected = true;
                        break;
                    }
                list->second.push_back({componentPath, path, false});
            }
        }
    }
}

} // namespace

// Collects value names, value data and subkey names of a key, each only when its vector is given.
// A key that does not open leaves the vectors untouched and returns true. Otherwise the result is
// false when either walk ended on an error rather than ERROR_NO_MORE_ITEMS.
bool enumerateKey(HKEY hive, const char *keyPath, std::vector<std::string> *valueNames,
                  std::vector<std::string> *valueData, std::vector<std::string> *subkeyNames) {
    RegKey key;
    if (key.open(hive, keyPath) != ERROR_SUCCESS)
        return true;
    static const DWORD NameSize = 512, DataSize = 16384;
    std::vector<char> data(DataSize + 1);
    char name[NameSize];
    LONG result;
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = NameSize, size = DataSize, type;
        // A name over 512 characters or data over 16384 bytes ends the value walk there with an
        // error, so later values are not read.
        result = RegEnumValueA(key, i, name, &nameLength, nullptr, &type,
                               reinterpret_cast<BYTE *>(data.data()), &size);
        if (result != ERROR_SUCCESS)
            break;
        if (valueNames)
            valueNames->push_back(name);
        // Text is cut at the first zero byte within the size read, so a terminated string loses
        // its terminator and binary data may be cut short.
        if (valueData)
            valueData->push_back(std::string(data.data(), strnlen(data.data(), size)));
    }
    bool normal = result == ERROR_NO_MORE_ITEMS;
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = NameSize;
        result = RegEnumKeyExA(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS)
            break;
        if (subkeyNames)
            subkeyNames->push_back(name);
    }
    return normal && result == ERROR_NO_MORE_ITEMS;
}

bool isOnFixedDrive(const char *path) {
    char drive[_MAX_DRIVE];
    _splitpath(path, drive, nullptr, nullptr, nullptr);
    // Without a drive, the root of the current drive would be asked instead.
    if (!drive[0])
        return false;
    // Example: D:\Games\x.exe gives drive "D:" and root "D:\".
    std::string root = std::string(drive) + "\\";
    return DriveTypeScope::typeOf(root.c_str()) == DRIVE_FIXED;
}

bool pathExists(const char *path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool isInsideFolder(const char *path, const char *folder) {
    std::vector<std::string> inPath = components(path), inFolder = components(folder);
    if (inFolder.size() > inPath.size())
        return false;
    for (size_t i = 0; i < inFolder.size(); ++i)
        if (lstrcmpiA(inFolder[i].c_str(), inPath[i].c_str()) != 0)
            return false;
    return true;
}

void scanBrokenInstallations(BrokenProgramList &broken) {
    DriveTypeScope drives;
    // Each analysis finds the products afresh.
    broken.InstallerComponents.clear();
    std::vector<std::string> keys;
    enumerateKey(HKEY_LOCAL_MACHINE, UninstallKeyPath, nullptr, nullptr, &keys);
    for (const std::string &keyName : keys) {
        const std::string keyPath = std::string(UninstallKeyPath) + "\\" + keyName;
        InstalledProgram program;
        program.keyName = keyName;
        program.installLocation = readText(keyPath, "InstallLocation");
        program.uninstallString = readText(keyPath, "UninstallString");
        program.isWindowsInstaller = readDword(keyPath, "WindowsInstaller") == 1;
        program.displayName = readText(keyPath, "DisplayName");
        std::string &location = program.installLocation;
        // A location stored with surrounding quotes is checked without them.
        if (location.size() >= 2 && location.front() == '"' && location.back() == '"')
            location = location.substr(1, location.size() - 2);
        // Records without a display name are not listed at all. Nor are records without an
        // uninstall string, unless they are installer products with a location.
        if (program.displayName.empty())
            continue;
        if (program.uninstallString.empty() &&
            !(program.isWindowsInstaller && !program.installLocation.empty()))
            continue;
        broken.programs.push_back(program);
    }

    for (InstalledProgram &program : broken.programs) {
        const char *location = program.installLocation.c_str();
        // A missing install folder on a fixed drive settles the record as broken before any other
        // check.
        if (*location && isOnFixedDrive(location) && !pathExists(location)) {
            program.valid = false;
            program.selected = true;
            continue;
        }
        // Installer products keep their earlier flags here; judgeInstallerProducts decides them by
        // their component files.
        if (program.isWindowsInstaller)
            continue;
        program.valid = checkFileReference(program.uninstallString.c_str());
        program.selected = !program.valid;
    }

    judgeInstallerProducts(broken);

    for (const InstalledProgram &program : broken.programs) {
        if (program.valid)
            continue;
        LogWrite("* Invalid installed program:\"%s\" from \"%s\"\n", program.displayName.c_str(),
                 program.uninstallString.c_str());
        if (!program.isWindowsInstaller)
            continue;
        // Missing files are logged only for products whose components were collected.
        auto list = broken.InstallerComponents.find(program.productCode);
        if (program.productCode.empty() || list == broken.InstallerComponents.end())
            continue;
        for (const ComponentEntry &entry : list->second)
            if (!entry.fileExists)
                LogWrite("file not found: \"%s\"\n", entry.filePath.c_str());
    }
}

namespace {

const std::vector<ComponentEntry> *componentsOf(const BrokenProgramList &broken,
                                                const InstalledProgram &program) {
    // Null means the program has no installer keys to remove. A product code without an entry gets
    // the static empty list, so its user data and product keys are still removed.
    if (!program.isWindowsInstaller || program.productCode.empty())
        return nullptr;
    auto list = broken.InstallerComponents.find(program.productCode);
    static const std::vector<ComponentEntry> none;
    return list == broken.InstallerComponents.end() ? &none : &list->second;
}

// Removes the product's registration of one component. Other products'
// values stay, and so does the key while it still holds any.
void removeComponent(const ComponentEntry &entry, const std::string &productCode) {
    const char *keyPath = entry.componentKeyPath.c_str();
    std::vector<std::string> names, subkeys;
    enumerateKey(HKEY_LOCAL_MACHINE, keyPath, &names, nullptr, &subkeys);
    // The whole key is deleted only when it has no subkeys and no value named, without case, for
    // another product.
    bool onlyThisProduct = subkeys.empty();
    for (const std::string &name : names)
        if (lstrcmpiA(name.c_str(), productCode.c_str()) != 0)
            onlyThisProduct = false;
    if (onlyThisProduct)
        deleteKeyLogged(HKEY_LOCAL_MACHINE, keyPath);
    else
        deleteValueLogged(HKEY_LOCAL_MACHINE, keyPath, productCode.c_str());
}

} // namespace

int countRemovalSteps(const BrokenProgramList &broken) {
    int steps = 0;
    for (const InstalledProgram &program : broken.programs) {
        if (!program.selected)
            continue;
        const std::vector<ComponentEntry> *list = componentsOf(broken, program);
        // One step for the uninstall key, and for an installer product one more for its product
        // keys plus one per component, so three components give 5.
        steps += list ? 2 + int(list->size()) : 1;
    }
    return steps;
}

void removeBrokenInstallations(BrokenProgramList &broken, ProgressTarget *progress) {
    if (progress) {
        // The range is counted before any removal clears a selected flag.
        progress->setRange(countRemovalSteps(broken));
        progress->setPosition(0);
    }
    int step = 0;
    auto advance = [&] {
        if (progress)
            progress->setPosition(++step);
    };
    for (InstalledProgram &program : broken.programs) {
        if (!program.selected)
            continue;
        std::string uninstallKey = std::string(UninstallKeyPath) + "\\" + program.keyName;
        deleteKeyLogged(HKEY_LOCAL_MACHINE, uninstallKey.c_str());
        advance();
        const std::vector<ComponentEntry> *list = componentsOf(broken, program);
        // A registration still listed was not removed: its installer keys
        // stay with it, and the report and the history do not call it removed.
        if (RegKey().open(HKEY_LOCAL_MACHINE, uninstallKey.c_str()) == ERROR_SUCCESS) {
            LogWrite("! Broken installation \"%s\" could not be removed\n",
                     program.displayName.c_str());
            program.selected = false;
            // The steps this program would have taken are still advanced, so progress reaches its
            // range: with three components, that is 4 more after the step for the uninstall key.
            for (size_t skipped = list ? 1 + list->size() : 0; skipped > 0; --skipped)
                advance();
            continue;
        }
        // Without a product code every installer key below would be named.
        if (!list)
            continue;
        const std::string &code = program.productCode;
        // userDataKeyPath was set when the product was attached to this record.
        deleteKeyLogged(HKEY_LOCAL_MACHINE, program.userDataKeyPath.c_str());
        deleteKeyLogged(HKEY_CLASSES_ROOT, ("Installer\\Products\\" + code).c_str());
        // On NT the classes root shows this very key: it may be gone already.
        std::string machineKey = "SOFTWARE\\Classes\\Installer\\Products\\" + code;
        if (RegKey().open(HKEY_LOCAL_MACHINE, machineKey.c_str()) == ERROR_SUCCESS)
            deleteKeyLogged(HKEY_LOCAL_MACHINE, machineKey.c_str());
        advance();
        // Each component entry, whether its file was found or missing, has this product's
        // registration removed.
        for (const ComponentEntry &entry : *list) {
            removeComponent(entry, code);
            advance();
        }
    }
}
