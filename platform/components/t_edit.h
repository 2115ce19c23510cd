// The edit field: a single line of text with a length limit, an optional
// filter for number keys, and a change event that reports only what
// happens once its window is on the screen.
#pragma once

#include <QLineEdit>
#include <string>
#include <string_view>

namespace platform {

class TEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
  Q_PROPERTY(bool NumbersOnly READ NumbersOnly WRITE SetNumbersOnly)

 public:
  // The limit that MaxLength 0 stands for.
  static constexpr int LongestText = 255;

  explicit TEdit(QWidget* parent = nullptr);

  [[nodiscard]] std::string Text() const;
  // Replaces the text; once the window has been shown this runs OnChange.
  void SetText(std::string_view text);

  // The most characters the field takes; 0 means 255.
  [[nodiscard]] int MaxLength() const { return maxLength(); }
  void SetMaxLength(int length) { setMaxLength(length == 0 ? LongestText : length); }

  // Whether only the typed characters 0-9, "+", "-" and "." are taken.
  [[nodiscard]] bool NumbersOnly() const noexcept { return numbersOnly_; }
  void SetNumbersOnly(bool numbersOnly) noexcept { numbersOnly_ = numbersOnly; }

 signals:
  // The text changed while the window is (or has been) on the screen: by
  // typing, pasting, deleting, or by the program, handlers included.
  void OnChange();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool numbersOnly_ = false;
  bool shown_ = false;
};

}  // namespace platform
