// Qt's floor for Morvid's window: the same number and kinds of controls,
// at the same places, placed by setGeometry, with nothing behind them.
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

namespace {

enum class Kind { Panel, RadioGroup, GroupBox, Label, WrappingLabel, Edit, Button, CheckBox };

struct Control {
  Kind kind;
  int parent;  // row of the parent, -1 for the window
  int left, top, width, height;
  const char* text;
};

// Morvid's window from the top: parents before children, places measured
// from the upper-left corner of the parent.
constexpr Control kControls[] = {
    {Kind::Panel, -1, 0, 0, 432, 518, ""},                                             // 0
    {Kind::RadioGroup, 0, 15, 150, 150, 110, "Scan Mode"},                             // 1
    {Kind::GroupBox, 0, 176, 150, 240, 110, "Scan Size"},                              // 2
    {Kind::Label, 2, 156, 24, 29, 16, "Start"},                                        //
    {Kind::Label, 2, 201, 24, 29, 16, "End"},                                          //
    {Kind::Label, 2, 100, 48, 40, 20, "Width"},                                        //
    {Kind::Label, 2, 100, 76, 40, 20, "Height"},                                       //
    {Kind::Edit, 2, 149, 46, 36, 22, ""},                                              //
    {Kind::Edit, 2, 194, 46, 36, 22, ""},                                              //
    {Kind::Edit, 2, 149, 74, 36, 22, ""},                                              //
    {Kind::Edit, 2, 194, 74, 36, 22, ""},                                              //
    {Kind::WrappingLabel, 2, 12, 44, 80, 50, "Enter Size     of scan in Millemetres"},         //
    {Kind::GroupBox, 0, 15, 265, 150, 55, "Resolution"},                               // 12
    {Kind::Edit, 12, 12, 21, 37, 22, ""},                                              //
    {Kind::WrappingLabel, 12, 60, 23, 37, 16, "in dpi"},                                       //
    {Kind::Button, 0, 83, 472, 100, 30, "Scan"},                                       //
    {Kind::Button, 0, 249, 472, 100, 30, "Exit"},                                      //
    {Kind::GroupBox, 0, 16, 13, 400, 133, "sane Details"},                             // 17
    {Kind::Label, 17, 20, 98, 53, 20, "Scanner"},                                      //
    {Kind::Edit, 17, 85, 96, 150, 22, ""},                                             //
    {Kind::Label, 17, 288, 98, 49, 20, "Speed"},                                       //
    {Kind::Edit, 17, 347, 96, 33, 22, ""},                                             //
    {Kind::Label, 17, 20, 25, 230, 20, "Press \"Browse\" to locate scanimage.exe"},    //
    {Kind::Button, 17, 285, 17, 100, 30, "Browse"},                                    //
    {Kind::Edit, 17, 15, 55, 370, 22, ""},                                             //
    {Kind::GroupBox, 0, 176, 265, 240, 90, "File Details"},                            // 25
    {Kind::Button, 25, 130, 20, 100, 30, "Browse"},                                    //
    {Kind::Label, 25, 8, 30, 100, 20, "Save Scan As..."},                              //
    {Kind::Edit, 25, 8, 58, 222, 22, ""},                                              //
    {Kind::GroupBox, 0, 16, 325, 150, 125, "Other Options"},                           // 29
    {Kind::CheckBox, 29, 10, 63, 130, 20, "Close VIO window"},                         //
    {Kind::CheckBox, 29, 10, 90, 130, 20, "Save Details"},                             //
    {Kind::CheckBox, 29, 10, 34, 130, 20, "Scan to PMView"},                           //
    {Kind::GroupBox, 0, 176, 360, 240, 90, "PMView Details"},                          // 33
    {Kind::WrappingLabel, 33, 10, 20, 115, 30, "Press \"Browse\" to locate PMVIEW.EXE"},       //
    {Kind::Button, 33, 130, 20, 100, 30, "Browse"},                                    //
    {Kind::Edit, 33, 8, 58, 222, 22, ""},                                              //
};
constexpr int kControlCount = sizeof kControls / sizeof kControls[0];

QWidget* Make(const Control& control, QWidget* parent) {
  switch (control.kind) {
    case Kind::Panel: {
      auto* panel = new QFrame(parent);
      panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      panel->setLineWidth(2);
      return panel;
    }
    case Kind::RadioGroup: {
      auto* group = new QGroupBox(control.text, parent);
      const int top = group->fontMetrics().height() + 10;
      const int rowHeight = (control.height - top - 10) / 3;
      int row = 0;
      for (const char* item : {"Colour", "Grey", "LineArt"}) {
        auto* button = new QRadioButton(item, group);
        button->setGeometry(10, top + row * rowHeight, control.width - 20, rowHeight);
        button->setChecked(row == 0);
        ++row;
      }
      return group;
    }
    case Kind::GroupBox:
      return new QGroupBox(control.text, parent);
    case Kind::Label:
      return new QLabel(control.text, parent);
    case Kind::WrappingLabel: {
      auto* label = new QLabel(control.text, parent);
      label->setWordWrap(true);
      return label;
    }
    case Kind::Edit:
      return new QLineEdit(parent);
    case Kind::Button:
      return new QPushButton(control.text, parent);
    case Kind::CheckBox:
      return new QCheckBox(control.text, parent);
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // The platform's own user-interface font, at the window's 9 points.
  QFont font = QApplication::font();
  font.setPointSize(9);
  QApplication::setFont(font);
  QWidget window;
  window.setWindowTitle("Floor controls");
  window.setFixedSize(432, 518);
  QWidget* made[kControlCount] = {};
  for (int row = 0; row < kControlCount; ++row) {
    const Control& control = kControls[row];
    QWidget* parent = control.parent < 0 ? &window : made[control.parent];
    made[row] = Make(control, parent);
    made[row]->setGeometry(control.left, control.top, control.width, control.height);
  }
  window.show();
  return application.exec();
}
