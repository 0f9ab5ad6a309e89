/*
 * Checks shell quoting two ways: each awkward word, once quoted and passed to /bin/sh through
 * printf, must come back byte for byte; the buffer form must return the quoted length, or -1 with
 * an empty string when the result does not fit or an argument is null.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/string/vral_string.h"
#include "test_tmp.h"

namespace {

// What /bin/sh makes of `printf %s <quoted word>`.
std::string throughShell(const std::string &word)
{
    const std::string cmd = "printf %s " + VRALStrShellQuoteString(word);
    std::string out;
    if (vexatest::runCaptured(cmd, out) != 0)
        return "<shell failed>";
    return out;
}

}  // namespace

TEST(ShellQuote, EveryWordReachesTheCommandUnchanged)
{
    const char *words[] = {
        "plain", "", "with blank", "it's", "''", "a;rm -rf /x", "$(touch /x)", "`id`",
        "$HOME", "back\\slash", "new\nline", "*?[a]", "&|<>", "-n", "\"dq\"",
    };
    for (const char *w : words)
        EXPECT_EQ(throughShell(w), w) << w;
}

TEST(ShellQuote, BufferFormFitsOrRefuses)
{
    char buf[16];
    EXPECT_EQ(VRALStrShellQuote("it's", buf, sizeof buf), 9);
    EXPECT_STREQ(buf, "'it'\\''s'");
    char small[5];
    // The quoted 'ab' needs four characters plus its NUL, so a capacity of 4 is refused and 5 is
    // enough.
    EXPECT_EQ(VRALStrShellQuote("ab", small, 4), -1);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(VRALStrShellQuote("ab", small, 5), 4);
    EXPECT_EQ(VRALStrShellQuote(nullptr, small, sizeof small), -1);
    EXPECT_EQ(VRALStrShellQuote("x", nullptr, 8), -1);
}
