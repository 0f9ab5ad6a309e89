// The SDK's naming rule, as README.md states it: each public function is
// defined once, in its header's folder, in a file named after it or after
// the function it belongs with.  The file name's words, in order, are among
// those of the family and the function (VRALStrTrimSpace in
// string_trim_space.cpp, VRALSzListPush in list_insert.cpp), or the name
// without underscores is part of them (VRALUnicodeUTF8StrUpper in
// unicode_utf8str_upper.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "header_decls.h"
#include "test_tmp.h"

namespace {

namespace fs = std::filesystem;

// Files named otherwise, and why.
const std::map<std::string, std::string> kNamedOtherwise = {
    {"services/ftp/ftputil_chroot_user_add.cpp", "named as its log lines name it"},
    {"services/ftp/ftputil_chroot_user_delete.cpp", "named as its log lines name it"},
    {"services/ftp/ftputil_chroot_user_enum.cpp", "named as its log lines name it"},
    {"services/ftp/ftputil_chroot_user_replace.cpp", "named as its log lines name it"},
};

std::vector<std::string> split(const std::string &s)
{
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string w;
    while (std::getline(ss, w, '_'))
        out.push_back(w);
    return out;
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The name without its prefix (VEXA, VRAL, and a type mark before them).
std::string bare(const std::string &function)
{
    return std::regex_replace(function, std::regex("^(Sz|Psl|Err)?(VEXA|VRAL)"), "");
}

// "str_trim_space" for VRALStrTrimSpace.
std::string words(const std::string &function)
{
    std::string s = std::regex_replace(bare(function), std::regex("([a-z0-9])([A-Z])"), "$1_$2");
    return lower(std::regex_replace(s, std::regex("([A-Z]+)([A-Z][a-z])"), "$1_$2"));
}

bool namedAfter(const std::string &family, const std::string &file, const std::string &function)
{
    const std::vector<std::string> have = split(family + "_" + words(function));
    size_t at = 0;
    bool inOrder = true;
    for (const std::string &w : split(file)) {
        while (at < have.size() && have[at] != w)
            ++at;
        if (at == have.size()) {
            inOrder = false;
            break;
        }
        ++at;
    }
    std::string joined = file;
    std::erase(joined, '_');
    return inOrder || lower(family + bare(function)).find(lower(joined)) != std::string::npos;
}

TEST(SdkNaming, EveryPublicFunctionIsInTheFileItsNameGives)
{
    const fs::path sdk = fs::path(VEXA_SOURCE_DIR) / "sdk";
    std::set<std::string> otherwise;
    int checked = 0;
    for (const char *part : {"base", "services"}) {
        for (const auto &folder : fs::directory_iterator(sdk / part)) {
            const std::string family = folder.path().filename();
            std::map<std::string, std::string> sources;  // file name -> text
            std::vector<fs::path> headers;
            for (const auto &f : fs::directory_iterator(folder)) {
                const std::string name = f.path().filename();
                if (f.path().extension() == ".cpp")
                    sources[name] = vexatest::readFile(f.path());
                else if (name.rfind("vexa_", 0) == 0 || name.rfind("vral_", 0) == 0)
                    headers.push_back(f.path());
            }
            std::map<std::string, std::vector<std::string>> held;  // file -> its public functions
            for (const fs::path &h : headers) {
                const std::string headerText = vexatest::readFile(h);
                for (const std::string &fn : vexatest::declaredIn(h)) {
                    if (vexatest::defines(headerText, fn))
                        continue;  // inline in the header
                    std::vector<std::string> in;
                    for (const auto &[name, text] : sources)
                        if (vexatest::defines(text, fn))
                            in.push_back(name);
                    ++checked;
                    EXPECT_EQ(in.size(), 1u) << fn << " of " << h << " is defined in " << in.size()
                                             << " files of its folder";
                    if (in.size() == 1)
                        held[in[0]].push_back(fn);
                }
            }
            for (const auto &[name, fns] : held) {
                const std::string rel = std::string(part) + "/" + family + "/" + name;
                if (kNamedOtherwise.count(rel) == 1) {
                    otherwise.insert(rel);
                    continue;
                }
                const std::string file = name.substr(0, name.size() - 4);
                EXPECT_TRUE(std::any_of(fns.begin(), fns.end(),
                                        [&](const std::string &fn) { return namedAfter(family, file, fn); }))
                    << rel << " holds " << testing::PrintToString(fns) << ", none of which its name gives";
            }
        }
    }
    EXPECT_GT(checked, 0);
    for (const auto &[rel, why] : kNamedOtherwise)
        EXPECT_EQ(otherwise.count(rel), 1u) << rel << " is listed as named otherwise but holds no public function";
}

}  // namespace
