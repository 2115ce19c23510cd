#include "platform/components/t_panel.h"

#include <QPainter>
#include <qdrawutil.h>

namespace platform {

TPanel::TPanel(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  resize(100, 100);
}

void TPanel::paintEvent(QPaintEvent*) {
  // Lowered: upper and left edges in the shadow colour, lower and right in
  // the highlight colour.
  QPainter painter(this);
  qDrawShadePanel(&painter, rect(), palette(), true, BevelWidth);
}

}  // namespace platform
