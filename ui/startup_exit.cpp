// Start-up of the window and the Exit button.
#include "ui/form1.h"

namespace morvid {

void TForm1::Form1OnCreate() {}

void TForm1::DoExitOnClick() { close(); }

}  // namespace morvid
