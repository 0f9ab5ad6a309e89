// How cron tells a crontab line's kind (crontab(5)), offered to the
// updater so that everything that finds or drops a job goes by one rule.
#ifndef VEXA_CRONTAB_JOB_LINE_H
#define VEXA_CRONTAB_JOB_LINE_H

#include <string_view>

namespace vexacron {

// A comment: its first character other than a blank or tab is "#".  line
// is without its newline.
bool IsCommentLine(std::string_view line);

// False for what cron does not read as a job: a blank line, a comment and
// an environment setting ("NAME=value", blanks around "=" allowed).  line
// is without its newline.  Every search for a job goes by this.
bool IsJobLine(std::string_view line);

}  // namespace vexacron

#endif
