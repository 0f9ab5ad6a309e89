// Pieces shared by the crontab schedule files.
#ifndef VEXA_CRONTAB_INTERNAL_H
#define VEXA_CRONTAB_INTERNAL_H

#include <syslog.h>

#include <cstring>
#include <string>
#include <string_view>

#include "base/err/err_log.h"
#include "services/crontab/crontab_job_line.h"
#include "services/crontab/vexa_crontab.h"

// Each file names its operation in kOp, which its lines carry
// (VRAL_LOG_CALL(kOp, ...)).
namespace vexacron {

inline constexpr char kCrontab[] = "/etc/crontab";

// A job is named by a non-empty command on one line: an empty one matches
// every line that is not a comment, and lines are matched with their line
// break, so "t\n" would name the first job ending in "t".
inline bool CommandUsable(const char *szCmd)
{
    return szCmd != nullptr && szCmd[0] != '\0' && strpbrk(szCmd, "\r\n") == nullptr;
}

// cron ends a command at an unescaped "%" and feeds the rest to its input:
// a "%" of the command is written "\%".
std::string CronEscape(const char *szCmd);

// The command text as cron runs it: "\%" back to "%".
std::string CronUnescape(const std::string &text);

// The line of a job: its number in the file (from 0) and its text with
// its newline.
struct JobLine {
    long index = -1;
    std::string text;
};

// The first line that cron takes for a job and that holds the command as
// written (escaped) or, failing that, in an older unescaped
// form.  1 found, 0 none (ERR_NOT_FOUND), -1 (recorded).
int FindJobLine(const char *szCmd, JobLine *pLine);

}  // namespace vexacron

#endif
