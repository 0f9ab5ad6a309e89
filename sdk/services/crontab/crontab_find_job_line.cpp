// A job's crontab line found by its command, and the "%" escaping that
// keeps cron from splitting the command.
#include <string_view>

#include "base/err/vral_err.h"
#include "base/file/file_engine.h"
#include "services/crontab/crontab_internal.h"

namespace vexacron {

// Puts a backslash before each "%", so "a%b" becomes "a\%b"; every other character, a backslash
// too, passes unchanged.
std::string CronEscape(const char *szCmd)
{
    std::string text;
    for (const char *p = szCmd; *p != '\0'; ++p) {
        if (*p == '%')
            text += '\\';
        text += *p;
    }
    return text;
}

std::string CronUnescape(const std::string &text)
{
    std::string cmd;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a backslash followed by "%" is dropped: "a\%b" gives "a%b", while a final "\" or
        // "\x" stays.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '%')
            continue;
        cmd += text[i];
    }
    return cmd;
}

int FindJobLine(const char *szCmd, JobLine *pLine)
{
    const std::string escaped = CronEscape(szCmd);
    JobLine older;
    long n = 0;
    bool found = false;
    const int rc = vralfile::ScanLines(kCrontab, [&](vralfile::LineReader &reader) {
        // Every line is counted, comments and settings too, so the index is the line's place in
        // the file.
        const long at = n++;
        std::string_view line = reader.Line();
        if (reader.EndsWithNewline())
            line.remove_suffix(1);
        if (!IsJobLine(line))
            return true;
        // The first escaped match ends the scan at once.
        if (line.find(escaped) != std::string_view::npos) {
            *pLine = JobLine{at, std::string(reader.Line())};
            found = true;
            return false;
        }
        // A line written before "%" was escaped.
        if (older.index < 0 && escaped != szCmd && line.find(szCmd) != std::string_view::npos)
            older = JobLine{at, std::string(reader.Line())};
        return true;
    });
    if (rc < 0)
        return -1;
    // An escaped match found later still wins over an earlier unescaped one.
    if (!found && older.index >= 0) {
        *pLine = older;
        found = true;
    }
    if (!found) {
        VRAL_ERR_SET(ERR_NOT_FOUND);
        return 0;
    }
    return 1;
}

}  // namespace vexacron
