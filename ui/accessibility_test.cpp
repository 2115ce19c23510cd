// What a screen reader learns of the window through Qt's accessibility
// interface: the window is a frame, and every control the user can reach
// has a name of its own, so that fields in one group box do not all sound
// like the box.
#include <QAccessible>
#include <QAccessibleInterface>
#include <set>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "ui/form1_fixture.h"

namespace morvid {
namespace {

using AccessibilityTest = Form1Test;

struct Control {
  QAccessible::Role role;
  QString name;
};

// Every field, button and choice under `node`, in the order the
// accessibility tree lists them.
void CollectControls(QAccessibleInterface* node, std::vector<Control>& controls) {
  for (int index = 0; index < node->childCount(); ++index) {
    QAccessibleInterface* child = node->child(index);
    if (child == nullptr) continue;
    switch (child->role()) {
      case QAccessible::EditableText:
      case QAccessible::PushButton:
      case QAccessible::CheckBox:
      case QAccessible::RadioButton: controls.push_back({child->role(), child->text(QAccessible::Name)}); break;
      default: break;
    }
    CollectControls(child, controls);
  }
}

TEST_F(AccessibilityTest, TheWindowIsAFrameNamedByItsTitle) {
  Show();
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), "Morvid V0.02");
}

TEST_F(AccessibilityTest, EveryControlHasANameOfItsOwn) {
  Show();
  std::vector<Control> controls;
  CollectControls(QAccessible::queryAccessibleInterface(form.get()), controls);
  std::vector<std::string> names;
  for (const Control& control : controls) names.push_back(control.name.toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"Colour", "Grey", "LineArt", "Width Start (mm)", "Width End (mm)",
                                "Height Start (mm)", "Height End (mm)", "Resolution (dpi)", "Scan", "Exit",
                                "Scanner", "Speed", "Browse for scanimage.exe", "Location of scanimage.exe",
                                "Browse for the file to save the scan as", "Save Scan As", "Close VIO window",
                                "Save Details", "Scan to PMView", "Browse for PMVIEW.EXE", "Location of PMVIEW.EXE"}));
  std::set<std::string> seen;
  for (const std::string& name : names) {
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(seen.insert(name).second) << name << " names two controls";
  }
}

}  // namespace
}  // namespace morvid
