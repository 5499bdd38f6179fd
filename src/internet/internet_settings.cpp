/*
 * Builds the proposed TCP/IP and Internet setting changes of an analysis, each with its undo
 * record. The overload without parameters copies the findings and globals into
 * InternetSettingsInputs, then clears the findings' change list and the current rollback's
 * internet restore list. The other overload walks the Settings table and keeps the rows of the
 * running Windows family. For each row it takes the recommended value from the row's fixed text,
 * from the connection type's row, from the duplicate-ACK count, or from the receive window asked
 * of the vendor's service, and hands it to prepareSettingChange. Every accepted change and its
 * undo record are appended together, so both lists stay index-aligned.
 */
#include "internet/internet_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

#include "analysis/findings.h"
#include "base/globals.h"
#include "base/handles.h"
#include "base/http_fetch.h"
#include "base/http_reply.h"
#include "base/language_file.h"
#include "base/log.h"
#include "base/registry_value.h"
#include "base/vendor_server.h"
#include "base/windows_version.h"
#include "changes/session_files.h"
#include "internet/setting_change.h"

namespace {

// Each path is opened under the hive named in its Settings row: the two Internet Settings paths
// under HKEY_CURRENT_USER, the TCP/IP and MSTCP paths under HKEY_LOCAL_MACHINE.
const char InternetSettingsKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char CacheKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Cache\\Content";
const char TcpipKey[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
const char InterfacesKey[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces";
// This key and MstcpParametersKey differ in the case of VxD and VXD; registry key names are
// case-insensitive, so both lie under the same MSTCP key.
const char MstcpKey[] = "System\\CurrentControlSet\\Services\\VxD\\MSTCP";
const char NetTransKey[] = "System\\CurrentControlSet\\Services\\Class\\NetTrans";
const char NetTrans0Key[] = "System\\CurrentControlSet\\Services\\Class\\NetTrans\\0000";
const char MstcpParametersKey[] = "System\\CurrentControlSet\\Services\\VXD\\MSTCP\\Parameters";

// Per connection type: the MTU text, the LanSpeed word sent to the service, the log's text key,
// and the black-hole detection value.
struct ConnectionRow {
    const char *mtu;
    const char *lanSpeed;
    const char *textKey; // section "wizIntro"; null: shown as "?"
    const char *blackHole;
};

// Types 1 to 3 pick rows[type - 1]; type 2, for instance, gives MTU "1492", LanSpeed "lansafe" and
// black-hole detection "1". Any other type gets the fallback row, whose MTU and LanSpeed are empty
// and whose black-hole value is "0".
const ConnectionRow &connectionRow(int type) {
    static const ConnectionRow rows[] = {
        {"576", "dialup", "defInetDialup", "0"},
        {"1492", "lansafe", "defInetCable", "1"},
        {"1500", "lanmax", "defInetPPP", "0"},
    };
    static const ConnectionRow other = {"", "", nullptr, "0"};
    return type >= 1 && type <= 3 ? rows[type - 1] : other;
}

// A download-rate class: its log text key and the bounds sent as lbspeed and ubspeed.
struct SpeedClass {
    const char *textKey;
    int lbspeed, ubspeed;
};

// Choices 1 to 4 pick classes[choice], so choice 1 gives 100 to 1000 and choice 4 gives 6000 to
// 15000. Any other choice, 0 and 5 included, gives the first row, with both bounds 0.
const SpeedClass &speedClass(int choice) {
    static const SpeedClass classes[] = {
        {"defRateSpeed1", 0, 0},        {"defRateSpeed2", 100, 1000},
        {"defRateSpeed3", 1000, 3000},  {"defRateSpeed4", 3000, 6000},
        {"defRateSpeed5", 6000, 15000},
    };
    return choice >= 1 && choice <= 4 ? classes[choice] : classes[0];
}

// NtFamily rows are kept on NT systems only, Win9xFamily rows on the others, and BothFamilies rows
// on every system.
enum Family { NtFamily, Win9xFamily, BothFamilies };
// Fixed takes the row's own text; the other sources are resolved once per analysis in
// analyzeInternetSettings.
enum Recommended { Fixed, Mtu, Rwin, BlackHole, DupAcks };

// One candidate setting: its label key in section "TcpIP", its family, its hive, key, value name
// and registry type, and the source of its recommended value, which is always passed on as text
// together with the type.
struct SettingRow {
    const char *labelKey;
    Family family;
    HKEY hive;
    const char *keyPath;
    const char *valueName;
    DWORD type;
    Recommended recommended;
    const char *fixed; // for Fixed
};

// In comparison order.
// clang-format off
const SettingRow Settings[] = {
    {"Use_HTTP1_1", NtFamily, HKEY_CURRENT_USER, InternetSettingsKey, "EnableHttp1_1", REG_DWORD, Fixed, "1"},
    {"Proxy_HTTP1_1", NtFamily, HKEY_CURRENT_USER, InternetSettingsKey, "ProxyHttp1.1", REG_DWORD, Fixed, "1"},
    {"SyncMode_refresh", NtFamily, HKEY_CURRENT_USER, InternetSettingsKey, "SyncMode5", REG_DWORD, Fixed, "4"},
    {"IE_cache_KB", NtFamily, HKEY_CURRENT_USER, CacheKey, "CacheLimit", REG_DWORD, Fixed, "81920"},
    {"Maximum_Transmission_Unit", NtFamily, HKEY_LOCAL_MACHINE, InterfacesKey, "MTU", REG_DWORD, Mtu, nullptr},
    {"TCP_Receiving", NtFamily, HKEY_LOCAL_MACHINE, TcpipKey, "TcpWindowSize", REG_DWORD, Rwin, nullptr},
    {"Default_TTL", NtFamily, HKEY_LOCAL_MACHINE, TcpipKey, "DefaultTTL", REG_DWORD, Fixed, "64"},
    {"Auto_MTU_Detection", NtFamily, HKEY_LOCAL_MACHINE, TcpipKey, "EnablePMTUDiscovery", REG_DWORD, Fixed, "1"},
    {"Black_Hole_Detection", NtFamily, HKEY_LOCAL_MACHINE, TcpipKey, "EnablePMTUBHDetect", REG_DWORD, BlackHole, nullptr},
    {"Max_Dup_Acks", NtFamily, HKEY_LOCAL_MACHINE, TcpipKey, "TcpMaxDupAcks", REG_DWORD, DupAcks, nullptr},
    {"Fast_retransmission_and_recovery_support_value", NtFamily, HKEY_LOCAL_MACHINE, TcpipKey, "Tcp1323Opts", REG_DWORD, Fixed, "1"},
    {"Selective_ACKs", NtFamily, HKEY_LOCAL_MACHINE, TcpipKey, "SackOpts", REG_DWORD, Fixed, "1"},
    {"Maximum_Transmission_Unit", Win9xFamily, HKEY_LOCAL_MACHINE, NetTransKey, "MaxMTU", REG_SZ, Mtu, nullptr},
    {"IP_MTU", Win9xFamily, HKEY_LOCAL_MACHINE, NetTrans0Key, "IPMTU", REG_SZ, Mtu, nullptr},
    {"TCP_Receiving", Win9xFamily, HKEY_LOCAL_MACHINE, MstcpKey, "DefaultRcvWindow", REG_DWORD, Rwin, nullptr},
    {"Default_TTL", Win9xFamily, HKEY_LOCAL_MACHINE, MstcpKey, "DefaultTTL", REG_SZ, Fixed, "64"},
    {"Auto_MTU_Detection", Win9xFamily, HKEY_LOCAL_MACHINE, MstcpKey, "PMTUDiscovery", REG_SZ, Fixed, "1"},
    {"Black_Hole_Detection", Win9xFamily, HKEY_LOCAL_MACHINE, MstcpKey, "PMTUBlackHoleDetect", REG_SZ, BlackHole, nullptr},
    {"Max_Dup_Acks", Win9xFamily, HKEY_LOCAL_MACHINE, MstcpParametersKey, "MaxDupAcks", REG_DWORD, DupAcks, nullptr},
    {"Fast_retransmission_and_recovery_support_value", Win9xFamily, HKEY_LOCAL_MACHINE, MstcpKey, "Tcp1323Opts", REG_DWORD, Fixed, "1"},
    {"Selective_ACKs", Win9xFamily, HKEY_LOCAL_MACHINE, MstcpKey, "SackOpt", REG_SZ, Fixed, "1"},
    {"Maximum_connections", BothFamilies, HKEY_CURRENT_USER, InternetSettingsKey, "MaxConnectionsPerServer", REG_DWORD, Fixed, "6"},
    {"Maximum_1_0_connections", BothFamilies, HKEY_CURRENT_USER, InternetSettingsKey, "MaxConnectionsPer1_0Server", REG_DWORD, Fixed, "6"},
};
// clang-format on

// The receive window now in use, read without creating anything.
int previousRwin() {
    // On Windows 95 the value is read as a string and converted with atoi, so text that is not a
    // number gives 0.
    if (IsWin95()) {
        RegStringValue value(HKEY_LOCAL_MACHINE, MstcpKey, "DefaultRcvWindow", "0");
        value.noWriteBack = true;
        return std::atoi(value.value.c_str());
    }
    // On systems outside the Win9x family this reads TcpWindowSize under the Tcpip parameters; on
    // the other Win9x systems it reads DefaultRcvWindow under MSTCP as a DWORD.
    bool nt = !IsWin9x();
    RegDwordValue value(HKEY_LOCAL_MACHINE, nt ? TcpipKey : MstcpKey,
                        nt ? "TcpWindowSize" : "DefaultRcvWindow", 0);
    value.noWriteBack = true;
    return static_cast<int>(value.value);
}

// Asks the vendor's service; -1 when a connection test failed (nothing asked).
int requestRwin(const InternetSettingsInputs &inputs) {
    // Nothing is asked when a connection test failed, and the -1 makes analyzeInternetSettings
    // drop the receive-window rows.
    if (inputs.connectionFailed)
        return -1;
    const char *os = OsCodeName();
    // The window now in use is sent as prevRWIN and is also logged.
    int previous = previousRwin();
    std::string url = rwinRequestUrl(inputs, os, previous, GetComputerId().c_str());
    const ConnectionRow &connection = connectionRow(inputs.connectionType);
    const SpeedClass &speed = speedClass(inputs.maxRateChoice);
    LogWrite("--- Request RWIN value from server ---\n");
    LogWrite("Request URL = %s\n", url.c_str());
    // A connection type outside 1 to 3 has no text key and is logged as "?".
    LogWrite("Connection type(conntype): %s(%s)\n",
             connection.textKey ? GetText("wizIntro", connection.textKey) : "?",
             connection.lanSpeed);
    LogWrite("Download rate speed = %s(lbspeed=%d, ubspeed=%d)\n",
             GetText("wizIntro", speed.textKey), speed.lbspeed, speed.ubspeed);
    LogWrite("Download tested speed(download) = %d kbps\n", inputs.downloadKbps);
    LogWrite("Ping timeout(ping) = %d ms\n", inputs.pingMs);
    LogWrite("OS(os) = %s\n", os);
    LogWrite("Previous RWIN value(prev) = %d\n", previous);
    // One byte more than the 1024 passed to GetUrl.
    char reply[1024 + 1];
    int rwin = 0;
    // A failed fetch leaves rwin at 0; that value, like a reply read as 0 or less, drops the
    // receive-window rows.
    if (GetUrl(url.c_str(), reply, 1024)) {
        rwin = replyLeadingNumber(reply);
        LogWrite("New RWIN value calculated on server: %d\n", rwin);
    } else {
        LogWrite("Downloading RWIN value from server FAILED\n");
    }
    LogWrite("--- finished requesting RWIN value ---\n");
    return rwin;
}

// Whether the cache size is one to be corrected: readable as four bytes and
// far from a sensible size.
bool cacheLimitOutOfRange() {
    // A missing key, or a value that cannot be read into four bytes, counts as in range, so no
    // cache change is proposed.
    RegKey key;
    if (key.open(HKEY_CURRENT_USER, CacheKey, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return false;
    DWORD limit = 0;
    DWORD size = sizeof limit;
    bool read = RegQueryValueExA(key, "CacheLimit", nullptr, nullptr,
                                 reinterpret_cast<BYTE *>(&limit), &size) == ERROR_SUCCESS;
    // A limit of 8000 or 200000 is proposed for correction to the recommended 81920. Since 81920
    // lies inside 11000 to 100000, a corrected cache is not proposed again.
    return read && (limit > 100000 || limit < 11000);
}

} // namespace

// The connection type gives LanSpeed and the rate choice gives the bounds. Type 1 with choice 2,
// for instance, yields "?LanSpeed=dialup&lbspeed=1000&ubspeed=3000&download=..." after the service
// URL.
std::string rwinRequestUrl(const InternetSettingsInputs &inputs, const char *osCodeName,
                           int previousRwin, const char *computerId) {
    const SpeedClass &speed = speedClass(inputs.maxRateChoice);
    std::string service = VendorUrl("/utilities/rwin.asp");
    // Beyond the service URL, the OS name and the computer id, the 512 extra bytes hold the fixed
    // parameter names, the LanSpeed word and the six numbers of at most 11 characters each.
    std::vector<char> url(service.size() + 512 + std::strlen(osCodeName) + std::strlen(computerId));
    std::snprintf(url.data(), url.size(),
                  "%s?LanSpeed=%s&lbspeed=%d&ubspeed=%d&download=%d&upload=%d&ping=%d&os=%s"
                  "&prevRWIN=%d&ComputerId=%s",
                  service.c_str(), connectionRow(inputs.connectionType).lanSpeed, speed.lbspeed,
                  speed.ubspeed, inputs.downloadKbps, inputs.uploadKbps, inputs.pingMs, osCodeName,
                  previousRwin, computerId);
    // snprintf always writes a terminator within the buffer, so data() holds a complete string.
    return url.data();
}

void analyzeInternetSettings(const InternetSettingsInputs &inputs,
                             std::vector<RegistryCommand> &commands,
                             std::vector<RegistryCommand> &restore) {
    // A type of 0 or less proposes nothing, and both lists are left as passed.
    if (inputs.connectionType <= 0)
        return;
    const ConnectionRow &connection = connectionRow(inputs.connectionType);
    // Decided once and used by the Max_Dup_Acks row of whichever family is kept.
    const char *dupAcks = IsWinNT() ? "2" : "3";
    // Asked once per analysis, before the loop; rwinText holds the result as text for the Rwin
    // rows, which are dropped when it is 0 or less.
    int rwin = requestRwin(inputs);
    char rwinText[16];
    std::snprintf(rwinText, sizeof rwinText, "%d", rwin);
    bool nt = IsWinNT();

    // Only the records this call adds are logged at the end.
    size_t first = commands.size();
    for (const SettingRow &row : Settings) {
        // On NT this keeps 14 of the 23 rows (12 NT rows and 2 shared ones); elsewhere it keeps 11
        // (9 Win9x rows and the 2 shared ones).
        if ((row.family == NtFamily && !nt) || (row.family == Win9xFamily && nt))
            continue;
        const char *recommended = row.fixed;
        switch (row.recommended) {
        case Fixed:
            break;
        // Both Win9x MTU rows and the NT interfaces row take the connection type's MTU, which is
        // empty for a type above 3.
        case Mtu:
            recommended = connection.mtu;
            break;
        case Rwin:
            recommended = rwinText;
            break;
        case BlackHole:
            recommended = connection.blackHole;
            break;
        case DupAcks:
            recommended = dupAcks;
            break;
        }
        // Checked after the switch: a receive-window row is skipped when the service was not asked
        // (-1) or gave nothing usable (0 or less).
        if (row.recommended == Rwin && rwin <= 0)
            continue;
        // The cache row is proposed only when the current limit is readable and outside 11000 to
        // 100000.
        if (std::string(row.valueName) == "CacheLimit" && !cacheLimitOutOfRange())
            continue;
        RegistryCommand change, undo, display;
        // prepareSettingChange builds the change and its undo record from the hive number, type,
        // path, name and recommended text. When it returns false neither list grows, so each undo
        // record keeps the index of its change.
        if (!prepareSettingChange(HiveNumber(row.hive), row.type, row.keyPath, row.valueName,
                                  recommended, change, undo, display))
            continue;
        // Only the change gets the localized label; the undo record goes to the restore list
        // exactly as prepared.
        setField(change.label, GetText("TcpIP", row.labelKey));
        commands.push_back(change);
        restore.push_back(undo);
    }
    for (size_t i = first; i < commands.size(); ++i) {
        const RegistryCommand &c = commands[i];
        LogWrite("~ INet RegKey Cmd %d, %p\\%s %s='%s'\n", static_cast<int>(c.command),
                 HiveForLog(c.hive), c.keyPath, c.valueName, c.data);
    }
}

void analyzeInternetSettings() {
    // A cancelled analysis stops before this step; the driver checks again
    // after it.
    if (CancelRequested)
        return;
    // The inner overload receives these values as arguments, so it reads no findings or wizard
    // globals of its own.
    InternetSettingsInputs inputs;
    inputs.connectionType = Findings.ConnectionType;
    inputs.maxRateChoice = MaxRateChoice;
    inputs.downloadKbps = Findings.downloadKbps;
    inputs.uploadKbps = Findings.uploadKbps;
    inputs.pingMs = Findings.pingMs;
    inputs.connectionFailed = ConnectionFailed;
    // Undo record i belongs to change i: both lists start afresh.
    Findings.InternetCommands.clear();
    CurrentRollback.internetRestore.clear();
    // When the connection type is 0 or less both lists stay empty, and the Internet page then
    // disables its box and shows the no-problems text.
    analyzeInternetSettings(inputs, Findings.InternetCommands, CurrentRollback.internetRestore);
}
