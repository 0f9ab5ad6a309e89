// The key form of a text whose upper-casing runs out of memory is no key
// form at all: std::bad_alloc, never "" or the text's own bytes, which
// would make one name of two spellings into two names.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "base/err/vral_err.h"
#include "base/unicode/unicode_key_form.h"

namespace {

std::string repeated(const char *unit, size_t n)
{
    std::string s;
    s.reserve(n * strlen(unit));
    for (size_t i = 0; i < n; ++i)
        s += unit;
    return s;
}

// The address space this process maps now, in bytes.
rlim_t mappedNow()
{
    unsigned long pages = 0;
    FILE *fp = fopen("/proc/self/statm", "re");
    if (fp != nullptr) {
        if (fscanf(fp, "%lu", &pages) != 1)
            pages = 0;
        fclose(fp);
    }
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// In a child whose address space allows a megabyte more than it maps,
// so that the upper-casing's scratch for the long texts cannot be had:
// "bad_alloc" when f throws it, else what f returned.
std::string starved(const std::function<std::string()> &f)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string r = "bad_alloc";
        // large blocks mapped afresh, none served from what is free now
        mallopt(M_MMAP_THRESHOLD, 64 * 1024);
        malloc_trim(0);
        const rlim_t limit = mappedNow() + (1u << 20);
        const struct rlimit rl = {limit, limit};
        if (setrlimit(RLIMIT_AS, &rl) != 0)
            _exit(2);
        try {
            r = f();
        } catch (const std::bad_alloc &) {
            r = "bad_alloc";
        }
        if (write(fds[1], r.data(), r.size()) < 0)
            _exit(3);
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char b[256];
    for (ssize_t n; (n = read(fds[0], b, sizeof b)) > 0;)
        out.append(b, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "child failed";
}

struct KeyCase {
    const char *what;
    const char *lower, *upper;  // one letter of each; the texts repeat it
};

}  // namespace

TEST(UnicodeKeyForm, UpperCasingOutOfMemoryThrowsRatherThanGivingAnotherKey)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer maps more than an address-space limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizer maps more than an address-space limit allows";
#endif
#endif
    const KeyCase cases[] = {
        {"a with stroke, outside the table", "\u2c65", "\u023a"},
        {"ascii, within it", "a", "A"},
        {"sharp s", "\u00df", "SS"},
    };
    constexpr size_t kLetters = 4u << 20;
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string lower = repeated(c.lower, kLetters);
        const std::string upper = repeated(c.upper, kLetters);
        const auto key = [&] { return vral::unicode::keyForm(lower.c_str()).empty() ? "none" : "key"; };
        const auto match = [&] {
            return vral::unicode::matchKey(lower.c_str()) == upper ? "key" : "bytes";
        };
        const auto same = [&] { return vral::unicode::sameKey(lower.c_str(), upper.c_str()) ? "same" : "other"; };
        EXPECT_EQ(key(), "key");
        EXPECT_EQ(match(), "key");
        EXPECT_EQ(same(), "same");
        EXPECT_EQ(starved(key), "bad_alloc");
        EXPECT_EQ(starved(match), "bad_alloc");
        EXPECT_EQ(starved(same), "bad_alloc");
    }
}
