/*
 * Scans lines whose first '#' starts the header and parses the decimal after it. The last match
 * wins, but a value followed by '$' stops the scan; the result is -1 when nothing matches.
 */
#include <cstdlib>

#include "services/accounts/accounts.h"

namespace vexaaccounts {

long headerId(LineReader &in, const char *header)
{
    const size_t cbHeader = strlen(header);
    long value = -1;
    while (const char *line = in.next()) {
        const char *p = strchr(line, '#');
        if (p == nullptr || strncmp(p, header, cbHeader) != 0)
            continue;
        char *end = nullptr;
        value = strtol(p + cbHeader, &end, 10);
        if (*end == '$')
            break;
    }
    return value;
}

}  // namespace vexaaccounts
