/*
 * Adds "admin" to the member list of the group file's smmsp line unless "admin" already appears
 * anywhere in that line, even inside another member's name. The line is read by its "smmsp:"
 * prefix, its fourth colon-separated field is rebuilt by withAdmin, and the line is written back
 * under the same prefix. Each failure is logged and leaves the file untouched.
 */
#include <syslog.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/err/vral_err.h"
#include "base/file/vral_file.h"
#include "updt_log.h"
#include "updt_preflash.h"

namespace {

constexpr const char *kGroup = "/etc/group";
constexpr const char *kKey = "smmsp:";
constexpr const char *kStep = "CheckAndUpdateSmmspGroup";
constexpr size_t kLineSize = 1024;

// The members with "admin" among them: before a last "nobody", else at
// the end.  Every member stays whole.
std::string withAdmin(std::string_view members)
{
    // An empty list gets "admin" alone, with no comma.
    if (members.empty())
        return "admin";
    const size_t lastComma = members.rfind(',');
    // Example: "a,nobody" gives lastComma 1 and last "nobody", so before is "a," and the result is
    // "a,admin,nobody"; a lone "nobody" has no comma, so before is "" and the result is
    // "admin,nobody".
    const std::string_view last = lastComma == std::string_view::npos ? members : members.substr(lastComma + 1);
    if (last != "nobody")
        return std::string(members) + ",admin";
    const std::string_view before = lastComma == std::string_view::npos ? "" : members.substr(0, lastComma + 1);
    return std::string(before) + "admin,nobody";
}

}  // namespace

void CheckAndUpdateSmmspGroup(void)
{
    char line[kLineSize] = {};
    // Any result below 1, including 0, is treated as a failure, so nothing is written.
    if (VRALFileGetLine(kGroup, kKey, line, sizeof line, OP_MATCH_BEGIN) < 1) {
        UPDT_LOG_STEP(LOG_ERR, kStep, "VRALFileGetLine() failed! file=[%s] key=[%s] errno=[0x%04X]", kGroup, kKey,
                      VRALErrGet());
        return;
    }
    const std::string_view text(line);
    if (text.find("admin") != std::string_view::npos)
        return;
    // name:password:gid:members
    size_t colon = 0;
    // Finds the third colon: the first search starts at 0, and each later one starts one past the
    // previous colon. Example: in "smmsp:x:25:" it stops at index 10, so the members are empty.
    for (int i = 0; i < 3 && colon != std::string_view::npos; ++i)
        colon = text.find(':', i == 0 ? 0 : colon + 1);
    if (colon == std::string_view::npos) {
        UPDT_LOG_STEP(LOG_ERR, kStep, "%s line without members field", kGroup);
        return;
    }
    std::string changed;
    try {
        changed = std::string(text.substr(0, colon + 1)) + withAdmin(text.substr(colon + 1));
    } catch (...) {
        UPDT_LOG_STEP(LOG_ERR, kStep, "out of memory");
        return;
    }
    // A line of kLineSize bytes or more leaves no room for its terminator in a buffer of the size
    // the read used.
    if (changed.size() >= kLineSize) {
        UPDT_LOG_STEP(LOG_ERR, kStep, "%s line too long to add admin, left as it is", kGroup);
        return;
    }
    if (VRALFileSetLine(kGroup, kKey, changed.c_str(), OP_MATCH_BEGIN) < 0)
        UPDT_LOG_STEP(LOG_ERR, kStep, "VRALFileSetLine() write %s failed! key=[%s] errno=[0x%04X]", kGroup, kKey,
                      VRALErrGet());
}
