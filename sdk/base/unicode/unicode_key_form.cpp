#include "base/unicode/unicode_key_form.h"

#include <new>

#include "base/err/vral_err.h"
#include "base/unicode/vral_unicode.h"

namespace vral::unicode {

namespace {

// The upper-casing, its want of memory thrown: a text without a key form
// and one whose key form could not be made are not alike.
int upper(const char *name, char *out, int cb)
{
    const int len = VRALUnicodeUTF8StrUpper(name, out, cb);
    if (len < 0 && VRALErrGet() == ERR_OUT_OF_MEMORY)
        throw std::bad_alloc();
    return len;
}

}  // namespace

std::string keyForm(const char *name)
{
    std::string out;
    if (name == nullptr || name[0] == '\0')
        return out;
    char small[256];
    int len = upper(name, small, sizeof small);
    if (len <= 0)
        return out;
    if (len < static_cast<int>(sizeof small))
        return out.assign(small, static_cast<size_t>(len));
    out.resize(static_cast<size_t>(len) + 1);
    len = upper(name, out.data(), static_cast<int>(out.size()));
    out.resize(len > 0 && len < static_cast<int>(out.size()) ? static_cast<size_t>(len) : 0);
    return out;
}

std::string matchKey(const char *name)
{
    std::string k = keyForm(name);
    if (k.empty() && name != nullptr)
        k.append(1, '\0').append(name);
    return k;
}

bool sameKey(const char *a, const char *b)
{
    return a != nullptr && b != nullptr && matchKey(a) == matchKey(b);
}

}  // namespace vral::unicode
