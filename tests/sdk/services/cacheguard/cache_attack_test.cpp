// An unprivileged user plants, in a loop, links (to a database file of
// root's, to "/etc/shadow", to a live cache it holds open), files, FIFOs and
// folders at every live, temporary, library and lock name of the three
// sets while root opens, rebuilds and writes each of them many times.
#include <gtest/gtest.h>

#include <string>

#include "cache_attacker.h"
#include "cacheguard_fixture.h"

namespace {

using guardtest::Lines;

using CacheAttack = guardtest::GuardRoot;

TEST_F(CacheAttack, PlantsAtEveryNameWhileRootWorks)
{
    app.writeFile("/etc/keep.db", "root's own database\n", 0600);
    const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const std::string probe = vexatest::probe::command();
    const std::string script =
        "chmod 1777 /tmp\n" + probe + " open user\n" +
        // folders first, at every name, so that some are there for sure
        nobody + "sh -c 'for n in $NAMES; do mkdir \"$n\"; done 2>/dev/null'\n" + nobody + "sh -c " +
        vexatest::shellQuote(vexatest::kCacheAttack) + " &\n" +
        "while [ ! -e /tmp/attacking ]; do :; done\n" + probe + " work 12\n" + "touch /tmp/stop; wait\n" +
        "echo held: $(grep -c '\\$1\\$' /tmp/held.out)\n" + "echo readable: $(cat /tmp/readable.out)\n" +
        "echo keep: $(stat -c '%a %u' /etc/keep.db) $(cat /etc/keep.db)\n" +
        "echo shadow: $(stat -c '%a %u' /etc/shadow) $(grep -cv '^[^:]*:[^:]*:[0-9]*:[0-9]*:[0-9]*:[0-9]*:[^:]*:[^:]*:[^:]*$' "
        "/etc/shadow)\n" +
        "echo build folders: $(find /tmp -mindepth 1 -maxdepth 1 -type d -user 0 -name '.db.*.tmp.*')\n" +
        "echo aside: $(find /tmp -mindepth 1 -maxdepth 1 -type d -user 65534 -name '*.aside.*' | wc -l)\n";
    app.setEnv("NAMES", vexatest::cacheAttackNames());
    const approot::RunResult r = app.run({"/bin/sh", "-c", script});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    Lines got;
    std::string aside;
    for (const std::string &l : vexatest::splitLines(r.out)) {
        if (l.rfind("@ ", 0) == 0)
            got.push_back(l.substr(2));
        else if (l.rfind("aside: ", 0) == 0)
            aside = l.substr(7);
        else if (l.find(": ") != std::string::npos || l.back() == ':')
            got.push_back(l);
    }
    EXPECT_EQ(got, (Lines{"open user ok", "work", "held: 0", "readable:", "keep: 600 0 root's own database",
                          "shadow: 600 0 0", "build folders:"}))
        << r.out << r.err;
    // the folders planted first at the group and share names and locks,
    // where nothing stood yet, were displaced in one step, not entered
    size_t displaced = 0;
    for (const std::string &l : app.syslog())
        displaced += l.find("held what root did not put there (uid 65534), replaced.") != std::string::npos;
    EXPECT_GE(displaced, 6u) << r.out;
    EXPECT_EQ(aside, "0") << r.out;
    EXPECT_EQ(liveStat(), liveWanted());
}

// A user who keeps re-making a folder at the rebuild locks' names: a name
// root clears and then fills is lost to the next folder, so root's lock
// takes its name in one step, and no rebuild or write gives up.
TEST_F(CacheAttack, FoldersReMadeAtTheLockNamesKeepNoRebuildOut)
{
    const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const std::string probe = vexatest::probe::command();
    // as fast as a user's own program re-makes them
    const std::string loop = "import os\n"
                             "names = os.environ['NAMES'].split()\n"
                             "while not os.path.exists('/tmp/stop'):\n"
                             "    for n in names:\n"
                             "        try:\n"
                             "            os.mkdir(n)\n"
                             "        except OSError:\n"
                             "            pass\n"
                             "    if not os.path.exists('/tmp/attacking'):\n"
                             "        open('/tmp/attacking', 'w').close()\n";
    const std::string script = "chmod 1777 /tmp\n" + probe + " open user\n" + nobody + "/usr/bin/python3 -c " +
                               vexatest::shellQuote(loop) + " &\n" + "while [ ! -e /tmp/attacking ]; do :; done\n" +
                               probe + " work 40\n" + "touch /tmp/stop; wait\n";
    std::string names;
    for (const char *n : {"/tmp/.db.user.lock", "/tmp/.db.group.lock", "/tmp/.db.vexashare.lock"})
        names += std::string(" ") + n;
    app.setEnv("NAMES", names);
    const approot::RunResult r = app.run({"/bin/sh", "-c", script});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(vexatest::probe::said(r.out), (Lines{"open user ok", "work"})) << r.out << r.err;
    for (const std::string &l : app.syslog())
        EXPECT_EQ(l.find("cannot take the rebuild lock"), std::string::npos) << l;
}

}  // namespace
