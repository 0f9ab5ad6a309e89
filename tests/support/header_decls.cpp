/*
 * Reads a C header's text with regular expressions to list the functions it declares, and checks a
 * source text for a function body; neither compiles nor preprocesses the code.
 */
#include "header_decls.h"

#include <regex>

#include "test_tmp.h"

namespace vexatest {

std::set<std::string> declaredIn(const std::string &headerPath)
{
    std::string text = readFile(headerPath);
    text = std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), " ");
    text = std::regex_replace(text, std::regex(R"(//[^\n]*)"), "");
    text = std::regex_replace(text, std::regex(R"((^|\n)[ \t]*#[^\n]*)"), "\n");
    std::set<std::string> names;
    const std::regex decl(R"(^\s*(?:extern\s+)?[A-Za-z_][\w\s\*]*?\b([A-Za-z_]\w*)\s*\()");
    std::string statement;
    // Statements end at ';', '{' or '}', so a prototype and the head of a definition each end up
    // as one statement: "extern int foo(void);" yields foo.
    for (char c : text) {
        if (c != ';' && c != '{' && c != '}') {
            statement += c;
            continue;
        }
        std::smatch m;
        if (statement.find("typedef") == std::string::npos && std::regex_search(statement, m, decl) &&
            m[1] != "extern")
            names.insert(m[1]);
        statement.clear();
    }
    return names;
}

bool defines(const std::string &sourceText, const std::string &function)
{
    const std::regex body("(^|\\n)(extern \"C\"\\s+)?[A-Za-z_][\\w\\s\\*]*?\\b" + function +
                          "\\s*\\([^;{]*\\)\\s*(noexcept\\s*)?\\{");
    return std::regex_search(sourceText, body);
}

}  // namespace vexatest
