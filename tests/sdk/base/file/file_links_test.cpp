// Links in a folder that others can write: planted by anyone, they must
// not turn a write of root's into a write of whatever they point at.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/err/vral_err.h"
#include "base/file/vral_file.h"
#include "base/hash/vral_hash.h"

#include "file_test_util.h"
#include "test_tmp.h"

using filetest::exists;
using filetest::statOf;
using vexatest::readFile;
using vexatest::writeFile;

namespace {

// A non-root uid given to links and folders; lchown and chown take the number directly.
constexpr uid_t kOther = 65534;

// When replaced is set, the call must put a regular file of root's with exactly that text where
// the link was; when null, the call fails and the link must still point where it did.
struct LinkCase {
    const char *name;
    int (*call)(const char *file);
    int result;
    int err;               // recorded when result is -1
    const char *replaced;  // the new file in the link's place; NULL: link stays
};

// The first four calls may create their file, so they replace the link: "set_line" ending as "x\n"
// shows none of the secret's "root=..." line was read in. The last four need an existing file and
// expect -1 with ERR_OPEN_FAILED.
const LinkCase kCases[] = {
    {.name = "set_key",
     .call = [](const char *f) { return VRALFileSetKeyValue(f, "k", "v", nullptr); },
     .result = 1, .err = 0, .replaced = "k=v\n"},
    {.name = "append_line",
     .call = [](const char *f) { return VRALFileAddLine(f, nullptr, "x", OP_FIND_PREFIX); },
     .result = 1, .err = 0, .replaced = "x\n"},
    {.name = "add_line_at_pattern",
     .call = [](const char *f) { return VRALFileAddLine(f, "root", "x", 0); },
     .result = 1, .err = 0, .replaced = "x\n"},
    {.name = "set_line",
     .call = [](const char *f) { return VRALFileSetLine(f, "root", "x", 0); },
     .result = 1, .err = 0, .replaced = "x\n"},
    {.name = "remove_key",
     .call = [](const char *f) { return VRALFileRemoveKey(f, "root"); },
     .result = -1, .err = ERR_OPEN_FAILED, .replaced = nullptr},
    {.name = "replace_text",
     .call = [](const char *f) { return VRALFileReplaceSubStr(f, "root", "evil"); },
     .result = -1, .err = ERR_OPEN_FAILED, .replaced = nullptr},
    {.name = "add_section",
     .call = [](const char *f) { return filetest::sectionOfOnePair(f, "s"); },
     .result = -1, .err = ERR_OPEN_FAILED, .replaced = nullptr},
    {.name = "read_key",
     .call = [](const char *f) {
         // The read's output is never checked; only its failure is.
         char buf[64];
         return VRALFileGetKeyValue(f, "root", buf, sizeof buf, 0);
     },
     .result = -1, .err = ERR_OPEN_FAILED, .replaced = nullptr},
};

// pub plays a sticky shared folder and secret a root-only file; each test gets its own temporary
// folder.
struct StickyFolder : ::testing::Test {
    vexatest::TempDir dir{"filelinks"};
    std::string pub = dir / "pub";        // as "/tmp"
    std::string secret = dir / "shadow";  // as "/etc/shadow"
    const std::string secretText = "root=x:0:0\n";

    void SetUp() override
    {
        // Giving a link to another uid with lchown needs root.
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to plant another user's link";
        // Created with 0777 and then chmod to 01777, because the umask can strip bits from mkdir's
        // mode; the sticky bit is set only by the chmod.
        ASSERT_EQ(mkdir(pub.c_str(), 0777), 0);
        ASSERT_EQ(chmod(pub.c_str(), 01777), 0);
        writeFile(secret, secretText, 0600);
    }

    // A link in the shared folder, owned by owner.
    std::string plant(const std::string &name, const std::string &to, uid_t owner)
    {
        // Returns a value, so EXPECT is used here, since ASSERT needs a void function; lchown
        // changes the link itself, not its target.
        const std::string link = pub + "/" + name;
        EXPECT_EQ(symlink(to.c_str(), link.c_str()), 0);
        EXPECT_EQ(lchown(link.c_str(), owner, owner), 0);
        return link;
    }

    void expectLinkStays(const std::string &link, const std::string &to)
    {
        // lstat, not stat, so the link is inspected rather than the file it names; readlink adds
        // no terminator, so the string is built from n, and a failed read gives an empty string
        // that fails the comparison.
        struct stat st {};
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        ASSERT_TRUE(S_ISLNK(st.st_mode));
        char buf[4096];
        ssize_t n = readlink(link.c_str(), buf, sizeof buf);
        EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), to);
    }

    void expectOwnFile(const std::string &path, const char *content)
    {
        // A regular file at the link's own path, owned by the effective user, proves the link was
        // replaced rather than written through.
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(readFile(path), content);
    }
};

TEST_F(StickyFolder, AnotherUsersLinkIsNeverFollowed)
{
    // Each case plants its own link, "<name>.conf", so the cases never meet; the secret's text,
    // mode and owner are checked after every case.
    for (const LinkCase &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string to = secret;
        const std::string link = plant(std::string(c.name) + ".conf", to, kOther);
        // Cleared so that a code left by an earlier case cannot pass the err check.
        VRALErrSetCode(0);
        EXPECT_EQ(c.call(link.c_str()), c.result);
        if (c.result < 0) {
            EXPECT_EQ(VRALErrGet(), c.err);
        }
        if (c.replaced != nullptr)
            expectOwnFile(link, c.replaced);
        else
            expectLinkStays(link, to);
        EXPECT_EQ(readFile(secret), secretText);
        EXPECT_EQ(statOf(secret).st_mode & 07777, 0600u);
        EXPECT_EQ(statOf(secret).st_uid, 0u);
    }
    // Nothing else appeared in the shared folder: no temporary copies.
    EXPECT_EQ(filetest::listDir(pub).size(), sizeof kCases / sizeof kCases[0]);
}

TEST_F(StickyFolder, DanglingLinkDoesNotCreateItsTarget)
{
    for (const LinkCase &c : kCases) {
        SCOPED_TRACE(c.name);
        // The target does not exist, so the link dangles; no call may create the file it names.
        const std::string to = dir / (std::string(c.name) + ".created");
        const std::string link = plant(std::string(c.name) + ".conf", to, kOther);
        EXPECT_EQ(c.call(link.c_str()), c.result);
        if (c.replaced != nullptr)
            expectOwnFile(link, c.replaced);
        else
            expectLinkStays(link, to);
        EXPECT_FALSE(exists(to));
    }
}

TEST_F(StickyFolder, LinksOfTheFolderOwnerAreReplacedAndOutsideItFollowed)
{
    // Even a link of the folder's owner (here root, as of "/tmp") is not
    // written through: others write the folder.  A link elsewhere is
    // followed into the shared folder, where the rule holds again for the
    // next link.
    writeFile(dir / "real.conf", "a=1\n", 0640);
    // The link is root's own, yet it lies in a folder others can write, so it is replaced and
    // real.conf keeps "a=1".
    const std::string own = plant("own.conf", dir / "real.conf", 0);
    EXPECT_EQ(VRALFileSetKeyValue(own.c_str(), "a", "2", nullptr), 1);
    EXPECT_EQ(readFile(dir / "real.conf"), "a=1\n");
    expectOwnFile(own, "a=2\n");

    const std::string planted = plant("planted.conf", secret, kOther);
    const std::string outside = dir / "etc.conf";
    // outside lies in the test folder and points into pub: it is followed, then planted is
    // replaced by "k=v" and outside still points at it.
    ASSERT_EQ(symlink(planted.c_str(), outside.c_str()), 0);
    EXPECT_EQ(VRALFileSetKeyValue(outside.c_str(), "k", "v", nullptr), 1);
    expectOwnFile(planted, "k=v\n");
    expectLinkStays(outside, planted);
    EXPECT_EQ(readFile(secret), secretText);
}

TEST_F(StickyFolder, AFifoInPlaceOfTheFileNeverBlocks)
{
    // A FIFO owned by another user stands where the file should be; the set replaces it with a
    // regular file instead of waiting on it.
    const std::string fifo = pub + "/update.message";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(lchown(fifo.c_str(), kOther, kOther), 0);
    EXPECT_EQ(VRALFileSetKeyValue(fifo.c_str(), "k", "v", nullptr), 1);
    expectOwnFile(fifo, "k=v\n");
    char buf[8];
    // 2 is the length of "v" plus its terminator, as 4 is for "old" below.
    EXPECT_EQ(VRALFileGetKeyValue(fifo.c_str(), "k", buf, sizeof buf, 0), 2);
}

}  // namespace

namespace {

// Where the engine meets a link: followed only where root alone can write
// the link's folder, as the one writer follows it; anywhere else the link
// itself is what a call replaces, and the file it names stays untouched.
struct Placement {
    // mode, folderOwner and folderGroup are given to the "place" folder holding the link; followed
    // is the expected outcome.
    const char *name;
    mode_t mode;       // of the link's folder
    uid_t folderOwner;
    gid_t folderGroup;
    uid_t linkOwner;
    bool chain;        // reached through a link in a root-only folder first
    bool followed;
};

void PrintTo(const Placement &p, std::ostream *os)
{
    *os << p.name;
}

class EngineLink : public ::testing::TestWithParam<Placement> {};

TEST_P(EngineLink, FollowedOnlyWhereRootAloneWritesTheFolder)
{
    const Placement &p = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to lay folders of other owners";
    vexatest::TempDir dir("enginelink");
    // etc is root's 0755 folder and stays root-only; vault holds the secret out of reach of the
    // link's folder rules.
    const std::string etc = dir / "etc";
    const std::string place = dir / "place";
    const std::string vault = dir / "vault";
    ASSERT_EQ(mkdir(etc.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(place.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(vault.c_str(), 0700), 0);
    // The mode is set after chown, so the case's bits stand as given.
    ASSERT_EQ(chown(place.c_str(), p.folderOwner, p.folderGroup), 0);
    ASSERT_EQ(chmod(place.c_str(), p.mode), 0);
    const std::string secret = vault + "/shadow";
    writeFile(secret, "k=old\n", 0600);
    const std::string link = place + "/app.conf";
    ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), p.linkOwner, p.linkOwner), 0);
    std::string start = link;
    // With a chain, the call starts in etc; that first link is followed because only root writes
    // etc, and place then decides the second.
    if (p.chain) {
        start = etc + "/app.conf";
        ASSERT_EQ(symlink(link.c_str(), start.c_str()), 0);
    }

    char buf[64];
    VRALErrSetCode(0);
    // Followed, the read returns 4, three for "old" plus the terminator.
    const int got = VRALFileGetKeyValue(start.c_str(), "k", buf, sizeof buf, 0);
    if (p.followed) {
        EXPECT_EQ(got, 4);
        EXPECT_STREQ(buf, "old");
    } else {
        EXPECT_EQ(got, -1);
        EXPECT_EQ(VRALErrGet(), ERR_OPEN_FAILED);
    }
    // A call that never creates fails where the link is not followed.
    EXPECT_EQ(VRALFileReplaceSubStr(start.c_str(), "old", "mid"), p.followed ? 1 : -1);

    // The set succeeds both ways: either through the link or by replacing it.
    EXPECT_EQ(VRALFileSetKeyValue(start.c_str(), "k", "new", nullptr), 1);
    struct stat lst {};
    ASSERT_EQ(lstat(link.c_str(), &lst), 0);
    // The link is still a link exactly when it was followed.
    EXPECT_EQ(S_ISLNK(lst.st_mode), p.followed);
    if (p.followed) {
        EXPECT_EQ(readFile(secret), "k=new\n");
    } else {
        // Not followed, the secret keeps "k=old", and the link's path now holds root's new file.
        EXPECT_EQ(readFile(secret), "k=old\n");
        EXPECT_EQ(readFile(link), "k=new\n");
        EXPECT_EQ(lst.st_uid, 0u);
    }
    // The secret's 0600 mode survives in every placement.
    EXPECT_EQ(statOf(secret).st_mode & 07777, 0600u);
    // The first link of a chain lies in a root-only folder: it stays.
    if (p.chain) {
        ASSERT_EQ(lstat(start.c_str(), &lst), 0);
        EXPECT_TRUE(S_ISLNK(lst.st_mode));
    }
    // Each folder holds only its one name, so no temporary copy was left behind.
    EXPECT_EQ(filetest::listDir(place), std::vector<std::string>{"app.conf"});
    EXPECT_EQ(filetest::listDir(vault), std::vector<std::string>{"shadow"});
}

// Only root-owned 0755 folders are followed; sticky 01777, group-writable folders of gid 100, and
// folders of kOther are not, even when the link is root's.
INSTANTIATE_TEST_SUITE_P(
    Table, EngineLink,
    ::testing::Values(Placement{"root_only_folder", 0755, 0, 0, 0, false, true},
                      Placement{"root_only_folder_in_chain", 0755, 0, 0, 0, true, true},
                      Placement{"sticky_tmp_roots_link", 01777, 0, 0, 0, false, false},
                      Placement{"sticky_tmp_others_link", 01777, 0, 0, kOther, false, false},
                      Placement{"ordinary_users_folder", 0755, kOther, kOther, kOther, false, false},
                      Placement{"ordinary_users_folder_roots_link", 0755, kOther, kOther, 0, false, false},
                      Placement{"group_writable_folder", 0775, 0, 100, 0, false, false},
                      Placement{"chain_through_users_folder", 0755, kOther, kOther, kOther, true, false},
                      Placement{"chain_through_group_writable", 0770, 0, 100, 0, true, false}),
    [](const ::testing::TestParamInfo<Placement> &i) { return std::string(i.param.name); });

}  // namespace
