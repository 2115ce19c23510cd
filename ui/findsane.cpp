// FINDSANE: the drive of scanimage.exe, its directory, and that directory
// as a change-directory command on its drive wants it.
#include "core/sane_location.h"
#include "ui/form1.h"

namespace morvid {

void TForm1::FINDSANE() {
  const SaneLocation location = SaneLocationOf(values_.ScanDetails.ScanimagePath.View());
  values_.SaneDrive = location.SaneDrive;
  values_.SaneDir = location.SaneDir;
  values_.SaneCdDir = location.SaneCdDir;
}

}  // namespace morvid
