// Slip Away: a stealth-runner arcade game. Parses the command line and runs the game.
#include <iostream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/session.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  app::ParseResult parsed = app::parseOptions(args, std::cout, std::cerr);
  if (!parsed.options) return parsed.exitCode;
  return app::runSession(*parsed.options, std::cout, std::cerr);
}
