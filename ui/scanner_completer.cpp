#include "ui/scanner_completer.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <algorithm>

namespace morvid {
namespace {

constexpr int OfferRole = Qt::UserRole + 1;
// The list stands over the window and may be wider than the field, so that
// an entry's name shows whole; not wider than a window of its own.
constexpr int WidestList = 640;

}  // namespace

ScannerCompleter::ScannerCompleter(QLineEdit* field, std::function<void(const ScannerOffer&)> chosen)
    : QCompleter(field) {
  setModel(&entries_);
  setCaseSensitivity(Qt::CaseInsensitive);
  setFilterMode(Qt::MatchContains);
  setCompletionMode(QCompleter::PopupCompletion);
  field->setCompleter(this);
  field->installEventFilter(this);
  popup()->setAccessibleName("Scanners found");
  connect(this, qOverload<const QModelIndex&>(&QCompleter::activated), this,
          [this, chosen = std::move(chosen)](const QModelIndex& index) {
            const int offer = index.data(OfferRole).toInt();
            if (offer >= 0 && offer < static_cast<int>(offers_.size())) chosen(offers_[static_cast<std::size_t>(offer)]);
          });
}

void ScannerCompleter::Offer(std::vector<ScannerOffer> offers) {
  offers_ = std::move(offers);
  entries_.clear();
  for (std::size_t i = 0; i < offers_.size(); ++i) {
    auto* entry = new QStandardItem(QString::fromStdString(offers_[i].text));
    entry->setData(static_cast<int>(i), OfferRole);
    entry->setEditable(false);
    entries_.appendRow(entry);
  }
  QAbstractItemView* list = popup();
  int widest = 0;
  for (const ScannerOffer& offer : offers_)
    widest = std::max(widest, list->fontMetrics().horizontalAdvance(QString::fromStdString(offer.text)));
  const int chrome = 2 * list->frameWidth() + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 12;
  // A popup is given the field's width, but never less than its minimum.
  list->setMinimumWidth(std::min(widest + chrome, WidestList));
}

QString ScannerCompleter::pathFromIndex(const QModelIndex& index) const {
  const int offer = index.data(OfferRole).toInt();
  if (offer < 0 || offer >= static_cast<int>(offers_.size())) return {};
  return QString::fromStdString(offers_[static_cast<std::size_t>(offer)].fieldName);
}

bool ScannerCompleter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget() && event->type() == QEvent::KeyPress && !popup()->isVisible() && !offers_.empty()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Down && (key->modifiers() & ~Qt::AltModifier & ~Qt::KeypadModifier) == 0) {
      // Down opens every entry, whatever the field holds.
      setCompletionPrefix(QString());
      complete();
      return true;
    }
  }
  return QCompleter::eventFilter(watched, event);
}

}  // namespace morvid
