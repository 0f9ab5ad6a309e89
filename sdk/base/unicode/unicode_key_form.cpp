#include "base/unicode/unicode_key_form.h"

#include "base/unicode/vral_unicode.h"

namespace vral::unicode {

std::string keyForm(const char *name)
{
    std::string out;
    if (name == nullptr || name[0] == '\0')
        return out;
    char small[256];
    int len = VRALUnicodeUTF8StrUpper(name, small, sizeof small);
    if (len <= 0)
        return out;
    if (len < static_cast<int>(sizeof small))
        return out.assign(small, static_cast<size_t>(len));
    out.resize(static_cast<size_t>(len) + 1);
    len = VRALUnicodeUTF8StrUpper(name, out.data(), static_cast<int>(out.size()));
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
