// The line reader with a bound: lines up to it whole, a longer one a
// failure found before it is held, and the bounded key reader on a sparse
// file of no newline staying small.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/err/vral_err.h"
#include "base/file/file_line_reader.h"
#include "base/file/vral_file.h"
#include "test_tmp.h"

namespace {

struct BoundCase {
    const char *name;
    std::string text;
    size_t max;
    std::vector<std::string> lines;  // read before the end or the failure
    bool tooLong;
};

TEST(LineReaderBound, LinesUpToTheBoundAndNoFurther)
{
    const BoundCase cases[] = {
        {"empty", "", 4, {}, false},
        {"exactly_the_bound", "abc\n", 4, {"abc\n"}, false},
        {"one_over", "abcd\n", 4, {}, true},
        {"last_line_without_newline", "ab\nabcd", 4, {"ab\n", "abcd"}, false},
        {"last_line_over", "ab\nabcde", 4, {"ab\n"}, true},
        {"long_after_short", "a\nb\n" + std::string(100, 'x') + "\nc\n", 16, {"a\n", "b\n"}, true},
        {"unbounded", std::string(1000, 'y') + "\n", 0, {std::string(1000, 'y') + "\n"}, false},
        {"nul_bytes", std::string("a\0b\n", 4), 8, {std::string("a\0b\n", 4)}, false},
    };
    for (const BoundCase &c : cases) {
        vexatest::TempDir dir{"linebound"};
        const std::string path = dir / "f";
        vexatest::writeFile(path, c.text);
        FILE *fp = std::fopen(path.c_str(), "r");
        ASSERT_NE(fp, nullptr);
        std::vector<std::string> got;
        {
            vralfile::LineReader reader(fp, c.max);
            while (reader.Next())
                got.emplace_back(reader.Line());
            EXPECT_EQ(reader.TooLong(), c.tooLong) << c.name;
            EXPECT_EQ(reader.Failed(), c.tooLong) << c.name;
        }
        std::fclose(fp);
        EXPECT_EQ(got, c.lines) << c.name;
    }
}

// Peak memory (KiB) of a child that reads key from path with the bound.
long childMaxRssKiB(const std::string &path, size_t bound, int &result, int &code)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        char value[33] = {};
        int out[2] = {vralfile::GetKeyValueBounded(path.c_str(), "unique", value, sizeof value, 0, bound),
                      VRALErrGet()};
        if (write(fds[1], out, sizeof out) != sizeof out)
            _exit(2);
        _exit(0);
    }
    close(fds[1]);
    int out[2] = {0, 0};
    const bool got = read(fds[0], out, sizeof out) == sizeof out;
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid || !got || status != 0)
        return -1;
    result = out[0];
    code = out[1];
    return ru.ru_maxrss;
}

// 300 MiB of no newline (4 KiB on disk): the bounded read refuses it with
// ERR_BAD_FORMAT and its peak memory stays near that of reading a small file.
TEST(LineReaderBound, SparseFileOfNoNewlineCostsNoMemory)
{
    vexatest::TempDir dir{"linesparse"};
    const std::string small = dir / "small";
    vexatest::writeFile(small, "unique=\"vexa_q80\"\n");
    const std::string sparse = dir / "sparse";
    vexatest::writeFile(sparse, "majorversion=\"2\"\n");
    ASSERT_EQ(truncate(sparse.c_str(), 300LL << 20), 0);

    int result = 0;
    int code = 0;
    const long base = childMaxRssKiB(small, 4096, result, code);
    ASSERT_GT(base, 0);
    EXPECT_EQ(result, static_cast<int>(sizeof("vexa_q80")));
    const long bounded = childMaxRssKiB(sparse, 4096, result, code);
    ASSERT_GT(bounded, 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(code, ERR_BAD_FORMAT);
    EXPECT_LT(bounded - base, 16 * 1024) << "peak " << bounded << " KiB against " << base << " KiB";
}

}  // namespace
