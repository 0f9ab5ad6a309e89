// The functions a C header declares, read from its text: what the sweep
// lists and the naming check compare the source tree against.
#ifndef VEXA_TEST_HEADER_DECLS_H
#define VEXA_TEST_HEADER_DECLS_H

#include <set>
#include <string>

namespace vexatest {

// Comments and preprocessor lines dropped, the name before the first
// parenthesis of each declaration that is no typedef.
std::set<std::string> declaredIn(const std::string &headerPath);

// Whether the source text defines the function (a body, not a declaration).
bool defines(const std::string &sourceText, const std::string &function);

}  // namespace vexatest

#endif
