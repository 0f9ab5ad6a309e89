// A crontab line as cron tells jobs from the rest (crontab(5)).
#include <string_view>

#include "services/crontab/crontab_job_line.h"

namespace vexacron {

namespace {
constexpr std::string_view kBlanks = " \t";
}

bool IsCommentLine(std::string_view line)
{
    const size_t b = line.find_first_not_of(kBlanks);
    return b != std::string_view::npos && line[b] == '#';
}

bool IsJobLine(std::string_view line)
{
    const size_t b = line.find_first_not_of(kBlanks);
    if (b == std::string_view::npos || IsCommentLine(line))
        return false;
    // cron takes a line for a setting first: a name, blanks, "=".
    const size_t nameEnd = line.find_first_of(" \t=", b);
    if (nameEnd == std::string_view::npos)
        return true;
    const size_t next = line.find_first_not_of(kBlanks, nameEnd);
    return next == std::string_view::npos || line[next] != '=';
}

}  // namespace vexacron
