/*
 * Returns 1 for a non-empty name of at most maxChars UTF-8 characters drawn from ASCII letters,
 * digits, '.', '-', '_', space and any non-ASCII byte. The name must not start with '-' or a
 * space, nor end with a space; anything else gives 0.
 */
#include "base/unicode/vral_unicode.h"
#include "services/accounts/accounts.h"

namespace vexaaccounts {

int nameRuleOk(const char *name, int maxChars)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    if (VRALUnicodeUTF8StrCountChar(name) > maxChars)
        return 0;
    const size_t len = strlen(name);
    if (name[0] == '-' || name[0] == ' ' || name[len - 1] == ' ')
        return 0;
    for (size_t i = 0; i < len; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_' || c == ' ' || c >= 0x80;
        if (!ok)
            return 0;
    }
    return 1;
}

}  // namespace vexaaccounts
