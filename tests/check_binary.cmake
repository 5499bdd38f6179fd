# Checks vantrel.exe as Windows 95 would see it: a 32-bit GUI program marked
# for Windows 4.0 that imports nothing but system DLLs.
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cannot read ${EXE}")
endif()

foreach(expected
        "file format pei-i386"
        "Subsystem\t\t00000002\t(Windows GUI)"
        "MajorOSystemVersion\t4"
        "MinorOSystemVersion\t0"
        "MajorSubsystemVersion\t4"
        "MinorSubsystemVersion\t0")
    string(FIND "${headers}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "vantrel.exe header lacks: ${expected}")
    endif()
endforeach()

# The DLLs every supported Windows carries.
set(system_dlls
    kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll shlwapi.dll comctl32.dll
    comdlg32.dll ole32.dll oleaut32.dll version.dll wininet.dll wsock32.dll icmp.dll
    msvcrt.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
    message(FATAL_ERROR "no import table found")
endif()
foreach(line ${imports})
    string(REPLACE "DLL Name: " "" dll "${line}")
    string(TOLOWER "${dll}" dll)
    list(FIND system_dlls "${dll}" known)
    if(known EQUAL -1)
        message(FATAL_ERROR "vantrel.exe imports ${dll}, which is not a system DLL")
    endif()
    message(STATUS "imports ${dll}")
endforeach()

# Functions the oldest supported Windows lack: the program must look them up
# at run time (src/wizard/legacy_imports.cpp does it for the runtime libraries).
set(too_new_functions
    GetTickCount64 AddVectoredExceptionHandler RemoveVectoredExceptionHandler
    TryEnterCriticalSection GetHandleInformation IsDebuggerPresent SetProcessAffinityMask
    InitCommonControlsEx GlobalMemoryStatusEx GetFileSizeEx SetFilePointerEx
    GetLongPathNameA RegDeleteTreeA RegDeleteKeyExA Wow64DisableWow64FsRedirection
    IsWow64Process GetNativeSystemInfo)
foreach(function ${too_new_functions})
    if(headers MATCHES "[ \t]${function}\n")
        message(FATAL_ERROR "vantrel.exe imports ${function}, which older Windows lack")
    endif()
endforeach()
