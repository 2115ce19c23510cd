#include "cmdproc/scan/scanimage_query.h"

namespace cmdproc {

ScanimageAnswer AskScanimage(const std::string& scanimage, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds limit) {
  platform::ProcessStart start{scanimage, {scanimage}};
  start.arguments.insert(start.arguments.end(), arguments.begin(), arguments.end());
  // Gone with the processor, should that be killed while it asks.
  start.endsWithParent = true;
  return platform::RunForAnswer(start, limit);
}

}  // namespace cmdproc
