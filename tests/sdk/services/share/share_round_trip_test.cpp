// smb.conf in samba's own syntax through every SDK change that rewrites it:
// testparm reads a copy before and after, and everything but what the call
// meant to change reads the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "samba_oracle.h"
#include "services/share/vexa_share.h"
#include "share_fixture.h"

namespace {

using sharetest::Lines;
using Parsed = vexatest::samba::Parsed;

// The record shares every input holds: the share the "share change" call
// changes.
const char kDocs[] = "[docs]\n\tpath = /volume1/docs\n\twrite list = Anna\n";

struct Input {
    const char *name;
    std::string conf;
    const char *runsamba = "yes";
    bool domain = false;  // DOM\eve and DOM\bob are domain users, DOM\bob in staff
};

void PrintTo(const Input &c, std::ostream *os)
{
    *os << c.name;
}

const Input kInputs[] = {
    // the security mode as testparm prints it: the appliance is a member
    {.name = "security_ADS",
     .conf = "[global]\n\tsecurity = ADS\n\trealm = DOM.EXAMPLE.COM\n\tworkgroup = DOM\n" + std::string(kDocs) +
             "[dom]\n\tpath = /volume1/dom\n\tinvalid users = DOM\\eve\n\twrite list = DOM\\bob, admin\n",
     .domain = true},
    {.name = "security_DOMAIN",
     .conf = "[global]\n\tSecurity = DOMAIN\n\tworkgroup = DOM\n" + std::string(kDocs) +
             "[dom]\n\tpath = /volume1/dom\n\tinvalid users = DOM\\eve\n\tread list = DOM\\bob\n",
     .domain = true},
    // a member whose file server is only switched off
    {.name = "samba_off",
     .conf = "[global]\n\tsecurity = domain\n\tworkgroup = DOM\n" + std::string(kDocs) +
             "[dom]\n\tpath = /volume1/dom\n\tinvalid users = DOM\\eve\n\twrite list = DOM\\bob\n",
     .runsamba = "no",
     .domain = true},
    // lists as smb.conf(5) writes them: blanks, ";", quotes, continuations
    {.name = "list_syntax",
     .conf = "[global]\n\tsecurity = user\n\tworkgroup = WG\n" + std::string(kDocs) +
             "[pub2]\n\tpath = /volume1/pub2\n\tinvalid users = Anna nomisc\n\twrite list = admin @staff\n"
             "\tread list = guest, \\\n\t\t\"@sales team\";gone\n"},
    // "+" and "&" groups no record holds: kept as read, renames reach them
    {.name = "unix_and_nis_groups",
     .conf = "[global]\n\tsecurity = user\n\tworkgroup = WG\n" + std::string(kDocs) +
             "[crew]\n\tpath = /volume1/crew\n\twrite list = admin +staff\n\tread list = &staff, \\\n\t\tAnna\n"
             "[crew2]\n\tpath = /volume1/crew2\n\tinvalid users = guest, \\\n\t\t\"+staff\", \\\n\t\t@staff\n"},
    // booleans and synonyms in samba's spellings
    {.name = "spellings",
     .conf = "[global]\n\tsecurity = user\n\tworkgroup = WG\n" + std::string(kDocs) +
             "[pub]\n\tpath = /volume1/pub\n\tguest ok = Yes\n\twriteable = Yes\n"
             "[pub3]\n\tdirectory = /volume1/pub3\n\tpublic = yes\n\twritable = yes\n\tbrowsable = no\n"
             "[pub4]\n\tpath = /volume1/pub4\n\tGuest OK = True\n\tread only = no\n\tBrowseable = False\n"
             "[pub5]\n\tpath = /volume1/pub5\n\tguestok = 1\n\twrite ok = 0\n"},
    // users write, no guests: no share type says so, kept as read
    {.name = "users_write_no_guests",
     .conf = "[global]\n\tsecurity = user\n\tworkgroup = WG\n" + std::string(kDocs) +
             "[team]\n\tpath = /volume1/team\n\tguest ok = no\n\twriteable = yes\n\tinvalid users = @staff\n"
             "[open]\n\tpath = /volume1/open\n\twrite list = @users\n"},
    // parameters the record does not hold, in the share that changes too
    {.name = "other_parameters",
     .conf = "[global]\n\tsecurity = user\n\tworkgroup = WG\n"
             "[docs]\n\tpath = /volume1/docs\n\twrite list = Anna\n\thosts allow = 10.0.0.0/8\n"
             "\thosts deny = 10.0.0.9\n\tforce user = admin\n\tvfs objects = recycle\n\tcreate mask = 0640\n"
             "\t; a comment the owner wrote\n\tadmin users = admin\n"
             "[old]\n\tpath = /volume1/old\n\tavailable = no\n\tveto files = /*.tmp/\n"},
    // a global section in another spelling, continued lines and comments
    {.name = "globals",
     .conf = "# written by hand\n[Global]\n\tserver string = NAS \\\n\t  of the team\n\tWORKGROUP = WG\n"
             "\tsecurity = user\n; a comment\n" + std::string(kDocs) +
             // a section line samba reads after blanks
             "  [media]\n\tpath = /volume1/media\n\tguest ok = yes\n"},
};

struct Op {
    const char *name;
    Lines ops;
};

const Op kOps[] = {
    {.name = "user_add", .ops = {"adduser", "newbie", "pw1"}},
    {.name = "user_rename", .ops = {"renuser", "Anna", "Bea"}},
    {.name = "group_rename", .ops = {"rengroup", "staff", "crew"}},
    {.name = "password", .ops = {"passwd", "Anna", "pw2"}},
    {.name = "share_add", .ops = {"db", "set", "-", "fresh", "/volume1/fresh", "2", "-", "admin", "-", "-", "dump"}},
    {.name = "share_change", .ops = {"db", "set", "docs", "docs", "/volume1/docs", "1", "-", "-", "-", "-", "dump"}},
};

void PrintTo(const Op &c, std::ostream *os)
{
    *os << c.name;
}

// Keys whose values are user lists, compared as sets of items.
bool listKey(const std::string &key)
{
    return key == "invalid users" || key == "valid users" || key == "read list" || key == "write list" ||
           key == "admin users";
}

// The items of a list as testparm prints it, upper-cased, without "nobody".
std::set<std::string> items(const std::string &value)
{
    std::set<std::string> out;
    std::string item;
    bool quoted = false;
    for (char c : value + " ") {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            if (!item.empty() && item != "NOBODY")
                out.insert(item);
            item.clear();
        } else {
            item += static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

std::string joined(const std::set<std::string> &s)
{
    std::string out;
    for (const std::string &i : s)
        out += i + "|";
    return out;
}

// What samba understood, lists as item sets; the derived "valid users" of
// a share that had none is left out.
Parsed meaning(const Parsed &p, const Parsed *before)
{
    Parsed out;
    for (const auto &[section, params] : p) {
        auto &o = out[section];
        for (const auto &[key, value] : params) {
            if (key == "valid users" && before != nullptr &&
                (before->count(section) == 0 || before->at(section).count(key) == 0))
                continue;
            // "nobody" alone, as the dump writes an empty list, is none
            if (listKey(key) && items(value).empty())
                continue;
            o[key] = listKey(key) ? joined(items(value)) : value;
        }
    }
    return out;
}

// The meaning expected after the op: renames applied to every list item.
Parsed expected(Parsed p, const std::string &op)
{
    std::map<std::string, std::string> renames;
    if (op == "user_rename")
        renames = {{"ANNA", "BEA"}};
    if (op == "group_rename")
        renames = {{"@STAFF", "@CREW"}, {"+STAFF", "+CREW"}, {"&STAFF", "&CREW"}};
    for (auto &[section, params] : p) {
        for (auto &[key, value] : params) {
            if (!listKey(key))
                continue;
            std::set<std::string> renamed;
            for (size_t at = 0, bar; (bar = value.find('|', at)) != std::string::npos; at = bar + 1) {
                const std::string i = value.substr(at, bar - at);
                renamed.insert(renames.count(i) != 0 ? renames.at(i) : i);
            }
            value = joined(renamed);
        }
    }
    return p;
}

using Case = std::tuple<Input, Op>;

class ShareRoundTrip : public sharetest::ShareRoot, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        ShareRoot::SetUp();
        const Input &in = std::get<0>(GetParam());
        std::string groups = std::string(sharetest::kGroups) + "sales team:x:65542:nobody,Anna,nobody\n";
        if (in.domain) {
            app.writeFile("/usr/vexa/etc/private/domain_user", "DOM\\eve:S-1-5-21-1\nDOM\\bob:S-1-5-21-2\n");
            groups.replace(groups.find("staff:x:65540:nobody,"), 21, "staff:x:65540:nobody,DOM\\bob,");
        }
        app.writeFile("/etc/group", groups, 0644);
        app.writeFile("/etc/vexainfo.conf", std::string("codepage=\"utf8\"\nrunsamba=\"") + in.runsamba + "\"\n");
        conf(in.conf);
    }
};

TEST_P(ShareRoundTrip, SambaReadsOnlyTheChange)
{
    const Input &in = std::get<0>(GetParam());
    const Op &op = std::get<1>(GetParam());
    const vexatest::samba::Testparm before = vexatest::samba::testparm(app, in.conf);
    ASSERT_EQ(before.status, 0) << before.err;

    for (const std::string &said : run(op.ops))
        EXPECT_TRUE(said == "db ok" || said.substr(said.size() - 2) == " 0") << said;

    const std::string written = app.readFile(SHARE_CONF);
    const vexatest::samba::Testparm after = vexatest::samba::testparm(app, written);
    ASSERT_EQ(after.status, 0) << after.err << written;
    Parsed want = expected(meaning(before.parsed, nullptr), op.name);
    Parsed got = meaning(after.parsed, &before.parsed);
    const std::string name = op.name;
    if (name == "share_add") {
        ASSERT_EQ(got.count("fresh"), 1u) << written;
        EXPECT_EQ(got.at("fresh").at("path"), "/volume1/fresh");
        EXPECT_EQ(got.at("fresh").at("write list"), "ADMIN|");
        got.erase("fresh");
    }
    if (name == "share_change") {
        // the record's own settings changed; every other parameter stays
        for (Parsed *p : {&want, &got}) {
            for (const char *key : {"write list", "valid users", "guest ok", "read only"})
                p->at("docs").erase(key);
        }
        EXPECT_EQ(after.parsed.at("docs").at("guest ok"), "Yes") << written;
    }
    EXPECT_EQ(got, want) << "before:\n" << before.out << "\nwritten:\n" << written;

    // the domain member's accounts stay in the groups too
    if (in.domain) {
        EXPECT_NE(app.readFile("/etc/group").find("DOM\\bob"), std::string::npos) << app.readFile("/etc/group");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ShareRoundTrip, ::testing::Combine(::testing::ValuesIn(kInputs), ::testing::ValuesIn(kOps)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
