// The generator run on tables of a test's own in a scratch folder, over a
// small header there: its exit status and what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace bindgen_run {

// A word the shell passes on as it is.
inline std::string shellWord(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the generator with `args` (each a word) and the front end's arguments,
// with `dir` on the include path; its exit status and its output.
inline std::pair<int, std::string> run(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    std::string command = shellWord(QX_BINDGEN);
    for (const std::string& a : args) command += " " + shellWord(a);
    command += " --";
    std::stringstream frontend(QX_FRONTEND_ARGS);
    for (std::string a; std::getline(frontend, a, '|');) command += " " + shellWord(a);
    command += " " + shellWord("-I" + dir.string()) + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {-1, "cannot run " + command};
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace bindgen_run
