/*
 * Records each key with its line's name, the text before the first colon. When a second name maps
 * to a key already seen, it logs both names and fails with ERR_BAD_FORMAT; an allocation failure
 * gives ERR_OUT_OF_MEMORY.
 */
#include <new>

#include "base/err/err_log.h"
#include "base/err/vral_err.h"
#include "services/accounts/accounts.h"

namespace vexaaccounts {

int KeyForms::add(const LineReader &in, const char *NAME, int len, const char *line)
{
    const size_t cbName = strcspn(line, ":");
    try {
        const auto [it, isNew] = seen_.try_emplace(std::string(NAME, static_cast<size_t>(len)), line, cbName);
        if (isNew)
            return 0;
        VRAL_LOG_AS(kLogKeyForms, "%s line %d: %s %.*s has the key of %s %s", in.path(), in.lineNo(), what_,
                     static_cast<int>(cbName), line, what_, it->second.c_str());
        VRAL_ERR_SET(ERR_BAD_FORMAT);
    } catch (const std::bad_alloc &) {
        VRAL_ERR_SET(ERR_OUT_OF_MEMORY);
    }
    return -1;
}

}  // namespace vexaaccounts
