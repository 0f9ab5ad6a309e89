/*
 * Small helpers the tests share: scratch folders under the build tree, whole-file read and write,
 * line splitting, shell quoting and running a shell command for its output. File errors fail the
 * current test through ADD_FAILURE but still return, so a caller gets an empty string rather than
 * an exception.
 */
#include "test_tmp.h"

#include "base/string/vral_string.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef VEXA_BINARY_DIR
#error "VEXA_BINARY_DIR must be defined by the build"
#endif

namespace vexatest {

std::string buildDir()
{
    return VEXA_BINARY_DIR;
}

TempDir::TempDir(const std::string &tag)
{
    std::string base = std::string(VEXA_BINARY_DIR) + "/testtmp";
    std::filesystem::create_directories(base);
    std::string tmpl = base + "/" + tag + ".XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed under " << base;
    path_ = tmpl;
}

TempDir::~TempDir()
{
    // The error_code overload is used so that a folder which cannot be removed never throws from
    // the destructor.
    if (getenv("VEXA_KEEP_TMP") != nullptr || path_.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        ADD_FAILURE() << "cannot read " << path;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string &path, const std::string &content, int mode)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
    out << content;
    out.close();
    // The mode is set after writing, so it also applies to a file that already existed with other
    // permissions.
    chmod(path.c_str(), static_cast<mode_t>(mode));
}

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each newline: "a\n\nb\n" gives "a", "" and "b", with no empty line after the
    // last newline.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string shellQuote(const std::string &word)
{
    return VRALStrShellQuoteString(word);
}

int runCaptured(const std::string &command, std::string &out)
{
    out.clear();
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) {
        ADD_FAILURE() << "popen: " << command;
        return -1;
    }
    char buf[1024];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    const int rc = pclose(p);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace vexatest
