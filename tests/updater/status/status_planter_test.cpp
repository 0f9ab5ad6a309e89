// Planters in the status files' sticky folder: an unprivileged user
// (uid 65534) puts a link, a FIFO or a folder back at the name after every
// removal or rename the writer makes there.  The race is made certain: the
// writer's call waits until the planter has acted (a pipe each way).
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "test_tmp.h"
#include "updt_status.h"

namespace {

// The armed planter: the name it watches and the pipes to it.
std::string gWatched;
int gToPlanter = -1;
int gFromPlanter = -1;
int gPlanted = 0;

// After each call of the writer on the watched name the planter acts
// before the writer goes on.
void letPlanterAct(const char *path)
{
    if (gToPlanter < 0 || path == nullptr || gWatched != path)
        return;
    const int saved = errno;
    char c = 'x';
    if (write(gToPlanter, &c, 1) == 1 && read(gFromPlanter, &c, 1) == 1)
        ++gPlanted;
    errno = saved;
}

template <typename F>
F real(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int unlink(const char *path)
{
    static auto next = real<int (*)(const char *)>("unlink");
    const int r = next(path);
    letPlanterAct(path);
    return r;
}

extern "C" int rename(const char *from, const char *to)
{
    static auto next = real<int (*)(const char *, const char *)>("rename");
    const int r = next(from, to);
    letPlanterAct(to);
    return r;
}

extern "C" int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned flags)
{
    static auto next = real<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    const int r = next(fromDir, from, toDir, to, flags);
    letPlanterAct(to);
    return r;
}

namespace {

using vexatest::readFile;
using vexatest::writeFile;

enum class Plant { Link, Fifo, Folder };

// The planter's loop, as uid 65534: on every word from the writer, what is
// at the name goes (when the planter may remove it) and its own thing is
// put there again.
[[noreturn]] void planter(int in, int out, const std::string &path, const std::string &fake, Plant kind)
{
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
        _exit(1);
    char c;
    while (read(in, &c, 1) == 1) {
        if (::unlink(path.c_str()) != 0)
            ::rmdir(path.c_str());
        switch (kind) {
        case Plant::Link:
            (void)symlink(fake.c_str(), path.c_str());
            break;
        case Plant::Fifo:
            (void)mkfifo(path.c_str(), 0666);
            break;
        case Plant::Folder:
            (void)mkdir(path.c_str(), 0777);
            break;
        }
        if (write(out, &c, 1) != 1)
            break;
    }
    _exit(0);
}

struct PlanterCase {
    const char *name;
    Plant kind;
};

void PrintTo(const PlanterCase &c, std::ostream *os)
{
    *os << c.name;
}

class Planters : public ::testing::TestWithParam<PlanterCase> {};

TEST_P(Planters, NeverKeepTheWriterOut)
{
    const PlanterCase &c = GetParam();
    vexatest::TempDir dir{"planters"};
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    const std::string path = dir / "update.progress";
    const std::string fake = dir / "fake";
    writeFile(fake, "R:0:      ");
    ASSERT_EQ(chown(fake.c_str(), 65534, 65534), 0);
    ASSERT_EQ(symlink(fake.c_str(), path.c_str()), 0);
    ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);

    int toPlanter[2];
    int fromPlanter[2];
    ASSERT_EQ(pipe2(toPlanter, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(fromPlanter, O_CLOEXEC), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(toPlanter[1]);
        close(fromPlanter[0]);
        planter(toPlanter[0], fromPlanter[1], path, fake, c.kind);
    }
    close(toPlanter[0]);
    close(fromPlanter[1]);
    gWatched = path;
    gToPlanter = toPlanter[1];
    gFromPlanter = fromPlanter[0];
    gPlanted = 0;

    const int rc = UPDTWriteStatusFile(path.c_str(), "A:-16:      ", 1);

    gToPlanter = -1;
    close(toPlanter[1]);
    close(fromPlanter[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(fake), "R:0:      ") << "written through the planted link";
    EXPECT_GT(gPlanted, 0) << "the planter never acted";
    EXPECT_EQ(rc, UPDT_STATUS_OK);
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    // Read only as a file: a FIFO left there would hold the test.
    ASSERT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(readFile(path), "A:-16:      ");
}

INSTANTIATE_TEST_SUITE_P(Table, Planters,
                         ::testing::Values(PlanterCase{"link", Plant::Link},
                                           PlanterCase{"fifo", Plant::Fifo},
                                           PlanterCase{"folder", Plant::Folder}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
