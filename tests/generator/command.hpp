// What the generator's tests run beside the build: the generator or the
// compiler over a small fixture of their own, in a scratch folder, through
// the shell.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace command {

// A word the shell passes on as it is.
inline std::string shellWord(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Arguments the build joins with '|' (QX_FRONTEND_ARGS), as shell words.
inline std::string shellWords(const std::string& joined) {
    std::stringstream in(joined);
    std::string out;
    for (std::string a; std::getline(in, a, '|');) out += " " + shellWord(a);
    return out;
}

struct Outcome {
    int status;          // the exit status; -1 where the command did not exit
    std::string output;  // what it printed, errors included
};

inline Outcome run(const std::string& line) {
    FILE* p = popen((line + " 2>&1").c_str(), "r");
    if (!p) return {-1, "cannot run " + line};
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The generator run with `args` (each a word) and the front end's
// arguments, with `dir` on the include path.
inline Outcome bindgen(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    std::string line = shellWord(QX_BINDGEN);
    for (const std::string& a : args) line += " " + shellWord(a);
    return run(line + " --" + shellWords(QX_FRONTEND_ARGS) + " " + shellWord("-I" + dir.string()));
}

// The generator's tables in a fixture's folder `dir`: its key table
// keys.txt, class table classes.tsv, header fixture.hpp, the unit's bound
// list, guard and override tables bindings/fx/calls.*, and the tests folder
// tests/, with the folder as the repository's root.
inline std::vector<std::string> fixtureTables(const std::filesystem::path& dir) {
    return {"--keys",      (dir / "keys.txt").string(),
            "--classes",   (dir / "classes.tsv").string(),
            "--headers",   "fixture.hpp",
            "--bound",     (dir / "bindings/fx/calls.bound").string(),
            "--guards",    (dir / "bindings/fx/calls.guards").string(),
            "--overrides", (dir / "bindings/fx/calls.overrides").string(),
            "--tests",     (dir / "tests").string(),
            "--root",      dir.string()};
}

// A fresh folder, removed with what it holds when the test ends.
struct Scratch {
    Scratch() {
        char name[] = "/tmp/qx-generator-XXXXXX";
        if (mkdtemp(name) != nullptr) dir = name;
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
    std::filesystem::path dir;
};

}  // namespace command
