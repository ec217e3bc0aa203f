/*
 * Sends log lines to an installed sink or, for ordinary lines, to standard error when there is
 * none. The formatting and error helpers end in ZEQLog, which fetches the sink through
 * installedSink. One mutex guards the sink variable, while the sink itself is called without it.
 */
#include "ZEQLog.h"

#include "ZEQError.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

// Never destroyed: the last lines of a quitting process may come from other threads.
std::mutex& sinkMutex()
{
    static auto* mutex = new std::mutex();
    return *mutex;
}

ZEQLogSink& currentSink()
{
    static auto* sink = new ZEQLogSink();
    return *sink;
}

ZEQLogSink installedSink()
{
    // Returning a copy lets the sink log or replace itself without deadlock. A thread that already
    // holds a copy may still call the old sink after a replacement.
    std::lock_guard lock(sinkMutex());
    return currentSink();
}

} // namespace

void ZEQLog(const std::string& line)
{
    ZEQLogSink sink = installedSink();
    if (sink) {
        sink(line);
        return;
    }
    std::fprintf(stderr, "Brovix: %s\n", line.c_str());
}

void ZEQLogDebug(const std::string& line)
{
    ZEQLogSink sink = installedSink();
    if (sink)
        sink(line);
}

void ZEQLogf(const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    // Longer output is cut to 2047 characters plus the terminator.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    ZEQLog(buffer);
}

void ZEQLogError(const std::string& function, int line, const std::string& what)
{
    ZEQLog(function + ":" + std::to_string(line) + " - Error: " + what);
}

void ZEQLogError(const std::string& function, const std::string& what)
{
    ZEQLog(function + " - Error: " + what);
}

void ZEQLogError(const std::string& function, int line, const ZEQError& error)
{
    ZEQLogError(function, line, error.description());
}

void ZEQLogError(const std::string& function, const ZEQError& error)
{
    ZEQLogError(function, error.description());
}

std::string ZEQShortFunctionName(const char* prettyFunction)
{
    std::string name(prettyFunction);
    // Cut the parameter list (the first '(' at template depth 0) and the return type before it.
    int depth = 0;
    std::size_t open = std::string::npos;
    // Brackets inside template arguments don't count. In "Foo::operator()(int)" the first bracket
    // is skipped and the second ends the name.
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (c == '(' && depth == 0) {
            // "operator()" is a name, not a parameter list.
            if (i >= 8 && name.compare(i - 8, 8, "operator") == 0)
                continue;
            open = i;
            break;
        }
    }
    if (open != std::string::npos)
        name.erase(open);
    depth = 0;
    // Scanning backwards finds the space before the qualified name. "void Foo<A, B>::bar" becomes
    // "Foo<A, B>::bar", because the space after the comma lies at depth 1.
    for (std::size_t i = name.size(); i-- > 0;) {
        char c = name[i];
        if (c == '>')
            ++depth;
        else if (c == '<')
            --depth;
        else if (c == ' ' && depth == 0) {
            name.erase(0, i + 1);
            break;
        }
    }
    return name;
}

ZEQLogSink ZEQSetLogSink(ZEQLogSink sink)
{
    std::lock_guard lock(sinkMutex());
    // A moved-from function has an unspecified state, so the new sink must be assigned before the
    // lock is released.
    ZEQLogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}
