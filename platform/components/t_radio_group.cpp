#include "platform/components/t_radio_group.h"

#include <QEvent>
#include <QFontMetrics>

namespace platform {
namespace {

// The column of buttons keeps this far from the frame's left, right and
// lower edges, and this far below the caption's font height.
constexpr int ColumnMargin = 10;

// A button as wide as the column answers a click anywhere in its row.
class RowRadioButton : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  [[nodiscard]] bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};

}  // namespace

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent) { resize(130, 100); }

int TRadioGroup::ItemIndex() const {
  if (buttons_.empty()) return heldIndex_;
  for (std::size_t index = 0; index < buttons_.size(); ++index) {
    if (buttons_[index]->isChecked()) return static_cast<int>(index);
  }
  return -1;
}

void TRadioGroup::SetItemIndex(int index) {
  heldIndex_ = index;
  if (index >= 0 && static_cast<std::size_t>(index) < buttons_.size()) {
    buttons_[static_cast<std::size_t>(index)]->setChecked(true);
  } else {
    // Unchecking one button of an exclusive group needs exclusivity off.
    for (QRadioButton* button : buttons_) {
      button->setAutoExclusive(false);
      button->setChecked(false);
      button->setAutoExclusive(true);
    }
  }
}

void TRadioGroup::SetItems(const QStringList& items) {
  for (QRadioButton* button : buttons_) delete button;
  buttons_.clear();
  items_ = items;
  for (const QString& item : items) {
    auto* button = new RowRadioButton(item, this);
    buttons_.push_back(button);
    button->show();
  }
  SetItemIndex(heldIndex_);
  PlaceButtons();
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  PlaceButtons();
}

void TRadioGroup::changeEvent(QEvent* event) {
  QGroupBox::changeEvent(event);
  if (event->type() == QEvent::FontChange) PlaceButtons();
}

void TRadioGroup::PlaceButtons() {
  if (buttons_.empty()) return;
  const int count = static_cast<int>(buttons_.size());
  const int top = QFontMetrics(font()).height() + ColumnMargin;
  const int columnHeight = height() - top - ColumnMargin;
  const int columnWidth = width() - 2 * ColumnMargin;
  for (int index = 0; index < count; ++index) {
    const int upper = top + index * columnHeight / count;
    const int lower = top + (index + 1) * columnHeight / count;
    buttons_[static_cast<std::size_t>(index)]->setGeometry(ColumnMargin, upper, columnWidth, lower - upper);
  }
}

}  // namespace platform
