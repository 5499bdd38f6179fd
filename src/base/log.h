// The log file "vantrel_log.txt" beside the executable: the program's only
// diagnostic channel. Every line carries its own tag and line end.
#pragma once

#include <cstdio>

// The open log, or null when it could not be created (then nothing is logged).
extern FILE *LogStream;

// Runs grow the same file until it is larger than this; the next start then
// discards it.
const long long MaxLogSize = 2097152;

// Opens ModuleDirectory + "vantrel_log.txt" and writes the run's header.
void LogOpen();
// printf-style; one call on the stream, so lines of threads never interleave.
void LogWrite(const char *format, ...) __attribute__((format(gnu_printf, 1, 2)));
void LogWriteText(const char *text);
void LogFlush();
// Writes the closing banner and closes the stream, after waiting up to a
// second for log calls under way on other threads; later calls write nothing.
void LogClose();
// The same at the end of a process in which a thread was terminated: the
// banner only when no log call was under way, and the stream flushed, not
// closed.
void LogCloseAfterTerminatedThread();
