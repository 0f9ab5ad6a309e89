// Configuration files that are links into a folder only root can write,
// rewritten by the migration steps: the link stays, the file it names
// takes the new content, and no copy of the old content is left anywhere.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "approot.h"
#include "root_probe.h"
#include "services/netbkp/vexa_netbkp.h"

namespace {

using Lines = std::vector<std::string>;

constexpr char kVault[] = "/root/vault";

struct LinkedCase {
    const char *name;
    const char *path;     // the link
    std::string before;   // what the file it names holds
    Lines ops;            // the probe's words
    std::string after;
    const char *gone;     // a text of the old content found nowhere after
    const char *statLine; // mode and owner of the file afterwards, or ""
    int mode = 0640;      // of the file before
};

void PrintTo(const LinkedCase &c, std::ostream *os)
{
    *os << c.name;
}

class LinkedConfig : public ::testing::TestWithParam<LinkedCase> {};

TEST_P(LinkedConfig, LinkKeptTargetRewrittenNoOldCopyLeft)
{
    const LinkedCase &c = GetParam();
    approot::Appliance app("linked");
    app.mkdir("/tmp", 01777);
    app.mkdir(kVault, 0700);
    const std::string base = std::string(c.path).substr(std::string(c.path).rfind('/') + 1);
    const std::string target = std::string(kVault) + "/" + base;
    app.writeFile(target, c.before, c.mode);
    app.symlink(target, c.path);

    Lines ops = c.ops;
    if (*c.statLine != '\0')
        ops.insert(ops.end(), {"stat", target});
    const Lines said = vexatest::probe::run(app, ops);
    if (*c.statLine != '\0') {
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.back(), c.statLine);
    }
    EXPECT_EQ(app.run({"/usr/bin/readlink", c.path}).out, target + "\n");
    EXPECT_EQ(app.readFile(target), c.after);
    // Nothing else outside the lock folder changed (a copy left behind
    // would show), and no file the run wrote holds the old text.
    for (const approot::Change &ch : app.changes()) {
        if (ch.path.rfind("/tmp/", 0) == 0)
            continue;
        EXPECT_EQ(ch.path, target) << ch.kind;
        if (ch.kind != 'D') {
            EXPECT_EQ(app.readFile(ch.path).find(c.gone), std::string::npos) << ch.path;
        }
    }
}

std::vector<LinkedCase> linkedCases()
{
    return {
        {.name = "rsyncd_secrets",
         .path = SZF_RSYNCD_SECRETS,
         .before = "root:tuQ/8RzuuEul2|Root-Bkp!\nguest:tuQ/8RzuuEul2|cGFzcw==\n",
         .ops = {"secrets"},
         .after = "root:tuQ/8RzuuEul2|Um9vdC1Ca3Ah\nguest:tuQ/8RzuuEul2|cGFzcw==\n",
         .gone = "Root-Bkp!",
         .statLine = "stat 0 640 0:25"},
        {.name = "rsyncd_secrets_protected",
         .path = SZF_RSYNCD_SECRETS,
         .before = "root:tuQ/8RzuuEul2|cGFzcw==\n",
         .ops = {"rsyncdconf"},
         .after = "root:tuQ/8RzuuEul2|cGFzcw==\n",
         .gone = "Root-Bkp!",
         .statLine = "stat 0 640 0:25",
         .mode = 0644},
        {.name = "rsyncd_conf",
         .path = SZF_RSYNCD_CONF,
         .before = "lock file = /var/run/rsyncd.lock\n[NetBackup]\n",
         .ops = {"rsyncdconf"},
         .after = "lock file = /var/run/rsyncd.lock\nuse chroot = no\n[NetBackup]\n",
         .gone = "lock file = /var/run/rsyncd.lock\n[",
         .statLine = ""},
        {.name = "smmsp_group",
         .path = "/etc/group",
         .before = "root:x:0:\nsmmsp:x:25:postfix\n",
         .ops = {"smmsp"},
         .after = "root:x:0:\nsmmsp:x:25:postfix,admin\n",
         .gone = "postfix\n",
         .statLine = ""},
        {.name = "code_pages",
         .path = "/etc/vexainfo.conf",
         .before = "codepage=\"936\"\ncodepage_mediaservice=\"932\"\n",
         .ops = {"codepage"},
         .after = "codepage=\"chs\"\ncodepage_mediaservice=\"jpn\"\n",
         .gone = "936",
         .statLine = "stat 0 640 0:0"},
        {.name = "crontab",
         .path = "/etc/crontab",
         .before = "0 3 * * * root vacuumdb -a\n1 1 * * * root /bin/keep\n",
         .ops = {"CleanCrontab"},
         .after = "1 1 * * * root /bin/keep\n",
         .gone = "vacuumdb",
         .statLine = "stat 0 640 0:0"},
        {.name = "passwd_homes",
         .path = "/etc/passwd",
         .before = "root:x:0:0:root:/root:/bin/ash\nAnna:x:1030:100:Anna:/old/Anna:/bin/sh\n",
         .ops = {"RewritePasswdHomes"},
         .after = "root:x:0:0:root:/root:/bin/ash\nAnna:x:1030:100:Anna:/var/services/homes/Anna:/bin/sh\n",
         .gone = "/old/Anna",
         .statLine = "stat 0 644 0:0"},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, LinkedConfig, ::testing::ValuesIn(linkedCases()),
                         [](const ::testing::TestParamInfo<LinkedCase> &i) { return std::string(i.param.name); });

}  // namespace
