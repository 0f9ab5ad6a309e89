// The dumps' writer of temporary files.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "access_list.h"
#include "base/file/file_tmp_file.h"
#include "test_tmp.h"

namespace {

// Each test runs with the process umask cleared (saved in oldMask when the fixture is built, put
// back in TearDown), so the modes the writer gives its files are not trimmed by the caller's
// umask.
class TmpFileTest : public ::testing::Test {
protected:
    vexatest::TempDir dir{"tmpfile"};
    mode_t oldMask = umask(0);
    void TearDown() override { umask(oldMask); }

    // Describes path as "mode uid gid", the mode in octal including setuid, setgid and sticky
    // bits, e.g. "640 65534 65533"; lstat reports a link itself, not the file it names, and a
    // failed lstat is recorded as a test failure while the zeroed stat is still formatted.
    std::string owner(const std::string &path)
    {
        struct stat st {};
        EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
        char b[64];
        snprintf(b, sizeof b, "%o %d %d", st.st_mode & 07777, static_cast<int>(st.st_uid),
                 static_cast<int>(st.st_gid));
        return b;
    }
    // Writes text to target through a temporary at target + ".tmp", with def as the mode for a
    // target that does not exist yet; -1 means the writer could not start, -2 that finish or
    // moveIn failed, and moveIn is not tried once finish has failed.
    int write(const std::string &target, mode_t def, const std::string &text)
    {
        vralfile::TmpFile f(target.c_str(), (target + ".tmp").c_str(), def);
        if (!f.ok())
            return -1;
        f.text() = text;
        return f.finish() == 0 && f.moveIn() == 0 ? 0 : -2;
    }
};

TEST_F(TmpFileTest, ReplacedFileKeepsOwnerGroupAndMode)
{
    vexatest::writeFile(dir / "shadow", "old\n", 0640);
    // Changing the owner to these ids needs a privileged test process; the writer must carry them
    // and the 0640 mode over instead of the 0644 default.
    ASSERT_EQ(chown((dir / "shadow").c_str(), 65534, 65533), 0);
    ASSERT_EQ(write(dir / "shadow", 0644, "new\n"), 0);
    EXPECT_EQ(vexatest::readFile(dir / "shadow"), "new\n");
    EXPECT_EQ(owner(dir / "shadow"), "640 65534 65533");
    // Once moved in, nothing remains at the temporary name.
    EXPECT_NE(access((dir / "shadow.tmp").c_str(), F_OK), 0);
}

TEST_F(TmpFileTest, MissingFileGetsTheDefaultModeUnderAnyUmask)
{
    ASSERT_EQ(write(dir / "smbpasswd", 0600, "x\n"), 0);
    // A new file takes the default mode and the test process's own ids, here uid and gid 0.
    EXPECT_EQ(owner(dir / "smbpasswd"), "600 0 0");
}

TEST_F(TmpFileTest, LinkAtTheTemporaryNameIsNotFollowed)
{
    vexatest::writeFile(dir / "victim", "keep\n", 0600);
    // A link already sits at the temporary name and names another file; the writer must not write
    // through it.
    ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "passwd.tmp").c_str()), 0);
    ASSERT_EQ(write(dir / "passwd", 0644, "root\n"), 0);
    EXPECT_EQ(vexatest::readFile(dir / "victim"), "keep\n");
    // The file the link names keeps its content, its mode and its owner.
    EXPECT_EQ(owner(dir / "victim"), "600 0 0");
    EXPECT_EQ(vexatest::readFile(dir / "passwd"), "root\n");
}

TEST_F(TmpFileTest, UnfinishedFileIsRemovedAndTheTargetKept)
{
    vexatest::writeFile(dir / "passwd", "old\n", 0644);
    {
        // finish without moveIn; the writer then goes out of scope at the closing brace.
        vralfile::TmpFile f((dir / "passwd").c_str(), (dir / "passwd.tmp").c_str(), 0644);
        ASSERT_TRUE(f.ok());
        f.text() = "half";
        ASSERT_EQ(f.finish(), 0);
    }
    // Leaving scope removed the temporary, and the target still holds its old content.
    EXPECT_NE(access((dir / "passwd.tmp").c_str(), F_OK), 0);
    EXPECT_EQ(vexatest::readFile(dir / "passwd"), "old\n");
}

}  // namespace

namespace {

// A link to the file, in a folder root alone can write or in one others
// can write too: followed only in the first, the link kept and the file it
// names replaced; in the second the link itself is replaced.
struct LinkCase {
    const char *name;
    // Mode given to the etc folder that holds the link, e.g. 01777 for a sticky folder any user
    // can write.
    mode_t folderMode;
    bool fixedName;  // the constructor with a fixed temporary name
    // Expected outcome: true when the link stays and the vault file gets the new content, false
    // when the link itself is replaced by a plain file.
    bool followed;
};

class TmpFileLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(TmpFileLink, FollowedOnlyWhereRootAloneWritesTheFolder)
{
    const LinkCase c = GetParam();
    // Changing the file's group to 25 needs root, so other users skip.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: a link is followed only in root's folders";
    vexatest::TempDir dir("tmpfile-link");
    ASSERT_EQ(mkdir((dir / "etc").c_str(), 0755), 0);
    // vault holds the file the link names and stays 0700 in every case; only etc's mode varies.
    ASSERT_EQ(mkdir((dir / "vault").c_str(), 0700), 0);
    ASSERT_EQ(chmod((dir / "etc").c_str(), c.folderMode), 0);
    vexatest::writeFile(dir / "vault/secrets", "old secret\n", 0640);
    ASSERT_EQ(chown((dir / "vault/secrets").c_str(), 0, 25), 0);
    ASSERT_EQ(symlink((dir / "vault/secrets").c_str(), (dir / "etc/secrets").c_str()), 0);
    {
        struct stat st {};
        // stat follows the link, so the random-name constructor receives the vault file's mode and
        // ids.
        ASSERT_EQ(stat((dir / "etc/secrets").c_str(), &st), 0);
        std::unique_ptr<vralfile::TmpFile> f =
            c.fixedName ? std::make_unique<vralfile::TmpFile>((dir / "etc/secrets").c_str(),
                                                              (dir / "etc/secrets.tmp").c_str(), 0600)
                        : std::make_unique<vralfile::TmpFile>((dir / "etc/secrets").c_str(), st);
        ASSERT_TRUE(f->ok());
        f->text() = "new\n";
        ASSERT_EQ(f->finish(), 0);
        ASSERT_EQ(f->moveIn(), 0);
    }
    struct stat lst {};
    ASSERT_EQ(lstat((dir / "etc/secrets").c_str(), &lst), 0);
    // lstat does not follow links, so S_ISLNK tells whether the link is still in place.
    EXPECT_EQ(S_ISLNK(lst.st_mode), c.followed);
    EXPECT_EQ(vexatest::readFile(dir / "vault/secrets"), c.followed ? "new\n" : "old secret\n");
    // Either way, reading through etc/secrets gives the new content.
    EXPECT_EQ(vexatest::readFile(dir / "etc/secrets"), "new\n");
    if (c.followed) {
        struct stat st {};
        ASSERT_EQ(stat((dir / "vault/secrets").c_str(), &st), 0);
        // A followed link leaves the vault file its 0640 mode and group 25.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_gid, 25u);
    }
    // Nothing else beside either: no temporary copy stays.
    for (const char *sub : {"etc", "vault"}) {
        // Lists each folder without . and .. so any temporary copy left behind shows up as a
        // second name.
        DIR *d = opendir((dir / sub).c_str());
        ASSERT_NE(d, nullptr);
        std::vector<std::string> names;
        while (const struct dirent *e = readdir(d)) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        }
        closedir(d);
        EXPECT_EQ(names, std::vector<std::string>{"secrets"}) << sub;
    }
}

// Only the two cases with a 0755 folder expect the link followed; the group-writable, sticky
// world-writable and others-writable folders all expect it replaced. The lambda names each case
// after its name field.
INSTANTIATE_TEST_SUITE_P(Table, TmpFileLink,
                         ::testing::Values(LinkCase{"root_folder_fixed_name", 0755, true, true},
                                           LinkCase{"root_folder_random_name", 0755, false, true},
                                           LinkCase{"group_writable_fixed_name", 0775, true, false},
                                           LinkCase{"sticky_shared_folder", 01777, true, false},
                                           LinkCase{"others_writable_random_name", 0757, false, false}),
                         [](const ::testing::TestParamInfo<LinkCase> &i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A file with an access list and a user attribute, replaced through each
// constructor: the copy has both before its first byte.
class TmpFileAccess : public ::testing::TestWithParam<bool> {};

TEST_P(TmpFileAccess, ReplacedFileKeepsItsAccessListAndAttributes)
{
    vexatest::TempDir dir("tmpfile-acl");
    const std::string path = dir / "vexainfo.conf";
    vexatest::writeFile(path, "a=\"1\"\n", 0640);
    // setAccessList reports "acl 0" on success; any other report means the build tree's file
    // system holds no access lists or user attributes, and the test is skipped.
    const std::string set = vexatest::setAccessList(path);
    if (set != "acl 0")
        GTEST_SKIP() << "the build tree's file system holds no " << set;
    const std::string before = vexatest::accessOf(path);
    // The list grants uid 65534 read and masks the owning group out; the user attribute note holds
    // "kept".
    ASSERT_EQ(before, "access 640 user::rw- user:65534:r-- group::--- mask::r-- other::--- note=kept");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // true picks the constructor with a fixed temporary name and a 0644 default; false picks the
    // one that takes the target's stat.
    std::unique_ptr<vralfile::TmpFile> f =
        GetParam() ? std::make_unique<vralfile::TmpFile>(path.c_str(), (path + ".tmp").c_str(), 0644)
                   : std::make_unique<vralfile::TmpFile>(path.c_str(), st);
    ASSERT_TRUE(f->ok());
    // Before the first byte already.
    EXPECT_EQ(vexatest::accessOf("/proc/self/fd/" + std::to_string(f->fd())), before);
    f->text() = "a=\"2\"\n";
    ASSERT_EQ(f->finish(), 0);
    ASSERT_EQ(f->moveIn(), 0);
    EXPECT_EQ(vexatest::accessOf(path), before);
    EXPECT_EQ(vexatest::readFile(path), "a=\"2\"\n");
}

INSTANTIATE_TEST_SUITE_P(Constructors, TmpFileAccess, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return std::string(i.param ? "fixed_name" : "random_name");
                         });

}  // namespace
