#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/unicode/vral_unicode.h"
#include "services/user/user_internal.h"

namespace vexauser {

namespace {

// keyForm, telling whether the upper-casing itself failed (its code
// recorded) rather than the name having no form that fits.
int keyFormOf(const char *name, char *out, int cb, bool *upperFailed)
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

}  // namespace

int keyForm(const char *name, char *out, int cb)
{
    bool upperFailed;
    return keyFormOf(name, out, cb, &upperFailed);
}

int buildKey(const char *name, char *out, int cb)
{
    bool upperFailed;
    const int len = keyFormOf(name, out, cb, &upperFailed);
    return len < 0 && upperFailed && VRALErrGet() == ERR_OUT_OF_MEMORY ? -2 : len;
}

int lookupKey(const char *name, char *out, int cb, int notFound)
{
    bool upperFailed;
    const int len = keyFormOf(name, out, cb, &upperFailed);
    if (len < 0 && !(upperFailed && VRALErrGet() == ERR_OUT_OF_MEMORY))
        VRAL_ERR_SET(notFound);
    return len;
}

int KeyForms::add(const LineReader &in, const char *NAME, int len, const char *line)
{
    const size_t cbName = strcspn(line, ":");
    try {
        const auto [it, isNew] = seen_.try_emplace(std::string(NAME, static_cast<size_t>(len)), line, cbName);
        if (isNew)
            return 0;
        VRAL_LOG_ERR("%s line %d: %s %.*s has the key of %s %s", in.path(), in.lineNo(), what_,
                     static_cast<int>(cbName), line, what_, it->second.c_str());
        VRAL_ERR_SET(ERR_BAD_FORMAT);
    } catch (const std::bad_alloc &) {
        VRAL_ERR_SET(ERR_OUT_OF_MEMORY);
    }
    return -1;
}

UidKey uidKey(int uid)
{
    UidKey k{};
    snprintf(k.text, sizeof k.text, "%06d", uid);
    return k;
}

int getLine(VEXABDB *h, const void *key, int klen, char **ppBuf, int *pcb)
{
    if (VEXABDbGet(h, key, klen, ppBuf, pcb) != 0)
        return -1;
    if (*pcb <= 0 || (*ppBuf)[*pcb - 1] != '\0') {
        VRAL_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    return 0;
}

}  // namespace vexauser
