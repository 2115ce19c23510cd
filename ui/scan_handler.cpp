// The Scan button.
#include "ui/form1.h"

namespace morvid {

void TForm1::DoScanOnClick() {}

}  // namespace morvid
