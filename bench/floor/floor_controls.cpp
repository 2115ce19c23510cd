// Qt's floor for Morvid's window: the same window, made from Morvid's own
// window description by plain_form.py, of plain Qt widgets, with the same
// style and the same texts in its fields, and none of Morvid's code.
//
//   floor_controls ScanName=test:0 Resdpi=300 ...
#include "ui_floor_controls.h"

#include <QApplication>
#include <QLineEdit>
#include <QString>

// Resources of a static library must be registered by name, from the
// global namespace.
static void LoadPictures() { Q_INIT_RESOURCE(pictures); }

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setStyle(QStringLiteral("Windows"));
  LoadPictures();
  QWidget window;
  Ui::FloorControls form;
  form.setupUi(&window);
  // Each argument NAME=TEXT fills the edit field NAME, as Morvid's start-up
  // fills its fields from the settings file.
  for (int index = 1; index < argc; ++index) {
    const QString argument = QString::fromLocal8Bit(argv[index]);
    const qsizetype equals = argument.indexOf(u'=');
    if (auto* field = window.findChild<QLineEdit*>(argument.left(equals)); field != nullptr && equals > 0) {
      field->setText(argument.mid(equals + 1));
    }
  }
  window.show();
  return application.exec();
}
