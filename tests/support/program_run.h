// Slip Away tests. The program as CI runs it: a run of the built binary with its standard output
// and log, the values of its summary lines, and the level scenes of a build list.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramRun {
  int code = -1;
  std::string out;  // standard output: the summary lines
  std::string err;  // standard error: the log (when a file was given for it)
};

// Runs `program args`; the log goes to `errFile`, or nowhere when none is given. `env` is put
// before the command ("ASAN_OPTIONS=... ").
inline ProgramRun runProgram(const std::string& program, const std::string& args,
                             const std::filesystem::path& errFile = {}, const std::string& env = {}) {
  ProgramRun r;
  const std::string command = env + program + " " + args + " 2>" +
                              (errFile.empty() ? std::string("/dev/null") : errFile.string());
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe)) r.out += buffer.data();
  const int status = pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (!errFile.empty()) {
    std::ifstream err(errFile);
    std::stringstream text;
    text << err.rdbuf();
    r.err = text.str();
  }
  return r;
}

// The value of `key=` in a summary line (the first line holding it); empty when absent.
inline std::string summaryValue(const std::string& line, const std::string& key) {
  auto at = line.find(" " + key + "=");
  if (at == std::string::npos) return {};
  at += key.size() + 2;
  return line.substr(at, line.find_first_of(" \n", at) - at);
}

// The summary lines of a run's output, each with its newline.
inline std::string summaryLines(const std::string& out) {
  std::istringstream in(out);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.rfind("attempt ", 0) == 0) kept += line + "\n";
  return kept;
}

// The level numbers of the build list's "SCN_Level_<n>" scenes, in their order.
inline std::vector<int> levelsOfBuildList(const std::filesystem::path& buildList) {
  std::ifstream file(buildList);
  std::stringstream text;
  text << file.rdbuf();
  const std::string list = text.str();
  std::vector<int> levels;
  const std::string mark = "\"SCN_Level_";
  for (std::size_t at = list.find(mark); at != std::string::npos; at = list.find(mark, at + 1)) {
    std::size_t end = at + mark.size();
    while (end < list.size() && list[end] >= '0' && list[end] <= '9') ++end;
    if (end > at + mark.size() && end < list.size() && list[end] == '"')
      levels.push_back(std::stoi(list.substr(at + mark.size(), end - at - mark.size())));
  }
  return levels;
}

}  // namespace testing_support
