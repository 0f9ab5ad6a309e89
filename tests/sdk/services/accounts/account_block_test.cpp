// The one-block layout of the account records: the struct, then the
// strings in the record's order, a missing one at the last NUL, and no
// string taken from the block being grown.  None of them touches a file.
#include <gtest/gtest.h>
#include <pwd.h>
#include <shadow.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/err/vral_err.h"
#include "root_probe.h"
#include "services/group/vexa_group.h"
#include "services/share/vexa_share.h"
#include "services/user/vexa_user.h"

namespace {

using vexatest::probe::hex;

// A record's strings as they lie in its block: "label+offset[text]" each,
// the offset from the end of the head, then the block's size past the
// head; "slack" when a byte past the last string is not zero.
struct Layout {
    // block is the record's start, and head is the number of bytes before its strings; for a
    // group, the head also covers the member table.
    const char *block;
    size_t head;
    // cbAlloc is the whole block's size, head included, as the record or the unpack call reports
    // it.
    int cbAlloc;
    std::vector<std::pair<const char *, const char *>> strings;
};

// Each offset counts from the end of the head. end tracks one byte past the furthest string's NUL,
// and every byte from there up to cbAlloc must be zero, otherwise the line ends with "slack".
// Example: bob at head+0 ends at +4, so a following pw string shows as passwd+4.
std::string render(const Layout &l)
{
    std::string out;
    const char *end = l.block + l.head;
    for (const auto &[label, s] : l.strings) {
        out += std::string(label) + "+" + std::to_string(s - (l.block + l.head)) + "[" + s + "] ";
        end = std::max(end, s + strlen(s) + 1);
    }
    out += "cb=head+" + std::to_string(l.cbAlloc - static_cast<int>(l.head));
    for (const char *p = end; p < l.block + l.cbAlloc; ++p) {
        if (*p != '\0')
            return out + " slack";
    }
    return out;
}

// Lists the user strings in the record's field order, which the expected lines follow.
Layout userLayout(const VEXAUSER *u)
{
    return {reinterpret_cast<const char *>(u), sizeof(VEXAUSER), u->cbAlloc,
            {{"name", u->szName}, {"passwd", u->szPasswd}, {"gecos", u->szGecos}, {"home", u->szHome},
             {"shell", u->szShell}, {"mail", u->szMail}}};
}

Layout shareLayout(const VEXASHARE *s)
{
    return {reinterpret_cast<const char *>(s), sizeof(VEXASHARE), s->cbAlloc,
            {{"read", s->szReadList}, {"write", s->szWriteList}, {"invalid", s->szInvalidUsers},
             {"path", s->szPath}, {"comment", s->szComment}, {"name", s->szName}}};
}

// Fills a template on the stack that points at the caller's strings and lets VEXAShareAlloc copy
// them into one block. The arguments run name, comment, path, invalid, write, read, the reverse of
// the layout order.
VEXASHARE *share(const char *name, const char *comment, const char *path, const char *invalid, const char *write,
                 const char *read)
{
    VEXASHARE t{};
    t.szName = const_cast<char *>(name);
    t.szComment = const_cast<char *>(comment);
    t.szPath = const_cast<char *>(path);
    t.szInvalidUsers = const_cast<char *>(invalid);
    t.szWriteList = const_cast<char *>(write);
    t.szReadList = const_cast<char *>(read);
    t.fType = SHARE_TYPE_GUEST_READ;
    t.fBrowseable = 1;
    return VEXAShareAlloc(&t);
}

// The layout of the user record make leaves.
std::string userRecord(const std::function<int(VEXAUSER **)> &make)
{
    VEXAUSER *u = nullptr;
    const int r = make(&u);
    // On failure, the error code is shown in place of a layout. u is freed in both cases.
    const std::string out = r == 0 ? render(userLayout(u)) : "alloc " + hex(VRALErrGet());
    VEXAUserFree(u);
    return out;
}

// The layout of the last of lines, each unpacked into the same buffer.
template <typename T>
std::string unpacked(const std::vector<const char *> &lines, int (*unpack)(const char *, T **, int *),
                     const std::vector<std::pair<const char *, char *T::*>> &fields)
{
    // rec and cb carry over from line to line, so each unpack may reuse or grow the block left by
    // the line before. Only the last line's layout is rendered, against the size that unpack
    // reported in cb.
    T *rec = nullptr;
    int cb = 0;
    for (const char *line : lines) {
        if (unpack(line, &rec, &cb) != 0) {
            free(rec);
            return "unpack " + hex(VRALErrGet());
        }
    }
    // The size comes from cb because struct passwd and struct spwd have no size field of their
    // own.
    Layout l = {reinterpret_cast<const char *>(rec), sizeof(T), cb, {}};
    for (const auto &[label, field] : fields)
        l.strings.emplace_back(label, rec->*field);
    const std::string out = render(l);
    free(rec);
    return out;
}

struct LayoutCase {
    const char *name;
    std::function<std::string()> build;
    const char *want;
};

// Lets gtest print a parameter as its case name.
void PrintTo(const LayoutCase &c, std::ostream *os)
{
    *os << c.name;
}

class BlockLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BlockLayout, StringsFollowTheStructInTheRecordsOrder)
{
    EXPECT_EQ(GetParam().build(), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Records, BlockLayout,
    ::testing::Values(
        LayoutCase{"user_every_string",
                   [] {
                       return userRecord([](VEXAUSER **u) {
                           // bob\0 takes 4 bytes, pw\0 3, G\0 2, /h\0 3, /bin/sh\0 8 and m@x\0 4,
                           // so the offsets are 0, 4, 7, 9, 12 and 20, and the block is head+24.
                           return VEXAUserAlloc(u, "bob", "pw", 1, 2, "G", "/h", "/bin/sh", 0, "m@x", 0);
                       });
                   },
                   "name+0[bob] passwd+4[pw] gecos+7[G] home+9[/h] shell+12[/bin/sh] mail+20[m@x] cb=head+24"},
        LayoutCase{"user_missing_strings_at_the_last_nul",
                   [] {
                       return userRecord([](VEXAUSER **u) {
                           // The null passwd and mail point at +15, the final NUL of /bin/sh. The
                           // empty gecos still takes its own byte at +4.
                           return VEXAUserAlloc(u, "bob", nullptr, 1, 2, "", "/h", "/bin/sh", 0, nullptr, 0);
                       });
                   },
                   "name+0[bob] passwd+15[] gecos+4[] home+5[/h] shell+8[/bin/sh] mail+15[] cb=head+16"},
        LayoutCase{"user_block_reused_keeps_its_size",
                   [] {
                       return userRecord([](VEXAUSER **u) {
                           // The strings of this first record take 12+16+6+8+8+7 = 57 bytes. The
                           // smaller record laid into the same block keeps cb=head+57 and has to
                           // zero what the longer strings left behind.
                           VEXAUserAlloc(u, "a-long-name", "a-long-password", 1, 2, "gecos", "/home/x", "/bin/sh", 0,
                                         "mail@x", 0);
                           return VEXAUserAlloc(u, "b", "p", 1, 2, nullptr, "/h", "/s", 0, "m", 0);
                       });
                   },
                   "name+0[b] passwd+2[p] gecos+11[] home+4[/h] shell+7[/s] mail+10[m] cb=head+57"},
        LayoutCase{"group_members_after_their_table",
                   [] {
                       VEXAGROUP *g = nullptr;
                       char nobody[] = "nobody", empty[] = "", alice[] = "alice", bob[] = "bob";
                       // nobody and the empty name are dropped, leaving alice and bob. The table
                       // right after the struct then holds two members and a null.
                       char *members[] = {nobody, empty, alice, bob, nullptr};
                       EXPECT_EQ(VEXAGroupAlloc2(&g, "grp", 70000, members), 0);
                       // The head covers the struct and the three-pointer member table, so the
                       // string offsets count from past the table.
                       const size_t head = sizeof(VEXAGROUP) + 3 * sizeof(char *);
                       std::string r = "table+" +
                                       std::to_string(reinterpret_cast<char *>(g->ppszMember) -
                                                      (reinterpret_cast<char *>(g) + sizeof(VEXAGROUP))) +
                                       (g->ppszMember[2] == nullptr ? " ended " : " open ");
                       r += render({reinterpret_cast<const char *>(g), head, g->cbAlloc,
                                    {{"name", g->szName}, {"m0", g->ppszMember[0]}, {"m1", g->ppszMember[1]}}});
                       VEXAGroupFree(g);
                       return r;
                   },
                   "table+0 ended name+0[grp] m0+4[alice] m1+10[bob] cb=head+14"},
        LayoutCase{"share_empty_strings_at_the_names_nul",
                   [] {
                       // r\0, w\0, /x\0 and a\0 lie at 0, 2, 4 and 7. The empty invalid list and
                       // the null comment both point at +8, the name's NUL, so neither takes a
                       // byte of its own.
                       VEXASHARE *s = share("a", nullptr, "/x", "", "w", "r");
                       const std::string r = s != nullptr ? render(shareLayout(s)) : "alloc " + hex(VRALErrGet());
                       VEXAShareFree(s);
                       return r;
                   },
                   "read+0[r] write+2[w] invalid+8[] path+4[/x] comment+8[] name+7[a] cb=head+9"},
        LayoutCase{"share_unpacked_into_a_bigger_block",
                   [] {
                       VEXASHARE *s = share("a", nullptr, "/x", "", "w", "r");
                       int cb = 0;
                       // The big share's strings take 7+25+11+6+3+6 = 58 bytes. Unpacking the
                       // small stored form into that block gives the small layout, keeps the size
                       // at 58 and zeroes the rest.
                       void *stored = VEXAShareDBPack(s, &cb);
                       VEXASHARE *big = share("longer", "a comment of some length", "/volume1/x", "u1,u2", "u3",
                                              "u4,u5");
                       EXPECT_EQ(VEXAShareDBUnPack(stored, cb, &big), 0);
                       const std::string r = render(shareLayout(big));
                       free(stored);
                       VEXAShareFree(s);
                       VEXAShareFree(big);
                       return r;
                   },
                   "read+0[r] write+2[w] invalid+8[] path+4[/x] comment+8[] name+7[a] cb=head+58"},
        LayoutCase{"passwd_line_unpacked",
                   [] {
                       // bob, x, G, /h and /bin/sh take 4+2+2+3+8 = 19 bytes, in the line's field
                       // order.
                       return unpacked<struct passwd>({"bob:x:5:6:G:/h:/bin/sh"}, VEXAUserDBUnpackPasswd,
                                                      {{"name", &passwd::pw_name},
                                                       {"passwd", &passwd::pw_passwd},
                                                       {"gecos", &passwd::pw_gecos},
                                                       {"dir", &passwd::pw_dir},
                                                       {"shell", &passwd::pw_shell}});
                   },
                   "name+0[bob] passwd+4[x] gecos+6[G] dir+8[/h] shell+11[/bin/sh] cb=head+19"},
        LayoutCase{"shadow_line_unpacked_into_a_bigger_block",
                   [] {
                       // The first line's name and hash take 14+13 = 27 bytes. The shorter second
                       // line is unpacked into that block, and the block keeps that size.
                       return unpacked<struct spwd>(
                           {"a-longer-name:$1$ab$cdefgh:1:2:3:4:5:6:7", "bob:!:1:2:3:4:5:6:7"}, VEXAUserDBUnpackShadow,
                           {{"name", &spwd::sp_namp}, {"pwdp", &spwd::sp_pwdp}});
                   },
                   "name+0[bob] pwdp+4[!] cb=head+27"}),
    [](const ::testing::TestParamInfo<LayoutCase> &i) { return std::string(i.param.name); });

// A call given a string that lies in the very block it is to grow: the
// growth may move or free the block before the string is copied.
struct InBlockCase {
    const char *name;
    // The call's result and code, and whether the block is the caller's
    // still, unchanged.
    std::function<std::string()> call;
};

void PrintTo(const InBlockCase &c, std::ostream *os)
{
    *os << c.name;
}

class InBlock : public ::testing::TestWithParam<InBlockCase> {};

TEST_P(InBlock, IsRefusedAndTheBlockStaysTheCallers)
{
    // Every case must fail with -1 and code 0x0D00 and leave the block at its address with its
    // contents intact.
    EXPECT_EQ(GetParam().call(), "-1 0x0D00 kept");
}

// The error code is shown only on failure, so a success reads just as "0 kept" or "0 lost".
std::string said(int r, bool kept)
{
    return std::to_string(r) + (r < 0 ? " " + hex(VRALErrGet()) : "") + (kept ? " kept" : " lost");
}

std::string userCall(const std::function<int(VEXAUSER **)> &call)
{
    VEXAUSER *u = nullptr;
    VEXAUserAlloc(&u, "owner", "secret", 1, 2, "G", "/h", "/bin/sh", 0, "m@x", 0);
    VEXAUSER *before = u;
    VRALErrSetCode(0);
    const int r = call(&u);
    // kept needs the same pointer along with the original name and mail, so a moved, freed or
    // rewritten block reads as lost.
    const bool kept = u == before && strcmp(u->szName, "owner") == 0 && strcmp(u->szMail, "m@x") == 0;
    VEXAUserFree(u);
    return said(r, kept);
}

std::string groupCall(const std::function<int(VEXAGROUP **)> &call)
{
    VEXAGROUP *g = nullptr;
    char nobody[] = "nobody", alice[] = "alice";
    char *members[] = {nobody, alice, nullptr};
    // nobody is dropped from the members, so ppszMember[0] is alice, which the kept check then
    // tests.
    VEXAGroupAlloc2(&g, "nobody", 70000, members);
    VEXAGROUP *before = g;
    VRALErrSetCode(0);
    const int r = call(&g);
    const bool kept = g == before && strcmp(g->szName, "nobody") == 0 && strcmp(g->ppszMember[0], "alice") == 0;
    VEXAGroupFree(g);
    return said(r, kept);
}

INSTANTIATE_TEST_SUITE_P(
    Records, InBlock,
    ::testing::Values(
        InBlockCase{"user_name",
                    [] {
                        return userCall([](VEXAUSER **pu) {
                            // The new name is the block's own name string.
                            return VEXAUserAlloc(pu, (*pu)->szName, "p", 1, 2, "", "", "", 0, "", 0);
                        });
                    }},
        InBlockCase{"user_mail_at_the_last_byte",
                    [] {
                        return userCall([](VEXAUSER **pu) {
                            // Points at the block's last byte, so the in-block check must cover
                            // the block up to its very end.
                            const char *last = reinterpret_cast<char *>(*pu) + (*pu)->cbAlloc - 1;
                            return VEXAUserAlloc(pu, "x", "p", 1, 2, "", "", "", 0, last, 0);
                        });
                    }},
        InBlockCase{"group_name",
                    [] {
                        return groupCall([](VEXAGROUP **pg) {
                            char *none[] = {nullptr};
                            // The group's own name is passed as the new name.
                            return VEXAGroupAlloc2(pg, (*pg)->szName, 1, none);
                        });
                    }},
        InBlockCase{"group_member_kept",
                    [] {
                        return groupCall([](VEXAGROUP **pg) {
                            // alice's string from the old table is passed as a member that would
                            // be kept.
                            char *members[] = {(*pg)->ppszMember[0], nullptr};
                            return VEXAGroupAlloc2(pg, "x", 1, members);
                        });
                    }},
        InBlockCase{"group_member_dropped_as_nobody",
                    [] {
                        return groupCall([](VEXAGROUP **pg) {
                            // The old name nobody is passed as a member. It would be dropped as
                            // nobody, yet because it lies in the block, the call is still refused.
                            char *members[] = {(*pg)->szName, nullptr};
                            return VEXAGroupAlloc2(pg, "x", 1, members);
                        });
                    }},
        InBlockCase{"share_stored_form_in_a_block_that_must_grow",
                    [] {
                        // the stored form of a share with a longer comment
                        // fits the block of the shorter one, which must grow
                        // to take its record
                        VEXASHARE *longer = share("a", "a comment twenty long", "/x", "", "", "");
                        int cb = 0;
                        void *stored = VEXAShareDBPack(longer, &cb);
                        VEXASHARE *s = share("a", "a comment", "/x", "", "", "");
                        EXPECT_LE(cb, s->cbAlloc);
                        // over the record's head, its size kept (a byte of the
                        // comment's stored text)
                        const int cbAlloc = s->cbAlloc;
                        memcpy(s, stored, static_cast<size_t>(cb));
                        s->cbAlloc = cbAlloc;
                        // image is a snapshot of the block, taken before the call, so the check
                        // can tell whether the refused unpack wrote anything.
                        const std::string image(reinterpret_cast<char *>(s), static_cast<size_t>(cb));
                        VEXASHARE *before = s;
                        VRALErrSetCode(0);
                        // The stored form passed in is the block itself, which is also the record
                        // being unpacked into.
                        const int r = VEXAShareDBUnPack(s, cb, &s);
                        const bool kept = s == before && memcmp(s, image.data(), image.size()) == 0;
                        free(stored);
                        VEXAShareFree(longer);
                        VEXAShareFree(s);
                        return said(r, kept);
                    }}),
    [](const ::testing::TestParamInfo<InBlockCase> &i) { return std::string(i.param.name); });

}  // namespace
