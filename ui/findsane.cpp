// FINDSANE: the drive of scanimage.exe, its directory, and that directory
// as a change-directory command on its drive wants it.
#include "core/text.h"
#include "platform/os2_names.h"
#include "ui/form1.h"

namespace morvid {

void TForm1::FINDSANE() {
  const std::string path = values_.ScanDetails.ScanimagePath.Str();
  // Texts without a drive (the start-up hint, the not-found text, a name
  // typed without one) name no place the script could go to.
  if (!platform::HasDrive(path)) {
    values_.SaneDrive = "";
    values_.SaneDir = "";
    values_.SaneCdDir = "";
    return;
  }
  values_.SaneDrive = Copy(path, 1, 2);
  const std::string directory(DirectoryPart(path));
  values_.SaneDir = directory;
  values_.SaneCdDir = Copy(directory, 3, static_cast<long>(directory.size()) - 3);
}

}  // namespace morvid
