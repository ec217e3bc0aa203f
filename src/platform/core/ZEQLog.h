#pragma once

#include <functional>
#include <string>

struct ZEQError;

// Writes one log line (to standard error, or to the sink a test installed).
void ZEQLog(const std::string& line);

// A line about what a stand-in did in the platform's place (a vibration, the idle timer): only a
// sink that a test installed receives it; a player's terminal does not show it.
void ZEQLogDebug(const std::string& line);

// printf-style convenience; "%@" is not understood here: format objects with description() first.
void ZEQLogf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The two error forms: "<function>:<line> - Error: <error>" and "<function> - Error: <error>".
void ZEQLogError(const std::string& function, int line, const std::string& what);
void ZEQLogError(const std::string& function, const std::string& what);
void ZEQLogError(const std::string& function, int line, const ZEQError& error);
void ZEQLogError(const std::string& function, const ZEQError& error);

// "void ZEQDeck::load(int) const" -> "ZEQDeck::load"
std::string ZEQShortFunctionName(const char* prettyFunction);

// Replaces where log lines go; an empty function restores standard error. Returns the previous sink.
using ZEQLogSink = std::function<void(const std::string&)>;
ZEQLogSink ZEQSetLogSink(ZEQLogSink sink);

#define ZEQ_FUNCTION_NAME ZEQShortFunctionName(__PRETTY_FUNCTION__)
#define ZEQ_LOG_ERROR(what) ZEQLogError(ZEQ_FUNCTION_NAME, __LINE__, (what))
#define ZEQ_LOG_ERROR_NO_LINE(what) ZEQLogError(ZEQ_FUNCTION_NAME, (what))
