#include "base/unicode/vral_unicode.h"
#include "services/accounts/accounts.h"

namespace vexaaccounts {

int keyForm(const char *name, char *out, int cb, bool *upperFailed)
{
    *upperFailed = false;
    if (cb > 0)
        out[0] = '\0';
    if (name == nullptr || name[0] == '\0' || cb <= 0)
        return -1;
    // The upper-caser gives the full length also when it did not fit; the
    // empty text it then leaves behind is never used as a key.
    const int len = VRALUnicodeUTF8StrUpper(name, out, cb);
    *upperFailed = len < 0;
    if (len <= 0 || len >= cb) {
        out[0] = '\0';
        return -1;
    }
    return len;
}

int keyForm(const char *name, char *out, int cb)
{
    bool upperFailed;
    return keyForm(name, out, cb, &upperFailed);
}

}  // namespace vexaaccounts
