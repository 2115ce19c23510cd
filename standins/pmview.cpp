// pmview.exe: shows an image in the desktop's viewer, as the script's
// viewer line asks ("start /f <viewer> <file> /sho"). The processor hands
// the file over as one argument, a host path when it names a drive; a name
// without one arrives in OS/2 form, its backslashes made into slashes here.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

bool IsShowSwitch(std::string_view argument) {
  return argument.size() == 4 && argument[0] == '/' &&
         std::equal(argument.begin() + 1, argument.end(), "sho",
                    [](char a, char b) { return (a | 0x20) == b; });
}

}  // namespace

int main(int argc, char** argv) {
  std::string file;
  for (int index = 1; index < argc; ++index) {
    if (IsShowSwitch(argv[index])) continue;
    if (!file.empty()) file += ' ';
    file += argv[index];
  }
  std::replace(file.begin(), file.end(), '\\', '/');
  if (file.empty()) {
    std::cerr << "pmview.exe: no image file given\n";
    return 2;
  }
  char* viewer[] = {const_cast<char*>("xdg-open"), file.data(), nullptr};
  execvp(viewer[0], viewer);
  const int error = errno;
  if (error == ENOENT) {
    std::cerr << "pmview.exe: xdg-open is not installed (Debian package xdg-utils), so " << file
              << " cannot be shown\n";
  } else {
    std::cerr << "pmview.exe: cannot run xdg-open: " << std::strerror(error) << '\n';
  }
  return 127;
}
