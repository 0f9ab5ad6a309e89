/*
 * Reads the third colon-separated field as the id and keeps the text after the third colon, then
 * keys the first field. The result is 0 for comments or lines with fewer than three colons, and -1
 * for a bad id or when memory runs out.
 */
#include <cstdlib>

#include "base/err/err_log.h"
#include "base/err/vral_err.h"
#include "services/accounts/accounts.h"

namespace vexaaccounts {

int idLine(const LineReader &in, char *line, char *NAME, int cb, IdLine *out)
{
    if (line[0] == '#')
        return 0;
    char *c1 = strchr(line, ':');
    char *c2 = c1 != nullptr ? strchr(c1 + 1, ':') : nullptr;
    char *c3 = c2 != nullptr ? strchr(c2 + 1, ':') : nullptr;
    if (c3 == nullptr)
        return 0;
    out->id = atoi(c2 + 1);
    out->rest = c3 + 1;
    // An id of 0 is accepted only when the field really starts with '0', not when atoi found no
    // digits.
    if (out->id == 0 && c2[1] != '0') {
        VRAL_LOG_AS(kLogLine, "%s line %d: bad id", in.path(), in.lineNo());
        VRAL_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    *c1 = '\0';
    out->len = buildKey(line, NAME, cb);
    *c1 = ':';
    if (out->len == -2)
        return -1;
    return out->len < 0 ? badName(in) : 1;
}

}  // namespace vexaaccounts
