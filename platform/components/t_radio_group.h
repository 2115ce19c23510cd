// The radio group: a group box holding one radio button per item, one
// column, of which one at a time is checked.
#pragma once

#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>
#include <vector>

namespace platform {

class TRadioGroup : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
  Q_PROPERTY(QStringList Items READ Items WRITE SetItems)

 public:
  explicit TRadioGroup(QWidget* parent = nullptr);

  // The checked item, counted from 0; -1 when none is checked. An index
  // given before the items exist is held and applied when they are made.
  [[nodiscard]] int ItemIndex() const;
  void SetItemIndex(int index);

  [[nodiscard]] QStringList Items() const { return items_; }
  // Makes one radio button per item, replacing any earlier ones.
  void SetItems(const QStringList& items);

  // The radio button of each item, in item order.
  [[nodiscard]] const std::vector<QRadioButton*>& Buttons() const noexcept { return buttons_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void PlaceButtons();

  QStringList items_;
  std::vector<QRadioButton*> buttons_;
  int heldIndex_ = -1;
};

}  // namespace platform
