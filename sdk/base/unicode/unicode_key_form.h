// Names of accounts compared as the caches key them: by the bytes of their
// upper-cased form, never by a collation, which takes names that differ in
// ignorable characters (U+00AD, U+200B, U+034F...) for one name.
#ifndef VRAL_UNICODE_KEY_FORM_H
#define VRAL_UNICODE_KEY_FORM_H

#include <string>

namespace vral::unicode {

// The upper-cased bytes of name; empty when it has none (empty, not UTF-8,
// refused by the upper-casing).  Throws std::bad_alloc, also when the
// upper-casing ran out of memory.
std::string keyForm(const char *name);

// What names of one account share: the key form, or, for a name without
// one, a NUL and its own bytes (equal to no key form).  Throws
// std::bad_alloc.
std::string matchKey(const char *name);

// Whether a and b name one account: equal key forms, or, for a name
// without one, equal bytes.  Throws std::bad_alloc.
bool sameKey(const char *a, const char *b);

}  // namespace vral::unicode

#endif
