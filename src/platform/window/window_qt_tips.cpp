// Tips computed on demand: a control's tooltip, and the same text as its
// accessible description, from the TipSource it was given.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

#include "platform/window/window_qt_layer.h"

namespace platform {
namespace qt {
namespace {

// The tip of `control` computed now, or an empty text when it has none.
QString TipText(int control) {
  if (control < 0 || control >= kMaxControls) return {};
  const TipSource source = L().tips[static_cast<size_t>(control)];
  return source != nullptr ? ToQt(source()) : QString();
}

// Shows a control's tip when the toolkit asks for a tooltip: the text is
// computed at that moment, not kept up to date.
class TipFilter : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* e) override {
    if (e->type() != QEvent::ToolTip) return false;
    const int control = ControlNumberOf(object);
    const QString text = TipText(control);
    if (text.isEmpty()) return false;
    QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text,
                       static_cast<QWidget*>(object));
    return true;
  }
};

// A label with a tip, as assistive technology sees it: static text named by
// what it shows, described by its tip computed when it is read.
class AccessibleTipLabel : public QAccessibleWidget {
 public:
  explicit AccessibleTipLabel(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
    if (kind == QAccessible::Description) return TipText(ControlNumberOf(widget()));
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* AccessibleFactory(const QString&, QObject* object) {
  auto* label = qobject_cast<QLabel*>(object);
  const int control = ControlNumberOf(label);
  if (control < 0 || L().tips[static_cast<size_t>(control)] == nullptr) return nullptr;
  return new AccessibleTipLabel(label);
}

}  // namespace

// QToolTip hides its tip at the first Leave or click anywhere in the
// program, which the pointer leaving the Start button just clicked gives at
// once: a tip shown on the program's own account is a tooltip-styled label
// of window 0's, hidden by its own timer only.
QLabel* ShownTip(QWidget* window) {
  if (auto* tip = window->findChild<QLabel*>(kShownTipName)) return tip;
  auto* tip = new QLabel(window, Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
  tip->setObjectName(kShownTipName);
  tip->setForegroundRole(QPalette::ToolTipText);
  tip->setBackgroundRole(QPalette::ToolTipBase);
  tip->setPalette(QToolTip::palette());
  tip->setFont(QToolTip::font());
  tip->setMargin(1 + tip->style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, tip));
  tip->setFrameStyle(QFrame::StyledPanel);
  tip->setTextFormat(Qt::PlainText);
  auto* timer = new QTimer(tip);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, tip, &QWidget::hide);
  return tip;
}

QObject* NewTipFilter() { return new TipFilter; }

void InstallAccessibleFactory() { QAccessible::installFactory(AccessibleFactory); }

}  // namespace qt

int ControlSetTipSource(int control, TipSource source) {
  return qt::CallOnMain([control, source] {
    QWidget* w = qt::Control(control);
    if (w == nullptr) return 0;
    qt::Layer& l = qt::L();
    l.tips[static_cast<size_t>(control)] = source;
    w->removeEventFilter(l.tipFilter);
    if (source != nullptr) w->installEventFilter(l.tipFilter);
    // The toolkit resolves (and caches) a widget's accessible interface as
    // soon as it is created; drop that one so the next query meets ours.
    if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(w)) {
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    }
    return 1;
  });
}

int ControlShowTip(int control, int ms) {
  if (ms < 1 || ms > 60'000) return 0;
  return qt::CallOnMain([control, ms] {
    QWidget* w = qt::Control(control);
    const QString text = qt::TipText(control);
    if (w == nullptr || text.isEmpty() || qt::L().window == nullptr) return 0;
    QLabel* tip = qt::ShownTip(qt::L().window);
    const QRect room = w->screen()->availableGeometry();
    // One line a line of the text, wrapped only where the screen is too
    // narrow for it.
    // (Sized by its hint: adjustSize would cut a window to 2/3 of the screen.)
    tip->setText(text);
    tip->ensurePolished();  // its style's frame counts in its size
    tip->setWordWrap(false);
    QSize size = tip->sizeHint();
    if (size.width() > room.width()) {
      tip->setWordWrap(true);
      size = QSize(room.width(), tip->heightForWidth(room.width()));
    }
    tip->resize(size);
    // Below the control's centre, as a tip the pointer raised would stand,
    // moved left where it would leave the screen.
    QPoint at = w->mapToGlobal(QPoint(w->width() / 2, w->height()));
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - tip->width())));
    tip->move(at);
    tip->show();
    tip->findChild<QTimer*>()->start(ms);
    return 1;
  });
}

}  // namespace platform
